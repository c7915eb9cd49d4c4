/*
 * Scans HTML once from left to right and copies it to a new string, adding attributes to img tags
 * that point at uploaded originals. Comments are passed over whole, an img tag has its attributes
 * read, and Additions decides what text goes before its closing bracket. Existing text is only
 * added to, never rewritten. All offsets are positions in the whole input, not within a tag.
 */
#include "internal/helpers/upload_img_tags.h"

#include <optional>
#include <vector>

#include "internal/helpers/uploads.h"
#include "platform/core/ascii.h"

namespace helpers {
namespace {

namespace ascii = platform::ascii;

// The value is the raw text from the tag with no entities decoded, and is empty for an attribute
// without "=".
struct Attr {
  std::string name;  // lower case
  std::string value;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The attributes of a tag whose name ends at `at`, and the offset of its ">";
// nullopt when the tag never closes.
std::optional<size_t> ReadAttributes(std::string_view html, size_t at, std::vector<Attr>& attrs) {
  // Each round reads one attribute. Slashes between attributes are skipped like blanks, so "/>"
  // ends the tag just as ">" does.
  while (at < html.size()) {
    while (at < html.size() && (IsBlank(html[at]) || html[at] == '/')) ++at;
    if (at >= html.size()) return std::nullopt;
    if (html[at] == '>') return at;
    Attr a;
    while (at < html.size() && !IsBlank(html[at]) && html[at] != '=' && html[at] != '>' &&
           html[at] != '/')
      a.name += ascii::ToLower(html[at++]);
    while (at < html.size() && IsBlank(html[at])) ++at;
    // A stray "=" with no name before it is consumed here too, so every round moves forward and
    // the loop ends.
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && IsBlank(html[at])) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        // Searching for the same quote lets a value hold ">" or the other kind of quote. Without a
        // closing quote the whole tag counts as unclosed.
        size_t end = html.find(html[at], at + 1);
        if (end == std::string_view::npos) return std::nullopt;
        a.value = std::string(html.substr(at + 1, end - at - 1));
        at = end + 1;
      } else {
        while (at < html.size() && !IsBlank(html[at]) && html[at] != '>') a.value += html[at++];
      }
    }
    attrs.push_back(std::move(a));
  }
  return std::nullopt;
}

// The first of repeated attributes wins, as in HTML. Names are stored in lower case, so ask in
// lower case; the pointer is good only while the vector is unchanged.
const Attr* Find(const std::vector<Attr>& attrs, std::string_view name) {
  for (const auto& a : attrs)
    if (a.name == name) return &a;
  return nullptr;
}

// The attributes to add to an <img> with these attributes; "" for none.
std::string Additions(const std::vector<Attr>& attrs) {
  const Attr* src = Find(attrs, "src");
  if (src == nullptr || Find(attrs, "srcset") != nullptr) return {};
  auto upload = ParseUploadURL(src->value);
  if (!upload) return {};
  std::string out;
  auto srcsets = SrcsetsOf(*upload);
  if (!srcsets.own.empty()) {
    // The addresses need no escaping inside the quotes: a parsed upload has only hexadecimal
    // digits, decimal sizes and a known extension.
    out += " srcset=\"";
    // The two lists run in step, so index i pairs an address with its width: a 1000 wide upload
    // gives 480w, 960w and 1000w.
    for (size_t i = 0; i < srcsets.own.size(); ++i)
      out += (i ? ", " : "") + srcsets.own[i] + " " + srcsets.widths[i] + "w";
    out += "\" sizes=\"" + std::string(kTextImageSizes) + "\"";
  }
  // One given dimension is enough to leave both out: adding height="500" to a tag with width="300"
  // would stretch the picture.
  if (Find(attrs, "width") == nullptr && Find(attrs, "height") == nullptr)
    out += " width=\"" + std::to_string(upload->width) + "\" height=\"" +
           std::to_string(upload->height) + "\"";
  return out;
}

// The character after "<img" must end the name, so "<imgx" does not match. A text ending right
// there matches, but ReadAttributes then finds no ">".
bool StartsImgTag(std::string_view html, size_t at) {
  if (at + 4 > html.size() || !ascii::EqualsIgnoreCase(html.substr(at, 4), "<img")) return false;
  return at + 4 == html.size() || IsBlank(html[at + 4]) || html[at + 4] == '/' ||
         html[at + 4] == '>';
}

}  // namespace

std::string AddUploadSrcsets(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t at = 0;
  while (at < html.size()) {
    size_t lt = html.find('<', at);
    if (lt == std::string_view::npos) break;
    if (html.substr(lt, 4) == "<!--") {  // a comment is copied whole
      size_t end = html.find("-->", lt + 4);
      // An unclosed comment takes the rest of the text; otherwise the 3 steps past "-->".
      end = end == std::string_view::npos ? html.size() : end + 3;
      out.append(html.substr(at, end - at));
      at = end;
      continue;
    }
    std::vector<Attr> attrs;
    std::optional<size_t> gt;
    if (StartsImgTag(html, lt)) gt = ReadAttributes(html, lt + 4, attrs);
    if (!gt) {
      // Copies only up to and including this "<" and resumes just after it, so the text of an
      // unclosed tag is still searched for later tags.
      out.append(html.substr(at, lt + 1 - at));
      at = lt + 1;
      continue;
    }
    size_t insert = *gt;
    if (insert > lt && html[insert - 1] == '/') --insert;  // before a "/>"
    out.append(html.substr(at, insert - at));
    out += Additions(attrs);
    out.append(html.substr(insert, *gt + 1 - insert));
    at = *gt + 1;
  }
  // Copies what follows the last handled tag or "<"; when the scan has reached the end this adds
  // nothing.
  out.append(html.substr(std::min(at, html.size())));
  return out;
}

}  // namespace helpers

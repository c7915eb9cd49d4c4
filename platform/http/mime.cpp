/*
 * Picks a content type either from a file name's extension or from the first bytes of the content.
 * The lookup by name returns an empty view when nothing matches, leaving the choice to the caller.
 * Sniffing always settles on a type: it tries image signatures, PDF, HTML tags, XML and plain text
 * in that order, and falls back to application/octet-stream.
 */
#include "platform/http/mime.h"

#include <array>
#include <utility>

#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/http/text.h"

namespace platform::http {

std::string_view ContentTypeForExtension(std::string_view filename) {
  // The array's size is written out, so it has to grow with each added entry or the table does not
  // compile.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kTypes = {{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "text/xml; charset=utf-8"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"eot", "application/vnd.ms-fontobject"},
      {"pdf", "application/pdf"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"webmanifest", "application/manifest+json"},
  }};
  // The directory part is cut off first so that a dot in it is not taken for an extension:
  // "v1.2/readme" leaves "readme", which has none. Of several dots the last counts, so
  // "app.min.js" gives "js".
  size_t slash = filename.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string_view ext = base.substr(dot + 1);
  for (const auto& [e, type] : kTypes)
    if (ascii::EqualsIgnoreCase(e, ext)) return type;
  return {};
}

namespace {

// Text whose every control byte is one a text file holds, and whose UTF-8 is
// well-formed but for a sequence cut by the end of the window.
bool IsValidUtf8Text(std::string_view s) {
  s.remove_suffix(utf8::IncompleteTail(s));
  while (!s.empty()) {
    const utf8::CodePoint cp = utf8::DecodeFirst(s);
    // A size of 0 has to end the loop here, since removing nothing from s would repeat the same
    // step forever.
    if (cp.size == 0) return false;
    const char32_t c = cp.value;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) return false;
    s.remove_prefix(cp.size);
  }
  return true;
}

}  // namespace

// The WebP test checks the size before anything else because substr(8, 7) throws when the head is
// shorter than 8 bytes.
std::optional<ImageFormat> DetectImage(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return ImageFormat{"image/png", "png"};
  if (head.starts_with("\xFF\xD8\xFF")) return ImageFormat{"image/jpeg", "jpg"};
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a"))
    return ImageFormat{"image/gif", "gif"};
  // RIFF, the chunk's size, then the form type and the first chunk: VP8, VP8L or VP8X.
  if (head.size() >= 16 && head.starts_with("RIFF") && head.substr(8, 7) == "WEBPVP8")
    return ImageFormat{"image/webp", "webp"};
  return std::nullopt;
}

std::string_view SniffContentType(std::string_view head) {
  // The cut may split a character, which the text test below allows for by dropping an incomplete
  // tail.
  if (head.size() > 512) head = head.substr(0, 512);
  if (auto image = DetectImage(head)) return image->content_type;
  if (head.starts_with("%PDF-")) return "application/pdf";
  // Leading blanks are skipped in a copy, for the HTML and XML tests only; the text test still
  // sees the whole head.
  std::string_view s = head;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                        s.front() == '\r' || s.front() == '\f')) {
    s.remove_prefix(1);
  }
  static constexpr std::string_view kHtmlTags[] = {"<!doctype html",
                                                   "<html",
                                                   "<head",
                                                   "<script",
                                                   "<iframe",
                                                   "<h1",
                                                   "<div",
                                                   "<font",
                                                   "<table",
                                                   "<a",
                                                   "<style",
                                                   "<title",
                                                   "<b",
                                                   "<body",
                                                   "<br",
                                                   "<p",
                                                   "<!--"};
  for (std::string_view tag : kHtmlTags) {
    // The size must be strictly greater because the byte after the tag is read next.
    if (s.size() > tag.size() && ascii::EqualsIgnoreCase(s.substr(0, tag.size()), tag)) {
      char after = s[tag.size()];
      // The tag's name has to end here: "<b>" is HTML, but "<bar>" is not, and "<body>" fails at
      // "<b" and matches later at "<body". A comment opener needs no such end.
      if (tag == "<!--" || after == ' ' || after == '>') return "text/html; charset=utf-8";
    }
  }
  // XML is tested before plain text, which would otherwise claim it.
  if (s.starts_with("<?xml")) return "text/xml; charset=utf-8";
  if (IsValidUtf8Text(head)) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace platform::http

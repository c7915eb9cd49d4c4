/*
 * Converts between an upload's parts and its file names, and lists the names and addresses of its
 * renditions, all by computation without touching the disk. Parsing takes one spelling of each
 * part, so a parsed name written again gives the same text. RenditionWidths alone chooses the
 * widths; the stored file list and the srcset candidates both build on it and so agree with each
 * other.
 */
#include "internal/helpers/uploads.h"

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"

namespace helpers {
namespace {

constexpr size_t kHashDigits = 32;
constexpr std::string_view kExtensions[] = {"jpg", "png", "gif", "webp"};

// Upper-case digits are refused, which leaves one spelling for each hash.
bool IsHash(std::string_view s) {
  if (s.size() != kHashDigits) return false;
  for (char c : s)
    if (!platform::ascii::IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  return true;
}

// A positive dimension written without leading zeros, at most 5 digits.
std::optional<int> Dimension(std::string_view s) {
  // Refusing a first "0" rules out both a zero size and forms such as "010". Five digits at most
  // keep the value within 99999, so the cast to int below cannot overflow.
  if (s.empty() || s.size() > 5 || s[0] == '0') return std::nullopt;
  for (char c : s)
    if (!platform::ascii::IsDigit(c)) return std::nullopt;
  auto n = platform::ParseInt(s);
  if (!n.ok()) return std::nullopt;
  return static_cast<int>(*n);
}

std::string Stem(const UploadName& u) {
  return u.hash + "-" + std::to_string(u.width) + "x" + std::to_string(u.height);
}

// Narrower renditions come first and the original last, through width 0. SrcsetsOf fills its
// widths in the same order, and the two must change together.
std::vector<std::string> Addresses(const UploadName& u, std::string_view ext) {
  std::vector<std::string> out;
  for (int w : RenditionWidths(u))
    out.push_back(std::string(kUploadsURL) + RenditionFileName(u, w, ext));
  out.push_back(std::string(kUploadsURL) + RenditionFileName(u, 0, ext));
  return out;
}

}  // namespace

std::string OriginalFileName(const UploadName& u) { return Stem(u) + "." + u.ext; }

std::string RenditionFileName(const UploadName& u, int width, std::string_view ext) {
  std::string name = Stem(u);
  if (width != 0) name += "-" + std::to_string(width);
  return name + "." + std::string(ext);
}

std::optional<UploadName> ParseOriginalFileName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view ext = name.substr(dot + 1), stem = name.substr(0, dot);
  bool known = false;
  for (auto e : kExtensions) known = known || e == ext;
  // The length test comes before the index: a stem needs the 32 digits, the hyphen and at least
  // one character more, so position 32 exists.
  if (!known || stem.size() <= kHashDigits + 1 || stem[kHashDigits] != '-') return std::nullopt;
  std::string_view hash = stem.substr(0, kHashDigits), size = stem.substr(kHashDigits + 1);
  size_t x = size.find('x');
  if (!IsHash(hash) || x == std::string_view::npos) return std::nullopt;
  // A rendition is turned away here: in "2000x1000-480" the height part is "1000-480", which is no
  // dimension.
  auto w = Dimension(size.substr(0, x)), h = Dimension(size.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return UploadName{std::string(hash), *w, *h, std::string(ext)};
}

std::optional<UploadName> ParseUploadURL(std::string_view url) {
  if (!url.starts_with(kUploadsURL)) return std::nullopt;
  // An address with a folder below the uploads still has a slash in it here, which neither the
  // hash, the sizes nor the extension allows.
  return ParseOriginalFileName(url.substr(kUploadsURL.size()));
}

// Only the hash and the hyphen after it are checked, so a result does not prove that the rest of
// the name is well formed.
std::string UploadHashOf(std::string_view file_name) {
  if (file_name.size() <= kHashDigits || file_name[kHashDigits] != '-') return {};
  std::string_view hash = file_name.substr(0, kHashDigits);
  return IsHash(hash) ? std::string(hash) : std::string();
}

std::vector<int> RenditionWidths(const UploadName& u) {
  std::vector<int> out;
  if (u.ext == "gif") return out;
  // The comparison is strict: a picture 960 wide gets only 480, since the original already serves
  // 960.
  for (int w : kUploadWidths)
    if (w < u.width) out.push_back(w);
  return out;
}

std::vector<std::string> UploadFileNames(const UploadName& u) {
  std::vector<std::string> out{OriginalFileName(u)};
  if (u.ext == "gif") return out;
  // A WebP upload has no separate twin; adding one would list the same name twice.
  if (u.ext != "webp") out.push_back(RenditionFileName(u, 0, "webp"));
  for (int w : RenditionWidths(u)) {
    out.push_back(RenditionFileName(u, w, u.ext));
    if (u.ext != "webp") out.push_back(RenditionFileName(u, w, "webp"));
  }
  return out;
}

UploadSrcsets SrcsetsOf(const UploadName& u) {
  if (u.ext == "gif") return {};
  UploadSrcsets out;
  for (int w : RenditionWidths(u)) out.widths.push_back(std::to_string(w));
  // The original's own width closes the list, matching the last address. The same widths serve
  // both the own and the WebP addresses.
  out.widths.push_back(std::to_string(u.width));
  out.own = Addresses(u, u.ext);
  if (u.ext != "webp") out.webp = Addresses(u, "webp");
  return out;
}

}  // namespace helpers

/*
 * Makes absolute addresses by joining the site's address and a path while AppendUrlPart encodes,
 * byte by byte, what a URL cannot hold; article and tag addresses go through Join as one segment,
 * images as whole addresses or paths.
 */
#include "internal/services/handler/links.h"

#include "platform/core/ascii.h"

namespace services::handler {

namespace {

std::string Join(std::string_view site, std::string_view prefix, std::string_view url) {
  std::string out(site);
  out += prefix;
  AppendUrlPart(out, url, true);
  return out;
}

}  // namespace

void AppendUrlPart(std::string& out, std::string_view s, bool segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because a negative char would index kHex out of range.
    const auto c = static_cast<unsigned char>(s[i]);
    bool keep = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
                c != '`' && c != '{' && c != '|' && c != '}' && c != '\'';
    // An existing escape stays as it is: "100%25-and-50%" keeps its %25, while the last "%", with
    // no digits after it, becomes %25.
    if (c == '%')
      keep = i + 2 < s.size() && platform::ascii::IsHexDigit(s[i + 1]) &&
             platform::ascii::IsHexDigit(s[i + 2]);
    if (segment && (c == '/' || c == '?' || c == '#')) keep = false;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

std::string ArticleLink(std::string_view site, std::string_view url) {
  return Join(site, "/article/", url);
}

std::string TagLink(std::string_view site, std::string_view url) {
  return Join(site, "/tag/", url);
}

std::string ImageLink(std::string_view site, std::string_view image) {
  std::string out;
  if (image.empty()) return out;
  if (platform::ascii::StartsWithIgnoreCase(image, "http://") ||
      platform::ascii::StartsWithIgnoreCase(image, "https://")) {
    // The address as it is.
  } else if (image.starts_with("//")) {
    // Takes "https:" from the site, as the image brings its own slashes.
    out = site.substr(0, site.find("//"));
  } else {
    // Other schemes end here too, and become paths below the site.
    out = site;
    if (!image.starts_with('/')) out += '/';
  }
  AppendUrlPart(out, image, false);
  return out;
}

}  // namespace services::handler

#include "internal/services/handler/links.h"

namespace services::handler {

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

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
    const auto c = static_cast<unsigned char>(s[i]);
    bool keep = c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
                c != '`' && c != '{' && c != '|' && c != '}' && c != '\'';
    if (c == '%') keep = i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]);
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
  if (StartsWithNoCase(image, "http://") || StartsWithNoCase(image, "https://")) {
    // The address as it is.
  } else if (image.starts_with("//")) {
    out = site.substr(0, site.find("//"));
  } else {
    out = site;
    if (!image.starts_with('/')) out += '/';
  }
  AppendUrlPart(out, image, false);
  return out;
}

}  // namespace services::handler

#include "internal/services/env/env.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/cli/flags.h"

namespace services::env {

namespace {

// Decodes the code point that starts at s[i]; sets len to its byte count.
// Invalid sequences count as one byte that is not white space.
char32_t DecodeAt(std::string_view s, size_t i, size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b < 0x80) return b;
  size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  char32_t c = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (cb & 0x3F);
  }
  len = n;
  return c;
}

bool IsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Start of the last code point that ends at s[end-1].
size_t LastStart(std::string_view s, size_t end) {
  size_t i = end - 1;
  for (size_t k = 0; k < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) --i;
  return i;
}

void Apply(env& e, std::string_view raw) {
  std::string_view line = TrimSpace(raw);
  if (line.empty() || line[0] == '#') return;
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = line.substr(0, eq);
  std::string_view value = line.substr(eq + 1);
  if (auto second = value.find('='); second != std::string_view::npos)
    value = value.substr(0, second);
  e.set(key, value);
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t len;
    if (!IsSpace(DecodeAt(s, b, len))) break;
    b += len;
  }
  size_t e = s.size();
  while (e > b) {
    size_t start = LastStart(s, e);
    size_t len;
    char32_t c = DecodeAt(s, start, len);
    if (start + len != e || !IsSpace(c)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

void env::set(std::string_view key, std::string_view value) {
  std::string v(value);
  if (key == "APP_PORT")
    appPort = v;
  else if (key == "DB_HOST")
    dbHost = v;
  else if (key == "DB_PORT")
    dbPort = v;
  else if (key == "DB_NAME")
    dbName = v;
  else if (key == "DB_USER")
    dbUser = v;
  else if (key == "DB_PASSWORD")
    dbPassword = v;
  else if (key == "SMTP_HOST")
    smtpHost = v;
  else if (key == "SMTP_PORT")
    smtpPort = v;
  else if (key == "SMTP_USER")
    smtpUser = v;
  else if (key == "SMTP_PASSWORD")
    smtpPassword = v;
  else if (key == "STATIC_VERSION")
    staticVersion = v;
  else if (key == "GA_ENABLED")
    gaEnabled = v == "true";
  else if (key == "ADMIN_EMAIL")
    adminEmail = v;
  else if (key == "ADMIN_USER")
    adminUser = v;
  else if (key == "ADMIN_PASSWORD")
    adminPassword = v;
  else if (key == "SITE_DOMAIN")
    siteDomain = v;
}

platform::Result<std::unique_ptr<env>> ReadFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return platform::Error("open " + path + ": " + std::strerror(errno));
  auto e = std::make_unique<env>();
  std::string line;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    std::string_view chunk(buf, n);
    while (!chunk.empty()) {
      auto lf = chunk.find('\n');
      line.append(chunk.substr(0, lf));
      if (line.size() > kMaxLineBytes) return platform::Error("read " + path + ": line too long");
      if (lf == std::string_view::npos) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Apply(*e, line);
      line.clear();
      chunk.remove_prefix(lf + 1);
    }
  }
  if (std::ferror(f.get())) return platform::Error("read " + path + ": " + std::strerror(errno));
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    Apply(*e, line);
  }
  return e;
}

platform::Result<std::unique_ptr<env>> Init(std::span<const std::string_view> args) {
  std::string path;
  platform::cli::FlagSet flags("korvanta");
  flags.String("config", &path, std::string(kDefaultPath), "path to .env config");
  switch (flags.Parse(args, std::cerr)) {
    case platform::cli::FlagSet::Outcome::kOk:
      break;
    case platform::cli::FlagSet::Outcome::kHelp:
      std::exit(0);
    case platform::cli::FlagSet::Outcome::kError:
      std::exit(2);
  }
  return ReadFile(path);
}

}  // namespace services::env

#include "internal/services/env/env.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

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

// Keys whose values Resolve reads as numbers, flags, addresses or texts with defaults.
const std::set<std::string, std::less<>> kTypedKeys = {
    "APP_HOST",
    "HTTP_HEADER_TIMEOUT",
    "HTTP_BODY_TIMEOUT",
    "HTTP_IDLE_TIMEOUT",
    "HTTP_WRITE_TIMEOUT",
    "HTTP_SHUTDOWN_TIMEOUT",
    "HTTP_MAX_CONNECTIONS",
    "HTTP_MAX_WORKERS",
    "CACHE_MAX_BYTES",
    "MAIL_REPEAT_SECONDS",
    "DB_MAX_CONNECTIONS",
    "ADMIN_MAX_FAILED_LOGINS",
    "ADMIN_MAX_FAILED_LOGINS_TOTAL",
    "HTTP_BODY_MEMORY",
    "HTTP_BODY_MIN_RATE",
    "HTTP_MAX_CONNECTIONS_PER_CLIENT",
    "ARTICLES_PER_PAGE",
    "SEARCH_MAX_PER_MINUTE",
    "PAGE_CACHE_SECONDS",
    "SITE_URL",
    "SITE_TITLE",
    "SITE_DESCRIPTION",
    "SITE_KEYWORDS",
    "ACCESS_LOG",
    "TRUSTED_PROXIES",
};

platform::Error Unreadable(std::string_view key, std::string_view value) {
  return platform::Error("settings: " + std::string(key) + ": unreadable value \"" +
                         std::string(value) + "\"");
}

// A whole decimal number that fits T; an empty text keeps the default in out.
template <class T>
platform::Status ReadNumber(std::string_view key, std::string_view text, T& out) {
  if (text.empty()) return platform::Ok();
  T v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '+' || text[0] == '-')
    return Unreadable(key, text);
  out = v;
  return platform::Ok();
}

bool IsIPv4(const std::string& s) {
  in_addr a{};
  return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

bool IsIPAddress(std::string_view s) {
  std::string t(s);
  in6_addr a{};
  return IsIPv4(t) || ::inet_pton(AF_INET6, t.c_str(), &a) == 1;
}

std::string Or(std::string_view value, std::string_view fallback) {
  return std::string(value.empty() ? fallback : value);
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
  else if (kTypedKeys.contains(key))
    typed_[std::string(key)] = v;
}

platform::Status env::Resolve() {
  auto text = [&](std::string_view key) -> std::string_view {
    auto it = typed_.find(key);
    return it == typed_.end() ? std::string_view() : std::string_view(it->second);
  };
  auto seconds = [&](std::string_view key, uint32_t& out) -> platform::Status {
    return ReadNumber(key, text(key), out);
  };
  PLATFORM_TRY(seconds("HTTP_HEADER_TIMEOUT", httpHeaderTimeout));
  PLATFORM_TRY(seconds("HTTP_BODY_TIMEOUT", httpBodyTimeout));
  PLATFORM_TRY(seconds("HTTP_IDLE_TIMEOUT", httpIdleTimeout));
  PLATFORM_TRY(seconds("HTTP_WRITE_TIMEOUT", httpWriteTimeout));
  PLATFORM_TRY(seconds("HTTP_SHUTDOWN_TIMEOUT", httpShutdownTimeout));
  PLATFORM_TRY(seconds("HTTP_MAX_CONNECTIONS", httpMaxConnections));
  PLATFORM_TRY(seconds("HTTP_MAX_WORKERS", httpMaxWorkers));
  PLATFORM_TRY(ReadNumber("CACHE_MAX_BYTES", text("CACHE_MAX_BYTES"), cacheMaxBytes));
  PLATFORM_TRY(seconds("MAIL_REPEAT_SECONDS", mailRepeatSeconds));
  PLATFORM_TRY(seconds("DB_MAX_CONNECTIONS", dbMaxConnections));
  PLATFORM_TRY(seconds("ADMIN_MAX_FAILED_LOGINS", adminMaxFailedLogins));
  PLATFORM_TRY(seconds("ADMIN_MAX_FAILED_LOGINS_TOTAL", adminMaxFailedLoginsTotal));
  PLATFORM_TRY(ReadNumber("HTTP_BODY_MEMORY", text("HTTP_BODY_MEMORY"), httpBodyMemory));
  PLATFORM_TRY(seconds("HTTP_BODY_MIN_RATE", httpBodyMinRate));
  PLATFORM_TRY(seconds("HTTP_MAX_CONNECTIONS_PER_CLIENT", httpMaxConnectionsPerClient));
  PLATFORM_TRY(seconds("ARTICLES_PER_PAGE", articlesPerPage));
  PLATFORM_TRY(seconds("SEARCH_MAX_PER_MINUTE", searchMaxPerMinute));
  PLATFORM_TRY(seconds("PAGE_CACHE_SECONDS", pageCacheSeconds));
  if (articlesPerPage == 0) return Unreadable("ARTICLES_PER_PAGE", "0");
  if (httpMaxWorkers == 0) return Unreadable("HTTP_MAX_WORKERS", "0");
  if (dbMaxConnections == 0) return Unreadable("DB_MAX_CONNECTIONS", "0");

  appHost = std::string(text("APP_HOST"));
  if (!appHost.empty() && !IsIPv4(appHost)) return Unreadable("APP_HOST", appHost);

  siteURL = std::string(text("SITE_URL"));
  while (!siteURL.empty() && siteURL.back() == '/') siteURL.pop_back();
  if (siteURL.empty()) siteURL = "http://localhost:" + appPort;
  siteTitle = Or(text("SITE_TITLE"), kDefaultSiteTitle);
  siteDescription = Or(text("SITE_DESCRIPTION"), kDefaultSiteDescription);
  siteKeywords = Or(text("SITE_KEYWORDS"), kDefaultSiteKeywords);

  std::string_view log = text("ACCESS_LOG");
  if (log == "true" || log == "1")
    accessLog = true;
  else if (log.empty() || log == "false" || log == "0")
    accessLog = false;
  else
    return Unreadable("ACCESS_LOG", log);

  trustedProxies.clear();
  std::string_view list = text("TRUSTED_PROXIES");
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view item = TrimSpace(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    if (!IsIPAddress(item)) return Unreadable("TRUSTED_PROXIES", item);
    trustedProxies.emplace_back(item);
  }
  return platform::Ok();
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
  PLATFORM_TRY(e->Resolve());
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

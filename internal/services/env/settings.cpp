/*
 * Turns the raw key and value texts of the settings file into a typed Values by walking one
 * compile-time table. Resolve takes the rows in order, picks the raw text or the row's fallback,
 * and passes it to ReadKey, which chooses a reader by the type of the member pointer; the key's
 * kind then narrows what that reader accepts. Fallbacks go through the same readers as written
 * values. Row order matters, because the site URL may be built from the port stored by an earlier
 * row.
 */
#include "internal/services/env/settings.h"

#include <arpa/inet.h>

#include <array>
#include <limits>

#include "internal/services/env/space.h"
#include "platform/core/parse_int.h"
#include "platform/http/config.h"

namespace services::env {
namespace {

// The default texts of SITE_TITLE, SITE_DESCRIPTION and SITE_KEYWORDS.
constexpr std::string_view kSiteTitle = "Тальмирон";
constexpr std::string_view kSiteDescription = "список статей";
constexpr std::string_view kSiteKeywords =
    "Ярвенто, программист, PHP, Go, Golang, программирование, статьи, блог";

// The decimal text of N, made at compile time: a default kept as a number where
// it is used is also this table's text.
template <uint64_t N>
constexpr size_t DigitCount() {
  // Starts at 1 so that 0 still gets one digit. For 250 the loop sees 250 and 25, stops at 2, and
  // gives 3.
  size_t digits = 1;
  for (uint64_t n = N; n >= 10; n /= 10) ++digits;
  return digits;
}

template <uint64_t N>
constexpr std::array<char, DigitCount<N>()> kDigits = [] {
  std::array<char, DigitCount<N>()> text{};
  uint64_t n = N;
  // Fills the text from its last digit back: 250 writes 0, then 5, then 2. The test compares i
  // before decrementing it, so index 0 is filled and the loop ends without using the wrapped
  // value.
  for (size_t i = text.size(); i-- > 0; n /= 10) text[i] = static_cast<char>('0' + n % 10);
  return text;
}();

// A view into kDigits, which has static storage, so the table rows can keep it. The array has no
// terminating zero, hence the explicit size.
template <uint64_t N>
constexpr std::string_view kDecimal(kDigits<N>.data(), kDigits<N>.size());

// The HTTP limits' defaults are the server's own (platform/http/config.h).
namespace http = platform::http::defaults;
// The text is the bare count in the duration's own unit, so a change of that unit in the HTTP
// config changes the number here too.
constexpr std::string_view kHeaderTimeout = kDecimal<http::kHeaderTimeout.count()>;
constexpr std::string_view kBodyTimeout = kDecimal<http::kBodyTimeout.count()>;
constexpr std::string_view kIdleTimeout = kDecimal<http::kIdleTimeout.count()>;
constexpr std::string_view kWriteTimeout = kDecimal<http::kWriteTimeout.count()>;
constexpr std::string_view kShutdownTimeout = kDecimal<http::kShutdownTimeout.count()>;
constexpr std::string_view kPerClient = kDecimal<http::kMaxConnectionsPerClient>;
constexpr std::string_view kMaxWorkers = kDecimal<http::kMaxWorkers>;
constexpr std::string_view kBodyMemory = kDecimal<http::kBodyMemory>;
constexpr std::string_view kBodyMinRate = kDecimal<http::kBodyMinRate>;

using V = Values;

// A numeric row with an empty fallback, such as HTTP_MAX_CONNECTIONS, leaves its member at 0. The
// {} of the kNotRead row is a null member pointer, which must not be dereferenced.
constexpr Key kKeys[] = {
    {"APP_PORT", Kind::kText, "", &V::appPort},
    {"APP_HOST", Kind::kIPv4, "", &V::appHost},
    {"DB_HOST", Kind::kText, "", &V::dbHost},
    {"DB_PORT", Kind::kText, "", &V::dbPort},
    {"DB_NAME", Kind::kText, "", &V::dbName},
    {"DB_USER", Kind::kText, "", &V::dbUser},
    {"DB_PASSWORD", Kind::kText, "", &V::dbPassword},
    {"DB_MAX_CONNECTIONS", Kind::kPositive, "64", &V::dbMaxConnections},
    {"SMTP_HOST", Kind::kText, "", &V::smtpHost},
    {"SMTP_PORT", Kind::kText, "", &V::smtpPort},
    {"SMTP_USER", Kind::kText, "", &V::smtpUser},
    {"SMTP_PASSWORD", Kind::kText, "", &V::smtpPassword},
    {"ADMIN_EMAIL", Kind::kText, "", &V::adminEmail},
    {"ADMIN_USER", Kind::kText, "", &V::adminUser},
    {"ADMIN_PASSWORD", Kind::kText, "", &V::adminPassword},
    {"ADMIN_MAX_FAILED_LOGINS", Kind::kNumber, "10", &V::adminMaxFailedLogins},
    {"ADMIN_MAX_FAILED_LOGINS_TOTAL", Kind::kNumber, "100", &V::adminMaxFailedLoginsTotal},
    {"STATIC_VERSION", Kind::kText, "", &V::staticVersion},
    {"GA_ENABLED", Kind::kExactTrue, "", &V::gaEnabled},
    {"SITE_DOMAIN", Kind::kText, "", &V::siteDomain},
    {"HTTP_HEADER_TIMEOUT", Kind::kNumber, kHeaderTimeout, &V::httpHeaderTimeout},
    {"HTTP_BODY_TIMEOUT", Kind::kNumber, kBodyTimeout, &V::httpBodyTimeout},
    {"HTTP_IDLE_TIMEOUT", Kind::kNumber, kIdleTimeout, &V::httpIdleTimeout},
    {"HTTP_WRITE_TIMEOUT", Kind::kNumber, kWriteTimeout, &V::httpWriteTimeout},
    {"HTTP_SHUTDOWN_TIMEOUT", Kind::kNumber, kShutdownTimeout, &V::httpShutdownTimeout},
    {"HTTP_MAX_CONNECTIONS", Kind::kNumber, "", &V::httpMaxConnections},
    {"HTTP_MAX_CONNECTIONS_PER_CLIENT", Kind::kNumber, kPerClient, &V::httpMaxConnectionsPerClient},
    {"HTTP_MAX_WORKERS", Kind::kPositive, kMaxWorkers, &V::httpMaxWorkers},
    {"HTTP_BODY_MEMORY", Kind::kNumber, kBodyMemory, &V::httpBodyMemory},
    {"HTTP_BODY_MIN_RATE", Kind::kNumber, kBodyMinRate, &V::httpBodyMinRate},
    {"CACHE_MAX_BYTES", Kind::kNumber, "67108864", &V::cacheMaxBytes},
    {"PAGE_CACHE_SECONDS", Kind::kNumber, "0", &V::pageCacheSeconds},
    {"MAIL_REPEAT_SECONDS", Kind::kNumber, "60", &V::mailRepeatSeconds},
    {"ARTICLES_PER_PAGE", Kind::kPositive, "20", &V::articlesPerPage},
    {"SEARCH_MAX_PER_MINUTE", Kind::kNumber, "60", &V::searchMaxPerMinute},
    {"SITE_URL", Kind::kSiteURL, "", &V::siteURL},
    {"SITE_TITLE", Kind::kText, kSiteTitle, &V::siteTitle},
    {"SITE_DESCRIPTION", Kind::kText, kSiteDescription, &V::siteDescription},
    {"SITE_KEYWORDS", Kind::kText, kSiteKeywords, &V::siteKeywords},
    {"ACCESS_LOG", Kind::kFlag, "false", &V::accessLog},
    {"TRUSTED_PROXIES", Kind::kAddressList, "", &V::trustedProxies},
    {"PRIVATE_DB", Kind::kNotRead, "0", {}},
};

platform::Error Unreadable(std::string_view key, std::string_view value) {
  return platform::Error("settings: " + std::string(key) + ": unreadable value \"" +
                         std::string(value) + "\"");
}

bool IsIPv4(std::string_view s) {
  in_addr a{};
  // inet_pton needs a terminated string, which a view does not promise, so the text is copied. It
  // returns 1 only for a valid address; 0 and -1 both count as a refusal here.
  return ::inet_pton(AF_INET, std::string(s).c_str(), &a) == 1;
}

bool IsIPAddress(std::string_view s) {
  in6_addr a{};
  return IsIPv4(s) || ::inet_pton(AF_INET6, std::string(s).c_str(), &a) == 1;
}

// A whole decimal number without a sign that fits T.
template <class T>
platform::Status ReadNumber(const Key& key, std::string_view text, T& out) {
  // The limit is the member's own maximum, which the narrowing cast below relies on: 4294967296 is
  // one too many for a uint32_t.
  auto v = platform::ParseUnsigned(text, std::numeric_limits<T>::max());
  // The value is looked at only after ok(). Zero is refused for kPositive alone, so
  // DB_MAX_CONNECTIONS=0 is an error while PAGE_CACHE_SECONDS=0 is accepted.
  if (!v.ok() || (key.kind == Kind::kPositive && *v == 0)) return Unreadable(key.name, text);
  out = static_cast<T>(*v);
  return platform::Ok();
}

platform::Status ReadAddresses(const Key& key, std::string_view list,
                               std::vector<std::string>& out) {
  out.clear();
  while (!list.empty()) {
    auto comma = list.find(',');
    // Without a comma, substr takes the whole rest, and the next line then empties the list to end
    // the loop.
    std::string_view item = TrimSpace(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    if (!IsIPAddress(item)) return Unreadable(key.name, item);
    out.emplace_back(item);
  }
  return platform::Ok();
}

platform::Status ReadText(const Key& key, std::string_view text, Values& values, std::string& out) {
  switch (key.kind) {
    case Kind::kIPv4:
      if (!text.empty() && !IsIPv4(text)) return Unreadable(key.name, text);
      break;
    case Kind::kSiteURL:
      while (!text.empty() && text.back() == '/') text.remove_suffix(1);
      if (text.empty()) {
        out = "http://localhost:" + values.appPort;
        return platform::Ok();
      }
      break;
    default:
      break;
  }
  out = std::string(text);
  return platform::Ok();
}

platform::Status ReadFlag(const Key& key, std::string_view text, bool& out) {
  if (key.kind == Kind::kExactTrue) {
    // The text "yes" just leaves GA_ENABLED off, while the same text for ACCESS_LOG, a kFlag, ends
    // in an error.
    out = text == "true";
  } else if (text == "true" || text == "1") {
    out = true;
  } else if (text == "false" || text == "0") {
    out = false;
  } else {
    return Unreadable(key.name, text);
  }
  return platform::Ok();
}

// Reads one key's text into its member, by the member's type and the key's kind.
platform::Status ReadKey(const Key& key, std::string_view text, Values& values) {
  // One overload for each alternative of Member: a new member type does not compile until it gets
  // its own reader here.
  struct Visit {
    const Key& key;
    std::string_view text;
    Values& values;
    platform::Status operator()(std::string Values::*m) const {
      return ReadText(key, text, values, values.*m);
    }
    platform::Status operator()(bool Values::*m) const { return ReadFlag(key, text, values.*m); }
    platform::Status operator()(uint32_t Values::*m) const {
      if (text.empty()) return platform::Ok();  // an empty default: zero
      return ReadNumber(key, text, values.*m);
    }
    platform::Status operator()(uint64_t Values::*m) const {
      if (text.empty()) return platform::Ok();
      return ReadNumber(key, text, values.*m);
    }
    platform::Status operator()(std::vector<std::string> Values::*m) const {
      return ReadAddresses(key, text, values.*m);
    }
  };
  return std::visit(Visit{key, text, values}, key.member);
}

}  // namespace

std::span<const Key> Keys() { return kKeys; }

// Compares names with case and scans the whole table; the pointer stays valid because the table is
// static.
const Key* FindKey(std::string_view name) {
  for (const Key& k : kKeys)
    if (k.name == name) return &k;
  return nullptr;
}

platform::Status Resolve(const std::map<std::string, std::string, std::less<>>& raw,
                         Values& values) {
  // Starting from fresh values keeps nothing from an earlier call. After an error, the rows before
  // the failing one are already filled in.
  values = Values{};
  for (const Key& key : kKeys) {
    if (key.kind == Kind::kNotRead) continue;
    auto it = raw.find(key.name);
    std::string_view text = it == raw.end() ? std::string_view() : std::string_view(it->second);
    // A key that is present but empty is treated as missing, so an empty SITE_TITLE line cannot
    // blank the title.
    if (text.empty()) text = key.fallback;
    PLATFORM_TRY(ReadKey(key, text, values));
  }
  return platform::Ok();
}

}  // namespace services::env

// The settings table: every key of the settings file, its kind (how its text
// is read), its default and the member it fills. Reading, defaults and the
// error texts all come from this one table, and a test holds it equal to the
// keys of config/.env.example and of the README's settings table, so a key is
// added by one line here (and its getter).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/result.h"

namespace services::env {

// The values the server reads, each filled from one row of the table.
struct Values {
  std::string appPort, dbHost, dbPort, dbName, dbUser, dbPassword;
  std::string smtpHost, smtpPort, smtpUser, smtpPassword;
  std::string adminEmail, adminUser, adminPassword;
  std::string staticVersion, siteDomain, appHost;
  bool gaEnabled = false, accessLog = false;
  uint32_t httpHeaderTimeout = 0, httpBodyTimeout = 0, httpIdleTimeout = 0;
  uint32_t httpWriteTimeout = 0, httpShutdownTimeout = 0;
  uint32_t httpMaxConnections = 0, httpMaxWorkers = 0;
  uint64_t httpBodyMemory = 0;
  uint32_t httpBodyMinRate = 0, httpMaxConnectionsPerClient = 0;
  uint64_t cacheMaxBytes = 0;
  uint32_t mailRepeatSeconds = 0, dbMaxConnections = 0;
  uint32_t adminMaxFailedLogins = 0, adminMaxFailedLoginsTotal = 0;
  uint32_t articlesPerPage = 0, searchMaxPerMinute = 0, pageCacheSeconds = 0;
  std::string siteURL, siteTitle, siteDescription, siteKeywords;
  std::vector<std::string> trustedProxies;
};

// How a key's text is read. An empty text (or a missing key) takes the
// default, which is read the same way.
enum class Kind {
  kText,         // as written
  kExactTrue,    // on only for the text "true", anything else off; never an error
  kFlag,         // "true" or "1", "false" or "0"
  kNumber,       // a whole decimal number without a sign that fits the member
  kPositive,     // a kNumber above 0
  kIPv4,         // an IPv4 address, or empty
  kAddressList,  // comma-separated IPv4 or IPv6 addresses, blanks around them ignored
  kSiteURL,      // trailing slashes dropped; empty: "http://localhost:" and APP_PORT
  kNotRead,      // a key of the file that only other programs read (make run)
};

using Member = std::variant<std::string Values::*, bool Values::*, uint32_t Values::*,
                            uint64_t Values::*, std::vector<std::string> Values::*>;

struct Key {
  std::string_view name;
  Kind kind;
  // The default, as it would be written in the file; the HTTP limits take the
  // server's own (platform/http/config.h).
  std::string_view fallback;
  Member member;  // unused for kNotRead
};

// Every key, in the order they are resolved (APP_PORT before SITE_URL).
std::span<const Key> Keys();

// The row of the key with that exact name; null for an unknown key.
const Key* FindKey(std::string_view name);

// Reads the raw text of each key (the last line of a key in the file) into
// values, taking the defaults for missing or empty keys. The first unreadable
// value ends it with `settings: KEY: unreadable value "TEXT"`.
platform::Status Resolve(const std::map<std::string, std::string, std::less<>>& raw,
                         Values& values);

}  // namespace services::env

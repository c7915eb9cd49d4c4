// The settings file: KEY=value lines, read once at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/interfaces/env.h"
#include "internal/services/env/settings.h"
#include "internal/services/env/space.h"
#include "platform/core/result.h"

namespace services::env {

inline constexpr std::string_view kDefaultPath = "../../config/.env";
// Lines longer than this (a carriage return before the line feed included) stop reading.
inline constexpr size_t kMaxLineBytes = 65535;

// The settings. A new object holds every default, and set() keeps a key's
// text and reads every key again.
class env final : public interfaces::IEnv {
 public:
  env();
  const std::string& GetAdminEmail() const override { return v_.adminEmail; }
  const std::string& GetAdminPassword() const override { return v_.adminPassword; }
  const std::string& GetAdminUser() const override { return v_.adminUser; }
  const std::string& GetAppPort() const override { return v_.appPort; }
  const std::string& GetDBHost() const override { return v_.dbHost; }
  const std::string& GetDBName() const override { return v_.dbName; }
  const std::string& GetDBPassword() const override { return v_.dbPassword; }
  const std::string& GetDBPort() const override { return v_.dbPort; }
  const std::string& GetDBUser() const override { return v_.dbUser; }
  const std::string& GetSMTPHost() const override { return v_.smtpHost; }
  const std::string& GetSMTPPassword() const override { return v_.smtpPassword; }
  const std::string& GetSMTPPort() const override { return v_.smtpPort; }
  const std::string& GetSMTPUser() const override { return v_.smtpUser; }
  const std::string& GetStaticVersion() const override { return v_.staticVersion; }
  bool IsGAEnabled() const override { return v_.gaEnabled; }
  const std::string& GetSiteDomain() const override { return v_.siteDomain; }
  const std::string& GetAppHost() const override { return v_.appHost; }
  uint32_t GetHTTPHeaderTimeout() const override { return v_.httpHeaderTimeout; }
  uint32_t GetHTTPBodyTimeout() const override { return v_.httpBodyTimeout; }
  uint32_t GetHTTPIdleTimeout() const override { return v_.httpIdleTimeout; }
  uint32_t GetHTTPWriteTimeout() const override { return v_.httpWriteTimeout; }
  uint32_t GetHTTPShutdownTimeout() const override { return v_.httpShutdownTimeout; }
  uint32_t GetHTTPMaxConnections() const override { return v_.httpMaxConnections; }
  uint32_t GetHTTPMaxWorkers() const override { return v_.httpMaxWorkers; }
  uint64_t GetCacheMaxBytes() const override { return v_.cacheMaxBytes; }
  uint32_t GetMailRepeatSeconds() const override { return v_.mailRepeatSeconds; }
  uint32_t GetDBMaxConnections() const override { return v_.dbMaxConnections; }
  uint32_t GetAdminMaxFailedLogins() const override { return v_.adminMaxFailedLogins; }
  uint32_t GetAdminMaxFailedLoginsTotal() const override { return v_.adminMaxFailedLoginsTotal; }
  uint64_t GetHTTPBodyMemory() const override { return v_.httpBodyMemory; }
  uint32_t GetHTTPBodyMinRate() const override { return v_.httpBodyMinRate; }
  uint32_t GetHTTPMaxConnectionsPerClient() const override {
    return v_.httpMaxConnectionsPerClient;
  }
  uint32_t GetArticlesPerPage() const override { return v_.articlesPerPage; }
  uint32_t GetSearchMaxPerMinute() const override { return v_.searchMaxPerMinute; }
  uint32_t GetPageCacheSeconds() const override { return v_.pageCacheSeconds; }
  const std::string& GetSiteURL() const override { return v_.siteURL; }
  const std::string& GetSiteTitle() const override { return v_.siteTitle; }
  const std::string& GetSiteDescription() const override { return v_.siteDescription; }
  const std::string& GetSiteKeywords() const override { return v_.siteKeywords; }
  bool IsAccessLogEnabled() const override { return v_.accessLog; }
  const std::vector<std::string>& GetTrustedProxies() const override { return v_.trustedProxies; }

  // Keeps one key's text and reads them all again; keys are compared exactly,
  // unknown keys are ignored, and a later line of a key replaces an earlier one.
  void set(std::string_view key, std::string_view value);

  // Reads every key's kept text as its kind says, with the defaults of missing
  // or empty keys. An unreadable value is an error naming its key.
  platform::Status Resolve();

 private:
  Values v_;
  std::map<std::string, std::string, std::less<>> raw_;
};

// Parses the command line (the arguments after the program name; exits 0 after
// -h and 2 after a bad option) and reads the settings file it names.
platform::Result<std::unique_ptr<env>> Init(std::span<const std::string_view> args);

// Reads the settings file at path.
platform::Result<std::unique_ptr<env>> ReadFile(const std::string& path);

}  // namespace services::env

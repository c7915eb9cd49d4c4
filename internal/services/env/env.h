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
#include "platform/core/result.h"

namespace services::env {

inline constexpr std::string_view kDefaultPath = "../../config/.env";
// Lines longer than this (a carriage return before the line feed included) stop reading.
inline constexpr size_t kMaxLineBytes = 65535;

class env final : public interfaces::IEnv {
 public:
  const std::string& GetAdminEmail() const override { return adminEmail; }
  const std::string& GetAdminPassword() const override { return adminPassword; }
  const std::string& GetAdminUser() const override { return adminUser; }
  const std::string& GetAppPort() const override { return appPort; }
  const std::string& GetDBHost() const override { return dbHost; }
  const std::string& GetDBName() const override { return dbName; }
  const std::string& GetDBPassword() const override { return dbPassword; }
  const std::string& GetDBPort() const override { return dbPort; }
  const std::string& GetDBUser() const override { return dbUser; }
  const std::string& GetSMTPHost() const override { return smtpHost; }
  const std::string& GetSMTPPassword() const override { return smtpPassword; }
  const std::string& GetSMTPPort() const override { return smtpPort; }
  const std::string& GetSMTPUser() const override { return smtpUser; }
  const std::string& GetStaticVersion() const override { return staticVersion; }
  bool IsGAEnabled() const override { return gaEnabled; }
  const std::string& GetSiteDomain() const override { return siteDomain; }
  const std::string& GetAppHost() const override { return appHost; }
  uint32_t GetHTTPHeaderTimeout() const override { return httpHeaderTimeout; }
  uint32_t GetHTTPBodyTimeout() const override { return httpBodyTimeout; }
  uint32_t GetHTTPIdleTimeout() const override { return httpIdleTimeout; }
  uint32_t GetHTTPWriteTimeout() const override { return httpWriteTimeout; }
  uint32_t GetHTTPShutdownTimeout() const override { return httpShutdownTimeout; }
  uint32_t GetHTTPMaxConnections() const override { return httpMaxConnections; }
  uint32_t GetHTTPMaxWorkers() const override { return httpMaxWorkers; }
  uint64_t GetCacheMaxBytes() const override { return cacheMaxBytes; }
  uint32_t GetMailRepeatSeconds() const override { return mailRepeatSeconds; }
  uint32_t GetDBMaxConnections() const override { return dbMaxConnections; }
  uint32_t GetAdminMaxFailedLogins() const override { return adminMaxFailedLogins; }
  uint32_t GetAdminMaxFailedLoginsTotal() const override { return adminMaxFailedLoginsTotal; }
  uint64_t GetHTTPBodyMemory() const override { return httpBodyMemory; }
  uint32_t GetHTTPBodyMinRate() const override { return httpBodyMinRate; }
  uint32_t GetHTTPMaxConnectionsPerClient() const override { return httpMaxConnectionsPerClient; }
  uint32_t GetArticlesPerPage() const override { return articlesPerPage; }
  uint32_t GetSearchMaxPerMinute() const override { return searchMaxPerMinute; }
  uint32_t GetPageCacheSeconds() const override { return pageCacheSeconds; }
  const std::string& GetSiteURL() const override { return siteURL; }
  const std::string& GetSiteTitle() const override { return siteTitle; }
  const std::string& GetSiteDescription() const override { return siteDescription; }
  const std::string& GetSiteKeywords() const override { return siteKeywords; }
  bool IsAccessLogEnabled() const override { return accessLog; }
  const std::vector<std::string>& GetTrustedProxies() const override { return trustedProxies; }

  // Stores one key's value; keys are compared exactly and unknown keys are ignored.
  // Values that must be read as numbers, flags or addresses are kept as text here
  // and read by Resolve, so that only the last line of a key counts.
  void set(std::string_view key, std::string_view value);

  // Reads the typed settings and fills in the defaults of missing or empty keys.
  // An unreadable value is an error naming its key.
  platform::Status Resolve();

 private:
  std::string appPort, dbHost, dbPort, dbName, dbUser, dbPassword;
  std::string smtpHost, smtpPort, smtpUser, smtpPassword;
  std::string staticVersion;
  bool gaEnabled = false;
  std::string adminEmail, adminUser, adminPassword;
  std::string siteDomain;
  std::string appHost;
  uint32_t httpHeaderTimeout = 10, httpBodyTimeout = 30, httpIdleTimeout = 60;
  uint32_t httpWriteTimeout = 30, httpShutdownTimeout = 10;
  uint32_t httpMaxConnections = 0, httpMaxWorkers = 256;
  uint64_t cacheMaxBytes = 64ull << 20;
  uint32_t mailRepeatSeconds = 60, dbMaxConnections = 64, adminMaxFailedLogins = 10;
  uint32_t adminMaxFailedLoginsTotal = 100;
  uint64_t httpBodyMemory = 64ull << 20;
  uint32_t httpBodyMinRate = 1024, httpMaxConnectionsPerClient = 256;
  uint32_t articlesPerPage = 20, searchMaxPerMinute = 60, pageCacheSeconds = 0;
  std::string siteURL, siteTitle, siteDescription, siteKeywords;
  bool accessLog = false;
  std::vector<std::string> trustedProxies;
  // Raw text of the typed keys, read by Resolve.
  std::map<std::string, std::string, std::less<>> typed_;
};

// The texts a missing SITE_TITLE, SITE_DESCRIPTION or SITE_KEYWORDS stands for.
inline constexpr std::string_view kDefaultSiteTitle = "Тальмирон";
inline constexpr std::string_view kDefaultSiteDescription = "список статей";
inline constexpr std::string_view kDefaultSiteKeywords =
    "Ярвенто, программист, PHP, Go, Golang, программирование, статьи, блог";

// Parses the command line (the arguments after the program name; exits 0 after
// -h and 2 after a bad option) and reads the settings file it names.
platform::Result<std::unique_ptr<env>> Init(std::span<const std::string_view> args);

// Reads the settings file at path.
platform::Result<std::unique_ptr<env>> ReadFile(const std::string& path);

// Unicode white space trimmed from both ends of a UTF-8 text.
std::string_view TrimSpace(std::string_view s);

}  // namespace services::env

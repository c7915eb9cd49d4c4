// The settings file: KEY=value lines, read once at start-up.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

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

  // Stores one key's value; keys are compared exactly and unknown keys are ignored.
  void set(std::string_view key, std::string_view value);

 private:
  std::string appPort, dbHost, dbPort, dbName, dbUser, dbPassword;
  std::string smtpHost, smtpPort, smtpUser, smtpPassword;
  std::string staticVersion;
  bool gaEnabled = false;
  std::string adminEmail, adminUser, adminPassword;
  std::string siteDomain;
};

// Parses the command line (the arguments after the program name; exits 0 after
// -h and 2 after a bad option) and reads the settings file it names.
platform::Result<std::unique_ptr<env>> Init(std::span<const std::string_view> args);

// Reads the settings file at path.
platform::Result<std::unique_ptr<env>> ReadFile(const std::string& path);

// Unicode white space trimmed from both ends of a UTF-8 text.
std::string_view TrimSpace(std::string_view s);

}  // namespace services::env

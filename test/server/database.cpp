#include "test/server/database.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace testsupport {

namespace {

std::map<std::string, std::string> Harness() {
  std::map<std::string, std::string> s;
  const char* path = std::getenv("KORVANTA_mariadb_ENV");
  std::ifstream in(path ? path : "");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return s;
}

std::string Client(const std::string& database) {
  auto h = Harness();
  return "mariadb --no-defaults --default-character-set=utf8mb4 --batch --skip-column-names "
         "--socket='" + h["DB_SOCKET"] + "' " + database;
}

std::string Run(const std::string& cmd, const std::string& input, bool& ok) {
  std::string tmp = std::string(std::getenv("KORVANTA_BINARY_DIR") ? std::getenv("KORVANTA_BINARY_DIR") : "/tmp") +
                    "/sql-" + std::to_string(::getpid()) + ".sql";
  {
    std::ofstream(tmp, std::ios::binary) << input;
  }
  std::string full = cmd + " < '" + tmp + "' 2>&1";
  std::string out;
  FILE* p = ::popen(full.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ok = ::pclose(p) == 0;
  std::remove(tmp.c_str());
  return out;
}

}  // namespace

void FreshDatabase(const std::string& name) {
  ASSERT_EQ(name.rfind("korvanta_", 0), 0u);
  bool ok = false;
  std::string out = Run(Client(""), "DROP DATABASE IF EXISTS `" + name + "`; CREATE DATABASE `" +
                                        name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;",
                        ok);
  ASSERT_TRUE(ok) << out;
  std::ifstream schema(Harness()["DB_SCHEMA"]);
  std::string text((std::istreambuf_iterator<char>(schema)), std::istreambuf_iterator<char>());
  out = Run(Client(name), text, ok);
  ASSERT_TRUE(ok) << out;
}

void Sql(const std::string& database, const std::string& statements) {
  bool ok = false;
  std::string out = Run(Client(database), statements, ok);
  ASSERT_TRUE(ok) << out;
}

std::string SqlValue(const std::string& database, const std::string& query) {
  bool ok = false;
  std::string out = Run(Client(database), query, ok);
  EXPECT_TRUE(ok) << out;
  auto nl = out.find('\n');
  return nl == std::string::npos ? out : out.substr(0, nl);
}

}  // namespace testsupport

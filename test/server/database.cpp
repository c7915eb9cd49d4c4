/*
 * Keeps the test databases in one map for the whole process, keyed by full name. FreshDatabase has
 * to run for a name before Sql or SqlValue uses it, as Find throws on an unknown one.
 */
#include "test/server/database.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "test/support/testdb.h"

namespace testsupport {

namespace {

constexpr std::string_view kPrefix = "korvanta_";

std::map<std::string, TestDatabase>& Databases() {
  static std::map<std::string, TestDatabase> dbs;
  return dbs;
}

const TestDatabase& Find(const std::string& name) {
  auto it = Databases().find(name);
  if (it == Databases().end()) throw std::runtime_error("no test database " + name);
  return it->second;
}

}  // namespace

void FreshDatabase(const std::string& name, Servers servers) {
  ASSERT_EQ(name.rfind(kPrefix, 0), 0u);
  // "korvanta_deploy" is created as "deploy" but stored under the full name. A repeated name
  // replaces the earlier entry.
  auto& db = Databases()
                 .insert_or_assign(name, TestDatabase::Create(name.substr(kPrefix.size())))
                 .first->second;
  if (servers == Servers::kSingle) db.Exec("DROP TABLE site_state");
}

void Sql(const std::string& database, const std::string& statements) {
  Find(database).Exec(statements);
}

std::string SqlValue(const std::string& database, const std::string& query) {
  std::string out = Find(database).Query(query);
  // Keeps only the text before the first newline.
  auto nl = out.find('\n');
  return nl == std::string::npos ? out : out.substr(0, nl);
}

}  // namespace testsupport

/*
 * Runs Init against a real test database, first with settings read from a file, then with
 * hand-built ones that vary password, port and host. The failing cases compare the client's error
 * text, so new wording there breaks them.
 */
#include "internal/services/db/db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "internal/services/env/env.h"
#include "test/support/testdb.h"

namespace services::db {
namespace {

TEST(DbInitTest, OpensAndPingsOrGivesTheClientsError) {
  auto db = testsupport::TestDatabase::Create("services_db");
  auto settings = [&](std::string password, std::string port, std::string host = "") {
    env::env e;
    e.set("DB_USER", db.user());
    e.set("DB_PASSWORD", password);
    e.set("DB_HOST", host.empty() ? db.host() : host);
    e.set("DB_PORT", port);
    e.set("DB_NAME", db.database());
    return e;
  };

  // Through a settings file, as at start-up.
  std::string path = std::string(std::getenv("KORVANTA_BINARY_DIR")) + "/services_db_test.env";
  // The temporary stream closes at the end of this statement, so the lines are written before
  // ReadFile opens the path.
  std::ofstream(path) << db.SettingsLines();
  auto file = env::ReadFile(path);
  ASSERT_TRUE(file.ok()) << file.error().text();
  auto pool = Init(**file);
  ASSERT_TRUE(pool.ok()) << pool.error().text();
  EXPECT_EQ((*pool)->open_connections(), 1);  // the ping's, kept for reuse

  auto refused = Init(settings("wrong", db.port()));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("Access denied for user"), std::string::npos)
      << refused.error().text();

  // Init passes the port on as text, so the word "port" reaches the client, whose error quotes it.
  auto bad_port = Init(settings(db.password(), "port"));
  ASSERT_FALSE(bad_port.ok());
  EXPECT_EQ(bad_port.error().text(), "sql: invalid port \"port\"");

  // Several servers: the first does not answer; the second, on DB_PORT, is used.
  const std::string closed = "127.0.0.1:" + testsupport::FreePort();
  auto listed = Init(settings(db.password(), db.port(), closed + "," + db.host()));
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  EXPECT_EQ((*listed)->node(), db.host() + ":" + db.port());

  // The two trailing commas leave empty entries; the whole list is refused although its first host
  // would answer.
  auto bad_list = Init(settings(db.password(), db.port(), db.host() + ",,"));
  ASSERT_FALSE(bad_list.ok());
  EXPECT_EQ(bad_list.error().text(), "sql: an empty entry in the host list");
}

}  // namespace
}  // namespace services::db

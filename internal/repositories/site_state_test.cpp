/*
 * Follows the counter through its life against a real database: present, bumped, without its row,
 * without its table and restored by the migration.
 */
#include "internal/repositories/site_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "test/support/testdb.h"

namespace repositories {
namespace {

TEST(SiteStateRepository, CountsChangesAndKnowsWhetherItsTableIsThere) {
  auto db = testsupport::TestDatabase::Create("site_state_repository");
  auto pool =
      platform::sql::Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  ASSERT_TRUE(pool.ok()) << pool.error().text();
  auto repo = NewSiteStateRepository(*pool);
  const auto& ctx = platform::Context::Background();

  EXPECT_TRUE(*repo->Exists(ctx));
  EXPECT_EQ(*repo->GetChanges(ctx), 0) << "the schema makes the row";
  ASSERT_TRUE(repo->Bump(ctx).ok());
  ASSERT_TRUE(repo->Bump(ctx).ok());
  EXPECT_EQ(*repo->GetChanges(ctx), 2);

  // Without the row the counter reads 0, and the next bump makes the row again with id 1, so
  // counting restarts at 1 instead of failing.
  db.Exec("DELETE FROM site_state");  // a row lost by hand
  EXPECT_EQ(*repo->GetChanges(ctx), 0);
  ASSERT_TRUE(repo->Bump(ctx).ok());
  EXPECT_EQ(*repo->GetChanges(ctx), 1);
  EXPECT_EQ(db.Query("SELECT id, changes FROM site_state"), "1\t1\n");

  // A missing table is an answer for Exists, a successful false, but an error for GetChanges and
  // Bump. Only a missing row is read as 0.
  db.Exec("DROP TABLE site_state");
  auto exists = repo->Exists(ctx);
  ASSERT_TRUE(exists.ok()) << exists.error().text();
  EXPECT_FALSE(*exists);
  EXPECT_FALSE(repo->GetChanges(ctx).ok());
  EXPECT_FALSE(repo->Bump(ctx).ok());

  // The migration brings the table back, and may run again.
  std::string migration =
      std::string(std::getenv("KORVANTA_SOURCE_DIR")) + "/db/migrations/0001_site_state.sql";
  std::ifstream in(migration);
  std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  db.Exec(sql);
  // The second run must leave the table usable and the counter at 0.
  db.Exec(sql);
  EXPECT_TRUE(*repo->Exists(ctx));
  EXPECT_EQ(*repo->GetChanges(ctx), 0);
}

}  // namespace
}  // namespace repositories

/*
 * Checks what a transaction leaves in the database when it is committed, rolled back, dropped,
 * blocked by a cursor or cut off by a stopped server. The fixture shares one database across its
 * tests and gives each an emptied table and a new pool. Rows are written through the transaction
 * but read back through the database helper, which stands outside it and so sees committed rows
 * alone. The pool's connection counts show whether the connection was given back, is still held or
 * was closed. The lost-connection test runs its own server, since it stops and restarts it.
 */
#include "platform/sql/tx.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using testsupport::TestDatabase;

const Context& ctx = Context::Background();
constexpr std::string_view kInsert = "INSERT INTO tag (tag, url) VALUES (?, ?)";

// A template because both the shared test database and the private server are passed in; it needs
// just the five accessors used here.
template <class DB>
std::shared_ptr<Pool> OpenPool(const DB& db) {
  auto p = Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  EXPECT_TRUE(p.ok()) << p.error().text();
  return *p;
}

class TxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = new TestDatabase(TestDatabase::Create("platform_sql_tx")); }
  static void TearDownTestSuite() { delete db_; }
  void SetUp() override {
    db_->Truncate();
    pool_ = OpenPool(*db_);
  }
  std::shared_ptr<Tx> Begin() {
    auto tx = pool_->Begin(ctx);
    EXPECT_TRUE(tx.ok()) << tx.error().text();
    return *tx;
  }
  // GROUP_CONCAT over no rows is SQL NULL, so an empty table reads as "NULL\n", while urls a and b
  // read as "a,b\n".
  static std::string Tags() { return db_->Query("SELECT GROUP_CONCAT(url ORDER BY id) FROM tag"); }
  static TestDatabase* db_;
  std::shared_ptr<Pool> pool_;
};
TestDatabase* TxTest::db_ = nullptr;

TEST_F(TxTest, CommitStoresEveryStatementAndRollbackNone) {
  enum class End { kCommit, kRollback, kDropped };
  for (End end : {End::kCommit, End::kRollback, End::kDropped}) {
    // The first insert of each round expects id 1 again, so this must restart the id counter as
    // well as remove the rows.
    db_->Truncate();
    auto tx = Begin();
    auto first = tx->Exec(ctx, kInsert, {"a", "a"});
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first->LastInsertId(), 1);
    ASSERT_TRUE(tx->Exec(ctx, kInsert, {"b", "b"}).ok());
    // Not visible outside before the commit.
    EXPECT_EQ(Tags(), "NULL\n");
    int64_t n = 0;
    ASSERT_TRUE(tx->QueryRow(ctx, "SELECT COUNT(*) FROM tag", {}, {&n}).ok());
    EXPECT_EQ(n, 2);  // but inside
    if (end == End::kCommit) {
      ASSERT_TRUE(tx->Commit().ok());
    }
    if (end == End::kRollback) {
      ASSERT_TRUE(tx->Rollback().ok());
    }
    // For kDropped this releases the last reference, and the destructor does the rollback. In the
    // other rounds the transaction has already ended.
    tx.reset();
    EXPECT_EQ(Tags(), end == End::kCommit ? "a,b\n" : "NULL\n") << static_cast<int>(end);
    EXPECT_EQ(pool_->idle_connections(), 1u);
  }
}

TEST_F(TxTest, AFailedStatementLeavesTheTransactionToTheCaller) {
  db_->Exec("INSERT INTO tag (tag, url) VALUES ('taken', 'taken')");
  auto tx = Begin();
  ASSERT_TRUE(tx->Exec(ctx, kInsert, {"new", "new"}).ok());
  auto dup = tx->Exec(ctx, kInsert, {"again", "taken"});  // the unique key refuses it
  ASSERT_FALSE(dup.ok());
  EXPECT_NE(dup.error().text().find("Duplicate"), std::string::npos) << dup.error().text();
  ASSERT_TRUE(tx->Rollback().ok());
  EXPECT_EQ(Tags(), "taken\n");
  // After the rollback both a statement and a commit are refused, and the second look at the table
  // shows that neither had an effect.
  auto late = tx->Exec(ctx, kInsert, {"late", "late"});
  ASSERT_FALSE(late.ok());
  EXPECT_FALSE(tx->Commit().ok());
  EXPECT_EQ(Tags(), "taken\n");
}

TEST_F(TxTest, ACursorHoldsTheConnectionUntilClosed) {
  auto tx = Begin();
  ASSERT_TRUE(tx->Exec(ctx, kInsert, {"a", "a"}).ok());
  ASSERT_TRUE(tx->Exec(ctx, kInsert, {"b", "b"}).ok());
  {
    auto rows = tx->Query(ctx, "SELECT url FROM tag ORDER BY id");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->Next());
    EXPECT_FALSE(tx->Exec(ctx, kInsert, {"c", "c"}).ok());
    EXPECT_FALSE(tx->Commit().ok());
    // The refused commit must not end the transaction: the insert after this block still goes
    // through it.
    EXPECT_FALSE(tx->ended());
  }  // closed with a row unread
  ASSERT_TRUE(tx->Exec(ctx, kInsert, {"c", "c"}).ok());
  // Rolled back while a cursor is open: undone when it closes.
  auto rows = tx->Query(ctx, "SELECT url FROM tag");
  ASSERT_TRUE(rows.ok());
  ASSERT_TRUE(tx->Rollback().ok());
  // The rollback reports success at once, but the cursor still holds the connection, so the pool
  // has none idle until Close().
  EXPECT_EQ(pool_->idle_connections(), 0u);
  rows->Close();
  EXPECT_EQ(pool_->idle_connections(), 1u);
  EXPECT_EQ(Tags(), "NULL\n");
}

TEST(TxLostTest, ADatabaseGoneBetweenStatementsStoresNothing) {
  testsupport::PrivateMariaDB server("platform_sql_tx_lost");
  auto pool = OpenPool(server);
  ASSERT_TRUE(pool->Ping(ctx).ok());  // one idle connection
  // Stopping and starting again breaks the pooled connection yet leaves a reachable server, so
  // Begin() can succeed.
  server.stop();
  server.start();
  // The idle connection died with the server: the start goes out on a fresh one.
  auto tx = pool->Begin(ctx);
  ASSERT_TRUE(tx.ok()) << tx.error().text();
  ASSERT_TRUE((*tx)->Exec(ctx, kInsert, {"a", "a"}).ok());
  server.stop();
  auto second = (*tx)->Exec(ctx, kInsert, {"b", "b"});
  ASSERT_FALSE(second.ok());
  // Never sent again on another connection, and the commit cannot succeed.
  EXPECT_FALSE((*tx)->Exec(ctx, kInsert, {"b", "b"}).ok());
  EXPECT_FALSE((*tx)->Commit().ok());
  tx->reset();
  // The broken connection is closed, not returned to the pool, so the count falls to 0.
  EXPECT_EQ(pool->open_connections(), 0);
  server.start();
  EXPECT_EQ(server.Query("SELECT COUNT(*) FROM tag"), "0\n");
  // The same pool serves a whole transaction once the server is back.
  auto again = pool->Begin(ctx);
  ASSERT_TRUE(again.ok()) << again.error().text();
  ASSERT_TRUE((*again)->Exec(ctx, kInsert, {"a", "a"}).ok());
  ASSERT_TRUE((*again)->Exec(ctx, kInsert, {"b", "b"}).ok());
  ASSERT_TRUE((*again)->Commit().ok());
  EXPECT_EQ(server.Query("SELECT GROUP_CONCAT(url ORDER BY id) FROM tag"), "a,b\n");
}

}  // namespace
}  // namespace platform::sql

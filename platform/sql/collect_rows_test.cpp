#include "platform/sql/collect_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using testsupport::TestDatabase;

const Context& ctx = Context::Background();

struct Word {
  int64_t id = 0;
  std::string text;
};

Status ScanWord(Rows& rows, Word& w) { return rows.Scan({&w.id, &w.text}); }

class CollectRowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase(TestDatabase::Create("platform_sql_collect_rows"));
    db_->Exec("CREATE TABLE words (id BIGINT PRIMARY KEY, text VARCHAR(20) NULL)");
    db_->Exec("INSERT INTO words VALUES (3, 'три'), (1, 'один'), (2, NULL), (4, 'четыре')");
  }
  static void TearDownTestSuite() { delete db_; }
  void SetUp() override {
    auto p = Pool::Open({db_->user(), db_->password(), db_->host(), db_->port(), db_->database()});
    ASSERT_TRUE(p.ok()) << p.error().text();
    pool_ = *p;
  }
  Pool& pool() { return *pool_; }
  // Every connection the pool opened is back in its idle set.
  void ExpectConnectionsBack() {
    EXPECT_EQ(pool_->open_connections(), static_cast<int64_t>(pool_->idle_connections()));
  }

  static TestDatabase* db_;
  std::shared_ptr<Pool> pool_;
};
TestDatabase* CollectRowsTest::db_ = nullptr;

TEST_F(CollectRowsTest, EveryRowInTheQuerysOrder) {
  auto words = CollectRows<Word>(
      pool().Query(ctx, "SELECT id, text FROM words WHERE text IS NOT NULL ORDER BY id DESC"),
      ScanWord);
  ASSERT_TRUE(words.ok()) << words.error().text();
  ASSERT_EQ(words->size(), 3u);
  EXPECT_EQ((*words)[0].text, "четыре");
  EXPECT_EQ((*words)[1].id, 3);
  EXPECT_EQ((*words)[2].text, "один");
  ExpectConnectionsBack();
}

TEST_F(CollectRowsTest, NoRowsIsAnEmptyList) {
  auto words = CollectRows<Word>(
      pool().Query(ctx, "SELECT id, text FROM words WHERE id > ?", {100}), ScanWord);
  ASSERT_TRUE(words.ok()) << words.error().text();
  EXPECT_TRUE(words->empty());
  ExpectConnectionsBack();
}

TEST_F(CollectRowsTest, FailuresComeBackWhole) {
  // A query the server refuses: its own error, and no scan.
  int scans = 0;
  auto counted = [&](Rows& rows, Word& w) {
    ++scans;
    return ScanWord(rows, w);
  };
  auto refused =
      CollectRows<Word>(pool().Query(ctx, "SELECT id, text FROM no_such_table"), counted);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().text().find("no_such_table"), std::string::npos)
      << refused.error().text();
  EXPECT_EQ(scans, 0);

  // The NULL in the second row does not fit a std::string: that scan's error,
  // nothing of the first row, and the rows after it are not read.
  auto broken =
      CollectRows<Word>(pool().Query(ctx, "SELECT id, text FROM words ORDER BY id"), counted);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(scans, 2);
  ExpectConnectionsBack();

  // The pool serves the next query as before.
  auto after =
      CollectRows<Word>(pool().Query(ctx, "SELECT id, text FROM words WHERE id = 1"), ScanWord);
  ASSERT_TRUE(after.ok()) << after.error().text();
  EXPECT_EQ(after->size(), 1u);
}

}  // namespace
}  // namespace platform::sql

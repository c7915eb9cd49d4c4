/*
 * Checks how values travel through statement arguments and cursors, which errors a scan gives, and
 * that a cursor hands its connection back in a usable state. The tests share one pool and a table
 * with a column for each kind of value. Because the pool outlives the single test, a check for one
 * open connection also depends on earlier cursors having returned theirs.
 */
#include "platform/sql/rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using testsupport::TestDatabase;

const Context& ctx = Context::Background();

class RowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase(TestDatabase::Create("platform_sql_rows"));
    db_->Exec(
        "CREATE TABLE kinds (id BIGINT AUTO_INCREMENT PRIMARY KEY, i BIGINT NULL, "
        "t MEDIUMTEXT NULL, b TINYINT(1) NULL, d DATETIME NULL, d6 DATETIME(6) NULL)");
    auto p = Pool::Open({db_->user(), db_->password(), db_->host(), db_->port(), db_->database()});
    ASSERT_TRUE(p.ok());
    pool_ = new std::shared_ptr<Pool>(*p);
  }
  static void TearDownTestSuite() {
    // The pool goes first, so its connections are closed before the database they use is deleted.
    delete pool_;
    delete db_;
  }
  // TRUNCATE also resets AUTO_INCREMENT, which is why the tests can count on ids 1, 2 and so on.
  void SetUp() override { db_->Exec("TRUNCATE TABLE kinds"); }
  Pool& pool() { return **pool_; }

  static TestDatabase* db_;
  static std::shared_ptr<Pool>* pool_;
};
TestDatabase* RowsTest::db_ = nullptr;
std::shared_ptr<Pool>* RowsTest::pool_ = nullptr;

TEST_F(RowsTest, ArgumentsOfEveryKindRoundTrip) {
  const char* insert = "INSERT INTO kinds (i, t, b, d) VALUES (?, ?, ?, ?)";
  // This integer is -(2^53 + 1), the first one past the range a double holds exactly. A detour
  // through floating point would return it as -9007199254740992.
  auto r =
      pool().Exec(ctx, insert, {int64_t{-9007199254740993}, "Привет, мир", true, "2024-05-01"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r->LastInsertId(), 1);
  // An empty NullableText is sent as NULL, while one made with Of() is sent as its text, here into
  // a DATETIME column.
  r = pool().Exec(ctx, insert, {7, NullableText{}, false, NullableText::Of("2024-05-02 10:20:30")});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r->LastInsertId(), 2);

  auto rows = pool().Query(ctx, "SELECT i, t, b, d FROM kinds ORDER BY id");
  ASSERT_TRUE(rows.ok());
  struct Row {
    int64_t i;
    NullableText t;
    bool b;
    std::string d;
  };
  std::vector<Row> got;
  while (rows->Next()) {
    Row row;
    ASSERT_TRUE(rows->Scan({&row.i, &row.t, &row.b, &row.d}).ok());
    got.push_back(row);
  }
  ASSERT_TRUE(rows->Err().ok());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].i, -9007199254740993);
  EXPECT_EQ(got[0].t, NullableText::Of("Привет, мир"));
  EXPECT_TRUE(got[0].b);
  EXPECT_EQ(got[0].d, "2024-05-01 00:00:00");  // a date alone reads back as midnight
  EXPECT_EQ(got[1].i, 7);
  EXPECT_FALSE(got[1].t.valid);
  // Row is not initialised by hand, so this also holds the rule that a NULL leaves an empty text
  // along with valid = false.
  EXPECT_EQ(got[1].t.text, "");
  EXPECT_FALSE(got[1].b);
  EXPECT_EQ(got[1].d, "2024-05-02 10:20:30");
}

// The fraction follows the column's type: DATETIME gives none, and DATETIME(6) gives six digits
// with the trailing zeros kept.
TEST_F(RowsTest, DateTimesArriveAsText) {
  db_->Exec(
      "INSERT INTO kinds (d, d6) VALUES ('2023-12-31 23:59:58', '2023-01-02 03:04:05.000600')");
  std::string d, d6, i;
  ASSERT_TRUE(pool().QueryRow(ctx, "SELECT d, d6, id FROM kinds", {}, {&d, &d6, &i}).ok());
  EXPECT_EQ(d, "2023-12-31 23:59:58");
  EXPECT_EQ(d6, "2023-01-02 03:04:05.000600");
  EXPECT_EQ(i, "1");  // an integer column into a text target
}

// Row 1 is NULL in all four columns; row 2 holds 1, 'x', 2 and NULL. The expected texts are
// compared whole, so any change of wording in Scan() must be made here too.
TEST_F(RowsTest, NullAndBadBooleansAreScanErrors) {
  db_->Exec("INSERT INTO kinds (i, t, b, d) VALUES (NULL, NULL, NULL, NULL), (1, 'x', 2, NULL)");
  int64_t i;
  std::string s;
  bool b;
  NullableText n = NullableText::Of("old");
  const char* one = "SELECT i, t, b, t FROM kinds WHERE id = ?";
  struct Case {
    const char* what;
    Status status;
    const char* text;
  };
  // The queries run while this array is being filled, in the order written; the loop below only
  // compares the stored results.
  Case cases[] = {
      {"int", pool().QueryRow(ctx, "SELECT i FROM kinds WHERE id = 1", {}, {&i}),
       "sql: Scan error on column index 0, name \"i\": converting NULL to int64 is unsupported"},
      {"text", pool().QueryRow(ctx, "SELECT id, t FROM kinds WHERE id = 1", {}, {&i, &s}),
       "sql: Scan error on column index 1, name \"t\": converting NULL to string is unsupported"},
      {"bool", pool().QueryRow(ctx, "SELECT b FROM kinds WHERE id = 1", {}, {&b}),
       "sql: Scan error on column index 0, name \"b\": converting NULL to bool is unsupported"},
      {"bool 2", pool().QueryRow(ctx, "SELECT b FROM kinds WHERE id = 2", {}, {&b}),
       "sql: Scan error on column index 0, name \"b\": converting 2 to bool is unsupported"},
      {"text into int", pool().QueryRow(ctx, "SELECT t FROM kinds WHERE id = 2", {}, {&i}),
       "sql: Scan error on column index 0, name \"t\": converting \"x\" to int64: invalid syntax"},
      {"count", pool().QueryRow(ctx, one, {2}, {&i, &s}),
       "sql: expected 4 destination arguments in Scan, not 2"},
      {"arguments", pool().QueryRow(ctx, one, {}, {&i, &s, &b, &n}),
       "sql: expected 1 arguments, got 0"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.status.ok()) << c.what;
    EXPECT_EQ(c.status.error().text(), c.text) << c.what;
  }
  // The target still holds "old", since the one earlier call that named it failed before scanning.
  // Equality with an empty NullableText shows that both text and flag are reset.
  ASSERT_TRUE(pool().QueryRow(ctx, "SELECT t FROM kinds WHERE id = 1", {}, {&n}).ok());
  EXPECT_EQ(n, NullableText{});
}

TEST_F(RowsTest, NoRowsIsOneErrorAndStatementErrorsAreTheClients) {
  int64_t i;
  Status s = pool().QueryRow(ctx, "SELECT id FROM kinds WHERE id = ?", {42}, {&i});
  ASSERT_FALSE(s.ok());
  // Callers can tell an empty result from a failed statement by this error's identity, without
  // comparing texts. The missing table below must not match it.
  EXPECT_TRUE(s.error().Is(ErrNoRows()));
  EXPECT_EQ(s.error().text(), "sql: no rows in result set");

  s = pool().QueryRow(ctx, "SELECT id FROM missing WHERE id = ?", {42}, {&i});
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(s.error().Is(ErrNoRows()));
  EXPECT_EQ(s.error().text(), "Table '" + db_->database() + ".missing' doesn't exist");
  // A statement error leaves the connection usable.
  EXPECT_TRUE(pool().Exec(ctx, "DELETE FROM kinds WHERE id = ?", {1}).ok());
  // The failed statement did not cost the pool its connection, nor did it make it open a second
  // one.
  EXPECT_EQ(pool().open_connections(), 1);
}

// The sizes rise and fall on purpose: a short text after the 70000-byte one must come back at its
// own length, without the rest of the longer one. The two largest exceed the 65535 bytes of a TEXT
// column, which is why t is a MEDIUMTEXT.
TEST_F(RowsTest, LongTextsGrowTheirBuffers) {
  std::vector<std::string> texts;
  // The filler is 4 bytes in UTF-8 and is added whole, so 10 becomes 12 bytes and 5 becomes 8; the
  // other sizes are multiples of 4 and come out exact.
  for (size_t n : {10, 300, 70000, 5, 200000}) {
    std::string t;
    while (t.size() < n) t += "Ёж";
    texts.push_back(t);
    ASSERT_TRUE(pool().Exec(ctx, "INSERT INTO kinds (t) VALUES (?)", {t}).ok());
  }
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the grown buffers
    auto rows = pool().Query(ctx, "SELECT t, id FROM kinds ORDER BY id");
    ASSERT_TRUE(rows.ok());
    size_t k = 0;
    std::string t;
    int64_t id;
    // The id after the text is scanned as well, so growing the buffer of one column must not
    // disturb its neighbour.
    while (rows->Next()) {
      ASSERT_TRUE(rows->Scan({&t, &id}).ok());
      ASSERT_LT(k, texts.size());
      EXPECT_EQ(t, texts[k]) << "row " << k;
      ++k;
    }
    EXPECT_TRUE(rows->Err().ok());
    // Without the count, a cursor that stopped early would go unnoticed, as the loop compares only
    // the rows it gets.
    EXPECT_EQ(k, texts.size());
  }
}

// Both ways of leaving a cursor early are tried, by destructor and by Close(), each with two of
// three rows unread. If those rows stayed on the connection, the next statement on it would fail.
TEST_F(RowsTest, ClosedEarlyTheConnectionServesTheNextStatement) {
  db_->Exec("INSERT INTO kinds (i) VALUES (1), (2), (3)");
  const char* all = "SELECT i FROM kinds ORDER BY id";
  {
    auto rows = pool().Query(ctx, all);
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->Next());
    // Left with unread rows: the destructor closes.
  }
  auto rows = pool().Query(ctx, all);
  ASSERT_TRUE(rows.ok());
  ASSERT_TRUE(rows->Next());
  rows->Close();
  // A closed cursor has no connection left, so Next() answers false instead of fetching.
  EXPECT_FALSE(rows->Next());
  int64_t sum = 0;
  ASSERT_TRUE(pool().QueryRow(ctx, "SELECT SUM(i) FROM kinds", {}, {&sum}).ok());
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(pool().open_connections(), 1);
}

TEST_F(RowsTest, ArgumentListBuiltAtRunTime) {
  std::string text = "INSERT INTO kinds (i) VALUES ";
  std::vector<Arg> args;
  for (int64_t v : {5, 6, 7}) {
    text += "(?),";
    args.emplace_back(v);
  }
  // Drops the comma after the last group, leaving "(?),(?),(?)" for the three arguments.
  text.pop_back();
  auto r = pool().Exec(ctx, text, args);
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(*r->RowsAffected(), 3);
  // The values 5 and 7 match and 6 does not, so two rows come back. They are counted without
  // Scan(), which a caller may leave out.
  auto rows = pool().Query(ctx, "SELECT i FROM kinds WHERE i IN (?,?)", std::vector<Arg>{5, 7});
  ASSERT_TRUE(rows.ok());
  int n = 0;
  while (rows->Next()) ++n;
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace platform::sql

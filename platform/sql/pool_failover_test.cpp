// A pool over several servers, against two servers of the test's own that
// share the login: the server in use is left for the next when it cannot be
// reached, goes away, or turns read-only; with one server nothing of that
// applies.
#include <gtest/gtest.h>

#include <string>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using testsupport::PrivateMariaDB;
const Context& ctx = Context::Background();
constexpr std::string_view kInsert = "INSERT INTO tag (tag, url) VALUES (?, ?)";

// Both servers live for the whole suite, while SetUp makes them writable and empties the tag table
// before each test, so a test may leave either one read-only. Each test opens its own pools, so no
// down marks carry over.
class PoolFailover : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    a_ = new PrivateMariaDB("pool_failover_a");
    b_ = new PrivateMariaDB("pool_failover_b");
    // The pool uses one password for every server, so b_ takes over a_'s, for both host forms of
    // the account.
    for (const char* host : {"127.0.0.1", "localhost"}) {
      b_->Exec("ALTER USER 'korvanta'@'" + std::string(host) + "' IDENTIFIED BY '" +
               a_->password() + "'");
    }
    closed_ = new std::string(testsupport::FreePort());
  }
  static void TearDownTestSuite() {
    delete a_;
    delete b_;
    delete closed_;
  }
  void SetUp() override {
    for (PrivateMariaDB* db : {a_, b_}) db->Exec("SET GLOBAL read_only = OFF; DELETE FROM tag;");
  }

  static std::string Address(const std::string& port) { return "127.0.0.1:" + port; }
  static std::shared_ptr<Pool> Open(const std::string& hosts) {
    // Address() gives every entry its own port, so the default is checked but not used.
    auto p = Pool::Open({a_->user(), a_->password(), hosts, "3306", a_->database()});
    EXPECT_TRUE(p.ok()) << p.error().text();
    return *p;
  }
  // All urls in id order as one line, ending in the newline the expectations include.
  static std::string Tags(const PrivateMariaDB& db) {
    return db.Query("SELECT GROUP_CONCAT(url ORDER BY id) FROM tag");
  }

  static PrivateMariaDB* a_;
  static PrivateMariaDB* b_;
  static std::string* closed_;
};
PrivateMariaDB* PoolFailover::a_ = nullptr;
PrivateMariaDB* PoolFailover::b_ = nullptr;
std::string* PoolFailover::closed_ = nullptr;

TEST_F(PoolFailover, ConnectsToTheFirstThatAnswersAndTakesWrites) {
  const std::string a = Address(a_->port()), b = Address(b_->port()), closed = Address(*closed_);
  // The closed port is refused and marked down; Connect() then stops at a without trying b.
  auto pool = Open(closed + "," + a + "," + b);
  ASSERT_TRUE(pool->Ping(ctx).ok());
  EXPECT_EQ(pool->node(), a);

  a_->Exec("SET GLOBAL read_only = ON");
  // A new pool has no idle connection, so Connect() meets the read-only state through
  // CheckWritable.
  pool = Open(a + "," + b);
  ASSERT_TRUE(pool->Ping(ctx).ok());
  EXPECT_EQ(pool->node(), b) << "a read-only server is passed over";

  pool = Open(closed + "," + Address(testsupport::FreePort()));
  Status s = pool->Ping(ctx);
  ASSERT_FALSE(s.ok());
  // When no server answers, the error lists each one tried with its reason.
  EXPECT_NE(s.error().text().find(closed + ": Can't connect"), std::string::npos)
      << s.error().text();
}

TEST_F(PoolFailover, AWriteRefusedByAServerTurnedReadOnlyGoesToTheNext) {
  auto pool = Open(Address(a_->port()) + "," + Address(b_->port()));
  ASSERT_TRUE(pool->Exec(ctx, kInsert, {"x", "before"}).ok());
  a_->Exec("SET GLOBAL read_only = ON");
  // The server itself refuses the insert, so nothing was changed and Run may send it again
  // although it writes. The refusal marks a down, and the second attempt connects to b.
  auto r = pool->Exec(ctx, kInsert, {"x", "after"});
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(pool->node(), Address(b_->port()));
  EXPECT_EQ(Tags(*a_), "before\n");
  EXPECT_EQ(Tags(*b_), "after\n");
  // The server in use stays in use: no return to the first one.
  a_->Exec("SET GLOBAL read_only = OFF");
  // Server a takes writes again, but current_ stays on b until b fails.
  ASSERT_TRUE(pool->Exec(ctx, kInsert, {"x", "later"}).ok());
  EXPECT_EQ(Tags(*b_), "after,later\n");
}

TEST_F(PoolFailover, AReadOnAServerThatWentAwayGoesToTheNext) {
  auto pool = Open(Address(a_->port()) + "," + Address(b_->port()));
  // Different rows on the two servers let the value read tell which one answered.
  a_->Exec("INSERT INTO tag (tag, url) VALUES ('x', 'on-a')");
  b_->Exec("INSERT INTO tag (tag, url) VALUES ('x', 'on-b')");
  std::string url;
  ASSERT_TRUE(pool->QueryRow(ctx, "SELECT url FROM tag", {}, {&url}).ok());
  EXPECT_EQ(url, "on-a");
  // The connection left idle by the first read dies with the server; the second read fails on it,
  // marks a down and is sent again to b.
  a_->stop();
  Status s = pool->QueryRow(ctx, "SELECT url FROM tag", {}, {&url});
  // Restarted before the assertions, since a failed one would return and leave a_ stopped for
  // later tests.
  a_->start();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(url, "on-b");
  EXPECT_EQ(pool->node(), Address(b_->port()));
}

TEST_F(PoolFailover, OneServerIsUsedAsBeforeEvenWhenReadOnly) {
  auto pool = Open(Address(a_->port()));
  a_->Exec("SET GLOBAL read_only = ON");
  // With one server neither Connect() nor Ping() calls CheckWritable, so read-only goes unnoticed
  // here.
  EXPECT_TRUE(pool->Ping(ctx).ok()) << "a ping of one server checks nothing more than before";
  // NoteFailure returns false for a single server, so the refusal is not retried and its text
  // reaches the caller.
  auto r = pool->Exec(ctx, kInsert, {"x", "refused"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("read-only"), std::string::npos) << r.error().text();
  EXPECT_EQ(pool->node(), Address(a_->port()));
}

}  // namespace
}  // namespace platform::sql

/*
 * Runs the pool against a live MariaDB server: what opening checks, the texts of failed pings,
 * reuse of connections and prepared statements, and recovery after connections die. The PoolTest
 * cases share one database made for the suite, which is truncated before each case. Each case
 * opens its own pool, so its connection counts start at zero. The restart test stops its server,
 * so it uses a private one and leaves the shared database alone.
 */
#include "platform/sql/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using testsupport::TestDatabase;

const Context& ctx = Context::Background();

// A template because both TestDatabase and PrivateMariaDB are passed in; a type needs only the
// five accessors used here.
template <class DB>
std::shared_ptr<Pool> OpenPool(const DB& db) {
  auto p = Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  EXPECT_TRUE(p.ok()) << p.error().text();
  return *p;
}

// The database is made once, before the first test, and deleted after the last, so a test that
// writes to it must not rely on rows from an earlier one.
class PoolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase(TestDatabase::Create("platform_sql_pool"));
  }
  static void TearDownTestSuite() { delete db_; }
  void SetUp() override { db_->Truncate(); }
  static TestDatabase* db_;
};
TestDatabase* PoolTest::db_ = nullptr;

// A port must be a whole decimal number from 0 to 65535. 65536 is one past the 16-bit range, and
// "3306x" shows that a valid start is not enough.
TEST(PoolOpenTest, ChecksOnlyThePortsForm) {
  for (const char* bad : {"", "abc", "65536", "-1", "33 06", "3306x"}) {
    auto p = Pool::Open({"u", "p", "127.0.0.1", bad, "d"});
    EXPECT_FALSE(p.ok()) << "port \"" << bad << "\"";
  }
  // Nothing listens here: opening still succeeds, since it does not connect.
  for (const char* good : {"0", "1", "65535"}) {
    auto p = Pool::Open({"u", "p", "127.0.0.1", good, "d"});
    EXPECT_TRUE(p.ok()) << "port \"" << good << "\"";
  }
}

// Most cases spoil one parameter of a working set and look for a part of the error text. A part is
// enough because the rest can vary: the first text stops at the quote after the at sign, where the
// server puts the client's host.
TEST_F(PoolTest, PingGivesTheClientsOwnText) {
  const TestDatabase& d = *db_;
  struct Case {
    const char* what;
    Params params;
    std::string text;
  };
  // The "unreachable host" case needs a port with no listener, so that the connection is refused.
  std::string closed = testsupport::FreePort();
  Case cases[] = {
      {"wrong password",
       {d.user(), d.password() + "x", d.host(), d.port(), d.database()},
       "Access denied for user '" + d.user() + "'@'"},
      {"database without rights",
       {d.user(), d.password(), d.host(), d.port(), "elsewhere"},
       "' to database 'elsewhere'"},
      // The test user may use every korvanta_* name, so the server says it is unknown.
      {"unknown database",
       {d.user(), d.password(), d.host(), d.port(), "korvanta_nowhere"},
       "Unknown database 'korvanta_nowhere'"},
      {"unreachable host",
       {d.user(), d.password(), "127.0.0.1", closed, d.database()},
       "Can't connect to server on '127.0.0.1'"},
      {"host with a leading blank",
       {d.user(), d.password(), " 127.0.0.1", d.port(), d.database()},
       "Unknown server host ' 127.0.0.1'"},
  };
  for (const Case& c : cases) {
    auto pool = Pool::Open(c.params);
    // Even the bad values open without error, since the pool connects only when it is used. The
    // failure has to come from Ping().
    ASSERT_TRUE(pool.ok());
    Status s = (*pool)->Ping(ctx);
    ASSERT_FALSE(s.ok()) << c.what;
    EXPECT_NE(s.error().text().find(c.text), std::string::npos)
        << c.what << ": " << s.error().text();
  }
  // The unspoiled parameters do connect, so the failures above come from the changed values and
  // not from the server being down.
  EXPECT_TRUE(OpenPool(d)->Ping(ctx).ok());
  // "localhost" still means TCP to the port, not the client's default socket.
  auto local = Pool::Open({d.user(), d.password(), "localhost", d.port(), d.database()});
  ASSERT_TRUE(local.ok());
  Status s = (*local)->Ping(ctx);
  EXPECT_TRUE(s.ok()) << s.error().text();
}

// The password holds the characters that divide user, host, database and options in a connection
// string. It must reach the server unchanged.
TEST_F(PoolTest, PasswordWithSeparatorCharacters) {
  const std::string password = "a@b/c:d(e)?f";
  // OR REPLACE lets the test run again on a server that still has the account from an earlier run.
  db_->Exec("CREATE OR REPLACE USER 'korvanta_pw'@'127.0.0.1' IDENTIFIED BY '" + password +
            "'; GRANT ALL ON `" + db_->database() + "`.* TO 'korvanta_pw'@'127.0.0.1';");
  auto pool = Pool::Open({"korvanta_pw", password, db_->host(), db_->port(), db_->database()});
  ASSERT_TRUE(pool.ok());
  ASSERT_TRUE((*pool)->Ping(ctx).ok());
  std::string user;
  // CURRENT_USER() gives the account the server matched at login, so this also rules out a login
  // under some other account.
  ASSERT_TRUE((*pool)->QueryRow(ctx, "SELECT CURRENT_USER()", {}, {&user}).ok());
  EXPECT_EQ(user, "korvanta_pw@127.0.0.1");
}

TEST_F(PoolTest, ConnectionSpeaksUtf8mb4GeneralCi) {
  auto pool = OpenPool(*db_);
  std::string charset, collation;
  ASSERT_TRUE(pool->QueryRow(ctx, "SELECT @@character_set_connection, @@collation_connection", {},
                             {&charset, &collation})
                  .ok());
  EXPECT_EQ(charset, "utf8mb4");
  EXPECT_EQ(collation, "utf8mb4_general_ci");
}

// Com_stmt_prepare counts the prepares of one session. The numbers mean something only if all
// calls share a connection, which the last check confirms.
TEST_F(PoolTest, StatementIsPreparedOncePerConnection) {
  auto pool = OpenPool(*db_);
  db_->Exec("INSERT INTO tag (tag, url) VALUES ('Новости', 'news')");
  const char* stmt = "SELECT id, url, tag FROM tag WHERE url = ? LIMIT 1";
  const char* prepared = "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'";
  auto read_prepared = [&] {
    std::string name;
    int64_t n = -1;
    EXPECT_TRUE(pool->QueryRow(ctx, prepared, {}, {&name, &n}).ok());
    return n;
  };
  for (int i = 0; i < 5; ++i) {
    int64_t id;
    std::string url, tag;
    ASSERT_TRUE(pool->QueryRow(ctx, stmt, {"news"}, {&id, &url, &tag}).ok());
    EXPECT_EQ(tag, "Новости");
  }
  int64_t before = read_prepared();
  // Five selects add one prepare, and the status query's own prepare is counted before it runs,
  // which makes 2.
  EXPECT_EQ(before, 2);  // the select and the status query, once each
  for (int i = 0; i < 20; ++i) {
    int64_t id;
    std::string url, tag;
    ASSERT_TRUE(pool->QueryRow(ctx, stmt, {"news"}, {&id, &url, &tag}).ok());
  }
  // Neither the 20 selects nor the second status query prepares anything new, so the count stays
  // at 2.
  EXPECT_EQ(read_prepared(), before);
  EXPECT_EQ(pool->open_connections(), 1);
}

// The first round repeats a statement already prepared on the killed connection; the second sends
// a text that connection has never seen. The loss is thus met both when running a known statement
// and when preparing a new one.
TEST_F(PoolTest, IdleConnectionClosedByTheServerIsReplaced) {
  auto pool = OpenPool(*db_);
  const char* id_stmt = "SELECT CONNECTION_ID()";
  for (const char* next : {id_stmt /* prepared on the dead one */, "SELECT 1 + CONNECTION_ID()"}) {
    int64_t id = 0;
    ASSERT_TRUE(pool->QueryRow(ctx, id_stmt, {}, {&id}).ok());
    db_->Exec("KILL " + std::to_string(id));
    // KILL can return before the connection is gone, so this polls for up to 100 times 20 ms,
    // about 2 seconds.
    for (int i = 0; i < 100; ++i) {  // until the server has let it go
      std::string left = db_->Query(
          "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id));
      if (left == "0\n") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int64_t n = 0;
    Status s = pool->QueryRow(ctx, next, {}, {&n});
    ASSERT_TRUE(s.ok()) << next << ": " << s.error().text();
    // A different id proves that a new connection answered. The count of 1 below shows that the
    // dead one is no longer counted.
    EXPECT_NE(n, id);
    EXPECT_EQ(pool->open_connections(), 1);
  }
}

// The checks rely on ids starting at 1 in the truncated table: 'tag-0' gets id 1 and 'tag-49' gets
// id 50. An answer delivered to the wrong thread would show up as a wrong row, count or tag.
TEST_F(PoolTest, ManyThreadsGetTheirOwnAnswers) {
  auto pool = OpenPool(*db_);
  constexpr int kTags = 50;
  std::string insert = "INSERT INTO tag (tag, url) VALUES ";
  for (int i = 0; i < kTags; ++i) {
    insert +=
        (i ? ",('Тег " : "('Тег ") + std::to_string(i) + "', 'tag-" + std::to_string(i) + "')";
  }
  db_->Exec(insert);
  constexpr int kThreads = 24, kCalls = 60;
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // Threads start at different tags: thread 1 begins at 60 % 50 = 10, thread 2 at 120 % 50 =
        // 20.
        int n = (t * kCalls + i) % kTags;
        if (i % 3 == 0) {
          auto rows = pool->Query(ctx, "SELECT id, url, tag FROM tag WHERE id <= ? ORDER BY id",
                                  {int64_t{n + 1}});
          if (!rows.ok()) {
            ++failed;
            continue;
          }
          int count = 0;
          int64_t id;
          std::string url, tag;
          while (rows->Next()) {
            // With n = 2 the ids must come as 1, 2, 3, leaving count at 3, which is n + 1. A
            // failed Scan() skips the increment, so the final count is then off as well.
            if (!rows->Scan({&id, &url, &tag}).ok() || id != ++count) ++wrong;
          }
          if (!rows->Err().ok() || count != n + 1) ++wrong;
        } else {
          std::string tag;
          Status s = pool->QueryRow(ctx, "SELECT tag FROM tag WHERE url = ?",
                                    {"tag-" + std::to_string(n)}, {&tag});
          if (!s.ok()) {
            ++failed;
          } else if (tag != "Тег " + std::to_string(n)) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  // A thread holds at most one connection at a time, so there can be no more connections than
  // threads.
  EXPECT_LE(pool->open_connections(), kThreads);
  // All cursors are closed by now. A connection that was not given back would count as open but
  // not as idle.
  EXPECT_EQ(static_cast<int64_t>(pool->idle_connections()), pool->open_connections());
}

TEST(PoolRestartTest, SurvivesADatabaseRestart) {
  testsupport::PrivateMariaDB server("platform_sql_restart");
  auto pool = OpenPool(server);  // the password holds "@", "/" and ":"
  ASSERT_TRUE(pool->Ping(ctx).ok());
  const char* stmt = "SELECT COUNT(*) FROM tag WHERE url <> ?";
  auto count = [&](int64_t* n) { return pool->QueryRow(ctx, stmt, {"x"}, {n}); };

  // Several idle connections, each with the statement prepared.
  {
    // An open cursor keeps its connection, so four held at once force four connections. Leaving
    // the block closes the cursors and makes all four idle.
    std::vector<Rows> held;
    for (int i = 0; i < 4; ++i) {
      auto rows = pool->Query(ctx, stmt, {"x"});
      ASSERT_TRUE(rows.ok());
      held.push_back(std::move(*rows));
    }
  }
  ASSERT_EQ(pool->idle_connections(), 4u);

  // Restarted while the connections sat idle: the next statement still works.
  server.stop();
  server.start();
  int64_t n = -1;
  // All four idle connections died with the old server process, so this call must get past them
  // without an error reaching the caller.
  Status s = count(&n);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(n, 0);

  // Down: statements fail with the client's text; back: they work again.
  server.stop();
  s = count(&n);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().text().find("127.0.0.1"), std::string::npos) << s.error().text();
  server.start();
  server.Exec("INSERT INTO tag (tag, url) VALUES ('a', 'b')");
  s = count(&n);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(n, 1);

  // Restarted under load: calls begun once it is back all succeed.
  std::atomic<int> phase{0};  // 0 before, 1 restarting, 2 back
  std::atomic<bool> done{false};
  std::atomic<int> failed_after{0}, ok_after{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!done.load()) {
        // The phase is read before the call starts. A call that began during the restart may fail
        // and is not counted, even if it ends after the server is back.
        int at_start = phase.load();
        int64_t m = -1;
        // The table holds the single row inserted above, so a successful call with another count
        // is a failure too.
        bool ok = count(&m).ok() && m == 1;
        if (at_start == 2) ++(ok ? ok_after : failed_after);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  phase = 1;
  server.stop();
  server.start();
  phase = 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  done = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed_after.load(), 0);
  // Without this the test could pass with no call made after the restart.
  EXPECT_GT(ok_after.load(), 0);
}

}  // namespace
}  // namespace platform::sql

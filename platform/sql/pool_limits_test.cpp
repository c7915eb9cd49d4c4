// The pool's bound on connections and its connections' time limits, against a
// server of the test's own that is frozen and let go on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace platform::sql {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;
const Context& ctx = Context::Background();

template <class DB>
std::shared_ptr<Pool> OpenPool(const DB& db, Limits limits) {
  auto p = Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()}, limits);
  EXPECT_TRUE(p.ok()) << p.error().text();
  return *p;
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST(PoolLimits, AtMostMaxOpenAndAWaitThatEnds) {
  auto db = testsupport::TestDatabase::Create("platform_sql_pool_limits");
  Limits limits;
  limits.max_open = 2;
  limits.wait = std::chrono::milliseconds(600);
  auto pool = OpenPool(db, limits);
  const char* stmt = "SELECT 1 FROM tag WHERE url <> ?";

  std::vector<Rows> held;
  for (int i = 0; i < 2; ++i) {
    auto rows = pool->Query(ctx, stmt, {"x"});
    ASSERT_TRUE(rows.ok()) << rows.error().text();
    held.push_back(std::move(*rows));
  }
  // Both in use: the next statement waits its time and fails.
  auto start = Clock::now();
  int64_t n = 0;
  Status s = pool->QueryRow(ctx, "SELECT 1", {}, {&n});
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().text().find("no free database connection"), std::string::npos)
      << s.error().text();
  EXPECT_GE(Since(start), 0.5);
  EXPECT_EQ(pool->open_connections(), 2);

  // One given back while another waits: the waiting statement gets it.
  std::thread giver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    held.pop_back();
  });
  s = pool->QueryRow(ctx, "SELECT 2", {}, {&n});
  giver.join();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(n, 2);
  held.clear();

  // Many threads over two connections: each statement either runs or fails by the wait.
  std::atomic<int> ok{0}, waited{0}, other{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        int64_t v = 0;
        Status st = pool->QueryRow(ctx, "SELECT SLEEP(0.005)", {}, {&v});
        if (st.ok()) {
          ++ok;
        } else if (st.error().text().find("no free database connection") != std::string::npos) {
          ++waited;
        } else {
          ++other;
        }
        EXPECT_LE(pool->open_connections(), 2);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_GT(ok.load(), 0);
  EXPECT_EQ(other.load(), 0);
  EXPECT_LE(pool->open_connections(), 2);
}

TEST(PoolLimits, AFrozenServerEndsStatementsByTheTimeLimits) {
  testsupport::PrivateMariaDB server("platform_sql_frozen");
  Limits limits;
  limits.max_open = 4;
  limits.wait = seconds(1);
  limits.connect_timeout = seconds(1);
  limits.read_timeout = seconds(1);
  limits.write_timeout = seconds(1);
  auto pool = OpenPool(server, limits);
  const char* stmt = "SELECT COUNT(*) FROM tag WHERE url <> ?";
  int64_t n = -1;
  ASSERT_TRUE(pool->QueryRow(ctx, stmt, {"x"}, {&n}).ok());
  ASSERT_EQ(pool->idle_connections(), 1u);

  server.pause();
  // Generous margins: the limits are 1 s, a loaded machine may add some.
  constexpr double kMargin = 15;
  // On the idle connection: the read limit; on a fresh one: the connect limit.
  for (const char* what : {"idle connection", "fresh connection"}) {
    auto start = Clock::now();
    Status s = pool->QueryRow(ctx, stmt, {"x"}, {&n});
    EXPECT_FALSE(s.ok()) << what;
    EXPECT_LT(Since(start), kMargin) << what;
  }
  // Many at once: all end, and the pool stays within its bound.
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  for (int t = 0; t < 20; ++t) {
    threads.emplace_back([&] {
      int64_t v = 0;
      if (!pool->QueryRow(ctx, stmt, {"x"}, {&v}).ok()) ++failed;
      EXPECT_LE(pool->open_connections(), 4);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failed.load(), 20);
  EXPECT_LT(Since(start), kMargin);

  // Let go on: statements work again.
  server.resume();
  Status s = Error("not run");
  for (int i = 0; i < 50 && !s.ok(); ++i) {
    s = pool->QueryRow(ctx, stmt, {"x"}, {&n});
    if (!s.ok()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(n, 0);
  EXPECT_LE(pool->open_connections(), 4);
}

}  // namespace
}  // namespace platform::sql

// GET /healthz of the real executable over a MariaDB of the test's own, which
// the test stops, starts, freezes and lets go on, and with every worker busy.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> SettingsOf(const std::string& lines) {
  std::map<std::string, std::string> out;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// One probe, which must be answered within a second whatever the database does.
testsupport::HttpResponse Probe(int port) {
  auto asked = Clock::now();
  auto r = testsupport::Get(port, "/healthz");
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1)) << r.status;
  return r;
}

// Probes until the answer has the status, for at most `within`.
testsupport::HttpResponse AwaitStatus(int port, int status, std::chrono::seconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    auto r = Probe(port);
    if (r.status == status || Clock::now() > deadline) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TEST(Healthz, FollowsTheDatabaseUpStoppedFrozenAndBack) {
  testsupport::PrivateMariaDB db("healthz");
  testsupport::ServerOptions o;
  o.settings = SettingsOf(db.SettingsLines());
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  int port = server.port();

  auto up = testsupport::Get(port, "/healthz");
  EXPECT_EQ(up.status, 200);
  const std::string node = "ok";  // one server: the body names none
  EXPECT_EQ(up.body, node);
  EXPECT_EQ(up.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(up.Header("Cache-Control"), "no-store");

  // The answer follows the pinging thread's next ping.
  db.stop();
  auto down = AwaitStatus(port, 503, std::chrono::seconds(5));
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.Header("Cache-Control"), "no-store");
  EXPECT_EQ(down.Header("Content-Type"), "text/plain; charset=utf-8");

  db.start();
  EXPECT_EQ(AwaitStatus(port, 200, std::chrono::seconds(10)).body, node);

  // A database that takes connections and never answers: once its ping has waited a
  // second the answer is 503, and probes that come meanwhile are answered at once.
  db.pause();
  EXPECT_EQ(AwaitStatus(port, 503, std::chrono::seconds(5)).status, 503);
  std::vector<std::thread> probes;
  std::vector<int> statuses(4);
  for (size_t i = 0; i < statuses.size(); ++i)
    probes.emplace_back([&, i] { statuses[i] = Probe(port).status; });
  for (auto& t : probes) t.join();
  for (int s : statuses) EXPECT_EQ(s, 503);

  db.resume();
  EXPECT_EQ(AwaitStatus(port, 200, std::chrono::seconds(10)).status, 200);
  EXPECT_TRUE(server.running());
}

// Every worker waits on a locked table and more requests queue behind them; the
// database itself answers, and so does /healthz, at once.
TEST(Healthz, AnswersWithEveryWorkerBusy) {
  testsupport::PrivateMariaDB db("healthz_busy");
  testsupport::ServerOptions o;
  o.settings = SettingsOf(db.SettingsLines());
  o.settings["HTTP_MAX_WORKERS"] = "2";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  int port = server.port();
  EXPECT_EQ(Probe(port).status, 200);

  std::thread lock([&] { db.Exec("LOCK TABLES article WRITE; DO SLEEP(8); UNLOCK TABLES;"); });
  // The lock is taken once its session sleeps.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (db.Query("SELECT 1 FROM information_schema.PROCESSLIST WHERE INFO LIKE 'DO SLEEP%'")
             .empty() &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // Eight pages that need the table: two workers wait on the lock, six requests queue.
  std::vector<std::thread> pages;
  for (int i = 0; i < 8; ++i)
    pages.emplace_back([&, i] { testsupport::Get(port, "/article/missing-" + std::to_string(i)); });
  const std::string waiting =
      "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE '%metadata lock%'";
  deadline = Clock::now() + std::chrono::seconds(5);
  while (db.Query(waiting) != "2\n" && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(db.Query(waiting), "2\n");

  for (int i = 0; i < 5; ++i) {
    auto r = Probe(port);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok");
  }
  lock.join();
  for (auto& t : pages) t.join();
}

}  // namespace

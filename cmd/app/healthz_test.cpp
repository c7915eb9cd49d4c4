// GET /healthz of the real executable over a MariaDB of the test's own, which
// the test stops, starts, freezes and lets go on.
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

// Asks until the answer has the status, for at most `within`.
testsupport::HttpResponse AwaitStatus(int port, int status, std::chrono::seconds within) {
  auto deadline = Clock::now() + within;
  for (;;) {
    auto r = testsupport::Get(port, "/healthz");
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
  const std::string node = "ok " + db.host() + ":" + db.port();  // the one server in use
  EXPECT_EQ(up.body, node);
  EXPECT_EQ(up.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(up.Header("Cache-Control"), "no-store");

  db.stop();
  auto down = testsupport::Get(port, "/healthz");
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.Header("Cache-Control"), "no-store");
  EXPECT_EQ(down.Header("Content-Type"), "text/plain; charset=utf-8");

  db.start();
  EXPECT_EQ(AwaitStatus(port, 200, std::chrono::seconds(10)).body, node);

  // A database that takes connections and never answers: each probe gives up
  // after a second, and probes that come meanwhile do not pile up pings.
  db.pause();
  auto asked = Clock::now();
  std::vector<std::thread> probes;
  std::vector<int> statuses(4);
  for (size_t i = 0; i < statuses.size(); ++i)
    probes.emplace_back([&, i] { statuses[i] = testsupport::Get(port, "/healthz").status; });
  for (auto& t : probes) t.join();
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(8));
  for (int s : statuses) EXPECT_EQ(s, 503);

  db.resume();
  EXPECT_EQ(AwaitStatus(port, 200, std::chrono::seconds(10)).status, 200);
  EXPECT_TRUE(server.running());
}

}  // namespace

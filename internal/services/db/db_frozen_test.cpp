// The running server over a database that stops answering (its process frozen):
// cache misses end in the error page within the connections' time limits, the
// connections stay within DB_MAX_CONNECTIONS, and pages come back when it goes on.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

size_t Threads(pid_t pid) { return Entries("/proc/" + std::to_string(pid) + "/task").size(); }

// TCP sockets of the process whose remote port is `port` (connected or connecting).
size_t SocketsTo(pid_t pid, int port) {
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
  std::set<std::string> inodes;
  for (const auto& fd : Entries(fd_dir)) {
    char link[128] = {};
    ssize_t n = readlink((fd_dir + "/" + fd).c_str(), link, sizeof link - 1);
    std::string l(link, n > 0 ? n : 0);
    if (l.rfind("socket:[", 0) == 0) inodes.insert(l.substr(8, l.size() - 9));
  }
  std::ifstream tcp("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(tcp, line);  // the header
  // The kernel lists the table one read at a time, so a socket may appear twice
  // while other sockets come and go: count each inode once.
  std::set<std::string> counted;
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
    in >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
    int rport = std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16);
    if (rport == port && inodes.count(inode)) counted.insert(inode);
  }
  return counted.size();
}

TEST(FrozenDatabase, MissesFailWithinTheLimitsAndPagesComeBack) {
  testsupport::PrivateMariaDB db("services_db_frozen");
  db.Exec(
      "INSERT INTO article (url, publish_time, title, image, text, is_active) VALUES "
      "('alive', '2024-01-01 10:00:00', 'Жив', '/i.png', 'Текст', 1);");
  testsupport::ServerOptions o;
  o.settings = {{"DB_HOST", db.host()},         {"DB_PORT", db.port()},
                {"DB_NAME", db.database()},     {"DB_USER", db.user()},
                {"DB_PASSWORD", db.password()}, {"DB_MAX_CONNECTIONS", "4"}};
  o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/templates";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  const int port = server.port();
  ASSERT_EQ(testsupport::Get(port, "/article/alive").status, 200);
  const size_t threads_before = Threads(server.pid());

  db.pause();
  constexpr int kClients = 40;
  std::atomic<bool> done{false};
  size_t most_threads = 0, most_sockets = 0;
  std::thread sampler([&] {
    while (!done) {
      most_threads = std::max(most_threads, Threads(server.pid()));
      most_sockets = std::max(most_sockets, SocketsTo(server.pid(), std::stoi(db.port())));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<int> statuses(kClients);
  std::vector<double> seconds(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      auto start = Clock::now();
      statuses[i] = testsupport::Get(port, "/article/missing-" + std::to_string(i)).status;
      seconds[i] = std::chrono::duration<double>(Clock::now() - start).count();
    });
  }
  for (auto& c : clients) c.join();
  done = true;
  sampler.join();

  // At worst a read's 30 s on the idle connection; a loaded machine adds some.
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(statuses[i], 500) << i;
    EXPECT_LT(seconds[i], 60) << i;
  }
  EXPECT_LE(most_sockets, 4u);
  // About a worker per request, beside the threads the server had; no thread of the
  // database client's own.
  EXPECT_LE(most_threads, threads_before + kClients + 16);
  std::cout << "threads before " << threads_before << ", at most " << most_threads
            << "; database sockets at most " << most_sockets << "; slowest answer "
            << *std::max_element(seconds.begin(), seconds.end()) << " s\n";

  db.resume();
  int status = 0;
  for (int i = 0; i < 50 && status != 404; ++i) {
    status = testsupport::Get(port, "/article/missing-again").status;
    if (status != 404) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status, 404);
  EXPECT_EQ(testsupport::Get(port, "/").status, 200);
}

}  // namespace

// The server's limits against hostile clients, over raw sockets with limits of
// one second: heads and bodies that stall, idle and slow-reading connections,
// a full worker pool, ambiguous framing, dot files, and the orderly shutdown.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/http/server.h"
#include "platform/http/test_client.h"

namespace platform::http {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::RawClient;
using testing::RawResponse;

// 32 MiB: more than the sockets of both ends take at once.
const std::string& BigBody() {
  static const std::string body(32 << 20, 'x');
  return body;
}

// A handler that holds its worker until released.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  bool open = false;

  Status Pass(Ctx& c) {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    return c.SetBody("passed"), Ok();
  }
  bool WaitFor(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, seconds(10), [&] { return waiting >= n; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

// A server with one-second limits whose error handler counts its calls and
// answers with the error's code and text.
class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvanta_limits_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    for (const char* f : {"img/x.txt", ".env", ".git/config", "img/.x", "img/..x", "ok/.y/z"}) {
      fs::create_directories((dir_ / f).parent_path());
      std::ofstream(dir_ / f) << "file " << f;
    }
    Config cfg;
    cfg.disable_startup_message = true;
    cfg.header_timeout = seconds(1);
    cfg.body_timeout = seconds(1);
    cfg.idle_timeout = seconds(1);
    cfg.write_timeout = seconds(1);
    cfg.shutdown_timeout = seconds(5);
    cfg.max_workers = 1;
    cfg.body_min_rate = 0;               // the body limits of their own below
    cfg.max_connections_per_client = 0;  // as is the cap for one client
    cfg.error_handler = [this](Ctx& c, const Error& e) -> Status {
      errors_.fetch_add(1);
      c.SetStatus(e.is_http() ? e.code() : 500);
      c.SetBody(std::to_string(e.code()) + " " + e.text());
      return Ok();
    };
    server_ = std::make_unique<Server>(std::move(cfg));
    server_->Get(
        "/", [](Ctx& c) { return c.SetBody("ok"), Ok(); }, Dispatch::kInline);
    server_->Post(
        "/echo", [](Ctx& c) { return c.SetBody(std::string(c.Body())), Ok(); }, BodyLimit{1 << 20});
    server_->Get(
        "/big", [](Ctx& c) { return c.SetBody(BigBody()), Ok(); }, Dispatch::kInline);
    server_->Get("/gate", [this](Ctx& c) { return gate_.Pass(c); });
    server_->Static("/", dir_.string());
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  void TearDown() override {
    gate_.Open();
    server_->Stop();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::atomic<int> errors_{0};
  Gate gate_;
  std::unique_ptr<Server> server_;
  uint16_t port_ = 0;
};

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

TEST_F(LimitsTest, StalledHeadOrBodyGets408AfterItsLimit) {
  struct Case {
    const char* name;
    std::string sent;
    const char* body;  // a head's 408 goes through the error handler; a body's is the server's own
  } cases[] = {
      {"head", "GET / HTTP/1.1\r\nHost: a\r\nX-Slow: ", "408 Request Timeout"},
      {"body", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nhalf",
       "Request Timeout\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    auto start = Clock::now();
    client.Send(c.sent);
    RawResponse r = client.Read(1).at(0);
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.Header("Connection"), "close");
    EXPECT_TRUE(client.ClosedByServer());
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_LT(SecondsSince(start), 5);
  }
}

// The body's limit is on progress: a body that keeps coming is read to its end.
TEST_F(LimitsTest, BodyThatKeepsComingIsRead) {
  RawClient client(port_);
  client.Send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n");
  for (char ch : std::string("abcd")) {
    std::this_thread::sleep_for(milliseconds(400));
    client.Send(std::string(1, ch));
  }
  EXPECT_EQ(client.Read(1).at(0).body, "abcd");
}

TEST_F(LimitsTest, IdleConnectionIsClosedWithoutAnAnswer) {
  RawClient fresh(port_), kept(port_);
  EXPECT_EQ(kept.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  auto start = Clock::now();
  EXPECT_EQ(fresh.ReadAll(), "");
  EXPECT_EQ(kept.ReadAll(), "");
  EXPECT_GE(SecondsSince(start), 0.9);
  EXPECT_LT(SecondsSince(start), 5);
  EXPECT_EQ(errors_.load(), 0);
}

// A client that does not read its answer is dropped after the write limit
// rather than holding the answer's memory.
TEST_F(LimitsTest, SlowReaderIsDropped) {
  RawClient client(port_);
  client.Send("GET /big HTTP/1.1\r\nHost: a\r\n\r\n");
  std::this_thread::sleep_for(seconds(3));
  std::string got = client.ReadAll();
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK"));
  EXPECT_LT(got.size(), BigBody().size());
}

TEST_F(LimitsTest, ClientLeavingMidHeadCausesNothing) {
  for (const char* sent : {"GET / HTTP/1.1\r\nHo", "GET /", "POST /echo HTTP/1.1\r\n"}) {
    RawClient client(port_);
    client.Send(sent);
    client.CloseWrite();
    EXPECT_EQ(client.ReadAll(), "") << sent;
  }
  EXPECT_EQ(errors_.load(), 0);
}

// Slowloris: many connections each trickling a head that never ends. All are
// closed once the head limit has passed, and another client is served meanwhile.
TEST_F(LimitsTest, SlowlorisIsClosedAfterTheHeadLimit) {
  constexpr int kConnections = 300;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < kConnections; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->Send("GET / HTTP/1.1\r\nHost: a\r\n");
  }
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int round = 0; !done && round < 40; ++round) {
      for (auto& c : slow) c->Send("X: y\r\n");
      std::this_thread::sleep_for(milliseconds(200));
    }
  });
  auto start = Clock::now();
  int served = 0;
  while (SecondsSince(start) < 2) {
    RawClient normal(port_);
    served += normal.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body == "ok";
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_GE(served, 5);
  int closed = 0;
  for (auto& c : slow) {
    std::string got = c->ReadAll();
    closed += got.empty() || got.starts_with("HTTP/1.1 408");
  }
  done = true;
  trickle.join();
  EXPECT_EQ(closed, kConnections);
  EXPECT_LT(SecondsSince(start), 10);
}

// One worker and a queue of one: the third blocking request is refused at
// once, while a page that answers on the I/O thread goes on being served.
TEST_F(LimitsTest, FullWorkerPoolAnswers503) {
  RawClient first(port_), second(port_), third(port_), cached(port_);
  first.Send("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n");
  ASSERT_TRUE(gate_.WaitFor(1));
  second.Send("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n");
  std::this_thread::sleep_for(milliseconds(200));
  RawResponse refused = third.Exchange("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "Service Unavailable\n");
  EXPECT_EQ(refused.Header("Retry-After"), "1");
  EXPECT_EQ(refused.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(cached.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  gate_.Open();
  EXPECT_EQ(first.Read(1).at(0).body, "passed");
  EXPECT_EQ(second.Read(1).at(0).body, "passed");
  // The refused connection stays usable.
  EXPECT_EQ(third.Exchange("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n").body, "passed");
}

TEST_F(LimitsTest, FramingThatCouldBeReadTwoWaysIs400) {
  const std::string chunked_body = "\r\n\r\n4\r\nabcd\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"chunked", "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked" + chunked_body,
       200},
      {"chunked in capitals",
       "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding:  Chunked " + chunked_body, 200},
      {"identity", "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: identity" + chunked_body,
       400},
      {"xchunked", "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: xchunked" + chunked_body,
       400},
      {"gzip", "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip" + chunked_body, 400},
      {"gzip then chunked",
       "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked" + chunked_body, 400},
      {"chunked then gzip",
       "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked, gzip" + chunked_body, 400},
      {"chunked on two lines",
       "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
       "chunked" +
           chunked_body,
       400},
      {"chunked beside a length",
       "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nTransfer-Encoding: chunked" +
           chunked_body,
       400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"empty host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", 200},
      {"HTTP/1.0 without host", "GET / HTTP/1.0\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    RawResponse r = client.Exchange(c.request);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 400) {
      EXPECT_EQ(r.body, "400 Bad Request");
      EXPECT_TRUE(client.ClosedByServer());
    } else {
      EXPECT_TRUE(r.body == "ok" || r.body == "abcd") << r.body;
    }
  }
}

TEST_F(LimitsTest, DotFilesAreNotServed) {
  struct Case {
    const char* path;
    int status;  // 404 from the error handler: no file
  } cases[] = {
      {"/img/x.txt", 200}, {"/.env", 404},     {"/.git/config", 404}, {"/img/.x", 404},
      {"/img/..x", 404},   {"/%2eenv", 404},   {"/ok/.y/z", 404},     {"/img/../.env", 404},
      {"/.git/", 404},     {"/img%2f.x", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RawClient client(port_);
    RawResponse r = client.Exchange(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.find("file"), c.status == 200 ? 0 : std::string::npos) << r.body;
  }
}

// The cap of connections is set below the open-file limit, which the server
// raises as far as the system lets it.
TEST_F(LimitsTest, OpenFileLimitIsRaisedToTheHardOne) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  EXPECT_EQ(lim.rlim_cur, lim.rlim_max);
}

// Shutdown: new connections are refused, a waiting connection is closed, and
// a request under way finishes with its answer.
TEST_F(LimitsTest, ShutdownLetsRequestsUnderWayFinish) {
  RawClient idle(port_), busy(port_);
  EXPECT_EQ(idle.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  busy.Send("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n");
  ASSERT_TRUE(gate_.WaitFor(1));
  auto stopped = std::async(std::launch::async, [&] { return server_->Shutdown(); });
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_FALSE(RawClient(port_).connected());
  EXPECT_EQ(stopped.wait_for(milliseconds(300)), std::future_status::timeout);
  gate_.Open();
  RawResponse r = busy.Read(1).at(0);
  EXPECT_EQ(r.body, "passed");
  EXPECT_TRUE(stopped.get());
}

// Requests that have arrived when the shutdown starts are answered, even on
// connections that were waiting for them; what is answered during the
// shutdown says "Connection: close".
TEST_F(LimitsTest, ShutdownAnswersWhatHasArrivedWithConnectionClose) {
  constexpr int kWaiting = 50;
  RawClient busy(port_);
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<RawClient>(port_));
    ASSERT_EQ(waiting.back()->Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  }
  busy.Send("GET /gate HTTP/1.1\r\nHost: a\r\n\r\n");
  ASSERT_TRUE(gate_.WaitFor(1));
  for (auto& c : waiting) c->Send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  auto stopped = std::async(std::launch::async, [&] { return server_->Shutdown(); });
  int answered = 0;
  for (auto& c : waiting) answered += c->Read(1).size() == 1 && c->ClosedByServer();
  EXPECT_EQ(answered, kWaiting);
  gate_.Open();
  RawResponse r = busy.Read(1).at(0);
  EXPECT_EQ(r.body, "passed");
  EXPECT_EQ(r.Header("Connection"), "close");
  EXPECT_TRUE(stopped.get());
}

}  // namespace
}  // namespace platform::http

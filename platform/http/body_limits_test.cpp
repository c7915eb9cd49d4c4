// Bodies and clients, over raw sockets with small limits: a route that takes no
// body never waits for one, guards run before a body is read, bodies share one
// budget and must keep a minimum rate, each client has its own connection cap,
// and a new connection has the head limit from its accept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/http/server.h"
#include "platform/http/test_client.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::RawClient;
using testing::RawResponse;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string Head(std::string_view method, std::string_view path, size_t length,
                 std::string_view more = "") {
  return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: a\r\n" +
         std::string(more) + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Bodies of up to 64 KiB to /up and, behind a guard that wants "X-Key: good",
// to /admin/up; together at most 100 KiB, at no less than 1000 bytes a second.
class BodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config cfg;
    cfg.disable_startup_message = true;
    cfg.header_timeout = seconds(1);
    cfg.idle_timeout = seconds(30);
    cfg.body_timeout = seconds(10);
    cfg.body_min_rate = 1000;
    cfg.body_memory = 100 * 1024;
    cfg.max_connections_per_client = 3;
    server_ = std::make_unique<Server>(std::move(cfg));
    server_->Get(
        "/", [](Ctx& c) { return c.SetBody("ok"), Ok(); }, Dispatch::kInline);
    auto got = [](Ctx& c) { return c.SetBody("got " + std::to_string(c.Body().size())), Ok(); };
    server_->Post("/up", got, BodyLimit{64 * 1024});
    server_->Guard("/admin", [this](Ctx& c) -> Status {
      guarded_.fetch_add(1);
      if (c.Get("X-Key") == "good") return c.Next();
      c.SetStatus(401);
      return c.SetBody("no"), Ok();
    });
    server_->Post("/admin/up", got, BodyLimit{64 * 1024});
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  void TearDown() override { server_->Stop(); }

  std::unique_ptr<Server> server_;
  std::atomic<int> guarded_{0};
  uint16_t port_ = 0;
};

// Only the head is sent: an answer that comes shows the server did not wait for
// the body. A short body is read and dropped and the connection goes on.
TEST_F(BodiesTest, RouteThatTakesNoBodyIsAnsweredWithoutReadingIt) {
  struct Case {
    const char* name;
    std::string sent;
    int status;
    bool closes;
  } cases[] = {
      {"GET with a large body", Head("GET", "/", 1000000), 200, true},
      {"POST where only GET is", Head("POST", "/", 1000000), 405, true},
      {"no route", Head("PUT", "/nothing", 1000000), 404, true},
      {"chunked", "GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", 200, true},
      {"short body", Head("GET", "/", 5) + "hello", 200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    RawResponse r = client.Exchange(c.sent);
    EXPECT_EQ(r.status, c.status);
    if (c.closes) {
      EXPECT_EQ(r.Header("Connection"), "close");
      EXPECT_TRUE(client.ClosedByServer());
    } else {
      EXPECT_FALSE(r.Has("Connection"));
      EXPECT_EQ(client.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
    }
  }
}

TEST_F(BodiesTest, GuardsDecideBeforeTheBodyIsReadAndRunOnce) {
  RawClient refused(port_);
  RawResponse r = refused.Exchange(Head("POST", "/admin/up", 50000));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, "no");
  EXPECT_TRUE(refused.ClosedByServer());
  EXPECT_EQ(guarded_.load(), 1);

  RawClient let_in(port_);
  r = let_in.Exchange(Head("POST", "/admin/up", 50000, "X-Key: good\r\n") +
                      std::string(50000, 'b'));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "got 50000");
  EXPECT_EQ(guarded_.load(), 2);
  // Over the route's limit: refused from the head, after the guards.
  RawClient big(port_);
  EXPECT_EQ(big.Exchange(Head("POST", "/admin/up", 70000, "X-Key: good\r\n")).status, 413);
}

TEST_F(BodiesTest, BodiesInFlightShareOneBudget) {
  RawClient first(port_);
  first.Send(Head("POST", "/up", 60000) + std::string(1000, 'a'));
  std::this_thread::sleep_for(milliseconds(300));  // its share is taken
  RawClient second(port_);
  RawResponse r = second.Exchange(Head("POST", "/up", 60000));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.Header("Retry-After"), "1");
  EXPECT_EQ(r.Header("Connection"), "close");
  EXPECT_TRUE(second.ClosedByServer());
  // The first body goes on, and its share comes back once it is done.
  EXPECT_EQ(first.Exchange(std::string(59000, 'a')).body, "got 60000");
  // The share is given back when the request ends, which may come a moment after
  // its answer has left: a new body fits within a few seconds at the most.
  std::string got;
  for (int i = 0; i < 50 && got != "got 60000"; ++i) {
    if (i > 0) std::this_thread::sleep_for(milliseconds(100));
    RawClient third(port_);
    got = third.Exchange(Head("POST", "/up", 60000) + std::string(60000, 'c')).body;
  }
  EXPECT_EQ(got, "got 60000");
}

// 1000 bytes a second after the first second: a body that keeps coming, but
// slower, is cut off, and so is one sent quickly up to its last bytes that
// then trickles them; one a little faster is read to its end.
TEST_F(BodiesTest, BodyBelowTheMinimumRateGets408) {
  struct Case {
    const char* name;
    size_t first;  // bytes sent at once
    size_t piece;  // then bytes every 250 ms
    int status;
  } cases[] = {
      {"500 bytes a second", 0, 125, 408},
      {"fast, then 40 bytes a second", 50000, 10, 408},
      {"2000 bytes a second", 0, 500, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t length = c.first + 6000;
    RawClient client(port_);
    auto start = Clock::now();
    client.Send(Head("POST", "/up", length) + std::string(c.first, 'f'));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      for (size_t sent = c.first; sent < length && !stop; sent += c.piece) {
        if (!client.Send(std::string(std::min(c.piece, length - sent), 'x'))) return;
        std::this_thread::sleep_for(milliseconds(250));
      }
    });
    // The fast start buys 5 s, as long as the client's silence limit: wait on.
    std::vector<RawResponse> got;
    while (got.empty() && SecondsSince(start) < 20) got = client.Read(1);
    stop = true;
    trickle.join();
    ASSERT_EQ(got.size(), 1u);
    const RawResponse& r = got[0];
    EXPECT_EQ(r.status, c.status);
    if (c.status == 408) {
      EXPECT_EQ(r.body, "Request Timeout\n");
      EXPECT_EQ(r.Header("Connection"), "close");
      EXPECT_GE(SecondsSince(start), 1.5);
      EXPECT_LT(SecondsSince(start), 15);
    } else {
      EXPECT_EQ(r.body, "got " + std::to_string(length));
    }
  }
}

// Three connections each: a fourth from the same address gets 503 at once,
// while another address is served; a place freed is a place again.
TEST_F(BodiesTest, EachClientAddressHasItsOwnCap) {
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(port_, "127.0.0.2"));
    ASSERT_TRUE(held.back()->connected());
  }
  RawClient over(port_, "127.0.0.2");
  RawResponse r = over.Read(1).at(0);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "Too many connections, please retry later.\n");
  RawClient other(port_, "127.0.0.3");
  EXPECT_EQ(other.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  EXPECT_EQ(held[0]->Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");

  held.pop_back();
  bool served = false;
  for (int i = 0; i < 40 && !served; ++i) {
    RawClient again(port_, "127.0.0.2");
    served = again.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body == "ok";
    if (!served) std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(served);
}

// The head limit (1 s) runs from the accept; the idle limit (30 s) only
// between requests.
TEST_F(BodiesTest, NewConnectionHasTheHeadLimitFromItsAccept) {
  RawClient silent(port_);
  auto start = Clock::now();
  EXPECT_EQ(silent.ReadAll(), "");
  EXPECT_GE(SecondsSince(start), 0.9);
  EXPECT_LT(SecondsSince(start), 5);

  RawClient late(port_);
  std::this_thread::sleep_for(milliseconds(700));
  late.Send("GET / HTTP/1.1\r\n");
  std::this_thread::sleep_for(milliseconds(500));
  late.Send("Host: a\r\n\r\n");
  EXPECT_EQ(late.Read(1).at(0).status, 408);

  RawClient kept(port_);
  EXPECT_EQ(kept.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(kept.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
}

}  // namespace
}  // namespace platform::http

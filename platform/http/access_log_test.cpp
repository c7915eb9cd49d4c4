// The access log of a running server: one combined-format line per answered
// request, whichever thread answered it and however the request went.
#include "platform/http/access_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/http/middleware.h"
#include "platform/http/server.h"
#include "platform/http/test_client.h"

namespace platform::http {
namespace {

using testing::RawClient;

// Matches the bracketed time of a log line, with either sign of the zone offset, so that expected
// lines need not know when the test ran.
const std::regex kTime(R"(\[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\])");

class AccessLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp needs the six trailing X characters and overwrites them in place, so path_
    // afterwards holds the real name that Lines() opens and TearDown() unlinks.
    path_ = std::string(::testing::TempDir()) + "access-log-XXXXXX";
    fd_ = ::mkstemp(path_.data());
    ASSERT_GE(fd_, 0);
    Config cfg;
    cfg.disable_startup_message = true;
    // Kept small so that the request with a 2000-byte X-Big header exceeds it and is answered 431.
    cfg.read_buffer_size = 1024;
    cfg.trusted_proxies = {"127.0.0.1"};
    log_ = std::make_shared<AccessLog>(fd_);
    // The server shares the log with the fixture, which keeps its own reference to be able to
    // flush it.
    cfg.access_log = log_;
    server_ = std::make_unique<Server>(std::move(cfg));
    server_->Get("/page", [](Ctx& c) {
      c.SetBody("hello");
      return Ok();
    });
    // The same kind of handler as /page but dispatched inline, so both answering paths reach the
    // log.
    server_->Get(
        "/inline",
        [](Ctx& c) {
          c.SetBody("fast");
          return Ok();
        },
        Dispatch::kInline);
    // The error text becomes the 4-byte body that the expected line counts.
    server_->Get("/boom", [](Ctx&) -> Status { return Error("boom"); });
    server_->Group("/admin", BasicAuth("admin", "pw")).Get("/", [](Ctx& c) {
      c.SetBody("in");
      return Ok();
    });
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  void TearDown() override {
    // The server goes first because it shares the log and may still queue lines. The descriptor is
    // closed only after both references are dropped, so the writer never outlives it here.
    server_.reset();
    log_.reset();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  // The lines written so far, with their time replaced by [T].
  std::vector<std::string> Lines() {
    // Lines are written by another thread, so reading the file without this flush could miss the
    // newest one.
    log_->Flush();
    std::ifstream in(path_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(std::regex_replace(line, kTime, "[T]"));
    return out;
  }

  std::string path_;
  int fd_ = -1;
  std::shared_ptr<AccessLog> log_;
  std::unique_ptr<Server> server_;
  uint16_t port_ = 0;
};

// Each expected line is compared whole, sizes included: "hello" gives 5 for GET, while HEAD to the
// same route gives "-" because no body bytes leave.
TEST_F(AccessLogTest, OneCombinedLinePerAnsweredRequest) {
  struct Case {
    const char* name;
    // A std::string and not a pointer, since the oversized request is built at run time.
    std::string request;
    std::string line;
  } cases[] = {
      {"worker, query, referer and agent",
       "GET /page?q=1&x=%20 HTTP/1.1\r\nHost: h\r\nReferer: http://ref.example/a b\r\n"
       "User-Agent: agent/1.0\r\nConnection: close\r\n\r\n",
       R"(127.0.0.1 - - [T] "GET /page?q=1&x=%20 HTTP/1.1" 200 5 "http://ref.example/a b" "agent/1.0")"},
      {"on the I/O thread", "GET /inline HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
       R"(127.0.0.1 - - [T] "GET /inline HTTP/1.1" 200 4 "-" "-")"},
      {"HEAD sends no body", "HEAD /page HTTP/1.0\r\n\r\n",
       R"(127.0.0.1 - - [T] "HEAD /page HTTP/1.0" 200 - "-" "-")"},
      {"an error answer", "GET /boom HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
       R"(127.0.0.1 - - [T] "GET /boom HTTP/1.1" 500 4 "-" "-")"},
      {"the user basic authentication let in",
       "GET /admin/ HTTP/1.1\r\nHost: h\r\nAuthorization: Basic YWRtaW46cHc=\r\n"
       "Connection: close\r\n\r\n",
       R"(127.0.0.1 - admin [T] "GET /admin/ HTTP/1.1" 200 2 "-" "-")"},
      {"a refused login names no user",
       "GET /admin/ HTTP/1.1\r\nHost: h\r\nAuthorization: Basic YWRtaW46eHg=\r\n"
       "Connection: close\r\n\r\n",
       R"(127.0.0.1 - - [T] "GET /admin/ HTTP/1.1" 401 12 "-" "-")"},
      {"the client behind a trusted proxy",
       "GET /page HTTP/1.1\r\nHost: h\r\nX-Forwarded-For: 198.51.100.4, 127.0.0.1\r\n"
       "Connection: close\r\n\r\n",
       R"(198.51.100.4 - - [T] "GET /page HTTP/1.1" 200 5 "-" "-")"},
      {"hostile bytes cannot break the line or forge a field",
       "GET /page?a=\"b\\ HTTP/1.1\r\nHost: h\r\nUser-Agent: x\" 200 1 \"\t\xff\r\n"
       "X-Forwarded-For: 1.2.3.4 - evil\r\nConnection: close\r\n\r\n",
       R"(1.2.3.4\x20-\x20evil - - [T] "GET /page?a=\"b\\ HTTP/1.1" 200 5 "-" "x\" 200 1 \"\x09\xff")"},
      {"a method outside the nine", "BREW /pot HTTP/1.1\r\nHost: h\r\n\r\n",
       R"(127.0.0.1 - - [T] "BREW /pot HTTP/1.1" 400 19 "-" "-")"},
      {"a head too large to read",
       "GET /page HTTP/1.1\r\nHost: h\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n",
       R"re(- - - [T] "-" 431 31 "-" "-")re"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    ASSERT_TRUE(client.Send(c.request));
    client.ReadAll();
    auto lines = Lines();
    // The cases run one after another against the same file, so the last line belongs to the
    // current case.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
  // Looking only at the last line would not notice a request logged twice; the total does.
  EXPECT_EQ(Lines().size(), std::size(cases));
}

// Three requests go out in one send on one connection, and their lines must appear in request
// order even though the first two routes are dispatched differently.
TEST_F(AccessLogTest, KeepAliveRequestsEachGetTheirLine) {
  RawClient client(port_);
  ASSERT_TRUE(
      client.Send("GET /page HTTP/1.1\r\nHost: h\r\n\r\nGET /inline HTTP/1.1\r\nHost: h\r\n\r\n"
                  "GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n"));
  // The answers are collected before the log is read, so all three requests have been handled by
  // then.
  auto answers = client.Read(3);
  ASSERT_EQ(answers.size(), 3u);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  // The space after the size keeps 5 from also matching a longer number such as 50.
  EXPECT_NE(lines[0].find("\"GET /page HTTP/1.1\" 200 5 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"GET /inline HTTP/1.1\" 200 4 "), std::string::npos) << lines[1];
  // Only the status is pinned here, so the wording of the not-found body may change freely.
  EXPECT_NE(lines[2].find("\"GET /nothing HTTP/1.1\" 404 "), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace platform::http

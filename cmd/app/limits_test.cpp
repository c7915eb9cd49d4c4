// The real executable on the open internet: SIGTERM and SIGINT stop it in
// order, and a client that leaves half-way through its head causes no mail.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/http/test_client.h"
#include "test/server/server_process.h"
#include "test/smtp/smtp.h"

namespace {

using platform::http::testing::RawClient;
using testsupport::ServerOptions;
using testsupport::ServerProcess;
using Clock = std::chrono::steady_clock;

ServerOptions Options() {
  ServerOptions o;
  o.settings = testsupport::DatabaseSettings("korvanta_test");
  return o;
}

// A request whose body is still coming when the signal arrives is answered,
// a connection waiting for its next request is closed, and the process ends
// with status 0 and no output.
TEST(Shutdown, SignalLetsTheRequestUnderWayFinish) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    ServerProcess server(Options());
    ASSERT_TRUE(server.running()) << server.Stderr();
    RawClient idle(server.port()), slow(server.port());
    EXPECT_EQ(idle.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").status, 200);
    slow.Send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nhalf");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.Signal(sig);
    EXPECT_TRUE(idle.ClosedByServer());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(server.running());
    EXPECT_FALSE(RawClient(server.port()).connected());
    slow.Send("-rest!");
    auto r = slow.Read(1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, 405);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.Stdout(), "");
    EXPECT_EQ(server.Stderr(), "");
  }
}

// A request that does not finish within HTTP_SHUTDOWN_TIMEOUT does not hold
// the process.
TEST(Shutdown, StuckRequestIsLeftAtTheDeadline) {
  auto o = Options();
  o.settings["HTTP_SHUTDOWN_TIMEOUT"] = "1";
  ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  RawClient slow(server.port());
  slow.Send("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 10\r\n\r\nhalf");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto start = Clock::now();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(server.Stderr(), "");
}

// A client that closes before its head is complete gets nothing and causes no
// mail; one whose head times out gets 408 and its mail.
TEST(ReadErrors, HalfHeadThenCloseSendsNoMail) {
  const std::string to = "owner-halfhead@example.org";
  auto o = Options();
  for (const char* key : {"SMTP_HOST", "SMTP_PORT", "SMTP_USER", "SMTP_PASSWORD"}) {
    o.settings[key] = testsupport::SmtpSetting(key);
  }
  o.settings["ADMIN_EMAIL"] = to;
  o.settings["HTTP_HEADER_TIMEOUT"] = "1";
  ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto mark = testsupport::MarkSmtp();
  for (const char* half : {"GET / HTTP/1.1\r\nHo", "GET /", "POST / HTTP/1.1\r\nHost: a\r\n"}) {
    RawClient c(server.port());
    c.Send(half);
    c.CloseWrite();
    EXPECT_EQ(c.ReadAll(), "") << half;
  }
  RawClient late(server.port());
  late.Send("GET / HTTP/1.1\r\nHost: a\r\n");
  auto r = late.Read(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].status, 408);
  auto mailed = [&](const testsupport::SmtpSession& s) {
    for (const auto& m : s.messages)
      for (const auto& rcpt : m.rcpt)
        if (rcpt.find(to) != std::string::npos) return true;
    return false;
  };
  auto first = testsupport::WaitSmtpSession(mark, mailed);
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->messages.front().data.find("Код: 408"), std::string::npos)
      << first->messages.front().data;
  // Nothing else reaches the owner.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int mails = 0;
  for (const auto& s : testsupport::SmtpSessions(mark, first->behaviour)) mails += mailed(s);
  EXPECT_EQ(mails, 1);
}

}  // namespace

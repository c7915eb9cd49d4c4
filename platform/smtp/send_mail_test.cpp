// The client against the local test SMTP server (scripts/smtp-server.py).
#include "platform/smtp/send_mail.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/base64.h"
#include "test/smtp/smtp.h"

namespace platform::smtp {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testsupport::SmtpSetting;

// Answers Username:/Password: and records what it was given.
class RecordingAuth : public Auth {
 public:
  RecordingAuth(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}

  // Keeps the server description it was given, so a test can tell from `started` whether the
  // client ever reached authentication. It stays empty when Start was not called.
  Result<std::pair<std::string, std::optional<std::string>>> Start(
      const ServerInfo& server) override {
    // Recorded ahead of the error check, so `started` is set even when start_error makes the call
    // fail.
    started = server;
    if (!start_error.empty()) return Error(start_error);
    return std::pair<std::string, std::optional<std::string>>{"LOGIN", initial};
  }
  // Logs the challenge and the flag as one string, so a single list comparison checks both:
  // "Username:" with more set becomes "Username:|more", and a closing call with an empty challenge
  // becomes "|done". When more is false no answer is due and an empty optional goes back.
  Result<std::optional<std::string>> Next(std::string_view challenge, bool more) override {
    calls.emplace_back(std::string(challenge) + (more ? "|more" : "|done"));
    if (!more) return std::optional<std::string>();
    if (challenge == "Username:") return std::optional<std::string>(user_);
    if (challenge == "Password:") return std::optional<std::string>(password_);
    // Any other prompt is an error. FailingAuthIsCancelled relies on this with a server that asks
    // for "User Name:".
    return Error("no answer to " + std::string(challenge));
  }

  std::optional<ServerInfo> started;
  std::vector<std::string> calls;
  std::string start_error;
  // Left unset, the mechanism starts without an initial response and waits for the first
  // challenge.
  std::optional<std::string> initial;

 private:
  std::string user_, password_;
};

class SendMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so machines without the server report
    // skipped tests rather than failures.
    if (SmtpSetting("SMTP_PORT").empty()) GTEST_SKIP() << "no test SMTP server";
    // Taken before the test sends anything, so that Session does not pick up sessions left by
    // earlier tests.
    mark_ = testsupport::MarkSmtp();
  }
  // The behaviour is the upper-case suffix of a port setting, while recorded sessions carry it in
  // lower case: Addr(host, "LOGIN") goes with Session("login").
  static std::string Addr(const std::string& host, const std::string& behaviour) {
    return host + ":" + SmtpSetting("SMTP_PORT_" + behaviour);
  }
  // The one session of a behaviour since the test began.
  testsupport::SmtpSession Session(const std::string& behaviour) {
    auto s = testsupport::WaitSmtpSession(mark_,
                                          [&](const auto& s) { return s.behaviour == behaviour; });
    // An ASSERT macro needs a function returning void, so a missing session is recorded as a
    // failure here and an empty one is returned.
    EXPECT_TRUE(s.has_value()) << "no session on " << behaviour;
    return s.value_or(testsupport::SmtpSession{});
  }
  // The smallest useful mail: one header, the blank line that ends the headers, and a body. The
  // tag tells the mails of different tests apart.
  static std::string Msg(std::string_view tag) {
    return "Subject: " + std::string(tag) + "\r\n\r\nbody\r\n";
  }

  std::string user_ = SmtpSetting("SMTP_USER");
  std::string password_ = SmtpSetting("SMTP_PASSWORD");
  std::vector<std::string> to_ = {"admin@example.test"};
  testsupport::SmtpMark mark_;
};

TEST_F(SendMailTest, LoginExchangeAndExtensions) {
  RecordingAuth auth(user_, password_);
  auto st = SendMail(Addr("127.0.0.1", "LOGIN"), &auth, user_, to_, Msg("login-exchange"));
  ASSERT_TRUE(st.ok()) << st.error().text();

  ASSERT_TRUE(auth.started.has_value());
  EXPECT_EQ(auth.started->name, "127.0.0.1");
  EXPECT_FALSE(auth.started->tls);
  EXPECT_THAT(auth.started->auth, ElementsAre("LOGIN"));
  // Two prompts are answered, then a last call with more unset and no challenge text closes the
  // exchange.
  EXPECT_THAT(auth.calls, ElementsAre("Username:|more", "Password:|more", "|done"));

  auto s = Session("login");
  EXPECT_THAT(s.commands.front(), "EHLO localhost");
  EXPECT_TRUE(s.authenticated);
  ASSERT_EQ(s.messages.size(), 1u);
  // The parameters after the address depend on what the server offered after EHLO.
  // SeveralRecipientsWithoutAuth shows the line without them.
  EXPECT_EQ(s.messages[0].mail_from, "FROM:<" + user_ + "> BODY=8BITMIME SMTPUTF8");
  EXPECT_THAT(s.messages[0].rcpt, ElementsAre("TO:<admin@example.test>"));
  EXPECT_EQ(s.commands.back(), "QUIT");
}

// With the user name sent up front the server has no need to ask for it, so the first recorded
// challenge is the password prompt.
TEST_F(SendMailTest, InitialResponse) {
  RecordingAuth auth(user_, password_);
  auth.initial = user_;
  auto st = SendMail(Addr("127.0.0.1", "LOGIN"), &auth, user_, to_, Msg("initial-response"));
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_THAT(auth.calls, ElementsAre("Password:|more", "|done"));
  auto s = Session("login");
  // Command 0 is EHLO, so AUTH is at 1, with the initial response in base64 on the same line.
  EXPECT_EQ(s.commands.at(1), "AUTH LOGIN " + Base64Encode(user_));
  EXPECT_TRUE(s.authenticated);
}

// A null Auth means sending without logging in. One message carries both recipients, each with its
// own RCPT, in the order given.
TEST_F(SendMailTest, SeveralRecipientsWithoutAuth) {
  std::vector<std::string> to = {"a@example.test", "b@example.test"};
  auto st = SendMail(Addr("127.0.0.1", "NOAUTH"), nullptr, "from@example.test", to,
                     Msg("several-recipients"));
  ASSERT_TRUE(st.ok()) << st.error().text();
  auto s = Session("noauth");
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].mail_from, "FROM:<from@example.test>");  // no 8BITMIME offered
  EXPECT_THAT(s.messages[0].rcpt, ElementsAre("TO:<a@example.test>", "TO:<b@example.test>"));
}

// Credentials were given but the EHLO reply offers no AUTH: the call fails before Start is asked,
// and no mail goes out unauthenticated.
TEST_F(SendMailTest, NoAuthOfferedAfterEhlo) {
  RecordingAuth auth(user_, password_);
  auto st = SendMail(Addr("127.0.0.1", "NOAUTH"), &auth, user_, to_, Msg("no-auth"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "smtp: server doesn't support AUTH");
  EXPECT_FALSE(auth.started.has_value());
  EXPECT_THAT(Session("noauth").messages, IsEmpty());
}

// Unlike a server that answers EHLO without AUTH, one that knows just HELO lists no extensions at
// all. The mail is then sent without logging in, and the full command list proves that no AUTH
// went out.
TEST_F(SendMailTest, HeloFallbackSendsNoCredentials) {
  RecordingAuth auth(user_, password_);
  auto st = SendMail(Addr("127.0.0.1", "HELO"), &auth, user_, to_, Msg("helo-fallback"));
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_FALSE(auth.started.has_value());
  auto s = Session("helo");
  EXPECT_THAT(s.commands,
              ElementsAre("EHLO localhost", "HELO localhost", "MAIL FROM:<" + user_ + ">",
                          "RCPT TO:<admin@example.test>", "DATA", "QUIT"));
  EXPECT_EQ(s.messages.size(), 1u);
}

// SSL_CERT_FILE replaces OpenSSL's default CA file, so it must be set before SendMail connects for
// the test certificate to verify.
TEST_F(SendMailTest, StartTlsWithTrustedCertificate) {
  ::setenv("SSL_CERT_FILE", SmtpSetting("SMTP_CA_FILE").c_str(), 1);
  RecordingAuth auth(user_, password_);
  auto st = SendMail(Addr("localhost", "STARTTLS"), &auth, user_, to_, Msg("starttls"));
  ASSERT_TRUE(st.ok()) << st.error().text();
  ASSERT_TRUE(auth.started.has_value());
  EXPECT_TRUE(auth.started->tls);
  EXPECT_EQ(auth.started->name, "localhost");
  auto s = Session("starttls");
  EXPECT_TRUE(s.tls);
  EXPECT_EQ(s.sni, "localhost");
  EXPECT_TRUE(s.authenticated);
  // EHLO is said again under TLS, where the server first offers AUTH.
  EXPECT_THAT(std::vector(s.commands.begin(), s.commands.begin() + 4),
              ElementsAre("EHLO localhost", "STARTTLS", "EHLO localhost", "AUTH LOGIN"));
  EXPECT_EQ(s.messages.size(), 1u);
}

TEST_F(SendMailTest, StartTlsRefusesCertificates) {
  ::setenv("SSL_CERT_FILE", SmtpSetting("SMTP_CA_FILE").c_str(), 1);
  struct Case {
    std::string host, behaviour, want;
  } cases[] = {
      {"localhost", "STARTTLS_UNTRUSTED", "certificate verify failed"},
      // The trusted certificate names localhost, not the address.
      {"127.0.0.1", "STARTTLS", "certificate verify failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.behaviour);
    // A mark for each case, so the wait below matches the session opened in this pass.
    auto mark = testsupport::MarkSmtp();
    RecordingAuth auth(user_, password_);
    auto st = SendMail(Addr(c.host, c.behaviour), &auth, user_, to_, Msg("bad-certificate"));
    ASSERT_FALSE(st.ok());
    EXPECT_THAT(st.error().text(), HasSubstr(c.want));
    EXPECT_FALSE(auth.started.has_value());
    std::string behaviour = c.behaviour == "STARTTLS" ? "starttls" : "starttls_untrusted";
    auto s = testsupport::WaitSmtpSession(mark, [&](auto& s) { return s.behaviour == behaviour; });
    ASSERT_TRUE(s.has_value());
    // The server saw no finished handshake and nothing after STARTTLS, so neither credentials nor
    // mail followed in plain text.
    EXPECT_FALSE(s->tls);
    EXPECT_THAT(s->commands, ElementsAre("EHLO localhost", "STARTTLS"));
  }
}

// The mechanism's own error is what the caller gets, while the server sees the exchange cancelled
// and an orderly QUIT.
TEST_F(SendMailTest, FailingAuthIsCancelled) {
  RecordingAuth auth(user_, password_);
  auto st = SendMail(Addr("127.0.0.1", "USER_NAME"), &auth, user_, to_, Msg("cancelled"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "no answer to User Name:");
  auto s = Session("user_name");
  EXPECT_TRUE(s.cancelled);
  EXPECT_THAT(s.auth, IsEmpty());
  EXPECT_EQ(s.commands.back(), "QUIT");
}

// Start runs before the AUTH command is written, so its error leaves just EHLO and QUIT in the
// session.
TEST_F(SendMailTest, StartErrorQuitsBeforeAuth) {
  RecordingAuth auth(user_, password_);
  auth.start_error = "not on this connection";
  auto st = SendMail(Addr("127.0.0.1", "LOGIN"), &auth, user_, to_, Msg("start-error"));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "not on this connection");
  EXPECT_THAT(Session("login").commands, ElementsAre("EHLO localhost", "QUIT"));
}

TEST_F(SendMailTest, RefusalsCarryTheServersReply) {
  struct Case {
    std::string behaviour;
    std::vector<std::string> to;
    // The reply text is compared whole. A reply of several lines is joined with "\n" and keeps its
    // code on the first line only, as in the BUSY case.
    std::string want;
  } cases[] = {
      {"REFUSE", {"admin@example.test"}, "535 5.7.8 Authentication credentials invalid"},
      {"NOAUTH", {""}, "501 5.1.3 Bad recipient address syntax"},
      {"BUSY", {"admin@example.test"}, "554 5.3.2 localhost is busy\n5.3.2 try again later"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    RecordingAuth auth(user_, password_);
    // With credentials, the NOAUTH server would end the call with the client's "doesn't support
    // AUTH" error before any RCPT was sent.
    Auth* a = c.behaviour == "NOAUTH" ? nullptr : &auth;  // a refusal of the recipient
    auto st = SendMail(Addr("127.0.0.1", c.behaviour), a, user_, c.to, Msg("refusal"));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), c.want);
  }
}

// Covers CRLF in the sender, a bare LF inside a recipient and a bare CR at its end: either
// character alone is enough for a refusal.
TEST_F(SendMailTest, LineBreaksInAddressesRefusedBeforeConnecting) {
  struct Case {
    std::string from, to;
  } cases[] = {
      {"a@example.test\r\nRCPT TO:<b@example.test>", "c@example.test"},
      {"a@example.test", "c@example.test\nDATA"},
      {"a@example.test", "c@example.test\r"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> to = {c.to};
    auto st = SendMail(Addr("127.0.0.1", "NOAUTH"), nullptr, c.from, to, Msg("crlf"));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "smtp: A line must not contain CR or LF");
  }
  // A mail that does go out shows the server was there all along, and nothing came before it.
  std::vector<std::string> to = {"c@example.test"};
  ASSERT_TRUE(
      SendMail(Addr("127.0.0.1", "NOAUTH"), nullptr, "a@example.test", to, Msg("crlf")).ok());
  // Waits until the good mail's session is recorded. Without it the count below could be taken too
  // early.
  Session("noauth");
  EXPECT_EQ(testsupport::SmtpSessions(mark_, "noauth").size(), 1u);
}

TEST_F(SendMailTest, SlowServersTimeOut) {
  // One that never answers, and one whose reply trickles in without end: the limit holds
  // for the whole reply, not for each piece of it.
  for (std::string behaviour : {"silent", "trickle"}) {
    SCOPED_TRACE(behaviour);
    auto mark = testsupport::MarkSmtp();
    std::string port =
        SmtpSetting("SMTP_PORT_" + std::string(behaviour == "silent" ? "SILENT" : "TRICKLE"));
    // The last argument is the time limit, and the expected error text repeats it.
    auto st = SendMail("127.0.0.1:" + port, nullptr, "a@example.test", to_, Msg("slow"),
                       std::chrono::milliseconds(400));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "smtp: read reply: no answer within 400ms");
    // The client has hung up.
    EXPECT_TRUE(
        testsupport::WaitSmtpSession(mark, [&](auto& s) { return s.behaviour == behaviour; }));
  }
}

TEST_F(SendMailTest, BadAddresses) {
  // In turn: no port, an empty port, an empty host, and an IPv6 address without brackets, where
  // the colon before the port cannot be told from the others.
  for (std::string addr : {"127.0.0.1", "127.0.0.1:", ":25", "::1:25"}) {
    auto st = SendMail(addr, nullptr, "a@example.test", to_, Msg("bad-address"));
    EXPECT_FALSE(st.ok()) << addr;
  }
}

}  // namespace
}  // namespace platform::smtp

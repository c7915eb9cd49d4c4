// The sender against the local test SMTP server (scripts/smtp-server.py).
#include "internal/services/mailer/mailer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/services/env/env.h"
#include "test/smtp/smtp.h"

namespace services::mailer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::SmtpSetting;

// Fills a settings object in memory, so that the tests go through Init and its trimming as the
// program does.
std::unique_ptr<services::env::env> Settings(std::string host, std::string port, std::string user,
                                             std::string password) {
  auto e = std::make_unique<services::env::env>();
  e->set("SMTP_HOST", host);
  e->set("SMTP_PORT", port);
  e->set("SMTP_USER", user);
  e->set("SMTP_PASSWORD", password);
  return e;
}

// The cast is to a reference, so a sender of another class throws std::bad_cast and fails the test
// instead of giving a null pointer.
const mailer& AsMailer(const std::unique_ptr<interfaces::IMailer>& m) {
  return dynamic_cast<const mailer&>(*m);
}

TEST(MailerInit, TrimsAndSwitchesOffWhenASettingIsEmpty) {
  // The first row has blanks, a tab and a no-break space (U+00A0) around its values. Each other
  // row empties one setting, two of them with nothing but white space, so every setting is shown
  // to switch mail off by itself.
  struct Case {
    std::string host, port, user, password;
    bool enabled;
  } cases[] = {
      {" smtp.example.test\t", " 587 ", "\u00a0me@example.test ", " pw ", true},
      {"", "587", "me@example.test", "pw", false},
      {"smtp.example.test", " ", "me@example.test", "pw", false},
      {"smtp.example.test", "587", "\t\r\n", "pw", false},
      {"smtp.example.test", "587", "me@example.test", "", false},
  };
  for (const auto& c : cases) {
    // The settings object is gone at the end of this statement; the sender can still be read below
    // because it holds its own strings.
    auto m = Init(*Settings(c.host, c.port, c.user, c.password));
    const mailer& got = AsMailer(m);
    EXPECT_EQ(got.isEnabled, c.enabled) << c.host << "|" << c.port << "|" << c.user;
    if (c.enabled) {
      EXPECT_EQ(got.host, "smtp.example.test");
      EXPECT_EQ(got.port, "587");
      EXPECT_EQ(got.user, "me@example.test");
      EXPECT_EQ(got.password, "pw");
    } else {
      EXPECT_EQ(got.host + got.port + got.user + got.password, "");
      // Off: success at once, nothing is dialled.
      EXPECT_TRUE(m->Send("admin@example.test", "s", "t").ok());
    }
  }
}

// Sends real mails to the test server and then looks at what the server recorded. Each test gets a
// new fixture, and mark_, taken before the mail is sent, is handed to the waits as their starting
// point.
class MailerSend : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp returns at once and the test body does not run, so without a server these
    // tests neither fail nor send.
    if (SmtpSetting("SMTP_PORT").empty()) GTEST_SKIP() << "no test SMTP server";
    mark_ = testsupport::MarkSmtp();
  }
  // The behaviour picks the server's port: "LOGIN" reads the setting SMTP_PORT_LOGIN.
  std::unique_ptr<interfaces::IMailer> Mailer(const std::string& host,
                                              const std::string& behaviour) {
    return Init(*Settings(host, SmtpSetting("SMTP_PORT_" + behaviour), user_, password_));
  }
  // Takes the name as the server records it, in lower case, unlike the upper-case suffix that
  // Mailer takes. A missing session is reported and an empty one returned, so the caller's checks
  // still run without reading an empty optional.
  testsupport::SmtpSession Session(const std::string& behaviour) {
    auto s = testsupport::WaitSmtpSession(mark_,
                                          [&](const auto& s) { return s.behaviour == behaviour; });
    EXPECT_TRUE(s.has_value()) << "no session on " << behaviour;
    return s.value_or(testsupport::SmtpSession{});
  }

  std::string user_ = SmtpSetting("SMTP_USER");
  std::string password_ = SmtpSetting("SMTP_PASSWORD");
  testsupport::SmtpMark mark_;
};

TEST_F(MailerSend, MessageBytesAsReceived) {
  auto m = Mailer("  127.0.0.1 ", "LOGIN");
  std::string to = "admin+bytes@example.test";
  std::string subject = "Ошибка на сайте example.test";
  // Mixes a CR LF, bare line feeds and lines that begin with dots, the places where the bytes sent
  // differ from the text given.
  std::string text = "Код: 500\r\nТекст: bare\nfeed\n.dot line\n..two\nend.";
  auto st = m->Send(to, subject, text);
  ASSERT_TRUE(st.ok()) << st.error().text();

  // The recipient is used in this test alone, so its header line picks out the right message.
  auto msg = testsupport::WaitSmtpMessage(mark_, "To: " + to + "\r\n");
  ASSERT_TRUE(msg.has_value());
  // The data is compared as it travels: bare line feeds have become CR LF, and a line that begins
  // with a dot has one more, as SMTP requires, so "..two" arrives as "...two". The dot that ends
  // "end." is not doubled.
  EXPECT_EQ(msg->data,
            "To: admin+bytes@example.test\r\n"
            "From: " +
                user_ +
                "\r\n"
                "Subject: Ошибка на сайте example.test\r\n"
                "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                "\r\n"
                "Код: 500\r\n"
                "Текст: bare\r\n"
                "feed\r\n"
                "..dot line\r\n"
                "...two\r\n"
                "end.\r\n");
  // The subject and the text hold raw UTF-8; SMTPUTF8 announces it for the headers and 8BITMIME
  // for the body.
  EXPECT_EQ(msg->mail_from, "FROM:<" + user_ + "> BODY=8BITMIME SMTPUTF8");
  EXPECT_THAT(msg->rcpt, ElementsAre("TO:<" + to + ">"));
  EXPECT_THAT(Session("login").auth, ElementsAre(user_, password_));
}

TEST_F(MailerSend, LoginChallenges) {
  struct Case {
    std::string behaviour, session;
  } cases[] = {{"LOGIN", "login"}, {"PASSWORD_BLANKS", "password_blanks"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // A new mark for each round keeps the wait from starting at the round before.
    mark_ = testsupport::MarkSmtp();
    auto st = Mailer("localhost", c.behaviour)->Send("admin@example.test", "login", "text");
    ASSERT_TRUE(st.ok()) << st.error().text();
    auto s = Session(c.session);
    EXPECT_THAT(s.auth, ElementsAre(user_, password_));
    EXPECT_TRUE(s.authenticated);
    EXPECT_EQ(s.messages.size(), 1u);
  }
}

// An error from Next has to end the exchange in order: the client sends "*" to cancel, then QUIT,
// and Send returns the error of Next unchanged. The server must have received neither the user
// name nor the password.
TEST_F(MailerSend, UnexpectedChallengeIsCancelled) {
  auto st = Mailer("127.0.0.1", "USER_NAME")->Send("admin@example.test", "cancel", "text");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "unexpected server challenge: user name");
  auto s = Session("user_name");
  EXPECT_TRUE(s.cancelled);
  EXPECT_THAT(s.auth, IsEmpty());
  EXPECT_THAT(std::vector(s.commands.end() - 3, s.commands.end()),
              ElementsAre("AUTH LOGIN", "*", "QUIT"));
}

TEST_F(MailerSend, RefusedLogin) {
  auto st = Mailer("127.0.0.1", "REFUSE")->Send("admin@example.test", "refused", "text");
  ASSERT_FALSE(st.ok());
  // The server's reply comes back whole, with its code, so the caller sees the reason for the
  // refusal.
  EXPECT_EQ(st.error().text(), "535 5.7.8 Authentication credentials invalid");
  EXPECT_THAT(Session("refuse").messages, IsEmpty());
}

// Send does not check the recipient itself; an empty one goes to the server, whose refusal becomes
// the error.
TEST_F(MailerSend, EmptyRecipientRefusedByServer) {
  auto st = Mailer("127.0.0.1", "LOGIN")->Send("", "empty recipient", "text");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "501 5.1.3 Bad recipient address syntax");
}

// The environment variable names the test authority's certificate for OpenSSL, and it has to be
// set before the connection is made.
TEST_F(MailerSend, StartTlsBeforeLogin) {
  ::setenv("SSL_CERT_FILE", SmtpSetting("SMTP_CA_FILE").c_str(), 1);
  auto st = Mailer("localhost", "STARTTLS")->Send("admin@example.test", "tls", "text");
  ASSERT_TRUE(st.ok()) << st.error().text();
  auto s = Session("starttls");
  // This needs its own check: the host is "localhost", where Start would allow the login without
  // TLS too, so a successful mail alone would not prove that the connection was encrypted.
  EXPECT_TRUE(s.tls);
  EXPECT_THAT(s.auth, ElementsAre(user_, password_));
  EXPECT_EQ(s.messages.size(), 1u);
}

}  // namespace
}  // namespace services::mailer

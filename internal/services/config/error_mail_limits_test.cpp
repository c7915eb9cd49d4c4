// The bounds of error mail in the running server, with the local SMTP server: the same
// error once per window, the count of errors not mailed, a mail server that never
// answers, and internal errors on standard error when they are not mailed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/smtp/smtp.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::HttpRequest;

testsupport::ServerOptions Options(const std::string& db, const std::string& recipient) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  for (const char* key : {"SMTP_HOST", "SMTP_PORT", "SMTP_USER", "SMTP_PASSWORD"})
    o.settings[key] = testsupport::SmtpSetting(key);
  o.settings["ADMIN_EMAIL"] = recipient;
  o.settings["SITE_DOMAIN"] = "blog.test";
  o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/templates";
  return o;
}

// The texts of the mails to `to` after mark, once no new one has come for `quiet`.
std::vector<std::string> MailsTo(
    const testsupport::SmtpMark& mark, const std::string& to,
    std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) {
  std::vector<std::string> texts;
  for (size_t seen = SIZE_MAX; seen != texts.size();) {
    seen = texts.size();
    std::this_thread::sleep_for(quiet);
    texts.clear();
    for (const auto& s : testsupport::SmtpSessions(mark, "plain"))
      for (const auto& m : s.messages)
        if (m.data.find("To: " + to + "\r\n") != std::string::npos)
          texts.push_back(m.data.substr(m.data.find("\r\n\r\n") + 4));
  }
  return texts;
}

size_t Lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

const HttpRequest kPost{"POST", "/", {}, ""};                               // 405
const HttpRequest kBad{"POST", "/", {{"Transfer-Encoding", "gzip"}}, "a"};  // 400

TEST(ErrorMailLimits, TheSameErrorOncePerWindowThenTheCountInTheNextMail) {
  const std::string to = "owner-repeat@example.org";
  auto o = Options("korvanta_test", to);
  o.settings["MAIL_REPEAT_SECONDS"] = "6";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  auto mark = testsupport::MarkSmtp();
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  // Another error goes out at once and reports the four held back.
  EXPECT_EQ(testsupport::Send(server.port(), kBad).status, 400);
  ASSERT_LT(Clock::now() - start, std::chrono::seconds(5)) << "too slow to tell the window";
  auto mails = MailsTo(mark, to);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0], "Код: 405\r\nТекст: Method Not Allowed\r\n");
  EXPECT_EQ(mails[1],
            "Код: 400\r\nТекст: Bad Request\r\n"
            "Не отправлено писем об ошибках: 4\r\n");

  // After the window the same error is mailed again, with nothing held back since.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(6500));
  mark = testsupport::MarkSmtp();
  EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  mails = MailsTo(mark, to);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0], "Код: 405\r\nТекст: Method Not Allowed\r\n");
  EXPECT_EQ(server.Stderr(), "");
}

TEST(ErrorMailLimits, ZeroMailsEveryError) {
  const std::string to = "owner-every@example.org";
  auto o = Options("korvanta_test", to);
  o.settings["MAIL_REPEAT_SECONDS"] = "0";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto mark = testsupport::MarkSmtp();
  for (int i = 0; i < 25; ++i) EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  EXPECT_EQ(MailsTo(mark, to).size(), 25u);
}

// A mail server that accepts and never answers: the first error waits for the
// client's time limit, the errors of the next minute wait for nothing, and the
// failure is one line; an internal error held back meanwhile is one line per text.
TEST(ErrorMailLimits, ASilentMailServerIsWaitedForOnce) {
  const std::string db = "korvanta_mail_silent";
  testsupport::FreshDatabase(db);
  auto o = Options(db, "owner-silent@example.org");
  o.settings["SMTP_PORT"] = testsupport::SmtpSetting("SMTP_PORT_SILENT");
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  auto start = Clock::now();
  EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(25));
  EXPECT_EQ(Lines(server.Stderr()), 1u) << server.Stderr();
  EXPECT_NE(server.Stderr().find("smtp"), std::string::npos) << server.Stderr();

  testsupport::Sql(db, "DROP TABLE article;");
  start = Clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
    EXPECT_EQ(testsupport::Send(server.port(), kBad).status, 400);
    EXPECT_EQ(testsupport::Get(server.port(), "/").status, 500);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  std::string err = server.Stderr();
  EXPECT_EQ(Lines(err), 2u) << err;
  EXPECT_NE(err.find("internal error: Table 'korvanta_mail_silent.article' doesn't exist"),
            std::string::npos)
      << err;
}

// A mail server whose greeting is no reply, with a terminal escape and a bell in it:
// the failure is one line on standard error with those bytes escaped.
TEST(ErrorMailLimits, AGarbledReplyIsLoggedEscaped) {
  auto o = Options("korvanta_test", "owner-garbled@example.org");
  o.settings["SMTP_PORT"] = testsupport::SmtpSetting("SMTP_PORT_GARBLED");
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  std::string err = server.Stderr();
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find(R"(smtp: malformed reply: 2x0 \x1b[2J\x07garbled)"), std::string::npos) << err;
  EXPECT_EQ(err.find_first_of("\x1b\x07\r"), std::string::npos) << err;
}

TEST(ErrorMailLimits, MailOffWritesAnInternalErrorOnceAMinute) {
  const std::string db = "korvanta_mail_off_log";
  testsupport::FreshDatabase(db);
  auto o = Options(db, "owner-off-log@example.org");
  o.settings["SMTP_PASSWORD"] = "";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  EXPECT_EQ(testsupport::Send(server.port(), kPost).status, 405);
  EXPECT_EQ(server.Stderr(), "");  // only internal errors are written
  testsupport::Sql(db, "DROP TABLE article_tag; DROP TABLE article; DROP TABLE tag;");
  for (const char* path : {"/", "/", "/tag/news", "/tag/news", "/"})
    EXPECT_EQ(testsupport::Get(server.port(), path).status, 500) << path;
  std::string err = server.Stderr();
  EXPECT_EQ(Lines(err), 2u) << err;  // one line per text
  EXPECT_NE(err.find("internal error: Table 'korvanta_mail_off_log.article' doesn't exist"),
            std::string::npos)
      << err;
}

}  // namespace

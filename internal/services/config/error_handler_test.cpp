// Error pages and error mail of the running server, with the local SMTP server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/smtp/smtp.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;

// KORVANTA_SOURCE_DIR must be set, since a std::string cannot be built from a null pointer.
std::string Source() { return std::getenv("KORVANTA_SOURCE_DIR"); }

testsupport::ServerOptions Options(const std::string& db, const std::string& recipient,
                                   const std::string& templates) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  // The host has a blank on each side, so the tests that expect a mail also depend on the server
  // accepting a setting with blanks around it.
  o.settings["SMTP_HOST"] = " " + testsupport::SmtpSetting("SMTP_HOST") + " ";
  o.settings["SMTP_PORT"] = testsupport::SmtpSetting("SMTP_PORT");
  o.settings["SMTP_USER"] = testsupport::SmtpSetting("SMTP_USER");
  o.settings["SMTP_PASSWORD"] = testsupport::SmtpSetting("SMTP_PASSWORD");
  o.settings["ADMIN_EMAIL"] = recipient;
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  // SiteDomain prefers this setting to the machine's host name, so the mail's subject is the same
  // on every machine and can be compared in full.
  o.settings["SITE_DOMAIN"] = "blog.test";
  o.templates_dir = templates;
  return o;
}

// The mail sent to recipient after mark, if any arrives within `wait`.
std::optional<testsupport::SmtpMessage> MailTo(const testsupport::SmtpMark& mark,
                                               const std::string& recipient,
                                               std::chrono::milliseconds wait) {
  auto s = testsupport::WaitSmtpSession(
      mark,
      [&](const testsupport::SmtpSession& s) {
        // Looks for the recipient as a substring, so any characters around the address in the
        // recorded RCPT do not matter.
        for (const auto& m : s.messages)
          for (const auto& r : m.rcpt)
            if (r.find(recipient) != std::string::npos) return true;
        return false;
      },
      wait);
  // No session matched within the wait. The tests read this as "no mail was sent".
  if (!s) return std::nullopt;
  return s->messages.front();
}

// Runs one server through a not-found page, three refused requests and a database error, and
// checks status, page and mail for each. The three refusals differ in code and text, so the limit
// on repeated errors does not hold back any of their mails.
TEST(ErrorHandler, PagesStatusesAndMails) {
  const std::string db = "korvanta_errors";
  testsupport::FreshDatabase(db);
  const std::string to = "owner-errors@example.org";
  testsupport::ServerProcess server(
      Options(db, to, Source() + "/internal/services/handler/testdata/templates"));
  ASSERT_TRUE(server.running()) << server.Stderr();

  struct Case {
    const char* name;
    HttpRequest request;
    int status;
    const char* page;  // what the error page shows
    const char* mail;  // the mail's text, nullptr for none
  } cases[] = {
      {"not found", {"GET", "/no/such/page", {}, ""}, 404, "error=404|", nullptr},
      {"405",
       {"POST", "/", {}, ""},
       405,
       "error=405|Метод не поддерживается|",
       "Код: 405\r\nТекст: Method Not Allowed"},
      {"422",
       {"POST",
        "/admin/tag/add",
        {testsupport::BasicAuth("admin", "secret"), {"Content-Type", "text/plain"}},
        "x"},
       422,
       "error=422|Неверный запрос|",
       "Код: 422\r\nТекст: Unprocessable Entity"},
      {"413",
       {"POST",
        "/admin/tag/add",
        {testsupport::BasicAuth("admin", "secret")},
        std::string(5 * 1024 * 1024, 'a')},
       413,
       "error=413|Слишком большой запрос|",
       "Код: 413\r\nТекст: Request Entity Too Large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mark for each case: the recipient stays the same, so an older mark would let the mail
    // of an earlier case match.
    auto mark = testsupport::MarkSmtp();
    HttpResponse r = testsupport::Send(server.port(), c.request);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.body.find(c.page), std::string::npos) << r.body;
    // An expected mail gets up to 10 seconds to arrive. That none comes can only be shown by
    // waiting, so that case uses a shorter 1.5 seconds.
    auto mail = MailTo(mark, to, std::chrono::milliseconds(c.mail ? 10000 : 1500));
    if (!c.mail) {
      EXPECT_FALSE(mail.has_value());
      continue;
    }
    ASSERT_TRUE(mail.has_value());
    // Compares the whole message, so an added line fails the test as well. The handler would add
    // one with the number of unsent mails if an earlier error had been held back; the 404 before
    // these cases adds nothing, because the handler never asks the limiter about it.
    EXPECT_EQ(mail->data, "To: " + to + "\r\nFrom: " + testsupport::SmtpSetting("SMTP_USER") +
                              "\r\nSubject: Ошибка на сайте blog.test\r\n"
                              "Content-Type: text/plain; charset=\"UTF-8\"\r\n\r\n" +
                              c.mail + "\r\n");
  }

  // A database error: the client's own text reaches the mail.
  testsupport::Sql(db, "DROP TABLE article;");
  // Marked after the table is dropped and before the request, so the mail found belongs to the
  // database error.
  auto mark = testsupport::MarkSmtp();
  auto r = testsupport::Get(server.port(), "/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("error=500|Внутренняя ошибка|"), std::string::npos) << r.body;
  auto mail = MailTo(mark, to, std::chrono::seconds(10));
  ASSERT_TRUE(mail.has_value());
  EXPECT_NE(mail->data.find("Код: 500\r\nТекст: Table 'korvanta_errors.article' doesn't exist"),
            std::string::npos)
      << mail->data;
  // The handler logs an internal error only when it was not mailed. This one was, and no mail
  // failed, so nothing is written.
  EXPECT_EQ(server.Stderr(), "");
}

// The site's own error page names what happened, for every status a request can
// meet, and the not-found page alone is not mailed.
TEST(ErrorHandler, TheRealPagesNameEachStatus) {
  const std::string db = "korvanta_error_pages";
  testsupport::FreshDatabase(db);
  const std::string to = "owner-error-pages@example.org";
  auto o = Options(db, to, "");
  // Shortens the wait for a complete request head to one second, so the 408 case does not have to
  // sit through a longer limit.
  o.settings["HTTP_HEADER_TIMEOUT"] = "1";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  struct Case {
    const char* name;
    HttpRequest request;
    int status;
    const char* title;
    bool mailed;
  } cases[] = {
      {"bad framing",
       {"GET", "/", {{"Transfer-Encoding", "gzip"}}, ""},
       400,
       "Неверный запрос",
       true},
      {"no such page", {"GET", "/no/such/page", {}, ""}, 404, "Страница не найдена", false},
      {"method", {"POST", "/", {}, ""}, 405, "Метод не поддерживается", true},
      {"head never ends", {}, 408, "Время ожидания запроса истекло", true},
      // Bodies are read only for a route that takes one, and past its guards.
      {"body too large",
       {"POST",
        "/admin/tag/add",
        {testsupport::BasicAuth("admin", "secret")},
        std::string(5 * 1024 * 1024, 'a')},
       413,
       "Слишком большой запрос",
       true},
      {"head too large",
       {"GET", "/", {{"X-Filler", std::string(64 * 1024, 'h')}}, ""},
       431,
       "Слишком большие заголовки запроса",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mark = testsupport::MarkSmtp();
    // The raw text lacks the empty line that ends a request head, so the server waits for more
    // until its header timeout. That is why this case leaves its request empty in the table. The
    // name is compared as a string_view, by its characters and not by pointer.
    HttpResponse r = std::string_view(c.name) == "head never ends"
                         ? testsupport::SendRaw(server.port(), "GET / HTTP/1.1\r\nHost: a\r\n")
                         : testsupport::Send(server.port(), c.request);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.body.find("<p class=\"error-page__code\">" + std::to_string(c.status) + "</p>"),
              std::string::npos)
        << r.body;
    EXPECT_NE(r.body.find("<h1 class=\"page-title\">" + std::string(c.title) + "</h1>"),
              std::string::npos)
        << r.body;
    // None of these statuses may fall back to the internal-error page, whose title and text both
    // begin with these words.
    EXPECT_EQ(r.body.find("Внутренняя ошибка"), std::string::npos);
    EXPECT_EQ(MailTo(mark, to, std::chrono::milliseconds(c.mailed ? 10000 : 1500)).has_value(),
              c.mailed);
  }

  // Comes after the loop because the front page cannot be served once its table is gone.
  testsupport::Sql(db, "DROP TABLE article;");
  auto r = testsupport::Get(server.port(), "/");
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("<h1 class=\"page-title\">Внутренняя ошибка</h1>"), std::string::npos)
      << r.body;
}

// The template folder has no error template, so the handler's own Render fails. The mail still
// arrives because the handler sends it before it renders, and the server then answers with its
// plain text.
TEST(ErrorHandler, MissingErrorTemplateGivesPlain500AfterTheMail) {
  const std::string to = "owner-notemplate@example.org";
  testsupport::ServerProcess server(Options(
      "korvanta_test", to, Source() + "/internal/services/config/testdata/no_error_template"));
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto mark = testsupport::MarkSmtp();
  auto r = testsupport::PostForm(server.port(), "/", "");
  // The handler had already set 405 for this POST; the failed render replaces it with 500.
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "Internal Server Error");
  EXPECT_TRUE(MailTo(mark, to, std::chrono::seconds(10)).has_value());
}

// The mail server refuses the login. MailError prints the failure and still returns true, so the
// handler writes no second line about the error, and the visitor gets the usual 405 page.
TEST(ErrorHandler, FailedMailIsOneLogLineAndThePageStays) {
  const std::string to = "owner-refused@example.org";
  auto o = Options("korvanta_test", to, Source() + "/internal/services/handler/testdata/templates");
  o.settings["SMTP_PORT"] = testsupport::SmtpSetting("SMTP_PORT_REFUSE");
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto r = testsupport::PostForm(server.port(), "/", "");
  EXPECT_EQ(r.status, 405);
  EXPECT_NE(r.body.find("error=405|"), std::string::npos);
  std::string err = server.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // 535 is the SMTP reply code for failed authentication, so the logged line carries the mail
  // server's own answer.
  EXPECT_NE(err.find("535"), std::string::npos) << err;
}

TEST(ErrorHandler, MailOffSendsAndLogsNothing) {
  const std::string to = "owner-off@example.org";
  auto o = Options("korvanta_test", to, Source() + "/internal/services/handler/testdata/templates");
  // A password of blanks only must count as unset, which turns mail off.
  o.settings["SMTP_PASSWORD"] = "  ";
  testsupport::ServerProcess server(o);
  auto mark = testsupport::MarkSmtp();
  auto r = testsupport::PostForm(server.port(), "/", "");
  EXPECT_EQ(r.status, 405);
  EXPECT_FALSE(MailTo(mark, to, std::chrono::milliseconds(1500)).has_value());
  // With mail off MailError returns false, but the handler then logs only errors with code 500, so
  // a 405 leaves no trace.
  EXPECT_EQ(server.Stderr(), "");
}

}  // namespace

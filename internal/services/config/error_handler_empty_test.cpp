// The error handler inside a server of its own, for errors that no page of the
// blog produces on purpose, such as one whose text is empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "internal/services/config/engine.h"
#include "internal/services/config/error_handler.h"
#include "internal/services/env/env.h"
#include "internal/services/mailer/mailer.h"
#include "platform/http/server.h"
#include "test/server/http_client.h"
#include "test/smtp/smtp.h"

namespace services::config {
namespace {

// Only the settings and the mail sender are reached by the error handler.
class MailOnlyApp final : public interfaces::IApp {
 public:
  // Fills the settings before mailer::Init, which is handed them. Each test passes a recipient of
  // its own, so its mails can be told apart by the To header.
  explicit MailOnlyApp(const std::string& recipient) {
    env_.set("SMTP_HOST", testsupport::SmtpSetting("SMTP_HOST"));
    env_.set("SMTP_PORT", testsupport::SmtpSetting("SMTP_PORT"));
    env_.set("SMTP_USER", testsupport::SmtpSetting("SMTP_USER"));
    env_.set("SMTP_PASSWORD", testsupport::SmtpSetting("SMTP_PASSWORD"));
    env_.set("ADMIN_EMAIL", recipient);
    env_.set("SITE_DOMAIN", "blog.test");
    mailer_ = mailer::Init(env_);
  }
  interfaces::IArticleRepository& GetArticleRepository() const override { throw Unused(); }
  interfaces::IArticleTagRepository& GetArticleTagRepository() const override { throw Unused(); }
  interfaces::ICache& GetCacheService() const override { throw Unused(); }
  platform::sql::Pool& GetDBService() const override { throw Unused(); }
  const interfaces::IEnv& GetEnvService() const override { return env_; }
  platform::http::Server& GetWebServer() const override { throw Unused(); }
  const interfaces::IMailer& GetMailerService() const override { return *mailer_; }
  interfaces::ITagRepository& GetTagRepository() const override { throw Unused(); }
  interfaces::ITransactor& GetTransactor() const override { throw Unused(); }
  interfaces::ISiteState& GetSiteStateService() const override { throw Unused(); }
  interfaces::ISearchRepository& GetSearchRepository() const override { throw Unused(); }

 private:
  // The getters that throw this return references and have no object to refer to, so a call to one
  // ends in an exception.
  static std::logic_error Unused() { return std::logic_error("not used by the error handler"); }
  // Declared before mailer_, so it is destroyed after it and outlives anything the mailer refers
  // to in it.
  env::env env_;
  std::unique_ptr<interfaces::IMailer> mailer_;
};

// Both routes fail with 500, but the handler skips mailing and logging when the error's text is
// empty. The request to /text comes second and does send a mail, which gives the test something to
// wait for before it counts.
TEST(ErrorHandler, EmptyTextShowsTheInternalErrorPageWithoutMail) {
  const std::string to = "owner-empty@example.org";
  MailOnlyApp app(to);
  platform::http::Config cfg;
  cfg.disable_startup_message = true;
  cfg.views = initEngine(app.GetEnvService(), std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                                                  "/internal/services/handler/testdata/templates");
  // The handler keeps a reference to app, so app is declared before the server and destroyed after
  // it.
  cfg.error_handler = initErrorHandler(app);
  platform::http::Server server(std::move(cfg));
  server.Get("/empty",
             [](platform::http::Ctx&) -> platform::Status { return platform::Error(""); });
  server.Get("/text", [](platform::http::Ctx&) -> platform::Status {
    return platform::Error("the disk is on fire");
  });
  auto port = server.StartForTest();
  ASSERT_TRUE(port.ok());

  // Taken before the first request, so that a mail wrongly sent for /empty would be counted too.
  auto mark = testsupport::MarkSmtp();
  auto empty = testsupport::Get(*port, "/empty");
  EXPECT_EQ(empty.status, 500);
  EXPECT_NE(empty.body.find("error=500|Внутренняя ошибка|"), std::string::npos) << empty.body;
  auto text = testsupport::Get(*port, "/text");
  EXPECT_EQ(text.status, 500);
  // Only the second error is mailed.
  auto msg = testsupport::WaitSmtpMessage(mark, "the disk is on fire");
  ASSERT_TRUE(msg.has_value());
  // Counts by the To header over all sessions since the mark. A mail for the empty error would
  // make this 2.
  int to_us = 0;
  for (const auto& s : testsupport::SmtpSessions(mark, "plain"))
    for (const auto& m : s.messages)
      if (m.data.find("To: " + to) != std::string::npos) ++to_us;
  EXPECT_EQ(to_us, 1);
  server.Stop();
}

// Thirty errors with thirty different texts: the limit on repeats of one text holds none of them
// back, so only the cap on the total can. Numbers 0 to 19 are expected as mails, and 20 to 29 only
// as error pages.
TEST(ErrorHandler, AtMostTwentyErrorMailsAMinute) {
  const std::string to = "owner-cap@example.org";
  MailOnlyApp app(to);
  platform::http::Config cfg;
  cfg.disable_startup_message = true;
  cfg.views = initEngine(app.GetEnvService(), std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                                                  "/internal/services/handler/testdata/templates");
  cfg.error_handler = initErrorHandler(app);
  platform::http::Server server(std::move(cfg));
  // A different error at every address.
  server.Get("/e/:n", [](platform::http::Ctx& c) -> platform::Status {
    // The number from the address becomes part of the text, and the text is part of the key passed
    // to the mail limiter, so /e/3 and /e/4 count as different errors.
    return platform::Error("error number " + std::string(c.Params("n")));
  });
  auto port = server.StartForTest();
  ASSERT_TRUE(port.ok());

  auto mark = testsupport::MarkSmtp();
  // The requests go one after another, so the first twenty numbers are the ones that use up the
  // cap. The page must be the same whether or not the mail was held back.
  for (int i = 0; i < 30; ++i) {
    auto r = testsupport::Get(*port, "/e/" + std::to_string(i));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find("error=500|"), std::string::npos) << r.body;
  }
  // Number 19 is the twentieth error, the last one the cap lets through.
  ASSERT_TRUE(testsupport::WaitSmtpMessage(mark, "error number 19").has_value());
  // A mail over the cap could still be on its way. Without this pause the count could be taken too
  // early and pass wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  int to_us = 0;
  for (const auto& s : testsupport::SmtpSessions(mark, "plain"))
    for (const auto& m : s.messages)
      if (m.data.find("To: " + to) != std::string::npos) ++to_us;
  EXPECT_EQ(to_us, 20);
  server.Stop();
}

}  // namespace
}  // namespace services::config

#include "internal/services/config/error_handler.h"

#include <unistd.h>

#include <memory>
#include <mutex>

#include "internal/interfaces/template_data.h"
#include "internal/services/config/error_pages.h"
#include "internal/services/config/mail_limiter.h"
#include "internal/services/handler/admin/image.h"
#include "platform/core/keyed_window.h"
#include "platform/log/log.h"

namespace services::config {
namespace {

using platform::value::Value;

// What the error handler keeps between requests: the bounds of its mail, and the
// internal errors written to standard error in the last minute.
struct ErrorReports {
  explicit ErrorReports(std::chrono::seconds repeat) : mail(repeat) {}

  // Writes an internal error that was not mailed as one line, once a minute per text.
  void Log(const std::string& text) {
    {
      std::lock_guard lock(mu);
      const auto now = platform::KeyedWindow::Clock::now();
      if (logged.Find(text, now) != nullptr) return;
      logged.Add(text, now);
    }
    platform::log::Print("internal error: " + text);
  }

  MailLimiter mail;
  std::mutex mu;
  platform::KeyedWindow logged{std::chrono::minutes(1), MailLimiter::kMaxKeys};  // guarded by mu
};

// Mails the error within the limits; false when it was not mailed for them or mail is off.
bool MailError(const interfaces::IApp& app, ErrorReports& reports, const std::string& subject,
               int code, const std::string& text) {
  const auto& mailer = app.GetMailerService();
  if (!mailer.IsEnabled()) return false;
  std::string body = "Код: " + std::to_string(code) + "\r\nТекст: " + text;
  uint64_t unsent = 0;
  if (!reports.mail.Admit(std::to_string(code) + " " + text, &unsent)) return false;
  if (unsent > 0) body += "\r\nНе отправлено писем об ошибках: " + std::to_string(unsent);
  auto sent = mailer.Send(app.GetEnvService().GetAdminEmail(), subject, body);
  if (!sent.ok()) {
    platform::log::Print(sent.error().text());
    reports.mail.Failed(unsent);
  }
  return true;
}

}  // namespace

std::string SiteDomain(const interfaces::IEnv& env) {
  if (!env.GetSiteDomain().empty()) return env.GetSiteDomain();
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

platform::http::ErrorHandler initErrorHandler(const interfaces::IApp& app) {
  std::string subject = std::string(kMailSubject) + SiteDomain(app.GetEnvService());
  auto reports = std::make_shared<ErrorReports>(
      std::chrono::seconds(app.GetEnvService().GetMailRepeatSeconds()));
  return [&app, subject, reports](platform::http::Ctx& c,
                                  const platform::Error& err) -> platform::Status {
    const std::string& text = err.text();
    const int code = err.is_http() ? err.code() : 500;
    // The upload's script reads every refusal as JSON.
    if (c.MatchPath() == services::handler::admin::kUploadPath) {
      if (code == 500 && !text.empty() && !MailError(app, *reports, subject, code, text))
        reports->Log(text);
      services::handler::admin::UploadErrorAnswer(c, code);
      return platform::Ok();
    }

    const ErrorPageText page = ErrorPageFor(code);
    interfaces::TemplateData data;
    data.emplace("pageTitle", Value::TextRef(page.title));
    data.emplace("code", Value(code));
    data.emplace("text", Value::TextRef(page.text));
    // Every error but the not-found page is mailed; an internal error that was not is logged.
    if (code != 404 && !text.empty() && !MailError(app, *reports, subject, code, text) &&
        code == 500)
      reports->Log(text);
    data.emplace("headTitle", Value::TextRef(app.GetEnvService().GetSiteTitle()));

    // Error pages carry the error's status: an HTTP error's own code, else 500.
    c.SetStatus(code);
    return c.Render("error", data, "_layout");
  };
}

}  // namespace services::config

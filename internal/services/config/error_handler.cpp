#include "internal/services/config/error_handler.h"

#include <unistd.h>

#include "internal/interfaces/template_data.h"
#include "platform/log/log.h"

namespace services::config {

using platform::value::Value;

std::string SiteDomain(const interfaces::IEnv& env) {
  if (!env.GetSiteDomain().empty()) return env.GetSiteDomain();
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

platform::http::ErrorHandler initErrorHandler(const interfaces::IApp& app) {
  std::string subject = std::string(kMailSubject) + SiteDomain(app.GetEnvService());
  return [&app, subject](platform::http::Ctx& c, const platform::Error& err) -> platform::Status {
    const std::string& text = err.text();
    const int code = err.is_http() ? err.code() : 500;

    interfaces::TemplateData data;
    if (code == 404) {
      data.emplace("pageTitle", Value::TextRef("Страница не найдена"));
      data.emplace("code", Value(404));
      data.emplace("text", Value::TextRef("Запрашиваемая вами страница не найдена"));
    } else {
      data.emplace("pageTitle", Value::TextRef("Внутренняя ошибка"));
      data.emplace("code", Value(500));
      data.emplace("text", Value::TextRef("Внутренняя ошибка сервера, идем исправлять..."));
      if (!text.empty()) {
        std::string body = "Код: " + std::to_string(code) + "\r\nТекст: " + text;
        auto sent = app.GetMailerService().Send(app.GetEnvService().GetAdminEmail(), subject, body);
        if (!sent.ok()) platform::log::Print(sent.error().text());
      }
    }
    data.emplace("headTitle", Value::TextRef(app.GetEnvService().GetSiteTitle()));

    // Error pages carry the error's status: 404, an HTTP error's own code, else 500.
    c.SetStatus(code);
    return c.Render("error", data, "_layout");
  };
}

}  // namespace services::config

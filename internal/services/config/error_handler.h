// The one error handler: the error page of the status (ErrorPageFor: the
// not-found page, the internal-error page, or one that names what happened),
// and for every status but 404 a mail of the error's code and text to the
// administrator, within the bounds of MailLimiter (MAIL_REPEAT_SECONDS). An
// internal error (500) that is not mailed, because mail is off or a bound held
// it back, is written to standard error as one line, once a minute per text; a
// mail that fails is one line of its own.
#pragma once

#include <string>
#include <string_view>

#include "internal/interfaces/app.h"
#include "platform/http/ctx.h"

namespace services::config {

inline constexpr std::string_view kMailSubject = "Ошибка на сайте ";

// The site's name for the mail subject: SITE_DOMAIN, else the machine's host name.
std::string SiteDomain(const interfaces::IEnv& env);

platform::http::ErrorHandler initErrorHandler(const interfaces::IApp& app);

}  // namespace services::config

/*
 * Turns the SMTP settings into a mail sender and sends plain-text mails with it. Init decides once
 * whether mail is on; after that the sender's fields are constant, and Send builds the message,
 * makes a new LOGIN exchange and passes both to the SMTP client. The SMTP user serves both as the
 * login name and as the sender's address.
 */
#include "internal/services/mailer/mailer.h"

#include "internal/services/env/env.h"
#include "internal/services/mailer/mailer_auth.h"
#include "platform/smtp/send_mail.h"

namespace services::mailer {

mailer::mailer(std::string host, std::string port, std::string user, std::string password)
    : isEnabled(true),
      host(std::move(host)),
      port(std::move(port)),
      user(std::move(user)),
      password(std::move(password)) {}

std::string BuildMessage(std::string_view to, std::string_view from, std::string_view subject,
                         std::string_view text) {
  std::string msg;
  // The fixed header texts and line ends take 72 bytes, so 80 more than the four arguments lets
  // the message grow without a second allocation.
  msg.reserve(to.size() + from.size() + subject.size() + text.size() + 80);
  msg.append("To: ").append(to).append("\r\n");
  msg.append("From: ").append(from).append("\r\n");
  msg.append("Subject: ").append(subject).append("\r\n");
  msg.append("Content-Type: text/plain; charset=\"UTF-8\"\r\n");
  msg.append("\r\n");
  msg.append(text).append("\r\n");
  return msg;
}

platform::Status mailer::Send(std::string_view to, std::string_view subject,
                              std::string_view text) const {
  if (!isEnabled) return platform::Ok();
  std::string msg = BuildMessage(to, user, subject, text);
  // The exchange is owned here and lent to SendMail as a plain pointer, so auth has to live until
  // that call returns.
  auto auth = GetMailerAuth(user, password);
  const std::string rcpt[] = {std::string(to)};
  return platform::smtp::SendMail(host + ":" + port, auth.get(), user, rcpt, msg);
}

std::unique_ptr<interfaces::IMailer> Init(const interfaces::IEnv& env) {
  using services::env::TrimSpace;
  std::string host(TrimSpace(env.GetSMTPHost()));
  std::string port(TrimSpace(env.GetSMTPPort()));
  std::string user(TrimSpace(env.GetSMTPUser()));
  std::string password(TrimSpace(env.GetSMTPPassword()));
  // The settings count together: with one of them empty, the default sender is returned and the
  // other three are dropped.
  if (host.empty() || port.empty() || user.empty() || password.empty())
    return std::make_unique<mailer>();
  return std::make_unique<mailer>(std::move(host), std::move(port), std::move(user),
                                  std::move(password));
}

}  // namespace services::mailer

// What the local test SMTP server (scripts/smtp-server.py) was told.
//
// Test binaries run in parallel against one server, so a test takes a mark before it
// sends and then looks only at the sessions that began after the mark, filtered by the
// behaviour (port) it used or by something unique to it, such as a subject. Tests that read
// whole sessions on a port other than SMTP_PORT hold the CTest resource lock "smtp_sessions".
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The KEY=value lines of $KORVANTA_smtp_ENV (empty when the variable is unset).
const std::map<std::string, std::string>& SmtpEnv();
// One value of SmtpEnv(); empty when missing.
std::string SmtpSetting(const std::string& key);

struct SmtpMessage {
  std::string mail_from;          // the MAIL command after "MAIL ", e.g. "FROM:<a> SMTPUTF8"
  std::vector<std::string> rcpt;  // the RCPT commands after "RCPT "
  std::string data;               // the bytes after DATA as received, up to the closing "."
};

struct SmtpSession {
  std::string id;
  std::string behaviour;              // "plain", "starttls", "helo", ...
  bool tls = false;                   // STARTTLS completed
  std::string sni;                    // the server name the client gave in the TLS handshake
  std::vector<std::string> commands;  // every line the client sent outside DATA
  std::vector<std::string> auth;      // the decoded answers to the LOGIN challenges
  bool authenticated = false;
  bool cancelled = false;  // the client answered a challenge with "*"
  std::vector<SmtpMessage> messages;
  std::string error;  // how the session broke off, if it did
  bool closed = false;
};

// Sessions are numbered in the order they began; a mark is the last number seen.
using SmtpMark = std::string;
SmtpMark MarkSmtp();

// Waits (at most `wait`) until a closed session after `mark` matches `match`, and
// returns the first such session.
std::optional<SmtpSession> WaitSmtpSession(
    const SmtpMark& mark, const std::function<bool(const SmtpSession&)>& match,
    std::chrono::milliseconds wait = std::chrono::seconds(10));

// The closed sessions of one behaviour after the mark, as they are now.
std::vector<SmtpSession> SmtpSessions(const SmtpMark& mark, const std::string& behaviour);

// Waits for a message after the mark whose data contains `needle`.
std::optional<SmtpMessage> WaitSmtpMessage(
    const SmtpMark& mark, const std::string& needle,
    std::chrono::milliseconds wait = std::chrono::seconds(10));

}  // namespace testsupport

/*
 * Runs the client side of one mail delivery. SendMail checks the addresses and splits the host
 * from the port, then connects and drives a Session through greeting, EHLO, optional TLS and
 * authentication, envelope and data. The session keeps the extensions from the latest EHLO, and
 * these decide which later steps and MAIL parameters are used. The order matters: each step relies
 * on the reply to the one before, and the first error ends the send.
 */
#include "platform/smtp/send_mail.h"

#include <algorithm>
#include <map>

#include "platform/core/ascii.h"
#include "platform/core/base64.h"
#include "platform/smtp/connection.h"
#include "platform/smtp/data.h"

namespace platform::smtp {
namespace {

// Addresses are pasted into command lines, where a line break would start another command.
Status CheckLine(std::string_view s) {
  if (s.find_first_of("\r\n") != std::string_view::npos)
    return Error("smtp: A line must not contain CR or LF");
  return Ok();
}

Error ReplyError(const Reply& r) { return Error(std::to_string(r.code) + " " + r.text); }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii::ToUpper(c);
  return out;
}

// Splits "host:port" and "[v6]:port".
Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view addr) {
  // The last colon splits, so "[::1]:25" gives "::1" and "25"; without brackets the colons left in
  // the host are refused as ambiguous.
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == addr.size())
    return Error("smtp: address " + std::string(addr) + ": missing port");
  std::string_view host = addr.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos)
    return Error("smtp: address " + std::string(addr) + ": too many colons");
  if (host.empty()) return Error("smtp: address " + std::string(addr) + ": missing host");
  return std::pair{std::string(host), std::string(addr.substr(colon + 1))};
}

// The client's side of one SMTP session.
class Session {
 public:
  Session(Connection& conn, std::string host) : conn_(conn), host_(std::move(host)) {}

  // Sends one command and reads its reply; `want` is the expected code, or its first
  // digit(s) (2 accepts 2xx, 25 accepts 25x).
  Result<Reply> Cmd(int want, std::string_view line) {
    PLATFORM_TRY(conn_.Write(std::string(line) + "\r\n"));
    return Expect(want);
  }

  Result<Reply> Expect(int want) {
    auto r = conn_.ReadReply();
    if (!r.ok()) return r;
    int code = r->code;
    // The divisor cuts the code to the length of want: 250 compares the full code, 25 compares 251
    // / 10 = 25, and 2 compares 251 / 100 = 2. A want of 0 accepts any code and leaves the choice
    // to the caller.
    int digits = want >= 100 ? 1 : want >= 10 ? 10 : 100;
    if (want != 0 && code / digits != want) return ReplyError(*r);
    return r;
  }

  // EHLO, or HELO when the server refuses EHLO.
  Status Hello() {
    // Sent without Cmd because a refusal is no error here but leads to HELO; a failed write or
    // read still ends the session.
    PLATFORM_TRY(conn_.Write("EHLO localhost\r\n"));
    auto r = conn_.ReadReply();
    PLATFORM_TRY(r);
    if (r->code == 250) {
      ReadExtensions(r->text);
      return Ok();
    }
    esmtp_ = false;
    // HELO brings no extension list, so Has answers false from here on.
    ext_.clear();
    PLATFORM_TRY(Cmd(250, "HELO localhost"));
    return Ok();
  }

  Status Ehlo() {
    auto r = Cmd(250, "EHLO localhost");
    PLATFORM_TRY(r);
    ReadExtensions(r->text);
    return Ok();
  }

  bool Has(std::string_view ext) const { return ext_.contains(std::string(ext)); }
  bool esmtp() const { return esmtp_; }

  Status StartTls() {
    PLATFORM_TRY(Cmd(220, "STARTTLS"));
    PLATFORM_TRY(conn_.StartTls(host_));
    // The server may offer other extensions under TLS, often AUTH, so the list is read afresh.
    return Ehlo();
  }

  Status Authenticate(Auth& auth) {
    // Built at this point so that the mechanism sees the state after any TLS switch.
    ServerInfo info{host_, conn_.tls(), Mechanisms()};
    auto start = auth.Start(info);
    if (!start.ok()) {
      (void)Quit();
      return start.error();
    }
    auto& [mech, initial] = *start;
    std::string line = "AUTH " + mech;
    if (initial) {
      line += ' ';
      // "=" stands for an empty initial response; nothing after the blank would not tell it from
      // an absent one.
      line += initial->empty() ? std::string("=") : Base64Encode(*initial);
    }
    // Any code is let through, since the loop itself tells 334 (a challenge) from 235 (accepted)
    // and from refusals.
    auto reply = Cmd(0, line);
    while (reply.ok()) {
      Result<std::optional<std::string>> answer = std::optional<std::string>();
      if (reply->code == 334) {
        auto challenge = Base64Decode(reply->text, Base64Padding::kLenient);
        answer = challenge.ok() ? auth.Next(*challenge, true)
                                : Result<std::optional<std::string>>(Error(
                                      "smtp: malformed challenge: " + challenge.error().text()));
      } else if (reply->code == 235) {
        // The mechanism hears of the success and can still turn it into an error.
        PLATFORM_TRY(auth.Next("", false));
        return Ok();
      } else {
        return ReplyError(*reply);
      }
      if (answer.ok() && !answer->has_value())
        answer = Error("smtp: no answer to the server's challenge");
      // "*" cancels the exchange. The results of both commands are dropped so that the caller gets
      // the error that caused the cancelling. Past this block the answer holds a value, which the
      // double dereference below needs.
      if (!answer.ok()) {
        (void)Cmd(0, "*");
        (void)Quit();
        return answer.error();
      }
      reply = Cmd(0, Base64Encode(**answer));
    }
    // Reached only when writing a line or reading its reply failed.
    return reply.error();
  }

  Status Quit() {
    PLATFORM_TRY(Cmd(221, "QUIT"));
    return Ok();
  }

 private:
  void ReadExtensions(std::string_view text) {
    esmtp_ = true;
    // Cleared first, so nothing from an earlier EHLO survives.
    ext_.clear();
    // The first line greets; every further one names an extension and its parameters.
    size_t pos = text.find('\n');
    while (pos != std::string_view::npos) {
      size_t next = text.find('\n', pos + 1);
      std::string_view line = text.substr(
          pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
      size_t sp = line.find(' ');
      // Upper case makes the lookup independent of the server's spelling. "AUTH PLAIN LOGIN" is
      // stored under AUTH with the value "PLAIN LOGIN".
      std::string key = Upper(line.substr(0, sp));
      ext_[key] = sp == std::string_view::npos ? "" : std::string(line.substr(sp + 1));
      pos = next;
    }
  }

  std::vector<std::string> Mechanisms() const {
    std::vector<std::string> out;
    auto it = ext_.find("AUTH");
    if (it == ext_.end()) return out;
    std::string_view s = it->second;
    while (!s.empty()) {
      size_t sp = s.find(' ');
      // A blank at the start, as left by two blanks in a row, yields no empty name.
      if (sp != 0) out.emplace_back(s.substr(0, sp));
      if (sp == std::string_view::npos) break;
      s.remove_prefix(sp + 1);
    }
    return out;
  }

  // Not owned; the connection must outlive the session.
  Connection& conn_;
  std::string host_;
  bool esmtp_ = false;
  std::map<std::string, std::string> ext_;
};

}  // namespace

Status SendMail(std::string_view addr, Auth* auth, std::string_view from,
                std::span<const std::string> to, std::string_view msg,
                std::chrono::milliseconds timeout) {
  // Checked before connecting, so a bad address costs no traffic.
  PLATFORM_TRY(CheckLine(from));
  for (const auto& rcpt : to) PLATFORM_TRY(CheckLine(rcpt));
  auto hp = SplitHostPort(addr);
  PLATFORM_TRY(hp);
  auto& [host, port] = *hp;

  Connection conn(timeout);
  PLATFORM_TRY(conn.Connect(host, port));
  Session s(conn, host);
  // The server speaks first; its greeting must be read before EHLO or every later reply would be
  // matched to the wrong command.
  PLATFORM_TRY(s.Expect(220));
  PLATFORM_TRY(s.Hello());
  if (s.Has("STARTTLS")) PLATFORM_TRY(s.StartTls());
  if (auth != nullptr && s.esmtp()) {
    if (!s.Has("AUTH")) return Error("smtp: server doesn't support AUTH");
    PLATFORM_TRY(s.Authenticate(*auth));
  }

  std::string mail = "MAIL FROM:<" + std::string(from) + ">";
  // These parameters are sent only when announced, as a server without the extension may refuse
  // them.
  if (s.Has("8BITMIME")) mail += " BODY=8BITMIME";
  if (s.Has("SMTPUTF8")) mail += " SMTPUTF8";
  PLATFORM_TRY(s.Cmd(250, mail));
  // 25 also accepts 251, the reply for a forwarded address. One refused recipient ends the send
  // before DATA, so nobody gets the message.
  for (const auto& rcpt : to) PLATFORM_TRY(s.Cmd(25, "RCPT TO:<" + rcpt + ">"));
  PLATFORM_TRY(s.Cmd(354, "DATA"));
  // Written directly, because the encoded data already ends with its closing line and Cmd would
  // add another CR LF.
  PLATFORM_TRY(conn.Write(EncodeData(msg)));
  // Only this reply tells that the server has taken the message.
  PLATFORM_TRY(s.Expect(250));
  return s.Quit();
}

}  // namespace platform::smtp

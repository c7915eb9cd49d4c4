/*
 * Reads the JSON session files of the test SMTP server and turns them into SmtpSession values.
 * MarkSmtp notes the greatest file name present, ClosedAfter loads the finished sessions with
 * greater names, and the query functions choose from its result. The waiting functions poll the
 * directory until something matches or time runs out. Apart from the settings nothing is kept
 * between calls, so a query reads the files afresh.
 */
#include "test/smtp/smtp.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Strings(const json::value& v) {
  std::vector<std::string> out;
  for (const auto& s : v.as_array()) out.emplace_back(s.as_string());
  return out;
}

// An empty result means the text is not yet a whole JSON object; ClosedAfter passes over it and a
// later poll tries again. Once it parses, a missing key or a value of the wrong type throws.
std::optional<SmtpSession> Load(const fs::path& p) {
  boost::system::error_code ec;
  json::value v = json::parse(ReadAll(p), ec);
  if (ec || !v.is_object()) return std::nullopt;  // being written
  const auto& o = v.as_object();
  SmtpSession s;
  s.id = o.at("id").as_string();
  s.behaviour = o.at("behaviour").as_string();
  s.tls = o.at("tls").as_bool();
  s.commands = Strings(o.at("commands"));
  s.auth = Strings(o.at("auth"));
  s.authenticated = o.at("authenticated").as_bool();
  s.cancelled = o.at("cancelled").as_bool();
  // error and sni may hold something other than a string, such as null; the field then stays
  // empty.
  if (o.at("error").is_string()) s.error = o.at("error").as_string();
  if (o.at("sni").is_string()) s.sni = o.at("sni").as_string();
  s.closed = o.at("closed").as_bool();
  fs::path mailbox = SmtpSetting("SMTP_MAILBOX");
  for (const auto& m : o.at("messages").as_array()) {
    const auto& mo = m.as_object();
    // The session file gives just a file name for the message; its bytes are read from the mailbox
    // directory.
    s.messages.push_back({std::string(mo.at("mail_from").as_string()), Strings(mo.at("rcpt")),
                          ReadAll(mailbox / std::string(mo.at("file").as_string()))});
  }
  return s;
}

std::vector<SmtpSession> ClosedAfter(const SmtpMark& mark) {
  std::vector<SmtpSession> out;
  std::vector<fs::path> files;
  std::error_code ec;
  // With ec a missing directory yields no entries instead of an exception.
  for (const auto& e : fs::directory_iterator(SmtpSetting("SMTP_SESSIONS"), ec)) {
    const auto& p = e.path();
    // Names are compared as text, which matches number order when they have equal width: "0010"
    // comes after "0009", but "10" would come before "9".
    if (p.extension() == ".json" && p.stem().string() > mark) files.push_back(p);
  }
  // Directory order is unspecified; sorting is what lets WaitSmtpSession return the earliest
  // match.
  std::sort(files.begin(), files.end());
  for (const auto& p : files)
    if (auto s = Load(p); s && s->closed) out.push_back(std::move(*s));
  return out;
}

}  // namespace

const std::map<std::string, std::string>& SmtpEnv() {
  // Built on the first call and kept, so a later change of the variable or its file has no effect
  // in this process.
  static const std::map<std::string, std::string> env = [] {
    std::map<std::string, std::string> m;
    const char* path = std::getenv("KORVANTA_smtp_ENV");
    if (path == nullptr) return m;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      // The split is at the first "=", so "A=b=c" gives the key "A" and the value "b=c".
      size_t eq = line.find('=');
      if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
  }();
  return env;
}

std::string SmtpSetting(const std::string& key) {
  auto it = SmtpEnv().find(key);
  return it == SmtpEnv().end() ? std::string() : it->second;
}

SmtpMark MarkSmtp() {
  // With no session files the mark stays empty, and every nonempty name sorts after it.
  SmtpMark mark;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(SmtpSetting("SMTP_SESSIONS"), ec)) {
    const auto& p = e.path();
    if (p.extension() == ".json" && p.stem().string() > mark) mark = p.stem().string();
  }
  return mark;
}

std::optional<SmtpSession> WaitSmtpSession(const SmtpMark& mark,
                                           const std::function<bool(const SmtpSession&)>& match,
                                           std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The look comes before the time check, so even a wait of zero examines the directory once.
    for (auto& s : ClosedAfter(mark))
      if (match(s)) return std::move(s);
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<SmtpSession> SmtpSessions(const SmtpMark& mark, const std::string& behaviour) {
  std::vector<SmtpSession> out;
  for (auto& s : ClosedAfter(mark))
    if (s.behaviour == behaviour) out.push_back(std::move(s));
  return out;
}

std::optional<SmtpMessage> WaitSmtpMessage(const SmtpMark& mark, const std::string& needle,
                                           std::chrono::milliseconds wait) {
  // The returned session is ignored; the callback copies the matching message here, and a timeout
  // leaves it empty.
  std::optional<SmtpMessage> found;
  WaitSmtpSession(
      mark,
      [&](const SmtpSession& s) {
        for (const auto& m : s.messages)
          if (m.data.find(needle) != std::string::npos) {
            found = m;
            return true;
          }
        return false;
      },
      wait);
  return found;
}

}  // namespace testsupport

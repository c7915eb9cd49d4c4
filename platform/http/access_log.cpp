/*
 * Formats one access log line per request, in the layout known as the combined log format, and
 * hands it to a line writer. Record supplies the current time, Line builds the text from the
 * request context, and Flush passes straight to the writer. Text taken from the client is escaped
 * on its way in, and an empty field becomes a dash so that the number of columns stays fixed.
 */
#include "platform/http/access_log.h"

#include <charconv>
#include <cstdio>

#include "platform/http/ctx.h"
#include "platform/log/escape.h"
#include "platform/log/line_writer.h"

namespace platform::http {

namespace {

// A field that is a single token: escaped, "-" when empty.
void AppendField(std::string& out, std::string_view s) {
  if (s.empty()) {
    out.push_back('-');
    return;
  }
  log::AppendEscaped(out, s, log::Escape::kField);
}

void AppendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  if (s.empty()) {
    out.push_back('-');
  } else {
    log::AppendEscaped(out, s, log::Escape::kQuoted);
  }
  out.push_back('"');
}

void AppendNumber(std::string& out, size_t n) {
  // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// "[21/Dec/2026:14:36:07 +0000]" in local time; made once a second per thread.
std::string_view LocalTimeField(std::time_t now) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each thread has its own buffer, so no lock is needed. The returned view points into it and
  // changes when the thread asks for another second, so callers must copy it at once, as Line
  // does.
  thread_local std::time_t cached_at = -1;
  thread_local char text[64];
  if (now != cached_at) {
    std::tm tm{};
    localtime_r(&now, &tm);
    // The offset is in seconds east of UTC. For -12600 it becomes -210 minutes; the sign is taken
    // off first, so the division gives 3 and 30 and the text "-0330".
    long off = tm.tm_gmtoff / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    std::snprintf(text, sizeof text, "[%02d/%s/%04d:%02d:%02d:%02d %c%02ld%02ld]", tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign,
                  off / 60, off % 60);
    cached_at = now;
  }
  return text;
}

}  // namespace

AccessLog::AccessLog(int fd) : writer_(std::make_unique<log::LineWriter>(fd)) {}
AccessLog::~AccessLog() = default;

std::string AccessLog::Line(const Ctx& c, int status, size_t body_bytes, std::time_t now) {
  std::string out;
  out.reserve(256);
  AppendField(out, c.ClientAddress());
  // The dash fills the format's second column, the remote identity, which is not recorded here.
  out.append(" - ");
  AppendField(out, c.Local("username"));
  out.push_back(' ');
  out.append(LocalTimeField(now));
  out.append(" \"");
  if (c.Method().empty()) {
    out.push_back('-');  // the request could not be read
  } else {
    log::AppendEscaped(out, c.Method(), log::Escape::kQuoted);
    out.push_back(' ');
    log::AppendEscaped(out, c.Target(), log::Escape::kQuoted);
    // Only two versions are written: 11 and above appear as HTTP/1.1, everything lower as
    // HTTP/1.0.
    out.append(c.HttpVersion() >= 11 ? " HTTP/1.1" : " HTTP/1.0");
  }
  out.append("\" ");
  AppendNumber(out, static_cast<size_t>(status));
  out.push_back(' ');
  if (body_bytes == 0) {
    out.push_back('-');
  } else {
    AppendNumber(out, body_bytes);
  }
  out.push_back(' ');
  AppendQuoted(out, c.Get("Referer"));
  out.push_back(' ');
  AppendQuoted(out, c.Get("User-Agent"));
  out.push_back('\n');
  return out;
}

void AccessLog::Record(const Ctx& c, int status, size_t body_bytes) {
  writer_->Add(Line(c, status, body_bytes, std::time(nullptr)));
}

void AccessLog::Flush() { writer_->Flush(); }

}  // namespace platform::http

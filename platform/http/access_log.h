// The access log: one line per answered request in the combined log format,
//   client - user [21/Dec/2026:14:36:07 +0000] "GET /path?q HTTP/1.1" 200 5120 "referer" "agent"
// written by a thread of its own (platform::log::LineWriter), so the thread
// that answered only formats the line and queues it.
//
// The client is Ctx::ClientAddress() (through trusted proxies), the user the
// one basic authentication let in ("-" otherwise), the size the body bytes
// sent ("-" when none). The request line, referer, agent and an address from
// X-Forwarded-For are the client's own bytes: quotes, backslashes
// and bytes outside printable ASCII are written as \" \\ and \xHH, and spaces
// in the unquoted fields as \x20, so a client can neither break a line nor
// forge a field; a missing header is "-". A request that could not be read
// is logged with "-" for its client and request line.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

namespace platform::log {
class LineWriter;
}

namespace platform::http {

class Ctx;

class AccessLog {
 public:
  // Lines go to fd (standard output by default).
  explicit AccessLog(int fd = 1);
  ~AccessLog();

  // Queues the line of an answered request.
  void Record(const Ctx& c, int status, size_t body_bytes);
  // Waits until every queued line is written.
  void Flush();

  // The line for c answered at `now`, with its newline.
  static std::string Line(const Ctx& c, int status, size_t body_bytes, std::time_t now);

 private:
  std::unique_ptr<log::LineWriter> writer_;
};

}  // namespace platform::http

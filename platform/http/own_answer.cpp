/*
 * Builds a complete plain-text response by appending to the caller's string, with the Connection
 * choice split out so that other heads can use it too.
 */
#include "platform/http/own_answer.h"

#include "platform/http/exchange.h"
#include "platform/http/http_date.h"

namespace platform::http::detail {

void AppendConnection(bool keep_alive, int version, std::string& out) {
  // A close is announced whatever the version; only a kept connection below 11 needs the header
  // spelled out.
  if (!keep_alive) {
    out.append("Connection: close\r\n");
  } else if (version < 11) {
    out.append("Connection: keep-alive\r\n");
  }
}

void WriteOwnAnswer(const OwnAnswer& answer, bool keep_alive, int version, std::string& out) {
  out.append("HTTP/1.1 ");
  out.append(std::to_string(answer.code));
  out.push_back(' ');
  out.append(ReasonPhrase(answer.code));
  out.append("\r\nDate: ");
  out.append(CurrentHttpDate());
  out.append("\r\nX-Content-Type-Options: nosniff\r\n");
  if (!answer.retry_after.empty()) {
    out.append("Retry-After: ");
    out.append(answer.retry_after);
    out.append("\r\n");
  }
  out.append("Content-Type: text/plain; charset=utf-8\r\nContent-Length: ");
  // Counted in bytes from the very body appended below, so the two cannot disagree.
  out.append(std::to_string(answer.body.size()));
  out.append("\r\n");
  AppendConnection(keep_alive, version, out);
  out.append("\r\n");
  out.append(answer.body);
}

}  // namespace platform::http::detail

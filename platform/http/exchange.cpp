/*
 * Runs a request through the handler chain and writes the outcome as an HTTP response. The Serve
 * functions that use a context share one order: walk the chain or take the error, let HandleError
 * fill the context if something failed, then WriteResponse, then LogAnswer, which reads the
 * written answer. ServeGuards and ServeInline can also return without an answer, leaving the
 * request to be carried on by the caller. Fixed answers for a bad method or a busy server bypass
 * the context.
 */
#include "platform/http/exchange.h"

#include <charconv>
#include <exception>

#include "platform/core/ascii.h"
#include "platform/http/access_log.h"
#include "platform/http/fault.h"
#include "platform/http/http_date.h"
#include "platform/http/methods.h"
#include "platform/http/own_answer.h"
#include "platform/http/text.h"

namespace platform::http::detail {

namespace {

Status DefaultErrorHandler(Ctx& c, const Error& err) {
  // The code of an error that is not an HTTP one is not used as a status; such errors become 500.
  c.SetStatus(err.is_http() ? err.code() : 500);
  c.SetBody(err.text());
  return Ok();
}

// Gives an error outcome to the error handler; a failing handler leaves a plain 500.
void HandleError(const ServerState& state, Ctx& c, const Error& err) {
  // The handler runs under CatchFaults too, so its own fault ends up in st and is dealt with
  // below.
  Status st = CatchFaults([&] {
    return state.config.error_handler ? state.config.error_handler(c, err)
                                      : DefaultErrorHandler(c, err);
  });
  if (!st.ok()) {
    c.SetStatus(500);
    // Text the handler wrote before failing is kept; the fixed text only fills an empty body.
    if (c.ResponseBody().empty()) c.SetBody("Internal Server Error");
  }
}

// Runs the chain; a fault that nothing caught becomes an internal error.
Status Walk(Ctx& c) {
  return CatchFaults([&] { return c.Next(); });
}

void AppendNumber(std::string& out, size_t n) {
  // A 64-bit number has at most 20 digits, so the buffer cannot be too small. to_chars writes no
  // terminator, hence the append up to r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Hands the answer written for c to the access log, when there is one.
void LogAnswer(const ServerState& state, const Ctx& c, const Answer& out) {
  if (!state.config.access_log) return;
  int code = c.StatusCode();
  // The same replacement as in WriteResponse, so the log shows the status that was sent.
  if (code < 100 || code > 999) code = 500;
  state.config.access_log->Record(c, code, out.Body().size());
}

}  // namespace

// A code not listed gets an empty phrase, which HTTP allows: the status line for 418 is then
// "HTTP/1.1 418 " with its trailing space.
std::string_view ReasonPhrase(int code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Request Entity Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

bool WantsKeepAlive(const Request& req) {
  if (req.close_after) return false;
  std::string_view conn;
  for (const auto& [k, v] : req.headers)
    if (ascii::EqualsIgnoreCase(k, "Connection")) conn = v;
  // From HTTP/1.1 on a connection stays open unless "close" is named; before that it closes unless
  // "keep-alive" is named.
  if (req.version >= 11) return !HasListToken(conn, "close");
  return HasListToken(conn, "keep-alive");
}

// Appends the head to answer.head and hands the body over. A body that is not shared is moved out
// of c, so call this once per context and read nothing from that body afterwards.
void WriteResponse(Ctx& c, bool head, bool keep_alive, int version, Answer& answer) {
  std::string& out = answer.head;
  int code = c.StatusCode();
  if (code < 100 || code > 999) code = 500;
  const bool no_body_status = code < 200 || code == 204 || code == 304;
  out.append("HTTP/1.1 ");
  AppendNumber(out, static_cast<size_t>(code));
  out.push_back(' ');
  out.append(ReasonPhrase(code));
  out.append("\r\nDate: ");
  out.append(CurrentHttpDate());
  out.append("\r\nX-Content-Type-Options: nosniff\r\n");
  bool has_type = false;
  for (const auto& [k, v] : c.ResponseHeaders()) {
    // The server decides these itself. A handler's copy could appear twice or contradict the
    // length really sent.
    if (ascii::EqualsIgnoreCase(k, "Content-Length") || ascii::EqualsIgnoreCase(k, "Connection") ||
        ascii::EqualsIgnoreCase(k, "Date") || ascii::EqualsIgnoreCase(k, "Transfer-Encoding")) {
      continue;
    }
    if (ascii::EqualsIgnoreCase(k, "Content-Type")) {
      // An empty type counts as not set, so the default below is written instead.
      if (v.empty()) continue;
      has_type = true;
    }
    out.append(k);
    out.append(": ");
    out.append(v);
    out.append("\r\n");
  }
  if (!no_body_status) {
    if (!has_type) out.append("Content-Type: text/plain; charset=utf-8\r\n");
    out.append("Content-Length: ");
    // Also written for HEAD, with the size the body would have. It has to be read before the body
    // is moved out below.
    AppendNumber(out, c.BodyBytes().size());
    out.append("\r\n");
  }
  AppendConnection(keep_alive, version, out);
  out.append("\r\n");
  if (head || no_body_status) return;
  if (c.SharedBodyOwner()) {
    // shared_body is a view into the owner's bytes, so the owner must travel with it until sending
    // ends.
    answer.shared = c.SharedBodyOwner();
    answer.shared_body = c.BodyBytes();
    answer.file = c.SharedBodyFile();
  } else {
    answer.body = std::move(c.BodyBuffer());
  }
}

bool Serve(const ServerState& state, const Request& req, Answer& out) {
  Ctx c(req, *state.chain, state.context, state.config.views.get());
  return ServeWalk(state, c, req, out);
}

bool ServeWalk(const ServerState& state, Ctx& c, const Request& req, Answer& out) {
  // An unknown method does not reach the chain, and its connection is closed. The status is set on
  // c just for the log, and the size comes from the constant because the whole fixed answer goes
  // into out.head.
  if (MethodIndex(req.method) < 0) {
    ServeInvalidMethod(out);
    c.SetStatus(400);
    if (state.config.access_log)
      state.config.access_log->Record(c, 400, kInvalidMethod.body.size());
    return false;
  }
  Status outcome = Walk(c);
  if (!outcome.ok()) HandleError(state, c, outcome.error());
  // Decided after the walk: a shutdown that began meanwhile closes the connection.
  const bool keep_alive = WantsKeepAlive(req) && !state.draining;
  WriteResponse(c, req.method == "HEAD", keep_alive, req.version, out);
  LogAnswer(state, c, out);
  return keep_alive;
}

// Walks the chain in its guard stage. True means the guards passed: nothing is written and c is
// set to the next stage for a later walk. False means out holds the final answer, from a guard or
// from an error, and it is written without keep-alive.
bool ServeGuards(const ServerState& state, Ctx& c, const Request& req, Answer& out) {
  c.SetStage(Ctx::Stage::kGuards);
  Status outcome = Walk(c);
  if (outcome.ok() && c.GuardsPassed()) {
    c.SetStage(Ctx::Stage::kAfterGuards);
    return true;
  }
  if (!outcome.ok()) HandleError(state, c, outcome.error());
  WriteResponse(c, req.method == "HEAD", false, req.version, out);
  LogAnswer(state, c, out);
  return false;
}

// On false, out and keep_alive are untouched and c is dropped with all the walk put into it, so
// the request can be served again from the start. An unknown method also returns false and is left
// for ServeWalk to answer.
bool ServeInline(const ServerState& state, const Request& req, Answer& out, bool& keep_alive) {
  if (MethodIndex(req.method) < 0) return false;
  Ctx c(req, *state.chain, state.context, state.config.views.get());
  c.SetInline(true);
  // Every error, the request to move included, goes to the error handler on a worker.
  if (!Walk(c).ok()) return false;
  keep_alive = WantsKeepAlive(req) && !state.draining;
  WriteResponse(c, req.method == "HEAD", keep_alive, req.version, out);
  LogAnswer(state, c, out);
  return true;
}

// Answers a request that could not be read in full. No chain is walked; the empty statics give the
// context something to refer to when not even a head was read. The answer is written without
// keep-alive.
void ServeReadError(const ServerState& state, const Error& err, const Request* head, Answer& out) {
  static const Chain kEmpty;
  static const Request kNone;
  Ctx c(head ? *head : kNone, kEmpty, state.context, state.config.views.get());
  HandleError(state, c, err);
  WriteResponse(c, false, false, 11, out);
  LogAnswer(state, c, out);
}

void ServeInvalidMethod(Answer& answer) { WriteOwnAnswer(kInvalidMethod, false, 11, answer.head); }

// Needs neither a context nor the chain, and leaves no log entry.
void ServeBusy(bool keep_alive, int version, Answer& answer) {
  WriteOwnAnswer(kBusy, keep_alive, version, answer.head);
}

}  // namespace platform::http::detail

// One request/response exchange, independent of the transport: walks the
// chain, calls the error handler and writes the response bytes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/context.h"
#include "platform/http/chain.h"
#include "platform/http/config.h"
#include "platform/http/ctx.h"
#include "platform/http/sealed_bytes.h"

namespace platform::http::detail {

struct ServerState {
  Config config;
  const Chain* chain = nullptr;  // owned by the Server (a Router)
  platform::Context context;
  // Set when the server starts shutting down: every answer written from then
  // on closes its connection.
  std::atomic<bool> draining{false};
};

// A response as it goes out: the status line and headers, then the body. The body is
// the handler's own text, moved here rather than copied, or bytes that shared keeps
// alive (an answer made once and sent many times); the two are sent together. Shared
// bytes may also sit in a file that shared keeps open (file), which is then what is
// sent (answer_writer.h). An answer sent often enough may also be found whole, head
// and body, in one sealed file (whole_answers.h), which is then sent instead of both.
struct Answer {
  std::string head;
  std::string body;
  std::shared_ptr<const void> shared;
  std::string_view shared_body;
  int file = -1;
  std::shared_ptr<const SealedBytes> whole;  // head then body, byte for byte, when set

  void clear() {
    head.clear();
    body.clear();
    shared.reset();
    shared_body = {};
    file = -1;
    whole.reset();
  }
  std::string_view Body() const { return shared ? shared_body : std::string_view(body); }
  size_t size() const { return head.size() + Body().size(); }
};

// Serves req and writes the response to out. Returns whether the connection may
// stay open afterwards.
bool Serve(const ServerState& state, const Request& req, Answer& out);
// Serves req as Serve does, with c, made for req: a whole walk, or the rest of
// one whose guards have passed (ServeGuards).
bool ServeWalk(const ServerState& state, Ctx& c, const Request& req, Answer& out);

// For a request whose route takes a body, before it is read: walks only the
// guards on c, made for req. True when each let it go on: nothing is written
// and c is set to walk the rest (ServeWalk). False when one answered (or
// failed): the answer is written to out, to be followed by closing the
// connection, as the body stays unread.
bool ServeGuards(const ServerState& state, Ctx& c, const Request& req, Answer& out);

// Serves req on the connection's I/O thread when every entry it meets was
// registered to run there and the outcome is no error; then writes the response
// to out, sets keep_alive and gives true. Gives false, with nothing written,
// when the request must be served on a worker with Serve.
bool ServeInline(const ServerState& state, const Request& req, Answer& out, bool& keep_alive);

// Answers a request that could not be read (err is the HttpError to report),
// with its head when that was read (else null); the connection is closed
// afterwards. The error handler sees the head but nothing of the chain runs.
void ServeReadError(const ServerState& state, const Error& err, const Request* head, Answer& out);

// The plain answer for a method outside the nine: 400 "Invalid http method"
// (see own_answer.h for the server's other answers of its own).
void ServeInvalidMethod(Answer& out);

// The plain answer for a request that no worker can take now: 503 "Service
// Unavailable" with "Retry-After: 1".
void ServeBusy(bool keep_alive, int version, Answer& out);

// Writes the response held by c to out, moving its body there.
void WriteResponse(Ctx& c, bool head, bool keep_alive, int version, Answer& out);

// The reason phrase of a status code.
std::string_view ReasonPhrase(int code);

// True when the request asks for the connection to stay open.
bool WantsKeepAlive(const Request& req);

}  // namespace platform::http::detail

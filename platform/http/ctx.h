// Ctx: one request and the response being built for it. A Ctx lives for one
// walk of the request chain; handlers must not keep it, or views into it,
// after they return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/http/body_parser.h"
#include "platform/value/record.h"
#include "platform/value/value.h"

namespace platform::http {

class Ctx;
class Views;
using Handler = std::function<Status(Ctx&)>;

// Where an entry of the chain may run. Entries run on a worker thread, where they
// may block on a database or a mail server, unless they are registered to run on
// the connection's I/O thread: such an entry must never block, and calls
// Ctx::Offload() when it finds it has blocking work to do (a cache miss, say).
enum class Dispatch { kWorker, kInline };
using ErrorHandler = std::function<Status(Ctx&, const Error&)>;

namespace detail {
struct Chain;
struct Entry;

// The parsed request as the transport hands it over. Every view points into
// storage that outlives the Ctx.
struct Request {
  std::string_view method;
  std::string_view target;  // path and query as sent
  int version = 11;         // 10 or 11
  std::vector<std::pair<std::string_view, std::string_view>> headers;
  std::string_view body;
  // The connection's peer as a numeric address ("" when unknown), and the
  // proxies whose X-Forwarded-For header is believed (may be null).
  std::string_view peer;
  const std::vector<std::string>* trusted_proxies = nullptr;
  // The server closes the connection after this answer, whatever the client
  // asked: its body was left unread, or the server is shutting down.
  bool close_after = false;
};
}  // namespace detail

class Ctx {
 public:
  Ctx(const detail::Request& req, const detail::Chain& chain, const platform::Context& context,
      const Views* views);
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  // --- the request ---
  std::string_view Method() const { return req_.method; }
  std::string_view Path() const { return path_; }
  // The request target exactly as sent: path and query.
  std::string_view Target() const { return req_.target; }
  std::string_view Query() const { return query_; }
  // A route parameter exactly as sent; "" when the matched route has none of that name.
  std::string_view Params(std::string_view name) const;
  // A request header; the name is compared without letter case. "" when absent.
  std::string_view Get(std::string_view header) const;
  std::string_view Body() const { return req_.body; }
  std::string_view Hostname() const { return Get("Host"); }
  // The numeric address of the connection's peer; "" when unknown.
  std::string_view PeerAddress() const { return req_.peer; }
  // The client's address: the peer's, unless the peer is a trusted proxy and the
  // request carries X-Forwarded-For; then the rightmost address in that header
  // that is not a trusted proxy (the leftmost when all are).
  std::string ClientAddress() const;
  int HttpVersion() const { return req_.version; }
  // The first value of key from the query string, else from an urlencoded
  // body, else from the text fields of a multipart body; def when empty.
  std::string FormValue(std::string_view key, std::string_view def = "") const;
  // Decodes the body into a declared record by its content type.
  template <record::Described T>
  Status BodyParser(T& out) const {
    return ParseBody(Get("Content-Type"), req_.body, out);
  }

  // --- the response ---
  Status Render(std::string_view name, const value::Map& data, std::string_view layout);
  // Appends the same render to out, leaving the response alone (a render kept for
  // later requests, say).
  Status RenderTo(std::string& out, std::string_view name, const value::Map& data,
                  std::string_view layout) const;
  // Status 302 and "Location"; the handler goes on.
  Status Redirect(std::string_view location);
  // Runs the next matching entry of the chain and returns its outcome.
  Status Next();

  void SetStatus(int code) { status_ = code; }
  int StatusCode() const { return status_; }
  // Replaces a response header (names compared without letter case).
  void Set(std::string_view header, std::string_view value);
  // Adds value to a response header as a ", " list.
  void Append(std::string_view header, std::string_view value);
  void Del(std::string_view header);
  std::string_view ResponseHeader(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const {
    return resp_headers_;
  }
  void SetBody(std::string body) {
    body_ = std::move(body);
    ClearSharedBody();
  }
  std::string& BodyBuffer() {
    ClearSharedBody();
    return body_;
  }
  // The body as a text of the response's own; empty while a shared body is set.
  const std::string& ResponseBody() const { return body_; }
  // Sends bytes that owner keeps alive (an answer made once for many requests)
  // instead of a text of the response's own, without copying them. file, when not
  // -1, is a descriptor owner keeps open that holds exactly those bytes and never
  // changes (sealed_bytes.h): the server sends from it with sendfile.
  void SetSharedBody(std::shared_ptr<const void> owner, std::string_view bytes, int file = -1) {
    body_.clear();
    shared_owner_ = std::move(owner);
    shared_body_ = bytes;
    shared_file_ = file;
  }
  // What the response sends: the shared bytes when set, else its own text.
  std::string_view BodyBytes() const { return shared_owner_ ? shared_body_ : body_; }
  const std::shared_ptr<const void>& SharedBodyOwner() const { return shared_owner_; }
  // The file holding the shared bytes, or -1.
  int SharedBodyFile() const { return shared_owner_ ? shared_file_ : -1; }
  void SetContentType(std::string_view ct) { Set("Content-Type", ct); }

  // Values kept for the rest of the request.
  void SetLocal(std::string key, std::string value);
  std::string_view Local(std::string_view key) const;

  // The request context: no deadline, cancelled only when the server stops.
  const platform::Context& Context() const { return context_; }

  // False while the request is served on an I/O thread, where nothing may block.
  bool MayBlock() const { return !inline_; }
  // Moves the request to a worker thread, where the whole chain runs again from
  // its start. Only an entry registered with Dispatch::kInline calls it, before
  // it has done anything that must not happen twice.
  Status Offload() const;
  // The server's choice of thread for this walk.
  void SetInline(bool on_io_thread) { inline_ = on_io_thread; }

  // The request path in matching form: lower case, trailing slashes removed.
  std::string_view MatchPath() const { return match_path_; }

  // Which entries the next walk meets, the server's choice (see
  // Router::Guard): all, only the guards (a walk that ends with
  // GuardsPassed() when each called Next()), or all but the guards (the rest
  // of a walk whose guards have passed). Setting it starts the walk anew.
  enum class Stage { kWhole, kGuards, kAfterGuards };
  void SetStage(Stage stage) {
    stage_ = stage;
    next_ = 0;
  }
  bool GuardsPassed() const { return guards_passed_; }

 private:
  Status EndOfChain();

  const detail::Request& req_;
  const detail::Chain& chain_;
  const platform::Context& context_;
  const Views* views_;
  int method_index_ = -1;
  bool inline_ = false;
  Stage stage_ = Stage::kWhole;
  bool guards_passed_ = false;
  std::string_view path_;
  std::string_view query_;
  std::string match_path_;
  const std::vector<detail::Entry>* entries_ = nullptr;
  size_t next_ = 0;
  std::vector<std::pair<std::string_view, std::string_view>> params_;

  int status_ = 200;
  std::vector<std::pair<std::string, std::string>> resp_headers_;
  void ClearSharedBody() {
    shared_owner_.reset();
    shared_body_ = {};
    shared_file_ = -1;
  }

  std::string body_;
  std::shared_ptr<const void> shared_owner_;
  std::string_view shared_body_;
  int shared_file_ = -1;
  std::vector<std::pair<std::string, std::string>> locals_;
};

// The template engine as the server sees it.
class Views {
 public:
  virtual ~Views() = default;
  virtual Status Load() = 0;
  virtual Status Render(std::string& out, std::string_view name, const value::Map& data,
                        std::string_view layout) const = 0;
};

}  // namespace platform::http

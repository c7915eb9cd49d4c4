#include "platform/http/connection.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>

#include "platform/http/answer_writer.h"
#include "platform/http/framing.h"
#include "platform/http/whole_answers.h"

namespace platform::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

// How long a connection that is done reads what the client still sends, so
// that the client sees the answer rather than a reset.
constexpr auto kLinger = std::chrono::seconds(2);

// A body this short, sent to a route that takes none, is read and dropped, so
// the connection can go on; a longer one is left unread and the connection
// closes after the answer.
constexpr size_t kSkippedBody = 4096;

// How long a head being read when the shutdown starts may take to arrive.
constexpr auto kHeadAtShutdown = std::chrono::seconds(1);

// How far ahead of the minimum rate a body may get (see Connection::Paid).
constexpr auto kRateCredit = std::chrono::seconds(5);

// What a closing connection reads is dropped, so the connections of one I/O
// thread share one buffer for it: their reads complete on that thread one at a time.
std::array<char, 16384>& DrainBuffer() {
  thread_local std::array<char, 16384> buffer;
  return buffer;
}

}  // namespace

Connection::Connection(tcp::socket socket, Hub& hub, ClientSeat seat)
    : socket_(std::move(socket)), timer_(socket_.get_executor()), hub_(hub), seat_(seat) {}

Connection::~Connection() {
  {
    std::lock_guard lock(hub_.open_mu);
    if (listed_) hub_.open.erase(where_);
  }
  hub_.bodies.Give(body_taken_);
  if (seat_.counted) hub_.clients->Leave(seat_.key);
  hub_.connections.fetch_sub(1, std::memory_order_relaxed);
}

void Connection::Start() {
  {
    std::lock_guard lock(hub_.open_mu);
    where_ = hub_.open.insert(hub_.open.end(), this);
    listed_ = true;
  }
  if (hub_.state.draining) return Close();
  beast::error_code ignored;
  socket_.non_blocking(true, ignored);  // the worker's direct sends must never block
  auto ep = socket_.remote_endpoint(ignored);
  if (!ignored) peer_ = ep.address().to_string();
  WaitForRequest();
}

void Connection::CloseIfWaiting() {
  if (phase() == Phase::kIdle) {
    // The wait may hold its request already, read from the socket but not yet
    // handed over: the wait ends now, and its handler closes the connection
    // unless a request has come.
    kept_ = true;
    beast::error_code ignored;
    socket_.cancel(ignored);
  } else if (phase() == Phase::kHead) {
    // A head on its way gets a moment to arrive; a part of one is then dropped.
    kept_ = true;
    ArmAt(std::min(deadline_, Clock::now() + kHeadAtShutdown));
  }
  hub_.drain_checks.fetch_sub(1, std::memory_order_release);
}

// Whether the connection goes on from a wait for its next request that has
// ended with ec and n bytes: it does when the bytes came, and during a
// shutdown also when they wait in the socket (the wait was cut short).
bool Connection::RequestCame(beast::error_code ec, size_t n) {
  if (timed_out_) return false;
  beast::error_code ignored;
  if (hub_.state.draining) return n > 0 || socket_.available(ignored) > 0;
  return !ec;
}

// Sets the deadline of the next step; a zero limit leaves the step unbounded.
// The timer is moved only when the new deadline comes before the time it is
// set for; when it fires early it is set again for the current deadline. So a
// keep-alive connection touches its timer a few times per limit, not on every
// request.
void Connection::Arm(std::chrono::seconds limit) {
  if (limit.count() == 0) {
    timed_out_ = false;
    deadline_ = Clock::time_point::max();
    return;
  }
  ArmAt(Clock::now() + limit);
}

void Connection::ArmAt(Clock::time_point deadline) {
  timed_out_ = false;
  deadline_ = deadline;
  if (deadline_ == Clock::time_point::max()) return;
  if (!timer_set_ || deadline_ < expiry_) SetTimer();
}

void Connection::SetTimer() {
  expiry_ = deadline_;
  timer_set_ = true;
  timer_.expires_at(expiry_);
  timer_.async_wait([self = shared_from_this(), armed = ++armed_](beast::error_code ec) {
    if (ec || armed != self->armed_) return;  // moved or cancelled
    self->OnTimer();
  });
}

void Connection::OnTimer() {
  timer_set_ = false;
  if (deadline_ == Clock::time_point::max()) return;
  if (Clock::now() < deadline_) {
    // A connection that still waits for its next request lets go of its
    // buffers: the read into them is cancelled and becomes a bare wait.
    if (phase() == Phase::kIdle && buffer_.capacity() > 0 && !release_buffers_) {
      release_buffers_ = true;
      beast::error_code ignored;
      socket_.cancel(ignored);
    }
    return SetTimer();
  }
  timed_out_ = true;
  beast::error_code ignored;
  socket_.cancel(ignored);
}

// Waits for the first byte of the next request. A connection that has just
// been answered reads straight into the buffer it has; one without buffers
// (new, or idle for a while) waits without holding any. A new connection has
// the head limit from its accept; the idle limit is only between requests.
void Connection::WaitForRequest() {
  EndRequest();
  release_buffers_ = false;
  if (buffer_.size() > 0) return ReadHead();  // the client sent it already
  SetPhase(Phase::kIdle);
  const auto& cfg = hub_.state.config;
  Arm(fresh_ && cfg.header_timeout.count() > 0 ? cfg.header_timeout : cfg.idle_timeout);
  if (buffer_.capacity() == 0) return WaitReadable();
  auto space = buffer_.prepare(std::max<size_t>(buffer_.capacity(), 1024));
  socket_.async_read_some(space, [self = shared_from_this()](beast::error_code ec, size_t n) {
    self->buffer_.commit(n);
    if (ec == asio::error::operation_aborted && self->release_buffers_ && !self->timed_out_ &&
        !self->hub_.state.draining) {
      self->release_buffers_ = false;
      self->buffer_ = {};
      self->out_ = {};
      return self->WaitReadable();
    }
    if (!self->RequestCame(ec, n)) return self->Close();
    self->ReadHead();
  });
}

void Connection::WaitReadable() {
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
    if (!self->RequestCame(ec, 0)) return self->Close();
    self->ReadHead();
  });
}

// The head's limit runs from its first byte to its end (from the accept, for
// a connection's first request).
void Connection::ReadHead() {
  SetPhase(Phase::kHead);
  parser_.emplace();
  parser_->header_limit(static_cast<uint32_t>(hub_.state.config.read_buffer_size));
  parser_->body_limit(boost::none);  // the route decides, once the head is read
  if (!fresh_) Arm(hub_.state.config.header_timeout);
  fresh_ = false;
  bhttp::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
}

void Connection::OnHead(beast::error_code ec) {
  if (ec) return ReadFailed(ec, true);
  if (auto bad = FramingError(parser_->get())) return AnswerError(std::move(*bad));
  Disarm();
  TakeHead();
  if (parser_->is_done()) return OnRequest();
  PlanBody();
}

void Connection::TakeHead() {
  const auto& msg = parser_->get();
  req_.method = msg.method_string();
  req_.target = msg.target();
  req_.version = msg.version() >= 11 ? 11 : 10;
  req_.headers.clear();
  for (const auto& f : msg) req_.headers.emplace_back(f.name_string(), f.value());
  req_.body = {};
  req_.peer = peer_;
  req_.trusted_proxies = &hub_.state.config.trusted_proxies;
  req_.close_after = false;
  head_taken_ = true;
}

// A request with a body: what its route takes of it decides what is read.
void Connection::PlanBody() {
  BodyPlan plan = detail::PlanBody(*hub_.state.chain, req_.method, req_.target);
  auto length = parser_->content_length();
  if (plan.limit == 0) return SkipBody();
  if (length && *length > plan.limit) {
    return AnswerError(Error::Http(413, "Request Entity Too Large"));
  }
  parser_->body_limit(plan.limit);
  body_limit_ = plan.limit;
  if (plan.guarded) return Post(Step::kGuards);
  StartBody();
}

// The route takes no body: a short one is read and dropped, a longer one left
// unread, and the request is served without it.
void Connection::SkipBody() {
  auto length = parser_->content_length();
  if (length && *length <= kSkippedBody) {
    parser_->body_limit(kSkippedBody);
    skipping_body_ = true;
    paid_until_ = Clock::now() + std::chrono::seconds(1);
    return ReadBody();
  }
  req_.close_after = true;
  OnRequest();
}

// The body takes its share of the budget, the client that waits for
// permission gets it, and the body is read.
void Connection::StartBody() {
  const size_t need = parser_->content_length().value_or(body_limit_);
  if (!hub_.bodies.Take(need)) return AnswerOwn(kNoBodyMemory);
  body_taken_ = need;
  skipping_body_ = false;
  paid_until_ = Clock::now() + std::chrono::seconds(1);
  const auto& msg = parser_->get();
  auto expect = msg.find(bhttp::field::expect);
  if (expect == msg.end() || !beast::iequals(expect->value(), "100-continue")) return ReadBody();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  SetPhase(Phase::kWriting);
  Arm(hub_.state.config.write_timeout);
  asio::async_write(socket_, asio::buffer(kContinue),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      if (ec) return self->Close();
                      self->paid_until_ = Clock::now() + std::chrono::seconds(1);
                      self->ReadBody();
                    });
}

void Connection::ReadBody() {
  SetPhase(Phase::kBody);
  ArmBodyDeadline();
  bhttp::async_read_some(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, size_t n) {
                           if (ec) return self->ReadFailed(ec, false);
                           self->Paid(n);
                           if (self->parser_->is_done()) return self->OnBody();
                           self->ReadBody();
                         });
}

// A body must keep coming (the body limit, without progress) and, after its
// first second, at the minimum rate: each piece pays for the time its bytes
// are worth at that rate, and the body is due when the time paid for has run
// out. A fast start buys at most kRateCredit ahead, so a body sent quickly up
// to its last bytes cannot then trickle them.
void Connection::Paid(size_t bytes) {
  const size_t rate = hub_.state.config.body_min_rate;
  if (rate == 0) return;
  auto worth = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate)));
  paid_until_ = std::min(paid_until_ + worth, Clock::now() + kRateCredit);
}

void Connection::ArmBodyDeadline() {
  const auto& cfg = hub_.state.config;
  auto deadline = Clock::time_point::max();
  if (cfg.body_timeout.count() > 0) deadline = Clock::now() + cfg.body_timeout;
  if (cfg.body_min_rate > 0) deadline = std::min(deadline, paid_until_);
  ArmAt(deadline);
}

void Connection::OnBody() {
  Disarm();
  if (!skipping_body_) req_.body = parser_->get().body();
  OnRequest();
}

// A read that timed out is 408. A client that left before its head was
// complete gets nothing and causes nothing.
void Connection::ReadFailed(beast::error_code ec, bool in_head) {
  const bool timed_out = timed_out_;
  Disarm();
  if (timed_out && !in_head) return AnswerOwn(kBodyTooSlow);
  if (timed_out && hub_.state.draining) return Close();
  if (timed_out) return AnswerError(Error::Http(408, "Request Timeout"));
  if (in_head && ec == bhttp::error::partial_message) return Close();
  auto err = ReadError(ec);
  if (!err) return Close();
  AnswerError(std::move(*err));
}

// Answers a request that could not be read, through the error handler on a
// worker; the connection closes afterwards.
void Connection::AnswerError(Error err) {
  Disarm();
  read_error_ = std::move(err);
  Post(Step::kReadError);
}

// Answers with one of the server's own answers; the connection closes
// afterwards, as whatever the client still sends is not read.
void Connection::AnswerOwn(const OwnAnswer& answer) {
  Disarm();
  keep_alive_ = false;
  out_.clear();
  written_ = 0;
  WriteOwnAnswer(answer, false, head_taken_ ? req_.version : 11, out_.head);
  Write();
}

void Connection::Post(Step step) {
  step_ = step;
  SetPhase(step == Step::kGuards ? Phase::kGuards : Phase::kServing);
  if (hub_.pool->Post(shared_from_this())) return;
  // Every worker is busy and the queue is full: refuse at once rather than
  // hold the request.
  if (step == Step::kReadError) return Close();
  keep_alive_ = step == Step::kServe && WantsKeepAlive(req_) && !hub_.state.draining;
  out_.clear();
  written_ = 0;
  ServeBusy(keep_alive_, req_.version, out_);
  Write();
}

void Connection::OnRequest() {
  SetPhase(Phase::kServing);
  if (hub_.state.draining) req_.close_after = true;
  // Entries that never block (a page served from a cache, say) answer right
  // here; everything else goes to a worker.
  out_.clear();
  written_ = 0;
  if (!ctx_ && ServeInline(hub_.state, req_, out_, keep_alive_)) {
    out_.whole = FindWholeAnswer(out_);
    return Write();
  }
  Post(Step::kServe);
}

void Connection::Run() {
  out_.clear();
  if (hub_.state.draining) req_.close_after = true;
  switch (step_) {
    case Step::kReadError:
      keep_alive_ = false;
      ServeReadError(hub_.state, *read_error_, head_taken_ ? &req_ : nullptr, out_);
      break;
    case Step::kGuards: {
      const auto& state = hub_.state;
      ctx_ = std::make_unique<Ctx>(req_, *state.chain, state.context, state.config.views.get());
      if (ServeGuards(state, *ctx_, req_, out_)) {
        return asio::post(socket_.get_executor(),
                          [self = shared_from_this()] { self->StartBody(); });
      }
      keep_alive_ = false;
      break;
    }
    case Step::kServe:
      keep_alive_ = ctx_ ? ServeWalk(hub_.state, *ctx_, req_, out_) : Serve(hub_.state, req_, out_);
      break;
  }
  SendFromWorker();
}

// Nothing else is pending on the socket now, so the worker may send the answer
// itself; what the socket does not take at once, and whatever follows, is left
// to the I/O thread, which owns the timer.
void Connection::SendFromWorker() {
  written_ = 0;
  const int err = detail::WriteSome(socket_.native_handle(), out_, written_);
  const bool failed = err != 0 && err != EAGAIN;
  asio::post(socket_.get_executor(), [self = shared_from_this(), failed] {
    if (failed) return self->Close();
    self->written_ == self->out_.size() ? self->AfterWrite() : self->Write();
  });
}

// Sends the rest of the answer, waiting for the socket whenever it takes no more;
// the write limit runs anew with every piece the client takes.
void Connection::Write() {
  SetPhase(Phase::kWriting);
  Arm(hub_.state.config.write_timeout);
  const int err = detail::WriteSome(socket_.native_handle(), out_, written_);
  if (err == 0) {
    Disarm();
    return AfterWrite();
  }
  if (err != EAGAIN) return Close();
  socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return self->Close();
    self->Write();
  });
}

void Connection::AfterWrite() {
  if (!keep_alive_ || hub_.state.draining) return Linger();
  WaitForRequest();
}

// Lets go of what the request held: its body's share of the budget, the
// answer, the walk kept from the guards. Large buffers freed are noted, so that
// their memory goes back to the system.
void Connection::EndRequest() {
  size_t large = body_taken_ >= kLargeBuffer ? body_taken_ : 0;
  if (out_.body.capacity() >= kLargeBuffer) large += out_.body.capacity();
  hub_.bodies.Give(body_taken_);
  body_taken_ = 0;
  if (large > 0) hub_.trim.Freed(large);
  ctx_.reset();
  parser_.reset();
  req_.headers.clear();
  req_.body = {};
  head_taken_ = false;
  out_.clear();
  if (out_.body.capacity() >= kLargeBuffer) out_.body = {};
  read_error_.reset();
}

// Ends the connection after an answer: stops sending, then reads and drops
// what the client still sends for a short while so that it sees the answer.
void Connection::Linger() {
  SetPhase(Phase::kClosing);
  EndRequest();
  req_ = {};
  out_ = {};
  buffer_ = {};
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  Arm(kLinger);
  Drain();
}

void Connection::Drain() {
  socket_.async_read_some(asio::buffer(DrainBuffer()),
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            self->drained_ += n;
                            if (ec || self->drained_ > 8 * 1024 * 1024) return self->Close();
                            self->Drain();
                          });
}

void Connection::Close() {
  SetPhase(Phase::kClosing);
  Disarm();
  timer_.cancel();  // the timer's wait holds this connection
  beast::error_code ignored;
  socket_.close(ignored);
}

}  // namespace platform::http::detail

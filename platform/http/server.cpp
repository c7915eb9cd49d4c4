#include "platform/http/server.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/http/answer_writer.h"
#include "platform/http/exchange.h"
#include "platform/http/http_date.h"
#include "platform/http/static_files.h"
#include "platform/http/text.h"
#include "platform/http/worker_pool.h"

namespace platform::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

using Parser = bhttp::request_parser<bhttp::string_body>;

// The HttpError for a request that could not be read, or nullopt when the
// connection just ended and nothing should be answered.
std::optional<Error> ReadError(const beast::error_code& ec) {
  if (ec == bhttp::error::end_of_stream) return std::nullopt;
  if (ec == bhttp::error::header_limit) return Error::Http(431, "Request Header Fields Too Large");
  if (ec == bhttp::error::body_limit) return Error::Http(413, "Request Entity Too Large");
  if (ec == beast::error::timeout || ec.message().find("timeout") != std::string::npos) {
    return Error::Http(408, "Request Timeout");
  }
  if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category()) {
    return Error::Http(400, "Bad Request");
  }
  return std::nullopt;  // the socket failed: nobody to answer
}

// Whether a Transfer-Encoding list is the one coding this server decodes:
// "chunked", once. Any other coding, or chunked before another, leaves the
// body's end unknown, so such a request cannot be read safely.
bool OnlyChunked(std::string_view list) {
  bool chunked = false;
  while (true) {
    size_t comma = list.find(',');
    std::string_view coding = TrimBlanks(list.substr(0, comma));
    if (!coding.empty()) {
      if (chunked || !ascii::EqualsIgnoreCase(coding, "chunked")) return false;
      chunked = true;
    }
    if (comma == std::string_view::npos) return chunked;
    list.remove_prefix(comma + 1);
  }
}

// The malformed-request error for a head whose framing is ambiguous: a
// Transfer-Encoding other than a single chunked, or beside Content-Length, and
// an HTTP/1.1 request without exactly one Host.
std::optional<Error> FramingError(const Parser::value_type& msg) {
  if (msg.version() >= 11 && msg.count(bhttp::field::host) != 1) {
    return Error::Http(400, "Bad Request");
  }
  auto [first, last] = msg.equal_range(bhttp::field::transfer_encoding);
  if (first == last) return std::nullopt;
  std::string codings;
  for (auto it = first; it != last; ++it) {
    if (!codings.empty()) codings.push_back(',');
    codings.append(it->value());
  }
  if (!OnlyChunked(codings) || msg.count(bhttp::field::content_length) > 0) {
    return Error::Http(400, "Bad Request");
  }
  return std::nullopt;
}

// One I/O thread per CPU this process may run on.
size_t IoThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Raises the soft open-file limit to the hard one and gives how many
// connections fit in it: the limit less a reserve for files, the database and
// mail (a sixteenth, at least 256).
size_t ConnectionsThatFit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  if (lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const size_t files = static_cast<size_t>(lim.rlim_cur);
  const size_t reserve = std::max<size_t>(256, files / 16);
  return files > reserve ? files - reserve : 0;
}

constexpr std::string_view kTooManyConnections = "Too many connections, please retry later.\n";

// How long a connection that is done reads what the client still sends, so
// that the client sees the answer rather than a reset.
constexpr auto kLinger = std::chrono::seconds(2);

// What a closing connection reads is dropped, so the connections of one I/O
// thread share one buffer for it: their reads complete on that thread one at a time.
std::array<char, 16384>& DrainBuffer() {
  thread_local std::array<char, 16384> buffer;
  return buffer;
}

// Once this many connections have been open at once and most have gone, the
// memory they used is handed back to the system.
constexpr size_t kTrimAfterPeak = 1024;

// Hands freed memory back to the system; it walks the whole heap, so it runs on
// a worker rather than an I/O thread.
class TrimMemory : public detail::Job {
 public:
  void Run() override { malloc_trim(0); }
};

class Connection;

// What the connections of one server share. The list of open connections is
// only walked by Shutdown, so its lock is taken once when a connection opens
// and once when it goes.
struct Hub {
  detail::ServerState state;
  std::unique_ptr<detail::WorkerPool> pool;
  std::atomic<size_t> connections{0};
  std::atomic<bool> draining{false};
  std::mutex open_mu;
  std::list<Connection*> open;
};

// One client connection. Its steps run on the connection's I/O thread, except
// Run, which a worker calls while nothing else is pending on the connection.
// Every read and write is preceded by setting that step's deadline; once it
// has passed, the connection's one timer cancels the pending operation, whose
// handler then sees timed_out_.
class Connection : public detail::Job, public std::enable_shared_from_this<Connection> {
 public:
  // Where a connection is; Shutdown closes those that wait for a request.
  enum class Phase { kIdle, kHead, kBody, kServing, kWriting, kClosing };

  Connection(tcp::socket socket, Hub& hub)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), hub_(hub) {}
  ~Connection() override {
    {
      std::lock_guard lock(hub_.open_mu);
      if (listed_) hub_.open.erase(where_);
    }
    hub_.connections.fetch_sub(1, std::memory_order_relaxed);
  }

  void Start() {
    {
      std::lock_guard lock(hub_.open_mu);
      where_ = hub_.open.insert(hub_.open.end(), this);
      listed_ = true;
    }
    if (hub_.draining) return Close();
    beast::error_code ignored;
    socket_.non_blocking(true, ignored);  // the worker's direct sends must never block
    auto ep = socket_.remote_endpoint(ignored);
    if (!ignored) peer_ = ep.address().to_string();
    WaitForRequest();
  }

  Phase phase() const { return phase_.load(std::memory_order_relaxed); }
  tcp::socket::executor_type Executor() { return socket_.get_executor(); }

  // On the I/O thread, during Shutdown: a connection that has no request
  // under way (or only part of its head) is closed.
  void CloseIfWaiting() {
    Phase p = phase();
    if (p == Phase::kIdle || p == Phase::kHead) Close();
  }

  // On a worker: serves the request that was read (or the read error).
  void Run() override {
    out_.clear();
    if (read_error_) {
      keep_alive_ = false;
      detail::ServeReadError(hub_.state, *read_error_, out_);
    } else {
      keep_alive_ = detail::Serve(hub_.state, req_, out_);
    }
    // Nothing else is pending on the socket now, so the worker may send the
    // answer itself; what the socket does not take at once, and whatever
    // follows, is left to the I/O thread, which owns the timer.
    written_ = 0;
    const int err = detail::WriteSome(socket_.native_handle(), out_, written_);
    const bool failed = err != 0 && err != EAGAIN;
    asio::post(socket_.get_executor(), [self = shared_from_this(), failed] {
      if (failed) return self->Close();
      self->written_ == self->out_.size() ? self->AfterWrite() : self->Write();
    });
  }

 private:
  void SetPhase(Phase p) { phase_.store(p, std::memory_order_relaxed); }

  // Sets the deadline of the next step; a zero limit leaves the step unbounded.
  // The timer is moved only when the new deadline comes before the time it is
  // set for; when it fires early it is set again for the current deadline. So
  // a keep-alive connection touches its timer a few times per limit, not on
  // every request.
  void Arm(Config::Seconds limit) {
    timed_out_ = false;
    if (limit.count() == 0) {
      deadline_ = Clock::time_point::max();
      return;
    }
    deadline_ = Clock::now() + limit;
    if (!timer_set_ || deadline_ < expiry_) SetTimer();
  }

  void Disarm() { deadline_ = Clock::time_point::max(); }

  void SetTimer() {
    expiry_ = deadline_;
    timer_set_ = true;
    timer_.expires_at(expiry_);
    timer_.async_wait([self = shared_from_this(), armed = ++armed_](beast::error_code ec) {
      if (ec || armed != self->armed_) return;  // moved or cancelled
      self->OnTimer();
    });
  }

  void OnTimer() {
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
  // (new, or idle for a while) waits without holding any.
  void WaitForRequest() {
    parser_.reset();
    req_.headers.clear();
    out_.clear();
    read_error_.reset();
    release_buffers_ = false;
    if (buffer_.size() > 0) return ReadHead();  // the client sent it already
    SetPhase(Phase::kIdle);
    Arm(hub_.state.config.idle_timeout);
    if (buffer_.capacity() == 0) return WaitReadable();
    auto space = buffer_.prepare(std::max<size_t>(buffer_.capacity(), 1024));
    socket_.async_read_some(space, [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->buffer_.commit(n);
      if (ec == asio::error::operation_aborted && self->release_buffers_ && !self->timed_out_ &&
          !self->hub_.draining) {
        self->release_buffers_ = false;
        self->buffer_ = {};
        self->req_ = {};
        self->out_ = {};
        return self->WaitReadable();
      }
      if (ec || self->hub_.draining) return self->Close();
      self->ReadHead();
    });
  }

  void WaitReadable() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->hub_.draining) return self->Close();
      self->ReadHead();
    });
  }

  // The head's limit runs from its first byte to its end.
  void ReadHead() {
    SetPhase(Phase::kHead);
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(hub_.state.config.read_buffer_size));
    parser_->body_limit(hub_.state.config.body_limit);
    Arm(hub_.state.config.header_timeout);
    bhttp::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

  void OnHead(beast::error_code ec) {
    if (ec) return ReadFailed(ec, true);
    if (auto bad = FramingError(parser_->get())) return Answer(std::move(*bad));
    if (parser_->is_done()) return OnRequest();
    // A client that waits for permission before sending its body gets it now.
    const auto& msg = parser_->get();
    auto expect = msg.find(bhttp::field::expect);
    if (expect != msg.end() && beast::iequals(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      SetPhase(Phase::kWriting);
      Arm(hub_.state.config.write_timeout);
      asio::async_write(socket_, asio::buffer(kContinue),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                          if (ec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  // The body's limit runs anew with every piece that arrives.
  void ReadBody() {
    SetPhase(Phase::kBody);
    Arm(hub_.state.config.body_timeout);
    bhttp::async_read_some(socket_, buffer_, *parser_,
                           [self = shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->ReadFailed(ec, false);
                             if (self->parser_->is_done()) return self->OnRequest();
                             self->ReadBody();
                           });
  }

  // A read that timed out is 408. A client that left before its head was
  // complete gets nothing and causes nothing.
  void ReadFailed(beast::error_code ec, bool in_head) {
    const bool timed_out = timed_out_;
    Disarm();
    if (timed_out) return Answer(Error::Http(408, "Request Timeout"));
    if (in_head && ec == bhttp::error::partial_message) return Close();
    auto err = ReadError(ec);
    if (!err) return Close();
    Answer(std::move(*err));
  }

  // Answers a request that could not be read, through the error handler on a
  // worker; the connection closes afterwards.
  void Answer(Error err) {
    Disarm();
    read_error_ = std::move(err);
    SetPhase(Phase::kServing);
    if (!hub_.pool->Post(shared_from_this())) Close();
  }

  void OnRequest() {
    Disarm();
    SetPhase(Phase::kServing);
    const auto& msg = parser_->get();
    req_.method = msg.method_string();
    req_.target = msg.target();
    req_.version = msg.version() >= 11 ? 11 : 10;
    req_.headers.clear();
    for (const auto& f : msg) req_.headers.emplace_back(f.name_string(), f.value());
    req_.body = msg.body();
    req_.peer = peer_;
    req_.trusted_proxies = &hub_.state.config.trusted_proxies;
    // Entries that never block (a page served from a cache, say) answer right
    // here; everything else goes to a worker.
    out_.clear();
    written_ = 0;
    if (detail::ServeInline(hub_.state, req_, out_, keep_alive_)) return Write();
    if (hub_.pool->Post(shared_from_this())) return;
    // Every worker is busy and the queue is full: refuse at once rather than
    // hold the request.
    keep_alive_ = detail::WantsKeepAlive(req_);
    detail::ServeBusy(keep_alive_, req_.version, out_);
    Write();
  }

  // Sends the rest of the answer, waiting for the socket whenever it takes no more;
  // the write limit runs anew with every piece the client takes.
  void Write() {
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

  void AfterWrite() {
    if (!keep_alive_ || hub_.draining) return Linger();
    WaitForRequest();
  }

  // Ends the connection after an answer: stops sending, then reads and drops
  // what the client still sends for a short while so that it sees the answer.
  void Linger() {
    SetPhase(Phase::kClosing);
    parser_.reset();
    req_ = {};
    out_ = {};
    buffer_ = {};
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    Arm(kLinger);
    Drain();
  }

  void Drain() {
    socket_.async_read_some(asio::buffer(DrainBuffer()),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > 8 * 1024 * 1024) return self->Close();
                              self->Drain();
                            });
  }

  void Close() {
    SetPhase(Phase::kClosing);
    Disarm();
    timer_.cancel();  // the timer's wait holds this connection
    beast::error_code ignored;
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  Hub& hub_;
  std::list<Connection*>::iterator where_;
  bool listed_ = false;
  std::atomic<Phase> phase_{Phase::kIdle};
  using Clock = asio::steady_timer::clock_type;
  Clock::time_point deadline_ = Clock::time_point::max();  // of the current step
  Clock::time_point expiry_;  // what the timer is set for, while timer_set_
  bool timer_set_ = false;
  bool release_buffers_ = false;  // the idle read was cancelled to let go of the buffers
  uint64_t armed_ = 0;            // counts the timer's waits, so a moved one knows it is stale
  bool timed_out_ = false;
  beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  std::optional<Error> read_error_;
  detail::Request req_;
  std::string peer_;
  detail::Answer out_;
  bool keep_alive_ = true;
  size_t written_ = 0;
  size_t drained_ = 0;
};

// Answers a connection over the limit and closes it.
void Refuse(tcp::socket socket) {
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  auto text = std::make_shared<std::string>("HTTP/1.1 503 Service Unavailable\r\nDate: ");
  text->append(CurrentHttpDate());
  text->append("\r\nX-Content-Type-Options: nosniff\r\nContent-Type: text/plain; charset=utf-8");
  text->append("\r\nContent-Length: ");
  text->append(std::to_string(kTooManyConnections.size()));
  text->append("\r\nConnection: close\r\n\r\n");
  text->append(kTooManyConnections);
  // The answer fits in the socket's send buffer, so the write never waits on
  // the client.
  asio::async_write(*s, asio::buffer(*text), [s, text](beast::error_code, size_t) {
    beast::error_code ignored;
    s->shutdown(tcp::socket::shutdown_send, ignored);
    s->close(ignored);
  });
}

}  // namespace

struct Server::Impl {
  Hub hub;
  std::vector<std::unique_ptr<asio::io_context>> iocs;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::shared_ptr<StaticFiles>> static_files;
  size_t max_connections = 0;  // set by Open
  size_t peak = 0;             // connections at once since memory was last handed back
  int retrim_in = 0;           // seconds to the second pass of handing memory back
  std::optional<asio::steady_timer> memory_timer;
  size_t next_ioc = 0;
  std::atomic<bool> stopped{false};
  std::mutex stop_mu;
  std::condition_variable stopped_cv;
  bool stop_done = false;

  explicit Impl(Config cfg) {
    const Config& c = hub.state.config = std::move(cfg);
    size_t n = IoThreadCount();
    hub.pool = std::make_unique<detail::WorkerPool>(
        n, std::chrono::milliseconds(1), std::chrono::seconds(30), c.max_workers, c.max_queued);
    for (size_t i = 0; i < n; ++i) {
      iocs.push_back(std::make_unique<asio::io_context>(1));
      guards.push_back(asio::make_work_guard(*iocs.back()));
    }
  }

  // The connections still held by pending handlers go with their I/O
  // contexts; they refer to the hub, so it must outlive them.
  ~Impl() {
    acceptor.reset();
    memory_timer.reset();
    guards.clear();
    iocs.clear();
  }

  Status Open(const asio::ip::address_v4& addr, uint16_t port);
  void Accept();
  void RunThreads() {
    for (auto& ioc : iocs) threads.emplace_back([&ioc] { ioc->run(); });
  }
  void WatchMemory();
  bool AnyRequestUnderWay();
  void Drain();
  void StopAll(std::chrono::milliseconds wait_for_workers = std::chrono::milliseconds::max());
};

Status Server::Impl::Open(const asio::ip::address_v4& addr, uint16_t port) {
  max_connections = std::min(hub.state.config.concurrency, ConnectionsThatFit());
  beast::error_code ec;
  acceptor.emplace(*iocs[0]);
  tcp::endpoint ep(addr, port);
  if (acceptor->open(ep.protocol(), ec); ec) return Error("listen: " + ec.message());
  acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (acceptor->bind(ep, ec); ec)
    return Error("listen tcp4 " + addr.to_string() + ":" + std::to_string(port) + ": " +
                 ec.message());
  if (acceptor->listen(asio::socket_base::max_listen_connections, ec); ec) {
    return Error("listen: " + ec.message());
  }
  return Ok();
}

void Server::Impl::Accept() {
  asio::io_context& target = *iocs[next_ioc];
  next_ioc = (next_ioc + 1) % iocs.size();
  acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again a little later.
      auto timer = std::make_shared<asio::steady_timer>(*iocs[0], std::chrono::milliseconds(10));
      timer->async_wait([this, timer](beast::error_code) {
        if (acceptor->is_open()) Accept();
      });
      return;
    }
    {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      size_t n = hub.connections.fetch_add(1, std::memory_order_relaxed);
      peak = std::max(peak, n + 1);
      if (n >= max_connections) {
        hub.connections.fetch_sub(1, std::memory_order_relaxed);
        Refuse(std::move(socket));
      } else {
        // Made on its own I/O thread, so that its memory comes from that
        // thread's arena and not from between the accepting thread's
        // long-lived records, where freed pages could not go back to the system.
        auto ex = socket.get_executor();
        asio::post(ex, [this, socket = std::move(socket)]() mutable {
          std::make_shared<Connection>(std::move(socket), hub)->Start();
        });
      }
    }
    Accept();
  });
}

// On the accepting thread, once a second: after a crowd of connections has
// mostly gone, the allocator keeps what they used unless asked to return it.
void Server::Impl::WatchMemory() {
  if (!memory_timer) memory_timer.emplace(*iocs[0]);
  memory_timer->expires_after(std::chrono::seconds(1));
  memory_timer->async_wait([this](beast::error_code ec) {
    if (ec) return;
    size_t now = hub.connections.load(std::memory_order_relaxed);
    // The crowd's last connections linger a little: one more pass a few
    // seconds later catches what they held.
    bool trim = retrim_in > 0 && --retrim_in == 0;
    if (peak >= kTrimAfterPeak && now <= peak / 4) {
      peak = now;
      retrim_in = 5;
      trim = true;
    }
    if (trim) (void)hub.pool->Post(std::make_shared<TrimMemory>());
    WatchMemory();
  });
}

bool Server::Impl::AnyRequestUnderWay() {
  std::lock_guard lock(hub.open_mu);
  for (Connection* c : hub.open) {
    auto p = c->phase();
    if (p == Connection::Phase::kBody || p == Connection::Phase::kServing ||
        p == Connection::Phase::kWriting) {
      return true;
    }
  }
  return false;
}

// Stops accepting and closes the connections that wait for a request; the
// others close when their answer is out.
void Server::Impl::Drain() {
  hub.draining = true;
  asio::post(*iocs[0], [this] {
    beast::error_code ignored;
    if (acceptor) acceptor->close(ignored);
  });
  std::lock_guard lock(hub.open_mu);
  for (Connection* c : hub.open) {
    if (auto held = c->weak_from_this().lock()) {
      asio::post(held->Executor(), [held] { held->CloseIfWaiting(); });
    }
  }
}

void Server::Impl::StopAll(std::chrono::milliseconds wait_for_workers) {
  std::unique_lock lock(stop_mu);
  if (stopped.exchange(true)) return;
  hub.draining = true;
  hub.state.context.Cancel();
  asio::post(*iocs[0], [this] {
    beast::error_code ignored;
    if (acceptor) acceptor->close(ignored);
  });
  hub.pool->Stop(wait_for_workers);
  guards.clear();
  for (auto& ioc : iocs) ioc->stop();
  for (auto& t : threads)
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  threads.clear();
  for (auto& sf : static_files) sf->StopCleaner();
  stop_done = true;
  stopped_cv.notify_all();
}

Server::Server(Config cfg)
    : Router(std::make_shared<detail::Chain>(), ""), impl_(new Impl(std::move(cfg))) {
  impl_->hub.state.chain = &chain();
  if (impl_->hub.state.config.views) {
    if (Status st = impl_->hub.state.config.views->Load(); !st.ok()) {
      std::cout << "views: " << st.error().text() << std::endl;
    }
  }
}

Server::~Server() {
  Stop();
  // The chain lives in the Router; the connections that read it are gone now.
}

void Server::Static(std::string_view prefix, std::string root) {
  auto files = std::make_shared<StaticFiles>(MatchForm(this->prefix() + std::string(prefix)),
                                             std::move(root));
  impl_->static_files.push_back(files);
  AddMiddleware(this->prefix() + std::string(prefix), [files](Ctx& c) { return files->Serve(c); },
                {kGet, kHead});
}

Status Server::Listen(std::string_view address) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    return Error("listen: missing port in address " + std::string(address));
  std::string host(address.substr(0, colon));
  std::string port_text(address.substr(colon + 1));
  uint16_t port = 0;
  if (!port_text.empty()) {
    char* end = nullptr;
    long p = std::strtol(port_text.c_str(), &end, 10);
    if (*end != '\0' || p < 0 || p > 65535)
      return Error("listen: invalid port \"" + port_text + "\"");
    port = static_cast<uint16_t>(p);
  }
  beast::error_code ec;
  asio::ip::address_v4 addr = asio::ip::address_v4::any();
  if (!host.empty()) {
    addr = asio::ip::make_address_v4(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return Error("listen: invalid address \"" + host + "\"");
  }
  PLATFORM_TRY(impl_->Open(addr, port));
  if (!impl_->hub.state.config.disable_startup_message) {
    std::cout << impl_->hub.state.config.app_name << " listening on " << addr.to_string() << ":"
              << impl_->acceptor->local_endpoint().port() << std::endl;
  }
  impl_->Accept();
  impl_->WatchMemory();
  {
    std::unique_lock lock(impl_->stop_mu);
    if (impl_->stopped) return Ok();
    impl_->RunThreads();
    impl_->stopped_cv.wait(lock, [&] { return impl_->stop_done; });
  }
  return Ok();
}

Result<uint16_t> Server::StartForTest() {
  PLATFORM_TRY(impl_->Open(asio::ip::address_v4::loopback(), 0));
  uint16_t port = impl_->acceptor->local_endpoint().port();
  impl_->Accept();
  impl_->WatchMemory();
  std::lock_guard lock(impl_->stop_mu);
  impl_->RunThreads();
  return port;
}

void Server::Stop() { impl_->StopAll(); }

bool Server::Shutdown() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + impl_->hub.state.config.shutdown_timeout;
  impl_->Drain();
  bool finished = true;
  while (impl_->AnyRequestUnderWay()) {
    if (Clock::now() >= deadline) {
      finished = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(Clock::duration::zero(), deadline - Clock::now()));
  // A worker still busy past the deadline is left behind: the process is about to end.
  impl_->StopAll(finished ? std::chrono::milliseconds::max() : left);
  return finished;
}

}  // namespace platform::http

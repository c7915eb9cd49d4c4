#include "platform/http/server.h"

#include <sched.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

constexpr std::string_view kTooManyConnections = "Too many connections, please retry later.\n";

}  // namespace

struct Server::Impl {
  detail::ServerState state;
  std::vector<std::unique_ptr<asio::io_context>> iocs;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::optional<tcp::acceptor> acceptor;
  detail::WorkerPool pool{IoThreadCount()};
  std::atomic<size_t> connections{0};
  std::vector<std::shared_ptr<StaticFiles>> static_files;
  size_t next_ioc = 0;
  std::atomic<bool> stopped{false};
  std::mutex stop_mu;
  std::condition_variable stopped_cv;
  bool stop_done = false;

  Impl() {
    size_t n = IoThreadCount();
    for (size_t i = 0; i < n; ++i) {
      iocs.push_back(std::make_unique<asio::io_context>(1));
      guards.push_back(asio::make_work_guard(*iocs.back()));
    }
  }

  // The connections still held by pending handlers go with their I/O
  // contexts; they refer to the counter and the state, so those must outlive them.
  ~Impl() {
    acceptor.reset();
    guards.clear();
    iocs.clear();
  }

  Status Open(const asio::ip::address_v4& addr, uint16_t port);
  void Accept();
  void RunThreads() {
    for (auto& ioc : iocs) threads.emplace_back([&ioc] { ioc->run(); });
  }
  void StopAll();
};

namespace {

class Connection : public detail::Job, public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, const detail::ServerState& state, detail::WorkerPool& pool,
             std::atomic<size_t>& count)
      : socket_(std::move(socket)), state_(state), pool_(pool), count_(count) {}
  ~Connection() override { count_.fetch_sub(1, std::memory_order_relaxed); }

  void Start() {
    beast::error_code ignored;
    socket_.non_blocking(true, ignored);  // the worker's direct sends must never block
    auto ep = socket_.remote_endpoint(ignored);
    if (!ignored) peer_ = ep.address().to_string();
    Read();
  }

  // On a worker: serves the request that was read (or the read error).
  void Run() override {
    out_.clear();
    if (read_error_) {
      keep_alive_ = false;
      detail::ServeReadError(state_, *read_error_, out_);
    } else {
      keep_alive_ = detail::Serve(state_, req_, out_);
    }
    // Nothing else is pending on the socket now, so the worker may send the
    // answer itself; only what the socket does not take at once goes back to
    // the I/O thread. The next read is started from here as well.
    beast::error_code ec;
    written_ = 0;
    while (written_ < out_.size()) {
      size_t n = socket_.write_some(Unwritten(), ec);
      if (ec) break;
      written_ += n;
    }
    if (written_ == out_.size()) return AfterWrite();
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->Write(); });
      return;
    }
    Close();
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(state_.config.read_buffer_size));
    parser_->body_limit(state_.config.body_limit);
    ReadHeader();
  }

  void ReadHeader() {
    bhttp::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec || parser_->is_done()) return OnRead(ec);
    // A client that waits for permission before sending its body gets it now.
    const auto& msg = parser_->get();
    auto expect = msg.find(bhttp::field::expect);
    if (expect != msg.end() && beast::iequals(expect->value(), "100-continue")) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                          if (ec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    bhttp::async_read(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      read_error_ = ReadError(ec);
      if (!read_error_) {
        Close();
        return;
      }
      pool_.Post(shared_from_this());
      return;
    }
    const auto& msg = parser_->get();
    req_.method = msg.method_string();
    req_.target = msg.target();
    req_.version = msg.version() >= 11 ? 11 : 10;
    req_.headers.clear();
    for (const auto& f : msg) req_.headers.emplace_back(f.name_string(), f.value());
    req_.body = msg.body();
    req_.peer = peer_;
    req_.trusted_proxies = &state_.config.trusted_proxies;
    // Entries that never block (a page served from a cache, say) answer right
    // here; everything else goes to a worker.
    out_.clear();
    if (detail::ServeInline(state_, req_, out_, keep_alive_)) {
      written_ = 0;
      Write();
      return;
    }
    pool_.Post(shared_from_this());
  }

  // What is left to send of the answer: the rest of the head and the body, or the rest
  // of the body.
  std::array<asio::const_buffer, 2> Unwritten() const {
    const std::string& head = out_.head;
    std::string_view body = out_.Body();
    if (written_ < head.size())
      return {asio::buffer(head.data() + written_, head.size() - written_), asio::buffer(body)};
    size_t done = written_ - head.size();
    return {asio::buffer(body.data() + done, body.size() - done), asio::const_buffer()};
  }

  void Write() {
    asio::async_write(socket_, Unwritten(),
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->Close();
                        self->AfterWrite();
                      });
  }

  void AfterWrite() {
    if (!keep_alive_) return Linger();
    Read();
  }

  // Ends the connection after an answer: stops sending, then reads and drops
  // what the client still sends for a short while so that it sees the answer.
  void Linger() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    timer_.emplace(socket_.get_executor());
    timer_->expires_after(std::chrono::seconds(2));
    timer_->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Close();
    });
    Drain();
  }

  void Drain() {
    drain_.resize(16384);
    socket_.async_read_some(asio::buffer(drain_),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              self->drained_ += n;
                              if (ec || self->drained_ > 8 * 1024 * 1024) {
                                if (self->timer_) self->timer_->cancel();
                                return self->Close();
                              }
                              self->Drain();
                            });
  }

  void Close() {
    beast::error_code ignored;
    socket_.close(ignored);
  }

  tcp::socket socket_;
  const detail::ServerState& state_;
  detail::WorkerPool& pool_;
  std::atomic<size_t>& count_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<Error> read_error_;
  detail::Request req_;
  std::string peer_;
  detail::Answer out_;
  bool keep_alive_ = true;
  size_t written_ = 0;
  std::optional<asio::steady_timer> timer_;
  std::vector<char> drain_;
  size_t drained_ = 0;
};

// Answers a connection over the limit and closes it.
void Refuse(tcp::socket socket) {
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  auto text = std::make_shared<std::string>("HTTP/1.1 503 Service Unavailable\r\nDate: ");
  text->append(CurrentHttpDate());
  text->append("\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ");
  text->append(std::to_string(kTooManyConnections.size()));
  text->append("\r\nConnection: close\r\n\r\n");
  text->append(kTooManyConnections);
  asio::async_write(*s, asio::buffer(*text), [s, text](beast::error_code, size_t) {
    beast::error_code ignored;
    s->shutdown(tcp::socket::shutdown_send, ignored);
    s->close(ignored);
  });
}

}  // namespace

Status Server::Impl::Open(const asio::ip::address_v4& addr, uint16_t port) {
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
      size_t n = connections.fetch_add(1, std::memory_order_relaxed);
      if (n >= state.config.concurrency) {
        connections.fetch_sub(1, std::memory_order_relaxed);
        Refuse(std::move(socket));
      } else {
        std::make_shared<Connection>(std::move(socket), state, pool, connections)->Start();
      }
    }
    Accept();
  });
}

void Server::Impl::StopAll() {
  std::unique_lock lock(stop_mu);
  if (stopped.exchange(true)) return;
  state.context.Cancel();
  asio::post(*iocs[0], [this] {
    beast::error_code ignored;
    if (acceptor) acceptor->close(ignored);
  });
  pool.Stop();
  guards.clear();
  for (auto& ioc : iocs) ioc->stop();
  for (auto& t : threads)
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  threads.clear();
  for (auto& sf : static_files) sf->StopCleaner();
  stop_done = true;
  stopped_cv.notify_all();
}

Server::Server(Config cfg) : Router(std::make_shared<detail::Chain>(), ""), impl_(new Impl) {
  impl_->state.config = std::move(cfg);
  impl_->state.chain = &chain();
  if (impl_->state.config.views) {
    if (Status st = impl_->state.config.views->Load(); !st.ok()) {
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
  if (!impl_->state.config.disable_startup_message) {
    std::cout << impl_->state.config.app_name << " listening on " << addr.to_string() << ":"
              << impl_->acceptor->local_endpoint().port() << std::endl;
  }
  impl_->Accept();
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
  std::lock_guard lock(impl_->stop_mu);
  impl_->RunThreads();
  return port;
}

void Server::Stop() { impl_->StopAll(); }

}  // namespace platform::http

#include "platform/http/server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/parse_int.h"
#include "platform/http/capacity.h"
#include "platform/http/connection.h"
#include "platform/http/memory_trim.h"
#include "platform/http/own_answer.h"
#include "platform/http/static_files.h"
#include "platform/http/text.h"
#include "platform/http/worker_pool.h"

namespace platform::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using detail::Connection;

namespace {

// Answers a connection over a limit and closes it. The answer fits in the
// socket's send buffer, so the write never waits on the client.
void Refuse(tcp::socket socket) {
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  auto text = std::make_shared<std::string>();
  detail::WriteOwnAnswer(detail::kTooManyConnections, false, 11, *text);
  asio::async_write(*s, asio::buffer(*text), [s, text](boost::system::error_code, size_t) {
    boost::system::error_code ignored;
    s->shutdown(tcp::socket::shutdown_send, ignored);
    s->close(ignored);
  });
}

}  // namespace

struct Server::Impl {
  detail::Hub hub;
  std::vector<std::unique_ptr<asio::io_context>> iocs;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::shared_ptr<StaticFiles>> static_files;
  size_t max_connections = 0;  // set by Open
  std::optional<asio::steady_timer> memory_timer;
  size_t next_ioc = 0;
  std::atomic<bool> stopped{false};
  std::mutex stop_mu;
  std::condition_variable stopped_cv;
  bool stop_done = false;

  explicit Impl(Config cfg) {
    const Config& c = hub.state.config = std::move(cfg);
    size_t n = detail::IoThreadCount();
    hub.pool = std::make_unique<detail::WorkerPool>(
        n, std::chrono::milliseconds(1), std::chrono::seconds(30), c.max_workers, c.max_workers);
    hub.bodies.SetLimit(c.body_memory);
    hub.clients = std::make_unique<detail::ClientConnections>(c.max_connections_per_client,
                                                              c.trusted_proxies);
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
  void Admit(tcp::socket socket);
  void RunThreads() {
    for (auto& ioc : iocs) threads.emplace_back([&ioc] { ioc->run(); });
  }
  void WatchMemory();
  bool AnyRequestUnderWay();
  void Drain();
  void StopAll(std::chrono::milliseconds wait_for_workers = std::chrono::milliseconds::max());
};

Status Server::Impl::Open(const asio::ip::address_v4& addr, uint16_t port) {
  max_connections = std::min(hub.state.config.concurrency, detail::ConnectionsThatFit());
  detail::UseMappedLargeBuffers();
  boost::system::error_code ec;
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
  acceptor->async_accept(target, [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (ec) {
      // Out of descriptors and the like: try again a little later.
      auto timer = std::make_shared<asio::steady_timer>(*iocs[0], std::chrono::milliseconds(10));
      timer->async_wait([this, timer](boost::system::error_code) {
        if (acceptor->is_open()) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

// A new connection within both caps, its client's and the server's, is served;
// one past either gets the 503 at once.
void Server::Impl::Admit(tcp::socket socket) {
  boost::system::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  socket.set_option(tcp::no_delay(true), ec);
  detail::ClientSeat seat;
  if (!hub.clients->Admit(peer.address(), seat.key, seat.counted)) return Refuse(std::move(socket));
  size_t n = hub.connections.fetch_add(1, std::memory_order_relaxed);
  hub.trim.Open(n + 1);
  if (n >= max_connections) {
    hub.connections.fetch_sub(1, std::memory_order_relaxed);
    if (seat.counted) hub.clients->Leave(seat.key);
    return Refuse(std::move(socket));
  }
  // Made on its own I/O thread, so that its memory comes from that thread's
  // arena and not from between the accepting thread's long-lived records,
  // where freed pages could not go back to the system.
  auto ex = socket.get_executor();
  asio::post(ex, [this, seat, socket = std::move(socket)]() mutable {
    std::make_shared<Connection>(std::move(socket), hub, seat)->Start();
  });
}

// On the accepting thread, once a second: the allocator keeps what a crowd of
// connections or large buffers used unless asked to return it.
void Server::Impl::WatchMemory() {
  if (!memory_timer) memory_timer.emplace(*iocs[0]);
  memory_timer->expires_after(std::chrono::seconds(1));
  memory_timer->async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    if (hub.trim.Tick(hub.connections.load(std::memory_order_relaxed))) {
      (void)hub.pool->Post(std::make_shared<detail::TrimMemory>());
    }
    WatchMemory();
  });
}

bool Server::Impl::AnyRequestUnderWay() {
  if (hub.drain_checks.load(std::memory_order_acquire) > 0) return true;
  std::lock_guard lock(hub.open_mu);
  for (Connection* c : hub.open)
    if (c->UnderWay()) return true;
  return false;
}

// Stops accepting and closes the connections that wait for a request; the
// others close when their answer is out.
void Server::Impl::Drain() {
  hub.state.draining = true;
  asio::post(*iocs[0], [this] {
    boost::system::error_code ignored;
    if (acceptor) acceptor->close(ignored);
  });
  // Held outside the lock: the last hold of a connection may be one of these,
  // and its destructor takes the lock.
  std::vector<std::shared_ptr<Connection>> held;
  {
    std::lock_guard lock(hub.open_mu);
    held.reserve(hub.open.size());
    for (Connection* c : hub.open)
      if (auto one = c->weak_from_this().lock()) held.push_back(std::move(one));
    hub.drain_checks.fetch_add(held.size(), std::memory_order_relaxed);
  }
  for (auto& c : held) asio::post(c->Executor(), [c] { c->CloseIfWaiting(); });
}

void Server::Impl::StopAll(std::chrono::milliseconds wait_for_workers) {
  std::unique_lock lock(stop_mu);
  if (stopped.exchange(true)) return;
  hub.state.draining = true;
  hub.state.context.Cancel();
  asio::post(*iocs[0], [this] {
    boost::system::error_code ignored;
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
    auto p = ParseUnsigned(port_text, 65535);
    if (!p.ok()) return Error("listen: invalid port \"" + port_text + "\"");
    port = static_cast<uint16_t>(*p);
  }
  boost::system::error_code ec;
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

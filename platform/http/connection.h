// One client connection of the server, and what the connections share.
//
// A connection reads a head, then decides about the body from the head alone:
// a route that takes none is served without it (a short body is skipped, a
// longer one left unread and the connection closed after the answer); for a
// route that takes one, the guards over its path run on a worker first, then
// the body takes its share of the body budget (or gets 503), then it is read
// at no less than the minimum rate (or gets 408), then the rest of the chain
// runs. Answers go out from the worker when the socket takes them at once,
// else from the I/O thread.
//
// Its steps run on the connection's I/O thread, except Run, which a worker
// calls while nothing else is pending on the connection. Every read and write
// is preceded by setting that step's deadline; once it has passed, the
// connection's one timer cancels the pending operation, whose handler then
// sees timed_out_.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/body_budget.h"
#include "platform/http/client_connections.h"
#include "platform/http/exchange.h"
#include "platform/http/memory_trim.h"
#include "platform/http/own_answer.h"
#include "platform/http/worker_pool.h"

namespace platform::http::detail {

class Connection;

// What the connections of one server share. The list of open connections is
// only walked by Shutdown, so its lock is taken once when a connection opens
// and once when it goes.
struct Hub {
  ServerState state;
  std::unique_ptr<WorkerPool> pool;
  std::atomic<size_t> connections{0};
  std::mutex open_mu;
  std::list<Connection*> open;
  std::atomic<size_t> drain_checks{0};  // CloseIfWaiting calls posted and not yet run
  BodyBudget bodies;
  std::unique_ptr<ClientConnections> clients;
  TrimDecision trim;
};

// The connection's count under its client (ClientConnections::Admit).
struct ClientSeat {
  ClientKey key;
  bool counted = false;
};

class Connection : public Job, public std::enable_shared_from_this<Connection> {
 public:
  using tcp = boost::asio::ip::tcp;
  // Where a connection is; Shutdown closes those that wait for a request and
  // waits for those with one under way.
  enum class Phase { kIdle, kHead, kGuards, kBody, kServing, kWriting, kClosing };

  Connection(tcp::socket socket, Hub& hub, ClientSeat seat);
  ~Connection() override;

  void Start();
  Phase phase() const { return phase_.load(std::memory_order_relaxed); }
  bool UnderWay() const {
    Phase p = phase();
    if (p == Phase::kClosing) return false;
    return p == Phase::kGuards || p == Phase::kBody || p == Phase::kServing ||
           p == Phase::kWriting || kept_.load(std::memory_order_relaxed);
  }
  tcp::socket::executor_type Executor() { return socket_.get_executor(); }

  // On the I/O thread, during Shutdown: a connection that waits for a request
  // is closed, unless the client's next request has already arrived: that one
  // is read and answered with "Connection: close". A head being read has a
  // second more to arrive (Shutdown waits for it), else the connection closes.
  void CloseIfWaiting();

  // On a worker: the step that was posted (the guards, the request, or the
  // answer to a request that could not be read).
  void Run() override;

 private:
  using Clock = boost::asio::steady_timer::clock_type;
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;
  enum class Step { kGuards, kServe, kReadError };

  void SetPhase(Phase p) { phase_.store(p, std::memory_order_relaxed); }
  bool RequestCame(boost::beast::error_code ec, size_t n);
  void Arm(std::chrono::seconds limit);
  void ArmAt(Clock::time_point deadline);
  void Disarm() { deadline_ = Clock::time_point::max(); }
  void SetTimer();
  void OnTimer();

  void WaitForRequest();
  void WaitReadable();
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void TakeHead();
  void PlanBody();
  void SkipBody();
  void StartBody();
  void ReadBody();
  void Paid(size_t bytes);
  void ArmBodyDeadline();
  void OnBody();
  void ReadFailed(boost::beast::error_code ec, bool in_head);
  void AnswerError(Error err);
  void AnswerOwn(const OwnAnswer& answer);
  void Post(Step step);
  void OnRequest();
  void SendFromWorker();
  void Write();
  void AfterWrite();
  void EndRequest();
  void Linger();
  void Drain();
  void Close();

  tcp::socket socket_;
  boost::asio::steady_timer timer_;
  Hub& hub_;
  ClientSeat seat_;
  std::list<Connection*>::iterator where_;
  bool listed_ = false;
  std::atomic<Phase> phase_{Phase::kIdle};
  std::atomic<bool> kept_{false};  // kept open through a shutdown for a request that had come
  Clock::time_point deadline_ = Clock::time_point::max();  // of the current step
  Clock::time_point expiry_;  // what the timer is set for, while timer_set_
  bool timer_set_ = false;
  bool release_buffers_ = false;  // the idle read was cancelled to let go of the buffers
  uint64_t armed_ = 0;            // counts the timer's waits, so a moved one knows it is stale
  bool timed_out_ = false;
  bool fresh_ = true;  // no request yet: the head limit runs from the accept
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  Step step_ = Step::kServe;
  std::optional<Error> read_error_;
  bool head_taken_ = false;  // req_ holds the head
  Request req_;
  std::unique_ptr<Ctx> ctx_;  // kept from the guards to the rest of the walk
  size_t body_limit_ = 0;     // of the route, for a body that takes one
  size_t body_taken_ = 0;     // of the body budget
  bool skipping_body_ = false;
  Clock::time_point paid_until_;  // the minimum rate's deadline for the body
  std::string peer_;
  Answer out_;
  bool keep_alive_ = true;
  size_t written_ = 0;
  size_t drained_ = 0;
};

}  // namespace platform::http::detail

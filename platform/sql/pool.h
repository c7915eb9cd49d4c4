// The MariaDB/MySQL connection pool: prepared statements with "?" placeholders,
// row cursors, single-row reads and plain executions.
//
// Safe for concurrent use. Connections are opened on demand up to a bound
// (Limits); a statement that finds them all in use waits for one at most
// Limits::wait and then fails. Every connection has time limits for
// connecting and for each read and write, so a server that stops answering
// ends the statement with the client's error instead of holding it. Idle
// connections are kept for reuse, each with its own cache of prepared
// statements, so a statement text costs one round trip after its first use on
// a connection. A connection found dead when taken from the idle set (the
// server restarted or dropped it) is replaced, and the statement is sent once
// more on a fresh connection; nothing else is retried (a statement that ran
// into the read limit is not: it may have run).
//
// Several servers (a Galera cluster): new connections go to the server in use,
// the first of the list that answers and takes writes. When a connection to
// it cannot be made, a statement on it finds it gone, or it stops taking
// writes (read-only, a Galera node that left the primary component), that
// server is marked down for kDownFor, its idle connections are closed, and
// the next one in the list (servers marked down last) is used from then on;
// there is no return to the first one while the one in use works. A
// statement that surely did not run (a server's error, or a connection that
// failed at once) is sent again on the next server, and so is one from
// Query(), which is for statements that only read, even after the read limit;
// an Exec() that ran into the read limit is not (it may have run), and
// fails; a transaction's statements are never sent again. With one server,
// none of this applies: it is used as described above.
//
// Each statement run on the pool commits by itself. Statements that must be
// stored together run on a transaction from Begin() (platform/sql/tx.h), which
// holds one connection until it is committed or rolled back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/sql/arg.h"
#include "platform/sql/executor.h"
#include "platform/sql/hosts.h"
#include "platform/sql/rows.h"

namespace platform::sql {

class Conn;
struct Stmt;
class Tx;

// The connection parameters, each used exactly as given.
struct Params {
  std::string user;
  std::string password;
  std::string host;  // one server, or several in order (see platform/sql/hosts.h)
  std::string port;  // decimal, 0-65535: the port of a host that names none
  std::string database;
};

// Bounds of the pool and time limits of its connections.
struct Limits {
  // Connections open at once, in use or idle; 0: no bound.
  size_t max_open = 64;
  // How long a statement waits for a connection when max_open are in use.
  std::chrono::milliseconds wait = std::chrono::seconds(10);
  // The client's limits, in whole seconds (at least 1): establishing a
  // connection, and each read and each write on it.
  std::chrono::seconds connect_timeout = std::chrono::seconds(5);
  std::chrono::seconds read_timeout = std::chrono::seconds(30);
  std::chrono::seconds write_timeout = std::chrono::seconds(30);
};

class Pool : public Executor, public ConnHome, public std::enable_shared_from_this<Pool> {
 public:
  // Idle connections kept for reuse; connections given back beyond it are closed.
  static constexpr size_t kMaxIdle = 64;
  // How long a failed server among several is tried only after the others.
  static constexpr std::chrono::seconds kDownFor{30};

  // Checks the parameters' form only (the host list and the ports); connects nothing.
  static Result<std::shared_ptr<Pool>> Open(Params p, Limits limits = {});
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Proves that the server answers: logs in and selects the default database.
  // With several servers, also that the one in use takes writes; a failure
  // moves to the next one, as a statement does.
  Status Ping(const Context& ctx);

  // The server in use, as "host:port": where new connections go.
  std::string node() const;
  // True when the pool was given more than one server.
  bool several() const { return nodes_.size() > 1; }

  using Executor::Exec;
  using Executor::Query;
  using Executor::QueryRow;
  Result<Rows> Query(const Context& ctx, std::string_view stmt, std::span<const Arg> args) override;
  Result<ExecResult> Exec(const Context& ctx, std::string_view stmt,
                          std::span<const Arg> args) override;

  // Starts a transaction on a connection of its own, which stays out of the
  // pool until the transaction ends. Like a statement, the start is sent once
  // more on a fresh connection when an idle one proves dead.
  Result<std::shared_ptr<Tx>> Begin(const Context& ctx);

  // Connections currently open (in use or idle), and idle ones.
  int64_t open_connections() const { return open_.load(std::memory_order_relaxed); }
  size_t idle_connections() const;

 private:
  friend class Tx;
  struct Lease {
    std::unique_ptr<Conn> conn;
    Stmt* stmt;
  };

  struct Node {
    Host host;
    std::chrono::steady_clock::time_point down_until{};  // guarded by mu_
  };

  Pool(Params p, std::vector<Host> hosts, Limits limits);
  Result<std::unique_ptr<Conn>> Acquire(bool fresh, bool* reused);
  // A new connection to the server in use, or to the next that answers.
  Result<std::unique_ptr<Conn>> Connect();
  // With several servers: when `code` says the connection's server failed,
  // marks it down and moves on from it; true when it did.
  bool NoteFailure(const Conn& conn, unsigned code);
  void MarkDown(size_t node);
  // reads: the statement only reads (Query), so that it may be sent again.
  Result<Lease> Run(const Context& ctx, std::string_view stmt, std::span<const Arg> args,
                    bool reads);
  // Keeps a connection for reuse, or closes it when it is broken or too many are idle.
  void TakeBack(std::unique_ptr<Conn> conn) override;
  void Discard(std::unique_ptr<Conn> conn);
  void DropIdle();

  const Params params_;
  const Limits limits_;
  std::vector<Node> nodes_;       // fixed in size; down_until guarded by mu_
  size_t current_ = 0;            // guarded by mu_: the server in use
  std::atomic<int64_t> open_{0};  // changed under mu_, read without it
  mutable std::mutex mu_;
  std::condition_variable freed_;            // a connection went idle or closed
  std::vector<std::unique_ptr<Conn>> idle_;  // guarded by mu_
};

}  // namespace platform::sql

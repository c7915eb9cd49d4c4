#include "platform/sql/pool.h"

#include <string>
#include <utility>

#include "platform/sql/conn.h"
#include "platform/sql/tx.h"

namespace platform::sql {
namespace {

Status CheckContext(const Context& ctx) {
  if (ctx.cancelled()) return Error("context canceled");
  return Ok();
}

std::string FormatWait(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

}  // namespace

Pool::Pool(Params p, std::vector<Host> hosts, Limits limits)
    : params_(std::move(p)), limits_(limits) {
  for (Host& h : hosts) nodes_.push_back({std::move(h)});
}

Pool::~Pool() = default;

Result<std::shared_ptr<Pool>> Pool::Open(Params p, Limits limits) {
  PLATFORM_ASSIGN_OR_RETURN(auto hosts, ParseHosts(p.host, p.port));
  EnsureClientThread();
  return std::shared_ptr<Pool>(new Pool(std::move(p), std::move(hosts), limits));
}

std::string Pool::node() const {
  std::lock_guard lock(mu_);
  return nodes_[current_].host.Text();
}

Result<std::unique_ptr<Conn>> Pool::Connect() {
  if (!several()) return Conn::Connect(params_, nodes_[0].host, 0, limits_);
  // The server in use first, then the ones after it; those marked down last.
  std::vector<size_t> order;
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t k = 0; k < nodes_.size(); ++k) {
        size_t i = (current_ + k) % nodes_.size();
        if ((nodes_[i].down_until <= now) == (pass == 0)) order.push_back(i);
      }
    }
  }
  std::string failures;
  for (size_t i : order) {
    auto c = Conn::Connect(params_, nodes_[i].host, i, limits_);
    unsigned code = 0;
    Status st = c.ok() ? (*c)->CheckWritable(&code) : Status(c.error());
    if (st.ok()) {
      std::lock_guard lock(mu_);
      current_ = i;
      nodes_[i].down_until = {};
      return c;
    }
    MarkDown(i);
    failures += (failures.empty() ? "" : "; ") + nodes_[i].host.Text() + ": " + st.error().text();
  }
  return Error("sql: no database server answers (" + failures + ")");
}

void Pool::MarkDown(size_t node) {
  std::vector<std::unique_ptr<Conn>> dropped;
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    nodes_[node].down_until = now + kDownFor;
    if (current_ == node) {
      // The next one that is not down, or simply the next one.
      current_ = (node + 1) % nodes_.size();
      for (size_t k = 1; k < nodes_.size(); ++k) {
        size_t i = (node + k) % nodes_.size();
        if (nodes_[i].down_until <= now) {
          current_ = i;
          break;
        }
      }
    }
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->node() == node) {
        dropped.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : dropped) Discard(std::move(c));
}

bool Pool::NoteFailure(const Conn& conn, unsigned code) {
  if (!several() || !IsServerFailure(code)) return false;
  MarkDown(conn.node());
  return true;
}

size_t Pool::idle_connections() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

Result<std::unique_ptr<Conn>> Pool::Acquire(bool fresh, bool* reused) {
  EnsureClientThread();
  *reused = false;
  std::unique_ptr<Conn> replaced;  // an idle one closed to make room for a fresh one
  {
    std::unique_lock lock(mu_);
    const auto deadline = std::chrono::steady_clock::now() + limits_.wait;
    for (;;) {
      if (!fresh && !idle_.empty()) {
        std::unique_ptr<Conn> c = std::move(idle_.back());
        idle_.pop_back();
        *reused = true;
        return c;
      }
      const int64_t open = open_.load(std::memory_order_relaxed);
      if (limits_.max_open == 0 || open < static_cast<int64_t>(limits_.max_open)) {
        open_.store(open + 1, std::memory_order_relaxed);  // the new one's place
        break;
      }
      if (!idle_.empty()) {  // fresh wanted, no room: an idle one gives up its place
        replaced = std::move(idle_.back());
        idle_.pop_back();
        break;
      }
      if (freed_.wait_until(lock, deadline) == std::cv_status::timeout) {
        if (!idle_.empty() || open_.load(std::memory_order_relaxed) < open) continue;
        return Error("sql: no free database connection within " + FormatWait(limits_.wait) + " (" +
                     std::to_string(open) + " in use)");
      }
    }
  }
  replaced.reset();
  auto c = Connect();
  if (!c.ok()) {
    std::lock_guard lock(mu_);
    open_.fetch_sub(1, std::memory_order_relaxed);
    freed_.notify_one();
  }
  return c;
}

void Pool::TakeBack(std::unique_ptr<Conn> conn) {
  if (conn == nullptr) return;
  if (!conn->broken()) {
    std::lock_guard lock(mu_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(std::move(conn));
      freed_.notify_one();
      return;
    }
  }
  Discard(std::move(conn));
}

void Pool::Discard(std::unique_ptr<Conn> conn) {
  if (conn == nullptr) return;
  conn.reset();
  std::lock_guard lock(mu_);
  open_.fetch_sub(1, std::memory_order_relaxed);
  freed_.notify_one();
}

void Pool::DropIdle() {
  std::vector<std::unique_ptr<Conn>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(idle_);
  }
  for (auto& c : dropped) Discard(std::move(c));
}

Status Pool::Ping(const Context& ctx) {
  PLATFORM_TRY(CheckContext(ctx));
  bool reused = false;
  auto c = Acquire(false, &reused);
  if (!c.ok()) return c.error();
  if (reused) {
    unsigned code = 0;
    Status s = several() ? (*c)->CheckWritable(&code) : (*c)->Ping();
    if (!s.ok()) {
      if (several()) MarkDown((*c)->node());
      Discard(std::move(*c));
      if (!several()) DropIdle();
      c = Acquire(true, &reused);
      if (!c.ok()) return c.error();
    }
  }
  TakeBack(std::move(*c));
  return Ok();
}

Result<Pool::Lease> Pool::Run(const Context& ctx, std::string_view stmt, std::span<const Arg> args,
                              bool reads) {
  PLATFORM_TRY(CheckContext(ctx));
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    PLATFORM_ASSIGN_OR_RETURN(auto c, Acquire(attempt > 0, &reused));
    ClientError err;
    bool sent = false;
    const auto started = std::chrono::steady_clock::now();
    Stmt* s = (c)->Execute(stmt, args, &err, &sent);
    if (s != nullptr) return Lease{std::move(c), s};
    // An idle connection that died while it waited: nothing reached the
    // server, so the statement goes once more on a fresh connection. The
    // other idle ones most likely died with it. Such a connection fails at
    // once; one that ran into the read limit may have run the statement, and
    // a server that hangs would only hang the second attempt as well.
    const bool at_once = std::chrono::steady_clock::now() - started < limits_.read_timeout / 2;
    bool retry = attempt == 0 && reused && !sent && at_once && IsGoneError(err.code);
    // Among several servers, a failed one is left behind; the statement goes
    // to the next when it surely did not run (the server refused it: a
    // statement that fails on the server has changed nothing; or the
    // connection failed at once), or when it only reads.
    if (NoteFailure(*c, err.code) && attempt < static_cast<int>(nodes_.size())) {
      retry = retry || reads || !IsClientError(err.code) || (!sent && at_once);
    }
    TakeBack(std::move(c));
    if (!retry) return Error(std::move(err.text));
    if (!several()) DropIdle();
  }
}

Result<Rows> Pool::Query(const Context& ctx, std::string_view stmt, std::span<const Arg> args) {
  PLATFORM_ASSIGN_OR_RETURN(auto lease, Run(ctx, stmt, args, true));
  return Rows(shared_from_this(), std::move(lease.conn), lease.stmt);
}

Result<ExecResult> Pool::Exec(const Context& ctx, std::string_view stmt,
                              std::span<const Arg> args) {
  PLATFORM_ASSIGN_OR_RETURN(auto lease, Run(ctx, stmt, args, false));
  Stmt* s = lease.stmt;
  ExecResult r(static_cast<int64_t>(mysql_stmt_insert_id(s->handle)),
               static_cast<int64_t>(mysql_stmt_affected_rows(s->handle)));
  // A statement that selects rows: read them off the connection unseen.
  Rows(shared_from_this(), std::move(lease.conn), s).Close();
  return r;
}

Result<std::shared_ptr<Tx>> Pool::Begin(const Context& ctx) {
  PLATFORM_TRY(CheckContext(ctx));
  for (int attempt = 0;; ++attempt) {
    bool reused = false;
    PLATFORM_ASSIGN_OR_RETURN(auto c, Acquire(attempt > 0, &reused));
    ClientError err;
    if ((c)->Begin(&err)) return std::shared_ptr<Tx>(new Tx(shared_from_this(), std::move(c)));
    bool retry = attempt == 0 && reused && IsGoneError(err.code);
    // Nothing of the transaction has run yet: the next server may start it.
    if (NoteFailure(*c, err.code) && attempt < static_cast<int>(nodes_.size())) retry = true;
    TakeBack(std::move(c));
    if (!retry) return Error(std::move(err.text));
    if (!several()) DropIdle();
  }
}

}  // namespace platform::sql

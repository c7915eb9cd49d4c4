/*
 * Runs statements on one MySQL or MariaDB connection and sorts their failures by what they say
 * about the connection and the server. Execute looks a text up in the statement cache, prepares it
 * if it is new, binds arguments and result buffers, and returns the Stmt with its rows still to be
 * fetched. Client error codes set broken_ on the way, while error texts and codes go back to the
 * caller. CheckWritable asks the server by plain SHOW queries, outside the statement cache,
 * whether it takes writes.
 */
#include "platform/sql/conn.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/core/ascii.h"
#include "platform/sql/hosts.h"
#include "platform/sql/pool.h"

namespace platform::sql {
namespace {

// Statement texts are fixed, apart from the link statements whose length
// follows the number of tags; the cache is emptied when it grows beyond this.
constexpr size_t kMaxCachedStmts = 256;
// The first buffer of a text column; longer values grow it.
constexpr size_t kInitialColumnBytes = 256;

// Lives as a thread_local in EnsureClientThread, so the destructor releases the client's
// per-thread data when the thread ends.
struct ThreadGuard {
  ThreadGuard() { mysql_thread_init(); }
  ~ThreadGuard() { mysql_thread_end(); }
};

// Decides which result columns are bound as int64_t. Unsigned types up to 32 bits fit, but an
// unsigned BIGINT can reach 18446744073709551615, beyond the signed maximum of
// 9223372036854775807.
bool IsIntegerField(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_YEAR:
      return true;
    case MYSQL_TYPE_LONGLONG:
      // An unsigned BIGINT may not fit; it travels as text.
      return (f.flags & UNSIGNED_FLAG) == 0;
    default:
      return false;
  }
}

}  // namespace

void EnsureClientThread() {
  // A local static is initialised once even when several threads arrive together, and it comes
  // first because the library must be set up before any thread's part of it.
  static const int library = mysql_library_init(0, nullptr, nullptr);
  (void)library;
  thread_local ThreadGuard guard;
  (void)guard;
}

bool IsGoneError(unsigned code) { return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST; }

// The ER_ codes come from the server and lie outside the 2000 to 2999 range of IsClientError, so
// they do not mark a connection broken by themselves. Callers need both tests.
bool IsServerFailure(unsigned code) {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_UNKNOWN_COM_ERROR:          // 1047: a Galera node not ready for statements
    case ER_SERVER_SHUTDOWN:            // 1053
    case ER_OPTION_PREVENTS_STATEMENT:  // 1290: --read-only
    case ER_READ_ONLY_MODE:             // 1836
    case ER_CONNECTION_KILLED:          // 1927
      return true;
    default:
      return false;
  }
}

Stmt::~Stmt() {
  if (handle != nullptr) mysql_stmt_close(handle);
}

// Execute calls this before each run of a statement with columns, because a text buffer that has
// grown may have moved and the old bind would point at freed memory. The columns vector must not
// be resized while the binds are in use.
bool Stmt::BindResult() {
  result_binds.assign(columns.size(), MYSQL_BIND{});
  for (size_t i = 0; i < columns.size(); ++i) {
    Column& c = columns[i];
    MYSQL_BIND& b = result_binds[i];
    if (c.integer) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = &c.int_value;
      b.buffer_length = sizeof c.int_value;
    } else {
      // A buffer grown by one very long value is not kept for the next use.
      if (c.buf.size() > (size_t{1} << 20)) c.buf = std::string(kInitialColumnBytes, '\0');
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = c.buf.data();
      b.buffer_length = c.buf.size();
    }
    // A fetch stores the value's full length here even when the buffer is too small: 300 bytes
    // read into 256 give a length of 300, which tells how far to grow it.
    b.length = &c.length;
    b.is_null = &c.is_null;
    b.error = &c.error;
  }
  return mysql_stmt_bind_result(handle, result_binds.data()) == 0;
}

Conn::~Conn() {
  stmts_.clear();  // the statements go before their connection
  mysql_close(m_);
}

Result<std::unique_ptr<Conn>> Conn::Connect(const Params& p, const Host& host, size_t node,
                                            const Limits& limits) {
  EnsureClientThread();
  MYSQL* m = mysql_init(nullptr);
  if (m == nullptr) return Error("sql: out of memory");
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
  // The client's number for utf8mb4 is the collation utf8mb4_general_ci.
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // The options take unsigned whole seconds. A limit of zero or less becomes 1, so a negative one
  // cannot wrap round to a huge timeout.
  auto seconds = [](std::chrono::seconds s) {
    return static_cast<unsigned>(std::max<std::chrono::seconds::rep>(s.count(), 1));
  };
  unsigned connect_timeout = seconds(limits.connect_timeout);
  unsigned read_timeout = seconds(limits.read_timeout);
  unsigned write_timeout = seconds(limits.write_timeout);
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
  if (mysql_real_connect(m, host.name.c_str(), p.user.c_str(), p.password.c_str(),
                         p.database.empty() ? nullptr : p.database.c_str(), host.port, nullptr,
                         0) == nullptr) {
    // The message is read before mysql_close, which frees the handle that holds it.
    Error e(mysql_error(m));
    mysql_close(m);
    return e;
  }
  // The constructor is private, so make_unique cannot call it. From here the Conn owns the handle
  // and closes it.
  return std::unique_ptr<Conn>(new Conn(m, node));
}

Result<std::vector<std::pair<std::string, std::string>>> Conn::Show(std::string_view stmt,
                                                                    unsigned* code) {
  ClientError err{0, {}};
  if (!Succeeded(mysql_real_query(m_, stmt.data(), stmt.size()), &err)) {
    *code = err.code;
    return Error(std::move(err.text));
  }
  // Reads the whole result off the connection, which must happen before the next command can be
  // sent.
  MYSQL_RES* res = mysql_store_result(m_);
  if (res == nullptr) {
    *code = mysql_errno(m_);
    if (IsClientError(*code)) broken_ = true;
    return Error(mysql_error(m_));
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    if (mysql_num_fields(res) >= 2 && row[0] != nullptr && row[1] != nullptr) {
      pairs.emplace_back(row[0], row[1]);
    }
  }
  mysql_free_result(res);
  return pairs;
}

Status Conn::CheckWritable(unsigned* code) {
  static constexpr std::string_view kVariables =
      "SHOW GLOBAL VARIABLES WHERE Variable_name IN ('read_only', 'wsrep_on')";
  static constexpr std::string_view kReady = "SHOW GLOBAL STATUS LIKE 'wsrep_ready'";
  *code = 0;
  // A name the server did not return counts as off. A server without Galera has no wsrep_on and so
  // passes on read_only alone, whereas a missing wsrep_ready counts as not ready.
  auto on = [](const auto& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs) {
      if (ascii::EqualsIgnoreCase(n, name)) return ascii::EqualsIgnoreCase(v, "ON");
    }
    return false;
  };
  PLATFORM_ASSIGN_OR_RETURN(auto vars, Show(kVariables, code));
  // No call has failed here, so the code is set by hand to one that IsServerFailure accepts, as if
  // a write had been refused.
  if (on(vars, "read_only")) {
    *code = ER_OPTION_PREVENTS_STATEMENT;
    return Error("sql: the server is read-only");
  }
  if (!on(vars, "wsrep_on")) return Ok();
  PLATFORM_ASSIGN_OR_RETURN(auto ready, Show(kReady, code));
  if (!on(ready, "wsrep_ready")) {
    *code = ER_UNKNOWN_COM_ERROR;
    return Error("sql: the Galera node is not ready (wsrep_ready is OFF)");
  }
  return Ok();
}

Status Conn::Ping() {
  if (mysql_ping(m_) != 0) {
    if (IsClientError(mysql_errno(m_))) broken_ = true;
    return Error(mysql_error(m_));
  }
  return Ok();
}

// Reads the error from the connection handle, so it suits calls made on m_. Statement calls keep
// their error on the statement handle, and Prepare and Execute read it there.
bool Conn::Succeeded(int rc, ClientError* err) {
  if (rc == 0) return true;
  *err = {mysql_errno(m_), mysql_error(m_)};
  if (IsClientError(err->code)) broken_ = true;
  return false;
}

bool Conn::Begin(ClientError* err) {
  static constexpr std::string_view kStart = "START TRANSACTION";
  return Succeeded(mysql_real_query(m_, kStart.data(), kStart.size()), err);
}

bool Conn::Commit(ClientError* err) { return Succeeded(mysql_commit(m_), err); }

bool Conn::Rollback(ClientError* err) { return Succeeded(mysql_rollback(m_), err); }

Stmt* Conn::Prepare(std::string_view text, ClientError* err) {
  // Clearing closes every cached statement, so a Stmt pointer handed out earlier is dead after
  // this. With 256 entries, the next new text leaves a cache of one.
  if (stmts_.size() >= kMaxCachedStmts) stmts_.clear();
  auto s = std::make_unique<Stmt>();
  s->handle = mysql_stmt_init(m_);
  if (s->handle == nullptr) {
    *err = {mysql_errno(m_), mysql_error(m_)};
    return nullptr;
  }
  // On failure the error is copied out first. Then `s` goes out of scope and closes the handle,
  // and nothing enters the cache.
  if (mysql_stmt_prepare(s->handle, text.data(), text.size()) != 0) {
    *err = {mysql_stmt_errno(s->handle), mysql_stmt_error(s->handle)};
    if (IsClientError(err->code)) broken_ = true;
    return nullptr;
  }
  s->param_count = mysql_stmt_param_count(s->handle);
  // Null for a statement that returns no rows. Its columns stay empty and Execute skips binding a
  // result.
  if (MYSQL_RES* meta = mysql_stmt_result_metadata(s->handle)) {
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    s->columns.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      s->columns[i].name.assign(fields[i].name, fields[i].name_length);
      s->columns[i].integer = IsIntegerField(fields[i]);
      if (!s->columns[i].integer) s->columns[i].buf.resize(kInitialColumnBytes);
    }
    mysql_free_result(meta);
  }
  // The map owns the Stmt through a unique_ptr, so this pointer stays good when the table
  // rehashes.
  Stmt* raw = s.get();
  stmts_.emplace(std::string(text), std::move(s));
  return raw;
}

// `sent` depends on the cache: if execution fails, a cached statement leaves it false, while one
// prepared in this call leaves it true because the prepare had already reached the server.
Stmt* Conn::Execute(std::string_view text, std::span<const Arg> args, ClientError* err,
                    bool* sent) {
  *sent = false;
  Stmt* s;
  if (auto it = stmts_.find(text); it != stmts_.end()) {
    s = it->second.get();
  } else {
    s = Prepare(text, err);
    if (s == nullptr) return nullptr;
    *sent = true;
  }
  // Checked here because the bind call takes no count and would read past a short array. Code 0
  // marks an error that came from neither client nor server.
  if (args.size() != s->param_count) {
    *err = {0, "sql: expected " + std::to_string(s->param_count) + " arguments, got " +
                   std::to_string(args.size())};
    return nullptr;
  }
  if (!args.empty()) {
    s->param_binds.assign(args.size(), MYSQL_BIND{});
    // Sized in full before the loop, since the binds keep addresses of its elements and growth
    // would move them.
    s->param_ints.assign(args.size(), 0);
    for (size_t i = 0; i < args.size(); ++i) {
      MYSQL_BIND& b = s->param_binds[i];
      switch (args[i].kind()) {
        case Arg::Kind::kNull:
          b.buffer_type = MYSQL_TYPE_NULL;
          break;
        case Arg::Kind::kInt:
        case Arg::Kind::kBool:
          s->param_ints[i] = args[i].kind() == Arg::Kind::kInt ? args[i].int_value()
                                                               : (args[i].bool_value() ? 1 : 0);
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &s->param_ints[i];
          break;
        case Arg::Kind::kText: {
          std::string_view t = args[i].text();
          b.buffer_type = MYSQL_TYPE_STRING;
          // The bytes are not copied, so the argument's text must stay alive until
          // mysql_stmt_execute returns. The cast is needed because the same bind struct serves for
          // output.
          b.buffer = const_cast<char*>(t.data());
          b.buffer_length = t.size();
          break;
        }
      }
    }
    if (mysql_stmt_bind_param(s->handle, s->param_binds.data()) != 0) {
      *err = {mysql_stmt_errno(s->handle), mysql_stmt_error(s->handle)};
      return nullptr;
    }
  }
  if (!s->columns.empty() && !s->BindResult()) {
    *err = {mysql_stmt_errno(s->handle), mysql_stmt_error(s->handle)};
    return nullptr;
  }
  if (mysql_stmt_execute(s->handle) != 0) {
    *err = {mysql_stmt_errno(s->handle), mysql_stmt_error(s->handle)};
    if (IsClientError(err->code)) broken_ = true;
    return nullptr;
  }
  *sent = true;
  return s;
}

}  // namespace platform::sql

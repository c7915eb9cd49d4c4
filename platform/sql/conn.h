// One client connection with its cache of prepared statements. Used by the
// pool and the cursor only; a connection serves one caller at a time.
#pragma once

#include <mysql.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/sql/arg.h"

namespace platform::sql {

struct Params;
struct Limits;
struct Host;

// Makes the client library usable on the calling thread (library set-up once
// per process, thread set-up once per thread, thread clean-up at thread exit).
void EnsureClientThread();

// True for the client's own error codes, which leave the connection unusable.
inline bool IsClientError(unsigned code) { return code >= 2000 && code < 3000; }
// True when the server was gone before or while the request went out.
bool IsGoneError(unsigned code);
// True when a call failed because of the server rather than the statement:
// it cannot be reached, it went away, it is shutting down, or it takes no
// writes now (read-only, or a Galera node that is not ready). Another server
// of the same cluster may well succeed.
bool IsServerFailure(unsigned code);

// The result column buffers of a prepared statement, bound once and reused.
struct Column {
  std::string name;
  bool integer = false;  // bound as a 64-bit integer, otherwise as text
  int64_t int_value = 0;
  std::string buf;  // text value; size() is the bound capacity
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

struct Stmt {
  MYSQL_STMT* handle = nullptr;
  unsigned long param_count = 0;
  std::vector<Column> columns;
  std::vector<MYSQL_BIND> result_binds;
  std::vector<MYSQL_BIND> param_binds;
  std::vector<int64_t> param_ints;  // storage for integer and boolean arguments

  ~Stmt();
  // Points the result binds at the column buffers and hands them to the client.
  bool BindResult();
};

// The outcome of one failed client call: the client's text and code.
struct ClientError {
  unsigned code;
  std::string text;
};

class Conn {
 public:
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Logs in to `host` over TCP and selects the default database, with the
  // time limits of `limits`. `node` is the host's place in the pool's list.
  static Result<std::unique_ptr<Conn>> Connect(const Params& p, const Host& host, size_t node,
                                               const Limits& limits);

  // Prepares stmt (or takes it from the cache), binds args and executes it.
  // On failure *err holds the client's code and text, and *sent tells whether
  // anything had reached the server successfully during this call.
  Stmt* Execute(std::string_view stmt, std::span<const Arg> args, ClientError* err, bool* sent);

  // Pings the server.
  Status Ping();
  // Whether the server takes writes: not read-only, and when it is a Galera
  // node, ready (wsrep_ready ON). Two SHOW statements, which a node outside
  // the cluster's primary component still answers; *code is the client's
  // error code when one failed, else 0.
  Status CheckWritable(unsigned* code);

  // Transaction control: false with *err filled on failure (a client error
  // also marks the connection broken).
  bool Begin(ClientError* err);
  bool Commit(ClientError* err);
  bool Rollback(ClientError* err);

  bool broken() const { return broken_; }
  void mark_broken() { broken_ = true; }
  // The place of this connection's server in the pool's host list.
  size_t node() const { return node_; }

 private:
  Conn(MYSQL* m, size_t node) : m_(m), node_(node) {}
  // The Variable_name and Value pairs of a SHOW statement.
  Result<std::vector<std::pair<std::string, std::string>>> Show(std::string_view stmt,
                                                                unsigned* code);
  Stmt* Prepare(std::string_view text, ClientError* err);
  bool Succeeded(int rc, ClientError* err);  // rc of a client call, 0 on success

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  MYSQL* m_;
  size_t node_;
  bool broken_ = false;
  std::unordered_map<std::string, std::unique_ptr<Stmt>, Hash, std::equal_to<>> stmts_;
};

}  // namespace platform::sql

// A cursor over the rows of one query.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "platform/core/result.h"
#include "platform/sql/arg.h"

namespace platform::sql {

class Conn;
struct Stmt;

// Where a cursor gives its connection back when it closes: the pool, or the
// transaction that lent it.
class ConnHome {
 public:
  virtual ~ConnHome() = default;
  virtual void TakeBack(std::unique_ptr<Conn> conn) = 0;
};

// Holds its connection until the last row has been read or Close() is called;
// the destructor closes. Usage:
//
//   auto rows = pool->Query(ctx, "SELECT id, url FROM tag", {});
//   if (!rows) return rows.error();
//   while (rows->Next()) PLATFORM_TRY(rows->Scan({&id, &url}));
//   PLATFORM_TRY(rows->Err());
class Rows {
 public:
  Rows(Rows&& other) noexcept;
  Rows& operator=(Rows&& other) noexcept;
  ~Rows();

  // Moves to the next row; false at the end or on failure (see Err()).
  bool Next();
  // Stores the current row's columns, in select-list order, one target each.
  Status Scan(std::initializer_list<Target> targets);
  Status Scan(std::span<const Target> targets);
  // The error that ended the iteration, if any.
  Status Err() const;
  // Gives the connection back; unread rows are discarded. Safe to repeat.
  void Close();

 private:
  friend class Pool;
  friend class Tx;
  Rows(std::shared_ptr<ConnHome> home, std::unique_ptr<Conn> conn, Stmt* stmt);
  bool Refetch();  // re-reads text columns that did not fit their buffers

  std::shared_ptr<ConnHome> home_;
  std::unique_ptr<Conn> conn_;
  Stmt* stmt_ = nullptr;
  bool has_row_ = false;
  bool at_end_ = false;
  std::optional<Error> err_;
};

}  // namespace platform::sql

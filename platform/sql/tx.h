// A database transaction on one connection of the pool.
//
//   PLATFORM_ASSIGN_OR_RETURN(auto tx, pool->Begin(ctx));
//   if (Status s = Work(*tx); !s.ok()) {
//     tx->Rollback();
//     return s;
//   }
//   return tx->Commit();
//
// Every statement of a transaction goes over its one connection, in the order
// of the calls; nothing is stored until Commit() succeeds, and Rollback(), a
// transaction dropped without Commit(), or a connection lost on the way store
// nothing. A statement that fails leaves the transaction open: the caller
// decides, and normally rolls back. Statements are never sent again, not even
// on a lost connection.
//
// One caller at a time. A cursor from Query() holds the connection until it is
// closed; a statement, Commit() or Rollback() meanwhile fails. The connection
// goes back to the pool when the transaction has ended and its last cursor is
// closed; a connection whose commit or rollback failed is closed instead,
// since what it holds is then unknown.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "platform/sql/executor.h"
#include "platform/sql/rows.h"

namespace platform::sql {

class Pool;

class Tx final : public Executor, public ConnHome, public std::enable_shared_from_this<Tx> {
 public:
  ~Tx() override;  // rolls back unless ended
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;

  using Executor::Exec;
  using Executor::Query;
  using Executor::QueryRow;
  Result<Rows> Query(const Context& ctx, std::string_view stmt, std::span<const Arg> args) override;
  Result<ExecResult> Exec(const Context& ctx, std::string_view stmt,
                          std::span<const Arg> args) override;

  // Stores every statement of the transaction. An error (the connection lost
  // during the commit included) leaves it unknown whether the server stored
  // them; the transaction has ended either way.
  Status Commit();
  // Undoes every statement of the transaction; the transaction has ended
  // even when the server could not be told.
  Status Rollback();

  // True once Commit() or Rollback() was called.
  bool ended() const { return ended_; }

 private:
  friend class Pool;
  Tx(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn);
  void TakeBack(std::unique_ptr<Conn> conn) override;
  Result<Stmt*> Run(const Context& ctx, std::string_view stmt, std::span<const Arg> args);
  Status Usable() const;

  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Conn> conn_;  // null while a cursor holds it or once given back
  bool ended_ = false;
};

}  // namespace platform::sql

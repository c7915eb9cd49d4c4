#include "platform/sql/tx.h"

#include <utility>

#include "platform/sql/conn.h"
#include "platform/sql/pool.h"

namespace platform::sql {

Tx::Tx(std::shared_ptr<Pool> pool, std::unique_ptr<Conn> conn)
    : pool_(std::move(pool)), conn_(std::move(conn)) {}

Tx::~Tx() {
  // No cursor is open here: each one keeps the transaction alive.
  // A failed rollback stores nothing either: its error has no one to go to.
  if (!ended_) (void)Rollback();
}

Status Tx::Usable() const {
  if (ended_) return Error("sql: the transaction has already been committed or rolled back");
  if (conn_ == nullptr) return Error("sql: the transaction's connection is held by an open cursor");
  if (conn_->broken()) return Error("sql: the transaction's connection was lost");
  return Ok();
}

Result<Stmt*> Tx::Run(const Context& ctx, std::string_view stmt, std::span<const Arg> args) {
  if (ctx.cancelled()) return Error("context canceled");
  PLATFORM_TRY(Usable());
  ClientError err;
  bool sent = false;
  Stmt* s = conn_->Execute(stmt, args, &err, &sent);
  if (s == nullptr) {
    // The transaction fails; new work goes to another server when this one failed.
    pool_->NoteFailure(*conn_, err.code);
    return Error(std::move(err.text));
  }
  return s;
}

Result<Rows> Tx::Query(const Context& ctx, std::string_view stmt, std::span<const Arg> args) {
  PLATFORM_ASSIGN_OR_RETURN(auto s, Run(ctx, stmt, args));
  return Rows(shared_from_this(), std::move(conn_), s);
}

Result<ExecResult> Tx::Exec(const Context& ctx, std::string_view stmt, std::span<const Arg> args) {
  PLATFORM_ASSIGN_OR_RETURN(auto s, Run(ctx, stmt, args));
  ExecResult r(static_cast<int64_t>(mysql_stmt_insert_id((s)->handle)),
               static_cast<int64_t>(mysql_stmt_affected_rows((s)->handle)));
  // A statement that selects rows: read them off the connection unseen.
  Rows(shared_from_this(), std::move(conn_), s).Close();
  return r;
}

void Tx::TakeBack(std::unique_ptr<Conn> conn) {
  conn_ = std::move(conn);
  // Rolled back while a cursor held the connection: finish that now.
  if (ended_) {
    ClientError err;
    if (!conn_->Rollback(&err)) conn_->mark_broken();
    pool_->TakeBack(std::move(conn_));
  }
}

Status Tx::Commit() {
  PLATFORM_TRY(Usable());
  ended_ = true;
  ClientError err;
  bool ok = conn_->Commit(&err);
  if (!ok) {
    conn_->mark_broken();
    pool_->NoteFailure(*conn_, err.code);
  }
  pool_->TakeBack(std::move(conn_));
  if (!ok) return Error(std::move(err.text));
  return Ok();
}

Status Tx::Rollback() {
  if (ended_) return Ok();
  ended_ = true;
  if (conn_ == nullptr) return Ok();  // TakeBack() rolls back when the cursor closes
  ClientError err;
  bool ok = conn_->Rollback(&err);
  if (!ok) conn_->mark_broken();
  pool_->TakeBack(std::move(conn_));
  if (!ok) return Error(std::move(err.text));
  return Ok();
}

}  // namespace platform::sql

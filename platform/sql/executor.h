// What runs statements: the pool (each statement on any of its connections, committed by
// itself) and a transaction (every statement on the transaction's one connection).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/core/context.h"
#include "platform/core/result.h"
#include "platform/sql/arg.h"
#include "platform/sql/errors.h"
#include "platform/sql/rows.h"

namespace platform::sql {

// What an execution reports.
class ExecResult {
 public:
  ExecResult(int64_t last_insert_id, int64_t rows_affected)
      : last_insert_id_(last_insert_id), rows_affected_(rows_affected) {}
  // The identifier the database generated for an inserted row.
  Result<int64_t> LastInsertId() const { return last_insert_id_; }
  Result<int64_t> RowsAffected() const { return rows_affected_; }

 private:
  int64_t last_insert_id_;
  int64_t rows_affected_;
};

class Executor {
 public:
  virtual ~Executor() = default;

  virtual Result<Rows> Query(const Context& ctx, std::string_view stmt,
                             std::span<const Arg> args) = 0;
  virtual Result<ExecResult> Exec(const Context& ctx, std::string_view stmt,
                                  std::span<const Arg> args) = 0;

  Result<Rows> Query(const Context& ctx, std::string_view stmt,
                     std::initializer_list<Arg> args = {}) {
    return Query(ctx, stmt, std::span<const Arg>(args.begin(), args.size()));
  }
  Result<ExecResult> Exec(const Context& ctx, std::string_view stmt,
                          std::initializer_list<Arg> args = {}) {
    return Exec(ctx, stmt, std::span<const Arg>(args.begin(), args.size()));
  }

  // Reads the first row into targets: the statement's error, ErrNoRows() when
  // no row came back, or a scan error.
  Status QueryRow(const Context& ctx, std::string_view stmt, std::span<const Arg> args,
                  std::initializer_list<Target> targets);
  Status QueryRow(const Context& ctx, std::string_view stmt, std::initializer_list<Arg> args,
                  std::initializer_list<Target> targets) {
    return QueryRow(ctx, stmt, std::span<const Arg>(args.begin(), args.size()), targets);
  }
};

}  // namespace platform::sql

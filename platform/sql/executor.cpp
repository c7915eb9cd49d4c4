/*
 * Single-row reads built on the virtual Query, so every executor shares them.
 */
#include "platform/sql/executor.h"

namespace platform::sql {

Status Executor::QueryRow(const Context& ctx, std::string_view stmt, std::span<const Arg> args,
                          std::initializer_list<Target> targets) {
  PLATFORM_ASSIGN_OR_RETURN(auto rows, Query(ctx, stmt, args));
  if (!rows.Next()) {
    // Checked first, or a failed read would pass for an empty result.
    PLATFORM_TRY(rows.Err());
    return ErrNoRows();
  }
  Status s = rows.Scan(targets);
  rows.Close();
  return s;
}

}  // namespace platform::sql

/*
 * The no-rows error as one object, built on first use.
 */
#include "platform/sql/errors.h"

namespace platform::sql {

const Error& ErrNoRows() {
  static const Error err("sql: no rows in result set");
  return err;
}

}  // namespace platform::sql

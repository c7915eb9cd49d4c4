// The site state repository's interface: the reads and writes of the
// one-row table site_state. The contract is on the class.
#pragma once

#include <cstdint>

#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// The one-row table site_state: a counter of committed administration changes.
//
// Errors: the database client's, unchanged (a table that is not there included,
// for GetChanges and Bump); a missing row is no error.
class ISiteStateRepository {
 public:
  virtual ~ISiteStateRepository() = default;
  // Whether the table exists in the database; false is no error.
  virtual platform::Result<bool> Exists(const platform::Context& ctx) = 0;
  // The counter; 0 when its row is missing.
  virtual platform::Result<int64_t> GetChanges(const platform::Context& ctx) = 0;
  // Adds one to the counter (making its row when missing) and gives its new
  // value as this connection (or transaction) sees it.
  virtual platform::Result<int64_t> Bump(const platform::Context& ctx) = 0;
};

}  // namespace interfaces

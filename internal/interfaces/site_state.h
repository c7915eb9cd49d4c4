// The site state service's interface: the change counter that keeps the page
// caches of several servers on one database coherent. The contract is on the
// class.
#pragma once

#include "internal/interfaces/site_state_repository.h"
#include "platform/core/context.h"
#include "platform/core/result.h"

namespace interfaces {

// What keeps the page caches of every server on one database coherent.
class ISiteState {
 public:
  virtual ~ISiteState() = default;
  // Inside an administration change's own transaction: moves the shared change
  // counter through in_tx, a repository bound to that transaction, so that the
  // counter moves exactly when the change is stored and every other server
  // empties its page cache within a second. Gives the counter's new value, or
  // 0 with nothing done when the database has no counter (a single server).
  // An error fails the transaction.
  virtual platform::Result<int64_t> Bump(const platform::Context& ctx,
                                         ISiteStateRepository& in_tx) = 0;
  // After a committed change whose Bump gave counter: empties this server's
  // page cache now, and takes counter as seen, so that this server's reader
  // does not empty the cache a second time for its own change.
  virtual void Changed(int64_t counter) = 0;
};

}  // namespace interfaces

#pragma once

#include "platform/core/context.h"

namespace interfaces {

// What keeps the page caches of every server on one database coherent.
class ISiteState {
 public:
  virtual ~ISiteState() = default;
  // A committed administration change: bumps the shared change counter, so that
  // every other server empties its page cache within a second, and empties this
  // server's page cache now. A failed bump is written to standard error; the
  // change itself stands.
  virtual void Changed(const platform::Context& ctx) = 0;
};

}  // namespace interfaces

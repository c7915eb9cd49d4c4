#pragma once

#include <optional>
#include <string_view>

#include "platform/value/value.h"

namespace interfaces {

// The page cache. A stored value is handed out itself by every later Get: values
// are immutable and shared, and one obtained before FlushAll stays valid.
class ICache {
 public:
  virtual ~ICache() = default;
  virtual void FlushAll() = 0;
  virtual std::optional<platform::value::Value> Get(std::string_view key) const = 0;
  virtual void Set(std::string_view key, platform::value::Value value) = 0;
};

}  // namespace interfaces

// The page cache: finished page data by key, shared by every request until the
// next FlushAll. Values are immutable; Get hands out the stored object itself.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "internal/interfaces/cache.h"

namespace services::cache {

class cache final : public interfaces::ICache {
 public:
  void FlushAll() override;
  std::optional<platform::value::Value> Get(std::string_view key) const override;
  void Set(std::string_view key, platform::value::Value value) override;

 private:
  using Data = std::map<std::string, platform::value::Value, std::less<>>;
  mutable std::shared_mutex mu_;
  std::unique_ptr<Data> data_ = std::make_unique<Data>();
};

std::unique_ptr<interfaces::ICache> Init();

}  // namespace services::cache

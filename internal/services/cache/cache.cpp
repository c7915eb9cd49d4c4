#include "internal/services/cache/cache.h"

#include <mutex>

namespace services::cache {

void cache::FlushAll() {
  auto fresh = std::make_unique<Data>();
  {
    std::unique_lock lock(mu_);
    data_.swap(fresh);
  }
  // The old map is dropped here, outside the lock; values that requests still
  // hold stay alive through their own references.
}

std::optional<platform::value::Value> cache::Get(std::string_view key) const {
  std::shared_lock lock(mu_);
  auto it = data_->find(key);
  if (it == data_->end()) return std::nullopt;
  return it->second;
}

void cache::Set(std::string_view key, platform::value::Value value) {
  std::unique_lock lock(mu_);
  data_->insert_or_assign(std::string(key), std::move(value));
}

std::unique_ptr<interfaces::ICache> Init() { return std::make_unique<cache>(); }

}  // namespace services::cache

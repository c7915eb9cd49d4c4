// The page cache: pages, aliases of their keys and shared data by key, within a
// byte budget, until the next FlushAll (see interfaces::ICache).
//
// Recency is kept without a write lock: a lookup stamps its entry with the current
// tick (a counter that every store moves on), writing only when the stamp changes.
// A store that takes the cache past its budget drops the entries with the oldest
// stamps until an eighth of the budget is free, so the sorting this takes is paid
// once per many stores, and only the oldest are sorted; the entry just stored is never
// the one dropped. Shared values are dropped only after every page and alias. An
// entry costs what it takes of the allocator: its map node and key text, an alias's
// target key, and what the entry holds.
#pragma once

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/interfaces/cache.h"
#include "platform/core/single_flight.h"
#include "platform/templates/clock.h"

namespace services::cache {

inline constexpr size_t kDefaultMaxBytes = 64u << 20;

class cache final : public interfaces::ICache {
 public:
  // clock tells ExpireDue the time; it must outlive the cache.
  cache(size_t max_bytes, const platform::templates::Clock& clock)
      : max_bytes_(max_bytes), clock_(clock) {}

  void FlushAll() override;
  uint64_t Generation() const override;
  void ExpireAt(std::time_t at, uint64_t generation) override;
  void ExpireDue() override;
  PageOutcome BuildOnce(std::string_view key, std::chrono::milliseconds wait,
                        const std::function<PageOutcome(uint64_t)>& build) override;
  std::shared_ptr<const interfaces::CachedPage> GetPage(std::string_view key) const override;
  bool SetPage(std::string_view key, std::shared_ptr<const interfaces::CachedPage> page,
               uint64_t generation) override;
  void ReplacePage(std::string_view key, const interfaces::CachedPage* current,
                   std::shared_ptr<const interfaces::CachedPage> page) override;
  void Alias(std::string_view alias, std::string_view key) override;
  std::optional<platform::value::Value> Get(std::string_view key) const override;
  void Set(std::string_view key, platform::value::Value value, size_t cost,
           uint64_t generation) override;
  interfaces::CacheStats Stats() const override;

 private:
  struct Entry {
    std::shared_ptr<const interfaces::CachedPage> page;
    std::optional<platform::value::Value> value;
    std::string alias_of;  // not empty: an alias of that key
    size_t cost = 0;
    mutable std::atomic<uint64_t> used{0};
  };
  using Data = std::map<std::string, Entry, std::less<>>;
  // What entries a store or an eviction let go of, dropped once the lock is released.
  using Dropped = std::vector<Data::node_type>;

  const Entry* Find(std::string_view key) const;  // under the lock, stamps the entry
  Entry& Put(std::string_view key, size_t cost, Dropped& dropped);  // under the exclusive lock
  void Count(const Entry& e, int sign);
  void Evict(const Entry& keep, Dropped& dropped);

  static constexpr std::time_t kNever = std::numeric_limits<std::time_t>::max();

  const size_t max_bytes_;
  const platform::templates::Clock& clock_;
  mutable std::shared_mutex mu_;
  uint64_t generation_ = 0;                      // under mu_; read without it through gen_
  std::atomic<uint64_t> gen_{0};                 // a copy of generation_ for lock-free reads
  std::atomic<std::time_t> expires_at_{kNever};  // under mu_ when set, read without it
  platform::SingleFlight<PageOutcome> flights_;
  std::unique_ptr<Data> data_ = std::make_unique<Data>();
  interfaces::CacheStats stats_;
  std::atomic<uint64_t> tick_{1};
  std::vector<std::pair<uint64_t, Data::iterator>> order_;  // Evict's, under the exclusive lock
};

std::unique_ptr<interfaces::ICache> Init(
    size_t max_bytes = kDefaultMaxBytes,
    const platform::templates::Clock& clock = platform::templates::SystemClock());

}  // namespace services::cache

#include "internal/services/cache/cache.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace services::cache {

namespace {
// What the allocator takes for a block of n bytes: its header, rounded up to 16.
constexpr size_t Chunk(size_t n) { return std::max<size_t>(32, (n + 8 + 15) & ~size_t{15}); }
// The heap block of a text too long to be kept inside the string itself.
size_t HeapBytes(const std::string& s) {
  return s.capacity() > 15 ? malloc_usable_size(const_cast<char*>(s.data())) + 8 : 0;
}
}  // namespace

void cache::FlushAll() {
  auto fresh = std::make_unique<Data>();
  {
    std::unique_lock lock(mu_);
    data_.swap(fresh);
    stats_ = {};
    order_ = {};
    gen_.store(++generation_);
    expires_at_.store(kNever);
  }
  // The old map is dropped here, outside the lock; pages that requests still
  // hold stay alive through their own references. What it held goes back to the
  // system rather than staying in the allocator's free lists.
  fresh.reset();
  malloc_trim(0);
}

uint64_t cache::Generation() const { return gen_.load(); }

void cache::ExpireAt(std::time_t at, uint64_t generation) {
  std::unique_lock lock(mu_);
  if (generation != generation_) return;
  if (at < expires_at_.load()) expires_at_.store(at);
}

void cache::ExpireDue() {
  std::time_t at = expires_at_.load(std::memory_order_relaxed);
  if (at == kNever || clock_.Now() < at) return;
  // One of the requests that see it due flushes.
  if (expires_at_.compare_exchange_strong(at, kNever)) FlushAll();
}

cache::PageOutcome cache::BuildOnce(std::string_view key, std::chrono::milliseconds wait,
                                    const std::function<PageOutcome(uint64_t)>& build) {
  // A build that began before a flush is joined by nobody who came after it.
  const uint64_t generation = Generation();
  std::string flight = std::to_string(generation) + " " + std::string(key);
  auto outcome = flights_.Do(flight, wait, [&] { return build(generation); });
  if (!outcome)
    return platform::Error("page " + std::string(key) + ": the build under way took longer than " +
                           std::to_string(wait.count()) + " ms");
  return std::move(*outcome);
}

const cache::Entry* cache::Find(std::string_view key) const {
  auto it = data_->find(key);
  if (it == data_->end()) return nullptr;
  uint64_t now = tick_.load(std::memory_order_relaxed);
  if (it->second.used.load(std::memory_order_relaxed) != now)
    it->second.used.store(now, std::memory_order_relaxed);
  return &it->second;
}

std::shared_ptr<const interfaces::CachedPage> cache::GetPage(std::string_view key) const {
  std::shared_lock lock(mu_);
  const Entry* e = Find(key);
  if (e && !e->alias_of.empty()) e = Find(e->alias_of);
  return e ? e->page : nullptr;
}

std::optional<platform::value::Value> cache::Get(std::string_view key) const {
  std::shared_lock lock(mu_);
  const Entry* e = Find(key);
  if (!e) return std::nullopt;
  return e->value;
}

void cache::Count(const Entry& e, int sign) {
  auto add = [sign](size_t& n, size_t by) { n = sign > 0 ? n + by : n - by; };
  add(stats_.bytes, e.cost);
  if (e.page) add(stats_.pages, 1);
  if (!e.alias_of.empty()) add(stats_.aliases, 1);
  if (e.value) add(stats_.values, 1);
}

cache::Entry& cache::Put(std::string_view key, size_t cost, Dropped& dropped) {
  if (auto it = data_->find(key); it != data_->end()) {
    Count(it->second, -1);
    dropped.push_back(data_->extract(it));
  }
  auto& [k, e] = *data_->try_emplace(std::string(key)).first;
  // What the entry takes of the allocator: its map node (the tree's links and colour,
  // then the key and the entry), its key's text, and what it holds.
  e.cost = Chunk(4 * sizeof(void*) + sizeof(Data::value_type)) + HeapBytes(k) + cost;
  e.used.store(tick_.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return e;
}

void cache::Evict(const Entry& keep, Dropped& dropped) {
  constexpr uint64_t kValueLast = uint64_t{1} << 63;
  if (stats_.bytes <= max_bytes_) return;
  // Kept between evictions: a block this large, freed each time, would leave a hole
  // among the entries that the allocator cannot give back.
  auto& order = order_;
  order.clear();
  // Shared values go after every page and alias: the pages are built from them.
  for (auto it = data_->begin(); it != data_->end(); ++it)
    if (&it->second != &keep)
      order.emplace_back(it->second.used.load() | (it->second.value ? kValueLast : 0), it);
  auto older = [](const auto& a, const auto& b) { return a.first < b.first; };
  const size_t target = max_bytes_ - max_bytes_ / 8;
  // The oldest eighth at a time, so that only what goes is sorted.
  auto begin = order.begin();
  while (stats_.bytes > target && begin != order.end()) {
    auto end = begin + std::max<ptrdiff_t>(1, (order.end() - begin) / 8);
    std::nth_element(begin, end - 1, order.end(), older);
    std::sort(begin, end, older);
    for (; begin != end && stats_.bytes > target; ++begin) {
      Count(begin->second->second, -1);
      dropped.push_back(data_->extract(begin->second));
    }
  }
}

bool cache::SetPage(std::string_view key, std::shared_ptr<const interfaces::CachedPage> page,
                    uint64_t generation) {
  Dropped dropped;
  size_t cost = page->Cost();
  if (cost > max_bytes_ / 4) return false;
  std::unique_lock lock(mu_);
  if (generation != generation_) return false;
  Entry& e = Put(key, cost, dropped);
  e.page = std::move(page);
  Count(e, 1);
  Evict(e, dropped);
  return true;
}

void cache::ReplacePage(std::string_view key, const interfaces::CachedPage* current,
                        std::shared_ptr<const interfaces::CachedPage> page) {
  std::shared_ptr<const interfaces::CachedPage> old;  // dropped after the lock
  std::unique_lock lock(mu_);
  auto it = data_->find(key);
  if (it == data_->end() || it->second.page.get() != current) return;
  old = std::exchange(it->second.page, std::move(page));
}

void cache::Alias(std::string_view alias, std::string_view key) {
  if (alias == key) return;
  Dropped dropped;
  std::unique_lock lock(mu_);
  Entry& e = Put(alias, 0, dropped);
  e.alias_of = std::string(key);
  e.cost += HeapBytes(e.alias_of);
  Count(e, 1);
  Evict(e, dropped);
}

void cache::Set(std::string_view key, platform::value::Value value, size_t cost,
                uint64_t generation) {
  Dropped dropped;
  std::unique_lock lock(mu_);
  if (generation != generation_) return;
  Entry& e = Put(key, cost, dropped);
  e.value = std::move(value);
  Count(e, 1);
  Evict(e, dropped);
}

interfaces::CacheStats cache::Stats() const {
  std::shared_lock lock(mu_);
  return stats_;
}

std::unique_ptr<interfaces::ICache> Init(size_t max_bytes,
                                         const platform::templates::Clock& clock) {
  return std::make_unique<cache>(max_bytes, clock);
}

}  // namespace services::cache

/*
 * Each key is kept in an entry map, in a list ordered by window opening and, below the limit, in a
 * bucket for its failure count; these must change together. Find and Add first drop closed windows
 * from the front of the list. The entry's stored iterators let a key be unlinked without a search.
 */
#include "platform/http/failure_table.h"

namespace platform::http {

FailureTable::FailureTable(Clock::duration window, size_t max_keys, uint32_t held_at)
    : window_(window),
      max_keys_(max_keys == 0 ? 1 : max_keys),
      held_at_(held_at == 0 ? 1 : held_at) {}

// A held-off key is in no bucket, so its by_failures must not be used. Empty buckets are erased
// because EvictFewest takes front() of the first one.
void FailureTable::Unlist(const Entry& e) {
  if (e.failures >= held_at_) return;
  auto bucket = fewest_.find(e.failures);
  bucket->second.erase(e.by_failures);
  if (bucket->second.empty()) fewest_.erase(bucket);
}

void FailureTable::Remove(Map::iterator it) {
  Unlist(it->second);
  by_open_.erase(it->second.by_open);
  entries_.erase(it);
}

void FailureTable::Expire(Clock::time_point now) {
  while (!by_open_.empty()) {
    auto it = entries_.find(by_open_.front());
    if (now < it->second.opened + window_) return;
    Remove(it);
  }
}

bool FailureTable::EvictFewest() {
  if (fewest_.empty()) return false;
  Remove(entries_.find(fewest_.begin()->second.front()));
  return true;
}

FailureTable::Count FailureTable::Find(const ClientKey& key, Clock::time_point now) {
  Expire(now);
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  // Callers' clocks may be read a little out of order; a window past its end is closed.
  if (now >= it->second.opened + window_) return {};
  return {it->second.failures, it->second.opened + window_};
}

void FailureTable::Add(const ClientKey& key, Clock::time_point now) {
  Expire(now);
  auto it = entries_.find(key);
  if (it != entries_.end() && now >= it->second.opened + window_) {
    Remove(it);
    it = entries_.end();
  }
  if (it == entries_.end()) {
    if (entries_.size() >= max_keys_ && !EvictFewest()) return;
    it = entries_.emplace(key, Entry{now, 0, {}, {}}).first;
    it->second.by_open = by_open_.insert(by_open_.end(), key);
  } else {
    // Unlist finds the bucket by the old count, so it must run before the increment. With held_at_
    // 3, a key moves from bucket 1 to bucket 2, then to none.
    Unlist(it->second);
  }
  Entry& e = it->second;
  if (e.failures < held_at_) ++e.failures;
  if (e.failures < held_at_) {
    Order& bucket = fewest_[e.failures];
    e.by_failures = bucket.insert(bucket.end(), key);
  }
}

}  // namespace platform::http

// Failures per client (ClientKey) within a window that opens at the client's
// first failure: the memory of a limit that holds a client off once it has
// failed `held_at` times.
//
// At most `max_keys` keys are remembered. When the table is full, a new key takes
// the place of a key with the fewest failures (the oldest among them), never of one
// that is held off now; when every key is held off, the new key is not remembered.
// So a client that rotates through more addresses than the table holds cannot make
// it forget the ones it has already got held off. Not safe for concurrent use: the
// owner locks around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>

#include "platform/http/client_key.h"

namespace platform::http {

class FailureTable {
 public:
  using Clock = std::chrono::steady_clock;

  // held_at at least 1.
  FailureTable(Clock::duration window, size_t max_keys, uint32_t held_at);

  // The key's failures in its open window (0 when none), and when that window closes.
  struct Count {
    uint32_t failures = 0;
    Clock::time_point closes;
  };
  Count Find(const ClientKey& key, Clock::time_point now);
  // Counts one failure of key, opening its window at now when none is open.
  void Add(const ClientKey& key, Clock::time_point now);

  size_t size() const { return entries_.size(); }

 private:
  using Order = std::list<ClientKey>;
  struct Entry {
    Clock::time_point opened;
    uint32_t failures = 0;
    Order::iterator by_open;
    Order::iterator by_failures;  // in fewest_[failures]; unused once held off
  };
  using Map = std::unordered_map<ClientKey, Entry, ClientKeyHash>;

  void Expire(Clock::time_point now);
  void Remove(Map::iterator it);
  bool EvictFewest();
  void Unlist(const Entry& e);

  const Clock::duration window_;
  const size_t max_keys_;
  const uint32_t held_at_;
  Map entries_;
  Order by_open_;                     // every key, oldest window first
  std::map<uint32_t, Order> fewest_;  // keys not held off, by failures, oldest first
};

}  // namespace platform::http

// The bound on searches that miss the cache: at most SEARCH_MAX_PER_MINUTE of
// them per client and minute, a client keyed as every limit keys it (an IPv6
// address by its /64: platform/http/client_key.h). Past it the client gets 429
// with Retry-After until its minute is over; cached results are never refused.
// At most 10,000 clients are remembered, as for refused logins, and a client
// held off now is never the one forgotten. Safe for concurrent use.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/http/failure_table.h"

namespace services::handler {

class SearchLimit {
 public:
  using Clock = platform::http::FailureTable::Clock;

  // max_per_minute 0: no limit.
  explicit SearchLimit(uint32_t max_per_minute);

  // Seconds (at least 1) until the client may search again past the cache; 0: now.
  int64_t RetryAfter(std::string_view client, Clock::time_point now = Clock::now());
  // Counts a search of the client that reads the database.
  void Count(std::string_view client, Clock::time_point now = Clock::now());

 private:
  const uint32_t max_;
  std::mutex mu_;
  platform::http::FailureTable searches_;  // guarded by mu_
};

}  // namespace services::handler

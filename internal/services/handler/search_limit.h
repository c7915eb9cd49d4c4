// The bound on searches that miss the cache: at most SEARCH_MAX_PER_MINUTE of
// them per client address and minute, an IPv6 client counted by its /64 (one
// host holds a whole /64). Past it the client gets 429 with Retry-After until
// its minute is over; cached results are never refused. At most 10,000
// addresses are remembered, as for refused logins. Safe for concurrent use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/login_limiter.h"

namespace services::handler {

class SearchLimit {
 public:
  // max_per_minute 0: no limit.
  explicit SearchLimit(uint32_t max_per_minute) : window_(max_per_minute) {}

  // Seconds (at least 1) until the client may search again past the cache; 0: now.
  int64_t RetryAfter(std::string_view client) { return window_.RetryAfter(Key(client)); }
  // Counts a search of the client that reads the database.
  void Count(std::string_view client) { window_.Refused(Key(client)); }

  // The address an IPv6 client is counted by: its /64 ("2001:db8:1:2::/64");
  // any other address as it is.
  static std::string Key(std::string_view client);

 private:
  // The same window per address as refused logins: events counted for a
  // minute from the first, held off past the maximum.
  platform::http::LoginLimiter window_;
};

}  // namespace services::handler

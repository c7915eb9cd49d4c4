/*
 * Counts searches per client key in a table of one-minute windows guarded by one mutex; a caller
 * asks RetryAfter first and calls Count when the search goes ahead.
 */
#include "internal/services/handler/search_limit.h"

#include <algorithm>

#include "platform/http/client_key.h"

namespace services::handler {

namespace {
constexpr auto kWindow = std::chrono::minutes(1);
constexpr size_t kMaxClients = 10000;
}  // namespace

// The table gets a threshold of at least 1 even for "no limit", where both methods return before
// using it.
SearchLimit::SearchLimit(uint32_t max_per_minute)
    : max_(max_per_minute),
      searches_(kWindow, kMaxClients, std::max<uint32_t>(1, max_per_minute)) {}

int64_t SearchLimit::RetryAfter(std::string_view client, Clock::time_point now) {
  if (max_ == 0) return 0;
  const auto key = platform::http::ClientKey::Of(client);
  std::lock_guard lock(mu_);
  auto count = searches_.Find(key, now);
  if (count.failures < max_) return 0;
  auto left = std::chrono::ceil<std::chrono::seconds>(count.closes - now).count();
  // Part of a second rounds up to 1, and a refusal can never read as 0, which means go ahead.
  return std::max<int64_t>(1, left);
}

void SearchLimit::Count(std::string_view client, Clock::time_point now) {
  if (max_ == 0) return;
  const auto key = platform::http::ClientKey::Of(client);
  std::lock_guard lock(mu_);
  searches_.Add(key, now);
}

}  // namespace services::handler

/*
 * Serves the process monitor's figures as JSON or HTML; only the JSON form is extended, by
 * WithCache, with the cache's counts read at the time of the request.
 */
#include "internal/services/router/metrics.h"

#include <memory>
#include <string>

#include "platform/monitor/monitor.h"

namespace services::router {

namespace {
// The sample's JSON object with the cache's figures added at its end.
std::string WithCache(std::string json, const interfaces::CacheStats& s) {
  // Cuts at the last brace and closes the object again: {"a":1} becomes
  // {"a":1,"cache_pages":2,...}. The leading comma needs at least one member before it; text
  // without a brace is returned unchanged.
  size_t end = json.rfind('}');
  if (end == std::string::npos) return json;
  json.erase(end);
  json += ",\"cache_pages\":" + std::to_string(s.pages) +
          ",\"cache_aliases\":" + std::to_string(s.aliases) +
          ",\"cache_values\":" + std::to_string(s.values) +
          ",\"cache_bytes\":" + std::to_string(s.bytes) + "}";
  return json;
}
}  // namespace

platform::http::Handler MetricsHandler(const interfaces::ICache& cache) {
  auto monitor = std::make_shared<platform::monitor::Monitor>();
  // The handler shares ownership of the monitor but only refers to the cache, which must outlive
  // it.
  return [monitor, &cache](platform::http::Ctx& c) -> platform::Status {
    if (c.Method() != "GET") return platform::Error::Http(405, "Method Not Allowed");
    if (platform::monitor::WantsJson(c.Get("Accept"))) {
      c.SetContentType(platform::monitor::kJsonContentType);
      c.SetBody(WithCache(monitor->Json(), cache.Stats()));
    } else {
      c.SetContentType(platform::monitor::kHtmlContentType);
      c.SetBody(monitor->Html());
    }
    return platform::Ok();
  };
}

}  // namespace services::router

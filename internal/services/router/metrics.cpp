#include "internal/services/router/metrics.h"

#include <memory>

#include "platform/monitor/monitor.h"

namespace services::router {

platform::http::Handler MetricsHandler() {
  auto monitor = std::make_shared<platform::monitor::Monitor>();
  return [monitor](platform::http::Ctx& c) -> platform::Status {
    if (c.Method() != "GET") return platform::Error::Http(405, "Method Not Allowed");
    if (platform::monitor::WantsJson(c.Get("Accept"))) {
      c.SetContentType(platform::monitor::kJsonContentType);
      c.SetBody(monitor->Json());
    } else {
      c.SetContentType(platform::monitor::kHtmlContentType);
      c.SetBody(monitor->Html());
    }
    return platform::Ok();
  };
}

}  // namespace services::router

#include "internal/services/config/config.h"

#include "internal/services/config/engine.h"
#include "internal/services/config/error_handler.h"
#include "platform/http/access_log.h"

namespace services::config {

platform::http::Config Init(const interfaces::IApp& app) {
  platform::http::Config cfg;
  cfg.app_name = std::string(kAppName);
  cfg.disable_startup_message = true;
  cfg.views = initEngine(app.GetEnvService());
  cfg.error_handler = initErrorHandler(app);
  cfg.trusted_proxies = app.GetEnvService().GetTrustedProxies();
  if (app.GetEnvService().IsAccessLogEnabled())
    cfg.access_log = std::make_shared<platform::http::AccessLog>();
  return cfg;
}

}  // namespace services::config

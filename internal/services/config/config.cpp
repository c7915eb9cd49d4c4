/*
 * Assembles the HTTP server's configuration from the application's environment service, together
 * with the view engine and error handler built by their own helpers. Settings not assigned here
 * keep the defaults of platform::http::Config.
 */
#include "internal/services/config/config.h"

#include <algorithm>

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
  const interfaces::IEnv& env = app.GetEnvService();
  cfg.trusted_proxies = env.GetTrustedProxies();
  using Seconds = platform::http::Config::Seconds;
  cfg.header_timeout = Seconds(env.GetHTTPHeaderTimeout());
  cfg.body_timeout = Seconds(env.GetHTTPBodyTimeout());
  cfg.idle_timeout = Seconds(env.GetHTTPIdleTimeout());
  cfg.write_timeout = Seconds(env.GetHTTPWriteTimeout());
  cfg.shutdown_timeout = Seconds(env.GetHTTPShutdownTimeout());
  // Missing: the open-file limit decides, below the framework's own cap.
  if (env.GetHTTPMaxConnections() > 0) {
    // The setting can only lower the framework's value: with a default of 1000, 200 would give 200
    // and 5000 would stay 1000. Zero or less leaves the default alone.
    cfg.concurrency = std::min<size_t>(cfg.concurrency, env.GetHTTPMaxConnections());
  }
  cfg.max_connections_per_client = env.GetHTTPMaxConnectionsPerClient();
  cfg.body_memory = env.GetHTTPBodyMemory();
  cfg.body_min_rate = env.GetHTTPBodyMinRate();
  cfg.max_workers = env.GetHTTPMaxWorkers();
  // When logging is off, access_log keeps its default and no AccessLog is created.
  if (env.IsAccessLogEnabled()) cfg.access_log = std::make_shared<platform::http::AccessLog>();
  return cfg;
}

}  // namespace services::config

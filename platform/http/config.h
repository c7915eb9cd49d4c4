// Server configuration.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/ctx.h"

namespace platform::http {

class AccessLog;

// The defaults of the limits a deployment tunes, named so that they have one
// home: Config's members below start at them, and a settings file that offers
// these limits takes them as its own defaults. What each one bounds is said at
// its member.
namespace defaults {
inline constexpr size_t kBodyMemory = 64 * 1024 * 1024;
inline constexpr size_t kMaxConnectionsPerClient = 256;
inline constexpr std::chrono::seconds kHeaderTimeout{10};
inline constexpr std::chrono::seconds kBodyTimeout{30};
inline constexpr size_t kBodyMinRate = 1024;
inline constexpr std::chrono::seconds kIdleTimeout{60};
inline constexpr std::chrono::seconds kWriteTimeout{30};
inline constexpr std::chrono::seconds kShutdownTimeout{10};
inline constexpr size_t kMaxWorkers = 256;
}  // namespace defaults

struct Config {
  std::string app_name;                  // shown only in the start-up banner
  bool disable_startup_message = false;  // true: nothing is printed on start
  std::shared_ptr<Views> views;          // may be null
  // Receives every error outcome. The default sets the status from an
  // HttpError's code (else 500) and the error's text as the body.
  ErrorHandler error_handler;
  size_t read_buffer_size = 4096;  // bytes for the request line and headers together
  // Bodies are read only for routes that take one (BodyLimit), and all the
  // bodies being read at once may hold at most body_memory bytes together (0:
  // no bound); past it a new body gets 503 with Retry-After.
  size_t body_memory = defaults::kBodyMemory;
  // Connections served at once. The server raises its soft open-file limit to
  // the hard one at start and serves at most that limit less a reserve for
  // files, the database and mail; a lower value here wins. Above the cap a new
  // connection gets 503 at once.
  size_t concurrency = 262144;
  // Connections one client may hold open at once (0: no limit), counted by
  // peer address, IPv6 by its /64; trusted proxies are not counted. Past it
  // that client's new connections get 503 at once.
  size_t max_connections_per_client = defaults::kMaxConnectionsPerClient;

  // Time limits; zero turns a limit off.
  using Seconds = std::chrono::seconds;
  // A request's first byte (a connection's first request: its accept) to the
  // end of its head; then 408, or for a connection that sent nothing, closed.
  Seconds header_timeout = defaults::kHeaderTimeout;
  Seconds body_timeout = defaults::kBodyTimeout;  // a body without progress; then 408
  // After its first second a body must have come at this many bytes a second
  // on average, else 408 (0: no minimum).
  size_t body_min_rate = defaults::kBodyMinRate;
  // A keep-alive connection waiting for its next request; then closed.
  Seconds idle_timeout = defaults::kIdleTimeout;
  // An answer without progress; then the connection is dropped.
  Seconds write_timeout = defaults::kWriteTimeout;
  // Requests in flight may finish this long after Shutdown().
  Seconds shutdown_timeout = defaults::kShutdownTimeout;

  // The worker pool for blocking work: at most max_workers threads and as
  // many waiting requests; past both a request gets 503 with Retry-After.
  size_t max_workers = defaults::kMaxWorkers;
  // Peers whose X-Forwarded-For header names the client (Ctx::ClientAddress).
  std::vector<std::string> trusted_proxies;
  // Receives a line for every answered request; null: no access log.
  std::shared_ptr<AccessLog> access_log;
};

}  // namespace platform::http

// Server configuration.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/ctx.h"

namespace platform::http {

class AccessLog;

struct Config {
  std::string app_name;                  // shown only in the start-up banner
  bool disable_startup_message = false;  // true: nothing is printed on start
  std::shared_ptr<Views> views;          // may be null
  // Receives every error outcome. The default sets the status from an
  // HttpError's code (else 500) and the error's text as the body.
  ErrorHandler error_handler;
  size_t body_limit = 4 * 1024 * 1024;  // bytes of request body
  size_t read_buffer_size = 4096;       // bytes for the request line and headers together
  size_t concurrency = 262144;          // connections served at once
  // Peers whose X-Forwarded-For header names the client (Ctx::ClientAddress).
  std::vector<std::string> trusted_proxies;
  // Receives a line for every answered request; null: no access log.
  std::shared_ptr<AccessLog> access_log;
};

}  // namespace platform::http

// One SMTP connection: lines out, replies in, each wait bounded by a time limit.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::smtp {

// A reply of the server; the texts of a multi-line reply are joined with "\n".
struct Reply {
  int code = 0;
  std::string text;
};

class Connection {
 public:
  explicit Connection(std::chrono::milliseconds timeout);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves host and connects to the first address that answers.
  Status Connect(const std::string& host, const std::string& port);
  // Switches the connection to TLS, checking the server's certificate against host.
  Status StartTls(const std::string& host);
  bool tls() const;

  Status Write(std::string_view bytes);
  Result<Reply> ReadReply();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::smtp

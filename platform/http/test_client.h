// A raw TCP client for the server tests: sends bytes, reads answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"
#include "platform/http/text.h"

namespace platform::http::testing {

struct RawResponse {
  int status = 0;                                   // 0: the status line held no three-digit code
  std::multimap<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::string Header(std::string_view name) const {
    auto it = headers.find(ascii::ToLower(name));
    return it == headers.end() ? "" : it->second;
  }
  bool Has(std::string_view name) const { return headers.count(ascii::ToLower(name)) > 0; }
};

class RawClient {
 public:
  // Connects to 127.0.0.1:port; from, when set, is the loopback address the
  // connection comes from ("127.0.0.2", say), so tests can play several clients.
  explicit RawClient(uint16_t port, const char* from = nullptr) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (from != nullptr) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from, &source.sin_addr);
      bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  void CloseWrite() { shutdown(fd_, SHUT_WR); }

  // Everything until the server closes (or 5 s of silence).
  std::string ReadAll() {
    std::string out;
    char buf[65536];
    while (true) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // Reads until n responses are complete (bodies by Content-Length); a HEAD
  // answer's body is not read when head is set.
  std::vector<RawResponse> Read(size_t n, bool head = false) {
    std::vector<RawResponse> out;
    char buf[65536];
    while (out.size() < n) {
      RawResponse r;
      size_t used = 0;
      if (Parse(buffer_, head, r, used)) {
        buffer_.erase(0, used);
        out.push_back(std::move(r));
        continue;
      }
      ssize_t got = recv(fd_, buf, sizeof buf, 0);
      if (got <= 0) break;
      buffer_.append(buf, static_cast<size_t>(got));
    }
    return out;
  }

  RawResponse Exchange(std::string_view request, bool head = false) {
    Send(request);
    auto r = Read(1, head);
    return r.empty() ? RawResponse{} : r.front();
  }

  // Whether the server closed the connection (reads until EOF or timeout).
  bool ClosedByServer() {
    char c;
    return recv(fd_, &c, 1, 0) == 0;
  }

  static bool Parse(const std::string& data, bool head, RawResponse& r, size_t& used) {
    size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string_view head_text(data.data(), end);
    size_t eol = head_text.find("\r\n");
    std::string_view status_line = head_text.substr(0, eol);
    if (status_line.size() < 12) return false;
    auto status = ParseUnsigned(status_line.substr(9, 3), 999);
    r.status = status.ok() ? static_cast<int>(*status) : 0;
    std::string_view rest =
        eol == std::string_view::npos ? std::string_view{} : head_text.substr(eol + 2);
    while (!rest.empty()) {
      size_t e = rest.find("\r\n");
      std::string_view line = rest.substr(0, e);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        r.headers.emplace(ascii::ToLower(line.substr(0, colon)),
                          std::string(TrimBlanks(line.substr(colon + 1))));
      }
      if (e == std::string_view::npos) break;
      rest.remove_prefix(e + 2);
    }
    size_t len = 0;
    if (!head && r.Has("content-length")) len = std::stoul(r.Header("content-length"));
    if (data.size() < end + 4 + len) return false;
    r.body = data.substr(end + 4, len);
    used = end + 4 + len;
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

}  // namespace platform::http::testing

/*
 * A blocking HTTP client for tests that talks to a server on the loopback address. Get and
 * PostForm build a request, Send turns it into bytes, and SendRaw transmits them and collects the
 * reply for Parse to split up. The reply ends where the connection does, so Send asks the server
 * to close it; bytes given straight to SendRaw should do likewise, or the read lasts until the
 * timeout.
 */
#include "test/server/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/core/ascii.h"
#include "platform/core/base64.h"

namespace testsupport {

namespace {

void Parse(HttpResponse& r) {
  auto end = r.raw.find("\r\n\r\n");
  // Without a complete header block only raw is filled in.
  if (end == std::string::npos) return;
  std::string head = r.raw.substr(0, end);
  r.body = r.raw.substr(end + 4);
  size_t pos = head.find("\r\n");
  std::string status_line = head.substr(0, pos);
  // "HTTP/1.1 200" is 12 characters long and its code starts at offset 9.
  if (status_line.size() >= 12) r.status = std::atoi(status_line.c_str() + 9);
  while (pos != std::string::npos) {
    size_t next = head.find("\r\n", pos + 2);
    // pos is at the CRLF before the line. The last header has none after it, so npos makes substr
    // take the rest.
    std::string line = head.substr(pos + 2, next == std::string::npos ? next : next - pos - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string v = line.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      r.headers.emplace_back(line.substr(0, colon), v);
    }
    pos = next;
  }
  // De-chunk when needed.
  if (platform::ascii::EqualsIgnoreCase(r.Header("Transfer-Encoding"), "chunked")) {
    std::string body, rest = r.body;
    size_t p = 0;
    while (true) {
      size_t le = rest.find("\r\n", p);
      if (le == std::string::npos) break;
      size_t n = std::stoul(rest.substr(p, le - p), nullptr, 16);
      if (n == 0) break;
      body += rest.substr(le + 2, n);
      // Skips the size line, the data and the CRLF after it. With "5\r\nhello\r\n0\r\n\r\n", le is
      // 1 and n is 5, so p becomes 10, the offset of the final "0".
      p = le + 2 + n + 2;
    }
    r.body = body;
  }
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (platform::ascii::EqualsIgnoreCase(k, name)) return v;
  // An absent header looks the same as an empty one here; HasHeader tells them apart.
  return {};
}

bool HttpResponse::HasHeader(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (platform::ascii::EqualsIgnoreCase(k, name)) return true;
  return false;
}

HttpResponse SendRaw(int port, const std::string& bytes) {
  HttpResponse r;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return r;
  }
  // Longer than the server's own limits on a database or mail server that hangs (30 s).
  timeval tv{90, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  size_t off = 0;
  while (off < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would kill the test process.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    // Stops sending but still reads, since a server may answer and close before taking the whole
    // request.
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) r.raw.append(buf, static_cast<size_t>(n));
  ::close(fd);
  Parse(r);
  return r;
}

HttpResponse Send(int port, const HttpRequest& request) {
  std::string req = request.method + " " + request.target + " HTTP/1.1\r\n";
  req += "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  for (const auto& [k, v] : request.headers) req += k + ": " + v + "\r\n";
  // A POST with an empty body still states a length of 0.
  if (!request.body.empty() || request.method == "POST")
    req += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  req += "\r\n" + request.body;
  return SendRaw(port, req);
}

HttpResponse Get(int port, const std::string& target,
                 std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequest req;
  req.target = target;
  req.headers = std::move(headers);
  return Send(port, req);
}

HttpResponse PostForm(int port, const std::string& target, const std::string& form,
                      std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequest req;
  req.method = "POST";
  req.target = target;
  req.headers = std::move(headers);
  req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.body = form;
  return Send(port, req);
}

std::pair<std::string, std::string> BasicAuth(const std::string& user,
                                              const std::string& password) {
  return {"Authorization", "Basic " + platform::Base64Encode(user + ":" + password)};
}

std::string UrlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes above 0x7F give valid indexes into hex: 0xD0 becomes "%D0", from 13
  // and 0.
  for (unsigned char c : s) {
    if (platform::ascii::IsAlnum(static_cast<char>(c)) || c == '-' || c == '_' || c == '.' ||
        c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace testsupport

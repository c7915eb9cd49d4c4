/*
 * Turns asynchronous socket work into blocking calls with a time limit. Connect, StartTls, Write
 * and ReadReply each hand a starter to Run or RunUntil, which drives the private io_context until
 * the handler reports or the deadline passes. Once StartTls has created the TLS stream, reads and
 * writes go through it instead of the bare socket. A timeout closes the socket, so the connection
 * can't be used after one.
 */
#include "platform/smtp/connection.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <optional>

#include "platform/core/ascii.h"

namespace platform::smtp {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// A reply longer than this is not an SMTP reply.
constexpr size_t kMaxReplyBytes = 64 * 1024;

// Whole seconds print as such: 30000 ms gives "30s", 1500 ms gives "1500ms".
std::string FormatLimit(std::chrono::milliseconds d) {
  auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

}  // namespace

struct Connection::Impl {
  explicit Impl(std::chrono::milliseconds t) : timeout(t), socket(io) {}

  // Starts one asynchronous operation, whose handler receives a completion callback
  // taking an error code, and waits for it at most `timeout`. A late operation is
  // cancelled by closing the socket, which leaves the connection unusable.
  template <class Start>
  Status Run(std::string_view what, Start start) {
    // Every call gets the full timeout anew; ReadReply uses RunUntil to spread one limit over
    // several reads.
    return RunUntil(std::chrono::steady_clock::now() + timeout, what, std::move(start));
  }

  // The same with a deadline shared by several operations.
  template <class Start>
  Status RunUntil(std::chrono::steady_clock::time_point deadline, std::string_view what,
                  Start start) {
    // Stays empty until the handler runs, which tells a timeout from a completed operation, failed
    // or not.
    std::optional<error_code> done;
    start([&done](const error_code& ec) { done = ec; });
    // The context stops when it runs out of work, as after the previous operation; without a
    // restart run_until would return at once.
    io.restart();
    io.run_until(deadline);
    if (!done) {
      error_code ignored;
      // Closing the socket aborts its pending operations, but a name lookup has to be cancelled
      // separately.
      socket.close(ignored);
      resolver.cancel();
      io.restart();
      // Lets the aborted handlers finish before returning. They hold references to `done` and to
      // locals of the caller, such as the read buffer, which would dangle if a handler ran later.
      io.run();
      return Error("smtp: " + std::string(what) + ": no answer within " + FormatLimit(timeout));
    }
    if (*done) return Error("smtp: " + std::string(what) + ": " + Describe(*done));
    return Ok();
  }

  std::string Describe(const error_code& ec) const {
    std::string text = ec.message();
    if (tls && ec.category() == asio::error::get_ssl_category()) {
      // The TLS error itself only says that verification failed; the verify result adds the
      // reason, such as an expired certificate.
      long verify = SSL_get_verify_result(tls->native_handle());
      if (verify != X509_V_OK) text += std::string(": ") + X509_verify_cert_error_string(verify);
    }
    return text;
  }

  std::chrono::milliseconds timeout;
  // Declared before the socket and the resolver, which are built on it and must be destroyed
  // first.
  asio::io_context io;
  tcp::socket socket;
  tcp::resolver resolver{io};
  std::unique_ptr<ssl::context> ssl_ctx;
  // Refers to the socket and uses ssl_ctx, so it is declared after both. It is set before the
  // handshake, so non-null does not by itself mean that the handshake succeeded.
  std::unique_ptr<ssl::stream<tcp::socket&>> tls;
  std::string in;  // bytes read and not yet parsed
};

Connection::Connection(std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(timeout)) {}

Connection::~Connection() = default;

bool Connection::tls() const { return impl_->tls != nullptr; }

Status Connection::Connect(const std::string& host, const std::string& port) {
  Impl& m = *impl_;
  tcp::resolver::results_type endpoints;
  // The lambdas may capture locals by reference because Run does not return while the operation is
  // pending.
  PLATFORM_TRY(m.Run("resolve " + host, [&](auto done) {
    m.resolver.async_resolve(host, port, [&endpoints, done](const error_code& ec, auto results) {
      endpoints = std::move(results);
      done(ec);
    });
  }));
  return m.Run("connect " + host + ":" + port, [&](auto done) {
    asio::async_connect(m.socket, endpoints,
                        [done](const error_code& ec, const tcp::endpoint&) { done(ec); });
  });
}

Status Connection::StartTls(const std::string& host) {
  Impl& m = *impl_;
  m.ssl_ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  error_code ec;
  m.ssl_ctx->set_default_verify_paths(ec);
  if (ec) return Error("smtp: trust store: " + ec.message());
  // This makes the handshake fail on an untrusted chain; the match with the host is set up
  // separately below.
  m.ssl_ctx->set_verify_mode(ssl::verify_peer);
  SSL_CTX_set_min_proto_version(m.ssl_ctx->native_handle(), TLS1_2_VERSION);
  m.tls = std::make_unique<ssl::stream<tcp::socket&>>(m.socket, *m.ssl_ctx);
  SSL* native = m.tls->native_handle();
  // Used as a test: an error in ec means host is a name, not an IP address. A name is sent to the
  // server as SNI and checked against the certificate's names; an address is checked against its
  // IP entries, without SNI.
  asio::ip::make_address(host, ec);
  bool ok = ec ? SSL_set_tlsext_host_name(native, host.c_str()) == 1 &&
                     SSL_set1_host(native, host.c_str()) == 1
               : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(native), host.c_str()) == 1;
  if (!ok) return Error("smtp: tls: cannot check the certificate against " + host);
  return m.Run("tls handshake", [&](auto done) {
    m.tls->async_handshake(ssl::stream_base::client, [done](const error_code& e) { done(e); });
  });
}

Status Connection::Write(std::string_view bytes) {
  Impl& m = *impl_;
  // asio does not copy the bytes; they stay valid because Run blocks until the write ends.
  return m.Run("write", [&](auto done) {
    auto handler = [done](const error_code& ec, size_t) { done(ec); };
    if (m.tls)
      asio::async_write(*m.tls, asio::buffer(bytes), handler);
    else
      asio::async_write(m.socket, asio::buffer(bytes), handler);
  });
}

Result<Reply> Connection::ReadReply() {
  Impl& m = *impl_;
  Reply reply;
  bool first = true;
  size_t pos = 0;  // start of the first unparsed line in m.in
  // The whole reply, however it trickles in, must come within the time limit.
  auto deadline = std::chrono::steady_clock::now() + m.timeout;
  for (;;) {
    size_t eol = m.in.find('\n', pos);
    if (eol == std::string::npos) {
      // Lines already parsed stay in m.in until the reply is complete, so the limit counts the
      // whole reply and not just one line.
      if (m.in.size() > kMaxReplyBytes) return Error("smtp: reply too long");
      std::array<char, 4096> buf;
      size_t got = 0;
      PLATFORM_TRY(m.RunUntil(deadline, "read reply", [&](auto done) {
        auto handler = [&got, done](const error_code& ec, size_t n) {
          got = n;
          done(ec);
        };
        if (m.tls)
          m.tls->async_read_some(asio::buffer(buf), handler);
        else
          m.socket.async_read_some(asio::buffer(buf), handler);
      }));
      m.in.append(buf.data(), got);
      continue;
    }
    std::string_view line(m.in.data() + pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    bool digits = line.size() >= 3 && ascii::IsDigit(line[0]) && ascii::IsDigit(line[1]) &&
                  ascii::IsDigit(line[2]);
    // A bare code such as "250" is accepted as a last line with no text.
    if (!digits || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
      return Error("smtp: malformed reply: " + std::string(line));
    int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    if (!first && code != reply.code)
      return Error("smtp: malformed multi-line reply: " + std::string(line));
    // "250-a" followed by "250 b" gives code 250 and text "a\nb": the hyphen announces another
    // line, the blank ends the reply.
    std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
    if (!first) reply.text += '\n';
    reply.text += text;
    reply.code = code;
    first = false;
    if (line.size() <= 3 || line[3] == ' ') break;
  }
  // Bytes after this reply are kept for the next call.
  m.in.erase(0, pos);
  return reply;
}

}  // namespace platform::smtp

// The answers the server writes itself, without the chain or the error
// handler: a method it does not know, no worker free, too many connections, no
// memory left for a body, a body that came too slowly. Each is plain text and
// carries Date, X-Content-Type-Options, Content-Type, Content-Length and
// Connection, like every answer the chain makes.
#pragma once

#include <string>
#include <string_view>

namespace platform::http::detail {

struct OwnAnswer {
  int code = 503;
  std::string_view body;         // the plain text sent
  std::string_view retry_after;  // "" for none
};

inline constexpr OwnAnswer kInvalidMethod{400, "Invalid http method", ""};
inline constexpr OwnAnswer kBusy{503, "Service Unavailable\n", "1"};
inline constexpr OwnAnswer kTooManyConnections{503, "Too many connections, please retry later.\n",
                                               ""};
inline constexpr OwnAnswer kNoBodyMemory{503, "Too many uploads at once, please retry later.\n",
                                         "1"};
inline constexpr OwnAnswer kBodyTooSlow{408, "Request Timeout\n", ""};

// Appends the whole answer, head and body, to out. keep_alive false adds
// "Connection: close"; true on HTTP/1.0 adds "Connection: keep-alive"; true on
// HTTP/1.1 adds nothing, as keep-alive is its default.
void WriteOwnAnswer(const OwnAnswer& answer, bool keep_alive, int version, std::string& out);

// "Connection: close" or "Connection: keep-alive" for a head, or nothing when
// HTTP/1.1 keeps the connection anyway (see WriteOwnAnswer).
void AppendConnection(bool keep_alive, int version, std::string& out);

}  // namespace platform::http::detail

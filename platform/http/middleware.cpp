#include "platform/http/middleware.h"

#include <exception>
#include <optional>

#include "platform/http/fault.h"
#include "platform/http/text.h"

namespace platform::http {

Error NotFound() { return Error::Http(404, "Not Found"); }

void AddVary(Ctx& c, std::string_view value) {
  std::string_view current = c.ResponseHeader("Vary");
  std::string_view rest = current;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    if (EqualsIgnoreCase(TrimBlanks(rest.substr(0, comma)), value)) return;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  c.Append("Vary", value);
}

Handler Cors() {
  return [](Ctx& c) -> Status {
    if (c.Method() != "OPTIONS") {
      AddVary(c, "Origin");
      c.Set("Access-Control-Allow-Origin", "*");
      return c.Next();
    }
    AddVary(c, "Origin");
    AddVary(c, "Access-Control-Request-Method");
    AddVary(c, "Access-Control-Request-Headers");
    c.Set("Access-Control-Allow-Origin", "*");
    c.Set("Access-Control-Allow-Methods", "GET,POST,HEAD,PUT,DELETE,PATCH");
    if (std::string_view h = c.Get("Access-Control-Request-Headers"); !h.empty()) {
      c.Set("Access-Control-Allow-Headers", h);
    }
    c.SetStatus(204);
    c.BodyBuffer().clear();
    return Ok();
  };
}

Handler Recover() {
  return [](Ctx& c) -> Status { return detail::CatchFaults([&] { return c.Next(); }); };
}

std::optional<std::string> DecodeBase64(std::string_view s) {
  if (s.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    const bool last = i + 4 == s.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char ch = s[i + k];
      if (ch == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = value(ch);
      if (v[k] < 0) return std::nullopt;
    }
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
    // Bits below the padding must be zero in the canonical encoding.
    if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xF))) return std::nullopt;
  }
  return out;
}

namespace {
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}
}  // namespace

namespace {
void TooManyRequests(Ctx& c, int64_t retry_after) {
  c.Set("Retry-After", std::to_string(retry_after));
  c.SetStatus(429);
  c.SetContentType("text/plain; charset=utf-8");
  c.SetBody("Too Many Requests");
}
}  // namespace

Handler BasicAuth(std::string user, std::string password, std::shared_ptr<LoginLimiter> limiter) {
  return [user = std::move(user), password = std::move(password),
          limiter = std::move(limiter)](Ctx& c) -> Status {
    std::string client;
    if (limiter != nullptr) {
      client = c.ClientAddress();
      if (int64_t wait = limiter->RetryAfter(client); wait > 0) {
        TooManyRequests(c, wait);
        return Ok();
      }
    }
    std::string_view auth = c.Get("Authorization");
    if (auth.size() > 6 && EqualsIgnoreCase(auth.substr(0, 5), "basic")) {
      if (auto raw = DecodeBase64(auth.substr(6))) {
        size_t colon = raw->find(':');
        if (colon != std::string::npos) {
          std::string_view u = std::string_view(*raw).substr(0, colon);
          std::string_view p = std::string_view(*raw).substr(colon + 1);
          bool user_ok = u == user;
          bool pass_ok = ConstantTimeEqual(p, password);
          if (user_ok && pass_ok) {
            c.SetLocal("username", std::string(u));
            c.SetLocal("password", std::string(p));
            return c.Next();
          }
        }
      }
    }
    // A request without credentials is the browser asking for them, not a guess.
    if (limiter != nullptr && !auth.empty()) limiter->Refused(client);
    c.Set("WWW-Authenticate", "basic realm=Restricted");
    c.SetStatus(401);
    c.SetContentType("text/plain; charset=utf-8");
    c.SetBody("Unauthorized");
    return Ok();
  };
}

}  // namespace platform::http

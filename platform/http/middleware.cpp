/*
 * Builds handlers that wrap the rest of a chain: each either calls Next to pass the request on or
 * writes the whole answer itself and returns Ok. BasicAuth has the longest path: it asks the
 * limiter about the client, takes a turn, waits for it, checks the credentials, and reports the
 * outcome back to the limiter.
 */
#include "platform/http/middleware.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/core/ascii.h"
#include "platform/core/base64.h"
#include "platform/http/fault.h"
#include "platform/http/text.h"

namespace platform::http {

Error NotFound() { return Error::Http(404, "Not Found"); }

void AddVary(Ctx& c, std::string_view value) {
  if (HasListToken(c.ResponseHeader("Vary"), value)) return;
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
    // The requested names are echoed as they came, which is why the answer must vary on this
    // header.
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

namespace {
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered in diff rather than ending the loop at the first one, so the time
  // taken does not tell how many leading bytes matched.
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

// Waits for a granted turn in short steps, so that a stopping server is not held up.
void AwaitTurn(const Ctx& c, LoginLimiter::Clock::duration wait) {
  // The end is fixed once, so that steps which oversleep do not add up to a longer wait.
  const auto until = LoginLimiter::Clock::now() + wait;
  while (!c.Context().cancelled()) {
    auto left = until - LoginLimiter::Clock::now();
    if (left <= LoginLimiter::Clock::duration::zero()) return;
    std::this_thread::sleep_for(
        std::min<LoginLimiter::Clock::duration>(left, std::chrono::milliseconds(100)));
  }
}

// The user and password of a Basic Authorization header; false when it is none.
bool BasicCredentials(std::string_view auth, std::string& raw, std::string_view& u,
                      std::string_view& p) {
  if (auth.size() <= 6 || !ascii::EqualsIgnoreCase(auth.substr(0, 5), "basic")) return false;
  auto decoded = Base64Decode(auth.substr(6), Base64Padding::kCanonical);
  if (!decoded.ok()) return false;
  // u and p are views into raw, so the caller must keep raw alive and unchanged for as long as it
  // uses them.
  raw = std::move(*decoded);
  // The first colon splits, so a password may hold colons: "user:pa:ss" gives "user" and "pa:ss".
  size_t colon = raw.find(':');
  if (colon == std::string::npos) return false;
  u = std::string_view(raw).substr(0, colon);
  p = std::string_view(raw).substr(colon + 1);
  return true;
}

}  // namespace

Handler BasicAuth(std::string user, std::string password, std::shared_ptr<LoginLimiter> limiter) {
  return [user = std::move(user), password = std::move(password),
          limiter = std::move(limiter)](Ctx& c) -> Status {
    std::string client;
    std::string_view auth = c.Get("Authorization");
    if (limiter != nullptr) {
      client = c.ClientAddress();
      // This comes before TakeTurn so that a client held off does not use up a turn of the others.
      if (int64_t wait = limiter->RetryAfter(client); wait > 0) {
        TooManyRequests(c, wait);
        return Ok();
      }
      // A request without credentials is the browser asking for them, not a guess.
      if (!auth.empty()) {
        LoginLimiter::Turn turn = limiter->TakeTurn();
        if (!turn.granted) {
          TooManyRequests(c, turn.retry_after);
          return Ok();
        }
        AwaitTurn(c, turn.wait);
      }
    }
    std::string raw;
    std::string_view u, p;
    if (BasicCredentials(auth, raw, u, p)) {
      bool user_ok = u == user;
      bool pass_ok = ConstantTimeEqual(p, password);
      if (user_ok && pass_ok) {
        // Credentials parse only from a non-empty header, so with a limiter a turn was taken above
        // and there is one to give back.
        if (limiter != nullptr) limiter->Accepted();
        c.SetLocal("username", std::string(u));
        return c.Next();
      }
    }
    // A header that does not parse as Basic counts as a refusal too, as it has taken a turn; a
    // request without the header took none and is not counted.
    if (limiter != nullptr && !auth.empty()) limiter->Refused(client);
    c.Set("WWW-Authenticate", "basic realm=Restricted");
    c.SetStatus(401);
    c.SetContentType("text/plain; charset=utf-8");
    c.SetBody("Unauthorized");
    return Ok();
  };
}

}  // namespace platform::http

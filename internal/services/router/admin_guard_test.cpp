// The administration area's guard in the running server: refused logins per client
// address, and the headers of its answers beside those of every answer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;
using testsupport::HttpResponse;
using Headers = std::vector<std::pair<std::string, std::string>>;

testsupport::ServerOptions Options() {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings("korvanta_test");
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  // The tests speak for several clients through a proxy on the loopback address.
  o.settings["TRUSTED_PROXIES"] = "127.0.0.1";
  o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/templates";
  return o;
}

Headers From(const std::string& client, const std::string& password = "") {
  Headers h{{"X-Forwarded-For", client}};
  if (!password.empty()) h.push_back(testsupport::BasicAuth("admin", password));
  return h;
}

void ExpectAdminHeaders(const HttpResponse& r, const std::string& what) {
  EXPECT_EQ(r.Header("Cache-Control"), "no-store") << what;
  EXPECT_EQ(r.Header("X-Frame-Options"), "DENY") << what;
  EXPECT_EQ(r.Header("Content-Security-Policy"), "frame-ancestors 'none'") << what;
  EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << what;
}

TEST(AdminGuard, RefusedLoginsHoldTheAddressOffForAMinute) {
  testsupport::ServerProcess server(Options());
  ASSERT_TRUE(server.running()) << server.Stderr();
  const int port = server.port();
  const std::string attacker = "203.0.113.5";

  // Asking without credentials is not a refused login.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Get(port, "/admin", From(attacker)).status, 401);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Get(port, "/admin", From(attacker, "guess" + std::to_string(i))).status, 401) << i;
  const auto held = std::chrono::steady_clock::now();

  struct Case {
    const char* what;
    std::string client, path, password;
    int status;
  } cases[] = {
      {"the right password, too late", attacker, "/admin", "secret", 429},
      {"no credentials", attacker, "/admin/tag", "", 429},
      {"a path nothing serves", attacker, "/administrator", "guess", 429},
      {"another address", "203.0.113.6", "/admin", "secret", 200},
      {"the public pages", attacker, "/no-such-page", "", 404},
  };
  for (const auto& c : cases) {
    HttpResponse r = Get(port, c.path, From(c.client, c.password));
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status != 429) continue;
    EXPECT_EQ(r.body, "Too Many Requests") << c.what;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << c.what;
    EXPECT_FALSE(r.HasHeader("WWW-Authenticate")) << c.what;
    int retry = std::stoi(r.Header("Retry-After"));
    EXPECT_GE(retry, 1) << c.what;
    EXPECT_LE(retry, 60) << c.what;
    ExpectAdminHeaders(r, c.what);
  }

  // Once the minute since the first refusal has passed, the address is let in.
  int retry = std::stoi(Get(port, "/admin", From(attacker)).Header("Retry-After"));
  std::this_thread::sleep_until(held + std::chrono::seconds(retry + 1));
  EXPECT_EQ(Get(port, "/admin", From(attacker, "secret")).status, 200);
}

// Guesses from many addresses: past ADMIN_MAX_FAILED_LOGINS_TOTAL a minute every
// check waits its turn (here one per two seconds), and one whose turn is further
// away than the wait allowed is answered 429 at once, the password unchecked.
TEST(AdminGuard, PastTheTotalChecksWaitTheirTurns) {
  auto o = Options();
  o.settings["ADMIN_MAX_FAILED_LOGINS_TOTAL"] = "30";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  const int port = server.port();
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(Get(port, "/admin", From("203.0.113." + std::to_string(i), "guess")).status, 401);

  // A burst of guesses at once: however slowly a busy machine serves them, the
  // checks among them come at most one per turn (two seconds) and within the two
  // seconds one may wait; the rest are refused unchecked.
  std::vector<HttpResponse> answers(16);
  std::vector<std::thread> guesses;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < answers.size(); ++i)
    guesses.emplace_back([&, i] {
      answers[i] = Get(port, "/admin", From("198.51.100." + std::to_string(i), "guess"));
    });
  for (auto& t : guesses) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int checked = 0, refused = 0;
  for (const auto& r : answers) {
    if (r.status == 401) ++checked;
    if (r.status != 429) continue;
    ++refused;
    EXPECT_FALSE(r.HasHeader("WWW-Authenticate"));
    EXPECT_GE(std::stoi(r.Header("Retry-After")), 1);
    ExpectAdminHeaders(r, "refused for its turn");
  }
  EXPECT_LE(checked, static_cast<int>(elapsed / 2) + 2) << "in " << elapsed << " s";
  if (elapsed < 10) EXPECT_GE(refused, 1) << "16 guesses in " << elapsed << " s";
  EXPECT_EQ(checked + refused, 16);
}

TEST(AdminGuard, AnswersUnderAdminCannotBeStoredOrFramed) {
  testsupport::ServerProcess server(Options());
  ASSERT_TRUE(server.running()) << server.Stderr();
  const int port = server.port();
  struct Case {
    const char* what;
    std::string path, password;
    int status;
    bool admin;
  } cases[] = {
      {"refused", "/admin", "", 401, true},
      {"a list", "/admin/tag", "secret", 200, true},
      {"not found after the login", "/admin/nothing", "secret", 404, true},
      {"a public page", "/", "", 200, false},
      {"a static file", "/favicon.ico", "", 200, false},
      {"not found", "/nothing", "", 404, false},
  };
  for (const auto& c : cases) {
    HttpResponse r = Get(port, c.path, From("198.51.100.1", c.password));
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.what;
    if (c.admin) {
      ExpectAdminHeaders(r, c.what);
    } else {
      EXPECT_FALSE(r.HasHeader("X-Frame-Options")) << c.what;
    }
  }
}

}  // namespace

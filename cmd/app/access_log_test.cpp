// ACCESS_LOG of the real executable: off, nothing on standard output; on, one
// combined-format line per answered request, with the client's address taken
// from X-Forwarded-For only when the peer is in TRUSTED_PROXIES.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;

// Each case starts its own server process with the settings built here, sends it one request over
// loopback and judges the whole of its standard output. The log line may come after the response,
// so a test that expects one polls for it, and the test that expects none waits before it looks.
testsupport::ServerOptions Options(const std::string& log, const std::string& proxies) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings("korvanta_test");
  o.settings["ACCESS_LOG"] = log;
  o.settings["TRUSTED_PROXIES"] = proxies;
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  return o;
}

// Standard output once it has `lines` lines (the log is written within 50 ms).
std::string AwaitLines(testsupport::ServerProcess& p, size_t lines) {
  std::string out;
  for (int i = 0; i < 100; ++i) {
    out = p.Stdout();
    // Counting newlines keeps a half-written line from ending the wait. After 100 tries, about 5
    // s, whatever came is returned and the caller's match fails.
    if (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return out;
}

TEST(AccessLog, OffByDefault) {
  testsupport::ServerProcess p(Options("", ""));
  ASSERT_TRUE(p.running()) << p.Stderr();
  EXPECT_EQ(Get(p.port(), "/").status, 200);
  // Absence can't be polled for; 300 ms is six times the 50 ms write delay.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(p.Stdout(), "");
}

TEST(AccessLog, OneLinePerRequestWithTheClientThroughTrustedProxiesOnly) {
  // Checks only the shape of the time, as in [05/Mar/2022:14:30:00 +0000].
  const std::string time = R"(\[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\])";
  struct Case {
    const char* proxies;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string target;
    std::string line;  // a regular expression
  } cases[] = {
      {"",
       {{"User-Agent", "probe/1"}},
       "/",
       R"(127\.0\.0\.1 - - T "GET / HTTP/1\.1" 200 \d+ "-" "probe/1")"},
      {"",
       {{"X-Forwarded-For", "6.6.6.6"}},
       "/no/such",
       R"(127\.0\.0\.1 - - T "GET /no/such HTTP/1\.1" 404 \d+ "-" "-")"},
      {"127.0.0.1",
       {{"X-Forwarded-For", "203.0.113.5"}, {"Referer", "https://a.example/"}},
       "/",
       R"(203\.0\.113\.5 - - T "GET / HTTP/1\.1" 200 \d+ "https://a\.example/" "-")"},
      {"",
       {testsupport::BasicAuth("admin", "secret")},
       "/admin/tag",
       R"(127\.0\.0\.1 - admin T "GET /admin/tag HTTP/1\.1" 200 \d+ "-" "-")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    testsupport::ServerProcess p(Options("true", c.proxies));
    ASSERT_TRUE(p.running()) << p.Stderr();
    Get(p.port(), c.target, c.headers);
    std::string out = AwaitLines(p, 1);
    // The spaces confine the replacement to the placeholder, sparing the T of GET; the backslashes
    // in the time pattern pass through unchanged.
    std::string pattern = std::regex_replace(c.line, std::regex(" T "), " " + time + " ");
    // The match must cover the entire output, so a second line fails too.
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern + "\n"))) << out;
  }
}

}  // namespace

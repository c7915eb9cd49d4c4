/*
 * Exercises a live Monitor on the machine it runs on, then the helpers with fixed values. Live
 * readings vary, so those tests check only bounds, ordering and JSON types; exact numbers are
 * checked on a hand-filled Sample. The page is tested as text: nothing here runs its script.
 */
#include "platform/monitor/monitor.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <thread>

#include "platform/monitor/page.h"

namespace platform::monitor {
namespace {

using namespace std::chrono_literals;

TEST(Monitor, SamplesAtOnceAndKeepsRefreshing) {
  Monitor m("t", 50ms);
  Sample first = m.Latest();
  EXPECT_EQ(first.sequence, 1u);
  EXPECT_GT(first.process_rss_bytes, 0u);
  EXPECT_GE(first.system_total_bytes, first.system_used_bytes);
  EXPECT_GT(first.system_total_bytes, 0u);
  EXPECT_GE(first.load1, 0.0);

  // Bounded wait for the background thread to replace the sample a couple of times.
  Sample later = first;
  // The third sample is due after about 100 ms; the loop gives up after 200 looks 10 ms apart,
  // about 2 s. A look can miss a sample, so the number may pass 3.
  for (int i = 0; i < 200 && later.sequence < 3; ++i) {
    std::this_thread::sleep_for(10ms);
    later = m.Latest();
  }
  EXPECT_GE(later.sequence, 3u);
  EXPECT_GE(later.taken_at_ms, first.taken_at_ms);
}

TEST(Monitor, StopsPromptlyInTheMiddleOfALongWait) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    // With an hour between samples the number is still the constructor's 1, and the destructor
    // runs at the end of each turn of the loop, long before the next sample is due.
    Monitor m(std::string(kDefaultTitle), std::chrono::hours(1));
    EXPECT_EQ(m.Latest().sequence, 1u);
  }
  // Far below the period: the destructor does not sit out the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST(Monitor, JsonHasEveryFieldOfTheLatestSample) {
  Monitor m;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(m.Json(), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_TRUE(v.is_object());
  const auto& o = v.as_object();
  for (const char* key : {"process_cpu_percent", "system_cpu_percent", "load1"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(o.contains(key));
    EXPECT_TRUE(o.at(key).is_number());
  }
  for (const char* key : {"process_rss_bytes", "system_used_bytes", "system_total_bytes",
                          "process_tcp", "system_tcp", "sequence", "taken_at_ms"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(o.contains(key));
    // The parser gives int64 for an integer that fits and uint64 only above that, so the kind
    // depends on the value.
    EXPECT_TRUE(o.at(key).is_int64() || o.at(key).is_uint64());
  }
  // Together with the ten names checked above, this rules out an extra field.
  EXPECT_EQ(o.size(), 10u);
  EXPECT_GT(boost::json::value_to<uint64_t>(o.at("process_rss_bytes")), 0u);
}

TEST(SampleJson, CarriesTheValuesExactly) {
  Sample s;
  s.process_cpu_percent = 12.5;
  s.system_cpu_percent = 99.75;
  s.process_rss_bytes = 1ull << 40;
  s.system_used_bytes = 3;
  // The largest uint64_t: it does not fit int64_t, and a double could not hold all its digits.
  s.system_total_bytes = 18446744073709551615ull;
  s.load1 = 0.01;
  s.process_tcp = 7;
  s.system_tcp = 70;
  s.sequence = 5;
  s.taken_at_ms = 1700000000123;
  auto o = boost::json::parse(SampleJson(s)).as_object();
  EXPECT_EQ(o.at("process_cpu_percent").as_double(), 12.5);
  EXPECT_EQ(o.at("system_cpu_percent").as_double(), 99.75);
  EXPECT_EQ(boost::json::value_to<uint64_t>(o.at("process_rss_bytes")), 1ull << 40);
  EXPECT_EQ(boost::json::value_to<uint64_t>(o.at("system_total_bytes")), 18446744073709551615ull);
  EXPECT_EQ(o.at("load1").as_double(), 0.01);
  EXPECT_EQ(boost::json::value_to<uint64_t>(o.at("system_tcp")), 70u);
  EXPECT_EQ(boost::json::value_to<int64_t>(o.at("taken_at_ms")), 1700000000123);
}

TEST(Monitor, PageIsSelfContainedAndPolls) {
  Monitor m;
  const std::string& html = m.Html();
  EXPECT_EQ(&html, &m.Html());  // built once
  // The page must work without fetching scripts, styles or images from elsewhere, so the usual
  // ways of naming them may not appear.
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  EXPECT_EQ(html.find("//cdn"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  // POLL_MS and POINTS are looked up with their values, which shows that BuildPage() put each
  // number in its own place.
  for (const char* part :
       {"<title>Монитор сервера</title>", "<h1>Монитор сервера</h1>", "POLL_MS = 2800",
        "POINTS = 50", "Accept: 'application/json'", "credentials: 'same-origin'",
        "location.pathname", "setTimeout(poll, POLL_MS)", "devicePixelRatio",
        "prefers-color-scheme: dark", "name=\"viewport\"", "Процессор (процесс)",
        "Процессор (система)", "Память процесса", "Память системы", "Нагрузка", "Соединения TCP",
        "Время ответа"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
}

TEST(BuildPage, EscapesTheTitle) {
  std::string html = BuildPage("<b>\"Q&A\"</b>");
  EXPECT_NE(html.find("<title>&lt;b&gt;&#34;Q&amp;A&#34;&lt;/b&gt;</title>"), std::string::npos);
  // Covers the heading as well, where the title appears a second time.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST(WantsJson, OnlyTheExactMediaType) {
  EXPECT_TRUE(WantsJson("application/json"));
  // A parameter, another case, a list, a wildcard or a leading space is each enough to fail, since
  // the header is compared as a whole and not parsed.
  for (const char* accept : {"", "text/html", "application/json; charset=utf-8", "Application/JSON",
                             "application/json, text/plain", "*/*", " application/json"}) {
    EXPECT_FALSE(WantsJson(accept)) << accept;
  }
}

}  // namespace
}  // namespace platform::monitor

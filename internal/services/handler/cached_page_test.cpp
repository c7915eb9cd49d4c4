// A cached page's bytes against a fresh render of its data, with a clock the test
// sets: pages that print the time, print only the year, or print none.
#include "internal/services/handler/cached_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "internal/services/cache/cache.h"
#include "internal/services/config/engine.h"
#include "internal/services/env/env.h"
#include "platform/compress/compress.h"
#include "platform/http/server.h"
#include "test/server/http_client.h"

namespace services::handler {
namespace {

using platform::value::Value;

class FixedClock final : public platform::templates::Clock {
 public:
  std::time_t Now() const override { return now.load(); }
  std::atomic<std::time_t> now{1700000000};
};

class EngineViews final : public platform::http::Views {
 public:
  EngineViews(const interfaces::IEnv& env, const FixedClock& clock)
      : engine_(std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/cached",
                ".html") {
    config::RegisterFunctions(engine_, env, clock);
  }
  platform::Status Load() override { return engine_.Load(); }
  platform::Status Render(std::string& out, std::string_view name, const platform::value::Map& data,
                          std::string_view layout) const override {
    return engine_.Render(out, name, data, layout);
  }

 private:
  platform::templates::Engine engine_;
};

// Only the page cache and the settings are reached by the cached pages' helper.
class CacheOnlyApp final : public interfaces::IApp {
 public:
  explicit CacheOnlyApp(const interfaces::IEnv& env) : env_(env) {}
  interfaces::IArticleRepository& GetArticleRepository() const override { throw Unused(); }
  interfaces::IArticleTagRepository& GetArticleTagRepository() const override { throw Unused(); }
  interfaces::ICache& GetCacheService() const override { return *cache_; }
  platform::sql::Pool& GetDBService() const override { throw Unused(); }
  const interfaces::IEnv& GetEnvService() const override { return env_; }
  platform::http::Server& GetWebServer() const override { throw Unused(); }
  const interfaces::IMailer& GetMailerService() const override { throw Unused(); }
  interfaces::ITagRepository& GetTagRepository() const override { throw Unused(); }
  interfaces::ITransactor& GetTransactor() const override { throw Unused(); }
  interfaces::ISiteState& GetSiteStateService() const override { throw Unused(); }
  interfaces::ISearchRepository& GetSearchRepository() const override { throw Unused(); }

 private:
  static std::logic_error Unused() { return std::logic_error("not used by cached pages"); }
  const interfaces::IEnv& env_;
  std::unique_ptr<interfaces::ICache> cache_ = cache::Init();
};

interfaces::TemplateData Data() { return {{"text", Value(std::string(3000, 'a') + " <статья>")}}; }

class CachedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    views_ = std::make_shared<EngineViews>(env_, clock_);
    platform::http::Config cfg;
    cfg.disable_startup_message = true;
    cfg.views = views_;
    server_ = std::make_unique<platform::http::Server>(std::move(cfg));
    for (const char* name : {"timed", "yearly", "still"}) {
      server_->Get(
          std::string("/") + name,
          [this, name](platform::http::Ctx& c) {
            return ServeCachedPage(app_, c, name, [&](PageBuild& page) {
              ++builds_;
              page.Render(Data(), name, "");
              return platform::Ok();
            });
          },
          platform::http::Dispatch::kInline);
    }
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  void TearDown() override { server_->Stop(); }

  // What rendering the page's data now gives.
  std::string Fresh(const char* name) {
    std::string out;
    EXPECT_TRUE(views_->Render(out, name, Data(), "").ok());
    return out;
  }
  testsupport::HttpResponse Fetch(const char* name, const char* accept = "") {
    Headers h;
    if (*accept) h.emplace_back("Accept-Encoding", accept);
    return testsupport::Get(port_, std::string("/") + name, h);
  }
  using Headers = std::vector<std::pair<std::string, std::string>>;

  env::env env_;
  FixedClock clock_;
  std::shared_ptr<EngineViews> views_;
  CacheOnlyApp app_{env_};
  std::unique_ptr<platform::http::Server> server_;
  int port_ = 0;
  std::atomic<int> builds_{0};
};

TEST_F(CachedPageTest, BytesAreThoseOfAFreshRenderWhateverTheClockSays) {
  struct Case {
    const char* name;
    bool changes_each_second;
  };
  const Case cases[] = {{"timed", true}, {"yearly", false}, {"still", false}};
  std::map<std::string, std::string> tags;
  for (const auto& c : cases) {
    auto r = Fetch(c.name);
    ASSERT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.body, Fresh(c.name)) << c.name;
    tags[c.name] = r.Header("ETag");
  }
  EXPECT_EQ(builds_.load(), 3);

  // A second later, within the year.
  clock_.now += 1;
  for (const auto& c : cases) {
    auto r = Fetch(c.name);
    EXPECT_EQ(r.body, Fresh(c.name)) << c.name;
    EXPECT_EQ(r.Header("ETag") != tags[c.name], c.changes_each_second) << c.name;
    auto gz = Fetch(c.name, "gzip");
    EXPECT_EQ(platform::compress::Gunzip(gz.body).value(), Fresh(c.name)) << c.name;
    auto br = Fetch(c.name, "br");
    EXPECT_EQ(platform::compress::Unbrotli(br.body).value(), Fresh(c.name)) << c.name;
    tags[c.name] = r.Header("ETag");
  }
  // Into the next year: the year shows, and still nothing is built again.
  std::time_t t = clock_.now.load();
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_year += 1;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  clock_.now = std::mktime(&tm);
  for (const auto& c : cases) {
    auto gz = Fetch(c.name, "gzip");
    EXPECT_EQ(platform::compress::Gunzip(gz.body).value(), Fresh(c.name)) << c.name;
    auto r = Fetch(c.name);
    EXPECT_EQ(r.body, Fresh(c.name)) << c.name;
    EXPECT_EQ(r.Header("ETag") == tags[c.name], std::string(c.name) == "still") << c.name;
  }
  EXPECT_EQ(builds_.load(), 3);
  // A flush: each page is built once more.
  app_.GetCacheService().FlushAll();
  for (const auto& c : cases) EXPECT_EQ(Fetch(c.name).body, Fresh(c.name)) << c.name;
  EXPECT_EQ(builds_.load(), 6);
}

}  // namespace
}  // namespace services::handler

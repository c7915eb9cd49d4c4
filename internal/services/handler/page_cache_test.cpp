// The page cache of the public pages against the running server: pages sent as
// stored, compressed and revalidated; spellings of one URL sharing one page; the
// byte budget; and what a cold article page asks of the database.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/compress/compress.h"
#include "platform/http/http_date.h"
#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using testsupport::Get;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kDb = "korvanta_page_cache";
constexpr const char* kLongUrl = "kakoptimizirovatkesh";  // twenty letters: a million spellings

std::string Fixture() {
  std::string text(3000, 'x');  // long enough to be compressed
  return "INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active) VALUES"
         " (1, 'first', '2021-03-05 14:30:00', 'Первая статья', '" +
         text +
         "', 'Превью', 1),"
         " (2, '" +
         std::string(kLongUrl) +
         "', '2021-11-01 00:00:00', 'Кэш', 'b', NULL, 1);"
         "INSERT INTO tag (id, tag, url) VALUES (1, 'Алгоритмы', 'algoritmy');"
         "INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (2, 1);";
}

// The figures the metrics JSON gives of the page cache.
struct CacheFigures {
  int64_t pages = -1, aliases = -1, bytes = -1;
};
CacheFigures Figures(int port) {
  auto r = Get(port, "/admin/metrics",
               {testsupport::BasicAuth("admin", "secret"), {"Accept", "application/json"}});
  EXPECT_EQ(r.status, 200) << r.body;
  boost::system::error_code ec;
  auto v = boost::json::parse(r.body, ec);
  if (ec || !v.is_object()) return {};
  const auto& o = v.as_object();
  return {o.at("cache_pages").as_int64(), o.at("cache_aliases").as_int64(),
          o.at("cache_bytes").as_int64()};
}

// The identity bytes of an answer's body.
std::string Decoded(const testsupport::HttpResponse& r) {
  std::string coding = r.Header("Content-Encoding");
  if (coding == "gzip") return platform::compress::Gunzip(r.body).value();
  if (coding == "br") return platform::compress::Unbrotli(r.body).value();
  EXPECT_EQ(coding, "");
  return r.body;
}

// Spelling i of a URL: its letters in upper case where the bits of i say.
std::string Spelling(std::string url, unsigned i) {
  for (size_t b = 0; b < url.size() && b < 32; ++b)
    if (i & (1u << b)) url[b] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[b])));
  return url;
}

class PageCache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, Fixture());
    testsupport::ServerOptions o;
    o.settings = testsupport::DatabaseSettings(kDb);
    o.settings["ADMIN_USER"] = "admin";
    o.settings["ADMIN_PASSWORD"] = "secret";
    server_ = new testsupport::ServerProcess(o);
    ASSERT_TRUE(server_->running()) << server_->Stderr();
  }
  static void TearDownTestSuite() { delete server_; }
  static int port() { return server_->port(); }
  // An administration change: every cached page goes.
  static void Flush() {
    std::string n = std::to_string(++flushes_);
    auto r = testsupport::PostForm(port(), "/admin/tag/add",
                                   "tag=" + testsupport::UrlEncode("Новый " + n) + "&url=new" + n,
                                   {testsupport::BasicAuth("admin", "secret")});
    ASSERT_LT(r.status, 400) << r.body;
  }
  static inline testsupport::ServerProcess* server_ = nullptr;
  static inline int flushes_ = 0;
};

TEST_F(PageCache, CompressedFormsAndHeadAgreeWithThePage) {
  for (const char* path : {"/", "/article/first", "/tag/algoritmy"}) {
    auto plain = Get(port(), path);
    ASSERT_EQ(plain.status, 200) << path;
    EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding") << path;
    EXPECT_EQ(plain.Header("Content-Length"), std::to_string(plain.body.size())) << path;
    EXPECT_FALSE(plain.HasHeader("Content-Encoding")) << path;
    EXPECT_GT(plain.body.size(), 1024u) << path;
    for (const char* accept : {"gzip", "br", "gzip, deflate, br"}) {
      auto r = Get(port(), path, {{"Accept-Encoding", accept}});
      ASSERT_EQ(r.status, 200) << path << " " << accept;
      EXPECT_EQ(r.Header("Content-Encoding"), std::string(accept) == "gzip" ? "gzip" : "br");
      EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << path;
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size())) << path;
      EXPECT_LT(r.body.size(), plain.body.size()) << path;
      EXPECT_EQ(Decoded(r), plain.body) << path << " " << accept;
      EXPECT_NE(r.Header("ETag"), plain.Header("ETag")) << path;

      testsupport::HttpRequest head;
      head.method = "HEAD";
      head.target = path;
      head.headers = {{"Accept-Encoding", accept}};
      auto h = testsupport::Send(port(), head);
      EXPECT_EQ(h.status, 200) << path;
      EXPECT_EQ(h.body, "") << path;
      EXPECT_EQ(h.Header("Content-Length"), r.Header("Content-Length")) << path;
      EXPECT_EQ(h.Header("ETag"), r.Header("ETag")) << path;
    }
  }
}

TEST_F(PageCache, CurrentTagIsNotModifiedUntilAnAdministrationChange) {
  auto first = Get(port(), "/article/first", {{"Accept-Encoding", "gzip"}});
  ASSERT_EQ(first.status, 200);
  std::string tag = first.Header("ETag");
  ASSERT_EQ(tag.front(), '"');
  auto again = Get(port(), "/article/first", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(again.Header("ETag"), tag);
  EXPECT_EQ(again.Header("Vary"), "Accept-Encoding");

  // The stored page stays while the database changes; the change shows after a flush.
  testsupport::Sql(kDb, "UPDATE article SET title = 'Первая, исправленная' WHERE id = 1");
  EXPECT_EQ(
      Get(port(), "/article/first", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}}).status,
      304);
  Flush();
  auto changed =
      Get(port(), "/article/first", {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.Header("ETag"), tag);
  EXPECT_NE(Decoded(changed).find("Первая, исправленная"), std::string::npos);
  testsupport::Sql(kDb, "UPDATE article SET title = 'Первая статья' WHERE id = 1");
  Flush();
}

// What a browser or a CDN is told it may do with a public page, and how a copy it
// kept revalidates: by tag or by date, the tag deciding when both come.
TEST_F(PageCache, PagesRevalidateByTagOrByDate) {
  constexpr const char* kRevalidate = "public, max-age=0, must-revalidate";
  const char* paths[] = {"/",        "/article/first", "/tag/algoritmy",
                         "/rss.xml", "/sitemap.xml",   "/robots.txt"};
  for (const char* path : paths) {
    auto first = Get(port(), path, {{"Accept-Encoding", "gzip"}});
    ASSERT_EQ(first.status, 200) << path;
    EXPECT_EQ(first.Header("Cache-Control"), kRevalidate) << path;
    const std::string tag = first.Header("ETag"), date = first.Header("Last-Modified");
    auto made = platform::http::ParseHttpDate(date);
    ASSERT_TRUE(made.has_value()) << path << ": " << date;
    const std::string earlier = platform::http::FormatHttpDate(*made - 1);
    const std::string later = platform::http::FormatHttpDate(*made + 3600);
    struct Case {
      const char* name;
      Headers headers;
      int status;
    };
    const Case cases[] = {
        {"current tag", {{"If-None-Match", tag}}, 304},
        {"stale tag", {{"If-None-Match", "\"old\""}}, 200},
        {"the date it was made", {{"If-Modified-Since", date}}, 304},
        {"a later date", {{"If-Modified-Since", later}}, 304},
        {"an earlier date", {{"If-Modified-Since", earlier}}, 200},
        {"an unreadable date", {{"If-Modified-Since", "yesterday"}}, 200},
        {"stale tag, current date",
         {{"If-None-Match", "\"old\""}, {"If-Modified-Since", date}},
         200},
        {"current tag, earlier date",
         {{"If-None-Match", tag}, {"If-Modified-Since", earlier}},
         304},
    };
    for (const auto& c : cases) {
      Headers h = c.headers;
      h.emplace_back("Accept-Encoding", "gzip");
      for (const char* method : {"GET", "HEAD"}) {
        testsupport::HttpRequest req;
        req.method = method;
        req.target = path;
        req.headers = h;
        auto r = testsupport::Send(port(), req);
        std::string what = std::string(path) + " " + method + ", " + c.name;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.Header("Cache-Control"), kRevalidate) << what;
        EXPECT_EQ(r.Header("Last-Modified"), date) << what;
        EXPECT_EQ(r.Header("ETag"), tag) << what;
        EXPECT_EQ(r.body, c.status == 200 && std::string(method) == "GET" ? first.body : "")
            << what;
      }
    }
  }
  // An administration change makes the pages anew: a copy of the old date is stale
  // once a second has passed since it was made.
  auto before = Get(port(), "/tag/algoritmy");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Flush();
  auto after =
      Get(port(), "/tag/algoritmy", {{"If-Modified-Since", before.Header("Last-Modified")}});
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.Header("Last-Modified"), before.Header("Last-Modified"));
}

// The administration pages are compressed as the public ones are, and stay unstored.
TEST_F(PageCache, AdministrationPagesAreCompressedButNeverStored) {
  for (const char* path : {"/admin/", "/admin/tag"}) {
    auto plain = Get(port(), path, {testsupport::BasicAuth("admin", "secret")});
    ASSERT_EQ(plain.status, 200) << path;
    ASSERT_GT(plain.body.size(), 1024u) << path;
    EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding") << path;
    for (const char* accept : {"gzip", "br"}) {
      auto r = Get(port(), path,
                   {testsupport::BasicAuth("admin", "secret"), {"Accept-Encoding", accept}});
      ASSERT_EQ(r.status, 200) << path << " " << accept;
      EXPECT_EQ(r.Header("Content-Encoding"), accept) << path;
      EXPECT_EQ(r.Header("Cache-Control"), "no-store") << path;
      EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << path;
      EXPECT_EQ(Decoded(r), plain.body) << path << " " << accept;
    }
  }
}

// A shared cache in front may keep public pages for PAGE_CACHE_SECONDS.
TEST(PageCacheSharedCaches, SMaxAgeComesFromTheSetting) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(kDb);
  o.settings["PAGE_CACHE_SECONDS"] = "30";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  for (const char* path : {"/", "/robots.txt"}) {
    auto r = Get(server.port(), path);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.Header("Cache-Control"), "public, max-age=0, must-revalidate, s-maxage=30") << path;
  }
  // Not for the pages that do not exist.
  auto missing = Get(server.port(), "/article/nothing");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Header("Cache-Control"), "");
}

TEST_F(PageCache, SpellingsOfOneUrlShareOnePage) {
  Flush();
  auto canonical = Get(port(), std::string("/article/") + kLongUrl);
  ASSERT_EQ(canonical.status, 200);
  CacheFigures before = Figures(port());
  ASSERT_GE(before.pages, 1);

  constexpr unsigned kSpellings = 2000, kThreads = 4;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned i = 1 + t; i <= kSpellings; i += kThreads) {
        std::string url = Spelling(kLongUrl, i * 2654435761u);
        auto r =
            Get(port(), (i % 2 ? "/article/" : "/tag/") + (i % 2 ? url : Spelling("algoritmy", i)));
        if (r.status != 200) ++wrong;
        if (i % 2 && r.body != canonical.body) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  CacheFigures after = Figures(port());
  // One page for the article and one for the tag, however they were spelled; the
  // spellings are aliases of a few hundred bytes each, not copies of a page.
  EXPECT_LE(after.pages, before.pages + 1);
  EXPECT_GE(after.aliases, before.aliases + 500);
  EXPECT_LT(after.bytes - before.bytes, 400 * (after.aliases - before.aliases) + 40000);
}

TEST(PageCacheBudget, LeastRecentlyUsedPagesGoPastTheBudget) {
  const char* db = "korvanta_page_cache_budget";
  testsupport::FreshDatabase(db);
  std::string sql = "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES ";
  for (int i = 1; i <= 40; ++i) {
    if (i > 1) sql += ",";
    sql += "(" + std::to_string(i) + ", 'a" + std::to_string(i) +
           "', '2021-01-01 00:00:00', 'T', '" + std::string(2000, 'y') + "', 1)";
  }
  testsupport::Sql(db, sql);
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  o.settings["CACHE_MAX_BYTES"] = "120000";  // about six article pages
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  auto a1 = Get(server.port(), "/article/a1");
  ASSERT_EQ(a1.status, 200);
  for (int round = 0; round < 2; ++round) {
    for (int i = 2; i <= 40; ++i) {
      ASSERT_EQ(Get(server.port(), "/article/a" + std::to_string(i)).status, 200) << i;
      Get(server.port(), "/article/a1");  // kept in use
      CacheFigures f = Figures(server.port());
      EXPECT_LE(f.bytes, 120000 + 40000) << i;  // the budget, and the page just stored
    }
  }
  CacheFigures f = Figures(server.port());
  EXPECT_GE(f.pages, 2);
  EXPECT_LT(f.pages, 20);
  // Dropped pages are built again when asked for, the same as before.
  EXPECT_EQ(Get(server.port(), "/article/a1").body, a1.body);
  EXPECT_EQ(Get(server.port(), "/article/a2").status, 200);
}

// The statements the server executed, counted by the database server.
int64_t Executed(const testsupport::PrivateMariaDB& db) {
  std::string row = db.Query("SHOW GLOBAL STATUS LIKE 'Com_stmt_execute'");
  return std::stoll(row.substr(row.find('\t') + 1));
}

TEST(PageCacheQueries, ColdArticleIsOneStatementOnceTheSidebarIsShared) {
  testsupport::PrivateMariaDB db("page_cache_queries");
  db.Exec(Fixture());
  db.Exec(
      "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES"
      " (3, 'third', '2020-01-01 00:00:00', 'Третья', 'c', 1)");
  // A single server: no change counter read once a second between the counts.
  db.Exec("DROP TABLE site_state");
  testsupport::ServerOptions o;
  o.settings = {{"DB_HOST", db.host()},         {"DB_PORT", db.port()},
                {"DB_NAME", db.database()},     {"DB_USER", db.user()},
                {"DB_PASSWORD", db.password()}, {"ADMIN_USER", "admin"},
                {"ADMIN_PASSWORD", "secret"}};
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  struct Step {
    const char* path;
    int64_t statements;
  };
  const Step steps[] = {
      // The article with its tags and the articles around it, the schedule, the sidebar's lists.
      {"/article/first", 4},
      // The article with its tags and the articles around it: the rest is shared.
      {"/article/third", 1},
      {"/article/THIRD", 1},  // another spelling: the same read, to find the stored page
      {"/article/third", 0},  // stored
      {"/article/Third", 1},
      {"/article/THIRD", 0},  // a stored alias
      {"/article/nothing", 1},
      {"/tag/algoritmy", 2},
      {"/tag/algoritmy", 0},
  };
  for (const auto& s : steps) {
    int64_t before = Executed(db);
    auto r = Get(server.port(), s.path);
    EXPECT_EQ(r.status, std::string(s.path) == "/article/nothing" ? 404 : 200) << s.path;
    EXPECT_EQ(Executed(db) - before, s.statements) << s.path;
  }
}

// The version "Версия N" a page shows; -1 for none.
int VersionShown(const std::string& body) {
  const std::string mark = "Версия ";
  auto at = body.find(mark);
  if (at == std::string::npos) return -1;
  return std::atoi(body.c_str() + at + mark.size());
}

// Readers on many pages while an article is edited every few hundred milliseconds: a
// request that starts after an edit has been saved never sees an older version, so no
// page built from data read before a change is kept after it.
TEST(PageCacheChanges, NoPageIsStaleAfterAChange) {
  const std::string db = "korvanta_page_cache_changes";
  testsupport::FreshDatabase(db, testsupport::Servers::kSingle);
  testsupport::Sql(db, R"sql(
INSERT INTO tag (id, tag, url) VALUES (1, 'Живой', 'live');
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active)
  SELECT seq, CONCAT('a', seq), '2020-01-01 00:00:00' + INTERVAL seq HOUR, CONCAT('Статья ', seq),
         'текст', REPEAT('превью ', 20), 1 FROM seq_2_to_600;
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active)
  VALUES (1, 'live', '2024-01-01 00:00:00', 'Версия 0', 'текст', 'превью', 1);
INSERT INTO article_tag (article_id, tag_id) SELECT seq, 1 FROM seq_1_to_600;
)sql");
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "secret";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  // Pages that show the article's title: the main page, the tag, the article, the feed,
  // and another article's sidebar.
  const std::vector<std::string> pages = {"/", "/tag/live", "/article/live", "/rss.xml",
                                          "/article/a2"};
  std::atomic<int> saved{0};  // the newest version whose save has returned
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0}, failed{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 16; ++t) {
    readers.emplace_back([&, t] {
      // Mostly other articles, whose sidebar shows the edited one's title: 600 pages keep
      // builds under way whenever a change comes.
      for (size_t i = t; !stop; ++i) {
        const std::string path =
            i % 3 ? "/article/a" + std::to_string(2 + (i * 7919) % 599) : pages[i % pages.size()];
        int before = saved.load();
        auto r = Get(server.port(), path);
        ++reads;
        if (r.status != 200) {
          ++failed;
          continue;
        }
        if (VersionShown(r.body) < before) {
          ++stale;
          ADD_FAILURE() << path << " shows version " << VersionShown(r.body) << " after " << before
                        << " was saved";
        }
      }
    });
  }
  for (int v = 1; v <= 12; ++v) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto r =
        testsupport::PostForm(server.port(), "/admin/article/edit/1",
                              "title=" + testsupport::UrlEncode("Версия " + std::to_string(v)) +
                                  "&image=%2Fimg%2Fn.png&url=live&text=body&preview_text=x&meta_"
                                  "keywords=&meta_description="
                                  "&is_active=on"
                                  "&publish_time=2024-01-01&tag=1",
                              {testsupport::BasicAuth("admin", "secret")});
    EXPECT_EQ(r.status, 302) << r.body;
    if (r.status != 302) break;  // the readers are stopped and joined below either way
    saved = v;
    for (const auto& path : pages)
      EXPECT_EQ(VersionShown(Get(server.port(), path).body), v) << path << " after save " << v;
  }
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GT(reads.load(), 100);
}

}  // namespace

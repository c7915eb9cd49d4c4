// The public pages against the running server, the harness's MariaDB and
// templates that print their data.
#include <gtest/gtest.h>

#include <memory>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;

constexpr const char* kDb = "korvanta_pages";
// The ids do not follow the publish times, so sorting by id cannot pass for newest first: the
// active articles come as 2, 1, 4. The inactive article 3 is newer than these and would lead a
// list that forgot the filter. It is the sole article of tag 2, while tag 3 has none, and the NULL
// columns cover absent optional texts.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
 (1, 'first', '2021-03-05 14:30:00', 'Первая статья', '/img/1.png', '<p>Текст</p>', 'Превью', 'k1', 'd1', 1),
 (2, 'second', '2021-11-01 00:00:00', 'Вторая', NULL, 'b', NULL, NULL, NULL, 1),
 (3, 'hidden', '2022-01-01 10:00:00', 'Скрытая', NULL, 'c', NULL, NULL, NULL, 0),
 (4, 'third', '2020-12-31 23:59:59', 'Третья', NULL, 'd', NULL, NULL, NULL, 1);
INSERT INTO tag (id, tag, url) VALUES (1, 'Алгоритмы', 'algoritmy'), (2, 'Скрытый', 'hidden-only'), (3, 'Пустой', 'empty');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (2, 1), (3, 1), (3, 2);
)sql";

// A fresh database `db` with the fixture, and a server over it with the
// templates that print their data.
std::unique_ptr<testsupport::ServerProcess> StartOnFixture(const std::string& db) {
  testsupport::FreshDatabase(db, testsupport::Servers::kSingle);
  testsupport::Sql(db, kFixture);
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  // The colon in the password checks that Basic credentials are split at the first colon, not at a
  // later one.
  o.settings["ADMIN_PASSWORD"] = "pa:ss";
  // The environment variable must be set: getenv gives null for an unset name, from which no
  // std::string can be built.
  o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/templates";
  auto server = std::make_unique<testsupport::ServerProcess>(o);
  // An ASSERT cannot be used in a function that returns a value, so a server that failed to start
  // is reported here and still returned.
  EXPECT_TRUE(server->running()) << server->Stderr();
  return server;
}

// The tests of this suite only read: they share one database and server.
class PublicPages : public ::testing::Test {
 protected:
  // release() hands the server to the raw static pointer, which TearDownTestSuite deletes.
  // GoogleTest makes a new fixture object for each test, so the shared server has to be static.
  static void SetUpTestSuite() { server_ = StartOnFixture(kDb).release(); }
  static void TearDownTestSuite() { delete server_; }
  static int port() { return server_->port(); }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* PublicPages::server_ = nullptr;

TEST_F(PublicPages, MainPageListsActiveArticlesNewestFirst) {
  auto r = Get(port(), "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
  // Times are dropped from the dates, and article 2's NULL preview and image print as empty
  // fields.
  EXPECT_EQ(r.body,
            "<title>Тальмирон</title>\n"
            "desc=список статей\n"
            "kw=Ярвенто, программист, PHP, Go, Golang, программирование, статьи, блог\n"
            "page=Список статей\n"
            "[2|second|Вторая|1 ноября 2021||]\n"
            "[1|first|Первая статья|5 марта 2021|Превью|/img/1.png]\n"
            "[4|third|Третья|31 декабря 2020||]\n");
  EXPECT_FALSE(r.HasHeader("Access-Control-Allow-Origin"));
}

TEST_F(PublicPages, ArticlePageHasItsSevenKeys) {
  auto r = Get(port(), "/article/first");
  ASSERT_EQ(r.status, 200);
  // The sidebar does not leave out the article being read: article 1 stands in its own list.
  EXPECT_EQ(
      r.body,
      "<title>Тальмирон</title>\n"
      "desc=d1\n"
      "kw=k1\n"
      "page=Статья<br>Первая статья\n"
      "article=[1|first|Первая статья|5 марта 2021|&lt;p&gt;Текст&lt;/p&gt;|/img/1.png|k1|d1]\n"
      "side=[2|second|1 ноября 2021]\n"
      "side=[1|first|5 марта 2021]\n"
      "side=[4|third|31 декабря 2020]\n"
      "tag=[1|algoritmy|Алгоритмы]\n");
}

TEST_F(PublicPages, ArticleWithoutMetaHasEmptyHeadTexts) {
  auto r = Get(port(), "/article/second");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("desc=\nkw=\n"), std::string::npos) << r.body;
}

TEST_F(PublicPages, MixedCasePrefixReachesTheArticle) {
  auto r = Get(port(), "/ARTICLE/First/");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("article=[1|first|"), std::string::npos) << r.body;
}

// The first three paths reach a route that finds nothing to show, the last matches none; the body
// is the same, so a hidden article looks like one that does not exist.
TEST_F(PublicPages, UnknownAndInactiveGiveTheNotFoundPage) {
  for (const char* path : {"/article/hidden", "/article/nope", "/tag/nope", "/no/such/page"}) {
    auto r = Get(port(), path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body,
              "<title>Тальмирон</title>\ndesc=\nkw=\n"
              "error=404|Страница не найдена|Запрашиваемая вами страница не найдена|Тальмирон")
        << path;
  }
  // Only what no route answered carries the CORS headers.
  EXPECT_FALSE(Get(port(), "/article/nope").HasHeader("Access-Control-Allow-Origin"));
  auto unmatched = Get(port(), "/no/such/page");
  EXPECT_EQ(unmatched.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(unmatched.Header("Vary"), "Origin");
}

TEST_F(PublicPages, TagPage) {
  auto r = Get(port(), "/tag/algoritmy");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            "<title>Тальмирон</title>\n"
            "desc=статьи с тегом Алгоритмы\n"
            "kw=программирование, статьи, блог, Алгоритмы\n"
            "page=Тег<br>Алгоритмы\n"
            "[2|second|Вторая|1 ноября 2021||]\n"
            "[1|first|Первая статья|5 марта 2021|Превью|/img/1.png]\n");
  // An existing tag without visible articles is a 200 with an empty list, unlike the unknown tag's
  // 404. List rows start with '[', so none may follow the last "page=".
  for (const char* path : {"/tag/hidden-only", "/tag/empty"}) {
    auto empty = Get(port(), path);
    EXPECT_EQ(empty.status, 200) << path;
    EXPECT_EQ(empty.body.substr(empty.body.rfind("page=")).find('['), std::string::npos);
  }
}

TEST_F(PublicPages, PostToAPublicPageIsMethodNotAllowed) {
  // The path exists for GET and HEAD, yet the refusal carries the CORS header as an unmatched path
  // does.
  auto r = testsupport::PostForm(port(), "/", "");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.Header("Allow"), "GET, HEAD");
  EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_NE(r.body.find("error=405|Метод не поддерживается|"), std::string::npos) << r.body;
}

TEST_F(PublicPages, HeadAnswersWithoutBody) {
  testsupport::HttpRequest req;
  req.method = "HEAD";
  req.target = "/";
  auto r = testsupport::Send(port(), req);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "");
  // HEAD describes the body that GET would send, so a length of 0 would stand for an empty page.
  EXPECT_NE(r.Header("Content-Length"), "0");
}

// Changes the data, so on a database of its own.
TEST(PageCache, HoldsPagesUntilAnAdminChange) {
  const std::string kDb = "korvanta_pages_change";
  auto server = StartOnFixture(kDb);
  ASSERT_TRUE(server->running());
  auto port = [&] { return server->port(); };
  // These requests put the three pages into the cache. The SQL below then goes straight to the
  // database, past the server, which therefore keeps serving the old texts.
  ASSERT_EQ(Get(port(), "/").status, 200);
  ASSERT_EQ(Get(port(), "/tag/algoritmy").status, 200);
  ASSERT_EQ(Get(port(), "/article/third").status, 200);
  testsupport::Sql(kDb,
                   "UPDATE article SET title = 'Изменено' WHERE id = 4;"
                   "UPDATE tag SET tag = 'Изменено' WHERE id = 1;");
  EXPECT_EQ(Get(port(), "/").body.find("Изменено"), std::string::npos);
  EXPECT_EQ(Get(port(), "/tag/algoritmy").body.find("Изменено"), std::string::npos);
  EXPECT_EQ(Get(port(), "/article/third").body.find("Изменено"), std::string::npos);

  // Not-found answers are not stored.
  ASSERT_EQ(Get(port(), "/article/later").status, 404);
  testsupport::Sql(kDb,
                   "INSERT INTO article (url, publish_time, title, text, is_active) VALUES "
                   "('later', '2019-01-01 00:00:00', 'Позже', 't', 1);");
  // Had the 404 above been kept, this would still give it, since nothing has emptied the cache in
  // between.
  EXPECT_EQ(Get(port(), "/article/later").status, 200);

  // An administration change empties the whole cache.
  auto added = testsupport::PostForm(port(), "/admin/tag/add", "tag=Новый&url=novyi",
                                     {testsupport::BasicAuth("admin", "pa:ss")});
  // The added tag has nothing to do with the changed rows, so the new texts below show that the
  // cache is dropped as a whole.
  ASSERT_EQ(added.status, 302) << added.body;
  EXPECT_NE(Get(port(), "/").body.find("Изменено"), std::string::npos);
  // The tag's name was changed but not its url column, so no address follows from the new name.
  EXPECT_NE(Get(port(), "/tag/izmeneno").status, 200);
  EXPECT_NE(Get(port(), "/tag/algoritmy").body.find("Изменено"), std::string::npos);
  EXPECT_NE(Get(port(), "/article/third").body.find("Изменено"), std::string::npos);

  // A failing page is not stored either: an unreadable publish time fails the main page.
  testsupport::Sql(kDb,
                   "SET SESSION sql_mode = ''; UPDATE article SET publish_time = "
                   "'0000-00-00 00:00:00' WHERE id = 4;");
  // The main page was cached again above; this change empties the cache so that the next request
  // has to read the zero date.
  ASSERT_EQ(testsupport::PostForm(port(), "/admin/tag/add", "tag=Ещё&url=eshche",
                                  {testsupport::BasicAuth("admin", "pa:ss")})
                .status,
            302);
  auto failed = Get(port(), "/");
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.body.find("error=500|"), std::string::npos);
  testsupport::Sql(kDb, "UPDATE article SET publish_time = '2020-12-31 23:59:59' WHERE id = 4;");
  // No administration change comes between the repair and this request, so a stored 500 would show
  // here.
  EXPECT_EQ(Get(port(), "/").status, 200);
}

// The sidebar holds the three newest active articles, fewer when fewer exist.
TEST(Sidebar, OneToTenArticles) {
  // Counts below, at and above the sidebar's limit of three.
  for (int n : {1, 2, 3, 10}) {
    std::string db = "korvanta_sidebar";
    testsupport::FreshDatabase(db);
    std::string sql;
    // Article i is published on day i, so the largest ids are the newest; the zero pads days below
    // 10.
    for (int i = 1; i <= n; ++i)
      sql += "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES (" +
             std::to_string(i) + ", 'a" + std::to_string(i) + "', '2021-01-" + (i < 10 ? "0" : "") +
             std::to_string(i) + " 00:00:00', 't', 'x', 1);";
    testsupport::Sql(db, sql);
    testsupport::ServerOptions o;
    o.settings = testsupport::DatabaseSettings(db);
    o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                      "/internal/services/handler/testdata/templates";
    testsupport::ServerProcess server(o);
    auto r = Get(server.port(), "/article/a1");
    ASSERT_EQ(r.status, 200) << r.body;
    std::string want;
    // For n = 2 this expects articles 2, 1; for n = 10 it expects 10, 9, 8.
    for (int i = n; i > n - std::min(n, 3); --i)
      want += "side=[" + std::to_string(i) + "|a" + std::to_string(i) + "|";
    std::string got;
    // Cuts each sidebar entry after its second '|', which keeps the id and the url: "side=[2|a2|2
    // января 2021]" gives "side=[2|a2|".
    for (size_t p = r.body.find("side=["); p != std::string::npos; p = r.body.find("side=[", p + 1))
      got += r.body.substr(p, r.body.find('|', r.body.find('|', p) + 1) - p + 1);
    EXPECT_EQ(got, want) << "n=" << n;
  }
}

}  // namespace

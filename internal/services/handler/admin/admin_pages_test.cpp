// The administration area against the running server, the harness's MariaDB and
// templates that print their data.
#include <gtest/gtest.h>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;
using testsupport::SqlValue;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The server's settings and the SQL helpers name the same database, so a test can check the rows
// the server has just written.
constexpr const char* kDb = "korvanta_admin";
// Article 1 is active, has NULL optional fields and carries tags 1 and 2; article 2 is inactive,
// has them filled in and carries tag 3. The ids, dates and links are spelled out in the
// expectations below, so a change here has to be followed there.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
 (1, 'first', '2022-03-05 14:30:00', 'Первая', '/img/1.png', 'Текст', NULL, NULL, NULL, 1),
 (2, 'second', '2021-01-01 00:00:00', 'Вторая', '/img/2.png', 'b', 'p', 'k', 'd', 0);
INSERT INTO tag (id, tag, url) VALUES (1, 'Один', 'odin'), (2, 'Два', 'dva'), (3, 'Три', 'tri');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (1, 2), (2, 3);
)sql";

std::string TemplatesDir() {
  // KORVANTA_SOURCE_DIR must be set, since a std::string cannot be built from the null pointer
  // getenv returns for an unknown name.
  return std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
         "/internal/services/handler/testdata/templates";
}

// The database is made anew before every test, but one server process serves the whole suite.
// Tests may therefore change rows freely, while anything the server keeps in memory would carry
// over to the next test.
class Admin : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, kFixture);
    // Only the first test gets here with a null pointer; the fixture rows are already in place
    // when the server starts.
    if (!server_) {
      testsupport::ServerOptions o;
      o.settings = testsupport::DatabaseSettings(kDb);
      o.settings["ADMIN_USER"] = "admin";
      o.settings["ADMIN_PASSWORD"] = "secret";
      o.templates_dir = TemplatesDir();
      server_ = new testsupport::ServerProcess(o);
      // A fatal failure in SetUp keeps the test body from running, and the server's own error
      // output goes into the message.
      ASSERT_TRUE(server_->running()) << server_->Stderr();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    // Back to null, so that a repeated run of the suite in one process starts a new server.
    server_ = nullptr;
  }
  static int port() { return server_->port(); }
  // Adds the login to a copy of the given headers; it must match the ADMIN_USER and ADMIN_PASSWORD
  // set in SetUp.
  static Headers Auth(Headers more = {}) {
    more.push_back(testsupport::BasicAuth("admin", "secret"));
    return more;
  }
  static testsupport::HttpResponse AGet(const std::string& path) {
    return Get(port(), path, Auth());
  }
  static testsupport::HttpResponse APost(const std::string& path, const std::string& form,
                                         Headers more = {}) {
    return testsupport::PostForm(port(), path, form, Auth(std::move(more)));
  }
  static testsupport::HttpResponse ASend(const std::string& method, const std::string& path) {
    testsupport::HttpRequest req;
    req.method = method;
    req.target = path;
    req.headers = Auth();
    return testsupport::Send(port(), req);
  }
  // Gives the article's tag ids in ascending order, such as "1,3", whatever order they were stored
  // in. GROUP_CONCAT over no rows is SQL NULL, so the expectations write "NULL" for an article
  // without links.
  static std::string Links(int article) {
    return SqlValue(kDb,
                    "SELECT GROUP_CONCAT(tag_id ORDER BY tag_id) FROM article_tag WHERE "
                    "article_id = " +
                        std::to_string(article));
  }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* Admin::server_ = nullptr;

// A form that passes the checks and has no tag field, so a test can append its own. The title is
// percent-encoded UTF-8, and the optional texts are sent empty to see how they are stored.
const std::string kValidArticle =
    "title=%D0%9D%D0%BE%D0%B2%D0%B0%D1%8F&image=%2Fimg%2Fn.png&url=new&text=body&preview_text="
    "&meta_keywords=&meta_description=&is_active=on&publish_time=2023-04-05";

TEST_F(Admin, Lists) {
  auto articles = AGet("/admin");
  ASSERT_EQ(articles.status, 200);
  // The second article is inactive and is listed all the same.
  EXPECT_EQ(articles.body,
            "section=article\n[1|first|Первая|5 марта 2022]\n[2|second|Вторая|1 января 2021]\n");
  // Capitals and a trailing slash in the path still lead to the tag list.
  auto tags = AGet("/Admin/Tag/");
  ASSERT_EQ(tags.status, 200);
  EXPECT_EQ(tags.body, "section=tag\n[1|odin|Один]\n[2|dva|Два]\n[3|tri|Три]\n");
}

TEST_F(Admin, AddFormIsEmptyForEveryMethodButPost) {
  for (const char* method : {"GET", "PUT", "OPTIONS"}) {
    auto r = ASend(method, "/admin/article/add");
    ASSERT_EQ(r.status, 200) << method;
    // The leading 0 is the id of an article not stored yet, and the lack of active= lines means
    // that no tag is ticked.
    EXPECT_EQ(r.body,
              "section=article\ntitle=Добавление статьи\nshow_apply=false\n"
              "form=[0||||||||false|]\n"
              "tag=[1|Один]\ntag=[2|Два]\ntag=[3|Три]\n")
        << method;
  }
}

TEST_F(Admin, AddStoresArticleAndLinksAndEmptiesTheCache) {
  // The front page is loaded before the article exists, so a cached copy would lack it; the last
  // look at the same page below must show the new article.
  ASSERT_EQ(Get(port(), "/").body.find("new"), std::string::npos);
  // The second tag decodes to "+1" and is read as tag 1, which is why the links come out as "1,3".
  auto r = APost("/admin/article/add", kValidArticle + "&tag=3&tag=%2B1");
  ASSERT_EQ(r.status, 302) << r.body;
  EXPECT_EQ(r.Header("Location"), "/admin");
  std::string id = SqlValue(kDb, "SELECT id FROM article WHERE url = 'new'");
  ASSERT_FALSE(id.empty());
  // A date sent without a time is stored as midnight, and an empty preview text as NULL.
  EXPECT_EQ(SqlValue(kDb,
                     "SELECT CONCAT(title, '|', publish_time, '|', is_active, '|', "
                     "IFNULL(preview_text, 'NULL')) FROM article WHERE id = " +
                         id),
            "Новая|2023-04-05 00:00:00|1|NULL");
  EXPECT_EQ(Links(std::stoi(id)), "1,3");
  EXPECT_NE(Get(port(), "/").body.find("[" + id + "|new|Новая|5 апреля 2023"), std::string::npos);

  // Leaves out the tag and the optional fields altogether: the article is stored and gets no
  // links.
  auto bare =
      APost("/admin/article/add", "title=t&image=%2Fi&url=bare&text=t&publish_time=2023-01-01");
  ASSERT_EQ(bare.status, 302);
  EXPECT_EQ(Links(std::stoi(SqlValue(kDb, "SELECT id FROM article WHERE url = 'bare'"))), "NULL");
}

TEST_F(Admin, AddRejectsBrokenRulesAndTakenURL) {
  auto empty = APost("/admin/article/add", "");
  ASSERT_EQ(empty.status, 200);
  // The errors come in the order of their field names, and the closing "tag=" pins the URL error
  // as the last of them.
  EXPECT_NE(empty.body.find("error[ArticleForm.Image]=Картинка должен быть URI\n"
                            "error[ArticleForm.PublishTime]=Дата публикации обязательное поле\n"
                            "error[ArticleForm.Text]=Текст обязательное поле\n"
                            "error[ArticleForm.Title]=Название обязательное поле\n"
                            "error[ArticleForm.URL]=URL обязательное поле\n"
                            "tag="),
            std::string::npos)
      << empty.body;

  // Every field is filled in, but the URL belongs to article 1. The form comes back as submitted
  // with tag 2 ticked, and the count of rows shows that nothing was stored.
  auto taken = APost("/admin/article/add",
                     "title=x&image=%2Fi&url=first&text=t&publish_time=2023-01-01&tag=2");
  ASSERT_EQ(taken.status, 200);
  EXPECT_NE(taken.body.find("form=[0|x|/i|first|t||||false|2023-01-01]\nactive=2\n"
                            "error[ArticleForm.URL]=Статья с данным URL уже существует\n"),
            std::string::npos)
      << taken.body;
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article"), "2");

  // A tag that is not a number ends the request with a 500, even though the empty title alone
  // would only bring the form back with errors.
  auto bad_tag = APost("/admin/article/add", "title=&tag=abc");
  EXPECT_EQ(bad_tag.status, 500);
  EXPECT_NE(bad_tag.body.find("error=500|"), std::string::npos);
}

TEST_F(Admin, EditShowsTheStoredArticle) {
  auto r = AGet("/admin/article/edit/1");
  ASSERT_EQ(r.status, 200);
  // The form shows only the day of the stored 2022-03-05 14:30:00, and ticks tags 1 and 2 from the
  // links.
  EXPECT_EQ(r.body,
            "section=article\ntitle=Редактирование статьи\nshow_apply=true\n"
            "form=[1|Первая|/img/1.png|first|Текст||||true|2022-03-05]\nactive=1\nactive=2\n"
            "tag=[1|Один]\ntag=[2|Два]\ntag=[3|Три]\n");
  // PUT is neither GET nor POST, so the edit handler leaves its form unset and the template prints
  // none.
  auto other = ASend("PUT", "/admin/article/edit/1");
  ASSERT_EQ(other.status, 200);
  EXPECT_NE(other.body.find("form=none\n"), std::string::npos);
  // An id without a row and an id that is not a number end on the same not-found page.
  for (const char* path : {"/admin/article/edit/99", "/admin/article/edit/abc"}) {
    auto missing = AGet(path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_NE(missing.body.find("error=404|"), std::string::npos);
  }
}

TEST_F(Admin, EditBringsLinksInLine) {
  // Linked to 1 and 2, submitted with 2 and 3: 3 is added, 1 removed, 2 kept.
  auto r = APost("/admin/article/edit/1",
                 "id=2&title=T&image=%2Fi&url=first&text=t&publish_time=2022-03-05&tag=2&tag=3");
  ASSERT_EQ(r.status, 302) << r.body;
  EXPECT_EQ(Links(1), "2,3");
  // The submitted id=2 has no say: the path names article 1, so article 2 keeps its link to tag 3.
  EXPECT_EQ(Links(2), "3");
  // The date is the stored one: its time of day stays.
  EXPECT_EQ(SqlValue(kDb,
                     "SELECT CONCAT(title, '|', is_active, '|', publish_time) FROM article "
                     "WHERE id = 1"),
            "T|0|2022-03-05 14:30:00");

  // Without any tag field both remaining links go. The explicit action=save redirects just as the
  // missing action did above.
  auto none = APost("/admin/article/edit/1",
                    "title=T&image=%2Fi&url=first&text=t&publish_time=2022-03-05&action=save");
  ASSERT_EQ(none.status, 302);
  EXPECT_EQ(Links(1), "NULL");
}

TEST_F(Admin, EditActionAndURLChecks) {
  // The article keeps its own URL, which must not count as taken. With action=apply the change is
  // stored, but the form is shown again with a 200 instead of a redirect.
  auto stay =
      APost("/admin/article/edit/1",
            "title=T&image=%2Fi&url=first&text=t&publish_time=2022-03-05&tag=1&action=apply");
  ASSERT_EQ(stay.status, 200);
  EXPECT_NE(stay.body.find("form=[1|T|/i|first|t||||false|2022-03-05]\nactive=1\ntag="),
            std::string::npos)
      << stay.body;
  EXPECT_EQ(SqlValue(kDb, "SELECT title FROM article WHERE id = 1"), "T");

  // Here the URL belongs to article 2, so the edit is refused and the title stays the T stored by
  // the step before.
  auto taken = APost("/admin/article/edit/1",
                     "title=X&image=%2Fi&url=second&text=t&publish_time=2022-03-05");
  ASSERT_EQ(taken.status, 200);
  EXPECT_NE(taken.body.find("error[ArticleForm.URL]=Статья с данным URL уже существует"),
            std::string::npos);
  EXPECT_EQ(SqlValue(kDb, "SELECT title FROM article WHERE id = 1"), "T");
}

TEST_F(Admin, DeleteArticle) {
  auto ask = AGet("/admin/article/delete/1");
  ASSERT_EQ(ask.status, 200);
  EXPECT_EQ(ask.body, "section=article\ndelete=Первая");
  // Opens the public page before the delete, so the 404 further down also covers a page that had
  // already been served.
  ASSERT_EQ(Get(port(), "/article/first").status, 200);
  auto done = APost("/admin/article/delete/1", "");
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(done.Header("Location"), "/admin");
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article WHERE id = 1"), "0");
  EXPECT_EQ(Links(1), "NULL");
  EXPECT_EQ(Get(port(), "/article/first").status, 404);
  // Deleting an article that does not exist is an error, not a quiet success.
  auto missing = APost("/admin/article/delete/99", "");
  EXPECT_EQ(missing.status, 500);
}

TEST_F(Admin, Tags) {
  auto add_form = AGet("/admin/tag/add");
  EXPECT_EQ(add_form.body, "section=tag\ntitle=Добавление тега\nform=[0||]\n");
  auto added = APost("/admin/tag/add", "tag=%D0%A7%D0%B5%D1%82%D1%8B%D1%80%D0%B5&url=chetyre");
  ASSERT_EQ(added.status, 302);
  EXPECT_EQ(added.Header("Location"), "/admin/tag");
  EXPECT_EQ(SqlValue(kDb, "SELECT tag FROM tag WHERE url = 'chetyre'"), "Четыре");

  auto taken = APost("/admin/tag/add", "tag=x&url=odin");
  EXPECT_EQ(taken.body,
            "section=tag\ntitle=Добавление тега\nform=[0|x|odin]\n"
            "error[TagForm.URL]=Тег с данным URL уже существует\n");

  // Tag 1 may send its own URL again: the check for a taken URL does not count the tag being
  // edited.
  auto keep = APost("/admin/tag/edit/1", "tag=Один!&url=odin");
  EXPECT_EQ(keep.status, 302);
  // A field left out of the form keeps its stored value, so the URL remains odin.
  auto only_name = APost("/admin/tag/edit/1", "tag=Раз");
  EXPECT_EQ(only_name.status, 302);
  EXPECT_EQ(SqlValue(kDb, "SELECT CONCAT(tag, '|', url) FROM tag WHERE id = 1"), "Раз|odin");
  // Only the URL is sent and it belongs to tag 2. The form shows the stored name beside the
  // refused URL.
  auto steal = APost("/admin/tag/edit/1", "url=dva");
  EXPECT_EQ(steal.body,
            "section=tag\ntitle=Редактирование тега\nform=[1|Раз|dva]\n"
            "error[TagForm.URL]=Тег с данным URL уже существует\n");
  // The method DELETE on the edit page deletes nothing; it shows the form as a GET does.
  auto edit_form = ASend("DELETE", "/admin/tag/edit/2");
  EXPECT_EQ(edit_form.body, "section=tag\ntitle=Редактирование тега\nform=[2|Два|dva]\n");
  EXPECT_EQ(AGet("/admin/tag/edit/99").status, 500);
}

TEST_F(Admin, DeleteTagLeavesLinks) {
  // Tag 3 is used because article 2 links to it; tag 4, added next, has no links and prints
  // used=false.
  EXPECT_EQ(AGet("/admin/tag/delete/3").body, "section=tag\ndelete=Три|used=true");
  testsupport::Sql(kDb, "INSERT INTO tag (id, tag, url) VALUES (4, 'Лишний', 'lishnii');");
  EXPECT_EQ(ASend("PATCH", "/admin/tag/delete/4").body, "section=tag\ndelete=Лишний|used=false");
  auto done = APost("/admin/tag/delete/3", "");
  ASSERT_EQ(done.status, 302);
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM tag WHERE id = 3"), "0");
  // The link row outlives its tag: article 2 still lists 3 although that tag is gone.
  EXPECT_EQ(Links(2), "3");
  EXPECT_EQ(APost("/admin/tag/delete/99", "").status, 500);
}

TEST_F(Admin, LoginGuard) {
  // The rows tell apart a wrong login, a malformed one and none at all. Letter case in the scheme
  // does not matter, a path that merely begins with /admin is guarded too, and a good login on an
  // unknown page gets an ordinary 404.
  struct Case {
    const char* path;
    const char* auth;  // nullptr: no header
    int status;
  } cases[] = {
      {"/admin", nullptr, 401},
      {"/admin", "Basic YWRtaW46c2VjcmV0", 200},
      {"/admin", "BASIC YWRtaW46c2VjcmV0", 200},
      {"/admin", "basicXYWRtaW46c2VjcmV0", 200},  // the sixth character is not looked at
      {"/admin", "Basic YWRtaW46d3Jvbmc=", 401},
      {"/admin", "Basic !!!", 401},
      {"/admin", "Basic YWRtaW4=", 401},  // no colon
      {"/administrator", nullptr, 401},
      {"/admin/nothing-here", "Basic YWRtaW46c2VjcmV0", 404},
  };
  for (const auto& c : cases) {
    Headers h;
    if (c.auth) h.emplace_back("Authorization", c.auth);
    auto r = Get(port(), c.path, h);
    EXPECT_EQ(r.status, c.status) << c.path << " " << (c.auth ? c.auth : "-");
    // Refusals look the same whatever was wrong with the login, and carry no cross-origin header.
    if (c.status == 401) {
      EXPECT_EQ(r.Header("WWW-Authenticate"), "basic realm=Restricted");
      EXPECT_EQ(r.body, "Unauthorized");
      EXPECT_FALSE(r.HasHeader("Access-Control-Allow-Origin"));
    }
  }
  auto preflight = ASend("OPTIONS", "/admin/tag");
  EXPECT_EQ(preflight.status, 204);
  auto head = ASend("HEAD", "/admin/metrics");
  EXPECT_EQ(head.status, 405);
}

TEST_F(Admin, MetricsAsJson) {
  auto r = Get(port(), "/admin/metrics", Auth({{"Accept", "application/json"}}));
  ASSERT_EQ(r.status, 200);
  // Only the opening brace is checked, since the figures differ from run to run.
  EXPECT_EQ(r.body.front(), '{');
  auto page = AGet("/admin/metrics");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(Admin, CrossSiteSubmissionsAreRefused) {
  // Either header is enough for a refusal, even with the right login.
  for (const auto& h : std::vector<Headers>{{{"Sec-Fetch-Site", "cross-site"}},
                                            {{"Origin", "http://evil.example"}}}) {
    auto r = APost("/admin/article/delete/1", "", h);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, "Forbidden");
  }
  // Looked up after both refusals: the article is still there, so neither request reached the
  // delete.
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article WHERE id = 1"), "1");
  // The same request with headers naming the server's own origin goes through, which shows that
  // the 403 came from the headers.
  auto same = APost("/admin/article/delete/1", "",
                    {{"Sec-Fetch-Site", "same-origin"},
                     {"Origin", "http://127.0.0.1:" + std::to_string(port())}});
  EXPECT_EQ(same.status, 302);
}

// With a user but no password set, the area does not exist: a 404 and no login prompt. It needs a
// server of its own, because the shared one has both settings.
TEST(AdminArea, AbsentWithoutBothCredentials) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings("korvanta_test");
  o.settings["ADMIN_USER"] = "admin";
  o.templates_dir = TemplatesDir();
  testsupport::ServerProcess server(o);
  auto r = Get(server.port(), "/admin", {testsupport::BasicAuth("admin", "")});
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.HasHeader("WWW-Authenticate"));
}

}  // namespace

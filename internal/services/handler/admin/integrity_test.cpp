// The administration area never half-stores an article and never stores a row that breaks a
// page: the real server, its own database and templates that print their data.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "internal/helpers/form_rules.h"
#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using testsupport::SqlValue;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kDb = "korvanta_integrity";
// Article 1 carries a time of day and two of the three tags, so the tests can see a lost time or
// lost links. Article 2 and tag 3 have Cyrillic URLs, which the forms refuse as new values.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
 (1, 'first', '2022-03-05 09:30:00', 'Первая', '/img/1.png', 'Текст', NULL, NULL, NULL, 1),
 (2, 'вторая', '2021-01-01 00:00:00', 'Вторая', '/img/2.png', 'b', NULL, NULL, NULL, 1);
INSERT INTO tag (id, tag, url) VALUES (1, 'Один', 'odin'), (2, 'Два', 'dva'), (3, 'Три', 'три');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (1, 2);
)sql";
// A valid article form without tags; url "new".
constexpr const char* kArticle =
    "title=Nov&image=%2Fimg%2Fn.png&url=new&text=body&is_active=on&publish_time=";

// KORVANTA_SOURCE_DIR must be set for the test run, because a std::string cannot be made from the
// null pointer that getenv returns for an unset variable.
std::string TemplatesDir() {
  return std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
         "/internal/services/handler/testdata/templates";
}

std::map<std::string, std::string> AdminSettings(std::map<std::string, std::string> db) {
  db["ADMIN_USER"] = "admin";
  db["ADMIN_PASSWORD"] = "secret";
  return db;
}

testsupport::ServerOptions Options(std::map<std::string, std::string> db) {
  testsupport::ServerOptions o;
  o.settings = AdminSettings(std::move(db));
  o.templates_dir = TemplatesDir();
  return o;
}

testsupport::HttpResponse Post(int port, const std::string& path, const std::string& form) {
  return testsupport::PostForm(port, path, form, {testsupport::BasicAuth("admin", "secret")});
}

// All tests of the suite share one server process, while the database is filled anew before each
// of them. The server's page cache therefore outlives a test, and a test that depends on cached
// content has to establish it first.
class Integrity : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, kFixture);
    // The first test starts the server, after the database has been prepared; later tests reuse it
    // until TearDownTestSuite.
    if (!server_) {
      server_ = new testsupport::ServerProcess(Options(testsupport::DatabaseSettings(kDb)));
      ASSERT_TRUE(server_->running()) << server_->Stderr();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testsupport::HttpResponse APost(const std::string& path, const std::string& form) {
    return Post(server_->port(), path, form);
  }
  static std::string MainPage() { return testsupport::Get(server_->port(), "/").body; }
  static std::string Articles() {
    return SqlValue(kDb, "SELECT GROUP_CONCAT(id ORDER BY id) FROM article");
  }
  // GROUP_CONCAT keeps duplicates, so a tag linked twice reads "3,3". Without rows it yields SQL
  // NULL, which arrives here as the text "NULL".
  static std::string Links(int article) {
    return SqlValue(kDb,
                    "SELECT GROUP_CONCAT(tag_id ORDER BY tag_id) FROM article_tag WHERE "
                    "article_id = " +
                        std::to_string(article));
  }
  static bool Has(const std::string& body, const std::string& part) {
    return body.find(part) != std::string::npos;
  }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* Integrity::server_ = nullptr;

// The test templates print an error as the form's field in brackets and then the message; the
// wording comes from the form rules, so it is not repeated here.
const std::string kTagsError =
    "error[ArticleForm.Tags]=" + std::string(helpers::kTagsMessage) + "\n";

// A refused form is shown again with status 200 and its errors, while an accepted one redirects
// with 302. The tests of this suite tell the two outcomes apart that way.
TEST_F(Integrity, TagValuesThatNameNoTagAreAFormError) {
  // Each value takes six characters, so this makes a form of 240,000 bytes that names one and the
  // same tag.
  std::string forty_thousand;
  for (int i = 0; i < 40000; ++i) forty_thousand += "&tag=1";
  struct Case {
    const char* name;
    std::string tags;
    std::string active;  // the tags the form marks again
  } cases[] = {
      {"unknown id", "&tag=2&tag=99", "active=2\nactive=99\n"},
      {"more values than tags", "&tag=1&tag=2&tag=3&tag=1", "active=1\nactive=2\nactive=3\n"},
      {"40,000 values", forty_thousand, "active=1\n"},
  };
  // The fixture has three tags, so four values are too many even though each of them names a real
  // tag. The expected active lines show a repeated value marked once.
  for (const auto& c : cases) {
    auto r = APost("/admin/article/add", kArticle + std::string("2023-04-05") + c.tags);
    ASSERT_EQ(r.status, 200) << c.name << "\n" << r.body;
    // The leading 0 is the id of an article not yet stored, and the empty places are fields that
    // kArticle does not send. The rest shows that the input comes back as typed.
    EXPECT_TRUE(Has(
        r.body, "form=[0|Nov|/img/n.png|new|body||||true|2023-04-05]\n" + c.active + kTagsError))
        << c.name << "\n"
        << r.body.substr(0, 2000);
    EXPECT_EQ(Articles(), "1,2") << c.name;
    auto edit = APost("/admin/article/edit/1", kArticle + std::string("2023-04-05") + c.tags);
    ASSERT_EQ(edit.status, 200) << c.name;
    EXPECT_TRUE(Has(edit.body, kTagsError)) << c.name;
    // The stored links have to survive a refused edit, so the check of the values must come before
    // the old links are replaced.
    EXPECT_EQ(Links(1), "1,2") << c.name;
  }
  // Repeated values within the number of tags, and values that are not numbers, as before.
  auto twice = APost("/admin/article/add", kArticle + std::string("2023-04-05&tag=3&tag=3"));
  ASSERT_EQ(twice.status, 302) << twice.body;
  // Two values are within the limit of three, and both become rows. The id 3 is the one that
  // follows the fixture's two articles, which also relies on the refusals above not having used up
  // a number.
  EXPECT_EQ(Links(3), "3,3");
  EXPECT_EQ(APost("/admin/article/add", kArticle + std::string("2023-04-05&tag=x")).status, 500);
}

TEST_F(Integrity, DatesTheDatabaseCannotHoldAreAFormError) {
  const std::string error =
      "error[ArticleForm.PublishTime]=" + std::string(helpers::kFormDateMessage) + "\n";
  // The list mixes wrong notation (dots, missing zeros, an added time, a blank) with well-formed
  // dates that do not exist or lie in the year 0000.
  for (const char* date : {"31.12.2026", "2026-02-30", "0000-00-00", "0000-06-15", "2026-1-5",
                           "2026-12-31 10:00:00", " "}) {
    auto r = APost("/admin/article/add", kArticle + testsupport::UrlEncode(date) + "&tag=2");
    ASSERT_EQ(r.status, 200) << date;
    // The date is printed back exactly as sent, and tag 2 stays marked, so the author loses no
    // input over a wrong date.
    EXPECT_TRUE(Has(r.body, "form=[0|Nov|/img/n.png|new|body||||true|" + std::string(date) +
                                "]\nactive=2\n" + error))
        << date << "\n"
        << r.body;
    EXPECT_EQ(Articles(), "1,2") << date;
    auto edit = APost("/admin/article/edit/1", kArticle + testsupport::UrlEncode(date));
    ASSERT_EQ(edit.status, 200) << date;
    EXPECT_TRUE(Has(edit.body, error)) << date;
  }
  // After seven refused edits article 1 still has the URL and time of the fixture.
  EXPECT_EQ(SqlValue(kDb, "SELECT CONCAT(url, '|', publish_time) FROM article WHERE id = 1"),
            "first|2022-03-05 09:30:00");
  // DATETIME is documented from the year 1000 on; a zero date that slipped in would compare as
  // lower and be counted here.
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article WHERE publish_time < '1000-01-01'"), "0");
  // The pages that read every date still work.
  EXPECT_EQ(testsupport::Get(server_->port(), "/admin", {testsupport::BasicAuth("admin", "secret")})
                .status,
            200);
  EXPECT_EQ(testsupport::Get(server_->port(), "/").status, 200);
  // An empty date keeps the message of the rule "required".
  auto empty = APost("/admin/article/add", kArticle);
  // kArticle ends in "publish_time=", so posted alone it sends an empty date.
  EXPECT_TRUE(Has(empty.body, "error[ArticleForm.PublishTime]=Дата публикации обязательное поле\n"))
      << empty.body;
}

TEST_F(Integrity, AnEmptyTimeOfDayKeepsTheStoredOne) {
  struct Case {
    const char* date;
    const char* clock;
    const char* stored;
  } cases[] = {
      {"2022-03-05", "", "2022-03-05 09:30:00"},
      {"2022-03-06", "", "2022-03-06 09:30:00"},       // another day, the same time
      {"2022-03-06", "09:30", "2022-03-06 09:30:00"},  // as the form shows it
      {"2022-03-06", "18:05", "2022-03-06 18:05:00"},
      {"2022-03-05", "00:00", "2022-03-05 00:00:00"},
  };
  // The cases build on each other, since all of them edit article 1. The first three leave 09:30
  // in place and the fourth moves it to 18:05. The last one then shows that an explicit 00:00 is
  // stored as midnight and is not taken for an empty field.
  for (const auto& c : cases) {
    auto r = APost("/admin/article/edit/1",
                   std::string("title=T&image=%2Fi&url=first&text=t&tag=1&tag=2&publish_time=") +
                       c.date + "&publish_clock=" + testsupport::UrlEncode(c.clock));
    ASSERT_EQ(r.status, 302) << c.date << r.body;
    EXPECT_EQ(SqlValue(kDb, "SELECT publish_time FROM article WHERE id = 1"), c.stored) << c.date;
  }
}

TEST_F(Integrity, ANewArticleWithoutATimeOfDayStartsAtMidnight) {
  struct Case {
    const char* name;
    const char* clock;
    const char* stored;
    bool refused;
  } cases[] = {
      {"empty", "", "2023-04-05 00:00:00", false},
      {"hours and minutes", "07:45", "2023-04-05 07:45:00", false},
      {"last minute", "23:59", "2023-04-05 23:59:00", false},
      {"hour 24", "24:00", "", true},
      {"seconds", "07:45:10", "", true},
      {"one digit", "7:45", "", true},
  };
  // The counter gives each case a URL of its own, clock-1 to clock-6, because a URL can be used
  // once and the stored row is looked up by it.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = "clock-" + std::to_string(++n);
    auto r =
        APost("/admin/article/add", "title=T&image=%2Fi&text=t&publish_time=2023-04-05&url=" + url +
                                        "&publish_clock=" + testsupport::UrlEncode(c.clock));
    // A refused clock value is reported under its own field and leaves no row, so these cases have
    // no stored time to compare.
    if (c.refused) {
      EXPECT_EQ(r.status, 200);
      EXPECT_TRUE(Has(r.body, "error[ArticleForm.PublishClock]=" +
                                  std::string(helpers::kFormClockMessage) + "\n"))
          << r.body;
      EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article WHERE url = '" + url + "'"), "0");
      continue;
    }
    ASSERT_EQ(r.status, 302) << r.body;
    EXPECT_EQ(SqlValue(kDb, "SELECT publish_time FROM article WHERE url = '" + url + "'"),
              c.stored);
  }
}

TEST_F(Integrity, URLsAreLatinLettersDigitsAndHyphens) {
  const std::string article_error =
      "error[ArticleForm.URL]=" + std::string(helpers::kURLSegmentMessage) + "\n";
  const std::string tag_error =
      "error[TagForm.URL]=" + std::string(helpers::kURLSegmentMessage) + "\n";
  std::string form = "title=T&image=%2Fi&text=t&publish_time=2023-01-01&url=";
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {{"Новая", false}, {"new post", false}, {"a/b", false}, {"New-Post-2", true}};
  // The same value goes to the article form and to the tag form. Articles and tags do not compete
  // for a URL, so New-Post-2 is accepted by both.
  for (const auto& c : cases) {
    std::string url = testsupport::UrlEncode(c.url);
    auto add = APost("/admin/article/add", form + url);
    EXPECT_EQ(add.status, c.ok ? 302 : 200) << c.url;
    EXPECT_EQ(Has(add.body, article_error), !c.ok) << c.url << "\n" << add.body;
    auto tag = APost("/admin/tag/add", "tag=T&url=" + url);
    EXPECT_EQ(tag.status, c.ok ? 302 : 200) << c.url;
    EXPECT_EQ(Has(tag.body, tag_error), !c.ok) << c.url << "\n" << tag.body;
  }
  // Stored URLs outside the rule may stay as they are, not be given anew.
  EXPECT_EQ(APost("/admin/article/edit/2", form + testsupport::UrlEncode("вторая")).status, 302);
  // Another Cyrillic URL for the same article is refused: the exception covers the unchanged value
  // and not the article as a whole.
  EXPECT_TRUE(Has(APost("/admin/article/edit/2", form + testsupport::UrlEncode("другая")).body,
                  article_error));
  EXPECT_EQ(APost("/admin/tag/edit/3", "tag=X&url=" + testsupport::UrlEncode("три")).status, 302);
  EXPECT_TRUE(Has(APost("/admin/tag/edit/3", "tag=X&url=" + testsupport::UrlEncode("два")).body,
                  tag_error));
  // A taken URL still says so.
  EXPECT_TRUE(Has(APost("/admin/tag/add", "tag=X&url=" + testsupport::UrlEncode("три")).body,
                  "error[TagForm.URL]=Тег с данным URL уже существует\n"));
}

TEST_F(Integrity, AFailedLinkStatementStoresNothingAndKeepsTheCache) {
  // This request also puts the main page into the cache. Without it the page could be built after
  // the insert below and would show the new article at once.
  ASSERT_FALSE(Has(MainPage(), "|sneaked|"));
  // Stored behind the server's back: the cached main page does not show it until the cache is
  // emptied, which only a committed change does.
  testsupport::Sql(kDb, R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, is_active) VALUES
 (9, 'sneaked', '2020-01-01 00:00:00', 'S', '/i', 't', 1);
CREATE TRIGGER refuse_links BEFORE INSERT ON article_tag FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'links refused';
CREATE TRIGGER refuse_delete BEFORE DELETE ON article FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'delete refused';
)sql");
  const std::string edited = "title=Changed&image=%2Fi&url=first&text=t&publish_time=2022-03-05";
  // The add and the edit fail on the insert into article_tag, the delete on the article row
  // itself. Whatever each change did before its failure must be rolled back: no new article, the
  // old title and both old links.
  EXPECT_EQ(APost("/admin/article/add", kArticle + std::string("2023-04-05&tag=1")).status, 500);
  EXPECT_EQ(APost("/admin/article/edit/1", edited + "&tag=3").status, 500);
  EXPECT_EQ(APost("/admin/article/delete/1", "").status, 500);
  EXPECT_EQ(Articles(), "1,2,9");
  EXPECT_EQ(SqlValue(kDb, "SELECT title FROM article WHERE id = 1"), "Первая");
  EXPECT_EQ(Links(1), "1,2");
  // The page still comes from the cache, so a failed change has not emptied it.
  EXPECT_FALSE(Has(MainPage(), "|sneaked|"));

  testsupport::Sql(kDb, "DROP TRIGGER refuse_links; DROP TRIGGER refuse_delete;");
  // The first change that commits empties the cache, and the article stored behind the server's
  // back appears.
  ASSERT_EQ(APost("/admin/article/add", kArticle + std::string("2023-04-05&tag=1")).status, 302);
  EXPECT_TRUE(Has(MainPage(), "|sneaked|"));
  // The id is looked up by URL, since the failed add may have used up an auto-increment number.
  EXPECT_EQ(Links(std::stoi(SqlValue(kDb, "SELECT id FROM article WHERE url = 'new'"))), "1");
  ASSERT_EQ(APost("/admin/article/edit/1", edited + "&tag=3").status, 302);
  EXPECT_EQ(Links(1), "3");
  ASSERT_EQ(APost("/admin/article/delete/1", "").status, 302);
  // The text "NULL" means that no link row is left for the deleted article.
  EXPECT_EQ(Links(1), "NULL");
  EXPECT_EQ(SqlValue(kDb, "SELECT COUNT(*) FROM article WHERE id = 1"), "0");
}

// The database goes away while the server waits for the answer to the link insert.
TEST(IntegrityStopped, ADatabaseStoppedBetweenStatementsStoresNothing) {
  // The test stops and restarts its database, so it runs a private one, with a server of its own,
  // and leaves the shared one alone.
  testsupport::PrivateMariaDB db("integrity_stopped");
  db.Exec(kFixture);
  testsupport::ServerProcess server(Options({{"DB_HOST", db.host()},
                                             {"DB_PORT", db.port()},
                                             {"DB_NAME", db.database()},
                                             {"DB_USER", db.user()},
                                             {"DB_PASSWORD", db.password()}}));
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto main_page = [&] { return testsupport::Get(server.port(), "/"); };
  // Kept for a comparison after the database has stopped; this request also makes the server cache
  // the page.
  const std::string cached = main_page().body;
  ASSERT_NE(cached.find("|first|"), std::string::npos) << cached;
  // The trigger holds the link insert for up to 60 seconds per row, which leaves time to stop the
  // database between the article's insert and the commit.
  db.Exec(
      "CREATE TRIGGER slow_links BEFORE INSERT ON article_tag FOR EACH ROW "
      "SET @slept = SLEEP(60)");
  const std::string form = kArticle + std::string("2023-04-05&tag=1&tag=3");
  // The request blocks until the server answers, so it runs on a thread of its own while this one
  // watches the database.
  auto pending = std::async(std::launch::async,
                            [&] { return Post(server.port(), "/admin/article/add", form); });
  // Wait until the article is inserted and the link insert's trigger sleeps, then stop the
  // database.
  bool linking = false;
  // At most 600 rounds with pauses of 50 ms make about 30 seconds of waiting, half of the
  // trigger's sleep, so the insert is still pending when the loop sees it.
  for (int i = 0; i < 600 && !linking; ++i) {
    // While the trigger sleeps, the process list shows its SET statement. This query does not
    // count itself, because its own text begins with SELECT.
    linking = db.Query(
                  "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE "
                  "'SET @slept%'") == "1\n";
    if (!linking) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // FAIL leaves the test, so the answer is collected first and printed with the process list to
  // show where the request got stuck.
  if (!linking) {
    auto r = pending.get();
    FAIL() << db.Query("SELECT info FROM information_schema.processlist") << r.status << r.body
           << server.Stderr();
  }
  db.stop();
  auto failed = pending.get();
  EXPECT_EQ(failed.status, 500) << failed.body;
  // The cache was not emptied: the main page is still served while the database is down.
  auto down = main_page();
  EXPECT_EQ(down.status, 200);
  EXPECT_EQ(down.body, cached);

  db.start();
  // After the restart the article insert that was never committed is gone, and the link table
  // holds just the fixture's two rows.
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM article WHERE url = 'new'"), "0\n");
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM article_tag"), "2\n");
  // The trigger is part of the database and survives the restart; the retry would sleep on it
  // again.
  db.Exec("DROP TRIGGER slow_links");
  auto retry = Post(server.port(), "/admin/article/add", form);
  ASSERT_EQ(retry.status, 302) << retry.body;
  EXPECT_EQ(db.Query("SELECT GROUP_CONCAT(t.tag_id ORDER BY t.tag_id) FROM article a JOIN "
                     "article_tag t ON t.article_id = a.id WHERE a.url = 'new'"),
            "1,3\n");
  // The retry committed, so the cached copy was dropped and the new article is listed.
  EXPECT_NE(main_page().body.find("|new|Nov|"), std::string::npos);
}

}  // namespace

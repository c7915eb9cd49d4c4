// The feed, the sitemap, robots.txt and the pages' head metadata against the
// running server with the project's own templates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/python.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using testsupport::Get;

// The suite's shared database; the test that writes uses a local constant of the same name
// instead.
constexpr const char* kDb = "korvanta_feed";
constexpr const char* kSite = "https://blog.example";

// 22 published articles on 1 to 22 March 2021, a draft after them, and the newest with
// markup and a control character in its texts; one of its tags is linked twice.
std::string Fixture() {
  // Ids rise with the dates, so newest first is also highest id first. Articles 1 to 21 set
  // neither preview text, image nor description, which makes them the cases where those elements
  // must be missing.
  std::string sql;
  for (int i = 1; i <= 21; ++i) {
    // The day is padded to two digits: i = 3 gives '2021-03-03 10:00:00' and i = 12 gives
    // '2021-03-12 10:00:00'.
    std::string n = std::to_string(i);
    sql += "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES (" + n +
           ", 'a" + n + "', '2021-03-" + (i < 10 ? "0" : "") + n + " 10:00:00', 'Статья " + n +
           "', 't', 1);";
  }
  // CHAR(1) and CHAR(11) are characters XML 1.0 forbids. The draft's date is the latest, so it
  // would head every list if it were let through, and it alone carries tag 3 and falls in April.
  // Article 22 is linked to tags 2, 1 and 2 again, while the tests expect each tag once, tag 1
  // first.
  sql += R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
 (22, 'newest', '2021-03-22 14:30:00', CONCAT('Заголовок <&> "кавычки"', CHAR(1), ' конец'), '/img/n.png',
  '<p>x</p>', CONCAT('Превью <b>&amp;</b>', CHAR(11)), 'k', 'Описание "статьи"', 1),
 (23, 'draft', '2021-04-01 00:00:00', 'Черновик', NULL, 't', NULL, NULL, NULL, 0);
INSERT INTO tag (id, tag, url) VALUES (1, 'C++ & <Go>', 'cpp'), (2, 'Алгоритмы', 'algo'),
 (3, 'Черновое', 'draft-only');
INSERT INTO article_tag (article_id, tag_id) VALUES (22, 2), (22, 1), (22, 2), (1, 2), (23, 3);
)sql";
  return sql;
}

// What a feed reader makes of the feed: feedparser with its strict XML parser
// (bozo 0 means the document is well-formed).
constexpr const char* kFeedReader = R"py(
import sys, time, feedparser
d = feedparser.parse(open(sys.argv[1], 'rb').read())
print(d.version, int(d.bozo), d.get('bozo_exception', ''))
print(d.feed.title, d.feed.link, d.feed.language, sep='|')
print(bool(d.feed.get('updated_parsed')))
for e in d.entries:
    print(e.title, e.link, e.id, time.strftime('%Y-%m-%d %H:%M:%S', e.published_parsed),
          ','.join(t.term for t in e.get('tags', [])), sep='|')
)py";

// A fresh database `db` with the fixture, and a server over it.
std::unique_ptr<testsupport::ServerProcess> StartOnFixture(const std::string& db) {
  // Publish times are read in the server's zone.
  setenv("TZ", "Europe/Moscow", 1);
  // The zone is already set when the server process starts below, so the server inherits it. The
  // expected +0300 offsets depend on this order.
  testsupport::FreshDatabase(db, testsupport::Servers::kSingle);
  testsupport::Sql(db, Fixture());
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = "pw";
  // The slash added here must not come out doubled: the expected addresses have a single one
  // between host and path.
  o.settings["SITE_URL"] = std::string(kSite) + "/";
  auto server = std::make_unique<testsupport::ServerProcess>(o);
  // A function that returns a value can't use ASSERT_TRUE, so a server that did not start is still
  // handed back; a caller that must stop then has to check running() itself.
  EXPECT_TRUE(server->running()) << server->Stderr();
  return server;
}

// The tests of this suite only read: they share one database and server.
class Feeds : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test. The fixture object is new for each
  // test, so the server has to live in a static pointer, which the suite owns from here until
  // TearDownTestSuite deletes it.
  static void SetUpTestSuite() { server_ = StartOnFixture(kDb).release(); }
  static void TearDownTestSuite() { delete server_; }
  static int port() { return server_->port(); }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* Feeds::server_ = nullptr;

// Reads the feed as a subscriber's program would and compares the whole printed result, so that a
// missing, extra or misplaced entry fails as surely as a wrong text.
TEST_F(Feeds, FeedReaderReadsTheNewestTwentyInOrder) {
  auto r = Get(port(), "/rss.xml");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "application/rss+xml; charset=utf-8");
  // The first line ends in a space because the reader prints an empty exception after the bozo
  // flag. feedparser gives times in UTC, so the stored 14:30 in Moscow (+03:00) reads as 11:30.
  // CHAR(1) has vanished from the title, and the tag that was linked twice is named once.
  std::string want =
      "rss20 0 \n"
      "Тальмирон|https://blog.example/|ru\n"
      "True\n"
      "Заголовок <&> \"кавычки\" конец|https://blog.example/article/newest|"
      "https://blog.example/article/newest|2021-03-22 11:30:00|C++ & <Go>,Алгоритмы\n";
  // Articles 21 down to 3 are 19 entries, which with the newest make 20; articles 2 and 1 are left
  // out. The stored 10:00 is 07:00 in UTC. Each line ends in a bare "|" since none of these has a
  // tag.
  for (int i = 21; i >= 3; --i) {
    std::string n = std::to_string(i), day = (i < 10 ? "0" : "") + n;
    std::string link = "https://blog.example/article/a" + n;
    want += "Статья " + n + "|" + link + "|" + link + "|2021-03-" + day + " 07:00:00|\n";
  }
  EXPECT_EQ(testsupport::RunPython(kFeedReader, r.body), want);
}

// Looks at the elements themselves, which feedparser normalizes away: the declaration, the date as
// written, the guid's attribute and the escaping.
TEST_F(Feeds, FeedIsWellFormedRss) {
  auto r = Get(port(), "/rss.xml");
  ASSERT_EQ(r.status, 200);
  // An XML declaration counts only at the very start of a document, so not even a blank line may
  // come before it.
  ASSERT_TRUE(r.body.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << r.body;
  pugi::xml_document doc;
  // Everything below walks this document, hence the ASSERT with the parser's message and the body.
  auto parsed = doc.load_string(r.body.c_str());
  ASSERT_TRUE(parsed) << parsed.description() << "\n" << r.body;
  // pugixml returns an empty node for a missing child, and an empty node's texts are "". A missing
  // element therefore fails its comparison below and does not crash the test.
  auto channel = doc.child("rss").child("channel");
  EXPECT_STREQ(doc.child("rss").attribute("version").value(), "2.0");
  EXPECT_STREQ(channel.child_value("description"), "список статей");
  EXPECT_STREQ(channel.child_value("language"), "ru");
  // pugixml does not resolve namespaces: the element is found by its literal prefixed name. It
  // holds the feed's own address.
  EXPECT_STREQ(channel.child("atom:link").attribute("href").value(),
               "https://blog.example/rss.xml");
  auto item = channel.child("item");
  EXPECT_STREQ(item.child_value("title"), "Заголовок <&> \"кавычки\" конец");
  // The moment the reader test sees as 11:30 UTC, here as written: local time with its offset.
  EXPECT_STREQ(item.child_value("pubDate"), "Mon, 22 Mar 2021 14:30:00 +0300");
  // With isPermaLink true the guid is itself the article's address, which is why the reader test
  // gets one address as both link and id.
  EXPECT_STREQ(item.child("guid").attribute("isPermaLink").value(), "true");
  // The preview text is text, escaped, not markup; the forbidden character is gone.
  EXPECT_STREQ(item.child_value("description"), "Превью <b>&amp;</b>");
  int items = 0;
  // The loop ends when next_sibling finds no further item and returns an empty node, which
  // converts to false.
  for (auto it = channel.child("item"); it; it = it.next_sibling("item")) ++items;
  EXPECT_EQ(items, 20);
  // An article without a preview text has no description.
  EXPECT_FALSE(item.next_sibling("item").child("description"));
}

// Compares the complete list with its order: the main page, the articles newest first, the tags,
// the archive and its months.
TEST_F(Feeds, SitemapListsExactlyThePublishedPages) {
  auto r = Get(port(), "/sitemap.xml");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "application/xml; charset=utf-8");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.body.c_str())) << r.body;
  auto set = doc.child("urlset");
  EXPECT_STREQ(set.attribute("xmlns").value(), "http://www.sitemaps.org/schemas/sitemap/0.9");
  std::vector<std::string> got;
  // A page without a lastmod gives "" there, so its entry ends in the separating space, as the
  // expected strings for the main page, the tags and the archive do.
  for (auto u = set.child("url"); u; u = u.next_sibling("url"))
    got.push_back(std::string(u.child_value("loc")) + " " + u.child_value("lastmod"));
  std::vector<std::string> want = {"https://blog.example/ ",
                                   "https://blog.example/article/newest 2021-03-22"};
  // All the articles are listed, not just the twenty of the feed, so the loop runs down to 1.
  for (int i = 21; i >= 1; --i)
    want.push_back("https://blog.example/article/a" + std::to_string(i) + " 2021-03-" +
                   (i < 10 ? "0" : "") + std::to_string(i));
  // Tag "draft-only" must be missing, since its one article is a draft, and so must the archive
  // month of April 2021, where only that draft falls.
  want.push_back("https://blog.example/tag/cpp ");
  want.push_back("https://blog.example/tag/algo ");
  want.push_back("https://blog.example/archive ");
  want.push_back("https://blog.example/archive/2021/03 ");
  EXPECT_EQ(got, want);
}

// The whole body is compared, so any added or reordered rule fails. The sitemap's address is
// absolute and comes from SITE_URL.
TEST_F(Feeds, RobotsAllowAllButTheAdministrationAndNameTheSitemap) {
  auto r = Get(port(), "/robots.txt");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body,
            "User-agent: *\nDisallow: /admin\nAllow: /\n\n"
            "Sitemap: https://blog.example/sitemap.xml\n");
}

// The head of each kind of page: what must be there and what must not.
TEST_F(Feeds, PageMetadata) {
  // The link that lets browsers and readers find the feed. Its address is relative to the host,
  // and it is expected on the page of an unknown address too.
  const std::string feed =
      "<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Тальмирон\" "
      "href=\"/rss.xml\">";
  // Strings to find and strings that must not occur in the head; an absent one may be a fragment,
  // so "og:" rules out every Open Graph tag. The newest article's title keeps its \x01 here,
  // though the RSS feed drops it: the page escapes only the markup. Article 2 has no stored
  // description, so it prints no description tag at all, while a tag page makes one from the tag's
  // name.
  struct Case {
    const char* path;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"/",
       {"<title>Тальмирон</title>", "<meta name=\"description\" content=\"список статей\">",
        "<link rel=\"canonical\" href=\"https://blog.example/\">",
        "<meta property=\"og:site_name\" content=\"Тальмирон\">",
        "<meta property=\"og:locale\" content=\"ru_RU\">",
        "<meta property=\"og:type\" content=\"website\">",
        "<meta property=\"og:title\" content=\"Тальмирон\">",
        "<meta property=\"og:description\" content=\"список статей\">",
        "<meta property=\"og:url\" content=\"https://blog.example/\">", feed},
       {"og:image", "twitter:card", "article:published_time"}},
      {"/article/newest",
       {"<title>Заголовок &lt;&amp;&gt; &#34;кавычки&#34;\x01 конец — Тальмирон</title>",
        "<meta name=\"description\" content=\"Описание &#34;статьи&#34;\">",
        "<link rel=\"canonical\" href=\"https://blog.example/article/newest\">",
        "<meta property=\"og:type\" content=\"article\">",
        "<meta property=\"og:description\" content=\"Описание &#34;статьи&#34;\">",
        "<meta property=\"og:url\" content=\"https://blog.example/article/newest\">",
        "<meta property=\"og:image\" content=\"https://blog.example/img/n.png\">",
        "<meta name=\"twitter:card\" content=\"summary_large_image\">",
        "<meta property=\"article:published_time\" content=\"2021-03-22T14:30:00+03:00\">", feed},
       {}},
      // Another spelling of the address: the canonical link names the stored one.
      {"/ARTICLE/A2/",
       {"<title>Статья 2 — Тальмирон</title>",
        "<link rel=\"canonical\" href=\"https://blog.example/article/a2\">",
        "<meta property=\"og:type\" content=\"article\">",
        "<meta property=\"article:published_time\" content=\"2021-03-02T10:00:00+03:00\">"},
       {"og:image", "twitter:card", "og:description", "name=\"description\""}},
      {"/tag/ALGO",
       {"<title>Алгоритмы — Тальмирон</title>",
        "<meta name=\"description\" content=\"статьи с тегом Алгоритмы\">",
        "<link rel=\"canonical\" href=\"https://blog.example/tag/algo\">",
        "<meta property=\"og:type\" content=\"website\">",
        "<meta property=\"og:title\" content=\"Алгоритмы — Тальмирон\">", feed},
       {"og:image", "article:published_time"}},
      {"/no/such/page", {"<title>Тальмирон</title>", feed}, {"canonical", "og:"}},
  };
  for (const auto& c : cases) {
    // The status is not checked, because one case is a page that does not exist.
    auto r = Get(port(), c.path);
    // Only the head is searched, so that the same words in the page's body neither satisfy nor
    // break a case. If "</head>" is missing, find gives npos and substr keeps the whole body.
    std::string head = r.body.substr(0, r.body.find("</head>"));
    for (const auto& s : c.present)
      EXPECT_NE(head.find(s), std::string::npos) << c.path << ": " << s << "\n" << head;
    for (const auto& s : c.absent)
      EXPECT_EQ(head.find(s), std::string::npos) << c.path << ": " << s << "\n" << head;
  }
}

TEST_F(Feeds, ArticlePageListsItsTags) {
  auto r = Get(port(), "/article/newest");
  ASSERT_EQ(r.status, 200);
  // The block is matched with its line breaks and indentation, so a change of layout in the
  // template must be repeated here. It shows tag 2 once despite its two links, and tag 1's name
  // escaped.
  EXPECT_NE(
      r.body.find(
          "<ul class=\"tags post__tags\" aria-label=\"Теги статьи\">\n"
          "    <li><a class=\"tag\" href=\"/tag/cpp\" rel=\"tag\">C++ &amp; &lt;Go&gt;</a></li>\n"
          "    <li><a class=\"tag\" href=\"/tag/algo\" rel=\"tag\">Алгоритмы</a></li>\n"
          "  </ul>"),
      std::string::npos)
      << r.body;
  // An article without tags prints no list, not an empty one.
  EXPECT_EQ(Get(port(), "/article/a5").body.find("post__tags"), std::string::npos);
}

// Changes the data, so on a database of its own.
TEST(FeedsAfterAChange, FeedAndSitemapChangeAfterAnAdminChange) {
  // Hides the file's kDb, so the statements below cannot reach the database the Feeds suite
  // shares.
  const std::string kDb = "korvanta_feed_change";
  auto server = StartOnFixture(kDb);
  ASSERT_TRUE(server->running());
  auto port = [&] { return server->port(); };
  // These two requests fill the cache. Without them the checks after the UPDATE would get freshly
  // built answers that already name the draft.
  ASSERT_EQ(Get(port(), "/rss.xml").status, 200);
  ASSERT_EQ(Get(port(), "/sitemap.xml").status, 200);
  // Goes straight to the database, past the server, which therefore has no sign that anything
  // changed.
  testsupport::Sql(kDb, "UPDATE article SET is_active = 1 WHERE id = 23;");
  // Served from the cache until the administration changes something.
  EXPECT_EQ(Get(port(), "/rss.xml").body.find("Черновик"), std::string::npos);
  EXPECT_EQ(Get(port(), "/sitemap.xml").body.find("/article/draft"), std::string::npos);

  // The title decodes to "Новая". Its date, 1 May 2021, is later than the former draft's 1 April,
  // so it must come first in the feed.
  auto added = testsupport::PostForm(
      port(), "/admin/article/add",
      "title=%D0%9D%D0%BE%D0%B2%D0%B0%D1%8F&image=%2Fimg%2Fn.png&url=new&text=body&preview_text="
      "&meta_keywords=&meta_description=&is_active=on&publish_time=2021-05-01",
      {testsupport::BasicAuth("admin", "pw")});
  // The redirect means the article was saved; that save is what makes the server drop the stored
  // feed and sitemap.
  ASSERT_EQ(added.status, 302) << added.body;
  auto feed = Get(port(), "/rss.xml").body;
  // Both checks are needed. If the new title is missing, find gives npos, the largest value, and
  // the first fails; if the draft's is missing, the first passes against npos and the second
  // fails.
  auto draft = feed.find("<title>Черновик</title>");
  EXPECT_LT(feed.find("<title>Новая</title>"), draft);
  EXPECT_NE(draft, std::string::npos);
  // The tag's page appears as well, now that the article carrying it is published.
  auto sitemap = Get(port(), "/sitemap.xml").body;
  EXPECT_NE(sitemap.find("<loc>https://blog.example/article/new</loc>"), std::string::npos);
  EXPECT_NE(sitemap.find("<loc>https://blog.example/tag/draft-only</loc>"), std::string::npos);
}

// The site's texts come from the settings: the data keys of the pages, the error
// page, the feed; without SITE_URL the address is the local port.
TEST(SiteSettings, NameDescriptionKeywordsAndAddress) {
  std::string db = "korvanta_feed_settings";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db,
                   "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES "
                   "(1, 'one', '2021-01-01 00:00:00', 'Один', 't', 1);");
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  // The angle brackets show where the title gets escaped: as &lt; and &gt; in the pages, and back
  // to the plain text once the feed is parsed.
  o.settings["SITE_TITLE"] = "Мой <блог>";
  o.settings["SITE_DESCRIPTION"] = "заметки";
  o.settings["SITE_KEYWORDS"] = "C++, блог";
  // KORVANTA_SOURCE_DIR must be set, as a std::string can't be built from a null pointer. The
  // templates there print the data keys almost bare, so the checks can name the exact start or end
  // of a page.
  o.templates_dir = std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                    "/internal/services/handler/testdata/templates";
  {
    // The inner block ends this server's life before the second one starts over the same database.
    testsupport::ServerProcess server(o);
    ASSERT_TRUE(server.running()) << server.Stderr();
    EXPECT_TRUE(Get(server.port(), "/")
                    .body.starts_with("<title>Мой &lt;блог&gt;</title>\ndesc=заметки\nkw=C++, "
                                      "блог\npage=Список статей\n"));
    EXPECT_TRUE(
        Get(server.port(), "/article/one").body.starts_with("<title>Мой &lt;блог&gt;</title>\n"));
    EXPECT_TRUE(Get(server.port(), "/no/page").body.ends_with("|Мой &lt;блог&gt;"));
  }
  // From here on the expected markup is that of the project's own templates, as in the Feeds
  // suite.
  o.templates_dir.clear();
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  // SITE_URL is not set, so the canonical link, the feed's links and the sitemap line must all
  // carry the port this server listens on.
  const std::string site = "http://localhost:" + std::to_string(server.port());
  EXPECT_NE(Get(server.port(), "/article/one").body.find("<title>Один — Мой &lt;блог&gt;</title>"),
            std::string::npos);
  EXPECT_NE(Get(server.port(), "/").body.find("<link rel=\"canonical\" href=\"" + site + "/\">"),
            std::string::npos);
  pugi::xml_document doc;
  // load_string copies the text it parses, so the response may go away at the end of this
  // statement.
  ASSERT_TRUE(doc.load_string(Get(server.port(), "/rss.xml").body.c_str()));
  auto channel = doc.child("rss").child("channel");
  EXPECT_STREQ(channel.child_value("title"), "Мой <блог>");
  EXPECT_STREQ(channel.child_value("description"), "заметки");
  EXPECT_EQ(std::string(channel.child("item").child_value("link")), site + "/article/one");
  EXPECT_NE(Get(server.port(), "/robots.txt").body.find("Sitemap: " + site + "/sitemap.xml\n"),
            std::string::npos);
}

}  // namespace

// A database that goes away: the feed and the sitemap fail and are not stored,
// robots.txt needs no database; both come back with the database.
TEST(FeedsWithoutDatabase, FailuresAreNotStored) {
  // A database server of its own, because the test stops it; stopping a shared one would break
  // other tests.
  testsupport::PrivateMariaDB db("handler_feed_restart");
  db.Exec(
      "INSERT INTO article (url, publish_time, title, text, is_active) "
      "VALUES ('a', '2024-01-01 00:00:00', 'A', 'x', 1)");
  testsupport::ServerOptions o;
  std::istringstream lines(db.SettingsLines());
  // Splits each line at its first "=", so a value may hold more of them: "A=b=c" gives the key A
  // and the value "b=c". Lines without one are skipped.
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      o.settings[line.substr(0, eq)] = line.substr(eq + 1);
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();

  // No page has been asked for yet, so the cache holds no feed or sitemap that could hide the
  // failure.
  db.stop();
  for (const char* path : {"/rss.xml", "/sitemap.xml"}) {
    auto r = Get(server.port(), path);
    EXPECT_EQ(r.status, 500) << path;
    // The failure is answered with the HTML error page, so the type set for a feed or a sitemap
    // must not stick to it.
    EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8") << path;
  }
  EXPECT_EQ(Get(server.port(), "/robots.txt").status, 200);

  db.start();
  // Had the 500 above been stored, this would still get it; the title also shows that the server
  // reaches the database again without a restart.
  EXPECT_NE(Get(server.port(), "/rss.xml").body.find("<title>A</title>"), std::string::npos);
  EXPECT_NE(Get(server.port(), "/sitemap.xml").body.find("/article/a</loc>"), std::string::npos);
}

// The public pages with the real templates: headings print titles and tag names as text, and
// every link the pages print reaches its page, whatever characters the stored URL holds.
#include <gtest/gtest.h>

#include <set>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

// The suite's own database, refilled in SetUpTestSuite.
constexpr const char* kDb = "korvanta_headings";
// The stored addresses hold Cyrillic letters and spaces, which must be encoded in a link. The name
// '<b>&amp;' is plain text that looks like markup: shown correctly it becomes &lt;b&gt;&amp;amp;,
// with its ampersand escaped again. Each article has one tag of its own, so three articles lead to
// three tags.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, image, text, is_active) VALUES
 (1, 'markup', '2024-01-01 10:00:00', '<b>&amp;', '/i.png', '<p>Текст</p>', 1),
 (2, 'статья', '2024-01-02 10:00:00', 'Кириллица', '/i.png', 't', 1),
 (3, 'two words', '2024-01-03 10:00:00', 'Пробел', '/i.png', 't', 1);
INSERT INTO tag (id, tag, url) VALUES (1, '<b>&amp;', 'теги'), (2, 'Пробел', 'a b'), (3, 'Latin', 'latin');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (2, 2), (3, 3);
)sql";

class Headings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, kFixture);
    testsupport::ServerOptions o;
    o.settings = testsupport::DatabaseSettings(kDb);
    server_ = new testsupport::ServerProcess(o);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testsupport::HttpResponse Get(const std::string& path) {
    return testsupport::Get(server_->port(), path);
  }
  // Every href="/<kind>/..." that the page prints.
  static std::set<std::string> Links(const std::string& body, const std::string& kind) {
    std::set<std::string> out;
    const std::string start = "href=\"/" + kind + "/";
    for (size_t at = body.find(start); at != std::string::npos; at = body.find(start, at + 1)) {
      // Six is the length of href=" so the address begins at its slash and runs to the closing
      // quote. The set drops repeated links.
      size_t from = at + 6;
      out.insert(body.substr(from, body.find('"', from) - from));
    }
    return out;
  }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* Headings::server_ = nullptr;

TEST_F(Headings, TitlesAndTagNamesAreText) {
  auto article = Get("/article/markup");
  ASSERT_EQ(article.status, 200);
  // The title must be escaped exactly once, while the article's text below goes out as the HTML it
  // is.
  EXPECT_NE(article.body.find("<h1 class=\"page-title\">Статья<br>&lt;b&gt;&amp;amp;</h1>"),
            std::string::npos)
      << article.body;
  EXPECT_NE(article.body.find("<p>Текст</p>"), std::string::npos);  // the text is HTML
  auto tag = Get("/tag/latin");
  ASSERT_EQ(tag.status, 200);
  EXPECT_NE(tag.body.find("<h1 class=\"page-title\">Тег<br>Latin</h1>"), std::string::npos);
  // Follows the printed links rather than spelling out an encoded address; the first page with the
  // escaped heading ends the test as passed.
  for (const auto& link : Links(article.body, "tag")) {
    auto r = Get(link);
    if (r.body.find("Тег<br>&lt;b&gt;&amp;amp;</h1>") != std::string::npos) return;
  }
  ADD_FAILURE() << "no tag link shows the escaped name";
}

// Walks the site as a visitor would, from the main page to the articles and from those to their
// tags.
TEST_F(Headings, EveryPrintedLinkIsReachable) {
  std::set<std::string> articles = Links(Get("/").body, "article");
  EXPECT_EQ(articles.size(), 3u);
  std::set<std::string> tags;
  for (const auto& link : articles) {
    auto r = Get(link);
    EXPECT_EQ(r.status, 200) << link;
    // The links come as a temporary set, and merge moves its entries over without copying them.
    tags.merge(Links(r.body, "tag"));
  }
  ASSERT_EQ(tags.size(), 3u);
  for (const auto& link : tags) {
    auto r = Get(link);
    EXPECT_EQ(r.status, 200) << link;
    EXPECT_NE(r.body.find("card__title"), std::string::npos) << link;  // its article is listed
  }
  // The hex digits of an escape may be in either case, so both spellings of "статья" are accepted.
  EXPECT_TRUE(articles.contains("/article/%D1%81%D1%82%D0%B0%D1%82%D1%8C%D1%8F") ||
              articles.contains("/article/%d1%81%d1%82%d0%b0%d1%82%d1%8c%d1%8f"))
      << *articles.begin();
  // Escapes that decode to nothing stored still find nothing.
  EXPECT_EQ(Get("/tag/%D0%9D%D0%B5%D1%82").status, 404);
  // %6D is the letter m.
  EXPECT_EQ(Get("/article/%6Darkup").status, 200);  // "markup" with an escaped letter
}

}  // namespace

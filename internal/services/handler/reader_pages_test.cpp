// What readers find between articles, against the running server with the
// project's own templates: the feeds in every format (read by feedparser and
// checked against JSON Feed's rules), the archive, the articles before, after
// and related to each article, reading time and the pages' JSON-LD.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/python.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;

constexpr const char* kDb = "korvanta_reader_pages";

// Gives exactly n words in one paragraph, parted by single spaces, so the reading-time cases can
// rely on the count; n = 0 gives an empty paragraph.
std::string Words(int n) {
  std::string s = "<p>";
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("слово");
  return s + "</p>";
}

// Published in time order: old, mid, new and tie (the same time as new, a
// larger id); a draft and an article due in 2099 must appear nowhere. Tags: cpp
// on old, mid, new and both hidden ones; algo on old, mid and tie.
std::string Fixture() {
  // Article 2's title closes a script element, to try the page's JSON-LD. The pair (2, 2) is
  // inserted twice, yet the expected feeds and keywords name that tag once. The draft and the
  // future article share the tag cpp with published ones, so a missing filter would bring them
  // into feeds and related lists.
  return "INSERT INTO article (id, url, publish_time, title, image, text, preview_text, "
         "is_active) VALUES "
         "(1, 'old', '2020-01-15 10:00:00', 'Старая', '/img/old.png', '" +
         Words(400) +
         "', 'Кратко', 1),"
         "(2, 'mid', '2020-01-20 10:00:00', 'Средняя </script><script>alert(1)</script>', NULL, "
         "'<p>один&nbsp;два <b>три</b></p>', NULL, 1),"
         "(3, 'new', '2021-02-01 09:00:00', 'Новая', NULL, '" +
         Words(181) +
         "', NULL, 1),"
         "(4, 'tie', '2021-02-01 09:00:00', 'Вровень', NULL, 'текст', NULL, 1),"
         "(5, 'draft', '2021-03-01 00:00:00', 'Черновик', NULL, 'т', NULL, 0),"
         "(6, 'future', '2099-01-01 00:00:00', 'Будущая', NULL, 'т', NULL, 1);"
         "INSERT INTO tag (id, tag, url) VALUES (1, 'C++', 'cpp'), (2, 'Алгоритмы', 'algo'),"
         " (3, 'Пустой', 'empty');"
         "INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (1, 2), (2, 1), (2, 2),"
         " (2, 2), (3, 1), (4, 2), (5, 1), (6, 1);";
}

class ReaderPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the server is started, so that it is there for the new process to inherit. The
    // expected datePublished has this zone's offset, +03:00.
    setenv("TZ", "Europe/Moscow", 1);
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    testsupport::Sql(kDb, Fixture());
    testsupport::ServerOptions o;
    o.settings = testsupport::DatabaseSettings(kDb);
    o.settings["SITE_URL"] = "https://blog.example";
    server_ = new testsupport::ServerProcess(o);
    ASSERT_TRUE(server_->running()) << server_->Stderr();
  }
  static void TearDownTestSuite() { delete server_; }
  // Fetches a page and checks its status, naming the path on a mismatch. The body is returned
  // either way, and a call that cares for the status alone drops it.
  static std::string Body(const std::string& path, int status = 200) {
    auto r = Get(server_->port(), path);
    EXPECT_EQ(r.status, status) << path;
    return r.body;
  }
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* ReaderPages::server_ = nullptr;

// A feed as feedparser reads it, strictly: version, bozo, then one line per entry.
constexpr const char* kFeedReader = R"py(
import sys, feedparser
d = feedparser.parse(open(sys.argv[1], 'rb').read())
print(d.version, int(d.bozo), d.get('bozo_exception', ''))
print(d.feed.title, d.feed.link, sep='|')
for e in d.entries:
    content = e.content[0].value if e.get('content') else ''
    images = [l.href for l in e.get('links', []) if l.get('rel') == 'enclosure']
    print(e.title, e.link, e.id, e.published_parsed is not None, len(content) > 0,
          ','.join(t.term for t in e.get('tags', [])), ','.join(images), sep='|')
)py";

// JSON Feed 1.1's rules: the version URL, a title, items with id, url and
// content, dates in RFC 3339 (with an offset).
constexpr const char* kJsonFeedRules = R"py(
import sys, json, re
d = json.load(open(sys.argv[1], encoding='utf-8'))
assert d['version'] == 'https://jsonfeed.org/version/1.1', d['version']
assert d['title'] and d['home_page_url'] and d['feed_url'].endswith('/feed.json')
rfc3339 = re.compile(r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$')
for item in d['items']:
    assert isinstance(item['id'], str) and item['id'] and item['url'].startswith('https://')
    assert 'content_html' in item or 'content_text' in item
    for key in ('date_published', 'date_modified'):
        assert rfc3339.match(item[key]), item[key]
print(' '.join(i['url'].rsplit('/', 1)[1] for i in d['items']), d['items'][-1].get('image', ''))
)py";

TEST_F(ReaderPages, EveryFeedFormatReadsTheSameNewestArticles) {
  // One row per entry as kFeedReader prints it: title, link, id, whether a date was parsed,
  // whether there is content, tags, enclosures. Articles 3 and 4 have the same time, so the larger
  // id, tie, comes first. RSS and Atom must agree on these rows.
  const std::string newest =
      "Вровень|https://blog.example/article/tie|https://blog.example/article/tie|True|True|"
      "Алгоритмы|\n"
      "Новая|https://blog.example/article/new|https://blog.example/article/new|True|True|C++|\n"
      "Средняя </script><script>alert(1)</script>|https://blog.example/article/mid|"
      "https://blog.example/article/mid|True|True|C++,Алгоритмы|\n"
      "Старая|https://blog.example/article/old|https://blog.example/article/old|True|True|"
      "C++,Алгоритмы|https://blog.example/img/old.png\n";
  // The 0 says that feedparser found the feed well formed; the space after it parts it from an
  // empty exception text.
  EXPECT_EQ(testsupport::RunPython(kFeedReader, Body("/rss.xml")),
            "rss20 0 \nТальмирон|https://blog.example/\n" + newest);
  EXPECT_EQ(testsupport::RunPython(kFeedReader, Body("/atom.xml")),
            "atom10 0 \nТальмирон|https://blog.example/\n" + newest);
  // The script prints the last URL segment of the items in order, then the image of the last item,
  // which is old.
  EXPECT_EQ(testsupport::RunPython(kJsonFeedRules, Body("/feed.json")),
            "tie new mid old https://blog.example/img/old.png\n");

  auto r = Get(server_->port(), "/feed.json");
  EXPECT_EQ(r.Header("Content-Type"), "application/feed+json; charset=utf-8");
  EXPECT_EQ(Get(server_->port(), "/atom.xml").Header("Content-Type"),
            "application/atom+xml; charset=utf-8");
  // The whole text, not the preview.
  EXPECT_NE(Body("/rss.xml").find("&lt;p&gt;один&amp;nbsp;два &lt;b&gt;три&lt;/b&gt;&lt;/p&gt;"),
            std::string::npos);
}

TEST_F(ReaderPages, ATagsFeedCarriesOnlyItsArticles) {
  // The article new is absent because it has just the tag cpp. The feed's title adds the tag to
  // the site's name, and its link is the tag's page.
  EXPECT_EQ(testsupport::RunPython(kFeedReader, Body("/tag/algo/rss.xml")),
            "rss20 0 \nТальмирон: Алгоритмы|https://blog.example/tag/algo\n"
            "Вровень|https://blog.example/article/tie|https://blog.example/article/tie|True|True|"
            "Алгоритмы|\n"
            "Средняя </script><script>alert(1)</script>|https://blog.example/article/mid|"
            "https://blog.example/article/mid|True|True|C++,Алгоритмы|\n"
            "Старая|https://blog.example/article/old|https://blog.example/article/old|True|True|"
            "C++,Алгоритмы|https://blog.example/img/old.png\n");
  // A tag without articles still has a valid feed with no entries; an unknown tag, next, is a 404.
  EXPECT_EQ(testsupport::RunPython(kFeedReader, Body("/tag/empty/rss.xml")),
            "rss20 0 \nТальмирон: Пустой|https://blog.example/tag/empty\n");
  Body("/tag/nothing/rss.xml", 404);
  // The tag page names its feed; every page names the site's three.
  const std::string tag = Body("/tag/algo");
  EXPECT_NE(tag.find("<link rel=\"alternate\" type=\"application/rss+xml\" "
                     "title=\"Тальмирон: Алгоритмы\" href=\"/tag/algo/rss.xml\">"),
            std::string::npos);
  // The quote right after the site's name keeps the tag's own RSS link, titled with the tag as
  // well, from matching.
  for (const char* type : {"application/rss+xml", "application/atom+xml", "application/feed+json"})
    EXPECT_NE(tag.find(std::string("type=\"") + type + "\" title=\"Тальмирон\""), std::string::npos)
        << type;
}

TEST_F(ReaderPages, ArchiveGroupsThePublishedArticlesByMonth) {
  const std::string archive = Body("/archive");
  const std::vector<std::string> in_order = {
      "<h2 class=\"archive-year__title\" id=\"year-2021\">2021</h2>",
      "<li><a href=\"/archive/2021/02\">Февраль</a> <span class=\"archive-count\">2</span></li>",
      "<h2 class=\"archive-year__title\" id=\"year-2020\">2020</h2>",
      "<li><a href=\"/archive/2020/01\">Январь</a> <span class=\"archive-count\">2</span></li>"};
  // The position is carried from one part to the next, so the parts must be found in this order:
  // the newer year first, its month beneath it.
  size_t at = 0;
  for (const auto& part : in_order) {
    at = archive.find(part, at);
    ASSERT_NE(at, std::string::npos) << part << "\n" << archive;
  }
  EXPECT_EQ(archive.find("2099"), std::string::npos);
  EXPECT_EQ(archive.find("/archive/2021/03"), std::string::npos) << "a draft's month";

  const std::string month = Body("/archive/2021/02");
  const size_t tie = month.find("<a href=\"/article/tie\">Вровень</a>");
  const size_t nw = month.find("<a href=\"/article/new\">Новая</a>");
  ASSERT_NE(tie, std::string::npos);
  ASSERT_NE(nw, std::string::npos);
  EXPECT_LT(tie, nw) << "newest first, ties by id";
  // The link goes to the nearest earlier month that has articles, passing over the empty ones from
  // January 2021 back to February 2020.
  EXPECT_NE(month.find("<a href=\"/archive/2020/01\" rel=\"prev\">← Январь 2020</a>"),
            std::string::npos);
  EXPECT_EQ(Body("/archive/2020/1"), Body("/archive/2020/01"));
  // The first two months hold nothing but the draft or the future article; the rest name no valid
  // month or year: out of range, not a number, a three-digit year, a negative month.
  for (const char* missing :
       {"/archive/2021/03", "/archive/2099/01", "/archive/2020/13", "/archive/2020/00",
        "/archive/x/01", "/archive/999/01", "/archive/2020/-1"})
    Body(missing, 404);
  EXPECT_NE(Body("/").find("<a href=\"/archive\">Архив</a>"), std::string::npos);
}

// The links of an article page to its neighbours in time and its related articles.
TEST_F(ReaderPages, NeighboursAtTheEndsOfTheListAndRelatedByTags) {
  // Related articles come by the number of shared tags, then by time, newest first, then by id.
  // For mid, old shares both tags and leads although it is the oldest; tie and new share one. For
  // new, tie is missing because the two have no tag in common.
  struct Case {
    const char* url;
    std::string older, newer;  // "" where the page has no such link
    std::vector<std::string> related;
  } cases[] = {
      {"old", "", "mid", {"mid", "tie", "new"}},  // mid shares two tags; then the newest
      {"mid", "old", "new", {"old", "tie", "new"}},
      {"new", "mid", "tie", {"mid", "old"}},  // a tie in time is ordered by id
      {"tie", "new", "", {"mid", "old"}},     // the article due in 2099 is no neighbour
  };
  for (const auto& c : cases) {
    const std::string page = Body(std::string("/article/") + c.url);
    // Finds the link by its rel and steps back to the article address before it, so href has to
    // precede rel in the tag. The 15 is the length of the searched prefix, after which the url
    // starts.
    auto link = [&](const char* rel) -> std::string {
      std::string marker = std::string("rel=\"") + rel + "\"";
      size_t at = page.find(marker);
      if (at == std::string::npos) return "";
      size_t href = page.rfind("href=\"/article/", at);
      size_t start = href + 15;
      return page.substr(start, page.find('"', start) - start);
    };
    EXPECT_EQ(link("prev"), c.older) << c.url;
    EXPECT_EQ(link("next"), c.newer) << c.url;
    std::vector<std::string> related;
    // Links are taken up to the end of this list, so others further down do not count. Without a
    // list both searches give npos and related stays empty.
    size_t at = page.find("<ul class=\"related__list\">");
    size_t end = page.find("</ul>", at);
    while (at != std::string::npos &&
           (at = page.find("<li><a href=\"/article/", at)) != std::string::npos && at < end) {
      at += 22;
      related.push_back(page.substr(at, page.find('"', at) - at));
    }
    EXPECT_EQ(related, c.related) << c.url;
  }
}

TEST_F(ReaderPages, ReadingTimeOfCardsAndArticlePages) {
  // The counts fit 180 words a minute rounded up: 400 / 180 = 2.2 gives 3, and 181, one word over
  // a full minute, gives 2.
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"old", "3 мин чтения"},  // 400 words
      {"new", "2 мин чтения"},  // 181 words
      {"mid", "1 мин чтения"},  // three words; markup and references are no words
      {"tie", "1 мин чтения"},
  };
  const std::string main = Body("/");
  for (const auto& c : cases) {
    const std::string p = "<p class=\"reading-time\">" + std::string(c.want) + "</p>";
    EXPECT_NE(Body(std::string("/article/") + c.url).find(p), std::string::npos) << c.url;
    size_t card = main.find("href=\"/article/" + std::string(c.url) + "\">");
    ASSERT_NE(card, std::string::npos) << c.url;
    // Equal positions mean that the first reading time after this article's link is the wanted
    // one, not that of a later card.
    EXPECT_EQ(main.find("<p class=\"reading-time\">", card), main.find(p, card)) << c.url;
  }
}

// The JSON-LD block of a page, parsed: the text between its tags must be JSON.
boost::json::value StructuredData(const std::string& page) {
  const std::string open = "<script type=\"application/ld+json\">";
  size_t start = page.find(open);
  EXPECT_NE(start, std::string::npos);
  // The caller gets a null value when the page has no block; an ASSERT above could not be used in
  // a function that returns a value.
  if (start == std::string::npos) return {};
  start += open.size();
  boost::system::error_code ec;
  // The block ends at the first closing script tag, as in a browser. A title that put one there
  // unescaped would cut the JSON short, and parse would fail.
  const std::string text = page.substr(start, page.find("</script>", start) - start);
  auto v = boost::json::parse(text, ec);
  EXPECT_FALSE(ec) << ec.message() << "\n" << text;
  return v;
}

TEST_F(ReaderPages, StructuredDataIsJsonThatATitleCannotEnd) {
  auto article = StructuredData(Body("/article/mid"));
  ASSERT_TRUE(article.is_object());
  const auto& graph = article.at("@graph").as_array();
  ASSERT_EQ(graph.size(), 2u);
  const auto& posting = graph[0].as_object();
  EXPECT_EQ(posting.at("@type"), "BlogPosting");
  // The parsed headline is the stored title unchanged, so whatever escaping the page uses has to
  // be undone by JSON parsing.
  EXPECT_EQ(posting.at("headline"), "Средняя </script><script>alert(1)</script>");
  EXPECT_EQ(posting.at("url"), "https://blog.example/article/mid");
  // The stored time has no zone; it is taken as local time in the TZ set by SetUpTestSuite.
  EXPECT_EQ(posting.at("datePublished"), "2020-01-20T10:00:00+03:00");
  EXPECT_EQ(posting.at("keywords"), "C++, Алгоритмы");
  EXPECT_EQ(graph[1].at("@type"), "BreadcrumbList");
  EXPECT_EQ(graph[1].at("itemListElement").as_array().size(), 2u);
  EXPECT_EQ(StructuredData(Body("/article/old")).at("@graph").as_array()[0].at("image"),
            "https://blog.example/img/old.png");

  auto site = StructuredData(Body("/"));
  EXPECT_EQ(site.at("@type"), "WebSite");
  EXPECT_EQ(site.at("potentialAction").at("@type"), "SearchAction");
  // The braces must come out as they are, since a search engine replaces the placeholder with the
  // query.
  EXPECT_EQ(site.at("potentialAction").at("target").at("urlTemplate"),
            "https://blog.example/search?q={search_term_string}");
}

}  // namespace

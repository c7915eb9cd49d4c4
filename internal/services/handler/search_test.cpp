// The search page against the running server and the harness's MariaDB, with
// the real templates: the index filled by `korvanta -reindex` and kept by the
// administration's changes.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;
using testsupport::UrlEncode;

constexpr const char* kDb = "korvanta_search";
// Articles 3 and 4 hold the searched word but must stay hidden, one inactive and the other dated
// 2999. Article 5 puts words into an attribute, a comment and a script, where a search must not
// find them, and the tag's name has characters that need escaping. The expected sets in the tests
// below depend on these exact words.
constexpr const char* kFixture = R"sql(
INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES
 (1, 'shablony', '2021-01-01 10:00:00', 'Шаблоны в C++', '<p>Шаблоны и <b>шаблонами</b> пишут обобщённый код. Ёжик в тумане.</p>', 1),
 (2, 'chistyi-kod', '2021-02-01 10:00:00', 'Чистый код', '<p>Код должен быть чистый. Чистый код читают люди.</p>', 1),
 (3, 'draft', '2021-03-01 10:00:00', 'Черновик шаблона', '<p>шаблон черновика</p>', 0),
 (4, 'future', '2999-01-01 10:00:00', 'Будущее', '<p>шаблон из будущего</p>', 1),
 (5, 'html', '2021-04-01 10:00:00', 'Разметка', '<p class="шаблон">Текст &lt;script&gt;alert(1)&lt;/script&gt; &amp; шаблон<!-- скрытоеслово --></p><script>var невидимка;</script>', 1),
 (6, 'english', '2021-05-01 10:00:00', 'Running templates', '<p>He runs the templates; the templating engine.</p>', 1);
INSERT INTO tag (id, tag, url) VALUES (1, 'C++ & <шаблоны>', 'cpp');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1);
)sql";

// Contains a colon, which Basic authentication also puts between user and password, so logging in
// works only if the server splits at the first one.
const std::string kAdmin = "pa:ss";

// An article form for the administration's add and edit pages.
std::string ArticleForm(const std::string& url, const std::string& title, const std::string& text,
                        bool active = true) {
  // A draft leaves is_active out altogether, as a browser does with an unticked checkbox. The
  // publish time is a fixed day in the past, so an active article is public at once.
  return "url=" + UrlEncode(url) + "&title=" + UrlEncode(title) + "&text=" + UrlEncode(text) +
         "&image=%2Fimg%2F1.png&preview_text=&meta_keywords=&meta_description=" +
         (active ? "&is_active=on" : "") + "&publish_time=2022-06-01";
}

// The URLs of the results in the order shown.
std::vector<std::string> Found(const std::string& body) {
  // Matches only the title link of a result, so article links elsewhere on the page are not taken
  // for hits. The iterator keeps a pointer to the regex, which therefore has to outlive the loop.
  static const std::regex link("class=\"search-result__title\"><a href=\"/article/([^\"]+)\"");
  std::vector<std::string> urls;
  for (std::sregex_iterator it(body.begin(), body.end(), link), end; it != end; ++it)
    urls.push_back((*it)[1]);
  return urls;
}

// Encodes the query alone, so callers can append further parameters such as "&page=2".
std::string SearchPath(const std::string& q) { return "/search?q=" + UrlEncode(q); }

// The server and the reindex run both start from these settings and so work on the same database.
testsupport::ServerOptions Options(const std::string& db) {
  testsupport::ServerOptions o;
  o.settings = testsupport::DatabaseSettings(db);
  o.settings["ADMIN_USER"] = "admin";
  o.settings["ADMIN_PASSWORD"] = kAdmin;
  return o;
}

// Runs `korvanta -reindex` on the database and gives what it printed.
std::string Reindex(const std::string& db) {
  auto o = Options(db);
  o.args = {"-reindex"};
  // This run does its work and exits, so there is no port to wait for.
  o.wait_for_port = false;
  testsupport::ServerProcess reindex(o);
  // Waiting for the exit first makes sure the output is complete when it is read below.
  EXPECT_EQ(reindex.Wait(), 0) << reindex.Stderr();
  return reindex.Stdout();
}

// The tests share one database and one server, started once for the suite. A test that changes
// articles alters what the later ones find, so it has to come after those that rely on the
// fixture.
class SearchPage : public ::testing::Test {
 protected:
  // The order matters: the rows are written straight into the tables, past the administration that
  // keeps the index, so Reindex has to run after them and before the first search.
  static void SetUpTestSuite() {
    testsupport::FreshDatabase(kDb, testsupport::Servers::kSingle);
    std::string sql = kFixture;
    // Twenty-five equally relevant articles, a day apart, for the pages of results.
    for (int i = 1; i <= 25; ++i) {
      char day[32];
      std::snprintf(day, sizeof day, "2020-01-%02d 12:00:00", i);
      // The ids 101 to 125 stay clear of the fixture's 1 to 6, and with i at most 25 each day is a
      // real January date.
      sql += "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES (" +
             std::to_string(100 + i) + ", 'page-" + std::to_string(i) + "', '" + day +
             "', 'Листание', '<p>Пагинация страниц</p>', 1);";
    }
    testsupport::Sql(kDb, sql);
    // 6 articles of the fixture plus the 25 made above. The draft and the future article are
    // counted here too, so it is the search that has to leave them out.
    EXPECT_EQ(Reindex(kDb), "Проиндексировано статей: 31\n");
    server_ = new testsupport::ServerProcess(Options(kDb));
    ASSERT_TRUE(server_->running()) << server_->Stderr();
  }
  static void TearDownTestSuite() { delete server_; }
  static int port() { return server_->port(); }
  // Static because the test framework makes a new fixture object for each test, while the server
  // has to last for the suite.
  static testsupport::ServerProcess* server_;
};
testsupport::ServerProcess* SearchPage::server_ = nullptr;

// Each case names the exact set of articles for a query, so an extra result fails as much as a
// missing one. Order is not compared here; TwentyAPageNewestFirst checks it.
TEST_F(SearchPage, FindsWhatAReaderSees) {
  using Urls = std::set<std::string>;
  struct Case {
    const char* name;
    std::string q;
    Urls found;
  };
  // Several cases depend on where words stand in the fixture. "код код", for example, could match
  // only across a border: the title of article 2 ends with the word and its text begins with it.
  const Case cases[] = {
      {"a form of a Russian word", "шаблоны", {"shablony", "html"}},
      {"another form", "шаблонами", {"shablony", "html"}},
      {"case does not matter", "ШАБЛОН", {"shablony", "html"}},
      {"ё read as е", "ежик", {"shablony"}},
      {"е found by ё", "Ёжик", {"shablony"}},
      {"an English plural", "template", {"english"}},
      {"an English -ing form", "templating", {"english"}},
      {"an English verb", "run", {"english"}},
      {"a stopword of the default parser", "the", {"english"}},
      {"a one-letter word", "и", {"shablony"}},
      {"every word must be there", "шаблон ежик", {"shablony"}},
      {"a phrase in order", "\"чистый код\"", {"chistyi-kod"}},
      {"a phrase out of order", "\"код люди\"", {}},
      {"punctuation joins a phrase", "код-читают", {"chistyi-kod"}},
      {"a joined phrase in order", "читают-код", {}},
      {"a phrase does not run from the title into the text", "\"код код\"", {}},
      {"a longer phrase", "\"чистый код читают\"", {"chistyi-kod"}},
      {"a word excluded", "шаблоны -ёжик", {"html"}},
      {"a phrase excluded", "код -\"чистый код\"", {"shablony"}},
      {"exclusions alone", "-ёжик", {}},
      {"character references are text", "alert", {"html"}},
      {"the name of a reference is not", "amp", {}},
      {"attributes are not text", "class", {}},
      {"comments are not text", "скрытоеслово", {}},
      {"scripts are not text", "невидимка", {}},
      {"drafts never appear", "черновика", {}},
      {"nor articles published later", "будущего", {}},
  };
  for (const Case& c : cases) {
    auto r = Get(port(), SearchPath(c.q));
    ASSERT_EQ(r.status, 200) << c.name << server_->Stderr();
    auto found = Found(r.body);
    EXPECT_EQ(Urls(found.begin(), found.end()), c.found) << c.name;
    // A page without result links could also be the bare form, so the message is needed to show
    // that a search really ran.
    if (c.found.empty()) EXPECT_NE(r.body.find("ничего не найдено"), std::string::npos) << c.name;
  }
}

TEST_F(SearchPage, ResultShowsTitleDateTagsAndAnEscapedSnippet) {
  auto r = Get(port(), SearchPath("шаблоны"));
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<title>Поиск: шаблоны — Тальмирон</title>"), std::string::npos);
  EXPECT_NE(r.body.find("<meta name=\"robots\" content=\"noindex\">"), std::string::npos);
  EXPECT_NE(r.body.find("value=\"шаблоны\""), std::string::npos);
  // The same two articles as in the first case above: the draft and the future article must be
  // missing from the total as well as from the list.
  EXPECT_NE(r.body.find("Найдено статей: 2"), std::string::npos);
  EXPECT_NE(r.body.find("<a href=\"/article/shablony\">Шаблоны в C++</a>"), std::string::npos);
  EXPECT_NE(r.body.find("1 января 2021"), std::string::npos);
  // The tag's name is stored with a raw ampersand and angle brackets and has to arrive escaped.
  EXPECT_NE(r.body.find("href=\"/tag/cpp\" rel=\"tag\">C++ &amp; &lt;шаблоны&gt;</a>"),
            std::string::npos);
  // Both forms of the word are marked although the query has only one of them.
  EXPECT_NE(r.body.find("<mark>Шаблоны</mark> и <mark>шаблонами</mark> пишут"), std::string::npos);
  // The text of the article holds "<script>" and "&" as text: they print as text.
  EXPECT_NE(r.body.find("Текст &lt;script&gt;alert(1)&lt;/script&gt; &amp; <mark>шаблон</mark>"),
            std::string::npos)
      << r.body;
  // A match here would mean that text decoded from the article was printed as live markup.
  EXPECT_EQ(r.body.find("<script>alert"), std::string::npos);
}

TEST_F(SearchPage, EmptyQueryShowsTheFormAlone) {
  // No parameter, an empty one, spaces alone and punctuation alone all have to end as a query
  // without parts, which the handler answers with the form.
  for (const char* path : {"/search", "/search?q=", "/search?q=%20%20", "/search?q=..."}) {
    auto r = Get(port(), path);
    ASSERT_EQ(r.status, 200) << path;
    EXPECT_NE(r.body.find("<form class=\"search-form\""), std::string::npos) << path;
    // Together with the next check this tells a page that was not searched from a search with no
    // hits.
    EXPECT_EQ(r.body.find("search-result"), std::string::npos) << path;
    EXPECT_EQ(r.body.find("ничего не найдено"), std::string::npos) << path;
  }
  auto r = Get(port(), "/search");
  EXPECT_NE(r.body.find("<title>Поиск — Тальмирон</title>"), std::string::npos);
  // Only BuildResults sets the noindex key, so the form alone stays open to indexing.
  EXPECT_EQ(r.body.find("noindex"), std::string::npos);
}

TEST_F(SearchPage, TwentyAPageNewestFirst) {
  auto first = Get(port(), SearchPath("пагинация"));
  ASSERT_EQ(first.status, 200);
  std::vector<std::string> want;
  // page-25 down to page-6 fill the twenty places of the first page, which leaves page-5 to page-1
  // for the second.
  for (int i = 25; i > 5; --i) want.push_back("page-" + std::to_string(i));
  EXPECT_EQ(Found(first.body), want);
  EXPECT_NE(first.body.find("Найдено статей: 25"), std::string::npos);
  // The link has to carry the query percent-encoded as UTF-8, with the ampersand before the page
  // number escaped for HTML.
  EXPECT_NE(
      first.body.find("href=\"/search?q=%D0%BF%D0%B0%D0%B3%D0%B8%D0%BD%D0%B0%D1%86%D0%B8%D1%8F"
                      "&amp;page=2\" rel=\"next\""),
      std::string::npos)
      << first.body;

  auto second = Get(port(), SearchPath("пагинация") + "&page=2");
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(Found(second.body),
            (std::vector<std::string>{"page-5", "page-4", "page-3", "page-2", "page-1"}));
  // (2 - 1) * 20 + 1 = 21, so the numbering goes on where the first page stopped.
  EXPECT_NE(second.body.find("<ol class=\"search-results\" start=\"21\">"), std::string::npos);
  EXPECT_NE(second.body.find("rel=\"prev\""), std::string::npos);
  // Page 3 is a valid number but has no hits; the other four are turned down by PageNumber before
  // any search.
  for (const char* page : {"3", "0", "-1", "x", "99999999999"})
    EXPECT_EQ(Get(port(), SearchPath("пагинация") + "&page=" + page).status, 404) << page;
}

TEST_F(SearchPage, AHugeQueryIsCut) {
  // 10,000 characters do not fit the request head (4 KB): refused before any search.
  std::string huge;
  while (huge.size() < 10000 * 2) huge += "шаблон ";
  EXPECT_EQ(Get(port(), SearchPath(huge)).status, 431);
  // The longest query a request carries is cut at 200 characters and 10 words.
  std::string letters(3500, 'a'), words;
  // The first ten words with their spaces come to 39 characters, well below 200, so this query
  // meets the word limit alone, as the letters meet the length limit alone.
  for (int i = 0; i < 600; ++i) words += "the ";
  auto r = Get(port(), SearchPath(letters));
  ASSERT_EQ(r.status, 200);
  // The closing quote right after the 200th letter shows that the cut is exact.
  EXPECT_NE(r.body.find("value=\"" + std::string(200, 'a') + "\""), std::string::npos);
  r = Get(port(), SearchPath(words));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(Found(r.body), std::vector<std::string>{"english"});
  EXPECT_NE(r.body.find("value=\"the the the the the the the the the the\""), std::string::npos);
}

TEST_F(SearchPage, EveryPageLinksTheSearch) {
  // The list includes an address that does not exist, because the error page must offer the search
  // too; the status is therefore not checked.
  for (const char* path : {"/", "/article/shablony", "/tag/cpp", "/no/such/page", "/search"}) {
    auto r = Get(port(), path);
    EXPECT_NE(r.body.find("<form class=\"site-search\" action=\"/search\" method=\"get\""),
              std::string::npos)
        << path;
    EXPECT_NE(r.body.find("<link rel=\"search\" type=\"application/opensearchdescription+xml\""),
              std::string::npos)
        << path;
  }
  auto os = Get(port(), "/opensearch.xml");
  ASSERT_EQ(os.status, 200);
  EXPECT_EQ(os.Header("Content-Type"), "application/opensearchdescription+xml");
  EXPECT_NE(os.body.find("<ShortName>Тальмирон</ShortName>"), std::string::npos);
  // The braces are OpenSearch's placeholder, which the browser replaces with the words typed, so
  // they must arrive unencoded.
  EXPECT_NE(os.body.find("template=\"http://localhost:" + std::to_string(port()) +
                         "/search?q={searchTerms}\""),
            std::string::npos)
      << os.body;
}

// Runs last in this suite: it changes the data.
TEST_F(SearchPage, ZChangesReachTheIndexAndEmptyCachedResults) {
  const auto auth = testsupport::BasicAuth("admin", kAdmin);
  ASSERT_TRUE(Found(Get(port(), SearchPath("новинка")).body).empty());
  // Leaves this result in the cache. The same query is asked again after the edit and must then
  // find nothing, which fails if the edit keeps the cached page.
  ASSERT_EQ(Found(Get(port(), SearchPath("\"чистый код\"")).body).size(), 1u);

  auto added =
      testsupport::PostForm(port(), "/admin/article/add",
                            ArticleForm("novaya", "Новинка", "<p>Свежий текст</p>"), {auth});
  ASSERT_EQ(added.status, 302) << added.body;
  // Another form of the word than in the first query, so it has a cache key of its own and the
  // answer comes from the index.
  EXPECT_EQ(Found(Get(port(), SearchPath("новинки")).body), std::vector<std::string>{"novaya"});

  auto edited =
      testsupport::PostForm(port(), "/admin/article/edit/2",
                            ArticleForm("chistyi-kod", "Грязный код", "<p>Иначе</p>"), {auth});
  ASSERT_EQ(edited.status, 302) << edited.body;
  EXPECT_TRUE(Found(Get(port(), SearchPath("\"чистый код\"")).body).empty());
  EXPECT_EQ(Found(Get(port(), SearchPath("грязного")).body),
            std::vector<std::string>{"chistyi-kod"});

  // Made a draft again: gone from the results, back when published.
  for (bool active : {false, true}) {
    ASSERT_EQ(testsupport::PostForm(
                  port(), "/admin/article/edit/2",
                  ArticleForm("chistyi-kod", "Грязный код", "<p>Иначе</p>", active), {auth})
                  .status,
              302);
    // The same query in both rounds and just before them, so each round also shows that the edit
    // dropped the page cached earlier.
    EXPECT_EQ(Found(Get(port(), SearchPath("грязного")).body).size(), active ? 1u : 0u) << active;
  }

  ASSERT_EQ(testsupport::PostForm(port(), "/admin/article/delete/2", "", {auth}).status, 302);
  EXPECT_TRUE(Found(Get(port(), SearchPath("грязного")).body).empty());
  // An empty result could come from the missing article alone; the count shows that its row in the
  // index is gone as well.
  EXPECT_EQ(testsupport::SqlValue(kDb, "SELECT COUNT(*) FROM article_search WHERE article_id = 2"),
            "0");
}

TEST(SearchLimit, MissesPerClientGet429) {
  const std::string db = "korvanta_search_limit";
  // No articles are added: only the statuses matter here, and a search that finds nothing still
  // answers 200.
  testsupport::FreshDatabase(db);
  auto o = Options(db);
  o.settings["SEARCH_MAX_PER_MINUTE"] = "3";
  // The test connects from loopback, so loopback is listed as a proxy to let X-Forwarded-For name
  // the client. Otherwise all requests would share one count.
  o.settings["TRUSTED_PROXIES"] = "127.0.0.1";
  testsupport::ServerProcess server(o);
  ASSERT_TRUE(server.running()) << server.Stderr();
  auto from = [&](const std::string& client, const std::string& q) {
    return Get(server.port(), SearchPath(q), {{"X-Forwarded-For", client}});
  };
  // Three different queries, because a repeated one would come from the cache and not count.
  for (const char* q : {"раз", "два", "три"}) EXPECT_EQ(from("203.0.113.5", q).status, 200) << q;
  auto refused = from("203.0.113.5", "четыре");
  EXPECT_EQ(refused.status, 429);
  const int wait = std::atoi(refused.Header("Retry-After").c_str());
  EXPECT_GE(wait, 1);
  // The window is one minute long, so the wait cannot be longer than 60 seconds.
  EXPECT_LE(wait, 60);
  struct Case {
    const char* name;
    std::string client, q;
    int status;
  };
  // The cases run in order and build on each other. Three hosts of one /64 use up its three
  // searches, so the fourth is refused although it has not searched before. A refused query leaves
  // nothing in the cache, so the next /64 asking the same thing makes a real search.
  const Case cases[] = {
      {"a cached result is still served", "203.0.113.5", "два", 200},
      {"the form alone is no search", "203.0.113.5", "", 200},
      {"another address searches", "198.51.100.7", "четыре", 200},
      {"an IPv6 client counts by its /64", "2001:db8:1:2::1", "пять", 200},
      {"", "2001:db8:1:2::2", "шесть", 200},
      {"", "2001:db8:1:2:ffff::3", "семь", 200},
      {"the same /64 is held off", "2001:db8:1:2::4", "восемь", 429},
      {"the next /64 is not", "2001:db8:1:3::1", "восемь", 200},
  };
  // The client is printed as well because some cases have no name.
  for (const Case& c : cases) EXPECT_EQ(from(c.client, c.q).status, c.status) << c.name << c.client;
}

TEST(SearchInstances, AnArticleAddedOnOneIsFoundOnTheOther) {
  const std::string db = "korvanta_search_instances";
  testsupport::FreshDatabase(db);
  // Two servers on one database: an article added through one has to displace the result already
  // cached by the other.
  testsupport::ServerProcess a(Options(db)), b(Options(db));
  ASSERT_TRUE(a.running()) << a.Stderr();
  ASSERT_TRUE(b.running()) << b.Stderr();
  const std::string path = SearchPath("распределённые");
  ASSERT_TRUE(Found(Get(b.port(), path).body).empty());  // b has the empty result cached
  auto added =
      testsupport::PostForm(a.port(), "/admin/article/add",
                            ArticleForm("dva", "Два сервера", "<p>Распределённый поиск</p>"),
                            {testsupport::BasicAuth("admin", kAdmin)});
  ASSERT_EQ(added.status, 302) << added.body;
  // The instance that made the change must show it at once, without the waiting allowed to the
  // other one below.
  EXPECT_EQ(Found(Get(a.port(), path).body), std::vector<std::string>{"dva"});
  auto changed = std::chrono::steady_clock::now();
  // The other instance may learn of the change with a delay, so it is asked every 50 ms for up to
  // five seconds. The loop only waits; the check after it decides.
  while (Found(Get(b.port(), path).body).empty() &&
         std::chrono::steady_clock::now() - changed < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Found(Get(b.port(), path).body), std::vector<std::string>{"dva"});
}

}  // namespace

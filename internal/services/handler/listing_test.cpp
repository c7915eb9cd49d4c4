// The long lists of the public pages against the whole server built in this process over
// the harness's database: pages of ARTICLES_PER_PAGE, scheduled articles under a clock the
// test sets, and the sitemap index with a bound lowered to a few addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "internal/app/app.h"
#include "internal/repositories/published.h"
#include "internal/services/config/engine.h"
#include "internal/services/handler/sitemap.h"
#include "platform/http/server.h"
#include "test/server/database.h"
#include "test/server/http_client.h"
#include "test/server/server_process.h"

namespace {

using testsupport::Get;

// Time as the test sets it. The test's thread writes it while the server's threads read it, hence
// the atomic. The app goes on reading the clock it was given, so the clock has to outlive it: each
// test declares it before the server.
class FixedClock final : public platform::templates::Clock {
 public:
  std::time_t Now() const override { return now.load(); }
  std::atomic<std::time_t> now{0};
};

// The app over database db with the settings given, served on a port of its own; the
// working folder becomes cmd/app of the source tree, where the app finds its files.
class InProcess {
 public:
  // Writes the settings to a file, starts the app with that file and then its web server. On a
  // failure port_ stays 0, so a test must check port() before it goes on.
  InProcess(const std::string& db, const platform::templates::Clock& clock,
            std::map<std::string, std::string> settings = {}) {
    const std::string source = std::getenv("KORVANTA_SOURCE_DIR");
    // The working folder belongs to the whole process, not to this object, and it is not set back
    // afterwards.
    EXPECT_EQ(chdir((source + "/cmd/app").c_str()), 0);
    // Named after the database, so tests with databases of their own don't overwrite each other's
    // settings.
    settings_ = std::filesystem::temp_directory_path() / ("korvanta_" + db + ".env");
    std::ofstream out(settings_);
    for (const auto& [k, v] : testsupport::DatabaseSettings(db)) out << k << "=" << v << "\n";
    for (const auto& [k, v] : settings) out << k << "=" << v << "\n";
    // Flushes the buffered lines; the app reads the file in Init below.
    out.close();
    std::string flag = "--config=" + settings_.string();
    // The view points into flag, which therefore has to live through the call to Init.
    std::string_view args[] = {flag};
    auto app = app::Init(args, clock);
    EXPECT_TRUE(app.ok()) << app.error().text();
    // A constructor can't use the ASSERT macros, so it reports the error and leaves early with
    // app_ empty.
    if (!app.ok()) return;
    app_ = std::move(app).value();
    auto port = app_->GetWebServer().StartForTest();
    EXPECT_TRUE(port.ok());
    if (port.ok()) port_ = *port;
  }
  ~InProcess() {
    // app_ is empty when Init failed. Otherwise the server stops first, before the app it serves
    // is destroyed with the members.
    if (app_) app_->GetWebServer().Stop();
    std::filesystem::remove(settings_);
  }
  int port() const { return port_; }
  // Valid only after a successful start, that is when port() is not 0.
  app::App& app() { return *app_; }

 private:
  std::filesystem::path settings_;
  std::unique_ptr<app::App> app_;
  int port_ = 0;
};

// The search goes on one byte after each hit, so overlapping ones count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

bool Has(const std::string& s, const std::string& what) {
  return s.find(what) != std::string::npos;
}

// 45 published articles an hour apart (a45 the newest), every second one tagged; a draft.
constexpr const char* kPaged = R"sql(
INSERT INTO tag (id, tag, url) VALUES (1, 'Чётные', 'even');
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active)
  SELECT seq, CONCAT('a', seq), '2024-01-01 00:00:00' + INTERVAL seq HOUR, CONCAT('Статья ', seq),
         'текст', 'превью', 1 FROM seq_1_to_45;
INSERT INTO article (id, url, publish_time, title, text, is_active)
  VALUES (46, 'draft', '2024-06-01 00:00:00', 'Черновик', 'текст', 0);
INSERT INTO article_tag (article_id, tag_id) SELECT seq, 1 FROM seq_1_to_46 WHERE seq % 2 = 0;
)sql";

TEST(Listing, PagesOfTheMainAndTagPages) {
  const std::string db = "korvanta_listing_pages";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kPaged);
  FixedClock clock;
  // The real time, which lies after all the fixture's dates, so nothing here counts as scheduled.
  clock.now = std::time(nullptr);
  // With 20 a page the 45 articles make pages of 20, 20 and 5, and the 22 published ones with a
  // tag make 20 and 2. The draft, number 46, is tagged as well and must not be counted.
  InProcess server(db, clock, {{"ARTICLES_PER_PAGE", "20"}, {"SITE_URL", "https://blog.example"}});
  ASSERT_NE(server.port(), 0);

  // The cases that expect 404 give only the path and the status; the other members are then null
  // or zero, and the loop must not touch them.
  struct Case {
    const char* path;
    int status;
    const char* first;  // the newest article on the page
    size_t cards;
    const char* prev;  // "" for none
    const char* next;
    const char* canonical;
  };
  // Page 2 begins at a25, twenty below a45. The link back from it is "/" and not "/?page=1", since
  // page 1 has no second address. A number is accepted only in its plain form, so "02" is not
  // found, and neither is one too long for an integer. "/tag/EVEN" works, but its links name the
  // stored spelling.
  for (const Case& c : {
           Case{"/", 200, "a45", 20, "", "/?page=2", "/"},
           Case{"/?page=2", 200, "a25", 20, "/", "/?page=3", "/?page=2"},
           Case{"/?page=3", 200, "a5", 5, "/?page=2", "", "/?page=3"},
           Case{"/?page=4", 404},
           Case{"/?page=1", 404},  // page 1 has the bare address only
           Case{"/?page=0", 404},
           Case{"/?page=02", 404},
           Case{"/?page=-1", 404},
           Case{"/?page=x", 404},
           Case{"/?page=99999999999999999999", 404},
           Case{"/tag/even", 200, "a44", 20, "", "/tag/even?page=2", "/tag/even"},
           Case{"/tag/even?page=2", 200, "a4", 2, "/tag/even", "", "/tag/even?page=2"},
           Case{"/tag/even?page=3", 404},
           Case{"/tag/EVEN?page=2", 200, "a4", 2, "/tag/even", "", "/tag/even?page=2"},
       }) {
    auto r = Get(server.port(), c.path);
    ASSERT_EQ(r.status, c.status) << c.path;
    if (c.status != 200) continue;
    const std::string& b = r.body;
    EXPECT_EQ(Count(b, "<article class=\"card\""), c.cards) << c.path;
    const std::string card = "<h2 class=\"card__title\"><a href=\"/article/";
    auto first = b.find(card);
    ASSERT_NE(first, std::string::npos) << c.path;
    // One character more than the name is compared, the closing quote; without it "a4" would also
    // match "a44".
    EXPECT_EQ(b.substr(first + card.size(), std::string(c.first).size() + 1),
              std::string(c.first) + "\"")
        << c.path;
    EXPECT_FALSE(Has(b, "/article/draft")) << c.path;
    const std::string site = "https://blog.example";
    EXPECT_TRUE(Has(b, "<link rel=\"canonical\" href=\"" + site + c.canonical + "\">")) << c.path;
    // Each neighbour is looked for twice: as an absolute address in the head and as a path in the
    // page's own navigation.
    for (auto [rel, href] : {std::pair{"prev", c.prev}, std::pair{"next", c.next}}) {
      std::string head = "<link rel=\"" + std::string(rel) + "\" href=\"" + site + href + "\">";
      std::string body = "rel=\"" + std::string(rel) + "\" href=\"" + href + "\"";
      EXPECT_EQ(Has(b, head), *href != 0) << c.path << " " << rel;
      EXPECT_EQ(Has(b, body), *href != 0) << c.path << " " << rel;
    }
  }
}

// 120 articles: every third a draft, titles "Заметка N" and every tenth "Отчёт N".
constexpr const char* kAdminList = R"sql(
INSERT INTO article (id, url, publish_time, title, text, is_active)
  SELECT seq, CONCAT('n', seq), '2024-01-01 00:00:00' + INTERVAL seq HOUR,
         CONCAT(IF(seq % 10 = 0, 'Отчёт ', 'Заметка '), seq), 'текст', seq % 3 <> 0
  FROM seq_1_to_120;
)sql";

TEST(Listing, TheAdministrationListPagesFiltersAndIsReturnedTo) {
  const std::string db = "korvanta_listing_admin";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kAdminList);
  FixedClock clock;
  // The articles are all in the past, so the state of a row depends on is_active alone.
  clock.now = std::time(nullptr);
  InProcess server(db, clock, {{"ADMIN_USER", "admin"}, {"ADMIN_PASSWORD", "secret"}});
  ASSERT_NE(server.port(), 0);
  const auto auth = testsupport::BasicAuth("admin", "secret");

  // The rows expected, the start of the first edit link and the neighbouring pages.
  struct Case {
    const char* path;
    size_t rows;
    const char* first;  // the first row's edit link
    const char* prev;   // "" for none
    const char* next;
  };
  // Fifty rows a page split the 120 articles into 50, 50 and 20, so page 2 begins at 70 and page 3
  // at 20. A page past the end is empty but still answers 200, unlike the public lists. An edit
  // link carries the list's parameters as one encoded value: "page=2" becomes page%3D2, and a %D0
  // within a query becomes %25D0. In the last case 111, 114 and 117 are drafts and 110 is titled
  // "Отчёт", which leaves 11, 112, 113, 115, 116, 118 and 119.
  for (const Case& c : {
           Case{"/admin", 50, "/admin/article/edit/120", "", "/admin?page=2"},
           Case{"/admin?page=2", 50, "/admin/article/edit/70?list=page%3D2", "/admin",
                "/admin?page=3"},
           Case{"/admin?page=3", 20, "/admin/article/edit/20?list=page%3D3", "/admin?page=2", ""},
           Case{"/admin?page=4", 0, "", "/admin?page=3", ""},
           Case{"/admin?state=draft", 40, "/admin/article/edit/120?list=state%3Ddraft", "", ""},
           Case{"/admin?q=%D0%BE%D1%82%D1%87%D1%91%D1%82", 12,  // "отчёт", letter case aside
                "/admin/article/edit/"
                "120?list=q%3D%25D0%25BE%25D1%2582%25D1%2587%25D1%2591%25D1%2582",
                "", ""},
           Case{"/admin?q=%D0%97%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B0+11&state=active", 7,
                "/admin/article/edit/119?list=", "", ""},  // "Заметка", "11": 11, 112...119
       }) {
    auto r = Get(server.port(), c.path, {auth});
    ASSERT_EQ(r.status, 200) << c.path;
    // A table has a row for its head besides those of the articles; a list without articles prints
    // no table, hence 0.
    EXPECT_EQ(Count(r.body, "<tr"), c.rows ? c.rows + 1 : 0) << c.path;  // and the head's row
    // Article 1 comes up only on page 3, where its link goes on with "?list="; a link that ends
    // right after the 1 must not occur on any of these pages.
    EXPECT_FALSE(Has(r.body, "<td data-label=\"Название\"><a href=\"/admin/article/edit/1\""))
        << c.path;
    if (*c.first) {
      const std::string cell = "<td data-label=\"Название\"><a href=\"";
      auto at = r.body.find(cell);
      ASSERT_NE(at, std::string::npos) << c.path;
      // Only the beginning is compared, as long as the expected text; the last case stops at
      // "?list=" and leaves the rest open.
      EXPECT_EQ(r.body.substr(at + cell.size(), std::string(c.first).size()), c.first) << c.path;
    }
    for (auto [rel, href] : {std::pair{"prev", c.prev}, std::pair{"next", c.next}})
      EXPECT_EQ(Has(r.body, "rel=\"" + std::string(rel) + "\" href=\"" + href + "\""), *href != 0)
          << c.path << " " << rel;
  }

  // A save returns to the list it came from, rebuilt from its parameters.
  const std::string form =
      "title=%D0%97%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B0&image=%2Fimg%2Fn.png&url=n70&text=t"
      "&preview_text=&meta_keywords=&meta_description=&is_active=on&publish_time=2024-01-03";
  struct Return {
    const char* list;
    const char* location;
  };
  // The value is decoded twice: the third case gives "q=%D0%B0&state=draft&page=3" as the list and
  // then the query "а" within it. The redirect is put together from known parameters, so a list
  // that is an address has none of them and leads to plain "/admin".
  for (const Return& ret :
       {Return{"", "/admin"}, Return{"page%3D2", "/admin?page=2"},
        Return{"q%3D%25D0%25B0%26state%3Ddraft%26page%3D3", "/admin?q=%D0%B0&state=draft&page=3"},
        Return{"https%3A%2F%2Fevil.example%2F", "/admin"}}) {
    std::string target = "/admin/article/edit/70";
    // An empty list leaves the parameter out altogether, as on a link from the first page.
    if (*ret.list) target += std::string("?list=") + ret.list;
    auto r = testsupport::PostForm(server.port(), target, form, {auth});
    ASSERT_EQ(r.status, 302) << target << " " << r.body;
    EXPECT_EQ(r.Header("Location"), ret.location) << target;
  }
}

// Now is 2025-06-01 12:00:00; "soon" falls due at 12:00:30.
constexpr const char* kScheduled = R"sql(
INSERT INTO tag (id, tag, url) VALUES (1, 'Планы', 'plans');
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active) VALUES
  (1, 'old', '2025-05-01 10:00:00', 'Давняя статья', 'текст', 'превью', 1),
  (2, 'soon', '2025-06-01 12:00:30', 'Запланированная статья', 'текст', 'превью', 1),
  (3, 'draft', '2025-05-02 10:00:00', 'Черновик', 'текст', 'превью', 0);
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (2, 1), (3, 1);
)sql";

// Asks for the same pages before and after the due second while only the clock moves, so it covers
// the queries as well as the stored pages.
TEST(Listing, AScheduledArticleAppearsEverywhereWhenItFallsDue) {
  const std::string db = "korvanta_listing_scheduled";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kScheduled);
  FixedClock clock;
  // The fixture's local time text as a time_t, the form the clock gives.
  clock.now = repositories::WallClockSecond("2025-06-01 12:00:00");
  InProcess server(db, clock);
  ASSERT_NE(server.port(), 0);

  const char* title = "Запланированная статья";
  // A page and the text that must be missing from it before the second and present from it on.
  struct Page {
    const char* path;
    const char* shows;  // what the page shows once the article is due
  };
  const Page pages[] = {
      {"/", title},
      {"/tag/plans", title},
      {"/article/old", title},  // the sidebar
      {"/rss.xml", title},
      {"/sitemap.xml", "/article/soon</loc>"},
  };
  // The first round lets the server store the pages; the second asks one second before the article
  // is due, when they must still hide it.
  for (std::time_t now : {repositories::WallClockSecond("2025-06-01 12:00:00"),
                          repositories::WallClockSecond("2025-06-01 12:00:29")}) {
    clock.now = now;
    for (const Page& p : pages) {
      auto r = Get(server.port(), p.path);
      ASSERT_EQ(r.status, 200) << p.path;
      EXPECT_FALSE(Has(r.body, p.shows)) << p.path << " at " << now;
      // Shows that the page is filled, so an empty or broken one can't pass for one that hides the
      // article.
      EXPECT_TRUE(Has(r.body, "old")) << p.path;
    }
    EXPECT_EQ(Get(server.port(), "/article/soon").status, 404);
    EXPECT_EQ(Get(server.port(), "/article/draft").status, 404);
  }
  // Its second comes: no administration change, and the stored pages give way.
  clock.now = repositories::WallClockSecond("2025-06-01 12:00:30");
  for (const Page& p : pages) {
    auto r = Get(server.port(), p.path);
    ASSERT_EQ(r.status, 200) << p.path;
    EXPECT_TRUE(Has(r.body, p.shows)) << p.path;
  }
  // The 404 given for this address a moment ago must not last either.
  EXPECT_EQ(Get(server.port(), "/article/soon").status, 200);
  EXPECT_EQ(Get(server.port(), "/article/draft").status, 404);
}

// The addresses of a sitemap file, in order.
std::vector<std::string> Locs(const std::string& body) {
  std::vector<std::string> locs;
  // Five is the length of "<loc>", so the text begins after the tag and ends at the next "</loc>".
  for (size_t at = body.find("<loc>"); at != std::string::npos; at = body.find("<loc>", at + 1))
    locs.push_back(body.substr(at + 5, body.find("</loc>", at) - at - 5));
  return locs;
}

// The sitemap's own handlers with room for per_file addresses a file, on a port of their
// own beside the app's.
class SitemapServer {
 public:
  // Uses the app's database and settings but its own bound, so a few rows are enough to pass it.
  // The tests declare it after the InProcess, so it stops before the app goes away.
  SitemapServer(InProcess& app, size_t per_file) {
    platform::http::Config cfg;
    cfg.disable_startup_message = true;
    cfg.views = services::config::initEngine(app.app().GetEnvService());
    server_ = std::make_unique<platform::http::Server>(std::move(cfg));
    server_->Get("/sitemap.xml", services::handler::SitemapHandler(app.app(), per_file));
    // Registered by prefix: the one handler serves the numbered files, and the names it doesn't
    // know must end in 404.
    server_->Use("/sitemap-", services::handler::SitemapPartHandler(app.app(), per_file));
    auto port = server_->StartForTest();
    EXPECT_TRUE(port.ok());
    if (port.ok()) port_ = *port;
  }
  // server_ is set in the constructor before anything can fail, so there is no null to check.
  ~SitemapServer() { server_->Stop(); }
  int port() const { return port_; }

 private:
  std::unique_ptr<platform::http::Server> server_;
  int port_ = 0;
};

// What one address must answer; locs counts only when status is 200, and its order matters.
struct SitemapFile {
  const char* path;
  int status;
  std::vector<std::string> locs;
};

void ExpectFiles(int port, const std::vector<SitemapFile>& files) {
  for (const SitemapFile& f : files) {
    auto r = Get(port, f.path);
    // ASSERT leaves only this helper: the remaining files are skipped, but the calling test goes
    // on.
    ASSERT_EQ(r.status, f.status) << f.path;
    if (f.status != 200) continue;
    EXPECT_EQ(r.Header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_TRUE(Has(r.body, "<urlset")) << f.path;
    EXPECT_EQ(Locs(r.body), f.locs) << f.path;
  }
}

// The sitemap's files with room for five addresses each.
TEST(Listing, TheSitemapBecomesAnIndexPastItsBound) {
  const std::string db = "korvanta_listing_sitemap";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kScheduled);
  FixedClock clock;
  clock.now = repositories::WallClockSecond("2025-06-01 12:00:00");
  InProcess app(db, clock, {{"SITE_URL", "https://blog.example"}});
  ASSERT_NE(app.port(), 0);
  // Five addresses are exactly what the fixture gives before the scheduled article is due, so this
  // also checks that a full file is not yet split.
  SitemapServer server(app, 5);
  ASSERT_NE(server.port(), 0);
  const std::string site = "https://blog.example";

  // The main page, one article, the tag, the archive and its month: five, one file.
  auto one = Get(server.port(), "/sitemap.xml");
  ASSERT_EQ(one.status, 200);
  EXPECT_TRUE(Has(one.body, "<urlset")) << one.body;
  EXPECT_EQ(Count(one.body, "<url>"), 5u);
  // While everything fits in one file there are no numbered ones.
  EXPECT_EQ(Get(server.port(), "/sitemap-1.xml").status, 404);
  EXPECT_EQ(Get(server.port(), "/sitemap-2.xml").status, 404);

  // The scheduled one falls due, in a month of its own: seven, an index of the other pages'
  // file and the one block of ids.
  clock.now = repositories::WallClockSecond("2025-06-01 12:00:30");
  // The article and the month of June make 5 + 2 = 7 addresses, more than the five allowed, so the
  // same address now answers with an index.
  auto index = Get(server.port(), "/sitemap.xml");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.body,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "<sitemap>\n<loc>" +
                site +
                "/sitemap-1.xml</loc>\n</sitemap>\n"
                "<sitemap>\n<loc>" +
                site +
                "/sitemap-2.xml</loc>\n</sitemap>\n"
                "</sitemapindex>\n");
  // File 1 holds the pages that are not articles, months newest first. File 2 is the block of ids
  // 1 to 5 in order of id, without the draft 3. A number is valid only as the index writes it: no
  // zero, no leading zero, nothing after ".xml", and none past the last block.
  ExpectFiles(server.port(),
              {
                  {"/sitemap-1.xml",
                   200,
                   {site + "/", site + "/tag/plans", site + "/archive", site + "/archive/2025/06",
                    site + "/archive/2025/05"}},
                  {"/sitemap-2.xml", 200, {site + "/article/old", site + "/article/soon"}},
                  {"/sitemap-3.xml", 404, {}},
                  {"/sitemap-0.xml", 404, {}},
                  {"/sitemap-01.xml", 404, {}},
                  {"/sitemap-1.xml.gz", 404, {}},
                  {"/sitemap-999999999.xml", 404, {}},
              });
}

// Ids 1-3 published, 4-6 drafts, 7 published and 8 due in July.
constexpr const char* kBlocks = R"sql(
INSERT INTO article (id, url, publish_time, title, text, is_active)
  SELECT seq, CONCAT('a', seq), '2025-05-01 00:00:00' + INTERVAL seq DAY, CONCAT('Статья ', seq),
         'текст', seq NOT BETWEEN 4 AND 6 FROM seq_1_to_8;
UPDATE article SET publish_time = '2025-07-01 00:00:00' WHERE id = 8;
)sql";

// Files of three addresses: each file of articles is one block of three ids, and a block
// without a published article has none.
TEST(Listing, TheSitemapsFilesOfArticlesAreBlocksOfIDs) {
  const std::string db = "korvanta_listing_sitemap_blocks";
  testsupport::FreshDatabase(db);
  testsupport::Sql(db, kBlocks);
  FixedClock clock;
  clock.now = repositories::WallClockSecond("2025-06-01 12:00:00");
  InProcess app(db, clock, {{"SITE_URL", "https://blog.example"}});
  ASSERT_NE(app.port(), 0);
  // With three ids a block, file 2 covers ids 1 to 3, file 3 covers 4 to 6 and file 4 covers 7 to
  // 9.
  SitemapServer server(app, 3);
  ASSERT_NE(server.port(), 0);
  const std::string site = "https://blog.example";
  auto a = [&](int id) { return site + "/article/a" + std::to_string(id); };

  auto index = Get(server.port(), "/sitemap.xml");
  ASSERT_EQ(index.status, 200);
  EXPECT_TRUE(Has(index.body, "<sitemapindex")) << index.body;
  // Ids 4 to 6 are drafts, so file 3 is left out of the index, but the number is not given to the
  // next block: a file keeps its name whatever happens to the blocks before it.
  EXPECT_EQ(Locs(index.body),
            (std::vector<std::string>{site + "/sitemap-1.xml", site + "/sitemap-2.xml",
                                      site + "/sitemap-4.xml"}));
  // File 3 is not found, in line with the index, and file 5 would begin at id 10, past the last
  // article. Article 8 is not due yet, so file 4 has only a7.
  ExpectFiles(
      server.port(),
      {
          {"/sitemap-1.xml", 200, {site + "/", site + "/archive", site + "/archive/2025/05"}},
          {"/sitemap-2.xml", 200, {a(1), a(2), a(3)}},
          {"/sitemap-3.xml", 404, {}},
          {"/sitemap-4.xml", 200, {a(7)}},
          {"/sitemap-5.xml", 404, {}},
      });
  // July: the scheduled article joins its block's file, its month the other pages.
  clock.now = repositories::WallClockSecond("2025-07-01 00:00:00");
  // Article 8 is due at this very second. It changes file 4 and, through the new month, file 1,
  // while file 2 stays as it was.
  ExpectFiles(
      server.port(),
      {
          {"/sitemap-1.xml",
           200,
           {site + "/", site + "/archive", site + "/archive/2025/07", site + "/archive/2025/05"}},
          {"/sitemap-2.xml", 200, {a(1), a(2), a(3)}},
          {"/sitemap-4.xml", 200, {a(7), a(8)}},
      });
  // The lastmod is the day of publication, which the fixture moved to 1 July.
  auto lastmod = Get(server.port(), "/sitemap-4.xml").body;
  EXPECT_TRUE(Has(lastmod, "<loc>" + a(8) + "</loc>\n<lastmod>2025-07-01</lastmod>")) << lastmod;
}

}  // namespace

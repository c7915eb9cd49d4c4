// The search repository's plans against the test MariaDB: a word in most
// articles read newest first from the entries by time, rarer ones through the
// full-text index, and the word counts kept by every change as a reindex makes them.
#include "internal/repositories/search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/search/query.h"
#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace repositories {
namespace {

// 150 articles a day apart. "общий" in 1-140, the scheduled 149 and the draft 150
// (the newest two); "редкий" in 10, 20, 145 and the draft.
constexpr const char* kBlog = R"sql(
INSERT INTO article (id, url, publish_time, title, text, is_active)
  SELECT seq, CONCAT('a', seq), '2020-01-01 00:00:00' + INTERVAL seq DAY, CONCAT('Статья ', seq),
         CONCAT('<p>', IF(seq <= 140 OR seq >= 149, 'общий', 'другой'), ' текст',
                IF(seq IN (10, 20, 145, 150), ' редкий', ''), '</p>'),
         seq <> 150
  FROM seq_1_to_150;
UPDATE article SET publish_time = '2999-01-01 00:00:00' WHERE id = 149;
)sql";

// Every test starts from the same indexed blog: the database is made once for the suite, while
// SetUp empties its tables, fills them and opens a new pool and repository. Tests may therefore
// change articles and counts freely without disturbing one another.
class SearchRepository : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new testsupport::TestDatabase(testsupport::TestDatabase::Create("search_repository"));
  }
  static void TearDownTestSuite() { delete db_; }
  void SetUp() override {
    // The counts go together with the entries. ReplaceRange applies only differences, so counts
    // left over from an earlier test would be added to again when the emptied index is refilled.
    db_->Exec("DELETE FROM article; DELETE FROM article_search; DELETE FROM search_term;");
    db_->Exec(kBlog);
    auto p = platform::sql::Pool::Open(
        {db_->user(), db_->password(), db_->host(), db_->port(), db_->database()});
    ASSERT_TRUE(p.ok()) << p.error().text();
    pool = *p;
    // A batch of 64 splits the 150 articles into 64, 64 and 22, so the rebuild runs through two
    // full batches and a short last one, the one whose range is open to the end.
    auto indexed = RebuildSearchIndex(*pool, ctx, 64);
    ASSERT_TRUE(indexed.ok()) << indexed.error().text();
    EXPECT_EQ(*indexed, 150);
    repo = NewSearchRepository(pool);
  }

  // The ids of one page of the search of a reader's query, and its total.
  std::pair<std::vector<int64_t>, int64_t> Find(const std::string& q, int64_t offset = 0) {
    // The query goes through the same parsing as a reader's text, and the page size is fixed at
    // 20. That 20 is the limit in the plan's formulas, so changing it moves the point where one
    // plan gives way to another.
    auto page = repo->Find(ctx, platform::search::BooleanQuery(platform::search::ParseQuery(q)), 20,
                           offset);
    EXPECT_TRUE(page.ok()) << page.error().text();
    std::vector<int64_t> ids;
    for (const auto& hit : page->Hits) ids.push_back(hit.ID);
    return {ids, page->Total};
  }

  // The ids from `from` down to `to`, both included: Down(140, 121) is a full page of 20. With a
  // day between articles, descending ids are also newest first.
  static std::vector<int64_t> Down(int64_t from, int64_t to) {
    std::vector<int64_t> ids;
    for (int64_t i = from; i >= to; --i) ids.push_back(i);
    return ids;
  }

  const platform::Context& ctx = platform::Context::Background();
  std::shared_ptr<platform::sql::Pool> pool;
  std::unique_ptr<interfaces::ISearchRepository> repo;
  // Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite and shared by the
  // fixtures in between.
  static inline testsupport::TestDatabase* db_ = nullptr;
};

// The word's count is 141 (1-140 and the scheduled 149) among 149 active articles. 141² = 19881
// exceeds 20 · 149 = 2980, so the order is newest first. The scan holds while (offset + 20) · 149
// < 19881: offset 100 gives 17880 and still scans, offset 120 gives 20860 and goes to the
// full-text index.
TEST_F(SearchRepository, ACommonWordPagesNewestFirstPastDraftsAndScheduled) {
  // Pages 1-6 read the entries by time, page 7 the full-text matches: one order.
  for (int64_t page = 0; page < 7; ++page) {
    auto [ids, total] = Find("общий", page * 20);
    EXPECT_EQ(ids, Down(140 - page * 20, 121 - page * 20)) << page;
    // 141 counted less the one scheduled article. The draft was never in the count, so nothing is
    // taken off for it.
    EXPECT_EQ(total, 140) << page;
  }
  // Offset 140 is just past the last match. The total travels in the rows of the page, so a page
  // without rows reports 0 rather than 140.
  auto [past, total] = Find("общий", 140);
  EXPECT_TRUE(past.empty());
  EXPECT_EQ(total, 0);
}

// The count of the rare word is 3 and that of the common one 141, so the match limit is max(100, 4
// · 3) = 100 when the rare word leads and max(100, 4 · 141) = 564 when the common one does. This
// decides which words are matched and which are only tested on the candidates. Queries of several
// parts, and the phrase, take their total from the window count instead of the word's count.
TEST_F(SearchRepository, TotalsOnEveryPlan) {
  struct Case {
    const char* name;
    std::string q;
    std::vector<int64_t> ids;
    int64_t total;
  };
  // Among the several-part cases, 141 > 100 sends the common word to a test, required or excluded,
  // while 3 <= 564 keeps the excluded rare word in the match: 140 less articles 10 and 20 leaves
  // 138. A required word with count 0 ends the search before any statement is built, and a word
  // held only by the draft counts 0 too.
  const Case cases[] = {
      {"a rare word", "редкий", {145, 20, 10}, 3},
      {"a rare word leads, the common one is tested", "редкий общий", {20, 10}, 2},
      {"a common word excluded by a test", "редкий -общий", {145}, 1},
      {"a rare word excluded in the match", "общий -редкий", Down(140, 121), 138},
      {"a word no article holds", "общий небывалый", {}, 0},
      {"a word held by a draft alone", "статья 150", {}, 0},
      {"a phrase", "\"общий текст\"", Down(140, 121), 140},
  };
  for (const Case& c : cases) {
    auto [ids, total] = Find(c.q);
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(total, c.total) << c.name;
  }
}

// Covers the three kinds of change: an entry that becomes active, one that loses words and one
// that is removed. The counts kept step by step must equal those a rebuild makes from nothing.
TEST_F(SearchRepository, ChangesKeepTheCountsAsAReindexMakesThem) {
  models::Article published{};
  published.Title = "Статья 150";
  published.Text = "<p>общий текст редкий</p>";
  published.IsActive = true;
  // The time kBlog gave article 150, 1 January plus 150 days; the one for article 10 below agrees
  // in the same way. The UPDATE statements further down can thus leave publish_time alone.
  published.PublishTime = "2020-05-30 00:00:00";
  ASSERT_TRUE(repo->Put(ctx, 150, published).ok());  // the draft published
  models::Article edited = published;
  edited.Title = "Статья 10";
  edited.Text = "<p>другой текст</p>";
  edited.PublishTime = "2020-01-11 00:00:00";
  ASSERT_TRUE(repo->Put(ctx, 10, edited).ok());  // "общий" and "редкий" gone from 10
  ASSERT_TRUE(repo->Remove(ctx, 20).ok());
  // From here the article table is brought to the state the index was told of. The rebuild below
  // reads only that table, so a difference left here would show up as a difference in counts.
  db_->Exec("DELETE FROM article WHERE id = 20;");
  db_->Exec(
      "UPDATE article SET title = 'Статья 150', text = '<p>общий текст редкий</p>', "
      "is_active = 1 WHERE id = 150;");
  db_->Exec("UPDATE article SET text = '<p>другой текст</p>' WHERE id = 10;");

  // The count goes from 141 to 140 (150 gained, 10 and 20 lost), and the scheduled 149 is taken
  // off. The word is still common enough for newest first, which puts 150 at the front.
  EXPECT_EQ(Find("общий").second, 139);
  EXPECT_EQ(Find("общий").first.front(), 150);
  EXPECT_EQ(Find("редкий"), std::make_pair(std::vector<int64_t>{150, 145}, int64_t{2}));
  // Words with count 0 are left out, so a word whose last article went compares equal whether or
  // not it still has a row.
  const std::string counts =
      "SELECT term, articles FROM search_term WHERE articles <> 0 ORDER BY term";
  const std::string kept = db_->Query(counts);
  db_->Exec("DELETE FROM article_search; DELETE FROM search_term;");
  ASSERT_TRUE(RebuildSearchIndex(*pool, ctx, 64).ok());
  EXPECT_EQ(db_->Query(counts), kept);
  // The empty term sorts first, so the text opens with its row. Active articles stay at 149: the
  // published draft adds one and the removed article 20 takes one away.
  EXPECT_EQ(kept.substr(0, 5), "\t149\n") << kept;  // the row of the active articles
}

// Compares a database taken back to the older layout and migrated with one made from the current
// schema, then checks that a rebuild makes the emptied index searchable.
TEST(SearchMigration, AnIndexWithoutCountsIsEmptiedAndTheReindexFillsIt) {
  auto fresh = testsupport::TestDatabase::Create("search_fresh");
  auto old = testsupport::TestDatabase::Create("search_old");
  // Undoes what the migration adds, the count table and the listing key, so that it has real work
  // to do.
  old.Exec("DROP TABLE search_term; ALTER TABLE article_search DROP KEY article_search_listing;");
  old.Exec(
      "INSERT INTO article (id, url, publish_time, title, text, is_active) VALUES "
      "(1, 'kod', '2020-01-01', 'Код', '<p>Код</p>', 1);"
      "INSERT INTO article_search (article_id, is_active, publish_time, body, terms) VALUES "
      "(1, 1, '2020-01-01', 'Код', 'qrkoe qrkoe');");
  std::ifstream in(std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                   "/db/migrations/0006_search_terms.sql");
  std::stringstream migration;
  migration << in.rdbuf();
  ASSERT_FALSE(migration.str().empty());
  old.Exec(migration.str());
  // The second run must neither fail nor alter the result, as the comparison of table definitions
  // after it shows.
  old.Exec(migration.str());
  for (const char* table : {"article_search", "search_term"})
    EXPECT_EQ(old.Query(std::string("SHOW CREATE TABLE ") + table),
              fresh.Query(std::string("SHOW CREATE TABLE ") + table));
  // The old entry has no counts behind it. Had it stayed, the rebuild could find it equal to the
  // new one, skip it and leave its words uncounted.
  EXPECT_EQ(old.Query("SELECT COUNT(*) FROM article_search"), "0\n");

  auto pool = platform::sql::Pool::Open(
      {old.user(), old.password(), old.host(), old.port(), old.database()});
  ASSERT_TRUE(pool.ok()) << pool.error().text();
  ASSERT_TRUE(RebuildSearchIndex(**pool, platform::Context::Background()).ok());
  // Run once more with counts present, the migration must keep them. The term occurs twice in the
  // article but counts 1, since counts are of articles and not of occurrences.
  old.Exec(migration.str());  // the counts are there now: the index stays
  EXPECT_EQ(old.Query("SELECT term, articles FROM search_term ORDER BY term"), "\t1\nqrkoe\t1\n");
  auto page = NewSearchRepository(*pool)->Find(platform::Context::Background(), "+qrkoe", 20, 0);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->Total, 1);
}

}  // namespace
}  // namespace repositories

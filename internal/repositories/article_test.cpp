/*
 * Runs the article repository against a real database and compares what it returns with known
 * rows: articles 1, 2 and 4 are active, 3 is a draft. Most tests walk a table of cases through one
 * or more reads. Changes made through db_ go past the repository, so they also show what the
 * database does by itself. Tests about due times give the repository a clock they can set, and
 * those that alter tables, stop the server or run migrations create a database or server of their
 * own.
 */
#include "internal/repositories/article.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "internal/repositories/fixture_test.h"
#include "internal/repositories/published.h"
#include "platform/sql/errors.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::NullableText;

// Works for any list whose elements have an ID, and keeps the list's order, so comparisons check
// order as well as membership.
std::vector<int64_t> IDs(const auto& list) {
  std::vector<int64_t> ids;
  for (const auto& x : list) ids.push_back(x.ID);
  return ids;
}

// Article 1 as a full read returns it. The fields are filled by position: the two empty ones
// before the count are the Markdown text and the change time, which this row does not have.
const Article kFirst{1,
                     "first",
                     "Первая",
                     "2024-01-10 10:00:00",
                     "Текст первой",
                     NullableText::Of("Коротко"),
                     true,
                     NullableText::Of("/img/1.png"),
                     NullableText::Of("раз, два"),
                     NullableText::Of("Описание"),
                     {},
                     {},
                     2};  // the database counts the words of the text

// The repository is made here without a clock argument; tests that depend on the current second
// build a second one over the same pool.
class ArticleRepositoryTest : public RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    repo = NewArticleRepository(pool);
  }
  std::unique_ptr<interfaces::IArticleRepository> repo;
};

TEST_F(ArticleRepositoryTest, PublishedListsAreNewestFirstInSlices) {
  // A slice is offset, then limit. From the order 4, 2, 1 the slice {2, 2} skips 4 and 2 and gives
  // 1; an offset of 3 is past the end and gives an empty list, not an error.
  struct Case {
    const char* name;
    models::Slice slice;
    std::vector<int64_t> ids;
  };
  // Articles 4 and 2 share their time: the greater id comes first.
  for (const Case& c : {Case{"all", {0, 10}, {4, 2, 1}}, Case{"first two", {0, 2}, {4, 2}},
                        Case{"the rest", {2, 2}, {1}}, Case{"past the end", {3, 2}, {}}}) {
    auto list = repo->GetPublished(ctx, c.slice);
    ASSERT_TRUE(list.ok()) << list.error().text();
    EXPECT_EQ(IDs(*list), c.ids) << c.name;
  }
  auto list = repo->GetPublished(ctx, {0, 10});
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->back(), (ArticlePreview{1,
                                          "first",
                                          "Первая",
                                          "2024-01-10 10:00:00",
                                          NullableText::Of("Коротко"),
                                          NullableText::Of("/img/1.png"),
                                          {},
                                          2}));
  // Index 1 is article 2, which has neither a preview text nor an image.
  EXPECT_EQ((*list)[1].PreviewText, NullableText{});
  EXPECT_EQ((*list)[1].Image, NullableText{});
  // The argument is a ceiling, so 100 leaves the count of three exact.
  auto count = repo->CountPublished(ctx, 100);
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 3);
  count = repo->CountPublished(ctx, 2);  // counting stops there
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, 2);
  struct Range {
    int64_t first, last, limit;
    std::vector<int64_t> ids;
  };
  // Both ends of the range belong to it, and the ids come in ascending order, unlike the lists
  // above. The limit therefore cuts the highest ids: 1 to 4 with a limit of 2 gives 1 and 2.
  for (const Range& r : {Range{1, 4, 10, {1, 2, 4}}, Range{2, 4, 10, {2, 4}},  // not the inactive
                         Range{1, 4, 2, {1, 2}}, Range{3, 3, 10, {}}, Range{5, 9, 10, {}}}) {
    auto sitemap = repo->GetPublishedAddresses(ctx, r.first, r.last, r.limit);
    ASSERT_TRUE(sitemap.ok()) << sitemap.error().text();
    EXPECT_EQ(IDs(*sitemap), r.ids) << r.first << "-" << r.last << " at most " << r.limit;
  }
  auto sitemap = repo->GetPublishedAddresses(ctx, 1, 1, 10);
  ASSERT_TRUE(sitemap.ok());
  EXPECT_EQ(sitemap->back(), (models::ArticleAddress{1, "first", "2024-01-10 10:00:00"}));
  // A block's number is (id - 1) / size, counted from zero, and a block without a published
  // article is left out. With size 1 the ids 1, 2 and 4 give 0, 1 and 3, and block 2 is missing
  // because article 3 is a draft; with size 2 ids 1 and 2 share block 0 and id 4 falls in block 1.
  struct Blocks {
    int64_t size;
    std::vector<int64_t> blocks;  // ids 1, 2 and 4 are published
  };
  for (const Blocks& b : {Blocks{1, {0, 1, 3}}, Blocks{2, {0, 1}}, Blocks{3, {0, 1}},
                          Blocks{4, {0}}, Blocks{1000, {0}}}) {
    auto blocks = repo->GetPublishedIDBlocks(ctx, b.size);
    ASSERT_TRUE(blocks.ok()) << blocks.error().text();
    EXPECT_EQ(*blocks, b.blocks) << "blocks of " << b.size;
  }

  // With nothing published both reads still succeed and return empty lists.
  db_->Exec("UPDATE article SET is_active = 0");
  list = repo->GetPublished(ctx, {0, 10});
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
  auto none = repo->GetPublishedIDBlocks(ctx, 2);
  ASSERT_TRUE(none.ok()) << none.error().text();
  EXPECT_TRUE(none->empty());
}

TEST_F(ArticleRepositoryTest, PublishedOfATagEachOnce) {
  // The slice counts articles in the list's order: for tag 1, {1, 1} skips article 4 and gives
  // article 2. A tag with nothing to show gives an empty list, not an error.
  struct Case {
    int64_t tag;
    models::Slice slice;
    std::vector<int64_t> ids;
  };
  for (const Case& c : {Case{1, {0, 10}, {4, 2, 1}},                  // not the inactive one
                        Case{1, {1, 1}, {2}}, Case{2, {0, 10}, {1}},  // linked twice, listed once
                        Case{3, {0, 10}, {}},                         // only an inactive article
                        Case{4, {0, 10}, {}}, Case{99, {0, 10}, {}}}) {
    auto list = repo->GetPublishedByTagID(ctx, c.tag, c.slice);
    ASSERT_TRUE(list.ok()) << list.error().text();
    EXPECT_EQ(IDs(*list), c.ids) << "tag " << c.tag << " offset " << c.slice.offset;
  }
  auto news = repo->GetPublishedByTagID(ctx, 1, {0, 10});
  ASSERT_TRUE(news.ok());
  EXPECT_EQ(news->back().Image, NullableText::Of("/img/1.png"));
}

TEST_F(ArticleRepositoryTest, ThePublishedArticleWithItsTagsInOneStatement) {
  // A name with blanks and digits where the records' numbers go.
  db_->Exec(R"sql(INSERT INTO tag (id, tag, url) VALUES (7, '12 3 Кавычки "\\ <&>', 'q 4');
                  INSERT INTO article_tag (article_id, tag_id) VALUES (4, 7))sql");
  // SQL reads the doubled backslash in the inserted name as one, as C++ does in the expected name.
  // Article 2 is also linked to tag 9, which has no row, so one tag is expected for it.
  struct Case {
    const char* url;
    std::vector<models::Tag> tags;  // each once, by id; links to no tag left out
  };
  for (const Case& c :
       {Case{"first", {{1, "Новости", "news"}, {2, "C++", "cpp"}}},
        Case{"second", {{1, "Новости", "news"}}},
        Case{"third", {{1, "Новости", "news"}, {7, "12 3 Кавычки \"\\ <&>", "q 4"}}}}) {
    auto found = repo->GetPublishedPage(ctx, c.url, 3);
    ASSERT_TRUE(found.ok()) << c.url << ": " << found.error().text();
    EXPECT_EQ(found->article.URL, c.url);
    EXPECT_EQ(found->tags, c.tags) << c.url;
  }
  // An article without links must still be found; a join that demanded a tag would lose the whole
  // page.
  db_->Exec("DELETE FROM article_tag WHERE article_id = 2");
  auto bare = repo->GetPublishedPage(ctx, "second", 3);
  ASSERT_TRUE(bare.ok()) << bare.error().text();
  EXPECT_TRUE(bare->tags.empty());
  auto first = repo->GetPublishedPage(ctx, "FIRST", 3);  // the database's letter case rule
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->article, kFirst);
  // A draft and an unknown address give the same error, so the caller cannot tell them apart by
  // it.
  for (const char* url : {"hidden", "nowhere"}) {
    auto missing = repo->GetPublishedPage(ctx, url, 3);
    ASSERT_FALSE(missing.ok()) << url;
    EXPECT_TRUE(missing.error().Is(platform::sql::ErrNoRows())) << url;
  }
}

// The page's one statement gives the surroundings the preview's read gives for the same
// article: neighbours with ties in time ordered by id, related articles by shared tags
// (a tag linked twice counted once, a link to no tag row still shared), then newest; for
// an article of several tags (first, second) and of one (third).
TEST_F(ArticleRepositoryTest, ThePageReadsTheArticleAndItsSurroundingsTogether) {
  // Article 2 now shares tags 1 and 2 with article 1, and its link to tag 1 is stored twice.
  db_->Exec("INSERT INTO article_tag (article_id, tag_id) VALUES (2, 2), (2, 1)");
  struct Case {
    const char* url;
    int64_t older, newer;  // 0 for none
    std::vector<int64_t> related;
    size_t limit;
  };
  // By time and then id the published articles stand 1, 2, 4, which gives the neighbours. For
  // second, article 1 shares two tags and article 4 one, so 1 comes first although 4 is newer, and
  // a limit of 1 leaves 4 out.
  for (const Case& c : {Case{"first", 0, 2, {2, 4}, 3},   // second shares news and cpp
                        Case{"second", 1, 4, {1, 4}, 3},  // first shares news and cpp
                        Case{"second", 1, 4, {1}, 1},
                        Case{"third", 2, 0, {2, 1}, 3},  // the tie: second has the lower id
                        Case{"third", 2, 0, {2}, 1}, Case{"THIRD", 2, 0, {2, 1}, 3}}) {
    auto page = repo->GetPublishedPage(ctx, c.url, c.limit);
    ASSERT_TRUE(page.ok()) << c.url << ": " << page.error().text();
    EXPECT_EQ(page->around.Older.ID, c.older) << c.url;
    EXPECT_EQ(page->around.Newer.ID, c.newer) << c.url;
    EXPECT_EQ(IDs(page->around.Related), c.related) << c.url << " limit " << c.limit;
    // This read takes a time and an id instead of an address, so it also works for an article that
    // is not published, as the draft below.
    auto alone = repo->GetSurroundings(ctx, page->article.PublishTime, page->article.ID, c.limit);
    ASSERT_TRUE(alone.ok()) << alone.error().text();
    EXPECT_EQ(page->around, *alone) << c.url;
  }
  auto second = repo->GetPublishedPage(ctx, "second", 3);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->around.Older, (ArticlePreview{1,
                                                  "first",
                                                  "Первая",
                                                  "2024-01-10 10:00:00",
                                                  NullableText::Of("Коротко"),
                                                  NullableText::Of("/img/1.png"),
                                                  {},
                                                  2}));
  // The newer neighbour is article 4, and it comes with its preview columns filled, not just its
  // id.
  EXPECT_EQ(second->around.Newer.PreviewText, NullableText::Of("П3"));
  // A draft's surroundings, for its preview: published neighbours around its time.
  auto hidden = repo->GetSurroundings(ctx, "2024-03-10 09:15:00", 3, 3);
  ASSERT_TRUE(hidden.ok()) << hidden.error().text();
  // The draft's time is later than that of the published articles, so the last of them is the
  // older neighbour and there is no newer one. The three related articles share one tag with it,
  // tag 1, so their order is newest first.
  EXPECT_EQ(hidden->Older.ID, 4);
  EXPECT_EQ(hidden->Newer.ID, 0);
  EXPECT_EQ(IDs(hidden->Related), (std::vector<int64_t>{4, 2, 1}));
}

// A clock that stands still until a test assigns another second to now.
class FixedClock final : public platform::templates::Clock {
 public:
  std::time_t Now() const override { return now; }
  std::time_t now = 0;
};

TEST_F(ArticleRepositoryTest, ScheduledArticlesStayOutUntilTheirSecond) {
  // The repository sees later changes to this clock, so it keeps using the object it was given.
  // Declared first, the clock is destroyed after the repository.
  FixedClock clock;
  auto scheduled = NewArticleRepository(pool, clock);
  struct Case {
    const char* now;
    std::vector<int64_t> ids;
    const char* next;  // "" for none
  };
  // The pairs one second apart fix the boundary: at 09:59:59 article 1 is still out, at 10:00:00
  // exactly it is in. Articles 2 and 4 fall due in the same second, so the list goes from one
  // entry to three.
  for (const Case& c : {
           Case{"2024-01-10 09:59:59", {}, "2024-01-10 10:00:00"},
           Case{"2024-01-10 10:00:00", {1}, "2024-02-10 11:30:00"},
           Case{"2024-02-10 11:29:59", {1}, "2024-02-10 11:30:00"},
           Case{"2024-02-10 11:30:00", {4, 2, 1}, ""},  // the inactive one is never due
           Case{"2030-01-01 00:00:00", {4, 2, 1}, ""},
       }) {
    clock.now = WallClockSecond(c.now);
    // A clock at zero would put all articles in the future, and the first case would then pass
    // without testing its second.
    ASSERT_GT(clock.now, 0) << c.now;
    auto list = scheduled->GetPublished(ctx, {0, 10});
    ASSERT_TRUE(list.ok()) << list.error().text();
    EXPECT_EQ(IDs(*list), c.ids) << c.now;
    auto count = scheduled->CountPublished(ctx, 10);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, static_cast<int64_t>(c.ids.size())) << c.now;
    auto by_tag = scheduled->GetPublishedByTagID(ctx, 1, {0, 10});
    ASSERT_TRUE(by_tag.ok());
    EXPECT_EQ(IDs(*by_tag), c.ids) << c.now;
    // Article second falls due together with the last of the three, so its page opens exactly when
    // the list is complete.
    EXPECT_EQ(scheduled->GetPublishedPage(ctx, "second", 3).ok(), c.ids.size() == 3) << c.now;
    auto next = scheduled->NextScheduled(ctx);
    ASSERT_TRUE(next.ok()) << next.error().text();
    // Nothing left to wait for is a success holding an empty optional, distinct from a failed
    // read.
    if (*c.next == 0) {
      EXPECT_FALSE(next->has_value()) << c.now;
    } else {
      ASSERT_TRUE(next->has_value()) << c.now;
      EXPECT_EQ(WallClockText(**next), c.next) << c.now;
    }
  }
}

TEST_F(ArticleRepositoryTest, SummariesByStateAndTitleWords) {
  using State = models::ArticleFilter::State;
  // Words and state must all hold at once, while letter case is ignored. A word of three or more
  // letters must begin a word of the title, so "торая" does not find "Вторая"; a shorter one such
  // as "ая" may stand anywhere.
  struct Case {
    const char* name;
    models::ArticleFilter filter;
    models::Slice slice;
    std::vector<int64_t> ids;
  };
  for (const Case& c : {
           Case{"everything", {}, {0, 10}, {3, 4, 2, 1}},
           Case{"a slice", {}, {1, 2}, {4, 2}},
           Case{"active", {{}, State::kActive}, {0, 10}, {4, 2, 1}},
           Case{"drafts", {{}, State::kDraft}, {0, 10}, {3}},
           Case{"a word", {{"Втор"}, State::kAny}, {0, 10}, {2}},
           Case{"letter case aside", {{"втОР"}, State::kAny}, {0, 10}, {2}},
           Case{"a whole word in capitals", {{"ВТОРАЯ"}, State::kAny}, {0, 10}, {2}},
           Case{"a long word by its beginning only", {{"торая"}, State::kAny}, {0, 10}, {}},
           Case{"a word no title has", {{"Пятая"}, State::kAny}, {0, 10}, {}},
           Case{"an indexed and a short word", {{"втор", "ая"}, State::kAny}, {0, 10}, {2}},
           Case{"an indexed word and a state", {{"Скрыт"}, State::kDraft}, {0, 10}, {3}},
           Case{"an indexed word, another state", {{"Скрыт"}, State::kActive}, {0, 10}, {}},
           Case{"every word", {{"ть", "тр"}, State::kAny}, {0, 10}, {4}},
           Case{"a word and a state", {{"ая"}, State::kDraft}, {0, 10}, {3}},
           Case{"wildcards are letters", {{"%"}, State::kAny}, {0, 10}, {}},
           Case{"underscore too", {{"_"}, State::kAny}, {0, 10}, {}},
       }) {
    // The cases with words find fewer than ten articles, so the walk does not fill the slice and
    // the second query decides. That query uses the full-text index when at least one word is
    // indexed; for "ая" or "%" alone it has just the LIKE conditions.
    auto list = repo->GetSummaries(ctx, c.filter, c.slice);
    ASSERT_TRUE(list.ok()) << c.name << ": " << list.error().text();
    EXPECT_EQ(IDs(*list), c.ids) << c.name;
  }
  auto all = repo->GetSummaries(ctx, {}, {0, 10});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->back(),
            (models::ArticleSummary{1, "first", "Первая", "2024-01-10 10:00:00", true}));
  // The newest article is the draft, listed here because a default filter asks for no state.
  EXPECT_FALSE(all->front().IsActive);
}

// The months come from counts the triggers keep as articles come, change and go; the
// current month is counted from the articles, so that its scheduled ones stay out.
TEST_F(ArticleRepositoryTest, ArchiveMonthsFollowEveryChange) {
  using models::ArchiveMonth;
  FixedClock clock;
  clock.now = WallClockSecond("2024-03-20 00:00:00");
  auto months = NewArticleRepository(pool, clock);
  // The steps build on each other, as the changes stay in the database, so their order matters. A
  // month is year, month and count, newest first.
  struct Step {
    const char* name;
    const char* sql;  // "" for none
    const char* now;
    std::vector<ArchiveMonth> months;
  };
  // Moving article 2 to March takes one from February and gives March its first. Publishing the
  // draft, which is dated in March, raises that to two. Hiding article 4 leaves February with
  // none, and the month disappears instead of showing zero. Months after the clock's are left out
  // even though their articles are active.
  for (const Step& s : {
           Step{"as stored, the draft left out",
                "",
                "2024-03-20 00:00:00",
                {{2024, 2, 2}, {2024, 1, 1}}},
           Step{"the current month not due yet", "", "2024-02-10 11:00:00", {{2024, 1, 1}}},
           Step{"the current month as it falls due",
                "",
                "2024-02-10 11:30:00",
                {{2024, 2, 2}, {2024, 1, 1}}},
           Step{"a future month", "", "2023-12-01 00:00:00", {}},
           Step{"an article moves",
                "UPDATE article SET publish_time = '2024-03-05' WHERE id = 2",
                "2024-04-01 00:00:00",
                {{2024, 3, 1}, {2024, 2, 1}, {2024, 1, 1}}},
           Step{"the draft published",
                "UPDATE article SET is_active = 1 WHERE id = 3",
                "2024-04-01 00:00:00",
                {{2024, 3, 2}, {2024, 2, 1}, {2024, 1, 1}}},
           Step{"an article hidden",
                "UPDATE article SET is_active = 0 WHERE id = 4",
                "2024-04-01 00:00:00",
                {{2024, 3, 2}, {2024, 1, 1}}},
           Step{"an article deleted",
                "DELETE FROM article WHERE id = 1",
                "2024-04-01 00:00:00",
                {{2024, 3, 2}}},
           Step{"an article added",
                "INSERT INTO article (url, publish_time, title, text, is_active) VALUES "
                "('new', '2023-05-01 10:00:00', 'Новая', 'т', 1)",
                "2024-04-01 00:00:00",
                {{2024, 3, 2}, {2023, 5, 1}}},
       }) {
    // Steps without SQL move the clock and leave the rows alone.
    if (*s.sql) db_->Exec(s.sql);
    clock.now = WallClockSecond(s.now);
    auto got = months->GetArchiveMonths(ctx);
    ASSERT_TRUE(got.ok()) << s.name << ": " << got.error().text();
    EXPECT_EQ(*got, s.months) << s.name;
  }
}

TEST_F(ArticleRepositoryTest, SingleReads) {
  // Here the whole record is compared; the list tests above see just the preview columns.
  auto by_url = repo->GetByURL(ctx, "first");
  ASSERT_TRUE(by_url.ok()) << by_url.error().text();
  EXPECT_EQ(*by_url, kFirst);
  auto by_id = repo->GetByID(ctx, 3);  // inactive articles are returned too
  ASSERT_TRUE(by_id.ok());
  EXPECT_EQ(by_id->URL, "hidden");
  EXPECT_FALSE(by_id->IsActive);
  EXPECT_EQ(by_id->MetaDescription, NullableText{});

  // No such row is reported as an error with a fixed identity, not as an empty article.
  auto missing_url = repo->GetByURL(ctx, "nowhere");
  ASSERT_FALSE(missing_url.ok());
  EXPECT_TRUE(missing_url.error().Is(platform::sql::ErrNoRows()));
  auto missing_id = repo->GetByID(ctx, 42);
  ASSERT_FALSE(missing_id.ok());
  EXPECT_TRUE(missing_id.error().Is(platform::sql::ErrNoRows()));
}

TEST_F(ArticleRepositoryTest, AddUpdateDelete) {
  Article a{777, "new", "Новая", "2024-06-01", "Текст", {}, false, NullableText::Of("/i.png"),
            {},  {}};
  auto id = repo->Add(ctx, a);
  ASSERT_TRUE(id.ok()) << id.error().text();
  EXPECT_EQ(*id, 5);  // the generated one, not the record's
  // Fields left unset must arrive as NULL, not as empty text.
  EXPECT_EQ(db_->Query("SELECT preview_text IS NULL, meta_keywords IS NULL, meta_desc IS NULL "
                       "FROM article WHERE id = 5"),
            "1\t1\t1\n");
  auto got = repo->GetByID(ctx, 5);
  ASSERT_TRUE(got.ok());
  // From here on the record is turned into what the database should give back.
  a.ID = 5;
  a.PublishTime = "2024-06-01 00:00:00";  // a day alone reads back at midnight
  a.WordCount = 1;                        // counted by the database
  EXPECT_EQ(*got, a);

  // The update goes both ways for nullable columns: the image set above is cleared, and the ones
  // left empty are filled. The address changes too, so the next read looks for the new one.
  Article changed{5,
                  "renamed",
                  "Другая",
                  "2024-07-02 12:13:14",
                  "Новый текст",
                  NullableText::Of("П"),
                  true,
                  {},
                  NullableText::Of("к"),
                  NullableText::Of("о"),
                  NullableText::Of("Новый **текст**"),
                  NullableText::Of("2024-07-03 08:09:10")};
  ASSERT_TRUE(repo->Update(ctx, changed).ok());
  got = repo->GetByURL(ctx, "renamed");
  ASSERT_TRUE(got.ok());
  // The new text has two words, so the database must count again on an update.
  changed.WordCount = 2;
  EXPECT_EQ(*got, changed);

  // A copy of the whole table shows that the two calls with an unknown id touched no other article
  // either.
  std::string before = db_->Query("SELECT * FROM article ORDER BY id");
  changed.ID = 42;
  EXPECT_TRUE(repo->Update(ctx, changed).ok());  // unknown id: success, nothing changed
  EXPECT_TRUE(repo->Delete(ctx, 42).ok());
  EXPECT_EQ(db_->Query("SELECT * FROM article ORDER BY id"), before);

  ASSERT_TRUE(repo->Delete(ctx, 1).ok());
  EXPECT_FALSE(repo->GetByID(ctx, 1).ok());
  // Deleting an article leaves its three link rows in place; DeleteByArticleID of the tag links'
  // repository is what removes them.
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM article_tag WHERE article_id = 1"), "3\n");
}

TEST_F(ArticleRepositoryTest, NullInARequiredFieldIsAScanError) {
  // The test alters tables, so it uses a database of its own and leaves the fixture's schema as it
  // was.
  auto db = testsupport::TestDatabase::Create("repositories_null");
  // Both tables must accept the NULL: the insert also writes the title to article_summary through
  // a trigger, and a refusal there would fail the insert itself.
  db.Exec(
      "ALTER TABLE article MODIFY title VARCHAR(255) NULL;"
      "ALTER TABLE article_summary MODIFY title VARCHAR(255) NULL;"
      "INSERT INTO article (url, publish_time, title, text, is_active) "
      "VALUES ('bad', '2024-01-01', NULL, 'x', 1)");
  auto p =
      platform::sql::Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  ASSERT_TRUE(p.ok());
  auto r = NewArticleRepository(*p);
  // One text serves both reads below, so the title must keep the same position in the preview's
  // columns and in the full article's.
  const std::string text =
      "sql: Scan error on column index 3, name \"title\": converting NULL to string is "
      "unsupported";
  auto list = r->GetPublished(ctx, {0, 10});
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().text(), text);
  auto one = r->GetByURL(ctx, "bad");
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().text(), text);
  // For the remaining two reads it is enough that the bad row fails them instead of yielding an
  // empty title.
  EXPECT_FALSE(r->GetSummaries(ctx, {}, {0, 10}).ok());
  EXPECT_FALSE(r->GetPublishedPage(ctx, "bad", 3).ok());
}

TEST_F(ArticleRepositoryTest, ManyThreadsAtOnce) {
  // The threads count failures here and the main thread judges the total after joining them.
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // The thread number is captured by value because the loop changes it while the thread runs.
    // The rest is captured by reference, which holds because the threads are joined before those
    // variables go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Shifting the choice by the thread's number mixes the reads: threads 0, 1 and 2 start
        // with three different ones. In all there are 16 times 40, or 640, reads over one pool.
        switch ((t + i) % 3) {
          case 0: {
            auto a = repo->GetByURL(ctx, "first");
            if (!a.ok() || !(*a == kFirst)) ++bad;
            break;
          }
          case 1: {
            auto l = repo->GetPublished(ctx, {0, 10});
            if (!l.ok() || l->size() != 3) ++bad;
            break;
          }
          default: {
            auto l = repo->GetPublishedPage(ctx, "first", 3);
            // Two tags, although article 1 has three link rows.
            if (!l.ok() || l->tags.size() != 2) ++bad;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ArticleRepositoryRestartTest, FailsWhileTheDatabaseIsDownAndRecovers) {
  // The server is stopped during the test, so it must be one that no other test uses.
  testsupport::PrivateMariaDB server("repositories_restart");
  server.Exec(
      "INSERT INTO article (url, publish_time, title, text, is_active) "
      "VALUES ('a', '2024-01-01', 'A', 'x', 1)");
  auto p = platform::sql::Pool::Open(
      {server.user(), server.password(), server.host(), server.port(), server.database()});
  ASSERT_TRUE(p.ok());
  auto repo = NewArticleRepository(*p);
  const auto& ctx = platform::Context::Background();
  // This read makes the pool connect before the stop, so the later steps test the recovery of a
  // pool already in use, not a first connection.
  ASSERT_TRUE(repo->GetByURL(ctx, "a").ok());

  server.stop();
  auto down = repo->GetByURL(ctx, "a");
  ASSERT_FALSE(down.ok());
  EXPECT_NE(down.error().text().find("Can't connect to server on '127.0.0.1'"), std::string::npos)
      << down.error().text();
  EXPECT_FALSE(repo->GetPublished(ctx, {0, 10}).ok());

  server.start();
  // The same repository and pool go on after the restart; nothing is opened again by the test.
  auto back = repo->GetByURL(ctx, "a");
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->Title, "A");
  auto id = repo->Add(ctx, Article{0, "b", "B", "2024-01-02", "y", {}, true, {}, {}, {}});
  ASSERT_TRUE(id.ok()) << id.error().text();
  // The row stored before the stop has survived and the numbering continues after it.
  EXPECT_EQ(*id, 2);
}

// A table made by the schema before the Markdown and change-time columns comes out
// as the schema makes it now (with the later migration that indexes updated_time), and
// the migrations may run again.
TEST(ArticleMigration, BringsAnOlderTableToTheSchemaAndRunsTwice) {
  // The first database keeps the current schema as the reference; the second is taken back to the
  // older form and then migrated.
  auto fresh = testsupport::TestDatabase::Create("article_migration_fresh");
  auto old = testsupport::TestDatabase::Create("article_migration_old");
  old.Exec(
      "ALTER TABLE article DROP KEY article_addresses, DROP COLUMN text_markdown, "
      "DROP COLUMN updated_time");
  // A stored row makes the migrations deal with existing data, not just an empty table.
  old.Exec("INSERT INTO article (url, publish_time, title, text) VALUES ('u', NOW(), 't', 'x')");
  // The order matters: the second file indexes updated_time, a column the first one adds.
  for (const char* file : {"0004_article_markdown_updated.sql", "0007_scale_reads.sql"}) {
    std::ifstream in(std::string(std::getenv("KORVANTA_SOURCE_DIR")) + "/db/migrations/" + file);
    std::stringstream migration;
    migration << in.rdbuf();
    // A file that cannot be opened reads as empty text, and without this check the failure would
    // show up later as a puzzling difference between tables.
    ASSERT_FALSE(migration.str().empty()) << file;
    old.Exec(migration.str());
    old.Exec(migration.str());
  }
  auto table = [](const testsupport::TestDatabase& db) {
    std::string shown = db.Query("SHOW CREATE TABLE article");
    // The next identifier differs with the rows.
    return std::regex_replace(shown, std::regex(" AUTO_INCREMENT=\\d+"), "");
  };
  // The full definitions are compared, so columns, their order and the keys must all agree.
  EXPECT_EQ(table(old), table(fresh));
  // The row from before the migrations has no value in either new column.
  EXPECT_EQ(old.Query("SELECT text_markdown IS NULL, updated_time IS NULL FROM article"), "1\t1\n");
}

// A database of the schema before the sitemap's index by ids and the copies the triggers
// keep: the migration makes the tables as the schema does now, fills the copies from the
// stored articles, and may run again.
TEST(ArticleMigration, TheScaleMigrationFillsTheCopiesAndRunsTwice) {
  auto fresh = testsupport::TestDatabase::Create("scale_migration_fresh");
  auto old = testsupport::TestDatabase::Create("scale_migration_old");
  // The triggers hang on article, which stays, so they must go before the insert; otherwise it
  // would fire them against tables that no longer exist. The two keys added here belong to the
  // older form, and the comparison below requires the migration to remove them.
  old.Exec(
      "DROP TRIGGER article_summary_insert; DROP TRIGGER article_summary_update; "
      "DROP TRIGGER article_summary_delete; DROP TRIGGER article_month_insert; "
      "DROP TRIGGER article_month_update; DROP TRIGGER article_month_delete; "
      "DROP TABLE article_summary; DROP TABLE article_month; "
      "ALTER TABLE article DROP KEY article_addresses, "
      "ADD KEY article_sitemap (is_active, publish_time, url), "
      "ADD KEY article_title (title, is_active, publish_time);"
      "INSERT INTO article (url, publish_time, title, text, is_active) VALUES "
      "('a', '2024-01-05', 'Первая', 'x', 1), ('b', '2024-01-06', 'Вторая', 'x', 1), "
      "('c', '2024-02-01', 'Черновик', 'x', 0)");
  std::ifstream in(std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                   "/db/migrations/0007_scale_reads.sql");
  std::stringstream migration;
  migration << in.rdbuf();
  ASSERT_FALSE(migration.str().empty());
  old.Exec(migration.str());
  old.Exec(migration.str());
  auto shown = [](const testsupport::TestDatabase& db, const std::string& table) {
    return std::regex_replace(db.Query("SHOW CREATE TABLE " + table),
                              std::regex(" AUTO_INCREMENT=\\d+"), "");
  };
  for (const char* table : {"article", "article_summary", "article_month"})
    EXPECT_EQ(shown(old, table), shown(fresh, table)) << table;
  // This compares the triggers by name alone; what they do is checked by the update at the end.
  const std::string triggers =
      "SELECT trigger_name FROM information_schema.triggers WHERE "
      "trigger_schema = DATABASE() ORDER BY trigger_name";
  EXPECT_EQ(old.Query(triggers), fresh.Query(triggers));
  // These rows were stored while no trigger existed, so the migration itself must have copied
  // them, and the second run must not have added them again.
  EXPECT_EQ(old.Query("SELECT id, url, title, is_active FROM article_summary ORDER BY id"),
            "1\ta\tПервая\t1\n2\tb\tВторая\t1\n3\tc\tЧерновик\t0\n");
  // January has two active articles, and a second run that added to the counts would show four.
  // February holds one draft and keeps a row with zero.
  EXPECT_EQ(old.Query("SELECT year, month, active FROM article_month ORDER BY year, month"),
            "2024\t1\t2\n2024\t2\t0\n");
  // From now on the triggers keep them.
  old.Exec("UPDATE article SET is_active = 1, title = 'Опубликован' WHERE id = 3");
  // One update changes title and state together, so it must reach both copies: the summary shows
  // the new title and February's count goes from 0 to 1.
  EXPECT_EQ(old.Query("SELECT title FROM article_summary WHERE id = 3"), "Опубликован\n");
  EXPECT_EQ(old.Query("SELECT active FROM article_month WHERE month = 2"), "1\n");
}

}  // namespace
}  // namespace repositories

/*
 * Checks the tag repository against the fixture's database, whose rows the expected values mirror.
 * The list test compares whole result sets, the single reads also cover missing rows, and the last
 * test adds, changes and deletes tags in sequence, each step relying on the one before. Where the
 * repository's own answer is not enough, that test reads the tables directly through db_.
 */
#include "internal/repositories/tag.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "internal/repositories/fixture_test.h"
#include "platform/sql/errors.h"

namespace repositories {
namespace {

using models::Tag;

class TagRepositoryTest : public RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    repo = NewTagRepository(pool);
  }
  // Sorting a copy by ID keeps the comparisons free of row order. Duplicates stay in, so a tag
  // returned twice still has to be expected twice.
  static std::vector<Tag> Sorted(std::vector<Tag> v) {
    std::sort(v.begin(), v.end(), [](const Tag& a, const Tag& b) { return a.ID < b.ID; });
    return v;
  }
  std::unique_ptr<interfaces::ITagRepository> repo;
};

const Tag kNews{1, "Новости", "news"};
const Tag kCpp{2, "C++", "cpp"};
const Tag kHidden{3, "Скрытый", "hidden"};
const Tag kEmpty{4, "Пустой", "empty"};

TEST_F(TagRepositoryTest, Lists) {
  auto all = repo->GetAll(ctx);
  ASSERT_TRUE(all.ok()) << all.error().text();
  EXPECT_EQ(Sorted(*all), (std::vector<Tag>{kNews, kCpp, kHidden, kEmpty}));

  // News has three active articles and is listed once; the tag of the
  // inactive article only, the unlinked tag and the missing tag 9 are not.
  auto used = repo->GetAllUsed(ctx);
  ASSERT_TRUE(used.ok()) << used.error().text();
  EXPECT_EQ(Sorted(*used), (std::vector<Tag>{kNews, kCpp}));

  struct Case {
    int64_t article;
    std::vector<Tag> tags;
  };
  // Article 1 links tag 2 twice and gets kCpp twice, unlike GetByArticleIDs, which gives each pair
  // once. Article 3 is the inactive one, yet its tags are returned: only GetAllUsed filters by
  // activity.
  for (const Case& c :
       {Case{1, {kNews, kCpp, kCpp}}, Case{2, {kNews}},  // link to tag 9 yields nothing
        Case{3, {kNews, kHidden}}, Case{42, {}}}) {
    auto tags = repo->GetByArticleID(ctx, c.article);
    ASSERT_TRUE(tags.ok()) << tags.error().text();
    EXPECT_EQ(Sorted(*tags), c.tags) << "article " << c.article;
  }
}

TEST_F(TagRepositoryTest, SingleReads) {
  auto by_url = repo->GetByURL(ctx, "cpp");
  ASSERT_TRUE(by_url.ok()) << by_url.error().text();
  EXPECT_EQ(*by_url, kCpp);
  auto by_id = repo->GetByID(ctx, 1);
  ASSERT_TRUE(by_id.ok());
  EXPECT_EQ(*by_id, kNews);

  auto missing_url = repo->GetByURL(ctx, "nowhere");
  ASSERT_FALSE(missing_url.ok());
  EXPECT_TRUE(missing_url.error().Is(platform::sql::ErrNoRows()));
  auto missing_id = repo->GetByID(ctx, 42);
  ASSERT_FALSE(missing_id.ok());
  EXPECT_TRUE(missing_id.error().Is(platform::sql::ErrNoRows()));
}

TEST_F(TagRepositoryTest, IsUsedCountsEveryLink) {
  struct Case {
    int64_t tag;
    bool used;
  };
  // The answer depends on link rows alone, so tag 3 counts as used here although GetAllUsed omits
  // it.
  for (const Case& c : {Case{1, true}, Case{3, true} /* inactive article only */, Case{4, false},
                        Case{9, true} /* links of a missing tag */, Case{42, false}}) {
    auto used = repo->IsUsed(ctx, c.tag);
    ASSERT_TRUE(used.ok()) << used.error().text();
    EXPECT_EQ(*used, c.used) << "tag " << c.tag;
  }
}

TEST_F(TagRepositoryTest, AddUpdateDelete) {
  // The given ID 99 is ignored: the new row takes 5, following the four fixture tags.
  ASSERT_TRUE(repo->Add(ctx, Tag{99, "Новый", "new"}).ok());
  auto added = repo->GetByURL(ctx, "new");
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(*added, (Tag{5, "Новый", "new"}));

  ASSERT_TRUE(repo->Update(ctx, Tag{5, "Другой", "other"}).ok());
  auto updated = repo->GetByID(ctx, 5);
  ASSERT_TRUE(updated.ok());
  EXPECT_EQ(*updated, (Tag{5, "Другой", "other"}));

  std::string before = db_->Query("SELECT * FROM tag ORDER BY id");
  // Writing to an absent ID succeeds and changes nothing; the table snapshot would reveal an
  // accidental insert.
  EXPECT_TRUE(repo->Update(ctx, Tag{42, "x", "y"}).ok());
  EXPECT_TRUE(repo->Delete(ctx, 42).ok());
  EXPECT_EQ(db_->Query("SELECT * FROM tag ORDER BY id"), before);

  // Deleting a linked tag leaves its links.
  ASSERT_TRUE(repo->Delete(ctx, 2).ok());
  EXPECT_TRUE(repo->GetByID(ctx, 2).error().Is(platform::sql::ErrNoRows()));
  // The two rows left are article 1's double link.
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM article_tag WHERE tag_id = 2"), "2\n");
}

}  // namespace
}  // namespace repositories

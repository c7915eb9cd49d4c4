// The tags of several articles in one read.
#include <gtest/gtest.h>

#include "internal/repositories/fixture_test.h"
#include "internal/repositories/tag.h"

namespace repositories {
namespace {

using models::Tag;

class TagBatchTest : public RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    repo = NewTagRepository(pool);
  }
  std::unique_ptr<interfaces::ITagRepository> repo;
};

TEST_F(TagBatchTest, PairsInArticleAndTagOrderEachLinkOnce) {
  using Pairs = std::vector<std::pair<int64_t, Tag>>;
  const Tag news{1, "Новости", "news"}, cpp{2, "C++", "cpp"}, hidden{3, "Скрытый", "hidden"};
  struct Case {
    const char* name;
    std::vector<int64_t> ids;
    Pairs want;
  } cases[] = {
      // Article 1 links tag 2 twice; article 2's link to the missing tag 9 gives nothing.
      {"several, given in any order",
       {3, 1, 2, 42},
       {{1, news}, {1, cpp}, {2, news}, {3, news}, {3, hidden}}},
      {"one", {4}, {{4, news}}},
      {"an article without tags", {42}, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    auto got = repo->GetByArticleIDs(ctx, c.ids);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

}  // namespace
}  // namespace repositories

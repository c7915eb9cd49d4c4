/*
 * Tests the link statements at three levels. The builders are compared as text and arguments
 * without a database, then empty lists are run against a port where no server answers, and finally
 * the repository works on seeded tables. There the changes go through the repository, while the
 * results are read back with plain SQL, so a mistake in the repository cannot hide itself.
 */
#include "internal/repositories/article_tag.h"

#include <gtest/gtest.h>

#include "internal/repositories/fixture_test.h"

namespace repositories {
namespace {

// Unpacks the arguments in placeholder order, so that one comparison checks both values and order.
std::vector<int64_t> Ints(const std::vector<platform::sql::Arg>& args) {
  std::vector<int64_t> v;
  for (const auto& a : args) v.push_back(a.int_value());
  return v;
}

TEST(LinkStatementTest, TextsAndArguments) {
  // The temporary vector lives until the call has returned, and the builder reads the span only
  // during the call.
  LinkStatement add1 = AddLinksStatement(7, std::vector<int64_t>{3});
  EXPECT_EQ(add1.text, "INSERT INTO article_tag (article_id, tag_id) VALUES (?, ?)");
  EXPECT_EQ(Ints(add1.args), (std::vector<int64_t>{7, 3}));
  LinkStatement add2 = AddLinksStatement(7, std::vector<int64_t>{3, 5});
  EXPECT_EQ(add2.text, "INSERT INTO article_tag (article_id, tag_id) VALUES (?, ?),(?, ?)");
  EXPECT_EQ(Ints(add2.args), (std::vector<int64_t>{7, 3, 7, 5}));

  LinkStatement del1 = DeleteLinksStatement(7, std::vector<int64_t>{3});
  EXPECT_EQ(del1.text, "DELETE FROM article_tag WHERE article_id = ? AND tag_id IN (?)");
  EXPECT_EQ(Ints(del1.args), (std::vector<int64_t>{7, 3}));
  LinkStatement del2 = DeleteLinksStatement(7, std::vector<int64_t>{3, 5});
  EXPECT_EQ(del2.text, "DELETE FROM article_tag WHERE article_id = ? AND tag_id IN (?,?)");
  EXPECT_EQ(Ints(del2.args), (std::vector<int64_t>{7, 3, 5}));
}

TEST(ArticleTagEmptyListTest, SendsNoStatement) {
  // Nothing listens on this port: any statement would fail.
  auto pool = platform::sql::Pool::Open({"u", "p", "127.0.0.1", testsupport::FreePort(), "d"});
  ASSERT_TRUE(pool.ok());
  auto repo = NewArticleTagRepository(*pool);
  const auto& ctx = platform::Context::Background();
  EXPECT_TRUE(repo->Add(ctx, 1, {}).ok());
  EXPECT_TRUE(repo->Delete(ctx, 1, {}).ok());
  // The counterpart to the two calls above: one tag does send a statement and fails, which shows
  // that the empty lists succeeded because nothing was sent.
  EXPECT_FALSE(repo->Add(ctx, 1, {2}).ok());
  EXPECT_EQ((*pool)->open_connections(), 0);
}

// The base class sets up the pool, so its SetUp must run before the repository is made from it.
class ArticleTagRepositoryTest : public RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    repo = NewArticleTagRepository(pool);
  }
  // Gives one tag id per line in ascending order, with repeated links repeated, and "" for an
  // article without links.
  std::string Links(int64_t article) {
    return db_->Query("SELECT tag_id FROM article_tag WHERE article_id = " +
                      std::to_string(article) + " ORDER BY tag_id");
  }
  std::unique_ptr<interfaces::IArticleTagRepository> repo;
};

TEST_F(ArticleTagRepositoryTest, AddWritesEveryLinkRepeatsIncluded) {
  ASSERT_TRUE(repo->Add(ctx, 4, {3}).ok());
  EXPECT_EQ(Links(4), "1\n3\n");
  // Tag 2 stands twice in one list and is stored twice; the link to tag 1 was there before the
  // test.
  ASSERT_TRUE(repo->Add(ctx, 4, {2, 4, 2}).ok());
  EXPECT_EQ(Links(4), "1\n2\n2\n3\n4\n");
}

TEST_F(ArticleTagRepositoryTest, DeleteRemovesListedTagsOnly) {
  ASSERT_TRUE(repo->Delete(ctx, 1, {2}).ok());  // stored twice, both go
  EXPECT_EQ(Links(1), "1\n");
  ASSERT_TRUE(repo->Delete(ctx, 3, {1, 3, 4}).ok());
  EXPECT_EQ(Links(3), "");
  // Article 2 keeps its link to tag 1, although the same tag was just removed from article 3.
  EXPECT_EQ(Links(2), "1\n9\n");
}

TEST_F(ArticleTagRepositoryTest, DeleteByArticleID) {
  ASSERT_TRUE(repo->DeleteByArticleID(ctx, 1).ok());
  EXPECT_EQ(Links(1), "");
  EXPECT_EQ(Links(2), "1\n9\n");
  // An article without links is no error: the statement succeeds with no rows removed.
  EXPECT_TRUE(repo->DeleteByArticleID(ctx, 42).ok());
}

TEST_F(ArticleTagRepositoryTest, ListsBeyondOneStatementsPlaceholders) {
  std::vector<int64_t> many;
  // At two placeholders a link, 70000 ids take three statements to add; deleting them takes two,
  // of 65534 and 4466 tags.
  for (int64_t i = 1; i <= 70000; ++i) many.push_back(i);
  ASSERT_TRUE(repo->Add(ctx, 5, many).ok());
  // Count, lowest and highest id together show that neither the first nor the last slice was lost.
  EXPECT_EQ(db_->Query("SELECT COUNT(*), MIN(tag_id), MAX(tag_id) FROM article_tag WHERE "
                       "article_id = 5"),
            "70000\t1\t70000\n");
  ASSERT_TRUE(repo->Delete(ctx, 5, many).ok());
  EXPECT_EQ(Links(5), "");
}

}  // namespace
}  // namespace repositories

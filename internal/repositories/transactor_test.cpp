#include "internal/repositories/transactor.h"

#include <gtest/gtest.h>

#include "internal/repositories/fixture_test.h"

namespace repositories {
namespace {

using platform::Status;

class TransactorTest : public RepositoryTest {
 protected:
  // Adds an article with links to tags 1 and 2, then runs `last` inside the same transaction.
  Status AddArticle(const std::function<Status(interfaces::TxRepositories&, int64_t)>& last) {
    return NewTransactor(pool)->InTransaction(ctx, [&](interfaces::TxRepositories& tx) -> Status {
      models::Article a;
      a.URL = "new";
      a.Title = "Новая";
      a.PublishTime = "2024-05-01 08:00:00";
      a.Text = "Текст";
      PLATFORM_ASSIGN_OR_RETURN(int64_t id, tx.articles.Add(ctx, a));
      PLATFORM_TRY(tx.articleTags.Add(ctx, id, {1, 2}));
      return last(tx, id);
    });
  }
  std::string Stored() {
    return db_->Query("SELECT COUNT(*) FROM article WHERE url = 'new'") +
           db_->Query("SELECT COUNT(*) FROM article_tag WHERE article_id > 4");
  }
};

TEST_F(TransactorTest, StoresAllOrNothing) {
  Status failed = AddArticle([](interfaces::TxRepositories&, int64_t) -> Status {
    return platform::Error("the owner changed their mind");
  });
  EXPECT_EQ(failed.error().text(), "the owner changed their mind");
  EXPECT_EQ(Stored(), "0\n0\n");

  // A statement that the database refuses: the same.
  Status refused = AddArticle([&](interfaces::TxRepositories& tx, int64_t) -> Status {
    models::Tag t;
    t.Tag = "Дубль";
    t.URL = "news";  // the unique key refuses it
    return tx.tags.Add(ctx, t);
  });
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(Stored(), "0\n0\n");

  // Reads inside the transaction see its writes.
  Status done = AddArticle([&](interfaces::TxRepositories& tx, int64_t id) -> Status {
    PLATFORM_ASSIGN_OR_RETURN(auto tags, tx.tags.GetByArticleID(ctx, id));
    EXPECT_EQ(tags.size(), 2u);
    return platform::Ok();
  });
  ASSERT_TRUE(done.ok()) << done.error().text();
  EXPECT_EQ(Stored(), "1\n2\n");
  EXPECT_EQ(pool->idle_connections(), 1u);
}

}  // namespace
}  // namespace repositories

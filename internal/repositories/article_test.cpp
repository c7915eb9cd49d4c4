#include "internal/repositories/article.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "internal/repositories/fixture_test.h"
#include "platform/sql/errors.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::NullableText;

std::vector<int64_t> IDs(const auto& list) {
  std::vector<int64_t> ids;
  for (const auto& x : list) ids.push_back(x.ID);
  return ids;
}

const Article kFirst{1,
                     "first",
                     "Первая",
                     "2024-01-10 10:00:00",
                     "Текст первой",
                     NullableText::Of("Коротко"),
                     true,
                     NullableText::Of("/img/1.png"),
                     NullableText::Of("раз, два"),
                     NullableText::Of("Описание")};

class ArticleRepositoryTest : public RepositoryTest {
 protected:
  void SetUp() override {
    RepositoryTest::SetUp();
    repo = NewArticleRepository(pool);
  }
  std::unique_ptr<interfaces::IArticleRepository> repo;
};

TEST_F(ArticleRepositoryTest, ListsAreNewestFirstAndPublicOnesSkipInactive) {
  auto previews = repo->GetAllPreview(ctx);
  ASSERT_TRUE(previews.ok()) << previews.error().text();
  ASSERT_EQ(previews->size(), 3u);
  EXPECT_EQ((*previews)[2],
            (ArticlePreview{1, "first", "Первая", "2024-01-10 10:00:00",
                            NullableText::Of("Коротко"), NullableText::Of("/img/1.png")}));
  // Articles 2 and 4 share their time; nothing breaks the tie.
  std::vector<int64_t> top{(*previews)[0].ID, (*previews)[1].ID};
  EXPECT_TRUE(top == (std::vector<int64_t>{2, 4}) || top == (std::vector<int64_t>{4, 2}));
  const ArticlePreview& second = (*previews)[top[0] == 2 ? 0 : 1];
  EXPECT_EQ(second.PreviewText, NullableText{});
  EXPECT_EQ(second.Image, NullableText{});

  auto all = repo->GetAll(ctx);
  ASSERT_TRUE(all.ok()) << all.error().text();
  ASSERT_EQ(all->size(), 4u);
  EXPECT_EQ((*all)[0].ID, 3);
  EXPECT_FALSE((*all)[0].IsActive);
  EXPECT_EQ((*all)[3], kFirst);

  db_->Exec("UPDATE article SET is_active = 0");
  previews = repo->GetAllPreview(ctx);
  ASSERT_TRUE(previews.ok());
  EXPECT_TRUE(previews->empty());
}

TEST_F(ArticleRepositoryTest, PreviewsOfATag) {
  struct Case {
    int64_t tag;
    std::vector<int64_t> ids;
  };
  for (const Case& c : {Case{2, {1, 1}},  // linked twice, listed twice
                        Case{3, {}},      // only an inactive article
                        Case{4, {}}, Case{99, {}}}) {
    auto list = repo->GetPreviewByTagID(ctx, c.tag);
    ASSERT_TRUE(list.ok()) << list.error().text();
    EXPECT_EQ(IDs(*list), c.ids) << "tag " << c.tag;
  }
  auto news = repo->GetPreviewByTagID(ctx, 1);
  ASSERT_TRUE(news.ok());
  ASSERT_EQ(news->size(), 3u);  // not the inactive one
  EXPECT_EQ(news->back().ID, 1);
  EXPECT_EQ(news->back().Image, NullableText::Of("/img/1.png"));
}

TEST_F(ArticleRepositoryTest, SingleReads) {
  auto by_url = repo->GetByURL(ctx, "first");
  ASSERT_TRUE(by_url.ok()) << by_url.error().text();
  EXPECT_EQ(*by_url, kFirst);
  auto by_id = repo->GetByID(ctx, 3);  // inactive articles are returned too
  ASSERT_TRUE(by_id.ok());
  EXPECT_EQ(by_id->URL, "hidden");
  EXPECT_FALSE(by_id->IsActive);
  EXPECT_EQ(by_id->MetaDescription, NullableText{});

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
  EXPECT_EQ(db_->Query("SELECT preview_text IS NULL, meta_keywords IS NULL, meta_desc IS NULL "
                       "FROM article WHERE id = 5"),
            "1\t1\t1\n");
  auto got = repo->GetByID(ctx, 5);
  ASSERT_TRUE(got.ok());
  a.ID = 5;
  a.PublishTime = "2024-06-01 00:00:00";  // a day alone reads back at midnight
  EXPECT_EQ(*got, a);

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
  EXPECT_EQ(*got, changed);

  std::string before = db_->Query("SELECT * FROM article ORDER BY id");
  changed.ID = 42;
  EXPECT_TRUE(repo->Update(ctx, changed).ok());  // unknown id: success, nothing changed
  EXPECT_TRUE(repo->Delete(ctx, 42).ok());
  EXPECT_EQ(db_->Query("SELECT * FROM article ORDER BY id"), before);

  ASSERT_TRUE(repo->Delete(ctx, 1).ok());
  EXPECT_FALSE(repo->GetByID(ctx, 1).ok());
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM article_tag WHERE article_id = 1"), "3\n");
}

TEST_F(ArticleRepositoryTest, NullInARequiredFieldIsAScanError) {
  auto db = testsupport::TestDatabase::Create("repositories_null");
  db.Exec(
      "ALTER TABLE article MODIFY title VARCHAR(255) NULL;"
      "INSERT INTO article (url, publish_time, title, text, is_active) "
      "VALUES ('bad', '2024-01-01', NULL, 'x', 1)");
  auto p =
      platform::sql::Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  ASSERT_TRUE(p.ok());
  auto r = NewArticleRepository(*p);
  const std::string text =
      "sql: Scan error on column index 3, name \"title\": converting NULL to string is "
      "unsupported";
  auto list = r->GetAllPreview(ctx);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error().text(), text);
  auto one = r->GetByURL(ctx, "bad");
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().text(), text);
  EXPECT_TRUE(r->GetAll(ctx).ok() == false);
}

TEST_F(ArticleRepositoryTest, ManyThreadsAtOnce) {
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        switch ((t + i) % 3) {
          case 0: {
            auto a = repo->GetByURL(ctx, "first");
            if (!a.ok() || !(*a == kFirst)) ++bad;
            break;
          }
          case 1: {
            auto l = repo->GetAllPreview(ctx);
            if (!l.ok() || l->size() != 3) ++bad;
            break;
          }
          default: {
            auto l = repo->GetPreviewByTagID(ctx, 2);
            if (!l.ok() || IDs(*l) != std::vector<int64_t>{1, 1}) ++bad;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ArticleRepositoryRestartTest, FailsWhileTheDatabaseIsDownAndRecovers) {
  testsupport::PrivateMariaDB server("repositories_restart");
  server.Exec(
      "INSERT INTO article (url, publish_time, title, text, is_active) "
      "VALUES ('a', '2024-01-01', 'A', 'x', 1)");
  auto p = platform::sql::Pool::Open(
      {server.user(), server.password(), server.host(), server.port(), server.database()});
  ASSERT_TRUE(p.ok());
  auto repo = NewArticleRepository(*p);
  const auto& ctx = platform::Context::Background();
  ASSERT_TRUE(repo->GetByURL(ctx, "a").ok());

  server.stop();
  auto down = repo->GetByURL(ctx, "a");
  ASSERT_FALSE(down.ok());
  EXPECT_NE(down.error().text().find("Can't connect to server on '127.0.0.1'"), std::string::npos)
      << down.error().text();
  EXPECT_FALSE(repo->GetAllPreview(ctx).ok());

  server.start();
  auto back = repo->GetByURL(ctx, "a");
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->Title, "A");
  auto id = repo->Add(ctx, Article{0, "b", "B", "2024-01-02", "y", {}, true, {}, {}, {}});
  ASSERT_TRUE(id.ok()) << id.error().text();
  EXPECT_EQ(*id, 2);
}

// A table made by the schema before the Markdown and change-time columns comes out
// as the schema makes it now, and the migration may run again.
TEST(ArticleMigration, BringsAnOlderTableToTheSchemaAndRunsTwice) {
  auto fresh = testsupport::TestDatabase::Create("article_migration_fresh");
  auto old = testsupport::TestDatabase::Create("article_migration_old");
  old.Exec("ALTER TABLE article DROP COLUMN text_markdown, DROP COLUMN updated_time");
  old.Exec("INSERT INTO article (url, publish_time, title, text) VALUES ('u', NOW(), 't', 'x')");
  std::ifstream in(std::string(std::getenv("KORVANTA_SOURCE_DIR")) +
                   "/db/migrations/0004_article_markdown_updated.sql");
  std::stringstream migration;
  migration << in.rdbuf();
  ASSERT_FALSE(migration.str().empty());
  old.Exec(migration.str());
  old.Exec(migration.str());
  auto table = [](const testsupport::TestDatabase& db) {
    std::string shown = db.Query("SHOW CREATE TABLE article");
    // The next identifier differs with the rows.
    return std::regex_replace(shown, std::regex(" AUTO_INCREMENT=\\d+"), "");
  };
  EXPECT_EQ(table(old), table(fresh));
  EXPECT_EQ(old.Query("SELECT text_markdown IS NULL, updated_time IS NULL FROM article"), "1\t1\n");
}

}  // namespace
}  // namespace repositories

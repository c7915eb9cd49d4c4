// The database fixture shared by the repository tests: one database per test
// binary, emptied and filled with a small blog before every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace repositories {

// Articles (id url publish_time active):
//   1 first  2024-01-10 10:00:00 active    preview, image, keywords, description set
//   2 second 2024-02-10 11:30:00 active    preview, image, keywords, description NULL
//   3 hidden 2024-03-10 09:15:00 inactive
//   4 third  2024-02-10 11:30:00 active    same time as second
// Tags (id tag url): 1 Новости news, 2 C++ cpp, 3 Скрытый hidden, 4 Пустой empty
// Links (article tag): 1-1 2-1 4-1 3-1 1-2 1-2 3-3 2-9 (tag 9 does not exist)
class RepositoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (db_ == nullptr) {
      db_ = new testsupport::TestDatabase(testsupport::TestDatabase::Create("repositories"));
    }
  }
  void SetUp() override {
    db_->Truncate();
    db_->Exec(R"sql(
INSERT INTO article (url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES
  ('first', '2024-01-10 10:00:00', 'Первая', '/img/1.png', 'Текст первой', 'Коротко', 'раз, два', 'Описание', 1),
  ('second', '2024-02-10 11:30:00', 'Вторая', NULL, 'Текст второй', NULL, NULL, NULL, 1),
  ('hidden', '2024-03-10 09:15:00', 'Скрытая', NULL, 'Текст скрытой', NULL, NULL, NULL, 0),
  ('third', '2024-02-10 11:30:00', 'Третья', NULL, 'Текст третьей', 'П3', NULL, NULL, 1);
INSERT INTO tag (tag, url) VALUES ('Новости', 'news'), ('C++', 'cpp'), ('Скрытый', 'hidden'), ('Пустой', 'empty');
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1), (2, 1), (4, 1), (3, 1), (1, 2), (1, 2), (3, 3), (2, 9);
)sql");
    auto p = platform::sql::Pool::Open(
        {db_->user(), db_->password(), db_->host(), db_->port(), db_->database()});
    ASSERT_TRUE(p.ok()) << p.error().text();
    pool = *p;
  }

  const platform::Context& ctx = platform::Context::Background();
  std::shared_ptr<platform::sql::Pool> pool;
  static inline testsupport::TestDatabase* db_ = nullptr;
};

}  // namespace repositories

// Every read the public pages make, and the administration list's, explained by the
// database over a blog large enough for the optimiser to mean it: none may scan the
// article table (or a whole index of it). The article page's statement is also run under
// ANALYZE: each of its reads of the article table may touch only a few rows (an indexed
// walk from one end to the article would not show in the plan's type), and so may its
// read of the tag links for an article of one tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/repositories/article.h"
#include "internal/repositories/tag.h"
#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace repositories {
namespace {

using platform::NullableText;
using platform::sql::Arg;

// Passes statements on and keeps each with its arguments, copied.
class Recorder final : public platform::sql::Executor {
 public:
  explicit Recorder(std::shared_ptr<platform::sql::Executor> inner) : inner_(std::move(inner)) {}
  platform::Result<platform::sql::Rows> Query(const platform::Context& ctx, std::string_view stmt,
                                              std::span<const Arg> args) override {
    Keep(stmt, args);
    return inner_->Query(ctx, stmt, args);
  }
  platform::Result<platform::sql::ExecResult> Exec(const platform::Context& ctx,
                                                   std::string_view stmt,
                                                   std::span<const Arg> args) override {
    Keep(stmt, args);
    return inner_->Exec(ctx, stmt, args);
  }
  struct Statement {
    std::string text;
    std::vector<Arg> args;
  };
  std::vector<Statement> seen;

 private:
  void Keep(std::string_view stmt, std::span<const Arg> args) {
    Statement s{std::string(stmt), {}};
    for (const Arg& a : args)
      s.args.push_back(a.kind() == Arg::Kind::kText ? Arg(std::string(a.text())) : a);
    seen.push_back(std::move(s));
  }
  std::shared_ptr<platform::sql::Executor> inner_;
};

// 3,000 articles an hour apart, a tag on every fourth and one on a single article, a
// draft and a scheduled article.
constexpr const char* kBlog = R"sql(
INSERT INTO tag (id, tag, url) VALUES (1, 'Частый', 'often'), (2, 'Редкий', 'rare'), (3, 'Пустой', 'none');
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active)
  SELECT seq, CONCAT('a', seq), '2020-01-01 00:00:00' + INTERVAL seq HOUR, CONCAT('Статья ', seq),
         REPEAT('текст ', 200), 'превью', seq % 100 <> 0
  FROM seq_1_to_3000;
UPDATE article SET publish_time = '2999-01-01 00:00:00' WHERE id = 2999;
INSERT INTO article_tag (article_id, tag_id) SELECT seq, 1 FROM seq_1_to_3000 WHERE seq % 4 = 0;
INSERT INTO article_tag (article_id, tag_id) VALUES (10, 2), (10, 1);
ANALYZE TABLE article, article_tag, tag, article_summary, article_month;
)sql";

struct Plan {
  std::string table, type, key, extra;
};

std::vector<Plan> Explain(platform::sql::Executor& db, const Recorder::Statement& s) {
  auto rows =
      db.Query(platform::Context::Background(), "EXPLAIN " + s.text, std::span<const Arg>(s.args));
  EXPECT_TRUE(rows.ok()) << s.text << ": " << rows.error().text();
  std::vector<Plan> plans;
  if (!rows.ok()) return plans;
  while (rows->Next()) {
    NullableText c[10];
    auto scanned =
        rows->Scan({&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9]});
    EXPECT_TRUE(scanned.ok()) << scanned.error().text();
    plans.push_back({c[2].text, c[3].text, c[5].text, c[9].text});
  }
  return plans;
}

// The most rows any read of the tables named made in the statement, run under ANALYZE.
double MostRowsRead(platform::sql::Executor& db, const Recorder::Statement& s,
                    const std::vector<std::string>& tables) {
  auto rows =
      db.Query(platform::Context::Background(), "ANALYZE " + s.text, std::span<const Arg>(s.args));
  EXPECT_TRUE(rows.ok()) << s.text << ": " << rows.error().text();
  double most = 0;
  if (!rows.ok()) return most;
  while (rows->Next()) {
    NullableText c[13];
    std::vector<platform::sql::Target> targets;
    for (auto& col : c) targets.emplace_back(&col);
    auto scanned = rows->Scan(targets);
    EXPECT_TRUE(scanned.ok()) << scanned.error().text();
    const std::string& table = c[2].text;
    if (std::find(tables.begin(), tables.end(), table) != tables.end() && c[9].valid)
      most = std::max(most, std::stod(c[9].text));
  }
  return most;
}

TEST(Explain, NoPublicReadScansTheArticles) {
  auto db = testsupport::TestDatabase::Create("repositories_explain");
  db.Exec(kBlog);
  auto pool =
      platform::sql::Pool::Open({db.user(), db.password(), db.host(), db.port(), db.database()});
  ASSERT_TRUE(pool.ok()) << pool.error().text();
  auto recorder = std::make_shared<Recorder>(*pool);
  auto articles = NewArticleRepository(recorder);
  auto tags = NewTagRepository(recorder);
  const auto& ctx = platform::Context::Background();

  struct Read {
    const char* name;
    std::function<bool()> run;
    size_t statements = 1;
    std::vector<std::string> few_rows = {};  // tables each read of which touches a few rows
  };
  // The article table under its names in the article page's statement, and the links the
  // related articles of an article of one tag are read from.
  const std::vector<std::string> kArticle = {"a", "me", "article"};
  const std::vector<std::string> kArticleAndLinks = {"a", "me", "article", "other"};
  const std::vector<Read> reads = {
      {"main page",
       [&] {
         return articles->GetPublished(ctx, {0, 21}).ok();
       }},
      {"main page 50",
       [&] {
         return articles->GetPublished(ctx, {980, 21}).ok();
       }},
      {"sidebar and feed",
       [&] {
         return articles->GetPublished(ctx, {0, 3}).ok();
       }},
      {"big tag",
       [&] {
         return articles->GetPublishedByTagID(ctx, 1, {0, 21}).ok();
       }},
      {"big tag, page 20",
       [&] {
         return articles->GetPublishedByTagID(ctx, 1, {380, 21}).ok();
       }},
      {"small tag",
       [&] {
         return articles->GetPublishedByTagID(ctx, 2, {0, 21}).ok();
       }},
      {"sitemap count", [&] { return articles->CountPublished(ctx, 1000).ok(); }},
      {"sitemap file", [&] { return articles->GetPublishedAddresses(ctx, 1001, 2000, 1000).ok(); }},
      {"sitemap index",  // the last published id, then whether each block below has one
       [&] { return articles->GetPublishedIDBlocks(ctx, 1000).ok(); }, 2},
      {"archive", [&] { return articles->GetArchiveMonths(ctx).ok(); }},
      {"archive month", [&] { return articles->GetArchiveMonth(ctx, 2020, 2).ok(); }},
      {"admin list by state",
       [&] {
         return articles->GetSummaries(ctx, {{}, models::ArticleFilter::State::kDraft}, {0, 51})
             .ok();
       }},
      {"admin list by title words",  // a walk over the newest, then the full-text index
       [&] {
         return articles->GetSummaries(ctx, {{"Статья", "1234"}, {}}, {0, 51}).ok();
       },
       2},
      {"article page, two tags", [&] { return articles->GetPublishedPage(ctx, "a10", 3).ok(); }, 1,
       kArticle},
      {"article page amid the list, one tag",
       [&] { return articles->GetPublishedPage(ctx, "a1504", 3).ok(); }, 1, kArticleAndLinks},
      {"preview's surroundings",
       [&] { return articles->GetSurroundings(ctx, "2020-03-03 16:00:00", 1504, 3).ok(); }, 1,
       kArticleAndLinks},
      {"schedule", [&] { return articles->NextScheduled(ctx).ok(); }},
      {"sidebar tags", [&] { return tags->GetAllUsed(ctx).ok(); }},
      {"tag page's tag", [&] { return tags->GetByURL(ctx, "often").ok(); }},
      {"feed tags",
       [&] {
         std::vector<int64_t> ids{3000, 2998, 2997};
         return tags->GetByArticleIDs(ctx, ids).ok();
       }},
  };
  for (const Read& r : reads) {
    recorder->seen.clear();
    ASSERT_TRUE(r.run()) << r.name;
    ASSERT_EQ(recorder->seen.size(), r.statements) << r.name << ": statements";
    for (const auto& statement : recorder->seen) {
      for (const Plan& p : Explain(**pool, statement)) {
        if (p.table != "a" && p.table != "article") continue;
        EXPECT_NE(p.type, "ALL") << r.name << ": " << statement.text;
        EXPECT_NE(p.type, "index") << r.name << ": " << statement.text;
      }
    }
    if (!r.few_rows.empty()) {
      EXPECT_LE(MostRowsRead(**pool, recorder->seen.front(), r.few_rows), 8) << r.name;
    }
  }
}

}  // namespace
}  // namespace repositories

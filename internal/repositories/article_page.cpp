// The reads of an article page: the published article with its tags and what surrounds
// it (its older and newer neighbours, its related articles) in one statement, and the
// surroundings alone for an article given by its time and id (the administration's
// preview, whose article may not be stored).
//
// Both are branches of one UNION ALL told apart by their first column, every branch
// printing the same wide row: the kind, the count of shared tags, the id, every column of
// kArticleColumns (a neighbour's columns that lists do not print are fillers) and the
// article's tags. The page's branches find the article by the unique URL index as a row
// "me" of their own, read once as a constant; each branch is an indexed read of a few rows,
// but the related articles', which counts the links of every article that shares a tag.
#include <algorithm>
#include <optional>
#include <utility>

#include "internal/repositories/article.h"
#include "internal/repositories/article_columns.h"
#include "internal/repositories/published.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::sql::Column;
using platform::sql::CollectRows;

// The article the branches surround: the tables and conditions that find it, and the SQL
// of its publication time and id.
struct Subject {
  std::string from;   // tables joined before the branch's own, each followed by " JOIN "
  std::string where;  // conditions on them, ending in " AND "
  std::string time, id;
};

// The page's article, found by its URL (one placeholder) and published now (another).
Subject ByURL() {
  return {"article me JOIN ", "me.url = ? AND " + PublishedNow("me") + " AND ", "me.publish_time",
          "me.id"};
}

// The article given as placeholders: its time wherever `time` stands, its id for `id`.
Subject ByPlaceholders() { return {"", "", "?", "?"}; }

// The wide row's article columns as a neighbour prints them: what lists print, and a
// filler of the target's type for the rest (the article text is never read for a list).
const std::string& PreviewColumnsWide() {
  static const std::string s = [] {
    std::string out = "a.id";
    for (const Column<Article>& c : kArticleColumns) {
      bool listed = std::any_of(kPreviewColumns.begin(), kPreviewColumns.end(),
                                [&](const auto& p) { return p.name == c.name; });
      const char* filler = std::visit(
          [](auto member) -> const char* {
            using T = std::remove_cvref_t<decltype(std::declval<Article>().*member)>;
            if constexpr (std::is_same_v<T, platform::NullableText>) return "NULL";
            if constexpr (std::is_same_v<T, std::string>) return "''";
            return "0";
          },
          c.member);
      out += ", ";
      out += listed ? "a." + std::string(c.name) : std::string(filler);
    }
    return out + ", NULL";
  }();
  return s;
}

// The article's own branch: the article by URL with its tags riding along in one text,
// "<id> <url bytes> <tag bytes> <url><tag>" for each in id order, so that any name reads
// back whole. Placeholders: the URL, now.
std::string ArticleBranch() {
  return "(SELECT 'a', 0, a.id, " + platform::sql::SelectList(kArticleColumns, "a.") +
         ", (SELECT GROUP_CONCAT(t.id, ' ', LENGTH(t.url), ' ', LENGTH(t.tag), ' ', t.url, t.tag "
         "ORDER BY t.id SEPARATOR '') FROM article_tag at JOIN tag t ON t.id = at.tag_id WHERE "
         "at.article_id = a.id) FROM article a WHERE a.url = ? AND " +
         PublishedNow("a") + ")";
}

// The older and the newer neighbour ('o', 'n') and the related articles ('r'), each
// shared tag counted once. The neighbours are read from the index on (is_active,
// publish_time) as a range that starts at the article: the optimiser would otherwise walk
// it from one end. Placeholders: the subject's, then now, in each branch; the related
// articles' limit last.
std::string SurroundingBranches(const Subject& s) {
  const std::string& columns = PreviewColumnsWide();
  auto neighbour = [&](const char* kind, const char* cmp, const char* order) {
    return std::string("(SELECT '") + kind + "', 0, " + columns + " FROM " + s.from +
           "article a FORCE INDEX (article_active_time) WHERE " + s.where + PublishedNow("a") +
           " AND a.publish_time " + cmp + "= " + s.time + " AND (a.publish_time " + cmp + " " +
           s.time + " OR a.id " + cmp + " " + s.id + ") ORDER BY a.publish_time " + order +
           ", a.id " + order + " LIMIT 1)";
  };
  return neighbour("o", "<", "DESC") + " UNION ALL " + neighbour("n", ">", "ASC") +
         " UNION ALL (SELECT 'r', r.shared, " + columns +
         " FROM (SELECT other.article_id, COUNT(DISTINCT other.tag_id) AS shared FROM " + s.from +
         "article_tag mine JOIN article_tag other ON other.tag_id = mine.tag_id WHERE " + s.where +
         "mine.article_id = " + s.id + " AND other.article_id <> " + s.id + " AND " +
         PublishedNow("other") +
         " GROUP BY other.article_id ORDER BY shared DESC, MAX(other.publish_time) DESC, "
         "other.article_id DESC LIMIT ?) r JOIN article a ON a.id = r.article_id)";
}

const std::string& SelectPage() {
  static const std::string s = ArticleBranch() + " UNION ALL " + SurroundingBranches(ByURL());
  return s;
}
const std::string& SelectSurroundings() {
  static const std::string s = SurroundingBranches(ByPlaceholders());
  return s;
}

// One row of either statement.
struct Row {
  std::string kind;
  int64_t shared = 0;
  Article a;
  platform::NullableText tags;
};

Result<std::vector<Row>> ReadRows(platform::sql::Executor& db, const platform::Context& ctx,
                                  const std::string& stmt,
                                  std::span<const platform::sql::Arg> args) {
  return CollectRows<Row>(db.Query(ctx, stmt, args), [](platform::sql::Rows& r, Row& row) {
    auto targets = platform::sql::Targets(kArticleColumns, row.a, {&row.kind, &row.shared, &row.a.ID});
    targets.emplace_back(&row.tags);
    return r.Scan(targets);
  });
}

ArticlePreview PreviewOf(Article&& a) {
  return {.ID = a.ID,
          .URL = std::move(a.URL),
          .Title = std::move(a.Title),
          .PublishTime = std::move(a.PublishTime),
          .PreviewText = std::move(a.PreviewText),
          .Image = std::move(a.Image),
          .WordCount = a.WordCount};
}

// The surroundings among the rows (the article's own row left alone), the related
// articles most shared tags first, then newest: the branches' rows come in no set order.
models::ArticleSurroundings Surroundings(std::vector<Row>& rows) {
  models::ArticleSurroundings out;
  std::vector<Row*> related;
  for (Row& row : rows) {
    if (row.kind == "o") out.Older = PreviewOf(std::move(row.a));
    if (row.kind == "n") out.Newer = PreviewOf(std::move(row.a));
    if (row.kind == "r") related.push_back(&row);
  }
  std::sort(related.begin(), related.end(), [](const Row* x, const Row* y) {
    return std::tie(y->shared, y->a.PublishTime, y->a.ID) <
           std::tie(x->shared, x->a.PublishTime, x->a.ID);
  });
  for (Row* row : related) out.Related.push_back(PreviewOf(std::move(row->a)));
  return out;
}

// The next number of a tag record and the blank after it.
std::optional<int64_t> TakeNumber(std::string_view& rest) {
  size_t blank = rest.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
  int64_t n = 0;
  for (char ch : rest.substr(0, blank)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  rest.remove_prefix(blank + 1);
  return n;
}

// The tag records of the article's branch, a tag linked twice once; NULL for none.
Result<std::vector<models::Tag>> ParseTags(const platform::NullableText& records) {
  std::vector<models::Tag> tags;
  std::string_view rest = records.text;
  while (records.valid && !rest.empty()) {
    auto id = TakeNumber(rest), url = TakeNumber(rest), name = TakeNumber(rest);
    if (!id || !url || !name || rest.size() < static_cast<size_t>(*url + *name))
      return platform::Error("article tags: an unreadable record in " + records.text);
    if (tags.empty() || tags.back().ID != *id)
      tags.push_back({.ID = *id,
                      .Tag = std::string(rest.substr(*url, *name)),
                      .URL = std::string(rest.substr(0, *url))});
    rest.remove_prefix(*url + *name);
  }
  return tags;
}

}  // namespace

Result<models::ArticlePage> articleRepository::GetPublishedPage(const platform::Context& ctx,
                                                               std::string_view url,
                                                               size_t related) {
  const std::string now = PublishedNowArg(clock);
  const platform::sql::Arg args[] = {url, now, url, now, now, url, now, now, url, now, now, related};
  PLATFORM_ASSIGN_OR_RETURN(auto rows, ReadRows(*db, ctx, SelectPage(), args));
  auto own = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.kind == "a"; });
  if (own == rows.end()) return platform::sql::ErrNoRows();
  models::ArticlePage page;
  PLATFORM_ASSIGN_OR_RETURN(page.tags, ParseTags(own->tags));
  page.article = std::move(own->a);
  page.around = Surroundings(rows);
  return page;
}

Result<models::ArticleSurroundings> articleRepository::GetSurroundings(
    const platform::Context& ctx, std::string_view publish_time, int64_t id, size_t related) {
  const std::string now = PublishedNowArg(clock);
  const platform::sql::Arg args[] = {now,          publish_time, publish_time, id, now, publish_time,
                                     publish_time, id,           id,           id, now, related};
  PLATFORM_ASSIGN_OR_RETURN(auto rows, ReadRows(*db, ctx, SelectSurroundings(), args));
  return Surroundings(rows);
}

}  // namespace repositories

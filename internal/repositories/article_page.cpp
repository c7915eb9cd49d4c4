// The reads of an article page: the published article with its tags and what surrounds
// it (its older and newer neighbours, its related articles) in one statement, and the
// surroundings alone for an article given by its time and id (the administration's
// preview, whose article may not be stored).
//
// Both are branches of one UNION ALL told apart by their first column, every branch
// printing the same wide row: the kind, the count of shared tags, the id, every column of
// kArticleColumns (a neighbour's columns that lists do not print are fillers) and the
// article's tags. The page's branches find the article by the unique URL index, a constant
// to the optimiser. Every branch is an indexed read of a few rows but one: the related
// articles of an article of several tags, which counts the links of every article that
// shares one of them. The database plans every branch on each run, so the statement
// keeps to few of them and few subqueries.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/repositories/article.h"
#include "internal/repositories/article_columns.h"
#include "internal/repositories/published.h"
#include "platform/core/parse_int.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::Article;
using models::ArticlePreview;
using platform::Result;
using platform::sql::CollectRows;
using platform::sql::Column;

// Where the value of a placeholder comes from.
enum class Slot { kURL, kNow, kTime, kID, kRelated, kRelatedAndOwn };

// A statement's text and the slot of each of its placeholders, in order; built once.
struct Statement {
  std::string sql;
  std::vector<Slot> slots;

  Statement& operator<<(std::string_view text) {
    sql += text;
    return *this;
  }
  Statement& operator<<(Slot slot) {
    sql += '?';
    slots.push_back(slot);
    return *this;
  }
  Statement& operator<<(const Statement& part) {
    sql += part.sql;
    slots.insert(slots.end(), part.slots.begin(), part.slots.end());
    return *this;
  }
};

// PublishedNow on the row named `table`.
Statement Published(std::string_view table) { return {PublishedNow(table), {Slot::kNow}}; }

// The article the branches surround: the table that finds it and its condition, joined
// into a branch ("<from>article a WHERE <where>..."), and the SQL of its id and time.
struct Subject {
  Statement from, where, id, time;
};

// The page's article, a row "me" found by the unique URL index (a constant to the
// optimiser, read once a branch) and published now.
Subject ByURL() {
  Subject me{{"article me JOIN ", {}}, {}, {"me.id", {}}, {"me.publish_time", {}}};
  me.where << "me.url = " << Slot::kURL << " AND " << Published("me") << " AND ";
  return me;
}

// The article given by its time and id.
Subject ByTimeAndID() { return {{}, {}, {"?", {Slot::kID}}, {"?", {Slot::kTime}}}; }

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
// back whole.
Statement ArticleBranch() {
  Statement s;
  s << "(SELECT 'a', 0, a.id, " << platform::sql::SelectList(kArticleColumns, "a.")
    << ", (SELECT GROUP_CONCAT(t.id, ' ', LENGTH(t.url), ' ', LENGTH(t.tag), ' ', t.url, t.tag "
       "ORDER BY t.id SEPARATOR '') FROM article_tag at JOIN tag t ON t.id = at.tag_id WHERE "
       "at.article_id = a.id) FROM article a WHERE a.url = "
    << Slot::kURL << " AND " << Published("a") << ")";
  return s;
}

// The older ('o') or the newer ('n') neighbour, read from the index on (is_active,
// publish_time) as a range that starts at the article: the optimiser would otherwise walk
// it from one end.
Statement NeighbourBranch(const Subject& me, bool older) {
  const char* cmp = older ? "<" : ">";
  const char* order = older ? " DESC" : " ASC";
  Statement s;
  s << "(SELECT '" << (older ? "o" : "n") << "', 0, " << PreviewColumnsWide() << " FROM " << me.from
    << "article a FORCE INDEX (article_active_time) WHERE " << me.where << Published("a")
    << " AND a.publish_time " << cmp << "= " << me.time << " AND (a.publish_time " << cmp << " "
    << me.time << " OR a.id " << cmp << " " << me.id << ") ORDER BY a.publish_time" << order
    << ", a.id" << order << " LIMIT 1)";
  return s;
}

// The related articles ('r'), each shared tag counted once. An article of one tag (however
// many links it has to it) shares exactly that tag with every other: its related articles
// are the tag's newest, read from the start of the links' index (tag_id, is_active,
// publish_time, article_id), one more than wanted since the article is among them. Only an
// article of several tags counts the links of every article that shares one. Each of the
// two branches matches nothing in the other's case.
Statement RelatedBranches(const Subject& me) {
  Statement s;
  s << "(SELECT 'r', r.shared, " << PreviewColumnsWide()
    << " FROM (SELECT other.article_id, COUNT(DISTINCT other.tag_id) AS shared FROM " << me.from
    << "article_tag mine JOIN article_tag other ON other.tag_id = mine.tag_id WHERE " << me.where
    << "mine.article_id = " << me.id << " AND other.article_id <> " << me.id << " AND "
    << Published("other") << " AND (SELECT COUNT(DISTINCT t.tag_id) FROM article_tag t WHERE "
    << "t.article_id = " << me.id
    << ") > 1 GROUP BY other.article_id ORDER BY shared DESC, MAX(other.publish_time) DESC, "
       "other.article_id DESC LIMIT "
    << Slot::kRelated << ") r JOIN article a ON a.id = r.article_id)";
  s << " UNION ALL (SELECT 'r', 1, " << PreviewColumnsWide()
    << " FROM (SELECT other.article_id FROM article_tag other WHERE other.tag_id = (SELECT "
       "IF(COUNT(DISTINCT t.tag_id) = 1, MIN(t.tag_id), NULL) FROM "
    << me.from << "article_tag t WHERE " << me.where << "t.article_id = " << me.id << ") AND "
    << Published("other")
    << " GROUP BY other.publish_time, other.article_id ORDER BY other.publish_time DESC, "
       "other.article_id DESC LIMIT "
    << Slot::kRelatedAndOwn << ") r JOIN article a ON a.id = r.article_id)";
  return s;
}

Statement SurroundingBranches(const Subject& me) {
  Statement s;
  s << NeighbourBranch(me, true) << " UNION ALL " << NeighbourBranch(me, false) << " UNION ALL "
    << RelatedBranches(me);
  return s;
}

const Statement& SelectPage() {
  static const Statement s = [] {
    Statement page;
    page << ArticleBranch() << " UNION ALL " << SurroundingBranches(ByURL());
    return page;
  }();
  return s;
}
const Statement& SelectSurroundings() {
  static const Statement s = SurroundingBranches(ByTimeAndID());
  return s;
}

// The values of a read's placeholders.
struct Values {
  std::string_view url, now, time;
  int64_t id = 0;
  size_t related = 0;
};

std::vector<platform::sql::Arg> Bind(const Statement& s, const Values& v) {
  // In the order of Slot.
  const platform::sql::Arg values[] = {v.url, v.now, v.time, v.id, v.related, v.related + 1};
  std::vector<platform::sql::Arg> args;
  args.reserve(s.slots.size());
  for (Slot slot : s.slots) args.push_back(values[static_cast<size_t>(slot)]);
  return args;
}

// One row of either statement.
struct Row {
  std::string kind;
  int64_t shared = 0;
  Article a;
  platform::NullableText tags;
};

Result<std::vector<Row>> ReadRows(platform::sql::Executor& db, const platform::Context& ctx,
                                  const Statement& stmt, const Values& values) {
  auto args = Bind(stmt, values);
  return CollectRows<Row>(db.Query(ctx, stmt.sql, std::span<const platform::sql::Arg>(args)),
                          [](platform::sql::Rows& r, Row& row) {
                            auto targets = platform::sql::Targets(
                                kArticleColumns, row.a, {&row.kind, &row.shared, &row.a.ID});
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

// The surroundings among the rows of the article `own` (its own row left alone), up to
// `limit` related articles, most shared tags first, then newest: the branches' rows come
// in no set order.
models::ArticleSurroundings Surroundings(std::vector<Row>& rows, int64_t own, size_t limit) {
  models::ArticleSurroundings out;
  std::vector<Row*> related;
  for (Row& row : rows) {
    if (row.kind == "o") out.Older = PreviewOf(std::move(row.a));
    if (row.kind == "n") out.Newer = PreviewOf(std::move(row.a));
    if (row.kind == "r" && row.a.ID != own) related.push_back(&row);
  }
  std::sort(related.begin(), related.end(), [](const Row* x, const Row* y) {
    return std::tie(y->shared, y->a.PublishTime, y->a.ID) <
           std::tie(x->shared, x->a.PublishTime, x->a.ID);
  });
  if (related.size() > limit) related.resize(limit);
  for (Row* row : related) out.Related.push_back(PreviewOf(std::move(row->a)));
  return out;
}

// The next number of a tag record and the blank after it.
std::optional<int64_t> TakeNumber(std::string_view& rest) {
  size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  auto n = platform::ParseUnsigned(rest.substr(0, blank), INT64_MAX);
  if (!n.ok()) return std::nullopt;
  rest.remove_prefix(blank + 1);
  return static_cast<int64_t>(*n);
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
  PLATFORM_ASSIGN_OR_RETURN(
      auto rows, ReadRows(*db, ctx, SelectPage(),
                          {.url = url, .now = now, .time = {}, .id = 0, .related = related}));
  auto own = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.kind == "a"; });
  if (own == rows.end()) return platform::sql::ErrNoRows();
  models::ArticlePage page;
  PLATFORM_ASSIGN_OR_RETURN(page.tags, ParseTags(own->tags));
  page.article = std::move(own->a);
  page.around = Surroundings(rows, page.article.ID, related);
  return page;
}

Result<models::ArticleSurroundings> articleRepository::GetSurroundings(
    const platform::Context& ctx, std::string_view publish_time, int64_t id, size_t related) {
  const std::string now = PublishedNowArg(clock);
  PLATFORM_ASSIGN_OR_RETURN(
      auto rows,
      ReadRows(*db, ctx, SelectSurroundings(),
               {.url = {}, .now = now, .time = publish_time, .id = id, .related = related}));
  return Surroundings(rows, id, related);
}

}  // namespace repositories

// The columns of table article as each kind of read prints them, and the
// statements' common parts: shared by the repository's files (article.cpp,
// article_archive.cpp), so that every statement reads the same columns.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/models/article.h"
#include "platform/sql/columns.h"
#include "platform/sql/rows.h"

namespace repositories {

// Every column of table article but its id, in the order of every statement below.
inline constexpr platform::sql::Column<models::Article> kArticleColumnList[] = {
    {"url", &models::Article::URL},
    {"publish_time", &models::Article::PublishTime},
    {"title", &models::Article::Title},
    {"image", &models::Article::Image},
    {"text", &models::Article::Text},
    {"preview_text", &models::Article::PreviewText},
    {"meta_keywords", &models::Article::MetaKeywords},
    {"meta_desc", &models::Article::MetaDescription},
    {"is_active", &models::Article::IsActive},
    {"text_markdown", &models::Article::Markdown},
    {"updated_time", &models::Article::UpdatedTime},
    {"word_count", &models::Article::WordCount, false},
};
inline constexpr std::span<const platform::sql::Column<models::Article>> kArticleColumns =
    kArticleColumnList;

// What the public lists print.
inline constexpr platform::sql::Column<models::ArticlePreview> kPreviewColumnList[] = {
    {"url", &models::ArticlePreview::URL},
    {"publish_time", &models::ArticlePreview::PublishTime},
    {"title", &models::ArticlePreview::Title},
    {"preview_text", &models::ArticlePreview::PreviewText},
    {"image", &models::ArticlePreview::Image},
    {"word_count", &models::ArticlePreview::WordCount, false},
};
inline constexpr std::span<const platform::sql::Column<models::ArticlePreview>> kPreviewColumns =
    kPreviewColumnList;

// What the sitemap prints.
inline constexpr platform::sql::Column<models::ArticleAddress> kAddressColumnList[] = {
    {"url", &models::ArticleAddress::URL},
    {"publish_time", &models::ArticleAddress::PublishTime},
    {"updated_time", &models::ArticleAddress::UpdatedTime},
};
inline constexpr std::span<const platform::sql::Column<models::ArticleAddress>> kAddressColumns =
    kAddressColumnList;

// What the administration's list prints.
inline constexpr platform::sql::Column<models::ArticleSummary> kSummaryColumnList[] = {
    {"url", &models::ArticleSummary::URL},
    {"publish_time", &models::ArticleSummary::PublishTime},
    {"title", &models::ArticleSummary::Title},
    {"is_active", &models::ArticleSummary::IsActive},
};
inline constexpr std::span<const platform::sql::Column<models::ArticleSummary>> kSummaryColumns =
    kSummaryColumnList;

inline constexpr std::string_view kNewestFirst = " ORDER BY a.publish_time DESC, a.id DESC";

// `word` for LIKE, its own wildcards taken literally, between `before` and `after` ("%").
inline std::string LikePattern(std::string_view before, std::string_view word,
                               std::string_view after) {
  std::string out(before);
  for (char ch : word) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out += after;
}

// "SELECT a.id, <columns> FROM article a" and what follows.
template <class T>
inline std::string Select(std::span<const platform::sql::Column<T>> columns,
                          std::string_view rest) {
  return "SELECT a.id, " + platform::sql::SelectList(columns, "a.") + " FROM article a" +
         std::string(rest);
}

// The rows of the ids that `ids` (a select of a.id, newest first, ending in LIMIT ? OFFSET ?)
// gives, read in full only for the slice: the slice is found in an index alone.
template <class T>
inline std::string SliceOf(std::span<const platform::sql::Column<T>> columns,
                           const std::string& ids) {
  return Select(columns, " JOIN (" + ids + ") s ON s.id = a.id") + std::string(kNewestFirst);
}

// The scan of a row whose select names the id, then the columns.
template <class T>
auto Scanner(std::span<const platform::sql::Column<T>> columns) {
  return [columns](platform::sql::Rows& rows, T& row) {
    return rows.Scan(platform::sql::Targets(columns, row, {&row.ID}));
  };
}

}  // namespace repositories

// The administration's list: a slice of the articles, active or not, newest first, by
// state and by words of the title. Without words the slice comes from the index on
// (is_active, publish_time) of article; with words, from article_summary, the narrow copy
// of the listed columns: walked newest first for a few thousand rows, which is enough for
// a word that many titles have, and else through its full-text index, which is quick for a
// word that few have. Both give the same rows.
#include <string>
#include <vector>

#include "internal/repositories/article.h"
#include "internal/repositories/article_columns.h"
#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/sql/collect_rows.h"

namespace repositories {
namespace {

using models::ArticleSummary;
using platform::Result;
using platform::sql::Arg;
using platform::sql::CollectRows;

// The rows of article_summary the walk newest first reads before it gives way to the
// full-text index: a word in 2.5% of the titles fills a first page within them.
constexpr int kWalkedRows = 2000;

// True for a word the titles' full-text index holds the beginnings of: 3 to 84 Latin or
// Cyrillic letters and digits (the bounds of InnoDB's tokens by default), and none of its
// default stopwords.
bool IndexedTitleWord(std::string_view word) {
  static constexpr std::string_view kStopwords[] = {"about", "are", "com",  "for",  "from", "how",
                                                    "that",  "the", "this", "was",  "what", "when",
                                                    "where", "who", "will", "with", "und",  "www"};
  size_t letters = 0;
  for (std::string_view rest = word; !rest.empty(); ++letters) {
    const auto cp = platform::utf8::DecodeFirst(rest);
    const bool cyrillic = cp.value >= 0x400 && cp.value <= 0x45F;
    if (cp.size == 0 || (cp.size == 1 && !platform::ascii::IsAlnum(rest[0])) ||
        (cp.size > 1 && !cyrillic))
      return false;
    rest.remove_prefix(cp.size);
  }
  if (letters < 3 || letters > 84) return false;
  const std::string lower = platform::ascii::ToLower(word);
  for (std::string_view stop : kStopwords)
    if (lower == stop) return false;
  return true;
}

// The condition on the words, with its arguments: a word the index holds must begin the
// title or follow a blank in it (so the index finds every such title), any other word may
// stand anywhere in it.
std::string WordConditions(const std::vector<std::string>& words, std::vector<Arg>& args) {
  std::string where;
  for (const auto& word : words) {
    if (IndexedTitleWord(word)) {
      where += " AND (s.title LIKE ? OR s.title LIKE ?)";
      args.emplace_back(LikePattern("", word, "%"));
      args.emplace_back(LikePattern("% ", word, "%"));
    } else {
      where += " AND s.title LIKE ?";
      args.emplace_back(LikePattern("%", word, "%"));
    }
  }
  return where;
}

// The boolean-mode query that asks for every indexed word as the beginning of a word of
// the title ("+word* +other*"); "" when no word is indexed.
std::string TitleTerms(const std::vector<std::string>& words) {
  std::string terms;
  for (const auto& word : words) {
    if (!IndexedTitleWord(word)) continue;
    if (!terms.empty()) terms += ' ';
    terms += '+' + word + '*';
  }
  return terms;
}

// The listed columns of article_summary s, walked newest first by its index on the time when
// `walk`; the condition follows.
std::string SelectSummaries(bool walk) {
  return "SELECT s.id, " + platform::sql::SelectList(kSummaryColumns, "s.") +
         " FROM article_summary s" + (walk ? " FORCE INDEX (article_summary_time)" : "") +
         " WHERE ";
}
constexpr std::string_view kSummariesNewestFirst =
    " ORDER BY s.publish_time DESC, s.id DESC LIMIT ? OFFSET ?";

Result<std::vector<ArticleSummary>> ByWords(platform::sql::Executor& db,
                                            const platform::Context& ctx,
                                            const models::ArticleFilter& filter,
                                            models::Slice slice) {
  std::vector<Arg> args;
  std::string where = "1 = 1";
  if (filter.state != models::ArticleFilter::State::kAny) {
    where += " AND s.is_active = ?";
    args.emplace_back(filter.state == models::ArticleFilter::State::kActive);
  }
  where += WordConditions(filter.words, args);
  args.emplace_back(slice.limit);
  args.emplace_back(slice.offset);
  // A walk that fills the slice before it has read its rows has found it; the index keeps
  // the walk in the list's order.
  PLATFORM_ASSIGN_OR_RETURN(
      auto walked, CollectRows<ArticleSummary>(
                       db.Query(ctx,
                                SelectSummaries(true) + where + std::string(kSummariesNewestFirst) +
                                    " ROWS EXAMINED " + std::to_string(kWalkedRows),
                                std::span<const Arg>(args)),
                       Scanner(kSummaryColumns)));
  if (static_cast<int64_t>(walked.size()) == slice.limit) return walked;
  std::string terms = TitleTerms(filter.words);
  if (!terms.empty()) {
    where = "MATCH (s.title) AGAINST (? IN BOOLEAN MODE) AND " + where;
    args.insert(args.begin(), Arg(std::move(terms)));
  }
  return CollectRows<ArticleSummary>(
      db.Query(ctx, SelectSummaries(false) + where + std::string(kSummariesNewestFirst),
               std::span<const Arg>(args)),
      Scanner(kSummaryColumns));
}

}  // namespace

Result<std::vector<ArticleSummary>> articleRepository::GetSummaries(
    const platform::Context& ctx, const models::ArticleFilter& filter, models::Slice slice) {
  if (!filter.words.empty()) return ByWords(*db, ctx, filter, slice);
  std::string ids = "SELECT a.id FROM article a";
  std::vector<Arg> args;
  if (filter.state != models::ArticleFilter::State::kAny) {
    ids += " WHERE a.is_active = ?";
    args.emplace_back(filter.state == models::ArticleFilter::State::kActive);
  }
  ids += std::string(kNewestFirst) + " LIMIT ? OFFSET ?";
  args.emplace_back(slice.limit);
  args.emplace_back(slice.offset);
  return CollectRows<ArticleSummary>(
      db->Query(ctx, SliceOf(kSummaryColumns, ids), std::span<const Arg>(args)),
      Scanner(kSummaryColumns));
}

}  // namespace repositories

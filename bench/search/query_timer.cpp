// Times one search the way the server reads it (the full-text statement of the
// search repository) against the same search as LIKE '%...%' over the article
// table, taking turns, on a database that bench/search/run.sh filled.
//
//   search_query_timer HOST PORT DB USER PASSWORD ROUNDS QUERY LIKE_TEXT
//
// LIKE_TEXT holds the texts LIKE looks for, joined by "&" when there are several.
//
// Prints one line per kind: the median and the 99th percentile in milliseconds,
// and the results the search has.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/repositories/search.h"
#include "platform/search/query.h"
#include "platform/sql/pool.h"

namespace {

// The same page of results as LIKE: the published articles whose title or text
// holds each of the texts (LIKE_TEXT: texts joined by "&"), newest first, 20 of
// them, with the total.
std::string LikeStatement(size_t texts) {
  std::string s =
      "SELECT a.id, a.url, a.title, a.publish_time, COUNT(*) OVER () FROM article a "
      "WHERE a.is_active = 1 AND a.publish_time <= NOW()";
  for (size_t i = 0; i < texts; ++i) s += " AND (a.title LIKE ? OR a.text LIKE ?)";
  return s + " ORDER BY a.publish_time DESC, a.id DESC LIMIT 20";
}

std::vector<std::string> LikePatterns(std::string_view texts) {
  std::vector<std::string> patterns;
  for (;;) {
    size_t end = texts.find('&');
    patterns.push_back("%" + std::string(texts.substr(0, end)) + "%");
    if (end == std::string_view::npos) return patterns;
    texts.remove_prefix(end + 1);
  }
}

double Percentile(std::vector<double> ms, double p) {
  std::sort(ms.begin(), ms.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(ms.size() - 1) + 0.5);
  return ms[std::min(i, ms.size() - 1)];
}

template <class Fn>
double TimeMs(Fn&& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "search_query_timer: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) Fail("usage: HOST PORT DB USER PASSWORD ROUNDS QUERY LIKE_TEXT");
  auto pool = platform::sql::Pool::Open({argv[4], argv[5], argv[1], argv[2], argv[3]});
  if (!pool.ok()) Fail(pool.error().text());
  const int rounds = std::atoi(argv[6]);
  const std::string boolean = platform::search::BooleanQuery(platform::search::ParseQuery(argv[7]));
  const std::vector<std::string> patterns = LikePatterns(argv[8]);
  const std::string like_stmt = LikeStatement(patterns.size());
  std::vector<platform::sql::Arg> like_args;
  for (const std::string& p : patterns) like_args.insert(like_args.end(), {p, p});
  auto repo = repositories::NewSearchRepository(*pool);
  const auto& ctx = platform::Context::Background();

  std::vector<double> fulltext, like;
  int64_t found = 0, like_found = 0;
  for (int i = 0; i < rounds + 3; ++i) {
    double f = TimeMs([&] {
      auto page = repo->Find(ctx, boolean, 20, 0);
      if (!page.ok()) Fail(page.error().text());
      found = page->Total;
    });
    double l = TimeMs([&] {
      auto rows = (*pool)->Query(ctx, like_stmt, like_args);
      if (!rows.ok()) Fail(rows.error().text());
      std::string url, title, time;
      int64_t id = 0;
      while (rows->Next())
        if (!rows->Scan({&id, &url, &title, &time, &like_found}).ok()) Fail("scan");
      if (!rows->Err().ok()) Fail(rows->Err().error().text());
    });
    if (i < 3) continue;  // the first rounds warm the caches and prepare the statements
    fulltext.push_back(f);
    like.push_back(l);
  }
  std::printf("full-text %-24s p50 %8.3f ms  p99 %8.3f ms  (%lld results)\n", argv[7],
              Percentile(fulltext, 0.5), Percentile(fulltext, 0.99), static_cast<long long>(found));
  std::printf("LIKE      %-24s p50 %8.3f ms  p99 %8.3f ms  (%lld results)\n", argv[8],
              Percentile(like, 0.5), Percentile(like, 0.99), static_cast<long long>(like_found));
  return 0;
}

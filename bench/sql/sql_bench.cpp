// A page of the published articles (the first and the 40th of 21) among 1,000, the article
// page's read of an article with its tags, GetByURL, and an article added with its links,
// against a private MariaDB.
// The counters of BM_GetByURL show the statements the server saw per call:
// after the first use on a connection a call is one execution and no prepare.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "internal/repositories/article.h"
#include "internal/repositories/article_tag.h"
#include "internal/repositories/transactor.h"
#include "platform/sql/pool.h"
#include "test/support/testdb.h"

namespace {

constexpr int kArticles = 1000;

testsupport::PrivateMariaDB* server = nullptr;
std::shared_ptr<platform::sql::Pool> pool;
std::shared_ptr<platform::sql::Pool> status_pool;  // reads the server's counters

// A pool on the server; with `listed` > 1, the server named that many times in
// the host list, as a pool over the nodes of a cluster.
std::shared_ptr<platform::sql::Pool> OpenPool(int listed = 1) {
  std::string hosts = server->host();
  for (int i = 1; i < listed; ++i) hosts += "," + server->host() + ":" + server->port();
  auto p = platform::sql::Pool::Open(
      {server->user(), server->password(), hosts, server->port(), server->database()});
  if (!p.ok()) std::abort();
  return *p;
}

void Fill() {
  std::ostringstream sql;
  sql << "INSERT INTO article (url, publish_time, title, image, text, preview_text, meta_keywords, "
         "meta_desc, is_active) VALUES ";
  for (int i = 0; i < kArticles; ++i) {
    sql << (i ? "," : "") << "('article-" << i << "', '2024-01-01' + INTERVAL " << i
        << " HOUR, 'Заголовок статьи номер " << i << "', '/img/" << i << ".jpg', REPEAT('Текст ', "
        << 300 << "), 'Краткое описание статьи " << i << "', 'ключ, слова', 'Описание', "
        << (i % 10 == 0 ? 0 : 1) << ")";
  }
  server->Exec(sql.str());
  server->Exec(
      "INSERT INTO tag (id, tag, url) VALUES (1, 'Один', 'odin'), (2, 'Два', 'dva'), "
      "(3, 'Три', 'tri');"
      "INSERT INTO article_tag (article_id, tag_id) SELECT id, 1 + id % 3 FROM article;"
      "INSERT INTO article_tag (article_id, tag_id) SELECT id, 1 + (id + 1) % 3 FROM article;");
}

std::map<std::string, int64_t> ServerCounters() {
  std::map<std::string, int64_t> m;
  auto rows = status_pool->Query(
      platform::Context::Background(),
      "SHOW GLOBAL STATUS WHERE Variable_name IN ('Com_stmt_prepare', 'Com_stmt_execute', "
      "'Com_stmt_reset', 'Questions')");
  if (!rows.ok()) std::abort();
  std::string name;
  int64_t value;
  while (rows->Next()) {
    if (!rows->Scan({&name, &value}).ok()) std::abort();
    m[name] = value;
  }
  return m;
}

void BM_GetPublished(benchmark::State& state) {
  auto repo = repositories::NewArticleRepository(pool);
  const auto& ctx = platform::Context::Background();
  const models::Slice slice{.offset = state.range(0) * 21, .limit = 21};
  size_t n = 0;
  for (auto _ : state) {
    auto list = repo->GetPublished(ctx, slice);
    if (!list.ok()) {
      state.SkipWithError(list.error().text().c_str());
      break;
    }
    n = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_GetPublished)->Arg(0)->Arg(39)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetPublishedPage(benchmark::State& state) {
  auto repo = repositories::NewArticleRepository(pool);
  const auto& ctx = platform::Context::Background();
  const std::string urls[] = {"article-1", "article-555", "article-999"};
  int64_t calls = 0;
  for (auto _ : state) {
    auto a = repo->GetPublishedPage(ctx, urls[calls++ % 3], 3);
    if (!a.ok()) {
      state.SkipWithError(a.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_GetPublishedPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opening a connection (a fresh pool's first ping): with one server (arg 1), and with
// the server listed as one of several (arg 2), which also asks it whether it takes writes.
void BM_Connect(benchmark::State& state) {
  const auto& ctx = platform::Context::Background();
  for (auto _ : state) {
    auto p = OpenPool(static_cast<int>(state.range(0)));
    if (platform::Status s = p->Ping(ctx); !s.ok()) {
      state.SkipWithError(s.error().text().c_str());
      break;
    }
  }
}
BENCHMARK(BM_Connect)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// arg 1: the pool on one server; arg 2: the same server listed twice, the pool
// over several servers.
void BM_GetByURL(benchmark::State& state) {
  auto on = state.range(0) == 1 ? pool : OpenPool(2);
  auto repo = repositories::NewArticleRepository(on);
  const auto& ctx = platform::Context::Background();
  const std::string urls[] = {"article-1", "article-555", "article-999"};
  // The first use on this connection prepares the statement.
  if (!repo->GetByURL(ctx, urls[0]).ok()) std::abort();
  auto before = ServerCounters();
  int64_t calls = 0;
  for (auto _ : state) {
    auto a = repo->GetByURL(ctx, urls[calls++ % 3]);
    if (!a.ok()) {
      state.SkipWithError(a.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
  auto after = ServerCounters();
  // The second counter read is itself one execution (its prepare came with the first).
  auto per_call = [&](const char* name, int64_t own) {
    return static_cast<double>(after[name] - before[name] - own) / static_cast<double>(calls);
  };
  state.counters["prepares_per_call"] = per_call("Com_stmt_prepare", 0);
  state.counters["executes_per_call"] = per_call("Com_stmt_execute", 1);
  state.counters["resets_per_call"] = per_call("Com_stmt_reset", 0);
  state.counters["commands_per_call"] = per_call("Questions", 1);
  state.counters["connections"] = static_cast<double>(on->open_connections());
}
BENCHMARK(BM_GetByURL)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetByURLThreads(benchmark::State& state) {
  auto repo = repositories::NewArticleRepository(pool);
  const auto& ctx = platform::Context::Background();
  const std::string url = "article-" + std::to_string(state.thread_index() * 7);
  for (auto _ : state) {
    auto a = repo->GetByURL(ctx, url);
    if (!a.ok()) {
      state.SkipWithError(a.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_GetByURLThreads)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(8);

// Adding an article with three links: as separate statements on the pool (arg 0), and in
// one transaction (arg 1), which adds its start and its commit.
void BM_AddArticleWithLinks(benchmark::State& state) {
  auto articles = repositories::NewArticleRepository(pool);
  auto links = repositories::NewArticleTagRepository(pool);
  auto transactor = repositories::NewTransactor(pool);
  const auto& ctx = platform::Context::Background();
  const bool in_tx = state.range(0) == 1;
  const std::vector<int64_t> tags = {1, 2, 3};
  static int64_t n = 0;
  auto add = [&](interfaces::IArticleRepository& a, interfaces::IArticleTagRepository& l) {
    models::Article article;
    article.URL = "added-" + std::to_string(++n);
    article.Title = "Заголовок";
    article.PublishTime = "2025-01-01";
    article.Text = "Текст";
    auto id = a.Add(ctx, article);
    if (!id.ok()) return platform::Status(id.error());
    return l.Add(ctx, *id, tags);
  };
  for (auto _ : state) {
    platform::Status s = in_tx
                             ? transactor->InTransaction(ctx,
                                                         [&](interfaces::TxRepositories& tx) {
                                                           return add(tx.articles, tx.articleTags);
                                                         })
                             : add(*articles, *links);
    if (!s.ok()) {
      state.SkipWithError(s.error().text().c_str());
      break;
    }
  }
}
BENCHMARK(BM_AddArticleWithLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setenv("KORVANTA_SOURCE_DIR", KORVANTA_SOURCE_DIR, 0);
  setenv("KORVANTA_BINARY_DIR", KORVANTA_BINARY_DIR, 0);
  testsupport::PrivateMariaDB db("sql_bench");
  server = &db;
  Fill();
  pool = OpenPool();
  status_pool = OpenPool();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  pool.reset();
  status_pool.reset();
  return 0;
}

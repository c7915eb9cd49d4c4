// Renders the blog's real templates with the data of the cached public pages: the main
// page with 20 previews and a tag page with 10. This is the work of a cache hit, without
// the network.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "internal/dto/article.h"
#include "internal/services/config/engine.h"
#include "internal/services/env/env.h"

namespace {

using platform::value::Map;
using platform::value::Value;

std::vector<dto::ArticlePreviewDTO> Previews(int n) {
  std::vector<dto::ArticlePreviewDTO> v;
  for (int i = 1; i <= n; ++i) {
    v.push_back({i, "bench-article-" + std::to_string(i),
                 "Статья номер " + std::to_string(i) + " о производительности",
                 std::to_string(i) + " января 2025",
                 "Короткое описание статьи " + std::to_string(i) + " для списка на главной странице.",
                 "/img/demo-" + std::to_string((i - 1) % 8 + 1) + ".svg"});
  }
  return v;
}

void Run(benchmark::State& state, const char* page, Map data) {
  services::env::env env;
  env.set("STATIC_VERSION", "1");
  auto views = services::config::initEngine(env, KORVANTA_SOURCE_DIR "/internal/templates");
  if (auto st = views->Load(); !st.ok()) {
    state.SkipWithError(st.error().text().c_str());
    return;
  }
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    if (auto st = views->Render(out, page, data, "_layout"); !st.ok()) {
      state.SkipWithError(st.error().text().c_str());
      return;
    }
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_MainPage(benchmark::State& state) {
  Map data{{"headTitle", Value::TextRef("Тальмирон")},
           {"headDescription", Value::TextRef("список статей")},
           {"headKeywords", Value::TextRef("программирование, статьи, блог")},
           {"pageTitle", Value::TextRef("Список статей")},
           {"articles", Value::Records(Previews(20))}};
  Run(state, "index", std::move(data));
}
BENCHMARK(BM_MainPage);

void BM_TagPage(benchmark::State& state) {
  Map data{{"headTitle", Value::TextRef("Тальмирон")},
           {"headDescription", Value("статьи с тегом Алгоритмы")},
           {"headKeywords", Value("программирование, статьи, блог, Алгоритмы")},
           {"pageTitle", Value("Тег<br>Алгоритмы")},
           {"articles", Value::Records(Previews(10))}};
  Run(state, "tag", std::move(data));
}
BENCHMARK(BM_TagPage);

}  // namespace

BENCHMARK_MAIN();

// Renders the blog's real templates with the data of the cached public pages: the main
// page with 20 previews, a tag page with 10 and the feed with 20 items. This is the work
// of a cache hit, without the network. KORVANTA_TEMPLATES names another template folder
// (to compare two versions of the templates in one run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "internal/dto/article.h"
#include "internal/dto/feed.h"
#include "internal/services/config/engine.h"
#include "internal/services/env/env.h"

namespace {

using platform::value::Map;
using platform::value::Value;

// The braces fill the DTO by position, so the values must follow the order of its fields. Ids run
// from 1 to n, while the pictures repeat after eight: item 8 gets demo-8.svg and item 9 gets
// demo-1.svg again.
std::vector<dto::ArticlePreviewDTO> Previews(int n) {
  std::vector<dto::ArticlePreviewDTO> v;
  for (int i = 1; i <= n; ++i) {
    v.push_back(
        {i, "bench-article-" + std::to_string(i),
         "Статья номер " + std::to_string(i) + " о производительности",
         std::to_string(i) + " января 2025",
         "Короткое описание статьи " + std::to_string(i) + " для списка на главной странице.",
         "/img/demo-" + std::to_string((i - 1) % 8 + 1) + ".svg"});
  }
  return v;
}

// The head metadata the handlers add to a page's data.
void AddMeta(Map& data, std::string title, std::string description, std::string url) {
  data.emplace("metaTitle", Value(std::move(title)));
  data.emplace("metaDescription", Value(std::move(description)));
  data.emplace("canonicalURL", Value("https://blog.example" + url));
  data.emplace("ogType", Value("website"));
  data.emplace("ogImage", Value(""));
  data.emplace("publishedTime", Value(""));
}

// Builds the engine and loads the templates once, before the loop, so an iteration times rendering
// alone. The same data map serves each iteration.
void Run(benchmark::State& state, const char* page, Map data, const char* layout = "_layout") {
  services::env::env env;
  env.set("STATIC_VERSION", "1");
  const char* dir = std::getenv("KORVANTA_TEMPLATES");
  // The macro and the path after it are string literals joined at compile time, before the
  // conditional is evaluated, so the suffix belongs to the default folder only; a folder from the
  // environment is used as given.
  auto views =
      services::config::initEngine(env, dir ? dir : KORVANTA_SOURCE_DIR "/internal/templates");
  if (auto st = views->Load(); !st.ok()) {
    state.SkipWithError(st.error().text().c_str());
    return;
  }
  std::string out;
  size_t bytes = 0;
  for (auto _ : state) {
    // Empties the text but in practice keeps the buffer, so later iterations don't pay for growing
    // it again, and out.size() below counts one page.
    out.clear();
    if (auto st = views->Render(out, page, data, layout); !st.ok()) {
      state.SkipWithError(st.error().text().c_str());
      // SkipWithError does not leave a range-based loop by itself, so the return is needed; it
      // also passes over the byte rate, which would cover an unfinished run.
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
  // Has to come before the move below, since it adds its entries to this map in place.
  AddMeta(data, "Тальмирон", "список статей", "/");
  Run(state, "index", std::move(data));
}
BENCHMARK(BM_MainPage);

void BM_TagPage(benchmark::State& state) {
  // Half as many previews as the main page, so comparing the two shows how the time depends on the
  // length of the list.
  Map data{{"headTitle", Value::TextRef("Тальмирон")},
           {"headDescription", Value("статьи с тегом Алгоритмы")},
           {"headKeywords", Value("программирование, статьи, блог, Алгоритмы")},
           {"pageTitle", Value("Тег<br>Алгоритмы")},
           {"articles", Value::Records(Previews(10))}};
  AddMeta(data, "Алгоритмы — Тальмирон", "статьи с тегом Алгоритмы", "/tag/algoritmy");
  Run(state, "tag", std::move(data));
}
BENCHMARK(BM_TagPage);

void BM_Feed(benchmark::State& state) {
  std::vector<dto::FeedItemDTO> items;
  // The range keeps the temporary vector alive for the whole loop. The previews are const here, so
  // their strings are copied into the feed items.
  for (const auto& p : Previews(20))
    items.push_back({p.Title,
                     "https://blog.example/article/" + p.URL,
                     "Wed, 01 Jan 2025 10:00:00 +0300",
                     p.PreviewText,
                     {"Алгоритмы"}});
  Map data{{"title", Value::TextRef("Тальмирон")},
           {"link", Value::TextRef("https://blog.example/")},
           {"description", Value::TextRef("список статей")},
           {"feedURL", Value::TextRef("https://blog.example/rss.xml")},
           {"lastBuildDate", Value::TextRef("Wed, 01 Jan 2025 10:00:00 +0300")},
           {"items", Value::Records(std::move(items))}};
  // The feed has its own set of keys and does without AddMeta; the last argument replaces the
  // default "_layout".
  Run(state, "xml/rss", std::move(data), "");
}
BENCHMARK(BM_Feed);

}  // namespace

BENCHMARK_MAIN();

// Renders a page of 20 article previews inside a layout, as the main page does,
// and reports the output rate. Also counts heap allocations per render.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/templates/datetime.h"
#include "platform/templates/engine.h"
#include "platform/templates/template_dir_for_test.h"

namespace {

// Counts for the whole process, not for one thread or one render, so a reading means something
// only as the difference of two.
std::atomic<long> g_allocs{0};

}  // namespace

// Replaces the global operator new for the whole program. The default new[] ends up here too,
// while direct calls of malloc are not counted. A request for zero bytes asks for one, because
// malloc(0) may return null and that would be taken for a lack of memory.
void* operator new(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace platform::templates {
namespace {

struct Preview {
  int64_t ID = 0;
  std::string URL, Title, PublishTime, PreviewText, Image;
};

}  // namespace
}  // namespace platform::templates

// A specialization has to be declared in a namespace that encloses the template, hence the break
// in platform::templates, and before the first use that needs it, the Records call below. The
// first string of each field is the name the templates write, as in $a.URL.
template <>
struct platform::record::Schema<platform::templates::Preview> {
  using T = platform::templates::Preview;
  static constexpr std::string_view kName = "Preview";
  static std::span<const Field<T>> Fields() {
    // Static, so that the returned span still points at live fields after the call.
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"URL", "", "", &T::URL},
        {"Title", "", "", &T::Title},
        {"PublishTime", "", "", &T::PublishTime},
        {"PreviewText", "", "", &T::PreviewText},
        {"Image", "", "", &T::Image},
    };
    return f;
  }
};

namespace platform::templates {
namespace {

constexpr const char* kLayout = R"(<!DOCTYPE html>
<html lang="ru">
<head>
  <meta charset="utf-8">
  <title>{{.pageTitle}}</title>
  <meta name="description" content="{{.headDescription}}">
  <link rel="stylesheet" href="/static/css/main.css?v={{version}}">
</head>
<body>
  <header><a href="/">Блог</a></header>
  <main>{{embed}}</main>
  <footer>&copy; {{now.Year}}</footer>
  {{- if ga}}<script>var id = {{.pageTitle}};</script>{{end}}
</body>
</html>
)";

// Inside the range the dot is the current preview, the same item as $a, so the whole list is
// reached through $ as $.articles.
constexpr const char* kIndex = R"({{range $i, $a := .articles}}
<article class="preview">
  <a href="/article/{{$a.URL}}"><img src="{{$a.Image}}" alt="{{$a.Title}}"></a>
  <h2><a href="/article/{{.URL}}">{{.Title}}</a></h2>
  <time>{{.PublishTime}}</time>
  <div class="text">{{noescape .PreviewText}}</div>
</article>
{{- if gridsep $i (len $.articles)}}<div class="sep"></div>{{end}}
{{- end}}
)";

void Setup(Engine& e) {
  e.AddFunc("version", [](std::span<const value::Value>) -> Result<value::Value> {
    return value::Value::TextRef("1.0.3");
  });
  e.AddFunc("ga", [](std::span<const value::Value>) -> Result<value::Value> {
    return value::Value(true);
  });
  // A fixed date keeps the footer's year, and with it the page, the same in every run.
  e.AddFunc("now", [](std::span<const value::Value>) -> Result<value::Value> {
    return value::Value::Record(DateTime{2024, 3, 5, 12, 0, 0});
  });
  e.AddFunc("noescape", [](std::span<const value::Value> a) -> Result<value::Value> {
    return value::Value::HtmlRef(a[0].text());
  });
  // Puts a separator after every third preview but not after the last one. The index starts at 0,
  // so with 20 items next is 3, 6, 9, 12, 15 and 18 at the separators; with 18 items the one at 18
  // would be dropped, as next equals the length.
  e.AddFunc("gridsep", [](std::span<const value::Value> a) -> Result<value::Value> {
    int64_t next = a[0].as_int() + 1;
    return value::Value(next % 3 == 0 && a[1].as_int() != next);
  });
}

void BM_RenderIndex(benchmark::State& state) {
  TemplateDir dir;
  dir.Write("_layout.html", kLayout);
  dir.Write("index.html", kIndex);
  Engine e(dir.path(), ".html");
  // Registers the functions before Load reads the templates that call them.
  Setup(e);
  if (auto st = e.Load(); !st.ok()) {
    state.SkipWithError(st.error().text().c_str());
    return;
  }
  std::vector<Preview> items;
  for (int i = 0; i < 20; ++i) {
    items.push_back(Preview{i, "article-number-" + std::to_string(i),
                            "Заголовок статьи номер " + std::to_string(i) + " & <друзья>",
                            "5 марта 2021",
                            "<p>Первый абзац статьи, в котором рассказывается о том, "
                            "что будет дальше, и ещё немного текста для объёма.</p>",
                            "/static/img/" + std::to_string(i) + ".jpg"});
  }
  value::Map data{{"pageTitle", value::Value("Главная страница")},
                  {"articles", value::Value::Records(std::move(items))}};
  std::string out;
  size_t bytes = 0;
  long allocs_before = 0, renders = 0;
  for (auto _ : state) {
    out.clear();
    // Read at the start of the second render, which leaves out the setup and the first render,
    // where out grows to the size of the page.
    if (renders == 1) allocs_before = g_allocs.load();
    auto st = e.Render(out, "index", data, "_layout");
    if (!st.ok()) {
      state.SkipWithError(st.error().text().c_str());
      return;
    }
    bytes += out.size();
    ++renders;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  // The first render is not in the difference, so 1,000 renders are divided by 999. With a single
  // render there is no earlier reading and the divisor would be zero, so the counter is left out.
  if (renders > 1)
    state.counters["allocs_per_render"] =
        static_cast<double>(g_allocs.load() - allocs_before) / static_cast<double>(renders - 1);
  state.counters["page_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderIndex);

}  // namespace
}  // namespace platform::templates

BENCHMARK_MAIN();

// What saving an article costs the owner: preparing an upload's renditions
// (platform/image) and converting a Markdown text (platform/markdown). Each
// pair is measured in one run, side by side.
#include <benchmark/benchmark.h>

#include <vips/vips8>

#include "platform/image/resize.h"
#include "platform/markdown/markdown.h"

namespace {

using vips::VImage;

constexpr int kWidths[] = {480, 960, 1600};

// A photo-like picture: noise, so that the encoders have real work.
std::string Picture(int w, int h, const char* suffix) {
  VIPS_INIT("media_bench");
  VImage img = VImage::gaussnoise(w, h, VImage::option()->set("mean", 128)->set("sigma", 40))
                   .bandjoin({VImage::gaussnoise(w, h), VImage::gaussnoise(w, h)})
                   .cast(VIPS_FORMAT_UCHAR);
  void* buf = nullptr;
  size_t size = 0;
  img.write_to_buffer(suffix, &buf, &size);
  std::string out(static_cast<const char*>(buf), size);
  g_free(buf);
  return out;
}

void Prepare(benchmark::State& state, const char* suffix, platform::image::Format format) {
  const std::string bytes =
      Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 2 / 3, suffix);
  for (auto _ : state) {
    auto p = platform::image::Prepare(bytes, format, kWidths);
    benchmark::DoNotOptimize(p);
  }
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void BM_PrepareJpeg(benchmark::State& s) { Prepare(s, ".jpg", platform::image::Format::kJpeg); }
void BM_PreparePng(benchmark::State& s) { Prepare(s, ".png", platform::image::Format::kPng); }
// libvips works on threads of its own: the time that counts is the wall clock's.
BENCHMARK(BM_PrepareJpeg)->Arg(1200)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparePng)->Arg(1200)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An article of about `range(0)` KiB: headings, paragraphs, a list, a table and code.
std::string Article(size_t kib) {
  const std::string part =
      "## Раздел\n\nТекст с *курсивом*, **жирным** и ссылкой https://example.org/путь.\n\n"
      "- один\n- два ~~три~~\n\n| Имя | Число |\n|-----|------:|\n| а | 1 |\n| б | 2 |\n\n"
      "```cpp\nint main() { return 0; }\n```\n\n";
  std::string text;
  while (text.size() < kib * 1024) text += part;
  return text;
}

void BM_MarkdownToHTML(benchmark::State& state) {
  const std::string text = Article(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::markdown::ToHTML(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkdownToHTML)->Arg(4)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

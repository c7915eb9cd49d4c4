// What the access log costs the thread that answers: one request served with
// the log off and with it on (lines to /dev/null), side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/http/access_log.h"
#include "platform/http/exchange.h"
#include "platform/http/router.h"

namespace {

using namespace platform::http;

class BenchRouter : public Router {
 public:
  explicit BenchRouter(bool log) : Router(std::make_shared<detail::Chain>(), "") {
    Get("/article/:article", [](Ctx& c) {
      c.SetBody(std::string(c.Params("article")));
      return platform::Ok();
    });
    state_.chain = &chain();
    if (log) state_.config.access_log = std::make_shared<AccessLog>(::open("/dev/null", O_WRONLY));
  }
  const detail::ServerState& state() const { return state_; }

 private:
  detail::ServerState state_;
};

void Run(benchmark::State& st, bool log) {
  static BenchRouter without(false), with(true);  // shared by the threads of a run
  const BenchRouter& router = log ? with : without;
  detail::Request req;
  req.method = "GET";
  req.target = "/article/some-post?utm_source=feed";
  req.peer = "203.0.113.9";
  req.headers = {{"Host", "blog.example.org"},
                 {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101"},
                 {"Referer", "https://blog.example.org/"},
                 {"Accept", "*/*"}};
  detail::Answer out;
  for (auto _ : st) {
    out.clear();
    benchmark::DoNotOptimize(detail::Serve(router.state(), req, out));
  }
}

void BM_ServeWithoutAccessLog(benchmark::State& st) { Run(st, false); }
void BM_ServeWithAccessLog(benchmark::State& st) { Run(st, true); }

BENCHMARK(BM_ServeWithoutAccessLog);
BENCHMARK(BM_ServeWithAccessLog);
// Several threads answering at once share the log's queue.
BENCHMARK(BM_ServeWithoutAccessLog)->Threads(4);
BENCHMARK(BM_ServeWithAccessLog)->Threads(4);

}  // namespace

BENCHMARK_MAIN();

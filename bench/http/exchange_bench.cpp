// The framework's own work for one request, without the transport: walking
// the chain, matching routes and writing the response bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/http/exchange.h"
#include "platform/http/middleware.h"
#include "platform/http/router.h"

namespace {

using namespace platform::http;

// The "/" handler captures this and state_ keeps a pointer to the router's own chain, so the
// object has to stay at one address for as long as requests are served; the static in Run sees to
// that.
class BenchRouter : public Router {
 public:
  BenchRouter() : Router(std::make_shared<detail::Chain>(), "") {
    page_.assign(10 * 1024, 'x');
    Get("/", [this](Ctx& c) {
      c.SetContentType("text/html; charset=utf-8");
      c.BodyBuffer().assign(page_);
      return platform::Ok();
    });
    Get("/tag/:tag",
        [](Ctx& c) { return c.SetBody(std::string(c.Params("tag"))), platform::Ok(); });
    Get("/article/:article", [](Ctx& c) {
      c.SetBody(std::string(c.Params("article")));
      return platform::Ok();
    });
    // No target used below starts with /admin, so this group is there as part of the chain a
    // request meets, not as a route that answers.
    Group("/admin", BasicAuth("user", "pass")).All("/article/edit/:id<int>", [](Ctx& c) {
      return c.SetBody("edit"), platform::Ok();
    });
    Use(Cors());
    Use(Recover());
    state_.chain = &chain();
  }
  const detail::ServerState& state() const { return state_; }

 private:
  std::string page_;
  detail::ServerState state_;
};

void Run(benchmark::State& st, const char* method, const char* target) {
  // Built on the first call and shared by the four benchmarks, so registering the routes stays
  // outside the timed loop.
  static BenchRouter router;
  detail::Request req;
  req.method = method;
  req.target = target;
  req.headers = {{"Host", "127.0.0.1"}, {"User-Agent", "bench"}, {"Accept", "*/*"}};
  detail::Answer out;
  for (auto _ : st) {
    out.clear();
    benchmark::DoNotOptimize(detail::Serve(router.state(), req, out));
  }
  // Takes the size of the last answer for all iterations, which holds because the request never
  // changes.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out.size()));
}

void BM_Page10K(benchmark::State& st) { Run(st, "GET", "/"); }
// Differs from the registered /article/:article in letter case and by the trailing slash, which
// gives the matcher both to deal with.
void BM_ArticleParam(benchmark::State& st) { Run(st, "GET", "/Article/Some-Post/"); }
void BM_NotFoundWithCors(benchmark::State& st) { Run(st, "GET", "/no/such/page"); }
// /tag/:tag is registered with Get alone, so the path fits and the method does not.
void BM_MethodNotAllowed(benchmark::State& st) { Run(st, "POST", "/tag/x"); }

BENCHMARK(BM_Page10K);
BENCHMARK(BM_ArticleParam);
BENCHMARK(BM_NotFoundWithCors);
BENCHMARK(BM_MethodNotAllowed);

}  // namespace

BENCHMARK_MAIN();

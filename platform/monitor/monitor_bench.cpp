// What a metrics request and a sampling pass cost.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/monitor/monitor.h"
#include "platform/monitor/sampler.h"

namespace {

using platform::monitor::Monitor;
using platform::monitor::Sampler;

// One pass of the background task: every /proc file and the descriptor folder.
void BM_SamplerTake(benchmark::State& state) {
  Sampler sampler;
  for (auto _ : state) benchmark::DoNotOptimize(sampler.Take());
}
BENCHMARK(BM_SamplerTake);

// The JSON answer, read concurrently as the page's polls would.
void BM_MonitorJson(benchmark::State& state) {
  static Monitor* monitor = nullptr;
  if (state.thread_index() == 0) monitor = new Monitor("bench", std::chrono::seconds(3));
  for (auto _ : state) benchmark::DoNotOptimize(monitor->Json());
  if (state.thread_index() == 0) {
    delete monitor;
    monitor = nullptr;
  }
}
BENCHMARK(BM_MonitorJson)->Threads(1)->Threads(4);

}  // namespace

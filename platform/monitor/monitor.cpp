/*
 * Keeps one current resource sample, refreshed by a background thread, and turns samples into
 * JSON. sample_mu_ guards the copy that readers take and stop_mu_ the flag that ends the thread,
 * so readers and shutdown do not contend for one lock.
 */
#include "platform/monitor/monitor.h"

#include <boost/json.hpp>

#include "platform/monitor/page.h"

namespace platform::monitor {

std::string SampleJson(const Sample& s) {
  boost::json::object o;
  o.reserve(10);
  o.emplace("process_cpu_percent", s.process_cpu_percent);
  o.emplace("system_cpu_percent", s.system_cpu_percent);
  o.emplace("process_rss_bytes", s.process_rss_bytes);
  o.emplace("system_used_bytes", s.system_used_bytes);
  o.emplace("system_total_bytes", s.system_total_bytes);
  o.emplace("load1", s.load1);
  o.emplace("process_tcp", s.process_tcp);
  o.emplace("system_tcp", s.system_tcp);
  o.emplace("sequence", s.sequence);
  o.emplace("taken_at_ms", s.taken_at_ms);
  return boost::json::serialize(o);
}

// The first sample is taken before the thread starts, so Latest() has a value from the beginning.
// A period of zero or less becomes 1 ms, which keeps Run() from spinning.
Monitor::Monitor(std::string title, std::chrono::milliseconds period)
    : title_(std::move(title)),
      html_(BuildPage(title_)),
      period_(period.count() > 0 ? period : std::chrono::milliseconds(1)),
      latest_(sampler_.Take()),
      thread_([this] { Run(); }) {}

Monitor::~Monitor() {
  {
    // Set under the mutex so that Run() cannot check the flag, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(stop_mu_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  thread_.join();
}

Sample Monitor::Latest() const {
  std::lock_guard lock(sample_mu_);
  return latest_;
}

void Monitor::Run() {
  auto next = std::chrono::steady_clock::now() + period_;
  for (;;) {
    {
      std::unique_lock lock(stop_mu_);
      if (stop_cv_.wait_until(lock, next, [this] { return stop_; })) return;
    }
    Sample s = sampler_.Take();
    {
      std::lock_guard lock(sample_mu_);
      latest_ = s;
    }
    // Keep the cadence; after a long stall start afresh rather than catch up in a burst.
    next += period_;
    auto now = std::chrono::steady_clock::now();
    // With a 3 s period and a deadline at 3 s, a pass ending at 10 s leaves next at 6 s, so it
    // moves to 13 s.
    if (next < now) next = now + period_;
  }
}

}  // namespace platform::monitor

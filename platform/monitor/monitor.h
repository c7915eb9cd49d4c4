// The server metrics monitor: samples the resource use of the process and of the system once
// at construction and then periodically on a background thread, and gives the latest sample
// as JSON or an HTML page that polls it. Serving it is left to the caller: answer with Json()
// when WantsJson(accept header), otherwise with Html().
//
// Json() gives one object with these fields (see Sample for their meaning):
//   "process_cpu_percent"  number, percent of one core
//   "system_cpu_percent"   number, 0..100
//   "process_rss_bytes"    integer
//   "system_used_bytes"    integer
//   "system_total_bytes"   integer
//   "load1"                number
//   "process_tcp"          integer
//   "system_tcp"           integer
//   "sequence"             integer, 1 for the first sample
//   "taken_at_ms"          integer, milliseconds since the Unix epoch
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/monitor/sample.h"
#include "platform/monitor/sampler.h"

namespace platform::monitor {

inline constexpr std::string_view kDefaultTitle = "Монитор сервера";
inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// True when a request asks for the JSON form: its "Accept" header is exactly
// "application/json".
inline bool WantsJson(std::string_view accept) { return accept == "application/json"; }

// A sample as the JSON object described above.
std::string SampleJson(const Sample& s);

class Monitor {
 public:
  // Samples once now, then every `period` on a background thread for the life of the object.
  explicit Monitor(std::string title = std::string(kDefaultTitle),
                   std::chrono::milliseconds period = std::chrono::seconds(3));
  // Stops the background thread at once, even in the middle of a wait.
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // A copy of the latest sample. Thread-safe.
  Sample Latest() const;
  // The latest sample as JSON. Thread-safe.
  std::string Json() const { return SampleJson(Latest()); }
  // The page, built once at construction.
  const std::string& Html() const { return html_; }
  const std::string& title() const { return title_; }

 private:
  void Run();

  const std::string title_;
  const std::string html_;
  const std::chrono::milliseconds period_;
  Sampler sampler_;  // used by the constructor, then only by the background thread

  mutable std::mutex sample_mu_;
  Sample latest_;

  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stop_ = false;

  std::thread thread_;  // last: starts after everything above exists
};

}  // namespace platform::monitor

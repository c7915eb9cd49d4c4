// Takes samples of the server's resource use from a /proc tree. Not thread-safe: one owner
// calls Take(), which computes CPU use against the previous call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/result.h"
#include "platform/monitor/proc_parsers.h"
#include "platform/monitor/sample.h"

namespace platform::monitor {

class Sampler {
 public:
  // proc_root is the /proc tree, self the name of this process's folder inside it, and
  // ticks_per_second the kernel clock rate of the tick counts (0 asks the system).
  explicit Sampler(std::string proc_root = "/proc", std::string self = "self",
                   long ticks_per_second = 0);

  // Reads every value anew. A value whose file cannot be read or understood stays 0; the
  // others are still filled in.
  Sample Take();

 private:
  std::string root_;  // with a trailing '/'
  std::string self_;  // root_ + self + '/'
  double ticks_per_second_;
  uint64_t sequence_ = 0;

  // What the previous Take() saw, for the CPU use between two samples.
  bool have_process_ = false;
  uint64_t prev_process_ticks_ = 0;
  double prev_uptime_ = 0;
  bool have_cpu_ = false;
  CpuTotals prev_cpu_;
};

// The whole of a file, read in pieces since /proc files report no size.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace platform::monitor

// One reading of the server's resource use.
#pragma once

#include <cstdint>

namespace platform::monitor {

struct Sample {
  // CPU use of this process since the previous sample, in percent of ONE core: a process that
  // keeps two cores busy reads 200. The first sample averages over the process's whole life.
  double process_cpu_percent = 0;
  // CPU use of the whole system since the previous sample, 0..100 over all cores. The first
  // sample averages over the time since boot.
  double system_cpu_percent = 0;
  uint64_t process_rss_bytes = 0;   // resident memory of this process (VmRSS)
  uint64_t system_used_bytes = 0;   // MemTotal - MemAvailable
  uint64_t system_total_bytes = 0;  // MemTotal
  double load1 = 0;                 // one-minute load average
  // TCP connections over IPv4 and IPv6, every state except LISTEN: those whose socket this
  // process holds open, and those of the whole system (of its network namespace).
  uint64_t process_tcp = 0;
  uint64_t system_tcp = 0;
  uint64_t sequence = 0;    // 1 for the first sample, then one more for every later one
  int64_t taken_at_ms = 0;  // when the sample was taken, milliseconds since the Unix epoch
};

}  // namespace platform::monitor

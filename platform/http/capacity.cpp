/*
 * Sizes the server from what the kernel grants this process: its CPU affinity mask and its
 * open-file limit. The answer 0 from the connection count also covers a limit that could not be
 * read.
 */
#include "platform/http/capacity.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace platform::http::detail {

size_t IoThreadCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

size_t ConnectionsThatFit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    // lim changes only when the raise succeeded, so the count below rests on the limit in force.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  if (lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const size_t files = static_cast<size_t>(lim.rlim_cur);
  // With 1024 files the reserve is 256 and 768 connections fit; with 65536 it is 4096 and 61440
  // fit.
  const size_t reserve = std::max<size_t>(256, files / 16);
  return files > reserve ? files - reserve : 0;
}

}  // namespace platform::http::detail

/*
 * Sets glibc's mapping threshold, trims its heap, and decides from freed bytes and connection
 * counts when a trim is due.
 */
#include "platform/http/memory_trim.h"

#include <malloc.h>

namespace platform::http::detail {

void UseMappedLargeBuffers() { mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBuffer)); }

void TrimMemory::Run() { malloc_trim(0); }

bool TrimDecision::Tick(size_t connections_now) {
  bool trim = retrim_in_ > 0 && --retrim_in_ == 0;
  if (freed_.exchange(0, std::memory_order_relaxed) > 0) trim = true;
  if (peak_ >= kCrowd && connections_now <= peak_ / 4) {
    // Lowering the peak keeps the same departed crowd from triggering again.
    peak_ = connections_now;
    retrim_in_ = 5;
    trim = true;
  }
  return trim;
}

}  // namespace platform::http::detail

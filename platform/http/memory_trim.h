// Giving memory back to the system after a crowd or large buffers have gone.
//
// glibc keeps freed memory for reuse. Two things make that costly here: a crowd
// of connections leaves its small buffers spread over the heap, and large
// buffers (request bodies, big answers) that glibc took from the heap rather
// than mapping them, because its mapping threshold grows with every large block
// freed. So the server fixes that threshold at start (UseMappedLargeBuffers),
// counts the large buffers it frees, and asks once a second (TrimDecision)
// whether to hand what is free back (TrimMemory, on a worker, as it walks the
// whole heap).
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/http/worker_pool.h"

namespace platform::http::detail {

// Buffers from this size up are mapped on their own, so freeing one gives its
// memory back at once.
inline constexpr size_t kLargeBuffer = 256 * 1024;

// Sets the allocator's mapping threshold to kLargeBuffer for the process (it
// otherwise rises up to 32 MiB as large blocks are freed).
void UseMappedLargeBuffers();

class TrimMemory : public Job {
 public:
  void Run() override;
};

// Once a second, on one thread: whether to trim now.
class TrimDecision {
 public:
  // A crowd is this many connections open at once; once it has mostly gone,
  // what its connections held is handed back.
  static constexpr size_t kCrowd = 1024;

  // Notes a large buffer of `bytes` freed; from any thread.
  void Freed(size_t bytes) { freed_.fetch_add(bytes, std::memory_order_relaxed); }
  // Notes the connections open at once; on the deciding thread.
  void Open(size_t now) { peak_ = now > peak_ ? now : peak_; }
  // True when memory should be handed back now: large buffers were freed since
  // the last call, or a crowd has mostly gone (and once more five seconds
  // later, for what its last connections held while they lingered).
  bool Tick(size_t connections_now);

 private:
  std::atomic<size_t> freed_{0};
  size_t peak_ = 0;
  int retrim_in_ = 0;
};

}  // namespace platform::http::detail

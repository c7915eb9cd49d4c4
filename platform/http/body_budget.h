// The memory that request bodies being read may hold together. A body takes
// its share before its first byte is read (its Content-Length, or its route's
// limit when chunked) and gives it back when its request is done.
#pragma once

#include <atomic>
#include <cstddef>

namespace platform::http::detail {

class BodyBudget {
 public:
  explicit BodyBudget(size_t bytes = 0) : limit_(bytes) {}
  void SetLimit(size_t bytes) { limit_ = bytes; }  // before serving; 0: no bound

  // Takes bytes from the budget; false, with nothing taken, when they do not fit.
  bool Take(size_t bytes) {
    if (limit_ == 0) return true;
    size_t held = held_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ - held) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
  }
  // Gives back bytes that Take took.
  void Give(size_t bytes) {
    if (limit_ != 0) held_.fetch_sub(bytes, std::memory_order_relaxed);
  }
  size_t held() const { return held_.load(std::memory_order_relaxed); }

 private:
  size_t limit_;
  std::atomic<size_t> held_{0};
};

}  // namespace platform::http::detail

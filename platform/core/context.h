// The context of one request, handed to every call that may block on a peer.
// It carries no deadline; it is cancelled only when the server stops.
#pragma once

#include <atomic>
#include <memory>

namespace platform {

class Context {
 public:
  Context() : cancelled_(std::make_shared<std::atomic<bool>>(false)) {}
  // A context that is never cancelled.
  static const Context& Background() {
    static const Context ctx;
    return ctx;
  }
  bool cancelled() const { return cancelled_->load(std::memory_order_relaxed); }
  void Cancel() const { cancelled_->store(true, std::memory_order_relaxed); }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace platform

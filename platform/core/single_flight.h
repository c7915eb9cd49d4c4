// One run of a piece of work per key at a time: callers that ask for a key while its work
// is under way wait for that run's outcome instead of starting their own, so a crowd of
// requests for one missing thing costs one build.
//
//   SingleFlight<Result<Page>> flights;
//   auto page = flights.Do(key, std::chrono::seconds(10), [&] { return Build(key); });
//   if (!page) ... the run under way took longer than the wait ...
//
// The run happens on the thread of the first caller (the leader); the others block on
// theirs until it ends or their wait runs out. A caller that arrives after a run has ended
// starts a new one: outcomes are handed to the waiters, never kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

template <class T>
class SingleFlight {
 public:
  // make() for key, or the outcome of the run of key under way; nullopt when that run did
  // not end within wait. make() runs outside any lock; what it throws reaches the leader
  // only, and its waiters see the wait run out.
  template <class Make>
  std::optional<T> Do(std::string_view key, std::chrono::milliseconds wait, Make&& make) {
    std::unique_lock lock(mu_);
    if (auto it = runs_.find(key); it != runs_.end()) {
      std::shared_ptr<Run> run = it->second;
      if (!run->done.wait_for(lock, wait, [&] { return run->outcome.has_value(); }))
        return std::nullopt;
      return run->outcome;
    }
    auto run = std::make_shared<Run>();
    runs_.emplace(std::string(key), run);
    lock.unlock();
    struct Finish {  // hands the outcome over and ends the run, whichever way make() ends
      SingleFlight& self;
      std::string_view key;
      ~Finish() {
        std::lock_guard guard(self.mu_);
        self.runs_.erase(self.runs_.find(key));
      }
    } finish{*this, key};
    T outcome = make();
    {
      std::lock_guard guard(mu_);
      run->outcome = outcome;
    }
    run->done.notify_all();
    return outcome;
  }

  // How many runs are under way.
  size_t Running() const {
    std::lock_guard guard(mu_);
    return runs_.size();
  }

 private:
  struct Run {
    std::optional<T> outcome;
    std::condition_variable done;
  };
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Run>, std::less<>> runs_;
};

}  // namespace platform

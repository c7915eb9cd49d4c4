// A pool of threads for blocking request work. It starts a new worker
// whenever a job arrives and every worker is busy; idle workers retire after
// a while, so the pool shrinks back when the load drops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::http::detail {

class Job {
 public:
  virtual ~Job() = default;
  virtual void Run() = 0;
};

class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds idle_retire = std::chrono::seconds(30));
  ~WorkerPool();  // stops and waits for the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::shared_ptr<Job> job);
  // Lets running jobs finish, drops queued ones and waits for every worker.
  void Stop();

  size_t workers() const;

 private:
  // Shared with the workers, so that a worker finishing its last step never
  // touches a destroyed pool.
  struct State {
    std::chrono::milliseconds idle_retire;
    std::mutex mu;
    std::condition_variable cv;
    std::condition_variable done_cv;
    std::deque<std::shared_ptr<Job>> queue;
    size_t workers = 0;
    size_t idle = 0;
    bool stopping = false;
  };
  static void Work(std::shared_ptr<State> s);

  std::shared_ptr<State> s_;
};

}  // namespace platform::http::detail

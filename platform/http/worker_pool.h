// A pool of threads for blocking request work.
//
// It starts up to min_workers threads as jobs arrive. When every worker is
// busy and a job has waited longer than grow_after while no job completed
// (the workers are stuck, say on a slow database), or has waited ten times
// that long, a new worker is started; so a handler stuck on a slow peer never
// holds up the others for long, up to max_workers threads. Past that, jobs wait
// in a queue of at most max_queued; a job that finds both full is refused, so
// a flood of slow requests costs a bounded number of threads and the caller
// can answer the rest at once. Idle workers retire after idle_retire without work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::http::detail {

class Job {
 public:
  virtual ~Job() = default;
  virtual void Run() = 0;
};

class WorkerPool {
 public:
  explicit WorkerPool(size_t min_workers = std::thread::hardware_concurrency(),
                      std::chrono::microseconds grow_after = std::chrono::milliseconds(1),
                      std::chrono::milliseconds idle_retire = std::chrono::seconds(30),
                      size_t max_workers = SIZE_MAX, size_t max_queued = SIZE_MAX);
  ~WorkerPool();  // stops and waits for the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job; false, with the job untouched, when every worker is busy and
  // the queue is full, or when the pool is stopping.
  [[nodiscard]] bool Post(std::shared_ptr<Job> job);
  // Lets running jobs finish, drops queued ones and waits for every worker, at
  // most `wait`. Returns false when some job was still running then; its
  // worker ends by itself when the job does.
  bool Stop(std::chrono::milliseconds wait = std::chrono::milliseconds::max());

  size_t workers() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Queued {
    std::shared_ptr<Job> job;
    Clock::time_point since;
  };
  // Shared with the threads, so that a worker finishing its last step never
  // touches a destroyed pool.
  struct State {
    size_t min_workers = 1;
    size_t max_workers = SIZE_MAX;
    size_t max_queued = SIZE_MAX;
    std::chrono::microseconds grow_after{1000};
    std::chrono::milliseconds idle_retire{30000};
    std::mutex mu;
    std::condition_variable cv;          // idle workers wait here
    std::condition_variable done_cv;     // Stop waits here for the last worker
    std::condition_variable monitor_cv;  // the growth monitor waits here
    std::deque<Queued> queue;
    std::atomic<uint64_t> completed{0};
    size_t workers = 0;
    size_t idle = 0;
    bool stopping = false;
    bool monitor_running = false;
  };
  static void Work(std::shared_ptr<State> s);
  static void Monitor(std::shared_ptr<State> s);
  static void Spawn(const std::shared_ptr<State>& s);  // with s->mu held

  std::shared_ptr<State> s_;
  std::thread monitor_;
};

}  // namespace platform::http::detail

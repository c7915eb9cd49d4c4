// A pool of threads for blocking request work.
//
// It starts up to min_workers threads as jobs arrive. When every worker is
// busy and a job has waited longer than grow_after while no job completed
// (the workers are stuck, say on a slow database), or has waited ten times
// that long, a new worker is started; so a handler stuck on a slow peer never
// holds up the others for long. There is no upper bound. Idle workers retire after
// idle_retire without work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
                      std::chrono::milliseconds idle_retire = std::chrono::seconds(30));
  ~WorkerPool();  // stops and waits for the workers
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::shared_ptr<Job> job);
  // Lets running jobs finish, drops queued ones and waits for every worker.
  void Stop();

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

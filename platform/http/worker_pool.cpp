#include "platform/http/worker_pool.h"

#include <algorithm>

namespace platform::http::detail {

namespace {
// A backlog this old grows the pool even while jobs keep completing.
constexpr int kStuckFactor = 10;
}  // namespace

WorkerPool::WorkerPool(size_t min_workers, std::chrono::microseconds grow_after,
                       std::chrono::milliseconds idle_retire, size_t max_workers, size_t max_queued)
    : s_(std::make_shared<State>()) {
  s_->max_workers = std::max<size_t>(1, max_workers);
  s_->max_queued = max_queued;
  s_->min_workers = std::clamp<size_t>(min_workers, 1, s_->max_workers);
  s_->grow_after = grow_after;
  s_->idle_retire = idle_retire;
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Spawn(const std::shared_ptr<State>& s) {
  ++s->workers;
  std::thread(&WorkerPool::Work, s).detach();
}

bool WorkerPool::Post(std::shared_ptr<Job> job) {
  std::unique_lock lock(s_->mu);
  if (s_->stopping) return false;
  const bool full = s_->queue.size() >= s_->max_queued;
  if (full && s_->workers >= s_->max_workers) return false;
  s_->queue.push_back({std::move(job), Clock::now()});
  if (s_->idle > 0) {
    lock.unlock();
    s_->cv.notify_one();
    return true;
  }
  // A full queue gets its worker now rather than when the monitor next looks.
  if (s_->workers < s_->min_workers || full) {
    Spawn(s_);
    return true;
  }
  // Every worker is busy: the monitor adds one if the job waits too long.
  if (!s_->monitor_running) {
    s_->monitor_running = true;
    monitor_ = std::thread(&WorkerPool::Monitor, s_);
  }
  lock.unlock();
  s_->monitor_cv.notify_one();
  return true;
}

void WorkerPool::Work(std::shared_ptr<State> s) {
  std::unique_lock lock(s->mu);
  while (true) {
    if (!s->queue.empty()) {
      auto job = std::move(s->queue.front().job);
      s->queue.pop_front();
      lock.unlock();
      job->Run();
      job.reset();
      s->completed.fetch_add(1, std::memory_order_relaxed);
      lock.lock();
      continue;
    }
    if (s->stopping) break;
    ++s->idle;
    bool woke =
        s->cv.wait_for(lock, s->idle_retire, [&] { return !s->queue.empty() || s->stopping; });
    --s->idle;
    if (!woke) break;  // idle for too long
  }
  if (--s->workers == 0) s->done_cv.notify_all();
}

void WorkerPool::Monitor(std::shared_ptr<State> s) {
  // Workers that keep completing jobs are busy, not stuck: adding threads
  // then only adds contention. The pool grows when a job has waited
  // grow_after and nothing completed meanwhile, or when it has waited ten
  // times as long anyway.
  std::unique_lock lock(s->mu);
  uint64_t last_completed = s->completed.load();
  while (!s->stopping) {
    const bool backlog = !s->queue.empty() && s->idle == 0;
    if (!backlog) {
      s->monitor_cv.wait(lock);
      last_completed = s->completed.load();
      continue;
    }
    auto waited = Clock::now() - s->queue.front().since;
    const uint64_t completed = s->completed.load();
    const bool progress = completed != last_completed;
    last_completed = completed;
    const bool stuck =
        (waited >= s->grow_after && !progress) || waited >= kStuckFactor * s->grow_after;
    if (stuck && s->workers < s->max_workers) {
      Spawn(s);
    }
    s->monitor_cv.wait_for(lock, s->grow_after);
  }
}

bool WorkerPool::Stop(std::chrono::milliseconds wait) {
  std::unique_lock lock(s_->mu);
  s_->stopping = true;
  auto dropped = std::move(s_->queue);
  s_->queue.clear();
  s_->cv.notify_all();
  s_->monitor_cv.notify_all();
  auto none_left = [&] { return s_->workers == 0; };
  bool done = true;
  if (wait == std::chrono::milliseconds::max()) {
    s_->done_cv.wait(lock, none_left);
  } else {
    done = s_->done_cv.wait_for(lock, wait, none_left);
  }
  lock.unlock();
  if (monitor_.joinable()) monitor_.join();
  dropped.clear();
  return done;
}

size_t WorkerPool::workers() const {
  std::lock_guard lock(s_->mu);
  return s_->workers;
}

}  // namespace platform::http::detail

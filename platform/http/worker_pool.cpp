#include "platform/http/worker_pool.h"

#include <thread>

namespace platform::http::detail {

WorkerPool::WorkerPool(std::chrono::milliseconds idle_retire) : s_(std::make_shared<State>()) {
  s_->idle_retire = idle_retire;
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::shared_ptr<Job> job) {
  std::unique_lock lock(s_->mu);
  if (s_->stopping) return;
  s_->queue.push_back(std::move(job));
  if (s_->idle >= s_->queue.size()) {
    lock.unlock();
    s_->cv.notify_one();
    return;
  }
  ++s_->workers;
  lock.unlock();
  std::thread(&WorkerPool::Work, s_).detach();
}

void WorkerPool::Work(std::shared_ptr<State> s) {
  std::unique_lock lock(s->mu);
  while (true) {
    if (!s->queue.empty()) {
      auto job = std::move(s->queue.front());
      s->queue.pop_front();
      lock.unlock();
      job->Run();
      job.reset();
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

void WorkerPool::Stop() {
  std::unique_lock lock(s_->mu);
  s_->stopping = true;
  auto dropped = std::move(s_->queue);
  s_->queue.clear();
  s_->cv.notify_all();
  s_->done_cv.wait(lock, [&] { return s_->workers == 0; });
  lock.unlock();
  dropped.clear();
}

size_t WorkerPool::workers() const {
  std::lock_guard lock(s_->mu);
  return s_->workers;
}

}  // namespace platform::http::detail

#include "platform/log/line_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/log/log.h"

namespace platform::log {

LineWriter::LineWriter(int fd, size_t max_queued)
    : fd_(fd), max_queued_(max_queued), thread_([this] { Loop(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LineWriter::Add(std::string_view line) {
  bool wake;
  {
    std::lock_guard lock(mu_);
    if (queue_.size() + line.size() > max_queued_) {
      ++dropped_;
      return;
    }
    // The writer is woken only when a batch is full; otherwise it comes by
    // itself, so that a line costs the caller no system call.
    wake = queue_.size() < kBatch && queue_.size() + line.size() >= kBatch;
    queue_.append(line);
    ++added_;
  }
  if (wake) wake_.notify_one();
}

void LineWriter::Flush() {
  std::unique_lock lock(mu_);
  uint64_t target = added_;
  flush_ = true;
  wake_.notify_one();
  drained_.wait(lock, [&] { return written_ >= target; });
}

void LineWriter::Loop() {
  std::string batch;
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait_for(lock, kLinger, [&] { return stop_ || flush_ || queue_.size() >= kBatch; });
    flush_ = false;
    if (queue_.empty()) {  // then every line added is written
      if (stop_) return;
      continue;
    }
    batch.clear();
    batch.swap(queue_);
    uint64_t lines = added_;
    uint64_t dropped = dropped_;
    dropped_ = 0;
    lock.unlock();
    WriteAll(batch);
    if (dropped > 0)
      Print("log: " + std::to_string(dropped) + " lines dropped while the output was slow");
    lock.lock();
    written_ = lines;
    drained_.notify_all();
  }
}

void LineWriter::WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n <= 0) return;  // the output is gone: nothing to do but go on
    done += static_cast<size_t>(n);
  }
}

}  // namespace platform::log

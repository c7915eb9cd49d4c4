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
  bool was_empty;
  {
    std::lock_guard lock(mu_);
    if (queue_.size() + line.size() > max_queued_) {
      ++dropped_;
      return;
    }
    was_empty = queue_.empty();
    queue_.append(line);
    ++added_;
  }
  // The writer sleeps only on an empty queue: one wake-up per batch.
  if (was_empty) wake_.notify_one();
}

void LineWriter::Flush() {
  std::unique_lock lock(mu_);
  uint64_t target = added_;
  drained_.wait(lock, [&] { return written_ >= target; });
}

void LineWriter::Loop() {
  std::string batch;
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty() && stop_) return;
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

#include "platform/log/line_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/log/log.h"

namespace platform::log {

namespace {

// Each thread keeps to one shard, handed out in turn.
size_t ShardOfThisThread(size_t shards) {
  static std::atomic<size_t> next{0};
  thread_local size_t mine = next.fetch_add(1, std::memory_order_relaxed);
  return mine % shards;
}

}  // namespace

LineWriter::LineWriter(int fd, size_t max_queued)
    : fd_(fd), shard_limit_(max_queued / kShards), thread_([this] { Loop(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LineWriter::Add(std::string line) {
  Shard& s = shards_[ShardOfThisThread(kShards)];
  bool wake;
  {
    std::lock_guard lock(s.mu);
    if (s.bytes + line.size() > shard_limit_) {
      ++s.dropped;
      return;
    }
    wake = s.bytes < kWakeBytes && s.bytes + line.size() >= kWakeBytes;
    s.bytes += line.size();
    // Numbered under the shard's lock: once the writer holds the lock, every
    // number handed out before is in place.
    s.lines.emplace_back(next_seq_.fetch_add(1, std::memory_order_relaxed), std::move(line));
  }
  // Otherwise the writer comes by itself, so that a line costs no system call.
  if (wake) wake_.notify_one();
}

void LineWriter::Flush() {
  std::unique_lock lock(mu_);
  uint64_t target = next_seq_.load();
  flush_ = true;
  wake_.notify_one();
  drained_.wait(lock, [&] { return written_ >= target; });
}

uint64_t LineWriter::Collect(std::vector<std::pair<uint64_t, std::string>>& out) {
  uint64_t dropped = 0;
  std::vector<std::pair<uint64_t, std::string>> taken;
  for (Shard& s : shards_) {
    {
      std::lock_guard lock(s.mu);
      taken.swap(s.lines);
      s.bytes = 0;
      dropped += s.dropped;
      s.dropped = 0;
    }
    std::move(taken.begin(), taken.end(), std::back_inserter(out));
    taken.clear();
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return dropped;
}

void LineWriter::Loop() {
  // Lines numbered from `upto` on may still be missing a lower number that is
  // on its way into another shard: they wait for the next round, so the
  // output keeps the order of Add().
  std::vector<std::pair<uint64_t, std::string>> lines;
  std::string batch;
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait_for(lock, kLinger, [&] { return stop_ || flush_; });
    bool stopping = stop_;
    flush_ = false;
    lock.unlock();
    uint64_t upto = next_seq_.load();
    uint64_t dropped = Collect(lines);
    auto end =
        std::find_if(lines.begin(), lines.end(), [upto](const auto& l) { return l.first >= upto; });
    batch.clear();
    for (auto it = lines.begin(); it != end; ++it) batch.append(it->second);
    lines.erase(lines.begin(), end);
    WriteAll(batch);
    if (dropped > 0)
      Print("log: " + std::to_string(dropped) + " lines dropped while the output was slow");
    lock.lock();
    written_ = std::max(written_, upto);
    drained_.notify_all();
    if (stopping && lines.empty()) return;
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

// LineWriter: lines handed over by any thread, written to a file descriptor by
// a thread of its own.
//
// Add() only puts the line into a queue and never waits for the descriptor,
// so a slow reader of the output (a full pipe, a stalled journal) never holds
// up the caller. Threads queue into shards of their own, each under its own
// lock, so callers on different threads do not wait for each other; the
// writer takes every shard every 50 ms (sooner when one fills) and writes the
// lines in the order they were added. While a shard holds more than its part
// of max_queued bytes, further lines into it are dropped and counted; the
// writer then says how many went, on standard error (platform::log). The
// destructor writes what is still queued and stops the thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::log {

class LineWriter {
 public:
  explicit LineWriter(int fd, size_t max_queued = 16 * 1024 * 1024);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues line, which must end with its newline.
  void Add(std::string line);
  // Waits until every line queued so far is written (for tests and shutdown).
  void Flush();

 private:
  static constexpr size_t kShards = 16;
  static constexpr size_t kWakeBytes = 256 * 1024;  // a shard this full wakes the writer
  static constexpr std::chrono::milliseconds kLinger{50};

  struct alignas(64) Shard {
    std::mutex mu;
    std::vector<std::pair<uint64_t, std::string>> lines;  // by sequence number
    size_t bytes = 0;
    uint64_t dropped = 0;
  };

  void Loop();
  // Adds every shard's lines to out and sorts out by number; gives the lines dropped.
  uint64_t Collect(std::vector<std::pair<uint64_t, std::string>>& out);
  void WriteAll(const std::string& bytes);

  const int fd_;
  const size_t shard_limit_;
  std::array<Shard, kShards> shards_;
  std::atomic<uint64_t> next_seq_{0};  // taken under a shard's lock

  std::mutex mu_;
  std::condition_variable wake_;     // the writer: work, a flush or stop
  std::condition_variable drained_;  // Flush(): lines written
  uint64_t written_ = 0;             // guarded by mu_: every line below this number is written
  bool flush_ = false;               // guarded by mu_
  bool stop_ = false;                // guarded by mu_
  std::thread thread_;
};

}  // namespace platform::log

// LineWriter: lines handed over by any thread, written to a file descriptor by
// a thread of its own.
//
// Add() only appends to a queue under a short lock and never waits for the
// descriptor, so a slow reader of the output (a full pipe, a stalled journal)
// never holds up the caller. The writer takes the queue every 50 ms, or as soon
// as 64 KiB wait, so a line reaches the descriptor within about 50 ms. While more than max_queued
// bytes wait, further lines are dropped and counted; when the queue has drained, the writer says
// how many went on standard error (platform::log). The destructor writes what
// is still queued and stops the thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform::log {

class LineWriter {
 public:
  explicit LineWriter(int fd, size_t max_queued = 16 * 1024 * 1024);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues line, which must end with its newline.
  void Add(std::string_view line);
  // Waits until every line queued so far is written (for tests and shutdown).
  void Flush();

 private:
  static constexpr size_t kBatch = 64 * 1024;
  static constexpr std::chrono::milliseconds kLinger{50};

  void Loop();
  void WriteAll(const std::string& bytes);

  const int fd_;
  const size_t max_queued_;
  std::mutex mu_;
  std::condition_variable wake_;      // the writer: work or stop
  std::condition_variable drained_;   // Flush(): the queue was written
  std::string queue_;                 // guarded by mu_
  uint64_t dropped_ = 0;              // guarded by mu_
  uint64_t added_ = 0, written_ = 0;  // lines; guarded by mu_
  bool stop_ = false;                 // guarded by mu_
  bool flush_ = false;                // guarded by mu_
  std::thread thread_;
};

}  // namespace platform::log

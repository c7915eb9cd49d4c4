#include "platform/log/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace platform::log {
namespace {

std::string NumberedLine(int i) {
  std::string n = std::to_string(i);
  return n + " " + std::string(1000 - n.size(), 'x') + "\n";
}

// Nobody reads the pipe while the lines are added: the adding thread must go
// on regardless, the queue stays within its bound, and what is written later
// is whole lines in the order they were added.
TEST(LineWriter, AStalledOutputNeverHoldsUpTheCallerAndDropsWholeLines) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  constexpr int kLines = 2000;  // 2 MB: far more than the pipe and the queue hold
  std::string read;
  {
    LineWriter writer(p[1], 1024 * 1024);
    for (int i = 0; i < kLines; ++i) writer.Add(NumberedLine(i));
    std::thread reader([&] {
      char buf[65536];
      for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) read.append(buf, n);
    });
    writer.Flush();
    ::close(p[1]);
    reader.join();
  }
  ::close(p[0]);
  ASSERT_FALSE(read.empty());
  ASSERT_EQ(read.back(), '\n');
  int last = -1, count = 0;
  for (size_t at = 0; at < read.size();) {
    size_t nl = read.find('\n', at);
    std::string line = read.substr(at, nl + 1 - at);
    int i = std::stoi(line);
    EXPECT_EQ(line, NumberedLine(i));
    EXPECT_GT(i, last);
    last = i;
    ++count;
    at = nl + 1;
  }
  EXPECT_LT(count, kLines) << "the queue must not grow without bound";
  EXPECT_GT(count, 0);
}

// Threads add at once; each thread's lines come out whole and in its order.
TEST(LineWriter, LinesOfManyThreadsStayWholeAndInOrder) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::string read;
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) read.append(buf, n);
  });
  constexpr int kThreads = 6, kEach = 2000;
  {
    LineWriter writer(p[1]);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&writer, t] {
        for (int i = 0; i < kEach; ++i)
          writer.Add(std::to_string(t) + " " + std::to_string(i) + "\n");
      });
    for (auto& t : threads) t.join();
  }
  ::close(p[1]);
  reader.join();
  ::close(p[0]);
  std::vector<int> next(kThreads, 0);
  int lines = 0;
  for (size_t at = 0; at < read.size(); ++lines) {
    size_t nl = read.find('\n', at);
    ASSERT_NE(nl, std::string::npos);
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(read.c_str() + at, "%d %d", &t, &i), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++) << "thread " << t;
    at = nl + 1;
  }
  EXPECT_EQ(lines, kThreads * kEach);
}

TEST(LineWriter, WritesEverythingQueuedBeforeItGoes) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  {
    LineWriter writer(p[1]);
    for (int i = 0; i < 50; ++i) writer.Add(std::to_string(i) + "\n");
  }
  ::close(p[1]);
  std::string read;
  char buf[4096];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) read.append(buf, n);
  ::close(p[0]);
  std::string want;
  for (int i = 0; i < 50; ++i) want += std::to_string(i) + "\n";
  EXPECT_EQ(read, want);
}

}  // namespace
}  // namespace platform::log

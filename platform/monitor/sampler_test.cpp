/*
 * Checks the sampler in two ways: against a small made-up /proc tree whose numbers give exact
 * results, and against the real /proc, where only differences and bounds can be known. The fixture
 * fills files under root_, a Sampler is pointed at that folder, and the result of Take is compared
 * with values worked out by hand. CPU shares after the first sample are measured from the previous
 * Take, so one sampler is kept while the files change.
 */
#include "platform/monitor/sampler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform::monitor {
namespace {

namespace fs = std::filesystem;

// A fake /proc tree in a temporary folder, with a process folder "self".
class FakeProc : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("korvanta_monitor_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of this name, and create_symlink
    // throws when a link already exists.
    fs::remove_all(root_);
    fs::create_directories(root_ / "self" / "fd");
    fs::create_directories(root_ / "net");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& rel, const std::string& text) {
    // The stream truncates the file and is closed at the end of the statement, so a second Write
    // replaces the text before the next Take. The folder of rel must exist.
    std::ofstream(root_ / rel, std::ios::binary) << text;
  }
  // utime and stime in ticks; the process started at tick 1000 after boot.
  void WriteProcessTicks(uint64_t utime, uint64_t stime) {
    // The process name itself holds blanks and parentheses, so the fields can only be counted from
    // the last ")". utime and stime are fields 14 and 15, the start tick 1000 is field 22.
    Write("self/stat", "77 (fake (test) proc) S 1 77 77 0 -1 0 0 0 0 0 " + std::to_string(utime) +
                           " " + std::to_string(stime) + " 0 0 20 0 1 0 1000 1000000 100 0\n");
  }
  void WriteAll() {
    WriteProcessTicks(30, 20);
    Write("uptime", "20.00 70.00\n");
    Write("stat", "cpu  300 0 100 1500 100 0 0 0 0 0\ncpu0 300 0 100 1500 100 0 0 0 0 0\n");
    Write("self/status", "Name:\tfake\nVmRSS:\t  2048 kB\n");
    // Used memory is the total less what is available, 8000 - 6000 = 2000 kB; going by MemFree
    // would give 7000.
    Write("meminfo", "MemTotal: 8000 kB\nMemFree: 1000 kB\nMemAvailable: 6000 kB\n");
    Write("loadavg", "1.25 0.50 0.25 2/100 77\n");
    const std::string header = "  sl local rem st tx tr re uid to inode\n";
    // The fourth column is the state in hexadecimal: 0A is listening, 01 established. The last one
    // is the socket's inode, to be matched with the links in self/fd.
    Write("net/tcp", header + "0: a b 0A 0:0 0:0 0 0 0 501\n1: a b 01 0:0 0:0 0 0 0 502\n" +
                         "2: a b 01 0:0 0:0 0 0 0 900\n");
    Write("net/tcp6", header + "0: a b 08 0:0 0:0 0 0 0 503\n");
    fs::create_symlink("socket:[501]", root_ / "self/fd/3");
    fs::create_symlink("socket:[502]", root_ / "self/fd/4");
    fs::create_symlink("socket:[503]", root_ / "self/fd/5");
    fs::create_symlink("/dev/null", root_ / "self/fd/0");
    // Bears the number of a socket that is already counted; a pipe must not raise the process's
    // total above 2.
    fs::create_symlink("pipe:[502]", root_ / "self/fd/6");
  }

  fs::path root_;
};

TEST_F(FakeProc, FirstSampleAveragesOverLifeThenDiffsAgainstThePrevious) {
  WriteAll();
  Sampler sampler(root_.string(), "self", 100);

  Sample first = sampler.Take();
  EXPECT_EQ(first.sequence, 1u);
  // 50 ticks over (20 s * 100 - 1000) ticks of life.
  EXPECT_DOUBLE_EQ(first.process_cpu_percent, 5.0);
  // 400 busy of 2000 since boot.
  EXPECT_DOUBLE_EQ(first.system_cpu_percent, 20.0);
  EXPECT_EQ(first.process_rss_bytes, 2048u * 1024);
  EXPECT_EQ(first.system_total_bytes, 8000u * 1024);
  EXPECT_EQ(first.system_used_bytes, 2000u * 1024);
  EXPECT_DOUBLE_EQ(first.load1, 1.25);
  EXPECT_EQ(first.system_tcp, 3u);   // the listener 501 is left out
  EXPECT_EQ(first.process_tcp, 2u);  // 502 and 503; 900 belongs to someone else
  EXPECT_GT(first.taken_at_ms, 0);

  // Three seconds later: 150 more ticks (1.5 cores), and 600 busy of 1200 system ticks.
  WriteProcessTicks(130, 70);
  // 3 s at 100 ticks a second are 300 ticks; the process went from 50 to 200, and 150 / 300 is
  // 50%.
  Write("uptime", "23.00 72.00\n");
  // Busy ticks (all but idle and iowait) go from 400 to 1000 and the sum from 2000 to 3200: 600 /
  // 1200 is 50%.
  Write("stat", "cpu  700 0 300 2000 200 0 0 0 0 0\n");
  Sample second = sampler.Take();
  EXPECT_EQ(second.sequence, 2u);
  EXPECT_DOUBLE_EQ(second.process_cpu_percent, 50.0);
  EXPECT_DOUBLE_EQ(second.system_cpu_percent, 50.0);

  // No time passed and no ticks: no division by zero, just nothing used.
  Sample third = sampler.Take();
  EXPECT_DOUBLE_EQ(third.process_cpu_percent, 0.0);
  EXPECT_DOUBLE_EQ(third.system_cpu_percent, 0.0);
}

TEST_F(FakeProc, MissingOrBrokenFilesLeaveOnlyTheirValuesAtZero) {
  Write("meminfo", "MemTotal: 4000 kB\nMemAvailable: 1000 kB\n");
  Write("loadavg", "garbage\n");
  // Ends right after the state, before the tick fields; uptime, stat, self/status and the net
  // tables are not written at all.
  Write("self/stat", "77 (no uptime) S");
  Sampler sampler(root_.string(), "self", 100);
  Sample s = sampler.Take();
  EXPECT_EQ(s.system_total_bytes, 4000u * 1024);
  EXPECT_EQ(s.system_used_bytes, 3000u * 1024);
  EXPECT_EQ(s.load1, 0.0);
  EXPECT_EQ(s.process_cpu_percent, 0.0);
  EXPECT_EQ(s.system_cpu_percent, 0.0);
  EXPECT_EQ(s.process_rss_bytes, 0u);
  EXPECT_EQ(s.system_tcp, 0u);
  EXPECT_EQ(s.process_tcp, 0u);
}

// Opens a loopback connection to itself and sees both of its ends among the process's
// connections, while the listening socket is not counted.
TEST(LiveProc, SeesThisProcessAndItsConnections) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  Sampler sampler;
  // The baseline cancels out connections the process may already hold, so exactly two more can be
  // expected below.
  Sample before = sampler.Take();

  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  // The kernel completes the handshake into the listen queue, so connect returns before accept4 is
  // called and one thread is enough.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(server, 0);

  Sample s = sampler.Take();
  close(server);
  close(client);
  close(listener);

  EXPECT_EQ(s.process_tcp, before.process_tcp + 2);
  EXPECT_GE(s.system_tcp, s.process_tcp);
  EXPECT_GT(s.process_rss_bytes, 0u);
  EXPECT_GT(s.system_total_bytes, 0u);
  EXPECT_GE(s.system_total_bytes, s.system_used_bytes);
  EXPECT_GE(s.load1, 0.0);
  EXPECT_GE(s.process_cpu_percent, 0.0);
  EXPECT_GE(s.system_cpu_percent, 0.0);
  EXPECT_LE(s.system_cpu_percent, 100.0);
}

TEST(ReadWholeFile, ReadsProcFilesAndReportsMissingOnes) {
  // Files in /proc report a size of 0, so the text has to be read until it ends and not by its
  // size.
  auto text = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("VmRSS:"), std::string::npos);
  auto missing = ReadWholeFile("/proc/self/no-such-file");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().text().find("no-such-file"), std::string::npos);
}

}  // namespace
}  // namespace platform::monitor

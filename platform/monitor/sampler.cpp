/*
 * Turns a /proc tree into Sample values by reading files whole and handing their texts to the
 * parsers. CPU use comes from the difference between the current counters and those stored by the
 * previous Take(), while memory, load and connections are reported as they stand. A file that
 * fails leaves its own values at 0 without stopping the rest. The process's socket inodes are
 * gathered before the TCP tables are read, because they decide which rows are owned.
 */
#include "platform/monitor/sampler.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unordered_set>

namespace platform::monitor {
namespace {

// The socket inodes among the open descriptors listed in fd_dir.
std::unordered_set<uint64_t> SocketInodes(const std::string& fd_dir) {
  std::unordered_set<uint64_t> inodes;
  DIR* dir = opendir(fd_dir.c_str());
  if (dir == nullptr) return inodes;
  // This descriptor belongs to dir, so closedir() ends it as well and it must not be closed
  // separately.
  int dfd = dirfd(dir);
  char target[64];
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    ssize_t n = readlinkat(dfd, e->d_name, target, sizeof target);
    // readlinkat() adds no terminator and cuts long targets silently, so a full buffer may hold a
    // partial name and is skipped. The longest socket link, with a 20-digit inode, takes 29
    // characters.
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) continue;
    auto inode = ParseSocketInode(std::string_view(target, static_cast<size_t>(n)));
    if (inode.ok()) inodes.insert(*inode);
  }
  closedir(dir);
  return inodes;
}

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(path + ": " + std::strerror(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close() may overwrite errno, so the read error is saved first.
      int err = errno;
      close(fd);
      return Error(path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

Sampler::Sampler(std::string proc_root, std::string self, long ticks_per_second)
    : root_(std::move(proc_root)) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
  self_ = root_ + self + '/';
  if (ticks_per_second <= 0) ticks_per_second = sysconf(_SC_CLK_TCK);
  // If sysconf() fails as well, 100 ticks per second is assumed, which keeps the rate positive.
  ticks_per_second_ = ticks_per_second > 0 ? static_cast<double>(ticks_per_second) : 100.0;
}

Sample Sampler::Take() {
  Sample s;
  s.sequence = ++sequence_;
  s.taken_at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();

  // Process CPU: ticks used over ticks of wall time, measured by the uptime clock. The first
  // time there is no previous sample, so it averages over the process's life.
  auto stat_text = ReadWholeFile(self_ + "stat");
  auto uptime_text = ReadWholeFile(root_ + "uptime");
  if (stat_text.ok() && uptime_text.ok()) {
    auto st = ParseProcessStat(*stat_text);
    auto up = ParseUptimeSeconds(*uptime_text);
    if (st.ok() && up.ok()) {
      uint64_t ticks = st->utime_ticks + st->stime_ticks;
      double wall_ticks;
      uint64_t used;
      if (have_process_) {
        // At 100 ticks per second, 2 s of uptime make 200 wall ticks; 300 ticks used in that time
        // give 150 percent.
        wall_ticks = (*up - prev_uptime_) * ticks_per_second_;
        used = ticks >= prev_process_ticks_ ? ticks - prev_process_ticks_ : 0;
      } else {
        wall_ticks = *up * ticks_per_second_ - static_cast<double>(st->start_ticks);
        used = ticks;
      }
      s.process_cpu_percent = Percent(static_cast<double>(used), wall_ticks);
      // The baseline moves only when both files were parsed. After a failed reading, the next good
      // one covers the whole longer interval.
      have_process_ = true;
      prev_process_ticks_ = ticks;
      prev_uptime_ = *up;
    }
  }

  // System CPU: busy share of all ticks since the previous sample, or since boot the first time.
  if (auto text = ReadWholeFile(root_ + "stat"); text.ok()) {
    if (auto cpu = ParseCpuTotals(*text); cpu.ok()) {
      CpuTotals base = have_cpu_ ? prev_cpu_ : CpuTotals{};
      // Unsigned subtraction would wrap if a counter went backwards, so such a sample stays at 0.
      // The baseline is still replaced below, and the next call compares against the new counters.
      if (cpu->total_ticks >= base.total_ticks && cpu->idle_ticks >= base.idle_ticks) {
        uint64_t total = cpu->total_ticks - base.total_ticks;
        uint64_t idle = cpu->idle_ticks - base.idle_ticks;
        s.system_cpu_percent = Percent(static_cast<double>(total > idle ? total - idle : 0),
                                       static_cast<double>(total));
      }
      have_cpu_ = true;
      prev_cpu_ = *cpu;
    }
  }

  if (auto text = ReadWholeFile(self_ + "status"); text.ok()) {
    if (auto rss = ParseVmRssBytes(*text); rss.ok()) s.process_rss_bytes = *rss;
  }
  if (auto text = ReadWholeFile(root_ + "meminfo"); text.ok()) {
    if (auto mem = ParseMemInfo(*text); mem.ok()) {
      s.system_total_bytes = mem->total_bytes;
      // This cannot wrap, because ParseMemInfo caps the available bytes at the total.
      s.system_used_bytes = mem->total_bytes - mem->available_bytes;
    }
  }
  if (auto text = ReadWholeFile(root_ + "loadavg"); text.ok()) {
    if (auto load = ParseLoad1(*text); load.ok()) s.load1 = *load;
  }

  std::unordered_set<uint64_t> inodes = SocketInodes(self_ + "fd");
  // Both tables share this set and the counter, so a socket listed in each is counted once.
  std::unordered_set<uint64_t> seen;
  TcpCount tcp;
  for (const char* table : {"net/tcp", "net/tcp6"}) {
    if (auto text = ReadWholeFile(root_ + table); text.ok()) {
      CountTcpConnections(*text, inodes, seen, tcp);
    }
  }
  s.system_tcp = tcp.all;
  s.process_tcp = tcp.owned;
  return s;
}

}  // namespace platform::monitor

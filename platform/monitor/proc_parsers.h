// Pure parsers over the texts of /proc files. They read only what they need and reject texts
// that lack it; none of them touches the file system.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "platform/core/result.h"

namespace platform::monitor {

// From /proc/<pid>/stat: CPU time in clock ticks and the start time in ticks after boot.
// The command name sits in parentheses and may itself hold blanks and parentheses, so the
// fields are counted from the last ')'.
struct ProcessStat {
  uint64_t utime_ticks = 0;
  uint64_t stime_ticks = 0;
  uint64_t start_ticks = 0;
};
Result<ProcessStat> ParseProcessStat(std::string_view text);

// From /proc/stat: the "cpu" line summed over all cores. total counts user, nice, system,
// idle, iowait, irq, softirq and steal (guest time is already inside user and nice); idle
// counts idle and iowait.
struct CpuTotals {
  uint64_t total_ticks = 0;
  uint64_t idle_ticks = 0;
};
Result<CpuTotals> ParseCpuTotals(std::string_view text);

// From /proc/<pid>/status: the "VmRSS:" line, in bytes.
Result<uint64_t> ParseVmRssBytes(std::string_view text);

// From /proc/meminfo, in bytes. available is MemAvailable, or MemFree + Buffers + Cached on
// kernels that lack it.
struct MemInfo {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;
};
Result<MemInfo> ParseMemInfo(std::string_view text);

// From /proc/loadavg: the first number.
Result<double> ParseLoad1(std::string_view text);

// From /proc/uptime: the first number, seconds since boot.
Result<double> ParseUptimeSeconds(std::string_view text);

// The inode of a descriptor link target of the form "socket:[12345]".
Result<uint64_t> ParseSocketInode(std::string_view link_target);

// Counts the connections in /proc/net/tcp and /proc/net/tcp6 tables: every row whose state is
// not LISTEN (0A). owned counts those among them whose inode is in `inodes`. The header line
// and malformed rows are skipped. The kernel lists a table in pieces, one per read, and a
// table that changes between two reads can show a socket twice; `seen` holds the inodes
// counted so far, over every table of one sample, so that a socket counts once. Rows without
// an inode (TIME_WAIT) cannot be told apart and always count.
struct TcpCount {
  uint64_t all = 0;
  uint64_t owned = 0;
};
void CountTcpConnections(std::string_view table, const std::unordered_set<uint64_t>& inodes,
                         std::unordered_set<uint64_t>& seen, TcpCount& count);

}  // namespace platform::monitor

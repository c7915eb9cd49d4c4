#include "platform/monitor/proc_parsers.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/parse_int.h"

namespace platform::monitor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Splits on runs of blanks, dropping empty pieces.
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Fills out[] with the first out.size() blank-separated words of s without allocating;
// returns how many there were.
template <size_t N>
size_t LeadingFields(std::string_view s, std::array<std::string_view, N>& out) {
  size_t n = 0, i = 0;
  while (n < N && i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) out[n++] = s.substr(start, i - start);
  }
  return n;
}

// The first blank-separated word of s, or an empty view.
std::string_view FirstField(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  size_t e = b;
  while (e < s.size() && !IsBlank(s[e])) ++e;
  return s.substr(b, e - b);
}

// A field the kernel writes as an unsigned integer (in base 16 for the TCP table's
// state) or as a decimal fraction; false, out untouched, for anything else.
bool ToNumber(std::string_view s, uint64_t& out, int base = 10) {
  auto v = ParseUnsigned(s, UINT64_MAX, base);
  if (v.ok()) out = *v;
  return v.ok();
}

bool ToNumber(std::string_view s, double& out) {
  auto v = ParseDecimal(s);
  if (v.ok()) out = *v;
  return v.ok();
}

// Calls fn(line) for every line of text, without the line end.
template <class Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!fn(line)) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

// Reads a "Key:   123 kB" line value in bytes; the unit is kB in every kernel that writes one.
bool KbValue(std::string_view rest, uint64_t& bytes) {
  auto f = Fields(rest);
  uint64_t n = 0;
  if (f.empty() || !ToNumber(f[0], n)) return false;
  bytes = (f.size() > 1 && f[1] == "kB") ? n * 1024 : n;
  return true;
}

}  // namespace

Result<ProcessStat> ParseProcessStat(std::string_view text) {
  size_t close = text.rfind(')');
  if (close == std::string_view::npos) return Error("stat: no command name");
  // Fields after the name start with the state, field 3 of the documented layout.
  auto f = Fields(text.substr(close + 1));
  constexpr size_t kUtime = 14 - 3, kStime = 15 - 3, kStart = 22 - 3;
  if (f.size() <= kStart) return Error("stat: too few fields");
  ProcessStat st;
  if (!ToNumber(f[kUtime], st.utime_ticks) || !ToNumber(f[kStime], st.stime_ticks) ||
      !ToNumber(f[kStart], st.start_ticks)) {
    return Error("stat: bad number");
  }
  return st;
}

Result<CpuTotals> ParseCpuTotals(std::string_view text) {
  std::optional<CpuTotals> found;
  bool bad = false;
  ForEachLine(text, [&](std::string_view line) {
    auto f = Fields(line);
    if (f.empty() || f[0] != "cpu") return true;
    // user nice system idle iowait irq softirq steal [guest guest_nice]
    if (f.size() < 5) {
      bad = true;
      return false;
    }
    CpuTotals t;
    for (size_t i = 1; i < f.size() && i <= 8; ++i) {
      uint64_t v = 0;
      if (!ToNumber(f[i], v)) {
        bad = true;
        return false;
      }
      t.total_ticks += v;
      if (i == 4 || i == 5) t.idle_ticks += v;
    }
    found = t;
    return false;
  });
  if (bad) return Error("stat: bad cpu line");
  if (!found) return Error("stat: no cpu line");
  return *found;
}

Result<uint64_t> ParseVmRssBytes(std::string_view text) {
  std::optional<uint64_t> found;
  ForEachLine(text, [&](std::string_view line) {
    constexpr std::string_view kKey = "VmRSS:";
    if (!line.starts_with(kKey)) return true;
    uint64_t v = 0;
    if (KbValue(line.substr(kKey.size()), v)) found = v;
    return false;
  });
  if (!found) return Error("status: no VmRSS");
  return *found;
}

Result<MemInfo> ParseMemInfo(std::string_view text) {
  std::optional<uint64_t> total, available;
  uint64_t free = 0, buffers = 0, cached = 0;
  ForEachLine(text, [&](std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view key = line.substr(0, colon);
    uint64_t v = 0;
    if (!KbValue(line.substr(colon + 1), v)) return true;
    if (key == "MemTotal") {
      total = v;
    } else if (key == "MemAvailable") {
      available = v;
    } else if (key == "MemFree") {
      free = v;
    } else if (key == "Buffers") {
      buffers = v;
    } else if (key == "Cached") {
      cached = v;
    }
    return true;
  });
  if (!total) return Error("meminfo: no MemTotal");
  MemInfo m;
  m.total_bytes = *total;
  m.available_bytes = available ? *available : free + buffers + cached;
  if (m.available_bytes > m.total_bytes) m.available_bytes = m.total_bytes;
  return m;
}

Result<double> ParseLoad1(std::string_view text) {
  double v = 0;
  if (!ToNumber(FirstField(text), v) || v < 0) return Error("loadavg: bad value");
  return v;
}

Result<double> ParseUptimeSeconds(std::string_view text) {
  double v = 0;
  if (!ToNumber(FirstField(text), v) || v < 0) return Error("uptime: bad value");
  return v;
}

Result<uint64_t> ParseSocketInode(std::string_view link_target) {
  constexpr std::string_view kPrefix = "socket:[";
  if (!link_target.starts_with(kPrefix) || !link_target.ends_with(']')) {
    return Error("not a socket");
  }
  std::string_view digits =
      link_target.substr(kPrefix.size(), link_target.size() - kPrefix.size() - 1);
  uint64_t v = 0;
  if (!ToNumber(digits, v)) return Error("bad socket inode");
  return v;
}

void CountTcpConnections(std::string_view table, const std::unordered_set<uint64_t>& inodes,
                         std::unordered_set<uint64_t>& seen, TcpCount& c) {
  bool header = true;
  ForEachLine(table, [&](std::string_view line) {
    if (header) {
      header = false;
      return true;
    }
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
    constexpr size_t kState = 3, kInode = 9;
    std::array<std::string_view, kInode + 1> f;
    if (LeadingFields(line, f) <= kInode) return true;
    uint64_t state = 0;
    uint64_t inode = 0;
    if (!ToNumber(f[kState], state, 16) || !ToNumber(f[kInode], inode)) return true;
    constexpr uint64_t kListen = 0x0A;
    if (state == kListen) return true;
    if (inode != 0 && !seen.insert(inode).second) return true;
    ++c.all;
    if (inode != 0 && inodes.contains(inode)) ++c.owned;
    return true;
  });
}

}  // namespace platform::monitor

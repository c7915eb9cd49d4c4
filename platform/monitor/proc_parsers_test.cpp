/*
 * Feeds literal /proc texts to the parsers and compares the numbers that come back, so no result
 * depends on the machine running the tests. Cases that share a check sit in a table or list walked
 * by a loop, and SCOPED_TRACE names the input that failed. An ASSERT stands before each result is
 * dereferenced, while EXPECT lets the remaining checks run. The connection tests pass one set of
 * seen inodes and one TcpCount through successive calls, so their later expectations are running
 * totals.
 */
#include "platform/monitor/proc_parsers.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::monitor {
namespace {

// Fields 3..22 after the name; utime 11, stime 22, starttime 5000.
constexpr const char* kStatTail =
    " S 1 1234 1234 0 -1 4194560 2200 0 3 0 11 22 0 0 20 0 9 0 5000 123456789 456 "
    "18446744073709551615 1 1 0 0 0 0 0 4096 17664 0 0 0 17 3 0 0 0 0 0\n";

// Cutting at the first ')' would shift the fields for names that hold one, most of all the name
// that imitates a state and numbers with "S 9 9". Cutting at the last leaves the same tail each
// time, so all the names must give the same three values.
TEST(ParseProcessStat, CountsFieldsFromTheLastParenthesis) {
  for (std::string name :
       {"(korvanta)", "(my blog server)", "(a) b (c))", "(() ) S 9 9 ()", "()"}) {
    SCOPED_TRACE(name);
    auto st = ParseProcessStat("1234 " + name + kStatTail);
    ASSERT_TRUE(st.ok()) << st.error().text();
    // With the state at index 0 of the tail, these values sit at indexes 11, 12 and 19, three less
    // than their documented field numbers 14, 15 and 22.
    EXPECT_EQ(st->utime_ticks, 11u);
    EXPECT_EQ(st->stime_ticks, 22u);
    EXPECT_EQ(st->start_ticks, 5000u);
  }
}

// The texts fail at different checks: the first two hold no ')', the third has 6 fields where 20
// are needed, and the last is long enough but has "1x" in the utime position.
TEST(ParseProcessStat, RejectsBrokenTexts) {
  for (std::string text : {std::string(""), std::string("1234 korvanta S 1 2 3"),
                           std::string("1234 (korvanta) S 1 2 3 4 5"),
                           std::string("1234 (korvanta) S 1 1234 1234 0 -1 4194560 2200 0 3 0 "
                                       "1x 22 0 0 20 0 9 0 5000 1 2\n")}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseProcessStat(text).ok());
  }
}

TEST(ParseCpuTotals, SumsTheAggregateLine) {
  struct Case {
    std::string text;
    uint64_t total, idle;
  };
  // First row: 100+5+50+800+20+3+2+1 = 981, of which 800+20 = 820 is idle, and the cpu0 line adds
  // nothing. The second row has no iowait, so idle is 80 alone. The third finds its line after an
  // unrelated one.
  const Case cases[] = {
      // Guest time (the last two) is already inside user and nice, so it is left out.
      {"cpu  100 5 50 800 20 3 2 1 40 4\ncpu0 50 2 25 400 10 1 1 0 20 2\nintr 1 2\n", 981, 820},
      {"cpu  10 0 10 80\n", 100, 80},
      {"intr 5\ncpu 1 2 3 4 5 6 7 8\n", 36, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseCpuTotals(c.text);
    ASSERT_TRUE(t.ok()) << t.error().text();
    EXPECT_EQ(t->total_ticks, c.total);
    EXPECT_EQ(t->idle_ticks, c.idle);
  }
  // "cpu0" must not pass for the aggregate line, and that line needs at least four values, since
  // idle is the fourth.
  for (std::string bad : {"", "cpu0 1 2 3 4\n", "cpu 1 2 3\n", "cpu 1 x 3 4\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseCpuTotals(bad).ok());
  }
}

TEST(ParseVmRssBytes, ReadsKilobytes) {
  auto rss = ParseVmRssBytes("Name:\tkorvanta\nVmPeak:\t  9000 kB\nVmRSS:\t    6152 kB\n");
  ASSERT_TRUE(rss.ok());
  EXPECT_EQ(*rss, 6152u * 1024);
  // A missing line and an unreadable number are both errors, never a reading of 0 bytes.
  EXPECT_FALSE(ParseVmRssBytes("Name:\tkthreadd\nState:\tS (sleeping)\n").ok());
  EXPECT_FALSE(ParseVmRssBytes("VmRSS:\t lots kB\n").ok());
}

TEST(ParseMemInfo, PrefersMemAvailable) {
  struct Case {
    std::string text;
    uint64_t total_kb, available_kb;
  };
  // In the first row the fallback sum would be 1000000+200000+5000000 = 6200000, so 9000000 proves
  // that MemAvailable wins when both are present.
  const Case cases[] = {
      {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    9000000 kB\n"
       "Buffers:          200000 kB\nCached:          5000000 kB\n",
       16000000, 9000000},
      // Older kernels: free + buffers + cached.
      {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\n", 1000, 420},
      // Never more available than there is.
      {"MemTotal: 1000 kB\nMemAvailable: 1200 kB\n", 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = ParseMemInfo(c.text);
    ASSERT_TRUE(m.ok()) << m.error().text();
    EXPECT_EQ(m->total_bytes, c.total_kb * 1024);
    EXPECT_EQ(m->available_bytes, c.available_kb * 1024);
  }
  EXPECT_FALSE(ParseMemInfo("MemFree: 100 kB\n").ok());
}

TEST(ParseLoadAndUptime, ReadTheFirstNumber) {
  auto load = ParseLoad1("0.52 0.58 0.59 1/234 5678\n");
  ASSERT_TRUE(load.ok());
  EXPECT_DOUBLE_EQ(*load, 0.52);
  auto up = ParseUptimeSeconds("35421.27 140113.90\n");
  ASSERT_TRUE(up.ok());
  EXPECT_DOUBLE_EQ(*up, 35421.27);
  // The whole first word has to be a plain non-negative decimal, so "0.5x" is refused rather than
  // read as 0.5. A blank text yields an empty word, which fails too.
  for (std::string bad : {"", "\n", "abc 1 2", "-1.0 0 0", "nan 0 0", "1e3 0 0", "0.5x 0 0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseLoad1(bad).ok());
    EXPECT_FALSE(ParseUptimeSeconds(bad).ok());
  }
}

TEST(ParseSocketInode, AcceptsOnlySocketLinks) {
  auto inode = ParseSocketInode("socket:[4026531993]");
  ASSERT_TRUE(inode.ok());
  EXPECT_EQ(*inode, 4026531993u);
  // "socket:[]" has the right frame but no digits, and "socket:[12" lacks the closing bracket.
  for (std::string bad : {"pipe:[123]", "socket:[]", "socket:[12a]", "socket:[12", "/dev/null",
                          "anon_inode:[eventfd]", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseSocketInode(bad).ok());
  }
}

TEST(CountTcpConnections, SkipsListenersHeaderAndBrokenRows) {
  const std::string tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:0CEA 00000000:0000 0A 00000000:00000000 00:00000000 00000000   118     "
      "   0 1001 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:0CEA 0100007F:D2F4 01 00000000:00000000 00:00000000 00000000   118     "
      "   0 1002 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:D2F4 0100007F:0CEA 01 00000000:00000000 00:00000000 00000000  1000     "
      "   0 1003 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:D2F6 0100007F:0CEA 06 00000000:00000000 03:00000F1B 00000000     0     "
      "   0 0 3 0000000000000000\n"
      "   4: broken row\n";
  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:A1B2 01 "
      "00000000:00000000 00:00000000 00000000  1000        0 2001 1 0000000000000000 20 4 0 "
      "10 -1\n";

  // Having 0 in the set tests the inode check: the TIME_WAIT row would count as owned if its inode
  // 0 were simply looked up.
  const std::unordered_set<uint64_t> mine = {1001, 1002, 2001, 0};
  std::unordered_set<uint64_t> seen;
  TcpCount c;
  CountTcpConnections(tcp, mine, seen, c);
  EXPECT_EQ(c.all, 3u);    // two established, one in TIME_WAIT; the listener is not counted
  EXPECT_EQ(c.owned, 1u);  // 1002; the listener 1001 and the inode-less TIME_WAIT row are not
  // The one IPv6 row, inode 2001, is added to the earlier counts: 3+1 and 1+1.
  CountTcpConnections(tcp6, mine, seen, c);
  EXPECT_EQ(c.all, 4u);
  EXPECT_EQ(c.owned, 2u);

  TcpCount none;
  std::unordered_set<uint64_t> none_seen;
  CountTcpConnections(tcp.substr(0, tcp.find('\n') + 1), mine, none_seen, none);
  CountTcpConnections("", mine, none_seen, none);
  EXPECT_EQ(none.all, 0u);
}

// A table read while it changes can list a socket twice, even across tcp and tcp6; each
// socket counts once, while rows without an inode cannot be told apart and all count.
TEST(CountTcpConnections, CountsASocketListedTwiceOnce) {
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";
  auto row = [](const char* state, const char* inode) {
    return std::string("   1: 0100007F:0CEA 0100007F:D2F4 ") + state +
           " 00000000:00000000 00:00000000 00000000   118        0 " + inode + " 1\n";
  };
  const std::string first = header + row("01", "1002") + row("01", "1003") + row("06", "0");
  // The repeated sockets come in reverse order, so recognising them cannot depend on their row
  // position.
  const std::string again = header + row("01", "1003") + row("01", "1002") + row("06", "0");
  const std::unordered_set<uint64_t> mine = {1002, 1003};
  std::unordered_set<uint64_t> seen;
  TcpCount c;
  CountTcpConnections(first, mine, seen, c);
  CountTcpConnections(again, mine, seen, c);
  // 1002 and 1003 count once each, and the two rows with inode 0 both count. Without the shared
  // set the totals would be 6 and 4.
  EXPECT_EQ(c.all, 4u);
  EXPECT_EQ(c.owned, 2u);
}

}  // namespace
}  // namespace platform::monitor

/*
 * Checks the settings from raw line to typed value: how lines are split and trimmed, which values
 * are refused, and what a missing key yields. Most cases write a small file through the fixture,
 * read it back with ReadFile and ask one getter. The later tests compare the key table with the
 * example file, the README and the HTTP server's own configuration, so a key or default changed in
 * one place fails until the others follow. Those that open project files need KORVANTA_SOURCE_DIR
 * in the environment.
 */
#include "internal/services/env/env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/http/config.h"

namespace services::env {
namespace {

namespace fs = std::filesystem;

class EnvFile : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart. Within one test each call overwrites
  // the same file, which works because ReadFile has taken in the whole text and closed the file
  // before it returns.
  std::string Write(std::string_view content) {
    path_ = (fs::temp_directory_path() /
             ("korvanta-env-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    // Binary mode keeps "\r\n" and the other bytes exactly as the case spells them.
    std::ofstream(path_, std::ios::binary) << content;
    return path_;
  }
  std::unique_ptr<env> Read(std::string_view content) {
    auto r = ReadFile(Write(content));
    EXPECT_TRUE(r.ok()) << r.error().text();
    return std::move(r).value();
  }
  void TearDown() override { fs::remove(path_); }
  std::string path_;
};

// Only the line as a whole is trimmed, not the key or the value. "DB_HOST = db" therefore gives
// the key "DB_HOST " with a blank, which is unknown and ignored, while "DB_HOST= db" keeps the
// blank in its value. A byte-order mark likewise sticks to the first key, so DB_NAME is lost but
// DB_USER on the next line is read. A "#" starts a comment only at the beginning of a line, and
// quotes stay part of the value.
TEST_F(EnvFile, LineForms) {
  struct Case {
    const char* content;
    std::string (*get)(const env&);
    std::string want;
  } cases[] = {
      {"DB_PASSWORD=ab=cd\n", [](const env& e) { return e.GetDBPassword(); }, "ab"},
      {"DB_HOST = db\n", [](const env& e) { return e.GetDBHost(); }, ""},
      {"DB_HOST= db\n", [](const env& e) { return e.GetDBHost(); }, " db"},
      {"APP_PORT=8080 # web\n", [](const env& e) { return e.GetAppPort(); }, "8080 # web"},
      {"   # note\nAPP_PORT=1", [](const env& e) { return e.GetAppPort(); }, "1"},
      {"#APP_PORT=1\n", [](const env& e) { return e.GetAppPort(); }, ""},
      {"ADMIN_USER\n", [](const env& e) { return e.GetAdminUser(); }, ""},
      {"ADMIN_USER=a\nADMIN_USER=\n", [](const env& e) { return e.GetAdminUser(); }, ""},
      {"ADMIN_USER=a\nADMIN_USER=b", [](const env& e) { return e.GetAdminUser(); }, "b"},
      {"admin_user=a\n", [](const env& e) { return e.GetAdminUser(); }, ""},
      {"\t\xC2\xA0 SMTP_HOST=h \xE3\x80\x80\r\n", [](const env& e) { return e.GetSMTPHost(); },
       "h"},
      {"DB_NAME=blog\r\nDB_USER=u\r\n",
       [](const env& e) { return e.GetDBName() + "|" + e.GetDBUser(); }, "blog|u"},
      {"\xEF\xBB\xBF"
       "DB_NAME=blog\nDB_USER=u\n",
       [](const env& e) { return e.GetDBName() + "|" + e.GetDBUser(); }, "|u"},
      {"SITE_DOMAIN=example.org\n", [](const env& e) { return e.GetSiteDomain(); }, "example.org"},
      {"DB_PASSWORD=\"quoted\"\n", [](const env& e) { return e.GetDBPassword(); }, "\"quoted\""},
  };
  for (const auto& c : cases) {
    auto e = Read(c.content);
    EXPECT_EQ(c.get(*e), c.want) << c.content;
  }
}

// Any other text means false without an error, unlike ACCESS_LOG, where "yes" is refused as
// unreadable. A later empty line for the key also undoes an earlier "true", since the last line
// counts.
TEST_F(EnvFile, GaFlagIsTrueOnlyForExactTrue) {
  struct Case {
    const char* content;
    bool want;
  } cases[] = {
      {"GA_ENABLED=true", true},    {"GA_ENABLED=TRUE", false},
      {"GA_ENABLED=yes", false},    {"GA_ENABLED=1", false},
      {"GA_ENABLED= ", false},      {"GA_ENABLED=true\nGA_ENABLED=\n", false},
      {"GA_ENABLED=true \n", true},  // trailing blanks of the line are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.content)->IsGAEnabled(), c.want) << c.content;
}

TEST_F(EnvFile, EmptyFileGivesEmptySettings) {
  auto e = Read("");
  EXPECT_EQ(e->GetAppPort(), "");
  EXPECT_FALSE(e->IsGAEnabled());
}

TEST_F(EnvFile, LineLengthLimit) {
  // "DB_NAME=" takes 8 bytes, so 65527 times "x" makes a line of exactly 65535 bytes, the longest
  // accepted.
  std::string ok = "DB_NAME=" + std::string(kMaxLineBytes - 8, 'x');
  EXPECT_TRUE(ReadFile(Write(ok + "\n")).ok());
  EXPECT_TRUE(ReadFile(Write(ok)).ok());
  // ReadFile checks the length before it drops the carriage return, so this line counts as 65536
  // bytes.
  auto r = ReadFile(Write(ok + "\r\n"));  // the carriage return counts
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("line too long"), std::string::npos);
  // The last line has no line feed here; the limit is checked as each piece is appended, so it
  // applies all the same.
  EXPECT_FALSE(ReadFile(Write(ok + "y")).ok());
}

TEST(Env, MissingFileNamesTheOpenError) {
  auto r = ReadFile("/nonexistent/korvanta.env");
  ASSERT_FALSE(r.ok());
  // The tail is the system's text for errno, so this expects the C library's English message.
  EXPECT_EQ(r.error().text(), "open /nonexistent/korvanta.env: No such file or directory");
}

TEST_F(EnvFile, InitReadsTheFileNamedOnTheCommandLine) {
  std::string path = Write("APP_PORT=9\n");
  std::string opt = "-config=" + path;
  // The argument after the option is no option and does not make Init fail. A bad option would end
  // the whole test process, because Init exits on it.
  std::vector<std::string_view> args = {opt, "ignored"};
  auto r = Init(args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value()->GetAppPort(), "9");
}

// The file names one unrelated key, so each getter below must answer from the table's default.
TEST_F(EnvFile, TypedSettingsDefaults) {
  auto e = Read("APP_PORT=8080\n");
  EXPECT_EQ(e->GetAppHost(), "");
  EXPECT_EQ(e->GetHTTPHeaderTimeout(), 10u);
  EXPECT_EQ(e->GetHTTPBodyTimeout(), 30u);
  EXPECT_EQ(e->GetHTTPIdleTimeout(), 60u);
  EXPECT_EQ(e->GetHTTPWriteTimeout(), 30u);
  EXPECT_EQ(e->GetHTTPShutdownTimeout(), 10u);
  EXPECT_EQ(e->GetHTTPMaxConnections(), 0u);
  EXPECT_EQ(e->GetHTTPMaxWorkers(), 256u);
  // 64 shifted left by 20 is 67108864 bytes, or 64 MiB.
  EXPECT_EQ(e->GetCacheMaxBytes(), 64ull << 20);
  EXPECT_EQ(e->GetMailRepeatSeconds(), 60u);
  EXPECT_EQ(e->GetDBMaxConnections(), 64u);
  EXPECT_EQ(e->GetAdminMaxFailedLogins(), 10u);
  EXPECT_EQ(e->GetAdminMaxFailedLoginsTotal(), 100u);
  EXPECT_EQ(e->GetHTTPBodyMemory(), 64ull << 20);
  EXPECT_EQ(e->GetHTTPBodyMinRate(), 1024u);
  EXPECT_EQ(e->GetHTTPMaxConnectionsPerClient(), 256u);
  EXPECT_EQ(e->GetArticlesPerPage(), 20u);
  EXPECT_EQ(e->GetSearchMaxPerMinute(), 60u);
  EXPECT_EQ(e->GetPageCacheSeconds(), 0u);
  EXPECT_EQ(e->GetSiteURL(), "http://localhost:8080");
  EXPECT_EQ(e->GetSiteTitle(), "Тальмирон");
  EXPECT_EQ(e->GetSiteDescription(), "список статей");
  EXPECT_EQ(e->GetSiteKeywords(),
            "Ярвенто, программист, PHP, Go, Golang, программирование, статьи, блог");
  EXPECT_FALSE(e->IsAccessLogEnabled());
  EXPECT_TRUE(e->GetTrustedProxies().empty());
}

// HTTP_IDLE_TIMEOUT is first "x", then 5. set() drops the status of its own Resolve, and only the
// one ReadFile makes after the last line decides, so an unreadable value that is replaced later
// does no harm. The site address loses its final slash, and the blank after the comma in the proxy
// list is not kept.
TEST_F(EnvFile, TypedSettingsValues) {
  auto e = Read(
      "APP_HOST=127.0.0.1\nHTTP_HEADER_TIMEOUT=0\nHTTP_MAX_CONNECTIONS=500\n"
      "CACHE_MAX_BYTES=1048576\nMAIL_REPEAT_SECONDS=0\nSITE_URL=https://blog.example/\n"
      "SITE_TITLE=Заметки\nACCESS_LOG=true\nTRUSTED_PROXIES=127.0.0.1, ::1\n"
      "HTTP_IDLE_TIMEOUT=x\nHTTP_IDLE_TIMEOUT=5\n");
  EXPECT_EQ(e->GetAppHost(), "127.0.0.1");
  EXPECT_EQ(e->GetHTTPHeaderTimeout(), 0u);
  EXPECT_EQ(e->GetHTTPIdleTimeout(), 5u) << "the last line of a key counts";
  EXPECT_EQ(e->GetHTTPMaxConnections(), 500u);
  EXPECT_EQ(e->GetCacheMaxBytes(), 1048576u);
  EXPECT_EQ(e->GetMailRepeatSeconds(), 0u);
  EXPECT_EQ(e->GetSiteURL(), "https://blog.example");
  EXPECT_EQ(e->GetSiteTitle(), "Заметки");
  EXPECT_TRUE(e->IsAccessLogEnabled());
  EXPECT_EQ(e->GetTrustedProxies(), (std::vector<std::string>{"127.0.0.1", "::1"}));
}

// Each case breaks one rule of its key: signs, fractions, units, hexadecimal and exponents are no
// numbers here, some keys refuse 0, and 9999999999 does not fit 32 bits. Host names and address
// ranges are refused where a plain address is wanted.
TEST_F(EnvFile, UnreadableTypedValueIsAnError) {
  const char* cases[] = {
      "HTTP_HEADER_TIMEOUT=ten",
      "HTTP_BODY_TIMEOUT=-1",
      "HTTP_IDLE_TIMEOUT=+5",
      "HTTP_WRITE_TIMEOUT=1.5",
      "HTTP_MAX_WORKERS=0",
      "HTTP_MAX_CONNECTIONS=9999999999",
      "CACHE_MAX_BYTES=64M",
      "DB_MAX_CONNECTIONS=0",
      "ADMIN_MAX_FAILED_LOGINS=x",
      "APP_HOST=localhost",
      "APP_HOST=::1",
      "ACCESS_LOG=yes",
      "TRUSTED_PROXIES=10.0.0.0/8",
      "MAIL_REPEAT_SECONDS= 5x",
      "ADMIN_MAX_FAILED_LOGINS_TOTAL=-3",
      "HTTP_BODY_MEMORY=64MiB",
      "HTTP_BODY_MIN_RATE=1k",
      "HTTP_MAX_CONNECTIONS_PER_CLIENT=0x10",
      "ARTICLES_PER_PAGE=0",
      "SEARCH_MAX_PER_MINUTE=ten",
      "PAGE_CACHE_SECONDS=1e3",
  };
  for (const char* c : cases) {
    auto r = ReadFile(Write(c));
    ASSERT_FALSE(r.ok()) << c;
    // Takes the characters before "=": for "HTTP_BODY_TIMEOUT=-1" the first 17.
    std::string key(c, std::string_view(c).find('='));
    // Position 0 requires the message to begin with this text, so the error must name the right
    // key.
    EXPECT_EQ(r.error().text().find("settings: " + key + ": unreadable value"), 0u)
        << r.error().text();
  }
}

TEST(Env, TrimSpaceKeepsInnerAndNonSpaceCharacters) {
  EXPECT_EQ(TrimSpace(" \t a b \n"), "a b");
  EXPECT_EQ(TrimSpace("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // a byte-order mark is no white space
  // These are the line and paragraph separators U+2028 and U+2029, three bytes each; trimming has
  // to remove whole characters, not single bytes.
  EXPECT_EQ(TrimSpace("\xE2\x80\xA8x\xE2\x80\xA9"), "x");
  EXPECT_EQ(TrimSpace("\xD0\xAF"), "\xD0\xAF");
  EXPECT_EQ(TrimSpace("   "), "");
}

// The keys a file lists: the backticked KEY names of the README's settings
// table (rows start with "| `"), or the KEY of every KEY=value line of the example.
std::set<std::string> KeysOf(const std::string& path, bool readme) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::set<std::string> keys;
  static const std::regex kReadmeKey("`([A-Z][A-Z0-9_]+)`");
  static const std::regex kExampleKey("^([A-Z][A-Z0-9_]+)=");
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (!readme) {
      std::smatch m;
      // The pattern is anchored at the line start, so a commented-out key is not counted.
      if (std::regex_search(line, m, kExampleKey)) keys.insert(m[1]);
      continue;
    }
    if (line.starts_with("| Key |")) in_table = true;
    if (!in_table) continue;
    // The first line after the header that is no table row ends the search, so later tables in the
    // README add no keys.
    if (!line.starts_with("|")) break;
    // Only the first cell is searched, from the opening bar to the next one, so keys mentioned in
    // a description are not taken. One cell may name several keys.
    std::string first = line.substr(0, line.find('|', 1));
    for (std::sregex_iterator it(first.begin(), first.end(), kReadmeKey), end; it != end; ++it)
      keys.insert((*it)[1]);
  }
  return keys;
}

TEST(Env, TheKeyTableIsTheExampleFileAndTheReadme) {
  std::set<std::string> table;
  // insert() reports false for a name already present, so a key listed twice in the table fails
  // here.
  for (const Key& k : Keys()) EXPECT_TRUE(table.insert(std::string(k.name)).second) << k.name;
  const std::string root = std::getenv("KORVANTA_SOURCE_DIR");
  // Comparing whole sets catches both directions: a key left out of the file and a key the table
  // does not know.
  EXPECT_EQ(KeysOf(root + "/config/.env.example", false), table) << "config/.env.example";
  EXPECT_EQ(KeysOf(root + "/README.md", true), table) << "the README's settings table";
}

// The constructor ignores the status of Resolve, so a default that cannot be read would go
// unnoticed there. Writing every default out as a line makes ReadFile report it, and the two
// comparisons check that a written default means the same as a missing key.
TEST_F(EnvFile, EveryDefaultIsReadable) {
  std::string file;
  for (const Key& k : Keys()) file += std::string(k.name) + "=" + std::string(k.fallback) + "\n";
  auto written = Read(file);
  auto missing = Read("");
  EXPECT_EQ(written->GetHTTPBodyMemory(), missing->GetHTTPBodyMemory());
  EXPECT_EQ(written->GetSiteKeywords(), missing->GetSiteKeywords());
}

// The server's own defaults are the settings' defaults: a file without HTTP keys
// leaves the server as a default-constructed configuration would.
TEST(Env, HttpDefaultsAreTheServerConfigDefaults) {
  // An empty map of kept texts makes Resolve fill every value from the table's defaults.
  Values v;
  ASSERT_TRUE(Resolve({}, v).ok());
  const platform::http::Config c;
  EXPECT_EQ(v.httpHeaderTimeout, c.header_timeout.count());
  EXPECT_EQ(v.httpBodyTimeout, c.body_timeout.count());
  EXPECT_EQ(v.httpIdleTimeout, c.idle_timeout.count());
  EXPECT_EQ(v.httpWriteTimeout, c.write_timeout.count());
  EXPECT_EQ(v.httpShutdownTimeout, c.shutdown_timeout.count());
  EXPECT_EQ(v.httpMaxConnectionsPerClient, c.max_connections_per_client);
  EXPECT_EQ(v.httpMaxWorkers, c.max_workers);
  EXPECT_EQ(v.httpBodyMemory, c.body_memory);
  EXPECT_EQ(v.httpBodyMinRate, c.body_min_rate);
  EXPECT_EQ(v.httpMaxConnections, 0u) << "missing: the server's own cap decides";
}

// The example file's optional part says its values are the defaults, and the
// README's row of a number names its default in parentheses: both are the table's.
TEST(Env, TheExampleAndTheReadmeShowTheTablesDefaults) {
  const std::string root = std::getenv("KORVANTA_SOURCE_DIR");
  std::ifstream example(root + "/config/.env.example");
  ASSERT_TRUE(example);
  bool optional = false;
  size_t checked = 0;
  for (std::string line; std::getline(example, line);) {
    // The heading itself switches the check on and is then skipped as a comment; lines above it
    // may hold values that are not defaults.
    if (line.starts_with("# Optional settings")) optional = true;
    size_t eq = line.find('=');
    if (!optional || line.starts_with("#") || eq == std::string::npos) continue;
    const Key* key = FindKey(std::string_view(line).substr(0, eq));
    ASSERT_NE(key, nullptr) << line;
    EXPECT_EQ(line.substr(eq + 1), key->fallback) << line;
    ++checked;
  }
  // Without this, a reworded heading would leave nothing to compare and the test would pass.
  EXPECT_GT(checked, 0u) << "no optional part in config/.env.example";
  std::ifstream readme(root + "/README.md");
  ASSERT_TRUE(readme);
  std::map<std::string, std::string> rows;
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("| `")) continue;
    // The key starts at index 3, after "| `", and runs to the next backtick: in "| `APP_HOST` |"
    // that is at 11, so 8 characters are taken.
    rows[line.substr(3, line.find('`', 3) - 3)] = line;
  }
  for (const Key& k : Keys()) {
    if ((k.kind != Kind::kNumber && k.kind != Kind::kPositive) || k.fallback.empty()) continue;
    // A key without a row of its own yields an empty string here, so the search fails and the key
    // is reported. Only the opening parenthesis is matched, which lets a unit or note follow the
    // number.
    EXPECT_NE(rows[std::string(k.name)].find("(" + std::string(k.fallback)), std::string::npos)
        << k.name << " in the README's settings table";
  }
}

}  // namespace
}  // namespace services::env

// Start-up of the real executable: fatal errors end it with one log line and
// exit status 1 before anything listens; a good start prints nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "test/server/http_client.h"
#include "test/server/server_process.h"
#include "test/support/testdb.h"

namespace {

using testsupport::ServerOptions;
using testsupport::ServerProcess;

// regex_match must cover the whole text, so a second line, a missing final newline or output
// without the time stamp fails.
const std::regex kFatalLine(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d [^\n]+\n)");

std::map<std::string, std::string> Db() { return testsupport::DatabaseSettings("korvanta_test"); }

// Waits for the exit before reading, so the text is all that the run wrote. An empty `text` is
// found at position 0 and asks only for status 1 and the one-line form, as the DB_HOST case does.
void ExpectFatal(ServerProcess& p, const std::string& text) {
  EXPECT_EQ(p.Wait(), 1);
  std::string err = p.Stderr();
  EXPECT_TRUE(std::regex_match(err, kFatalLine)) << err;
  EXPECT_NE(err.find(text), std::string::npos) << err;
}

TEST(Startup, MissingSettingsFile) {
  ServerOptions o;
  o.write_settings = false;
  ServerProcess p(o);
  // The path is relative, so it depends on the working directory in which the process is started.
  ExpectFatal(p, "open ../../config/.env: No such file or directory");
}

TEST(Startup, DatabaseRefusals) {
  struct Case {
    const char* key;
    std::string value;
    const char* text;
  } cases[] = {
      {"DB_PASSWORD", "wrong", "Access denied"},
      {"DB_NAME", "korvanta_nosuchdb", "Unknown database"},
      {"DB_PORT", testsupport::FreePort(), "Can't connect"},
      {"DB_HOST", " 127.0.0.1", ""},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    o.settings = Db();
    // One setting is spoilt while the others stay good, so a refusal can come only from that key.
    o.settings[c.key] = c.value;
    ServerProcess p(o);
    SCOPED_TRACE(c.key);
    ExpectFatal(p, c.text);
    EXPECT_EQ(testsupport::Get(p.port(), "/").status, 0) << "nothing may listen";
  }
}

// A listening socket on a port the system picks; closed when it goes.
struct TakenPort {
  TakenPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind chooses a free port; getsockname below reads back which
    // one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Bound is not enough: on Linux two sockets with SO_REUSEADDR may share a port until one of
    // them listens.
    EXPECT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~TakenPort() { ::close(fd); }
  int fd = -1;
  uint16_t port = 0;
};

// `taken` must stay alive for as long as the server runs, or the port becomes free and the start
// succeeds.
ServerOptions On(const TakenPort& taken) {
  ServerOptions o;
  o.settings = Db();
  o.pick_port = false;
  o.settings["APP_PORT"] = std::to_string(taken.port);
  // The port already accepts connections through the test's own socket, so reaching it would say
  // nothing about the server.
  o.wait_for_port = false;
  return o;
}

TEST(Startup, PortInUse) {
  TakenPort taken;
  ServerProcess p(On(taken));
  ExpectFatal(p, "in use");
}

// The services' threads are running when the listen fails; each start must
// stop them before the process ends, with nothing but the one line written
// (under the sanitizers, a thread left running into the exit is reported).
TEST(Startup, PortInUseAgainAndAgainEndsCleanly) {
  // Held outside the loop, so all twenty starts meet the same occupied port.
  TakenPort taken;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ServerProcess p(On(taken));
    ExpectFatal(p, "in use");
  }
}

TEST(Startup, GoodStartPrintsNothingAndListensOnIPv4Only) {
  ServerOptions o;
  o.settings = Db();
  ServerProcess p(o);
  // Ends the test here when the start failed, with the server's own message, as the requests below
  // need a live process.
  ASSERT_TRUE(p.running()) << p.Stderr();
  EXPECT_GT(testsupport::Get(p.port(), "/").status, 0);
  EXPECT_EQ(p.Stderr(), "");
  EXPECT_EQ(p.Stdout(), "");

  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  a6.sin6_port = htons(static_cast<uint16_t>(p.port()));
  a6.sin6_addr = in6addr_loopback;
  // The same port on ::1 must refuse; a socket listening on IPv6 as well would accept.
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6), 0);
  ::close(fd);
}

TEST(Startup, MissingTemplateFolderStillServes) {
  ServerOptions o;
  o.settings = Db();
  o.templates_dir = "/nonexistent/templates";
  ServerProcess p(o);
  ASSERT_TRUE(p.running()) << p.Stderr();
  auto r = testsupport::Get(p.port(), "/no/such/page");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "Internal Server Error");
  // rfind from position 0 can match only at the very start, so this asks for a prefix.
  EXPECT_EQ(p.Stdout().rfind("views: ", 0), 0u) << p.Stdout();
}

TEST(Startup, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"-h"}, 0, "-config string"},
      {{"--help"}, 0, "path to .env config"},
      {{"-nosuch"}, 2, "flag provided but not defined: -nosuch"},
      {{"-config"}, 2, "flag needs an argument"},
      {{"-config=/nonexistent/x.env"}, 1, "open /nonexistent/x.env"},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    // With no settings file a normal start ends with status 1, so 0 and 2 show that the command
    // line is judged before the file is opened.
    o.write_settings = false;
    o.args = c.args;
    o.wait_for_port = false;
    ServerProcess p(o);
    EXPECT_EQ(p.Wait(), c.status) << c.args[0];
    EXPECT_NE(p.Stderr().find(c.err), std::string::npos) << p.Stderr();
  }
}

}  // namespace

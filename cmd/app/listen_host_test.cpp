// APP_HOST: the one IPv4 address the real executable listens on; empty: every one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test/server/server_process.h"

namespace {

// Whether a TCP connection to address:port is accepted.
bool Accepts(const char* address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address, &addr.sin_addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

TEST(ListenHost, OneAddressOrEvery) {
  // Every 127.x.y.z address reaches this machine, so 127.0.0.2 stands for "another address".
  struct Case {
    const char* host;
    bool other_address_answers;
  } cases[] = {{"127.0.0.1", false}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    testsupport::ServerOptions o;
    o.settings = testsupport::DatabaseSettings("korvanta_test");
    o.settings["APP_HOST"] = c.host;
    testsupport::ServerProcess p(o);
    ASSERT_TRUE(p.running()) << p.Stderr();
    EXPECT_TRUE(Accepts("127.0.0.1", p.port()));
    EXPECT_EQ(Accepts("127.0.0.2", p.port()), c.other_address_answers);
    EXPECT_EQ(p.Stderr(), "");
  }
}

}  // namespace

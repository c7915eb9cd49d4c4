// Long bodies sent from sealed memory files: every byte arrives, in order, to clients
// that read slowly, pipeline their requests or vanish, and a body dropped while a
// connection is still sending it arrives as it was. Answers sent often enough to be
// kept whole (whole_answers.h) arrive the same, each with the Date of its own second.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "platform/compress/compress.h"
#include "platform/http/encoded_body.h"
#include "platform/http/http_date.h"
#include "platform/http/sealed_bytes.h"
#include "platform/http/server.h"
#include "platform/http/test_client.h"
#include "platform/http/whole_answers.h"

namespace platform::http {
namespace {

using testing::RawClient;
using testing::RawResponse;

// n bytes that differ from seed to seed, so that a misplaced or stale page shows.
std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& ch : s) ch = static_cast<char>(gen());
  return s;
}

// Text long enough to be kept sealed in its compressed forms too.
std::string Text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i)
    s += "<li>Строка " + std::to_string(i * 7919 % 100003) + "</li>\n";
  return s;
}

// A connection whose receive buffer is small, so that the server's sends wait on it.
class SlowClient {
 public:
  explicit SlowClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SlowClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  void Send(std::string_view request) {
    ASSERT_EQ(send(fd_, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  }
  // The head of the answer, up to its blank line; what came after it is kept.
  std::string Head() {
    while (got_.find("\r\n\r\n") == std::string::npos && Receive(4096)) {
    }
    size_t end = got_.find("\r\n\r\n");
    if (end == std::string::npos) return "";
    std::string head = got_.substr(0, end + 4);
    got_.erase(0, end + 4);
    return head;
  }
  // n bytes of body, read piece by piece with a pause after each.
  std::string Body(size_t n, size_t piece, std::chrono::microseconds pause) {
    while (got_.size() < n && Receive(std::min(piece, n - got_.size())))
      std::this_thread::sleep_for(pause);
    std::string body = got_.substr(0, std::min(n, got_.size()));
    got_.erase(0, body.size());
    return body;
  }
  // Leaves with a reset, whatever the server is still sending.
  void Vanish() {
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd_);
    fd_ = -1;
  }

 private:
  bool Receive(size_t max) {
    char buf[65536];
    ssize_t n = recv(fd_, buf, std::min(max, sizeof buf), 0);
    if (n <= 0) return false;
    got_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  std::string got_;
};

class SealedSend : public ::testing::Test {
 protected:
  static constexpr size_t kSize = 4 << 20;  // far more than both sockets hold

  void SetUp() override {
    Set(Bytes(kSize, 1));
    text_ = EncodedBody::Make(Text(kSize), "text/html; charset=utf-8", true);
    // As long as a body kept whole may be.
    mid_ = EncodedBody::Make(Bytes(detail::kMaxWholeBody, 9), "application/octet-stream", false);
    server_ = std::make_unique<Server>(Config{});
    // On the I/O thread, as the cached pages are.
    server_->Get(
        "/big", [this](Ctx& c) { return Current()->Send(c); }, Dispatch::kInline);
    server_->Get(
        "/text", [this](Ctx& c) { return text_->Send(c); }, Dispatch::kInline);
    server_->Get(
        "/mid", [this](Ctx& c) { return mid_->Send(c); }, Dispatch::kInline);
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  void TearDown() override { server_->Stop(); }

  std::shared_ptr<const EncodedBody> Current() {
    std::lock_guard lock(mu_);
    return body_;
  }
  // Replaces the body the route sends, dropping the route's hold on the old one.
  void Set(std::string bytes) {
    auto body = EncodedBody::Make(std::move(bytes), "application/octet-stream", false);
    std::lock_guard lock(mu_);
    body_ = std::move(body);
  }
  static std::string Get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: t\r\n\r\n";
  }

  std::mutex mu_;
  std::shared_ptr<const EncodedBody> body_;
  std::shared_ptr<const EncodedBody> text_;
  std::shared_ptr<const EncodedBody> mid_;
  std::unique_ptr<Server> server_;
  uint16_t port_ = 0;
};

TEST(SealedBytesTest, LongBytesAreSealedAgainstEveryChange) {
  EXPECT_EQ(SealedBytes::Make(std::string(kMinSealedSize - 1, 'a')), nullptr);
  const size_t before = SealedBytes::Live();
  std::string bytes = Bytes(3 * kMinSealedSize + 5, 7);
  {
    auto sealed = SealedBytes::Make(bytes);
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(SealedBytes::Live(), before + 1);
    EXPECT_EQ(sealed->view(), bytes);
    EXPECT_EQ(sealed->size(), bytes.size());
    EXPECT_LT(pwrite(sealed->fd(), "x", 1, 0), 0);
    EXPECT_NE(ftruncate(sealed->fd(), 1), 0);
    EXPECT_EQ(sealed->view(), bytes);
  }
  EXPECT_EQ(SealedBytes::Live(), before);
}

TEST_F(SealedSend, SlowReaderGetsEveryByte) {
  SlowClient client(port_);
  ASSERT_TRUE(client.connected());
  client.Send(Get("/big"));
  // Nothing is read for a while: the server's sends wait for the socket.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string head = client.Head();
  ASSERT_TRUE(head.starts_with("HTTP/1.1 200 ")) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(kSize) + "\r\n"), std::string::npos);
  std::string body = client.Body(256 << 10, 1024, std::chrono::microseconds(50));
  body += client.Body(kSize - body.size(), 65536, std::chrono::microseconds(0));
  EXPECT_EQ(body.size(), kSize);
  EXPECT_TRUE(body == Current()->bytes()) << "the body arrived changed";
}

TEST_F(SealedSend, PipelinedRequestsGetTheirAnswersInOrder) {
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  client.Send(Get("/big") + "HEAD /big HTTP/1.1\r\nHost: t\r\n\r\n" +
              "GET /text HTTP/1.1\r\nHost: t\r\nAccept-Encoding: gzip\r\n\r\n" + Get("/big"));
  struct Step {
    const char* name;
    bool head;
  };
  const Step steps[] = {{"GET", false}, {"HEAD", true}, {"GET gzip", false}, {"GET again", false}};
  std::vector<RawResponse> got;
  for (const auto& step : steps) {
    auto r = client.Read(1, step.head);
    ASSERT_EQ(r.size(), 1u) << step.name;
    EXPECT_EQ(r[0].status, 200) << step.name;
    got.push_back(std::move(r[0]));
  }
  const auto& get = got[0];
  EXPECT_TRUE(get.body == Current()->bytes()) << "the body arrived changed";
  EXPECT_TRUE(got[3].body == Current()->bytes()) << "the second body arrived changed";
  // HEAD: the same headers but the date, and no body.
  for (const char* name : {"Content-Length", "Content-Type", "ETag", "Last-Modified"})
    EXPECT_EQ(got[1].Header(name), get.Header(name)) << name;
  EXPECT_EQ(got[1].body, "");
  EXPECT_EQ(got[2].Header("Content-Encoding"), "gzip");
  EXPECT_TRUE(compress::Gunzip(got[2].body).value() == text_->bytes());
}

TEST_F(SealedSend, BodyDroppedWhileBeingSentArrivesAsItWas) {
  const std::string old_bytes(Current()->bytes());
  SlowClient client(port_);
  ASSERT_TRUE(client.connected());
  client.Send(Get("/big"));
  ASSERT_TRUE(client.Head().starts_with("HTTP/1.1 200 "));
  std::string body = client.Body(64 << 10, 4096, std::chrono::microseconds(0));
  // A flush: the route lets go of the body, the connection's answer is its last
  // hold, and new bodies of other bytes take whatever pages are free.
  Set(Bytes(kSize, 2));
  for (unsigned seed = 3; seed < 6; ++seed)
    (void)EncodedBody::Make(Bytes(kSize, seed), "application/octet-stream", false);
  body += client.Body(kSize - body.size(), 65536, std::chrono::microseconds(0));
  EXPECT_EQ(body.size(), kSize);
  EXPECT_TRUE(body == old_bytes) << "the body changed while it was being sent";
  // The connection goes on with the new body.
  client.Send(Get("/big"));
  ASSERT_TRUE(client.Head().starts_with("HTTP/1.1 200 "));
  EXPECT_TRUE(client.Body(kSize, 65536, std::chrono::microseconds(0)) == Current()->bytes());
}

TEST_F(SealedSend, ClientThatVanishesMidBodyHarmsNothing) {
  for (int i = 0; i < 3; ++i) {
    SlowClient client(port_);
    ASSERT_TRUE(client.connected());
    client.Send(Get("/big"));
    ASSERT_TRUE(client.Head().starts_with("HTTP/1.1 200 "));
    (void)client.Body(16 << 10, 4096, std::chrono::microseconds(0));
    client.Vanish();
  }
  // The server is still there (a send to a reset peer raised no SIGPIPE), and
  // whole bodies still go out.
  RawClient client(port_);
  auto r = client.Exchange(Get("/big"));
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == Current()->bytes());
}

TEST_F(SealedSend, WholeAnswersCarryTheDateOfTheirOwnSecond) {
  RawClient client(port_);
  ASSERT_TRUE(client.connected());
  const size_t files_before = SealedBytes::Live();
  size_t most_files = files_before;
  // Across two changes of the second, so that a whole answer outlives its Date.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2200);
  int requests = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::time_t sent = std::time(nullptr);
    auto r = client.Exchange(Get("/mid"));
    const std::time_t received = std::time(nullptr);
    ASSERT_EQ(r.status, 200) << requests;
    ASSERT_TRUE(r.body == mid_->bytes()) << "the body arrived changed, answer " << requests;
    auto date = ParseHttpDate(r.Header("Date"));
    ASSERT_TRUE(date.has_value()) << r.Header("Date");
    EXPECT_GE(*date, sent) << "a stale Date, answer " << requests;
    EXPECT_LE(*date, received) << requests;
    EXPECT_EQ(r.Header("ETag"), mid_->etag());
    most_files = std::max(most_files, SealedBytes::Live());
    ++requests;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(requests, static_cast<int>(3 * detail::kWholeAfter));
  EXPECT_GT(most_files, files_before) << "no answer was kept whole";
}

TEST_F(SealedSend, SlowReaderOfWholeAnswersGetsEveryByte) {
  SlowClient client(port_);
  ASSERT_TRUE(client.connected());
  // Enough for the answer to be kept whole on the connection's thread, and more.
  for (unsigned i = 0; i < detail::kWholeAfter + 3; ++i) {
    client.Send(Get("/mid"));
    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string head = client.Head();
    ASSERT_TRUE(head.starts_with("HTTP/1.1 200 ")) << i << ": " << head;
    std::string body = client.Body(detail::kMaxWholeBody, 1024, std::chrono::microseconds(20));
    EXPECT_TRUE(body == mid_->bytes()) << "the body arrived changed, answer " << i;
  }
}

TEST_F(SealedSend, ClientThatVanishesMidWholeAnswerHarmsNothing) {
  for (int round = 0; round < 2; ++round) {
    SlowClient client(port_);
    ASSERT_TRUE(client.connected());
    for (unsigned i = 0; i < detail::kWholeAfter; ++i) {
      client.Send(Get("/mid"));
      ASSERT_TRUE(client.Head().starts_with("HTTP/1.1 200 "));
      (void)client.Body(detail::kMaxWholeBody, 65536, std::chrono::microseconds(0));
    }
    client.Send(Get("/mid"));
    ASSERT_TRUE(client.Head().starts_with("HTTP/1.1 200 "));
    (void)client.Body(8 << 10, 4096, std::chrono::microseconds(0));
    client.Vanish();
  }
  RawClient client(port_);
  for (unsigned i = 0; i < detail::kWholeAfter + 1; ++i) {
    auto r = client.Exchange(Get("/mid"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == mid_->bytes()) << i;
  }
}

}  // namespace
}  // namespace platform::http

/*
 * Drives real servers over loopback TCP with hand-written request text and compares the raw
 * answers with the expected status, headers and body. The larger part of the tests share one
 * server, built once with its routes and web folder and stopped after the last of them; those on
 * limits, views, listening and the worker pool build their own. The shared error handler leaves
 * the status at 200 and puts the real code in X-Error-Code, so many checks read that header and
 * not the status.
 */
#include "platform/http/server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/http/http_date.h"
#include "platform/http/middleware.h"
#include "platform/http/test_client.h"

namespace platform::http {
namespace {

namespace fs = std::filesystem;
using testing::RawClient;
using testing::RawResponse;

// Makes missing parent folders first, since an ofstream does not create them. The stream is a
// temporary, closed at the end of its statement, so the file is complete on return.
void WriteFile(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// 8 MiB that no socket takes at once, in a pattern that shows a lost or repeated piece.
std::string BigBody() {
  std::string body(8 << 20, '\0');
  // The letters step by 7 and repeat after 26 bytes; i / 4093 moves the pattern on by one more
  // letter at each 4093 bytes, so pieces swapped at multiples of 26 show too. The whole repeats
  // only after 26 * 4093 = 106418 bytes.
  for (size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return body;
}

// Encodes three bytes at a time as a 24-bit number cut into four 6-bit digits, and pads what is
// left. "Man" is 0x4D616E, digits 19, 22, 5 and 46, so "TWFu".
std::string B64(std::string_view s) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size, since size - 2 would wrap around for an input of zero or one byte.
  for (; i + 2 < s.size(); i += 3) {
    // The casts to uint8_t keep a byte above 0x7F from being sign-extended over its neighbours.
    uint32_t n = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8) | uint8_t(s[i + 2]);
    for (int k2 = 18; k2 >= 0; k2 -= 6) out += k[(n >> k2) & 63];
  }
  // One byte left gives 8 bits, so two digits, the second filled up with four zero bits: "M"
  // becomes "TQ==".
  if (s.size() - i == 1) {
    uint32_t n = uint8_t(s[i]) << 16;
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += "==";
  } else if (s.size() - i == 2) {
    // Two bytes left give 16 bits, so three digits, the last filled up with two zero bits: "Ma"
    // becomes "TWE=".
    uint32_t n = (uint8_t(s[i]) << 16) | (uint8_t(s[i + 1]) << 8);
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += k[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

// One server for the whole suite, laid out like the blog's chain: routes, a
// guarded group, static files, CORS, recovery.
class ServerTest : public ::testing::Test {
 protected:
  // The order matters: the folder is filled before the server gets it as a root, and the routes
  // are in place before StartForTest starts the threads that read the chain. If the start fails,
  // the assertion leaves this function with port_ still 0.
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    dir_ = new fs::path(fs::temp_directory_path() / ("korvanta_http_" + std::to_string(getpid())));
    // A leftover folder from an earlier process with the same id would make create_symlink throw,
    // as the link would already exist.
    fs::remove_all(*dir_);
    const fs::path web = *dir_ / "web";
    WriteWebFiles(web);
    server_ = new Server(SuiteConfig());
    AddRoutes(*server_, web);
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }

  // The files the static handler serves, and one outside its folder behind a link.
  static void WriteWebFiles(const fs::path& web) {
    WriteFile(web / "hello.txt", "hello file");
    WriteFile(web / "docs" / "index.html", "<p>docs index</p>");
    // Without an extension the content type has to come from the content itself; StaticFiles
    // expects text/html here.
    WriteFile(web / "noext", "<!DOCTYPE html><html><body>sniffed</body></html>");
    // The length is given because the literal begins with a zero byte; built from the bare
    // pointer, the string would be empty.
    WriteFile(web / "blob", std::string("\x00\x01\x02\xff\xfe", 5));
    WriteFile(web / "a b.txt", "with blank");
    WriteFile(*dir_ / "secret.txt", "top secret");
    fs::create_symlink(*dir_ / "secret.txt", web / "leak.txt");
  }

  static Config SuiteConfig() {
    Config cfg;
    cfg.disable_startup_message = true;
    cfg.error_handler = [](Ctx& c, const Error& e) -> Status {
      // An error handler that fails itself leaves the answer to the server: /eh-fails expects a
      // 500 with "Internal Server Error".
      if (e.text() == "error handler fails") return Error("again");
      // An error that is not an HTTP one has no code of its own and is reported as 500. The status
      // is not set here, so the error page goes out with 200.
      c.Set("X-Error-Code", std::to_string(e.is_http() ? e.code() : 500));
      c.Set("X-May-Block", c.MayBlock() ? "yes" : "no");
      c.SetBody("error page: " + e.text());
      return Ok();
    };
    return cfg;
  }

  // The order of registration is part of what is tested. The routes and the static files come
  // before Cors and Recover, so a request they answer never reaches those two; moving a line
  // changes which headers the tests see.
  static void AddRoutes(Server& s, const fs::path& web) {
    s.Get("/", [](Ctx& c) { return c.SetBody("home"), Ok(); });
    s.Get("/tag/:tag",
          [](Ctx& c) { return c.SetBody("tag=" + std::string(c.Params("tag"))), Ok(); });
    s.Get("/item/:id<int>",
          [](Ctx& c) { return c.SetBody("item=" + std::string(c.Params("id"))), Ok(); });
    s.Get("/missing", [](Ctx&) -> Status { return NotFound(); });
    s.Get(
        "/inline/:mode",
        [](Ctx& c) -> Status {
          std::string_view mode = c.Params("mode");
          std::string where = c.MayBlock() ? "worker" : "io";
          // The handler runs twice for "offload": first on the I/O thread, where it asks to be
          // moved, then on a worker, where MayBlock is true and it goes on to answer "offload on
          // worker".
          if (mode == "offload" && !c.MayBlock()) return c.Offload();
          if (mode == "error") return Error("inline failed");
          if (mode == "throw") throw std::runtime_error("inline fault");
          c.SetBody(std::string(mode) + " on " + where);
          return Ok();
        },
        Dispatch::kInline);
    s.Get(
        "/big/:where",
        [](Ctx& c) -> Status {
          // The MayBlock test ends the move after one step; without it the handler would ask to be
          // offloaded again on the worker.
          if (c.Params("where") == "worker" && !c.MayBlock()) return c.Offload();
          c.SetBody(BigBody());
          return Ok();
        },
        Dispatch::kInline);
    s.Get("/throws", [](Ctx&) -> Status { throw std::runtime_error("handler blew up"); });
    s.Get("/eh-fails", [](Ctx&) -> Status { return Error("error handler fails"); });
    s.Get("/redirect", [](Ctx& c) { return c.Redirect("/elsewhere"); });
    s.Get("/ctx", [](Ctx& c) {
      c.SetBody(std::string(c.Method()) + "|" + std::string(c.Path()) + "|" +
                std::string(c.Hostname()) + "|" + c.FormValue("q", "none"));
      return Ok();
    });
    // 4 << 20 is 4194304 bytes. The oversized bodies in the read problem test are 5 MiB, one MiB
    // over.
    const BodyLimit four_mib{4 << 20};
    s.Post(
        "/echo",
        [](Ctx& c) {
          c.SetContentType("application/octet-stream");
          return c.SetBody(std::string(c.Body())), Ok();
        },
        four_mib);
    s.Post(
        "/form", [](Ctx& c) { return c.SetBody(c.FormValue("name", "default")), Ok(); }, four_mib);
    // The password holds a colon on purpose: the credentials must be split at the first one,
    // giving "user" and "pa:ss".
    auto& admin = s.Group("/admin", BasicAuth("user", "pa:ss"));
    admin.Get("/", [](Ctx& c) {
      return c.SetBody("admin as " + std::string(c.Local("username"))), Ok();
    });
    // All takes OPTIONS as well, so an OPTIONS request here is answered by the handler before it
    // can reach Cors.
    admin.All(
        "/article/edit/:id<int>",
        [](Ctx& c) { return c.SetBody("edit " + std::string(c.Params("id"))), Ok(); }, four_mib);
    admin.Get("/tag", [](Ctx& c) { return c.SetBody("admin tags"), Ok(); });
    s.Static("/", web.string());
    s.Use(Cors());
    s.Use(Recover());
    // Registered after Recover, so this fault is thrown further down the chain than Recover; the
    // one in /throws happens ahead of it.
    s.Use("/boom-after-recover", [](Ctx&) -> Status { throw std::logic_error("late fault"); });
  }
  // Stops the server before its folder goes, so that no thread is serving from it. The destructor
  // calls Stop again, which returns at once because the server is already marked as stopped.
  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Opens a new connection for each call, so a connection closed by one request cannot affect the
  // next. Pass head for a HEAD request: its answer carries a Content-Length but no body to wait
  // for.
  static RawResponse Fetch(std::string_view request, bool head = false) {
    RawClient client(port_);
    EXPECT_TRUE(client.connected());
    return client.Exchange(request, head);
  }
  // The extra text must be whole header lines, each with its own line end, because the last line
  // end added here is the blank line that closes the head.
  static RawResponse Get(std::string_view target, std::string_view extra = "") {
    return Fetch("GET " + std::string(target) + " HTTP/1.1\r\nHost: blog.test\r\n" +
                 std::string(extra) + "\r\n");
  }

  // Static because the test framework makes a new fixture object for each test, while the server,
  // folder and port must last for the suite.
  static inline Server* server_ = nullptr;
  static inline fs::path* dir_ = nullptr;
  static inline uint16_t port_ = 0;
};

// Returns a whole header line with its line end, ready to be passed as the extra text of Get.
std::string Auth(std::string_view v) { return "Authorization: " + std::string(v) + "\r\n"; }

TEST_F(ServerTest, InlineRoutesAnswerOnTheIOThreadOrMoveToAWorker) {
  struct Case {
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"/inline/answer", 200, "answer on io"},
      {"/inline/offload", 200, "offload on worker"},
      {"/inline/error", 200, "error page: inline failed"},
      {"/inline/throw", 200, "error page: inline fault"},
      {"/", 200, "home"},  // a route registered for workers
  };
  for (const auto& c : cases) {
    auto r = Get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    // The error handler, which may block on a mail server, always runs on a worker.
    if (r.Has("X-May-Block")) {
      // The header is set by the error handler alone, so this checks the error and throw rows.
      // Both fail on the I/O thread, yet the handler must report that it may block.
      EXPECT_EQ(r.Header("X-May-Block"), "yes") << c.target;
    }
  }
  // HEAD of an inline GET route, and a request after an offloaded one on the same connection.
  RawClient client(port_);
  auto first = client.Exchange("GET /inline/offload HTTP/1.1\r\nHost: a\r\n\r\n");
  auto second = client.Exchange("HEAD /inline/answer HTTP/1.1\r\nHost: a\r\n\r\n", true);
  EXPECT_EQ(first.body, "offload on worker");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "");
  // The length is that of the body a GET would get: "answer on io" has 12 characters.
  EXPECT_EQ(second.Header("Content-Length"), "12");
}

TEST_F(ServerTest, RoutesAndParameters) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  // Fixed parts of a path match in any case and a trailing slash is ignored, while a parameter
  // keeps its case and its percent escapes. An int parameter must fit 64 signed bits:
  // 9223372036854775807 matches and the number after it does not. An empty parameter is no match
  // either.
  const Case cases[] = {
      {"/", 200, "home"},
      {"/tag/Hello", 200, "tag=Hello"},
      {"/TAG/MiXeD/", 200, "tag=MiXeD"},
      {"/tag/a%20b", 200, "tag=a%20b"},
      {"/tag/x?y=1", 200, "tag=x"},
      {"/item/-3", 200, "item=-3"},
      {"/item/+7", 200, "item=+7"},
      {"/item/9223372036854775807", 200, "item=9223372036854775807"},
      {"/item/9223372036854775808", 200, "error page: Cannot GET /item/9223372036854775808"},
      {"/item/abc", 200, "error page: Cannot GET /item/abc"},
      {"/tag/", 200, "error page: Cannot GET /tag/"},
      {"/nowhere", 200, "error page: Cannot GET /nowhere"},
      {"/missing", 200, "error page: Not Found"},
      {"/eh-fails", 500, "Internal Server Error"},
  };
  for (const auto& c : cases) {
    RawResponse r = Get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
}

TEST_F(ServerTest, ResponseDefaults) {
  RawResponse r = Get("/");
  EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(ParseHttpDate(r.Header("Date")).has_value()) << r.Header("Date");
  EXPECT_FALSE(r.Has("Server"));
  EXPECT_FALSE(r.Has("ETag"));
  EXPECT_EQ(r.Header("Content-Length"), "4");

  RawResponse red = Get("/redirect");
  EXPECT_EQ(red.status, 302);
  EXPECT_EQ(red.Header("Location"), "/elsewhere");

  // In the query a plus is a blank and %21 an exclamation mark, so "a+b%21" reads "a b!". The path
  // comes back without the query.
  RawResponse ctx = Get("/ctx?q=a+b%21");
  EXPECT_EQ(ctx.body, "GET|/ctx|blog.test|a b!");
  EXPECT_EQ(Get("/ctx").body, "GET|/ctx|blog.test|none");
}

TEST_F(ServerTest, FormValueLooksAtQueryThenBody) {
  // Works out Content-Length from the body, so a case can change its text freely, and returns just
  // the answer's body.
  auto post = [](std::string target, std::string type, std::string body) {
    return Fetch("POST " + target + " HTTP/1.1\r\nHost: a\r\nContent-Type: " + type +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
        .body;
  };
  const std::string url = "application/x-www-form-urlencoded";
  // A value in the query wins over the one in the body.
  EXPECT_EQ(post("/form?name=from+query", url, "name=from+body"), "from query");
  // Of two values with the same name the first is taken.
  EXPECT_EQ(post("/form", url, "name=from+body&name=second"), "from body");
  // An empty value in the query counts as absent: the lookup goes on to the body, finds no name
  // there either and ends at the default.
  EXPECT_EQ(post("/form?name=", url, "other=1"), "default");
  EXPECT_EQ(post("/form", "multipart/form-data; boundary=b",
                 "--b\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nmulti\r\n--b--\r\n"),
            "multi");
  // The body looks like a form, but its content type does not say so, and it is not read as one.
  EXPECT_EQ(post("/form", "text/plain", "name=x"), "default");
}

TEST_F(ServerTest, HeadAnswersWithHeadersOnly) {
  RawClient client(port_);
  // Both requests go out in one write on one connection, so stray body bytes after the first
  // answer would spoil the reading of the second.
  client.Send(
      "HEAD /tag/x HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\nConnection: "
      "close\r\n\r\n");
  auto rs = client.Read(1, /*head=*/true);
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].status, 200);
  EXPECT_EQ(rs[0].Header("Content-Length"), "5");
  // The next answer starts right after the HEAD headers: no body was sent.
  auto next = client.Read(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].body, "home");
}

TEST_F(ServerTest, PipelinedRequestsAnswerInOrder) {
  RawClient client(port_);
  // The GET follows "hello" with nothing in between: the server must take exactly the five bytes
  // of Content-Length as the body for the third request to begin at the right place.
  client.Send(
      "GET /tag/one HTTP/1.1\r\nHost: a\r\n\r\n"
      "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello"
      "GET /tag/three HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  auto rs = client.Read(3);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[0].body, "tag=one");
  EXPECT_EQ(rs[1].body, "hello");
  EXPECT_EQ(rs[2].body, "tag=three");
  EXPECT_EQ(rs[2].Header("Connection"), "close");
  EXPECT_TRUE(client.ClosedByServer());
}

// A body larger than the socket takes at once is sent in pieces after the head, from
// the I/O thread and from a worker alike, and the connection serves on afterwards.
TEST_F(ServerTest, LargeBodiesArriveWholeToASlowReader) {
  const std::string want = BigBody();
  for (const char* where : {"io", "worker"}) {
    RawClient client(port_);
    client.Send(std::string("GET /big/") + where + " HTTP/1.1\r\nHost: a\r\n\r\n" +
                "GET /tag/after HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    // Leaves the server time to fill the socket buffers while nobody reads, so that its write has
    // to stop and be resumed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto rs = client.Read(2);
    ASSERT_EQ(rs.size(), 2u) << where;
    EXPECT_EQ(rs[0].Header("Content-Length"), std::to_string(want.size())) << where;
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both 8 MiB strings on a
    // failure.
    EXPECT_TRUE(rs[0].body == want) << where << ": the body differs";
    // The request sent along with the large one must be answered right after the body; a byte too
    // many or too few would break this answer.
    EXPECT_EQ(rs[1].body, "tag=after") << where;
  }
}

TEST_F(ServerTest, ExpectContinueIsAnswered) {
  RawClient client(port_);
  client.Send(
      "POST /echo HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  auto interim = client.Read(1);
  // Stops here if the interim answer is missing, as the client must hold back the body until it
  // has come.
  ASSERT_EQ(interim.size(), 1u);
  EXPECT_EQ(interim[0].status, 100);
  client.Send("abc");
  auto final_answer = client.Read(1);
  ASSERT_EQ(final_answer.size(), 1u);
  EXPECT_EQ(final_answer[0].body, "abc");
}

TEST_F(ServerTest, Http10ClosesUnlessKeptAlive) {
  RawClient client(port_);
  RawResponse r = client.Exchange("GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(r.body, "home");
  EXPECT_TRUE(client.ClosedByServer());

  RawClient kept(port_);
  RawResponse k = kept.Exchange("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(k.Header("Connection"), "keep-alive");
  // This request does not ask for keep-alive itself; it can be answered because the one before
  // kept the connection open.
  EXPECT_EQ(kept.Exchange("GET /tag/again HTTP/1.0\r\n\r\n").body, "tag=again");
}

TEST_F(ServerTest, ReadProblemsGoToTheErrorHandlerAndClose) {
  struct Case {
    std::string name;
    std::string raw;
    bool close_write;
    int code;
  };
  const std::string big_header = "X-Fill: " + std::string(5000, 'a') + "\r\n";
  const std::string chunk = std::string(1024 * 1024, 'x');
  std::string chunked = "POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Hex 100000 is 1048576, the size of one chunk. Four chunks come to exactly the 4 MiB limit and
  // the fifth goes over it, so the limit must be applied to the running total, as no length is
  // announced.
  for (int i = 0; i < 5; ++i) chunked += "100000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  // The body refused by length is never sent: 5242880 in the header must be enough for the 413.
  // The truncated one announces 100 bytes and sends 5.
  const Case cases[] = {
      {"oversized headers", "GET / HTTP/1.1\r\nHost: a\r\n" + big_header + "\r\n", false, 431},
      {"oversized body by length",
       "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 5242880\r\n\r\n", false, 413},
      {"oversized chunked body", chunked, false, 413},
      {"malformed request line", "GET\r\n\r\n", false, 400},
      {"bad version", "GET / HTTP/x.y\r\n\r\n", false, 400},
      {"truncated body", "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nshort", true,
       400},
  };
  for (const auto& c : cases) {
    RawClient client(port_);
    client.Send(c.raw);
    // Closing the sending side tells the server that the missing bytes will not come; otherwise it
    // would have reason to go on waiting for them.
    if (c.close_write) client.CloseWrite();
    auto rs = client.Read(1);
    ASSERT_EQ(rs.size(), 1u) << c.name;
    EXPECT_EQ(rs[0].Header("X-Error-Code"), std::to_string(c.code)) << c.name;
    EXPECT_EQ(rs[0].Header("Connection"), "close") << c.name;
    EXPECT_TRUE(client.ClosedByServer()) << c.name;
  }
}

TEST_F(ServerTest, MethodOutsideTheNineIsRefusedWithoutTheErrorHandler) {
  for (std::string m : {"get", "Get", "BREW"}) {
    // Method names are case-sensitive in HTTP, so "get" is as unknown as "BREW".
    RawResponse r = Fetch(m + " / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(r.status, 400) << m;
    EXPECT_EQ(r.body, "Invalid http method") << m;
    EXPECT_FALSE(r.Has("X-Error-Code")) << m;
  }
}

TEST_F(ServerTest, MethodNotAllowedListsTheOtherMethods) {
  RawResponse r = Fetch("POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("X-Error-Code"), "405");
  // A GET route takes HEAD as well, so both are listed. The CORS headers below show that the
  // request passed the routes unanswered and went on down the chain.
  EXPECT_EQ(r.Header("Allow"), "GET, HEAD");
  EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(r.Header("Vary"), "Origin");

  RawResponse echo = Get("/echo");
  EXPECT_EQ(echo.Header("Allow"), "POST");
}

TEST_F(ServerTest, CorsOnlyWhereNothingAnswered) {
  RawResponse nf = Get("/nowhere", "Origin: http://x.test\r\n");
  EXPECT_EQ(nf.Header("Vary"), "Origin");
  EXPECT_EQ(nf.Header("Access-Control-Allow-Origin"), "*");

  // One path answered by a route, one where a route returns an error and one served as a file:
  // each ends before Cors is reached, even though the request names an origin.
  for (std::string target : {"/", "/missing", "/hello.txt"}) {
    RawResponse r = Get(target, "Origin: http://x.test\r\n");
    EXPECT_FALSE(r.Has("Access-Control-Allow-Origin")) << target;
    EXPECT_FALSE(r.Has("Vary")) << target;
  }

  RawResponse pre = Fetch(
      "OPTIONS /tag/x HTTP/1.1\r\nHost: a\r\nOrigin: http://x.test\r\n"
      "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: X-Custom, "
      "Content-Type\r\n\r\n");
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.body, "");
  EXPECT_EQ(pre.Header("Vary"),
            "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
  EXPECT_EQ(pre.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(pre.Header("Access-Control-Allow-Methods"), "GET,POST,HEAD,PUT,DELETE,PATCH");
  // The allowed headers are the requested ones sent back as they came.
  EXPECT_EQ(pre.Header("Access-Control-Allow-Headers"), "X-Custom, Content-Type");
  EXPECT_FALSE(pre.Has("Access-Control-Max-Age"));
  EXPECT_FALSE(pre.Has("Access-Control-Allow-Credentials"));

  // OPTIONS without an Origin gets the 204 too; with no headers asked for, none are listed.
  RawResponse bare = Fetch("OPTIONS / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(bare.status, 204);
  EXPECT_FALSE(bare.Has("Access-Control-Allow-Headers"));
}

TEST_F(ServerTest, FaultsBecomeErrorsAndTheServerServesOn) {
  RawResponse r = Get("/throws");
  EXPECT_EQ(r.Header("X-Error-Code"), "500");
  EXPECT_EQ(r.body, "error page: handler blew up");
  RawResponse late = Get("/boom-after-recover");
  EXPECT_EQ(late.body, "error page: late fault");
  EXPECT_EQ(Get("/").body, "home");
}

TEST_F(ServerTest, BasicAuthGuard) {
  struct Case {
    std::string name;
    std::string target;
    std::string headers;
    bool accepted;
  };
  const std::string good = B64("user:pa:ss");
  // The scheme is matched in any case, and the character after its five letters is skipped, so
  // "basicX" passes. The guard goes by the plain start of the path, not by whole segments, which
  // is why /administrator and /admin.css are refused as well.
  const Case cases[] = {
      {"no header", "/admin", "", false},
      {"good", "/admin", Auth("Basic " + good), true},
      {"capital scheme", "/Admin/", Auth("BASIC " + good), true},
      {"sixth char not looked at", "/admin", Auth("basicX" + good), true},
      {"bad base64", "/admin", Auth("Basic !!!!"), false},
      {"no colon", "/admin", Auth("Basic " + B64("userpass")), false},
      {"wrong password", "/admin", Auth("Basic " + B64("user:pa:sS")), false},
      {"password prefix", "/admin", Auth("Basic " + B64("user:pa")), false},
      {"wrong user", "/admin", Auth("Basic " + B64("User:pa:ss")), false},
      {"too short", "/admin", Auth("Basic "), false},
      {"other scheme", "/admin", Auth("Bearer " + good), false},
      {"administrator guarded", "/administrator", "", false},
      {"admin.css guarded", "/admin.css", "", false},
  };
  for (const auto& c : cases) {
    RawResponse r = Get(c.target, c.headers);
    if (c.accepted) {
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.body, "admin as user") << c.name;
    } else {
      EXPECT_EQ(r.status, 401) << c.name;
      EXPECT_EQ(r.body, "Unauthorized") << c.name;
      EXPECT_EQ(r.Header("WWW-Authenticate"), "basic realm=Restricted") << c.name;
      EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << c.name;
      // The guard writes its 401 itself and ends the request there: neither the error handler nor
      // Cors adds a header.
      EXPECT_FALSE(r.Has("X-Error-Code")) << c.name;
      EXPECT_FALSE(r.Has("Access-Control-Allow-Origin")) << c.name;
    }
  }
  const std::string ok = Auth("Basic " + good);
  EXPECT_EQ(Get("/admin/article/edit/-3", ok).body, "edit -3");
  // With valid credentials the guard lets the request through, and "abc" then fails the int
  // parameter, so this is the ordinary unmatched path error.
  EXPECT_EQ(Get("/admin/article/edit/abc", ok).body,
            "error page: Cannot GET /admin/article/edit/abc");
  EXPECT_EQ(Get("/Admin/Tag/", ok).body, "admin tags");
  RawResponse post =
      Fetch("POST /admin/tag HTTP/1.1\r\nHost: a\r\n" + ok + "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(post.Header("X-Error-Code"), "405");
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");
  RawResponse opt = Fetch("OPTIONS /admin/tag HTTP/1.1\r\nHost: a\r\n" + ok + "\r\n");
  EXPECT_EQ(opt.status, 204);
  RawResponse opt_edit =
      Fetch("OPTIONS /admin/article/edit/5 HTTP/1.1\r\nHost: a\r\n" + ok + "\r\n");
  // The route registered with All answers OPTIONS itself, while /admin/tag above has just a GET
  // route and falls through to the 204.
  EXPECT_EQ(opt_edit.body, "edit 5");
}

TEST_F(ServerTest, StaticFiles) {
  // The Range header is ignored: the whole file comes back with 200 and no Content-Range.
  RawResponse f = Get("/hello.txt", "Range: bytes=0-3\r\n");
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.body, "hello file");
  EXPECT_EQ(f.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(f.Header("Cache-Control"), "no-cache");
  EXPECT_FALSE(f.Has("Content-Range"));
  const std::string modified = f.Header("Last-Modified");
  ASSERT_TRUE(ParseHttpDate(modified).has_value()) << modified;

  // Sends back the server's own date, so the file counts as unchanged and the answer is a bare
  // 304.
  RawResponse same = Get("/hello.txt", "If-Modified-Since: " + modified + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_EQ(same.body, "");
  RawResponse older = Get("/hello.txt", "If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT\r\n");
  EXPECT_EQ(older.status, 200);

  RawResponse folder = Get("/docs");
  EXPECT_EQ(folder.status, 200);
  EXPECT_EQ(folder.body, "<p>docs index</p>");
  EXPECT_EQ(folder.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Get("/docs/").body, "<p>docs index</p>");

  EXPECT_EQ(Get("/noext").Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Get("/blob").Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(Get("/a%20b.txt").body, "with blank");
  // The path is cleaned up before the lookup: the doubled slash and the dot go, and ".." cancels
  // docs, leaving /hello.txt.
  EXPECT_EQ(Get("//docs/./../hello.txt").body, "hello file");

  RawResponse head = Fetch("HEAD /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n", true);
  EXPECT_EQ(head.Header("Content-Length"), "10");

  // A folder without index.html, and no listing: on down the chain.
  EXPECT_EQ(Get("/").body, "home");
}

TEST_F(ServerTest, StaticFilesStayInsideTheWebFolder) {
  // Tries the way out with plain dots, escaped dots and slashes, an existing folder first, a
  // backslash, and a link that lies inside the folder but points outside.
  const std::string cases[] = {
      "/../secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E%2Fsecret.txt",
      "/docs/../../secret.txt",
      "/..%5csecret.txt",
      "/leak.txt",
      "/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
  };
  for (const auto& target : cases) {
    RawResponse r = Get(target);
    // The status is left open, since a path may be refused or simply not found; what counts is
    // that no content from outside shows up in the body.
    EXPECT_EQ(r.body.find("top secret"), std::string::npos) << target;
    EXPECT_EQ(r.body.find("root:"), std::string::npos) << target;
  }
  // An escaped zero byte in the path gets a 400 that does not pass through the error handler.
  RawResponse nul = Get("/hello.txt%00.png");
  EXPECT_EQ(nul.status, 400);
  EXPECT_FALSE(nul.Has("X-Error-Code"));
  EXPECT_EQ(nul.Header("Content-Type"), "text/plain; charset=utf-8");
}

TEST(ServerLimitTest, RefusesConnectionsOverTheLimit) {
  Config cfg;
  cfg.disable_startup_message = true;
  // Admit compares the count before the new connection with this cap: the first two see 0 and 1
  // and are served, the third sees 2 and is refused.
  cfg.concurrency = 2;
  Server s(std::move(cfg));
  s.Get("/", [](Ctx& c) { return c.SetBody("ok"), Ok(); });
  auto port = s.StartForTest();
  ASSERT_TRUE(port.ok());
  RawClient a(*port), b(*port);
  // Both are served (and so counted) before the third one connects.
  EXPECT_EQ(a.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  EXPECT_EQ(b.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  RawClient c(*port);
  // The third client sends nothing; the refusal comes unasked and the server then closes, which is
  // what lets ReadAll finish.
  std::string refused = c.ReadAll();
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused;
  RawResponse r;
  size_t used = 0;
  ASSERT_TRUE(RawClient::Parse(refused, false, r, used));
  EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(r.Has("Date"));
  EXPECT_EQ(std::count(r.body.begin(), r.body.end(), '\n'), 1) << r.body;
  // Once a connection ends, there is room again.
  a.CloseWrite();
  EXPECT_TRUE(a.ClosedByServer());
  // The client may see the close before the server has taken the connection off its count, hence
  // the short wait before the next one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawClient d(*port);
  EXPECT_EQ(d.Exchange("GET / HTTP/1.1\r\nHost: a\r\n\r\n").body, "ok");
  s.Stop();
}

TEST(ServerViewsTest, RenderUsesTheViews) {
  struct FakeViews : Views {
    int loads = 0;
    // Fails on purpose after counting the call: the server must print the error, load just once
    // and go on to serve.
    Status Load() override { return ++loads, Error("missing folder"); }
    Status Render(std::string& out, std::string_view name, const value::Map& data,
                  std::string_view layout) const override {
      if (name == "bad") return Error("render failed");
      out = std::string(layout) + ":" + std::string(name) + ":" + std::string(data.at("k").text());
      return Ok();
    }
  };
  auto views = std::make_shared<FakeViews>();
  Config cfg;
  cfg.disable_startup_message = true;
  cfg.views = views;
  ::testing::internal::CaptureStdout();
  // Built while standard output is captured, because the constructor is what loads the views and
  // prints the failure.
  Server s(std::move(cfg));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "views: missing folder\n");
  EXPECT_EQ(views->loads, 1);
  s.Get("/good", [](Ctx& c) {
    c.SetStatus(201);
    return c.Render("page", value::Map{{"k", value::Value("v")}}, "_layout");
  });
  s.Get("/bad", [](Ctx& c) {
    // Set before the failing render to show that a failed Render leaves the earlier body in place;
    // the answer joins that body and the error text.
    c.SetBody("kept");
    Status st = c.Render("bad", {}, "_layout");
    return c.SetBody(std::string(c.ResponseBody()) + "|" + (st.ok() ? "ok" : st.error().text())),
           Ok();
  });
  auto port = s.StartForTest();
  ASSERT_TRUE(port.ok());
  RawClient a(*port);
  RawResponse good = a.Exchange("GET /good HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(good.status, 201);
  EXPECT_EQ(good.body, "_layout:page:v");
  EXPECT_EQ(good.Header("Content-Type"), "text/html; charset=utf-8");
  RawResponse bad = a.Exchange("GET /bad HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(bad.body, "kept|render failed");
  s.Stop();
}

TEST(ServerListenTest, ListenFailureIsReturnedAtOnce) {
  Config cfg;
  cfg.disable_startup_message = true;
  Server first(cfg);
  auto port = first.StartForTest();
  ASSERT_TRUE(port.ok());
  Server second(cfg);
  // Listen blocks for as long as it serves, so this line returns only because the first server
  // already holds the port and the bind fails.
  Status st = second.Listen("127.0.0.1:" + std::to_string(*port));
  EXPECT_FALSE(st.ok());
  // With no colon there is no port to read, and Listen fails before it opens a socket.
  EXPECT_FALSE(second.Listen("nonsense").ok());
}

// The port is the whole text after the last colon, digits only, at most 65535.
TEST(ServerListenTest, UnreadablePortIsRefused) {
  Config cfg;
  cfg.disable_startup_message = true;
  Server s(cfg);
  // One server can be used for the whole list because Listen checks the port before it opens
  // anything. 65536 is one past the largest port, and the last entry is written in full-width
  // digits, which are not ASCII ones.
  for (const char* port : {"80x", "12abc", " 80", "+80", "-0", "65536", "0x50", "８０"}) {
    Status st = s.Listen(std::string("127.0.0.1:") + port);
    ASSERT_FALSE(st.ok()) << port;
    EXPECT_EQ(st.error().text(), "listen: invalid port \"" + std::string(port) + "\"");
  }
}

}  // namespace
}  // namespace platform::http

namespace platform::http {
namespace {

// Handlers stuck on a slow peer must not hold up another connection's answer:
// the worker pool grows past every stuck worker.
TEST(ServerPoolTest, StuckHandlersDoNotHoldUpOthers) {
  Config cfg;
  cfg.disable_startup_message = true;
  Server s(std::move(cfg));
  // The handlers hold references to these locals, which are destroyed before the server is, so
  // Stop at the end must have waited for the handlers by then.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  int stuck = 0;
  s.Get("/stuck", [&](Ctx& c) {
    std::unique_lock lock(mu);
    ++stuck;
    cv.notify_all();
    // The condition is checked under the lock, so a handler woken by another's arrival goes back
    // to waiting, and one that arrives after the release does not wait.
    cv.wait(lock, [&] { return release; });
    return c.SetBody("released"), Ok();
  });
  s.Get("/fast", [](Ctx& c) { return c.SetBody("fast"), Ok(); });
  auto port = s.StartForTest();
  ASSERT_TRUE(port.ok());
  // Three more than the hardware threads, so a pool with one worker for each would have none free.
  // Where the count is unknown and given as 0, three handlers still block.
  const int blockers = static_cast<int>(std::thread::hardware_concurrency()) + 3;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < blockers; ++i) {
    clients.push_back(std::make_unique<RawClient>(*port));
    clients.back()->Send("GET /stuck HTTP/1.1\r\nHost: a\r\n\r\n");
  }
  {
    std::unique_lock lock(mu);
    // The fast request must not go out until the handlers are stuck, or it might find a free
    // worker. A timeout is recorded without leaving the test, because the handlers still have to
    // be released before Stop, which waits for them.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return stuck == blockers; }));
  }
  RawClient fast(*port);
  EXPECT_EQ(fast.Exchange("GET /fast HTTP/1.1\r\nHost: a\r\n\r\n").body, "fast");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& c : clients) EXPECT_EQ(c->Read(1).at(0).body, "released");
  s.Stop();
}

}  // namespace
}  // namespace platform::http

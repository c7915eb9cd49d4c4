/*
 * Checks the header parsing by direct calls, and whole answers through a running server and a raw
 * client. The EncodedBodyServer fixture starts one server for its tests, with two bodies held in
 * memory on inline routes and three files in a temporary directory. Because that server is shared,
 * a compressed form made in one test is still there in the next, so no test may count on being the
 * first to ask for it.
 */
#include "platform/http/encoded_body.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/compress/compress.h"
#include "platform/http/server.h"
#include "platform/http/test_client.h"

namespace platform::http {
namespace {

namespace fs = std::filesystem;
using testing::RawClient;
using testing::RawResponse;

TEST(EncodedBodyTest, PreferredCoding) {
  struct Case {
    std::string_view header;
    Coding want;
  };
  // The rows cover letter case, the x-gzip alias, "*" and blank entries as well as qualities. In
  // "br;q=nan, gzip;q=0.1" the unreadable value gives Brotli 0 while gzip gets 100, so gzip is
  // taken.
  const Case cases[] = {
      {"", Coding::kIdentity},
      {"identity", Coding::kIdentity},
      {"gzip", Coding::kGzip},
      {"GZIP", Coding::kGzip},
      {"x-gzip", Coding::kGzip},
      {"br", Coding::kBrotli},
      {"gzip, deflate, br", Coding::kBrotli},
      {"gzip;q=1.0, br;q=0.5", Coding::kGzip},
      {"br;q=0, gzip", Coding::kGzip},
      {"gzip;q=0", Coding::kIdentity},
      {"gzip; q=0.000", Coding::kIdentity},
      {"*", Coding::kBrotli},
      {"*;q=0", Coding::kIdentity},
      {"*, br;q=0", Coding::kGzip},
      {"deflate, compress", Coding::kIdentity},
      {"gzip;q=abc", Coding::kIdentity},
      {" , ,gzip , ", Coding::kGzip},
      // Quality values are a digit, a dot and at most three digits; a value past 1 is 1,
      // other spellings of a number are no value (so the coding is not taken).
      {"br;q=0.001, gzip;q=0.002", Coding::kGzip},
      {"br;q=1., gzip;q=0.999", Coding::kBrotli},
      {"gzip;q=1.5, br;q=0.9", Coding::kGzip},
      {"gzip;q=nan", Coding::kIdentity},
      {"gzip;q=inf", Coding::kIdentity},
      {"gzip;q=1e-3", Coding::kIdentity},
      {"gzip;q=-1", Coding::kIdentity},
      {"gzip;q=.5", Coding::kIdentity},
      {"gzip;q=0.1234", Coding::kIdentity},
      {"gzip;q=0x1p-1", Coding::kIdentity},
      {"br;q=nan, gzip;q=0.1", Coding::kGzip},
  };
  for (const auto& c : cases) EXPECT_EQ(PreferredCoding(c.header), c.want) << c.header;
}

TEST(EncodedBodyTest, NoneMatch) {
  struct Case {
    std::string_view header;
    bool hit;
  };
  // Each header is tried against the tag "abc" with its quotes. The unquoted abc and the longer
  // "abcd" must miss, and ",," holds no tag that could match.
  const Case cases[] = {
      {"", false},         {"\"abc\"", true}, {"W/\"abc\"", true}, {"\"x\", \"abc\"", true},
      {"\"abcd\"", false}, {"abc", false},    {"*", true},         {",,", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NoneMatchHits(c.header, "\"abc\""), c.hit) << c.header;
}

TEST(EncodedBodyTest, CompressibleTypes) {
  // A charset parameter and upper case must not change the verdict.
  for (auto t : {"text/html; charset=utf-8", "text/css; charset=utf-8", "text/plain",
                 "text/javascript; charset=utf-8", "application/javascript", "application/json",
                 "image/svg+xml", "application/xml", "TEXT/HTML"}) {
    EXPECT_TRUE(IsCompressibleType(t)) << t;
  }
  for (auto t : {"image/png", "image/jpeg", "font/woff2", "application/octet-stream", "", "text/"})
    EXPECT_FALSE(IsCompressibleType(t)) << t;
}

// Builds repetitive markup that compresses well, with the running size making each line differ.
// Whole lines are added, so the result has at least n bytes and may run over. The same n gives the
// same text, which lets a test build the expected body again.
std::string Page(size_t n) {
  std::string s;
  while (s.size() < n) s += "<li>Статья номер " + std::to_string(s.size()) + "</li>\n";
  return s;
}

void WriteFile(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the content is written
  // out before the function returns. Binary mode keeps the line ends as given.
  std::ofstream(p, std::ios::binary) << content;
}

// Holds one server and one directory for the whole suite, so tests must not change the files or
// stop the server.
class EncodedBodyServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test runs going on at the same time out of each other's files.
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("korvanta_encoding_" + std::to_string(::getpid())));
    WriteFile(*dir_ / "site.css", Page(3000));
    // Well past the 1024-byte limit, so it is the content type that keeps this file uncompressed.
    // tiny.txt is the opposite case: a text type, but too short.
    WriteFile(*dir_ / "logo.png", "\x89PNG\r\n\x1a\n" + std::string(3000, 'a'));
    WriteFile(*dir_ / "tiny.txt", "small");
    server_ = new Server(Config{});
    // The routes below capture these pointers by value, which keeps the bodies alive after this
    // function returns.
    auto page = EncodedBody::Make(Page(5000), "text/html; charset=utf-8", true);
    auto small = EncodedBody::Make("<p>short</p>", "text/html; charset=utf-8", true);
    // On the I/O thread, as the cached pages are: a form not made yet moves to a worker.
    server_->Get(
        "/page", [page](Ctx& c) { return page->Send(c); }, Dispatch::kInline);
    server_->Get(
        "/small", [small](Ctx& c) { return small->Send(c); }, Dispatch::kInline);
    server_->Static("/", dir_->string());
    auto port = server_->StartForTest();
    ASSERT_TRUE(port.ok());
    port_ = *port;
  }
  // The server stops before its files disappear, and dir_ is deleted last because remove_all still
  // needs the path.
  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  // Uses a new connection for each request. Every line in headers must end in "\r\n", since the
  // blank line that closes the request follows directly. The last argument to Exchange marks a
  // HEAD request, whose answer announces a length but carries no body.
  static RawResponse Fetch(std::string_view method, std::string_view target,
                           std::string_view headers = "") {
    RawClient client(port_);
    EXPECT_TRUE(client.connected());
    return client.Exchange(std::string(method) + " " + std::string(target) +
                               " HTTP/1.1\r\nHost: t\r\n" + std::string(headers) + "\r\n",
                           method == "HEAD");
  }
  // The identity bytes of an answer's body.
  static std::string Decoded(const RawResponse& r) {
    std::string coding = r.Header("Content-Encoding");
    if (coding == "gzip") return compress::Gunzip(r.body).value();
    if (coding == "br") return compress::Unbrotli(r.body).value();
    // An unexpected coding fails the test here, and the raw body is still returned so that the
    // caller can go on.
    EXPECT_EQ(coding, "");
    return r.body;
  }

  // Static because the suite's setup runs without a fixture object.
  static inline Server* server_ = nullptr;
  static inline fs::path* dir_ = nullptr;
  static inline uint16_t port_ = 0;
};

TEST_F(EncodedBodyServer, FormsDecodeToTheBodyWithTheirOwnTags) {
  struct Case {
    std::string_view target, accept, coding;
    bool vary;
  };
  // "/page" varies even when both codings are refused, because it has forms another request could
  // get. "/small" is under the size limit and has none, so it must not send Vary.
  const Case cases[] = {
      {"/page", "", "", true},
      {"/page", "gzip", "gzip", true},
      {"/page", "gzip, deflate, br", "br", true},
      {"/page", "br;q=0, gzip;q=0", "", true},
      {"/small", "gzip, br", "", false},
      {"/site.css", "gzip", "gzip", true},
      {"/site.css", "br", "br", true},
      {"/logo.png", "gzip, br", "", false},
      {"/tiny.txt", "gzip, br", "", false},
  };
  // Keyed by target and coding run together, so rows that end in the same form share a key.
  // "/page" without a header and "/page" with both codings refused must therefore show the same
  // tag.
  std::map<std::string, std::string> tags;
  for (const auto& c : cases) {
    std::string what = std::string(c.target) + " " + std::string(c.accept);
    std::string accept =
        c.accept.empty() ? "" : "Accept-Encoding: " + std::string(c.accept) + "\r\n";
    // Twice: the first request for a form makes it, the second is answered with it.
    for (int i = 0; i < 2; ++i) {
      auto r = Fetch("GET", c.target, accept);
      ASSERT_EQ(r.status, 200) << what;
      EXPECT_EQ(r.Header("Content-Encoding"), c.coding) << what;
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.body.size())) << what;
      EXPECT_EQ(r.Header("Vary") == "Accept-Encoding", c.vary) << what;
      std::string etag = r.Header("ETag");
      // r.body is still encoded here, so this ties the tag to the bytes on the wire and not to the
      // page behind them.
      EXPECT_EQ(etag, StrongETag(r.body)) << what;
      std::string key = std::string(c.target) + std::string(c.coding);
      if (tags.count(key)) {
        EXPECT_EQ(tags[key], etag) << what;
      }
      tags[key] = etag;

      // HEAD has to report the same length and tag as GET, though no body follows.
      auto head = Fetch("HEAD", c.target, accept);
      EXPECT_EQ(head.status, 200) << what;
      EXPECT_EQ(head.Header("Content-Length"), r.Header("Content-Length")) << what;
      EXPECT_EQ(head.Header("ETag"), etag) << what;
      if (c.target == "/page") {
        EXPECT_EQ(Decoded(r), Page(5000)) << what;
      }
    }
  }
  // Each form has a tag of its own.
  EXPECT_NE(tags["/page"], tags["/pagegzip"]);
  EXPECT_NE(tags["/pagegzip"], tags["/pagebr"]);
}

TEST_F(EncodedBodyServer, CurrentTagGetsNotModified) {
  for (std::string_view target : {"/page", "/site.css"}) {
    auto gz = Fetch("GET", target, "Accept-Encoding: gzip\r\n");
    // This is the tag of the gzip form, so the repeated request must accept gzip again to be
    // compared with it. Without that header the plain form is chosen, whose tag differs, and the
    // answer is 200.
    std::string tag = gz.Header("ETag");
    auto again = Fetch("GET", target, "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
    EXPECT_EQ(again.status, 304) << target;
    EXPECT_EQ(again.body, "") << target;
    EXPECT_FALSE(again.Has("Content-Length")) << target;
    EXPECT_EQ(again.Header("ETag"), tag) << target;
    // The tag of another form, or a stale one, is no match.
    EXPECT_EQ(Fetch("GET", target, "If-None-Match: " + tag + "\r\n").status, 200) << target;
    EXPECT_EQ(Fetch("GET", target, "If-None-Match: \"old\"\r\n").status, 200) << target;
    EXPECT_EQ(
        Fetch("HEAD", target, "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n").status,
        304)
        << target;
  }
}

TEST_F(EncodedBodyServer, StaticCacheControl) {
  struct Case {
    std::string_view target, cache_control;
  };
  // The long lifetime needs a parameter named exactly v with a value, anywhere in the query. An
  // empty "v=" and the longer name "version" stay at no-cache.
  const Case cases[] = {
      {"/site.css", "no-cache"},
      {"/site.css?v=3", "public, max-age=31536000, immutable"},
      {"/site.css?x=1&v=20241", "public, max-age=31536000, immutable"},
      {"/site.css?v=", "no-cache"},
      {"/site.css?version=3", "no-cache"},
      {"/logo.png?v=3", "public, max-age=31536000, immutable"},
  };
  for (const auto& c : cases) {
    auto r = Fetch("GET", c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.Header("Cache-Control"), c.cache_control) << c.target;
    EXPECT_TRUE(r.Has("Last-Modified")) << c.target;
  }
  // The date still revalidates; a tag, when sent, decides instead.
  auto r = Fetch("GET", "/site.css");
  // Sends the server's own date back unchanged, so this also checks that an equal date counts as
  // current. The 304 must keep the long Cache-Control of the versioned address.
  auto by_date =
      Fetch("GET", "/site.css?v=3", "If-Modified-Since: " + r.Header("Last-Modified") + "\r\n");
  EXPECT_EQ(by_date.status, 304);
  EXPECT_EQ(by_date.Header("Cache-Control"), "public, max-age=31536000, immutable");
  // The same date gave a 304 above; here the tag "x" matches nothing and forces the full answer.
  EXPECT_EQ(
      Fetch("GET", "/site.css",
            "If-Modified-Since: " + r.Header("Last-Modified") + "\r\nIf-None-Match: \"x\"\r\n")
          .status,
      200);
}

}  // namespace
}  // namespace platform::http

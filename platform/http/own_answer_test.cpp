/*
 * Writes each predefined answer with and without keep-alive, parses the text back as a client
 * would, and compares the headers and body with the constant it came from.
 */
#include "platform/http/own_answer.h"

#include <gtest/gtest.h>

#include "platform/http/test_client.h"

namespace platform::http::detail {
namespace {

TEST(OwnAnswer, EachCarriesTheHeadersOfEveryAnswer) {
  struct Case {
    const char* name;
    const OwnAnswer& answer;
  } cases[] = {
      {"bad method", kInvalidMethod},
      {"busy", kBusy},
      {"too many connections", kTooManyConnections},
      {"no memory for a body", kNoBodyMemory},
      {"body too slow", kBodyTooSlow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool keep_alive : {false, true}) {
      std::string out;
      // Version 10 makes both outcomes visible: with 11 a kept connection gets no Connection
      // header and the "keep-alive" check below would fail.
      WriteOwnAnswer(c.answer, keep_alive, 10, out);
      testing::RawResponse r;
      size_t used = 0;
      ASSERT_TRUE(testing::RawClient::Parse(out, false, r, used));
      // The parser must consume the whole string, so nothing may follow the body that
      // Content-Length covers.
      EXPECT_EQ(used, out.size());
      EXPECT_EQ(r.status, c.answer.code);
      EXPECT_TRUE(r.Header("Date").ends_with(" GMT")) << r.Header("Date");
      EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff");
      EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.answer.body.size()));
      EXPECT_EQ(r.Header("Connection"), keep_alive ? "keep-alive" : "close");
      // Answers without a retry time have "" here, which a missing header must equal.
      EXPECT_EQ(r.Header("Retry-After"), c.answer.retry_after);
      EXPECT_EQ(r.body, c.answer.body);
    }
  }
}

}  // namespace
}  // namespace platform::http::detail

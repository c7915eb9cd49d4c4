#include "platform/smtp/data.h"

#include <gtest/gtest.h>

namespace platform::smtp {
namespace {

TEST(EncodeData, LineEndingsAndDots) {
  struct Case {
    std::string_view msg, wire;
  } cases[] = {
      {"", ".\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
      {"a\nb\n", "a\r\nb\r\n.\r\n"},                 // bare line feeds
      {"a\r\nb", "a\r\nb\r\n.\r\n"},                 // unfinished last line
      {".\n..x\r\n.", "..\r\n...x\r\n..\r\n.\r\n"},  // dot-stuffing
      {"a.b\n x.\n", "a.b\r\n x.\r\n.\r\n"},         // dots inside lines stay
      {"a\rb\n\n", "a\rb\r\n\r\n.\r\n"},             // a lone CR is data
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeData(c.msg), c.wire) << c.msg;
}

}  // namespace
}  // namespace platform::smtp

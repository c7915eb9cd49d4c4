/*
 * Runs XmlText over a table of inputs and compares each result with the exact bytes expected.
 */
#include "platform/xml/text.h"

#include <gtest/gtest.h>

namespace {

using platform::xml::XmlText;

TEST(XmlText, KeepsWhatXmlAllowsAndDropsOrReplacesTheRest) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    // Not a C string, because one input contains a NUL and passes its length, 9: a, NUL, b, five
    // controls, c. Its literal is split before the last c, which \x1F would otherwise take as a
    // hex digit.
    std::string in;
    // Malformed input yields one U+FFFD per byte, so a three-byte surrogate gives three.
    std::string want;
  } cases[] = {
      {"plain and markup", "a <b> & \"c\"", "a <b> & \"c\""},
      {"Cyrillic, emoji", "Тест 😀", "Тест 😀"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"NUL and other controls",
       std::string("a\0b\x01\x08\x0B\x0C\x1F"
                   "c",
                   9),
       "abc"},
      {"DEL and C1 controls are allowed", "\x7F\xC2\x85", "\x7F\xC2\x85"},
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE\xEF\xBF\xBFz", "az"},
      {"U+FFFD itself stays", fffd, fffd},
      {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut sequence at the end", "ab\xD0", "ab" + fffd},
      {"cut sequence before ASCII", "\xE2\x82z", fffd + fffd + "z"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlText(c.in), c.want) << c.name;
}

}  // namespace

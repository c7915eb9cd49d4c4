/*
 * Runs HTML fragments through VisibleText and compares the whole result, blanks included.
 */
#include "platform/search/visible_text.h"

#include <gtest/gtest.h>

namespace platform::search {
namespace {

TEST(VisibleText, WhatAReaderSees) {
  struct Case {
    const char* name;
    std::string html, text;
  };
  // In the broken markup case the open b element carries on after </p>, but "c" lies outside the
  // paragraph and so gets a blank before it; the unmatched </i> is dropped, and "&amp" is decoded
  // without its semicolon. In the character reference case the decoded "<i>" stays text and is not
  // parsed as a tag.
  const Case cases[] = {
      {"tags go, text stays", "<p class=\"mark\">Шаблоны <b>и</b> слои</p>", "Шаблоны и слои"},
      {"blocks are separated", "<p>Один</p><p>два</p><ul><li>три<li>четыре</ul>",
       "Один два три четыре"},
      {"a line break separates", "строка<br>другая", "строка другая"},
      {"inline markup inside a word keeps it whole", "шаб<em>лон</em>", "шаблон"},
      {"character references are decoded", "a &amp; b &lt;i&gt; &#1096;&#x435; &laquo;",
       "a & b <i> ше «"},
      {"scripts, styles and comments are not text",
       "<script>var шаблон = 1;</script><style>p{}</style><!-- шаблон -->видно", "видно"},
      {"attributes are not text", "<a href=\"/шаблон\" title=\"шаблон\">ссылка</a>", "ссылка"},
      {"white space runs become one blank", "  a \n\t b  ", "a b"},
      {"broken markup as a browser reads it", "<p>a<b>b</p>c</i>&amp", "ab c&"},
      {"plain text stays", "просто текст", "просто текст"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.html), c.text) << c.name;
}

}  // namespace
}  // namespace platform::search

/*
 * Runs ToHTML() over small examples and compares the whole output byte for byte, then converts one
 * text on several threads to show that calls do not disturb each other.
 */
#include "platform/markdown/markdown.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform::markdown {
namespace {

TEST(Markdown, ToHTML) {
  // The wanted HTML includes the newline that ends a block, so a wrong line break fails too; an
  // empty text gives no newline at all.
  struct Case {
    const char* name;
    std::string text;
    std::string html;
  } cases[] = {
      {"paragraph and emphasis", "Текст с *курсивом* и **жирным**.",
       "<p>Текст с <em>курсивом</em> и <strong>жирным</strong>.</p>\n"},
      {"heading", "## Раздел", "<h2>Раздел</h2>\n"},
      {"table", "| Имя | Число |\n|:----|------:|\n| а   | 1     |\n",
       "<table>\n<thead>\n<tr>\n<th align=\"left\">Имя</th>\n<th align=\"right\">Число</th>\n"
       "</tr>\n</thead>\n<tbody>\n<tr>\n<td align=\"left\">а</td>\n"
       "<td align=\"right\">1</td>\n</tr>\n</tbody>\n</table>\n"},
      {"strikethrough", "~~было~~ стало", "<p><del>было</del> стало</p>\n"},
      {"autolink", "См. https://example.org/a?b=1 и www.example.org.",
       "<p>См. <a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a> и "
       "<a href=\"http://www.example.org\">www.example.org</a>.</p>\n"},
      {"code is escaped", "```cpp\nif (a < b && c > d) {}\n```",
       "<pre><code class=\"language-cpp\">if (a &lt; b &amp;&amp; c &gt; d) {}\n</code></pre>\n"},
      {"text is escaped", "a < b & \"c\"", "<p>a &lt; b &amp; &quot;c&quot;</p>\n"},
      // The author's own HTML passes, as in an article written in HTML.
      {"raw HTML block", "<figure class=\"wide\">\n<img src=\"/i.png\" alt=\"\">\n</figure>",
       "<figure class=\"wide\">\n<img src=\"/i.png\" alt=\"\">\n</figure>\n"},
      {"raw inline HTML", "a <kbd>Ctrl</kbd> b", "<p>a <kbd>Ctrl</kbd> b</p>\n"},
      {"invalid UTF-8", std::string("a\xff b"), "<p>a\xEF\xBF\xBD b</p>\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHTML(c.text), c.html) << c.name;
}

TEST(Markdown, ManyThreadsAtOnce) {
  // A table with struck-out text needs two extensions at once. This result is made before the
  // other threads start, and theirs are held to it.
  const std::string want = ToHTML("| a |\n|---|\n| ~~b~~ |\n");
  std::vector<std::thread> threads;
  // One counter per thread: each writes only its own element, so no lock is needed, and they are
  // read after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Adds 1 for each differing result, so a failure shows how many of the 200 conversions went
      // wrong.
      for (int i = 0; i < 200; ++i) wrong[t] += ToHTML("| a |\n|---|\n| ~~b~~ |\n") != want;
    });
  for (auto& t : threads) t.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace platform::markdown

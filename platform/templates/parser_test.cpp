/*
 * Runs small template texts and checks what comes out. The first two tests go through Render,
 * which has RenderOne load the text as a page in an engine and render it with the given map as
 * dot, so they cover escaping and execution as well as parsing. The last two call Parse directly
 * with a lookup of their own, because they check exact error texts and the list of trees.
 */
#include "platform/templates/parser.h"

#include <gtest/gtest.h>

#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

using value::List;
using value::Map;
using value::Value;

// A failed load or render becomes text starting with "ERROR: ", so a row compares plain strings
// and a mismatch prints the message.
std::string Render(const std::string& text, const Map& data = {}) {
  auto r = RenderOne(text, data);
  return r.ok() ? *r : "ERROR: " + r.error().text();
}

TEST(Parser, ActionsAndPipelines) {
  // "empty" is present but counts as false, while "missing" is deliberately absent; the cases use
  // both. The entries of "m" are written b first, and the range case expects a first, so the
  // output follows key order.
  Map data{{"a", Value("x")},
           {"n", Value(3)},
           {"yes", Value(true)},
           {"empty", Value("")},
           {"list", Value(List{Value("p"), Value("q"), Value("r")})},
           {"m", Value(Map{{"b", Value(2)}, {"a", Value(1)}})},
           {"nested", Value(Map{{"inner", Value(Map{{"k", Value("deep")}})}})}};
  // The wanted text is the escaped page, hence &#34; for a quote. Two rows differ only in := and
  // =: inside the if, := makes a new $x that ends with the block, giving "21", while = changes the
  // outer one, giving "2". A piped value becomes the last argument, so .a | printf "%s!" gives
  // "x!".
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"plain text", "plain text"},
      {"{{.a}}", "x"},
      {"{{.missing}}|{{.missing.deeper}}", "|"},
      {"{{.nested.inner.k}}", "deep"},
      {"{{\"q\\\"uo\\\\te\\n\"}}", "q&#34;uo\\te\n"},
      {"{{`raw \\n`}} {{42}} {{-7}} {{true}} {{false}}", "raw \\n 42 -7 true false"},
      {"{{if .yes}}A{{end}}", "A"},
      {"{{if .empty}}A{{else}}B{{end}}", "B"},
      {"{{if .missing}}A{{else if .n}}B{{else}}C{{end}}", "B"},
      {"{{if .missing}}A{{else if .empty}}B{{else}}C{{end}}", "C"},
      {"{{range .list}}[{{.}}]{{end}}", "[p][q][r]"},
      {"{{range $i, $e := .list}}{{$i}}={{$e}} {{end}}", "0=p 1=q 2=r "},
      {"{{range $e := .list}}{{$e}}{{end}}", "pqr"},
      {"{{range $k, $v := .m}}{{$k}}:{{$v}};{{end}}", "a:1;b:2;"},
      {"{{range .missing}}x{{else}}none{{end}}", "none"},
      {"{{with .a}}[{{.}}]{{else}}no{{end}}", "[x]"},
      {"{{with .missing}}yes{{else}}no{{end}}", "no"},
      {"{{$x := .a}}{{$x}}{{$x = \"y\"}}{{$x}}", "xy"},
      {"{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}", "21"},
      {"{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "2"},
      {"{{range .list}}{{$.a}}{{end}}", "xxx"},
      {"{{.a | printf \"%s!\"}}", "x!"},
      {"{{len .list | printf \"%d items\"}}", "3 items"},
      {"{{printf \"%s-%s\" (print .a) (index .list 1)}}", "x-q"},
      {"{{define \"t\"}}T{{.}}{{end}}{{template \"t\" .a}}|{{template \"t\"}}", "Tx|T"},
      {"{{block \"b\" .n}}B{{.}}{{end}}", "B3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.text, data), c.want) << c.text;
}

TEST(Parser, TrimMarkersAndComments) {
  // A marker trims all white space on its own side only, newlines included: "a {{- 1}} b" keeps
  // the space before b. A minus between two numbers is neither a marker nor an operator, so {{3 -
  // 1}} must fail.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a  \n {{- 1 -}} \n  b", "a1b"},
      {"a {{- 1}} b", "a1 b"},
      {"a {{1 -}} b", "a 1b"},
      {"a{{/* note */}}b", "ab"},
      {"a \n{{- /* note */ -}}\n b", "ab"},
      {"{{/* multi\nline */}}x", "x"},
      {"{{3 - 1}}", "ERROR"},
  };
  for (const auto& c : cases) {
    std::string got = Render(c.text);
    // This row accepts any failure; exact messages are checked in the next test.
    if (std::string(c.want) == "ERROR") {
      EXPECT_TRUE(got.starts_with("ERROR")) << c.text << " -> " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(Parser, ErrorsNameTheTemplateAndLine) {
  // Only "known" exists, at index 0; the -1 for other names is what produces the "not defined"
  // error.
  auto lookup = [](std::string_view n) { return n == "known" ? 0 : -1; };
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a\n\n{{end}}", "template: admin/article_edit:3: unexpected {{end}}"},
      {"{{if .x}}\nno end", "template: admin/article_edit:1: unexpected EOF"},
      {"{{else}}", "template: admin/article_edit:1: unexpected {{else}}"},
      {"line\n{{unknown 1}}", "template: admin/article_edit:2: function \"unknown\" not defined"},
      {"{{$y}}", "template: admin/article_edit:1: undefined variable \"$y\""},
      {"{{if true}}{{$v := 1}}{{end}}{{$v}}",
       "template: admin/article_edit:1: undefined variable \"$v\""},
      {"{{.a", "template: admin/article_edit:1: unclosed action"},
      {"{{/* open", "template: admin/article_edit:1: unclosed comment"},
      {"{{\"open}}", "template: admin/article_edit:1: unterminated quoted string"},
      {"{{(1}}", "template: admin/article_edit:1: unclosed left paren"},
      {"{{if true}}{{define \"x\"}}{{end}}{{end}}",
       "template: admin/article_edit:1: define must be at the top level"},
      {"{{template .x}}", "template: admin/article_edit:1: missing name in {{template}}"},
      {"{{1 | }}", "template: admin/article_edit:1: missing command after |"},
      {"{{$x := }}", "template: admin/article_edit:1: missing value in declaration"},
      {"{{$ = }}", "template: admin/article_edit:1: missing value in assignment"},
      {"{{$x := 1}}{{$x = }}", "template: admin/article_edit:1: missing value in assignment"},
      {"{{99999999999999999999}}",
       "template: admin/article_edit:1: bad number syntax: 99999999999999999999"},
  };
  for (const auto& c : cases) {
    auto r = Parse("admin/article_edit", c.text, lookup);
    // Stops the test here, since error() below is meaningful only for a failed result.
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().text(), c.want) << c.text;
  }
  EXPECT_TRUE(Parse("x", "{{known 1 2}}", lookup).ok());
}

TEST(Parser, DefinesAreSeparateTrees) {
  auto r = Parse("file", "head{{define \"a\"}}A{{end}}{{block \"b\" .}}B{{end}}tail",
                 [](std::string_view) { return -1; });
  ASSERT_TRUE(r.ok()) << r.error().text();
  // The indexing below needs all three trees: the file's own first, then the define and the block
  // in the order they are written.
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0]->name, "file");
  EXPECT_EQ((*r)[1]->name, "a");
  EXPECT_EQ((*r)[2]->name, "b");
  EXPECT_TRUE((*r)[2]->from_block);
}

}  // namespace
}  // namespace platform::templates

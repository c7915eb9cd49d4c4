/*
 * Checks that template values come out escaped for the place they stand in, comparing results byte
 * for byte. The table tests go through Render, which turns a failed render into a string, so
 * output and error messages are compared the same way. The exhaustive test calls PrintText
 * directly and compares it with two byte-by-byte reference functions, composed in the order the
 * real code must imitate: URL step first, HTML step second.
 */
#include "platform/templates/escape.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

using value::List;
using value::Map;
using value::Value;

struct Item {
  int64_t ID = 1;
  std::string Title = "a\"b";
};

}  // namespace
}  // namespace platform::templates

// A specialisation must be declared in a namespace that encloses the primary template, hence the
// break in platform::templates. The names listed in Fields are the keys the script case expects,
// in this order.
template <>
struct platform::record::Schema<platform::templates::Item> {
  using T = platform::templates::Item;
  static constexpr std::string_view kName = "Item";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {{"ID", "", "", &T::ID}, {"Title", "", "", &T::Title}};
    return f;
  }
};

namespace platform::templates {
namespace {

// Marks its argument as Html, which a plain text context prints untouched. The textarea and
// attribute rows show that the mark does not switch off escaping there.
void WithNoescape(Engine& e) {
  e.AddFunc("noescape", [](std::span<const Value> args) -> Result<Value> {
    if (args.size() != 1) return Error("noescape takes one text");
    return Value::Html(std::string(args[0].text()));
  });
}

// Folds an error into the result behind "ERROR: ", so a row that unexpectedly fails shows its
// message in the mismatch.
std::string Render(const std::string& text, const Map& data) {
  auto r = RenderOne(text, data, &WithNoescape);
  return r.ok() ? *r : "ERROR: " + r.error().text();
}

TEST(Escape, EveryContext) {
  // There is no "missing" key here; the row that expects null depends on that.
  Map data{{"tag", Value("<b>\"O'Neil\" & co</b>")},
           {"js", Value("javascript:alert(1)")},
           {"url", Value("/a b/ü?x=1&y=2")},
           {"q", Value("a b&c=d/é")},
           {"n", Value(7)},
           {"flag", Value(true)},
           {"line", Value("x\n</script>\u2028")},
           {"list", Value(List{Value(1), Value("two")})},
           {"item", Value::Record(Item{})},
           {"color", Value("#ff0000")},
           {"bad", Value("red;background:url(x)")},
           {"sp", Value("a b=c")}};
  // The same value gives different results by position: .js is "#blocked" at the start of a href
  // but stays readable after "/tag/". In a query, "a b&c=d/é" becomes a%20b%26c%3Dd%2F%C3%A9,
  // while the & inside .url is kept as a separator and only written as &amp; for the attribute.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"<p>{{.tag}}</p>", "<p>&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;</p>"},
      {"<p>{{noescape .tag}}</p>", "<p><b>\"O'Neil\" & co</b></p>"},
      {"<title>{{.tag}}</title>",
       "<title>&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;</title>"},
      {"<textarea>{{noescape .tag}}</textarea>",
       "<textarea>&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;</textarea>"},
      {"<p title=\"{{.tag}}\">", "<p title=\"&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;\">"},
      {"<p title='{{noescape .tag}}'>",
       "<p title='&lt;b&gt;&#34;O&#39;Neil&#34; &amp; co&lt;/b&gt;'>"},
      {"<p title={{.sp}}>", "<p title=\"a b=c\">"},
      {"<a href=\"{{.js}}\">", "<a href=\"#blocked\">"},
      {"<a href=\"{{.sp}}\">", "<a href=\"a%20b=c\">"},
      {"<a href=\"{{.url}}\">", "<a href=\"/a%20b/%C3%BC?x=1&amp;y=2\">"},
      {"<a href=\"http://x/?q={{.q}}\">", "<a href=\"http://x/?q=a%20b%26c%3Dd%2F%C3%A9\">"},
      {"<a href=\"/tag/{{.js}}\">", "<a href=\"/tag/javascript:alert(1)\">"},
      {"<a href=\"{{\"HTTPS://x\"}}\">{{\"mailto:a@b\"}}</a>",
       "<a href=\"HTTPS://x\">mailto:a@b</a>"},
      {"<img src={{.js}}>", "<img src=\"#blocked\">"},
      {"<script>var s = {{.line}};</script>",
       "<script>var s = \"x\\u000A\\u003C\\/script\\u003E\\u2028\";</script>"},
      {"<script>var n = {{.n}}, f = {{.flag}}, z = {{.missing}};</script>",
       "<script>var n = 7, f = true, z = null;</script>"},
      {"<script>var l = {{.list}}, r = {{.item}};</script>",
       "<script>var l = [1,\"two\"], r = {\"ID\":1,\"Title\":\"a\\u0022b\"};</script>"},
      {"<script>var s = '{{.tag}}';</script>",
       "<script>var s = '\\u003Cb\\u003E\\u0022O\\u0027Neil\\u0022 \\u0026 co\\u003C\\/b\\u003E';"
       "</script>"},
      {"<script>var s = `${x}{{.q}}`;</script>",
       "<script>var s = `${x}a b\\u0026c=d\\/é`;</script>"},
      {"<script>// {{.tag}}\nx = {{.n}}</script>", "<script>// \nx = 7</script>"},
      {"<button onclick=\"go({{.tag}})\">",
       "<button onclick=\"go(&#34;\\u003Cb\\u003E\\u0022O\\u0027Neil\\u0022 \\u0026 "
       "co\\u003C\\/b\\u003E&#34;)\">"},
      {"<style>p { color: {{.color}} }</style>", "<style>p { color: #ff0000 }</style>"},
      {"<p style=\"color: {{.bad}}\">", "<p style=\"color: blocked\">"},
      {"a<!-- hidden {{.tag}} -->b", "ab"},
      {"<div {{.sp}}>", "<div blocked>"},
      {"<div {{\"checked\"}}>", "<div checked>"},
  };
  // Streaming the template text identifies the failing row, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(Render(c.text, data), c.want) << c.text;
}

// A template whose branches leave the output in different contexts has to be refused, because the
// text after them would have no single escaping.
TEST(Escape, ContextsMustMatch) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{if .x}}<a href=\"{{end}}\">",
       "template: page:1: {{if}} branches end in different contexts"},
      {"{{with .x}}<script>{{end}}", "template: page:1: {{with}} branches end in different"},
      {"{{range .x}}<p title=\"{{end}}", "template: page:1: {{range}} loop body ends in"},
      {"<a href=\"x", "template: page: ends inside"},
      {"<p {{.x}}", "template: page: ends inside"},
  };
  for (const auto& c : cases) {
    std::string got = Render(c.text, {});
    // The wanted text is only a prefix, so rows may stop before the end of a message. The data is
    // empty, so an {{if}} is refused even though its body would not run.
    EXPECT_TRUE(got.starts_with(std::string("ERROR: ") + c.want)) << c.text << " -> " << got;
  }
  // Branches that differ only by a whole attribute name end in compatible places and are accepted.
  EXPECT_EQ(Render("<option{{if .x}} selected{{end}}>", {{"x", Value(true)}}), "<option selected>");
  EXPECT_EQ(Render("<input {{if .x}}checked{{end}} name=\"{{.x}}\">", {}), "<input  name=\"\">");
  // Here the value would belong to href or to no attribute at all depending on .x, so the branches
  // cannot be joined.
  std::string got = Render("<a{{if .x}} href{{end}}=\"{{.x}}\">", {});
  EXPECT_TRUE(got.starts_with("ERROR: template: page:1: {{if}} branches")) << got;
  // Different places inside one URL meet at the strictest escaping.
  EXPECT_EQ(
      Render("<a href=\"{{if .x}}/a{{end}}{{.v}}\">", {{"x", Value(true)}, {"v", Value("b c")}}),
      "<a href=\"/ab%20c\">");
}

// One definition is used in text, at a URL's start and in a script, and each use must be escaped
// for its own place.
TEST(Escape, IncludedTemplateFollowsTheCallersContext) {
  std::string text =
      "{{define \"v\"}}{{.}}{{end}}"
      "<p>{{template \"v\" .s}}</p><a href=\"{{template \"v\" .s}}\">"
      "<script>x = {{template \"v\" .s}}</script>";
  EXPECT_EQ(Render(text, {{"s", Value("javascript:<x>")}}),
            "<p>javascript:&lt;x&gt;</p><a href=\"#blocked\"><script>x = "
            "\"javascript:\\u003Cx\\u003E\"</script>");
}

// Scalar references for the block-wise scans: a text of every length up to three blocks,
// with a byte that needs work at every position, must come out as byte-by-byte escaping
// gives it.
std::string HtmlReference(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // NUL is replaced by a reference to U+FFFD, not dropped, so the length of the input still
      // shows.
      case '\0':
        out += "&#xfffd;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UrlReference(std::string_view s) {
  // The percent sign is left out because it needs a look at the two bytes after it.
  const std::string_view keep = "-._~!#$&'()*+,/:;=?@[]";
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      // Only the sign is written; the two digits follow as ordinary alphanumerics in the next
      // rounds. A "%4" at the end fails the length test and becomes "%254".
      out += '%';
    } else {
      // Room for the sign, two digits and the terminating NUL.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST(Escape, EveryLengthAndPositionMatchesByteWiseEscaping) {
  // Six bytes, since ж takes two. Filling goes by bytes, so some lengths cut that character in
  // half, and the escapers must cope with it.
  const std::string filler = "aж-Z9";
  const std::string specials = std::string("&<>\"'%\\^`{|} \x7f\x01", 16) + '\0';
  const Escaper html{Escaper::Mode::kHtml, Delim::kNone};
  const Escaper url_in_attr{Escaper::Mode::kUrlPath, Delim::kDouble};
  const Escaper url_start_in_attr{Escaper::Mode::kUrlStart, Delim::kSingle};
  // Three blocks of 16 bytes, with the lengths between them covering the tails.
  for (size_t len = 0; len <= 48; ++len) {
    std::string base;
    while (base.size() < len) base += filler[base.size() % filler.size()];
    for (size_t pos = 0; pos <= len; ++pos) {
      for (char sp : specials) {
        std::string s = base;
        // When pos equals len nothing is replaced, and the plain filler is tested.
        if (pos < len) s[pos] = sp;
        std::string got;
        PrintText(got, s, html);
        ASSERT_EQ(got, HtmlReference(s)) << "html, length " << len << " at " << pos;
        got.clear();
        PrintText(got, s, url_in_attr);
        // The real code does both steps in one pass for a quoted attribute; the nested references
        // spell out what that pass must equal.
        ASSERT_EQ(got, HtmlReference(UrlReference(s))) << "url, length " << len << " at " << pos;
        got.clear();
        // The slash makes the value a relative URL, so the scheme check lets it through, and it
        // also shifts every byte of s by one against the block borders.
        PrintText(got, "/" + s, url_start_in_attr);
        ASSERT_EQ(got, HtmlReference(UrlReference("/" + s))) << "url start, length " << len;
        // Without a replaced byte the other specials would only repeat the same text.
        if (pos == len) break;
      }
    }
  }
}

TEST(Escape, Pieces) {
  std::string out;
  // The explicit length is needed: built from the bare literal, the view would end at the NUL.
  EscapeHtml(out, std::string_view("a\0b", 3));
  EXPECT_EQ(out, "a&#xfffd;b");
  out.clear();
  // The first percent sign starts a valid escape and is kept, the blank becomes %20, and the last
  // sign has no digits after it and becomes %25.
  EscapeUrlQuery(out, "50%25 off%");
  EXPECT_EQ(out, "50%25%20off%25");
}

}  // namespace
}  // namespace platform::templates

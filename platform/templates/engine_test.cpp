/*
 * Drives Engine the way a server would: templates are written to a scratch TemplateDir, loaded
 * once, rendered with a data map, and the exact text or error is compared. Table tests go through
 * the Render helper below, which sends a single template through RenderOne with the functions of
 * AddGridsep registered and folds success and failure into one string. The two record types and
 * their Schema specialisations feed the field lookup test, so they must be defined before
 * Value::Record is used on them. The last test shares one loaded engine and one data map between
 * threads, relying on Load being finished before the first Render.
 */
#include "platform/templates/engine.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/templates/datetime.h"
#include "platform/templates/template_dir_for_test.h"

namespace platform::templates {
namespace {

// Two record types that share field names at different positions.
struct Post {
  int64_t ID = 0;
  std::string Title;
  NullableText Note;
  std::vector<std::string> Tags;
  bool Draft = false;
};
// Position 0 holds text here and an integer in Post, so a field looked up by a position remembered
// from the other type would print the wrong member.
struct Link {
  std::string Title;
  int64_t ID = 0;
};

}  // namespace
}  // namespace platform::templates

// An explicit specialisation must stand in a namespace that encloses the primary template, so
// platform::templates is closed before it and reopened after. Post is still reachable by its
// qualified name, because its unnamed namespace belongs to this translation unit.
template <>
struct platform::record::Schema<platform::templates::Post> {
  using T = platform::templates::Post;
  static constexpr std::string_view kName = "Post";
  static std::span<const Field<T>> Fields() {
    // The array is static because the returned span only points at it; a local array would be gone
    // when the caller reads the fields.
    static const Field<T> f[] = {{"ID", "", "", &T::ID},
                                 {"Title", "", "", &T::Title},
                                 {"Note", "", "", &T::Note},
                                 {"Tags", "", "", &T::Tags},
                                 {"Draft", "", "", &T::Draft}};
    return f;
  }
};

template <>
struct platform::record::Schema<platform::templates::Link> {
  using T = platform::templates::Link;
  // RecordFieldsOfEveryKind expects this name in its error text, "in type Link".
  static constexpr std::string_view kName = "Link";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {{"Title", "", "", &T::Title}, {"ID", "", "", &T::ID}};
    return f;
  }
};

namespace platform::templates {
namespace {

using value::List;
using value::Map;
using value::Value;

// The blog's grid separator, registered the way the blog does it.
void AddGridsep(Engine& e) {
  // Takes a zero-based index and the item count, and says whether a separator follows the item:
  // after every third one, but not after the last. For 2 and 7, next is 3, which divides by 3 and
  // is not 7, so true; for 5 and 6, next is 6, equal to the count, so false.
  e.AddFunc("gridsep", [](std::span<const Value> a) -> Result<Value> {
    // The size is tested first, so a call with one argument returns the error without reading
    // a[1].
    if (a.size() != 2 || a[0].kind() != Value::Kind::kInt || a[1].kind() != Value::Kind::kInt)
      return Error("gridsep takes two integers");
    int64_t next = a[0].as_int() + 1;
    return Value(next % 3 == 0 && a[1].as_int() != next);
  });
  // A fixed moment keeps the expected text constant; its one-digit month and day show padding (03
  // through %02d) against plain printing (5).
  e.AddFunc("now", [](std::span<const Value>) -> Result<Value> {
    return Value::Record(DateTime{2024, 3, 5, 7, 8, 9});
  });
  // Makes evaluation visible: an "and" or "or" that evaluated an operand it should skip would
  // return this error instead of a value.
  e.AddFunc("fail", [](std::span<const Value>) -> Result<Value> { return Error("it broke"); });
}

// A failure becomes "ERROR: " plus its text, so one table of expected strings can hold both pages
// and errors.
std::string Render(const std::string& text, const Map& data = {}) {
  auto r = RenderOne(text, data, &AddGridsep);
  return r.ok() ? *r : "ERROR: " + r.error().text();
}

TEST(Engine, LoadsNestedFoldersInOrderAndSkipsOtherFiles) {
  TemplateDir dir;
  dir.Write("_layout.html", "[{{embed}}]");
  dir.Write("admin/_layout.html", "admin({{embed}})");
  dir.Write("admin/article_edit.html", "edit {{template \"shared\" .}}");
  dir.Write("b/shared.html", "shared");
  // The action is left open on purpose: Load could not succeed below if this file were parsed.
  dir.Write("notes.txt", "{{ broken");
  dir.Write("index.htm", "x");
  Engine e(dir.path(), ".html");
  // Load succeeds although admin/article_edit includes a name that does not exist; the lookup
  // happens when the include is rendered, so the error appears only at Render.
  ASSERT_TRUE(e.Load().ok());
  EXPECT_TRUE(e.Has("admin/article_edit"));
  EXPECT_TRUE(e.Has("b/shared"));
  EXPECT_FALSE(e.Has("notes"));
  EXPECT_FALSE(e.Has("index"));
  std::string out;
  // "shared" is not a name: templates include each other by their full names.
  auto st = e.Render(out, "admin/article_edit", {}, "admin/_layout");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "template: admin/article_edit:1: no such template \"shared\"");
}

TEST(Engine, FirstParseErrorStopsTheWalkAndKeepsWhatWasRead) {
  TemplateDir dir;
  dir.Write("a.html", "A");
  dir.Write("b/c.html", "C");
  // The stray end stands on the second line, which gives the 2 in "b/d:2". The walk has read a and
  // b/c by then, and has not reached b/e or z.
  dir.Write("b/d.html", "line\n{{end}}");
  dir.Write("b/e.html", "E");
  dir.Write("z.html", "Z");
  Engine e(dir.path(), ".html");
  auto st = e.Load();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text(), "template: b/d:2: unexpected {{end}}");
  EXPECT_TRUE(e.Has("a"));
  EXPECT_TRUE(e.Has("b/c"));
  EXPECT_FALSE(e.Has("b/e"));
  EXPECT_FALSE(e.Has("z"));
  EXPECT_TRUE(e.Load().ok());  // loaded once: nothing more is read
  EXPECT_FALSE(e.Has("z"));
}

TEST(Engine, MissingFolder) {
  Engine e("/nonexistent/korvanta/templates", ".html");
  auto st = e.Load();
  ASSERT_FALSE(st.ok());
  // Only the beginning is compared, leaving the reason that follows the path open.
  EXPECT_TRUE(st.error().text().starts_with("open /nonexistent/korvanta/templates"))
      << st.error().text();
  std::string out;
  // Neither the page nor the layout exists here, and the page is the one reported.
  EXPECT_EQ(e.Render(out, "index", {}, "_layout").error().text(),
            "render: template index does not exist");
}

TEST(Engine, RenderErrorsAndLayouts) {
  TemplateDir dir;
  dir.Write("_layout.html",
            "<head><meta name=\"description\" content=\"{{.headDescription}}\"></head>"
            "<h1>{{.pageTitle}}</h1>{{embed}}");
  dir.Write("index.html", "<p>{{.pageTitle}}</p>");
  dir.Write("lonely.html", "before {{embed}}");
  dir.Write("nested.html", "{{template \"lonely\"}}");
  Engine e(dir.path(), ".html");
  ASSERT_TRUE(e.Load().ok());
  // The same map serves layout and page, so pageTitle appears in both. headDescription is left out
  // of it and prints as an empty attribute value, not as an error.
  Map data{{"pageTitle", Value("Главная")}};
  std::string out;
  ASSERT_TRUE(e.Render(out, "index", data, "_layout").ok());
  EXPECT_EQ(out,
            "<head><meta name=\"description\" content=\"\"></head><h1>Главная</h1><p>Главная</p>");
  // The first two cases name a missing page and a missing layout. The others reach embed with no
  // page to show: directly, through an included template, and from a page that is itself being
  // shown by a layout.
  struct Case {
    const char* page;
    const char* layout;
    const char* want;
  } cases[] = {
      {"missing", "_layout", "render: template missing does not exist"},
      {"index", "admin/_layout", "render: layout admin/_layout does not exist"},
      {"lonely", "", "layout called unexpectedly."},
      {"nested", "", "layout called unexpectedly."},
      {"lonely", "_layout", "layout called unexpectedly."},  // the page itself has no page
  };
  for (const auto& c : cases) {
    // Render appends, so the text of the earlier render would otherwise stay in front.
    out.clear();
    auto st = e.Render(out, c.page, data, c.layout);
    ASSERT_FALSE(st.ok()) << c.page;
    EXPECT_EQ(st.error().text(), c.want) << c.page;
  }
}

TEST(Engine, Functions) {
  // "ArticleForm.Title" contains a dot, so a chain of field names could not reach it and the
  // template uses index. The key of marks is the text "3", yet the template asks with the integer
  // 3 and finds it.
  Map data{{"s", Value("abc")},
           {"n", Value(5)},
           {"list", Value(List{Value("x"), Value("y")})},
           {"errors", Value(Map{{"ArticleForm.Title", Value("Обязательное поле")}})},
           {"marks", Value(Map{{"3", Value(true)}})}};
  // Lengths and precisions count bytes: the six Cyrillic letters of the len case give 12, and %.2s
  // keeps one two-byte letter. print puts a space only between neighbours that are both not text,
  // hence "a1 2b". Results still pass the HTML escaping, so the quotes of %q arrive as &#34;. A
  // piped value becomes the last argument, which gives "p-abc". index gives nothing for an unknown
  // key or a position past the end.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{gridsep 2 7}} {{gridsep 5 7}} {{gridsep 5 6}} {{gridsep 2 3}} {{gridsep 0 1}}",
       "true true false false false"},
      {"{{range $i, $e := .list}}{{$e}}{{if gridsep $i (len $.list)}}|{{end}}{{end}}", "xy"},
      {"{{now.Year}}-{{printf \"%02d\" now.Month}}-{{(now).Day}}", "2024-03-5"},
      {"{{and 1 0 2}} {{and 1 2}} {{or 0 \"\" .s}} {{or 0 false}} {{not .missing}}",
       "0 2 abc false true"},
      {"{{and false (fail)}} {{or true (fail)}}", "false true"},
      {"{{eq .n 1 5}} {{eq .s \"abd\"}} {{eq .missing .missing}} {{ne .n 4}} {{eq .s 1}}",
       "true false true true false"},
      {"{{lt 1 2}} {{le 2 2}} {{gt \"b\" \"a\"}} {{ge 1 2}}", "true true true false"},
      {"{{len .s}} {{len .list}} {{len .errors}} {{len \"привет\"}}", "3 2 1 12"},
      {"{{index .errors \"ArticleForm.Title\"}}|{{index .errors \"nope\"}}|{{index .list 1}}|"
       "{{index .list 9}}|{{index .marks 3}}",
       "Обязательное поле||y||true"},
      {"{{print \"a\" 1 2 \"b\"}} {{print .list}}", "a1 2b [x y]"},
      {"{{printf \"%d|%5d|%-4d|%03d|%x|%s|%q|%v|%t|%%|%.2s\" 7 42 3 -5 255 .s .s .n true \"абв\"}}",
       "7|   42|3   |-05|ff|abc|&#34;abc&#34;|5|true|%|а"},
      {"{{printf \"%s\"}} {{printf \"x\" 1}}", "%!s(MISSING) x%!(EXTRA 1)"},
      // %c: every scalar value in its UTF-8 form; what is no character prints as U+FFFD.
      {"{{printf \"%c|%c|%c|%c|%c|%c\" 65 1078 128512 55296 1114112 -1}}",
       "A|ж|\xF0\x9F\x98\x80|\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"{{urlquery \"a b&c/д\"}}", "a%20b%26c%2F%D0%B4"},
      {"{{.s | printf \"%s-%s\" \"p\"}}", "p-abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.text, data), c.want) << c.text;
}

TEST(Engine, RecordFieldsOfEveryKind) {
  Post full{7, "A & B", NullableText{"note", true}, {"x", "y"}, true};
  // The empty title, null note and empty list each take the else branch, while the ID 8 counts as
  // true and prints.
  Post bare{8, "", NullableText{}, {}, false};
  // The types alternate, so the same action meets a different field layout on each pass of the
  // range.
  Map data{{"full", Value::Record(full)},
           {"bare", Value::Record(bare)},
           {"mixed", Value(List{Value::Record(Post{1, "post", {}, {}, false}),
                                Value::Record(Link{"link", 2}), Value::Record(bare),
                                Value::Record(Link{"<b>", 3})})}};
  // The title "A & B" shows the two layers: in href the blanks become %20 and the & is then
  // escaped for the attribute, while in title only the attribute escaping applies.
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{with .full}}{{.ID}}|{{.Title}}|{{.Note}}|{{.Tags}}|{{.Draft}}{{end}}",
       "7|A &amp; B|note|[x y]|true"},
      {"{{with .full}}{{if .Title}}t{{end}}{{with .Note}}[{{.}}]{{end}}{{if "
       ".Draft}}d{{end}}{{end}}",
       "t[note]d"},
      {"{{with .bare}}{{if .Title}}t{{else}}no title{{end}}|{{with .Note}}x{{else}}no note{{end}}|"
       "{{if .Tags}}x{{else}}no tags{{end}}|{{if .ID}}{{.ID}}{{end}}{{end}}",
       "no title|no note|no tags|8"},
      {"<a href=\"/p/{{with .full}}{{.Title}}{{end}}\" title=\"{{.full.Title}}\">",
       "<a href=\"/p/A%20&amp;%20B\" title=\"A &amp; B\">"},
      // One action over records of two types: each finds its own field.
      {"{{range .mixed}}{{.Title}}:{{.ID}} {{end}}", "post:1 link:2 :8 &lt;b&gt;:3 "},
      {"{{range .mixed}}{{.Draft}}{{end}}",
       "template: page:1: can't evaluate field Draft in type Link"},
  };
  for (const auto& c : cases) {
    std::string got = Render(c.text, data);
    // Expected errors are compared by prefix, pages in full. The Draft case gets past the first
    // Post and fails on the Link after it.
    if (std::string_view(c.want).starts_with("template:")) {
      EXPECT_TRUE(got.starts_with(std::string("ERROR: ") + c.want)) << c.text << " -> " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.text;
    }
  }
}

TEST(Engine, ExecutionErrorsNameTheTemplateAndLine) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"\n{{lt 1 \"a\"}}",
       "template: page:2: error calling lt: incompatible types for comparison: integer and text"},
      {"{{fail}}", "template: page:1: error calling fail: it broke"},
      {"{{gridsep 1}}", "template: page:1: error calling gridsep: gridsep takes two integers"},
      {"{{len 3}}", "template: page:1: error calling len: len of integer"},
      {"{{range 3}}{{.}}{{end}}", "template: page:1: range can't iterate over integer"},
      {"{{now.Nope}}", "template: page:1: can't evaluate field Nope in type DateTime"},
      {"{{\"x\" 1}}", "template: page:1: can't give argument to non-function"},
      {"{{define \"r\"}}{{template \"r\"}}{{end}}{{template \"r\"}}",
       "template: r: exceeded maximum template depth (1000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(c.text), std::string("ERROR: ") + c.want) << c.text;
}

TEST(Engine, ConcurrentRendersEachShowTheirOwnPage) {
  TemplateDir dir;
  dir.Write("_layout.html", "<title>{{.title}}</title><main>{{embed}}</main>");
  const int kPages = 8;
  for (int i = 0; i < kPages; ++i)
    dir.Write("p" + std::to_string(i) + ".html",
              "{{range .items}}<a href=\"/p" + std::to_string(i) + "/{{.}}\">{{.}}</a>{{end}}");
  Engine e(dir.path(), ".html");
  ASSERT_TRUE(e.Load().ok());
  List items;
  for (int i = 0; i < 50; ++i) items.push_back(Value("item" + std::to_string(i)));
  const Map data{{"title", Value("shared")}, {"items", Value(std::move(items))}};
  // The reference pages are rendered by this thread alone, before any other starts, so a later
  // difference can only come from rendering in parallel.
  std::vector<std::string> want(kPages);
  for (int i = 0; i < kPages; ++i)
    ASSERT_TRUE(e.Render(want[i], "p" + std::to_string(i), data, "_layout").ok());
  // One slot per thread: no two threads write the same element, so no lock is needed, and the
  // slots are read only after the joins.
  std::vector<int> bad(16, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // Moves each thread to another page every round, so different pages are in progress
        // together: thread 3 in round 6 renders page 1.
        int page = (t + round) % kPages;
        std::string out;
        if (!e.Render(out, "p" + std::to_string(page), data, "_layout").ok() || out != want[page])
          ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 16; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace platform::templates

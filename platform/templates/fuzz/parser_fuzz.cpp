// Feeds arbitrary text to the parser and the escape analysis, and renders
// what parses with a small data map.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/templates/compile.h"
#include "platform/templates/datetime.h"
#include "platform/templates/exec.h"
#include "platform/templates/parser.h"

using namespace platform::templates;

// Runs one input through parsing, compiling and rendering. Text that does not parse, or whose
// analysis ends in an error, stops early, and the result of rendering is ignored, so only crashes
// and sanitizer reports count as findings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The only known function is f at index 0, which matches the one-element span given to Exec.
  auto trees = Parse("fuzz", text, [](std::string_view n) { return n == "f" ? 0 : -1; });
  if (!trees.ok()) return 0;
  // Holds plain pointers into trees, which therefore has to outlive it.
  std::map<std::string, const ast::Tree*, std::less<>> by_name;
  for (const auto& t : *trees) by_name.emplace(t->name, t.get());
  Compiler c(by_name);
  const Variant* v = c.Get((*trees)[0].get(), HtmlContext{});
  auto variants = c.Take();
  if (v->error) return 0;
  using platform::value::Value;
  // The strings mix markup, quotes, a broken percent escape, a script scheme, control characters
  // and non-ASCII text.
  platform::value::Map m{{"a", Value("<x>")},
                         {"t", Value("/путь?q=<x> & \"y\" 'z' %zz %41 javascript:` \x01\x7f")},
                         {"d", Value::Record(DateTime{2024, 3, 5, 7, 8, 9})},
                         {"n", Value(3)},
                         {"l", Value(platform::value::List{Value(1), Value("s")})}};
  Func f = [](std::span<const Value> args) -> platform::Result<Value> {
    return args.empty() ? Value() : args[0];
  };
  const Value root = Value::MapRef(m);
  std::string out;
  (void)Exec(out, root, v, std::span<const Func>(&f, 1)).Run(*v);
  return 0;
}

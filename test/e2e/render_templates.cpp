// Renders templates for the browser's escaping property test.
//
//   render_templates cases.json > renders.json
//
// cases.json is a list of {"t": template text, "data": [map, ...]}, each map's entries
// texts, integers, flags or lists of those. The answer is a list of the same length, each
// {"out": [page, ...]} with one page per map, or {"error": text} when the template does
// not load or a render fails.
#include <boost/json.hpp>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/templates/template_dir_for_test.h"

namespace {

namespace json = boost::json;
using platform::value::List;
using platform::value::Map;
using platform::value::Value;

Value ToValue(const json::value& j) {
  if (j.is_string()) return Value(std::string(j.as_string()));
  if (j.is_int64()) return Value(j.as_int64());
  if (j.is_bool()) return Value(j.as_bool());
  if (j.is_array()) {
    List l;
    for (const auto& e : j.as_array()) l.push_back(ToValue(e));
    return Value(std::move(l));
  }
  return Value();
}

json::value RenderCase(const json::object& c) {
  platform::templates::TemplateDir dir;
  dir.Write("page.html", std::string(c.at("t").as_string()));
  platform::templates::Engine engine(dir.path(), ".html");
  if (auto st = engine.Load(); !st.ok()) return json::object{{"error", st.error().text()}};
  json::array outs;
  for (const auto& d : c.at("data").as_array()) {
    Map data;
    for (const auto& [k, v] : d.as_object()) data.emplace(std::string(k), ToValue(v));
    std::string out;
    if (auto st = engine.Render(out, "page", data, ""); !st.ok())
      return json::object{{"error", st.error().text()}};
    outs.emplace_back(out);
  }
  return json::object{{"out", std::move(outs)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_templates cases.json\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const json::value cases = json::parse(buf.str());
  json::array answers;
  for (const auto& c : cases.as_array()) answers.push_back(RenderCase(c.as_object()));
  std::cout << json::serialize(answers);
  return 0;
}

// The template engine: loads every template of a folder once, works out the
// HTML context of every action, and renders pages inside layouts.
//
//   Engine e("./../../internal/templates", ".html");
//   e.AddFunc("version", [&](auto) -> Result<Value> { return Value(env.GetStaticVersion()); });
//   if (auto st = e.Load(); !st.ok()) std::cout << "views: " << st.error().text() << "\n";
//   std::string page;
//   PLATFORM_TRY(e.Render(page, "article", data, "_layout"));
//
// Renders only read the engine and the data, so any number may run at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/templates/func.h"
#include "platform/value/value.h"

namespace platform::templates {

class Engine {
 public:
  // dir: the folder of the templates; extension: the file ending that marks one.
  Engine(std::string dir, std::string extension);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Registers a function under name; must come before Load.
  void AddFunc(std::string name, Func f);

  // Reads, parses and compiles every template under the folder, entries in
  // lexical order. The first error (a file unreadable, a parse error, or an
  // escaping error such as branches that end in different contexts) stops the
  // walk and is returned; what was read before it stays usable, the file with
  // the error and those after it are missing. Runs once: later calls do nothing.
  Status Load();

  // Appends template `name` rendered with data to out, inside `layout` when
  // that is not empty (the layout shows the page where it calls embed).
  Status Render(std::string& out, std::string_view name, const value::Map& data,
                std::string_view layout) const;

  // True when a template of that name was loaded.
  bool Has(std::string_view name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::templates

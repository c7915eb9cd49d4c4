#include "platform/templates/engine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/templates/ast.h"
#include "platform/templates/compile.h"
#include "platform/templates/exec.h"
#include "platform/templates/parser.h"

namespace platform::templates {
namespace fs = std::filesystem;

struct Engine::Impl {
  std::string dir;
  std::string ext;
  std::vector<std::string> func_names;
  std::vector<Func> funcs;
  bool loaded = false;

  // Every file parsed, in the order of the walk: its own tree first, then those it defines.
  std::vector<std::vector<std::unique_ptr<ast::Tree>>> files;
  Compiler::Variants variants;
  std::map<std::string, const Variant*, std::less<>> pages;  // by name, starting in HTML text

  int FindFunc(std::string_view name) const {
    for (size_t i = 0; i < func_names.size(); ++i)
      if (func_names[i] == name) return static_cast<int>(i);
    return -1;
  }

  Status ParseFile(const fs::path& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error("open " + path.string() + ": cannot read the file");
    std::stringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return Error("read " + path.string() + ": cannot read the file");
    PLATFORM_ASSIGN_OR_RETURN(
        auto parsed, Parse(name, buf.str(), [this](std::string_view n) { return FindFunc(n); }));
    files.push_back(std::move(parsed));
    return Ok();
  }

  Status Walk(const fs::path& folder, const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(*it);
    if (ec) return Error("open " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.path().filename().string() < b.path().filename().string();
    });
    for (const auto& e : entries) {
      std::string fname = e.path().filename().string();
      if (e.is_directory(ec)) {
        PLATFORM_TRY(Walk(e.path(), prefix + fname + "/"));
        continue;
      }
      if (fname.size() < ext.size() || !fname.ends_with(ext)) continue;
      PLATFORM_TRY(ParseFile(e.path(), prefix + fname.substr(0, fname.size() - ext.size())));
    }
    return Ok();
  }

  // The template set of the first n files: a later definition wins over an earlier one,
  // a block's default never replaces one.
  std::map<std::string, const ast::Tree*, std::less<>> Set(size_t n) const {
    std::map<std::string, const ast::Tree*, std::less<>> by_name;
    for (size_t f = 0; f < n; ++f) {
      for (const auto& t : files[f]) {
        auto [it, added] = by_name.emplace(t->name, t.get());
        if (!added && !t->from_block) it->second = t.get();
      }
    }
    return by_name;
  }

  // Works out the escaping of the first n files. Returns the number of files before the
  // first whose own template has an escaping error (n when none has), with that error.
  size_t CompileFiles(size_t n, std::optional<Error>* error) {
    auto by_name = Set(n);
    Compiler c(by_name);
    std::map<const ast::Tree*, const Variant*> text_variants;
    for (const auto& [name, tree] : by_name) text_variants[tree] = c.Get(tree, HtmlContext{});
    size_t good = n;
    for (size_t f = 0; f < n && good == n; ++f) {
      if (files[f].empty()) continue;
      const ast::Tree* own = files[f].front().get();
      if (by_name.find(own->name)->second != own) continue;  // replaced by a later definition
      if (const Variant* v = c.GetFile(own); v->error) {
        *error = v->error;
        good = f;
      }
    }
    variants = c.Take();
    pages.clear();
    for (const auto& [name, tree] : by_name) pages.emplace(name, text_variants[tree]);
    return good;
  }

  // An escaping error stops the walk as a parse error does: that file and the ones after
  // it are missing. Without them others may fail in turn, so this repeats until the files
  // kept compile.
  Status Compile() {
    std::optional<Error> first;
    size_t n = files.size();
    for (;;) {
      std::optional<Error> error;
      size_t good = CompileFiles(n, &error);
      if (good == n) break;
      if (!first) first = error;
      n = good;
    }
    if (first) return *first;
    return Ok();
  }
};

Engine::Engine(std::string dir, std::string extension) : impl_(std::make_unique<Impl>()) {
  impl_->dir = std::move(dir);
  impl_->ext = std::move(extension);
}

Engine::~Engine() = default;

void Engine::AddFunc(std::string name, Func f) {
  if (impl_->loaded) return;
  if (int i = impl_->FindFunc(name); i >= 0) {
    impl_->funcs[static_cast<size_t>(i)] = std::move(f);
    return;
  }
  impl_->func_names.push_back(std::move(name));
  impl_->funcs.push_back(std::move(f));
}

Status Engine::Load() {
  if (impl_->loaded) return Ok();
  impl_->loaded = true;
  Status walked = impl_->Walk(impl_->dir, "");
  Status compiled = impl_->Compile();
  if (!compiled.ok()) return compiled;  // its file comes before any the walk could not read
  return walked;
}

Status Engine::Render(std::string& out, std::string_view name, const value::Map& data,
                      std::string_view layout) const {
  auto page = impl_->pages.find(name);
  if (page == impl_->pages.end())
    return Error("render: template " + std::string(name) + " does not exist");
  const value::Value root = value::Value::MapRef(data);
  if (layout.empty()) return Exec(out, root, nullptr, impl_->funcs).Run(*page->second);
  auto lay = impl_->pages.find(layout);
  if (lay == impl_->pages.end())
    return Error("render: layout " + std::string(layout) + " does not exist");
  return Exec(out, root, page->second, impl_->funcs).Run(*lay->second);
}

bool Engine::Has(std::string_view name) const { return impl_->pages.contains(name); }

}  // namespace platform::templates

/*
 * Adapts the template engine to the views the HTTP server renders through, and gives the page
 * templates their own functions. initEngine creates the adapter and registers the functions on its
 * inner engine, then returns it as plain Views; the templates are read only when Load is called. A
 * template function checks its argument count first and then, where it takes arguments, their
 * kinds, and a mismatch comes back as an error result. The functions hold env and clock by
 * reference, so both must outlive the engine.
 */
#include "internal/services/config/engine.h"

#include <ctime>

namespace services::config {

namespace {

using platform::Error;
using platform::Result;
using platform::value::Value;

class EngineViews final : public platform::http::Views {
 public:
  explicit EngineViews(std::string dir)
      : engine_(std::move(dir), std::string(kTemplateExtension)) {}
  // Views offers no way to add functions, so initEngine reaches the engine here while it still
  // holds the concrete type.
  platform::templates::Engine& engine() { return engine_; }
  platform::Status Load() override { return engine_.Load(); }
  platform::Status Render(std::string& out, std::string_view name, const platform::value::Map& data,
                          std::string_view layout) const override {
    return engine_.Render(out, name, data, layout);
  }

 private:
  platform::templates::Engine engine_;
};

platform::Status Arity(std::string_view fn, std::span<const Value> args, size_t n) {
  if (args.size() != n)
    return Error(std::string(fn) + ": wrong number of arguments: want " + std::to_string(n) +
                 ", got " + std::to_string(args.size()));
  return platform::Ok();
}

}  // namespace

// With n = 6, i = 2 gives true (3 % 3 == 0, 6 != 3), but i = 5 gives false because it is the last
// item.
bool gridsep(int64_t i, int64_t n) { return (i + 1) % 3 == 0 && n != i + 1; }

void RegisterFunctions(platform::templates::Engine& engine, const interfaces::IEnv& env,
                       const platform::templates::Clock& clock) {
  engine.AddFunc("now", [&clock](std::span<const Value> args) -> Result<Value> {
    PLATFORM_TRY(Arity("now", args, 0));
    std::time_t t = platform::templates::ReadClock(clock);
    std::tm tm{};
    // localtime_r fills the local tm, not a shared static buffer, so renders on several threads do
    // not overwrite each other's time.
    localtime_r(&t, &tm);
    return Value::Record(platform::templates::DateTime::From(tm));
  });
  engine.AddFunc("noescape", [](std::span<const Value> args) -> Result<Value> {
    PLATFORM_TRY(Arity("noescape", args, 1));
    // A value that is already HTML passes through, so applying noescape twice is no error.
    if (args[0].kind() == Value::Kind::kHtml) return args[0];
    if (args[0].kind() != Value::Kind::kText) return Error("noescape: argument is not a text");
    return args[0].AsHtml();
  });
  engine.AddFunc("gridsep", [](std::span<const Value> args) -> Result<Value> {
    PLATFORM_TRY(Arity("gridsep", args, 2));
    if (args[0].kind() != Value::Kind::kInt || args[1].kind() != Value::Kind::kInt)
      return Error("gridsep: arguments are not integers");
    return Value(gridsep(args[0].as_int(), args[1].as_int()));
  });
  engine.AddFunc("version", [&env](std::span<const Value> args) -> Result<Value> {
    PLATFORM_TRY(Arity("version", args, 0));
    return Value::TextRef(env.GetStaticVersion());
  });
  engine.AddFunc("ga", [&env](std::span<const Value> args) -> Result<Value> {
    PLATFORM_TRY(Arity("ga", args, 0));
    return Value(env.IsGAEnabled());
  });
}

std::shared_ptr<platform::http::Views> initEngine(const interfaces::IEnv& env, std::string dir) {
  auto views = std::make_shared<EngineViews>(std::move(dir));
  RegisterFunctions(views->engine(), env);
  return views;
}

}  // namespace services::config

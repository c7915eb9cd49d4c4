// The blog server. Run it from this folder: settings, templates and static
// files are found relative to it (see README.md).
#include <string_view>
#include <vector>

#include "internal/app/app.h"
#include "platform/log/log.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto a = app::Init(args);
  if (!a.ok()) platform::log::Fatal(a.error().text());
  auto served = a.value()->Run();
  if (!served.ok()) platform::log::Fatal(served.error().text());
  return 0;
}

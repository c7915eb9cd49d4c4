#include "internal/services/env/env.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/cli/flags.h"

namespace services::env {

namespace {

// One line of the file: trimmed; blank lines, comments and lines without "="
// are skipped, and the value ends at a second "=".
void Apply(env& e, std::string_view raw) {
  std::string_view line = TrimSpace(raw);
  if (line.empty() || line[0] == '#') return;
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = line.substr(0, eq);
  std::string_view value = line.substr(eq + 1);
  if (auto second = value.find('='); second != std::string_view::npos)
    value = value.substr(0, second);
  e.set(key, value);
}

}  // namespace

env::env() {
  // The defaults are readable by construction (a test writes them all).
  (void)Resolve();
}

void env::set(std::string_view key, std::string_view value) {
  const Key* k = FindKey(key);
  if (!k) return;
  raw_[std::string(k->name)] = std::string(value);
  // Read again at once, so settings built by hand need no Resolve(); an
  // unreadable value shows in the Resolve() that ReadFile makes last.
  (void)Resolve();
}

platform::Status env::Resolve() { return services::env::Resolve(raw_, v_); }

platform::Result<std::unique_ptr<env>> ReadFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return platform::Error("open " + path + ": " + std::strerror(errno));
  auto e = std::make_unique<env>();
  std::string line;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    std::string_view chunk(buf, n);
    while (!chunk.empty()) {
      auto lf = chunk.find('\n');
      line.append(chunk.substr(0, lf));
      if (line.size() > kMaxLineBytes) return platform::Error("read " + path + ": line too long");
      if (lf == std::string_view::npos) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Apply(*e, line);
      line.clear();
      chunk.remove_prefix(lf + 1);
    }
  }
  if (std::ferror(f.get())) return platform::Error("read " + path + ": " + std::strerror(errno));
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    Apply(*e, line);
  }
  PLATFORM_TRY(e->Resolve());
  return e;
}

platform::Result<std::unique_ptr<env>> Init(std::span<const std::string_view> args) {
  std::string path;
  platform::cli::FlagSet flags("korvanta");
  flags.String("config", &path, std::string(kDefaultPath), "path to .env config");
  switch (flags.Parse(args, std::cerr)) {
    case platform::cli::FlagSet::Outcome::kOk:
      break;
    case platform::cli::FlagSet::Outcome::kHelp:
      std::exit(0);
    case platform::cli::FlagSet::Outcome::kError:
      std::exit(2);
  }
  return ReadFile(path);
}

}  // namespace services::env

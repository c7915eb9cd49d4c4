/*
 * Parses string flags from a command line into variables the caller owns. String registers each
 * flag with its target and default, so it has to be called before Parse, which looks names up
 * through Find, writes the values and keeps the remaining words in rest_. ParseOrExit wraps Parse
 * for a main function and turns its outcome into an exit code.
 */
#include "platform/cli/flags.h"

#include <cstdlib>
#include <iostream>

namespace platform::cli {

// The target holds the default from here on, even if Parse never meets the flag; it must stay
// alive until parsing is over.
void FlagSet::String(std::string name, std::string* target, std::string def, std::string help) {
  *target = def;
  flags_.push_back(Flag{std::move(name), std::move(def), std::move(help), target});
}

// With a name registered twice, the first registration wins.
const FlagSet::Flag* FlagSet::Find(std::string_view name) const {
  for (const auto& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string FlagSet::Usage() const {
  std::string u = "Usage of " + program_ + ":\n";
  for (const auto& f : flags_) {
    u += "  -" + f.name + " string\n    \t" + f.help;
    if (!f.def.empty()) u += " (default \"" + f.def + "\")";
    u += "\n";
  }
  return u;
}

FlagSet::Outcome FlagSet::Fail(std::ostream& err, const std::string& message) const {
  err << message << "\n" << Usage();
  return Outcome::kError;
}

// Values are stored as they are met, so flags before a faulty one keep their new values when this
// fails.
FlagSet::Outcome FlagSet::Parse(std::span<const std::string_view> args, std::ostream& err) {
  rest_.clear();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // "-" alone and plain words end the flags
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {  // "--" ends the flags and is dropped
      ++i;
      break;
    }
    std::string_view body = a.substr(dashes);
    // Refuses forms such as "---x" and "-=v", which have no usable name.
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return Fail(err, "bad flag syntax: " + std::string(a));
    std::string_view name = body;
    bool has_value = false;
    std::string_view value;
    // Splits at the first '=': "-a=b=c" gives "a" the value "b=c", and "-a=" gives it an empty
    // value without taking the next argument.
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      has_value = true;
    }
    if (name == "h" || name == "help") {
      // A program may register its own "h" or "help", which is then parsed like any other flag.
      if (!Find(name)) {
        err << Usage();
        return Outcome::kHelp;
      }
    }
    const Flag* f = Find(name);
    if (!f) return Fail(err, "flag provided but not defined: -" + std::string(name));
    if (!has_value) {
      if (i + 1 >= args.size()) return Fail(err, "flag needs an argument: -" + std::string(name));
      // The next argument is taken whatever it looks like: "-a -b" sets "a" to "-b".
      value = args[++i];
    }
    *f->target = std::string(value);
  }
  for (; i < args.size(); ++i) rest_.push_back(args[i]);
  return Outcome::kOk;
}

void FlagSet::ParseOrExit(int argc, char** argv) {
  // Skips the program's name, and copes with an argc of 0.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (Parse(args, std::cerr)) {
    case Outcome::kOk:
      return;
    case Outcome::kHelp:
      std::exit(0);
    case Outcome::kError:
      std::exit(2);
  }
}

}  // namespace platform::cli

// Command-line flags in the single-dash style: -name value, -name=value (two dashes work too).
// Parsing stops at the first argument that is not a flag, or after "--".
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cli {

class FlagSet {
 public:
  enum class Outcome { kOk, kHelp, kError };

  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Declares a text flag; *target receives the default now and the value on Parse.
  void String(std::string name, std::string* target, std::string def, std::string help);

  // Parses the arguments that follow the program name. -h, -help and --help print
  // the usage on err and give kHelp; an undefined or malformed flag prints an error
  // line and the usage on err and gives kError.
  Outcome Parse(std::span<const std::string_view> args, std::ostream& err);
  // As Parse, then exits with status 0 after help and 2 after an error.
  void ParseOrExit(int argc, char** argv);

  std::string Usage() const;
  // Arguments left after the flags.
  const std::vector<std::string_view>& rest() const { return rest_; }

 private:
  struct Flag {
    std::string name, def, help;
    std::string* target;
  };
  const Flag* Find(std::string_view name) const;
  Outcome Fail(std::ostream& err, const std::string& message) const;

  std::string program_;
  std::vector<Flag> flags_;
  std::vector<std::string_view> rest_;
};

}  // namespace platform::cli

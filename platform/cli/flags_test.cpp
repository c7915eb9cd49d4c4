/*
 * Runs FlagSet over a table of argument lists and compares the outcome, the stored value and the
 * start of the error output with each row. A second test pins the usage text byte for byte. Each
 * row gets its own FlagSet and target string, so nothing carries over between rows.
 */
#include "platform/cli/flags.h"

#include <gtest/gtest.h>

#include <sstream>

namespace platform::cli {
namespace {

struct Case {
  std::vector<std::string_view> args;
  FlagSet::Outcome outcome;
  std::string config;     // value after parsing (when kOk)
  std::string err_start;  // what standard error begins with
};

TEST(FlagSet, Forms) {
  using O = FlagSet::Outcome;
  // A first "=" ends the name, so "-config=a=b" stores "a=b". Rows that stop before the flag is
  // read expect "def", the default String() put there.
  const Case cases[] = {
      {{}, O::kOk, "def", ""},
      {{"-config", "a"}, O::kOk, "a", ""},
      {{"--config", "a"}, O::kOk, "a", ""},
      {{"-config=a=b"}, O::kOk, "a=b", ""},
      {{"--config="}, O::kOk, "", ""},
      {{"word", "-config", "a"}, O::kOk, "def", ""},
      {{"--", "-config", "a"}, O::kOk, "def", ""},
      {{"-config", "a", "-x"}, O::kError, "", "flag provided but not defined: -x\nUsage"},
      {{"-h"}, O::kHelp, "", "Usage of korvanta:"},
      {{"-help"}, O::kHelp, "", "Usage of korvanta:"},
      {{"--help"}, O::kHelp, "", "Usage of korvanta:"},
      {{"-x"}, O::kError, "", "flag provided but not defined: -x\nUsage"},
      {{"-config"}, O::kError, "", "flag needs an argument: -config\nUsage"},
      {{"---config=a"}, O::kError, "", "bad flag syntax: ---config=a\nUsage"},
      {{"-=a"}, O::kError, "", "bad flag syntax: -=a\nUsage"},
  };
  for (const auto& c : cases) {
    std::string config;
    FlagSet fs("korvanta");
    fs.String("config", &config, "def", "path to .env config");
    std::ostringstream err;
    auto got = fs.Parse(c.args, err);
    // The first row has no arguments, so args[0] may be read only after the empty check.
    EXPECT_EQ(got, c.outcome) << (c.args.empty() ? "" : c.args[0]);
    if (got == O::kOk) {
      EXPECT_EQ(config, c.config);
    }
    // Only a prefix is compared; for the kOk rows it is empty and matches whatever was written.
    EXPECT_EQ(err.str().substr(0, c.err_start.size()), c.err_start);
  }
}

TEST(FlagSet, UsageNamesOptionHelpAndDefault) {
  std::string config;
  FlagSet fs("korvanta");
  fs.String("config", &config, "../../config/.env", "path to .env config");
  EXPECT_EQ(fs.Usage(),
            "Usage of korvanta:\n  -config string\n    \tpath to .env config (default "
            "\"../../config/.env\")\n");
}

}  // namespace
}  // namespace platform::cli

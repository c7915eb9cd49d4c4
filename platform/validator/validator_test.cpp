/*
 * Checks the validator against three small records whose rules stand in Schema specialisations.
 * One record mixes texts, a number, a list and fields without rules; the other two carry faulty
 * declarations that must throw. The specialisations come before the tests because Struct reads
 * them when it is instantiated.
 */
#include "platform/validator/validator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform::validator {
namespace {

// The defaults break the first rule of Name, Link and Count, while Items passes when empty and ID
// and Free have no rules.
struct Sample {
  int64_t ID = 0;
  std::string Name;
  std::string Link;
  int64_t Count = 0;
  std::vector<std::string> Items;
  std::string Free;
};

struct BadRule {
  std::string Name;
};

struct UriOnNumber {
  int64_t N = 0;
};

}  // namespace
}  // namespace platform::validator

using platform::validator::BadRule;
using platform::validator::Sample;
using platform::validator::UriOnNumber;

// A specialisation must stand in a namespace enclosing the template's own, so platform::validator
// is closed above and the using-declarations bring the record names here.
template <>
struct platform::record::Schema<Sample> {
  using T = Sample;
  static constexpr std::string_view kName = "Sample";
  static std::span<const Field<T>> Fields() {
    // Static because the returned span only points at the array, which must outlive the call.
    static const Field<T> f[] = {
        {"ID", "", "", &T::ID},
        {"Name", "name", "required,max=5", &T::Name},
        {"Link", "link", "uri,max=20", &T::Link},
        {"Count", "count", "min=1,max=10", &T::Count},
        {"Items", "item", "max=2", &T::Items},
        {"Free", "free", "", &T::Free},
    };
    return f;
  }
};

template <>
struct platform::record::Schema<BadRule> {
  using T = BadRule;
  static constexpr std::string_view kName = "BadRule";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {{"Name", "", "required,shiny", &T::Name}};
    return f;
  }
};

template <>
struct platform::record::Schema<UriOnNumber> {
  using T = UriOnNumber;
  static constexpr std::string_view kName = "UriOnNumber";
  static std::span<const Field<T>> Fields() {
    static const Field<T> f[] = {{"N", "", "uri", &T::N}};
    return f;
  }
};

namespace platform::validator {
namespace {

// Within every limit of the schema: three letters of five, a count of 3 in 1 to 10, one item of
// two. Tests change single fields from here.
Sample Valid() { return Sample{7, "имя", "/a.png", 3, {"1"}, ""}; }

TEST(ValidatorTest, ValidRecordHasNoErrors) { EXPECT_TRUE(Validator().Struct(Valid()).empty()); }

TEST(ValidatorTest, EmptyRecordGivesFirstFailingRulePerFieldInOrder) {
  Sample s;
  auto errs = Validator().Struct(s);
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_EQ(errs[0].Key(), "Sample.Name");
  EXPECT_EQ(errs[0].tag, "required");
  EXPECT_EQ(errs[0].param, "");
  EXPECT_EQ(errs[0].kind, ValueKind::kText);
  EXPECT_EQ(errs[1].Key(), "Sample.Link");
  EXPECT_EQ(errs[1].tag, "uri");
  EXPECT_EQ(errs[2].Key(), "Sample.Count");
  EXPECT_EQ(errs[2].tag, "min");
  EXPECT_EQ(errs[2].param, "1");
  EXPECT_EQ(errs[2].value, "0");
  EXPECT_EQ(errs[2].kind, ValueKind::kNumber);
}

TEST(ValidatorTest, MaxCountsCodePointsValuesAndEntries) {
  Sample s = Valid();
  s.Name = "пятьб";  // five Cyrillic letters, ten bytes
  EXPECT_TRUE(Validator().Struct(s).empty());
  // Six letters against max=5; the count and the list below are also one over their limits of 10
  // and 2.
  s.Name = "шестьб";
  s.Count = 11;
  s.Items = {"1", "2", "3"};
  auto errs = Validator().Struct(s);
  ASSERT_EQ(errs.size(), 3u);
  EXPECT_EQ(errs[0].field, "Name");
  EXPECT_EQ(errs[0].tag, "max");
  EXPECT_EQ(errs[0].param, "5");
  EXPECT_EQ(errs[0].value, "шестьб");
  EXPECT_EQ(errs[1].field, "Count");
  EXPECT_EQ(errs[1].tag, "max");
  EXPECT_EQ(errs[2].field, "Items");
  EXPECT_EQ(errs[2].kind, ValueKind::kList);
  // For a list the reported value is the number of entries, not their content.
  EXPECT_EQ(errs[2].value, "3");
}

TEST(ValidatorTest, RulesApplyInWrittenOrder) {
  Sample s = Valid();
  // At 31 characters against max=20 it passes "uri" and fails only the second rule.
  s.Link = "https://example.com/a-long-path";  // a valid URI that is too long
  auto errs = Validator().Struct(s);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].tag, "max");
  // Breaks both rules with its 25 characters, yet only "uri" is reported because it is written
  // first.
  s.Link = "not a uri but long enough";
  errs = Validator().Struct(s);
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].tag, "uri");
}

TEST(ValidatorTest, BlanksCountAsContent) {
  Sample s = Valid();
  s.Name = " ";
  EXPECT_TRUE(Validator().Struct(s).empty());
}

TEST(ValidatorTest, ShownNameComesFromTheInstalledFunction) {
  Validator v;
  EXPECT_EQ(v.Struct(Sample{}).front().name, "Name");
  // Takes effect although this type was validated before: the rules kept per type hold no shown
  // names, which Struct asks for with each error.
  v.RegisterTagNameFunc([](std::string_view f) { return f == "Name" ? "Имя" : std::string(f); });
  auto errs = v.Struct(Sample{});
  EXPECT_EQ(errs[0].name, "Имя");
  EXPECT_EQ(errs[1].name, "Link");
}

TEST(ValidatorTest, FaultyDeclarationsThrow) {
  // The empty Name would already fail "required", but all rules of the type are parsed before any
  // is checked, so the unknown one throws first.
  EXPECT_THROW(Validator().Struct(BadRule{}), std::invalid_argument);
  EXPECT_THROW(Validator().Struct(UriOnNumber{}), std::invalid_argument);
  EXPECT_THROW(ParseRules("max=abc", ValueKind::kText, "X.Y"), std::invalid_argument);
  // A parameter must be a plain number: trailing letters, exponents, infinity, a missing leading
  // digit, blanks and an empty text are refused.
  for (const char* rule : {"max=12abc", "max=1e3", "max=inf", "min=.5", "len= 2", "max="})
    EXPECT_THROW(ParseRules(rule, ValueKind::kText, "X.Y"), std::invalid_argument) << rule;
  EXPECT_THROW(ParseRules("max", ValueKind::kText, "X.Y"), std::invalid_argument);
  EXPECT_THROW(ParseRules("required=1", ValueKind::kText, "X.Y"), std::invalid_argument);
}

}  // namespace
}  // namespace platform::validator

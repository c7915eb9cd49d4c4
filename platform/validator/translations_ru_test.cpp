/*
 * Exercises the Russian messages end to end. A fixture builds the "ru" locale and registers the
 * rule messages on one translator; the tests then ask that translator for count phrases, formatted
 * numbers and whole messages. Placeholder filling is checked separately, without a locale.
 */
#include "platform/validator/translations_ru.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::validator {
namespace {

class RussianTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may dereference trans_
  // unchecked.
  void SetUp() override {
    auto locale = Locale::New("ru");
    ASSERT_TRUE(locale.ok()) << locale.error().text();
    trans_.emplace(*locale);
    auto st = RegisterRussianTranslations(v_, *trans_);
    ASSERT_TRUE(st.ok()) << st.error().text();
  }

  std::string Message(std::string_view tag, std::string_view param, ValueKind kind) {
    return trans_->Translate(FieldError{"R", "F", "Поле", tag, param, "", kind});
  }

  Validator v_;
  std::optional<Translator> trans_;
};

TEST_F(RussianTest, CountPhraseFollowsThePluralRule) {
  // The last digits decide: 21 takes the form of 1, but 11 and 111 take the form of 5. A fraction
  // has a form of its own and a decimal comma.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1 символ"},     {"2", "2 символа"},      {"5", "5 символов"},
      {"11", "11 символов"}, {"21", "21 символ"},     {"22", "22 символа"},
      {"25", "25 символов"}, {"111", "111 символов"}, {"255", "255 символов"},
      {"14", "14 символов"}, {"104", "104 символа"},  {"1.5", "1,5 символы"},
  };
  for (const auto& [n, want] : cases) {
    auto got = CountPhrase(*trans_, "max-string-character", n);
    ASSERT_TRUE(got.ok()) << n;
    EXPECT_EQ(*got, want) << n;
  }
  EXPECT_FALSE(CountPhrase(*trans_, "max-string-character", "x").ok());
  EXPECT_FALSE(CountPhrase(*trans_, "no-such-key", "1").ok());
}

TEST_F(RussianTest, LargeNumbersKeepTheLocaleGrouping) {
  EXPECT_EQ(trans_->locale().FormatNumber(1000, 0), "1\u00a0000");
}

TEST_F(RussianTest, Messages) {
  EXPECT_EQ(Message("required", "", ValueKind::kText), "Поле обязательное поле");
  EXPECT_EQ(Message("uri", "", ValueKind::kText), "Поле должен быть URI");
  EXPECT_EQ(Message("max", "255", ValueKind::kText), "Поле должен содержать максимум 255 символов");
  EXPECT_EQ(Message("min", "2", ValueKind::kList), "Поле должен содержать минимум 2 элемента");
  // The same "max" tag reads differently by kind: a number is compared by value, so no count
  // phrase appears.
  EXPECT_EQ(Message("max", "10", ValueKind::kNumber), "Поле должен быть меньше или равен 10");
  // A rule without a translation still gives a readable message.
  EXPECT_EQ(Message("shiny", "", ValueKind::kText), "поле Поле не проходит правило shiny");
}

// The duplicates are found in the translator, so a fresh Validator does not help.
TEST_F(RussianTest, RegisteringTwiceOnOneTranslatorFails) {
  Validator other;
  EXPECT_FALSE(RegisterRussianTranslations(other, *trans_).ok());
}

TEST(TranslatorTest, FillPlaceholders) {
  EXPECT_EQ(FillPlaceholders("{0} и {1}, {0}", {"а", "б"}), "а и б, а");
  // An index beyond the parameters, a non-digit and an unclosed brace are each copied unchanged.
  EXPECT_EQ(FillPlaceholders("{2} {x} {", {"а"}), "{2} {x} {");
}

}  // namespace
}  // namespace platform::validator

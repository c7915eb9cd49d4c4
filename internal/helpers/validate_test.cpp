/*
 * Checks the form messages from end to end: real article and tag forms go through the validator,
 * and the resulting map is compared with the Russian texts. The fixture prepares a new validator
 * and translator for each test. Two further groups check FormatValidateErrors with a hand-made
 * translation and UpperFirst alone, without the form rules.
 */
#include "internal/helpers/validate.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/helpers/trans.h"
#include "internal/models/article_form.h"
#include "internal/models/tag_form.h"
#include "platform/validator/validator.h"

namespace helpers {
namespace {

using platform::validator::Validator;

// Repeats a UTF-8 text n times.
std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A form that passes every rule. Tests spoil one or more fields of a copy, so the messages they
// get come from those fields alone.
models::ArticleForm ValidArticle() {
  models::ArticleForm f;
  f.Title = "Заголовок";
  f.Image = "/img/a.png";
  f.URL = "first-post";
  f.Text = "Текст статьи";
  f.PublishTime = "2021-03-05";
  return f;
}

// The validator and the translator belong together: the message set is registered on v_ through
// the translator kept in trans_, and Errors uses both.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto t = GetDefaultTranslator(v_);
    // The fatal check keeps value() below from being called on a failed result.
    ASSERT_TRUE(t.ok()) << t.error().text();
    trans_.emplace(std::move(t).value());
  }

  template <class T>
  std::map<std::string, std::string> Errors(const T& form) {
    return FormatValidateErrors(v_.Struct(form), *trans_);
  }

  Validator v_;
  // Empty until SetUp fills it, since a translator can only be had from a call that may fail.
  std::optional<platform::validator::Translator> trans_;
};

// The map must match whole, so an extra message fails too. An empty image breaks the URI rule
// rather than a required rule, hence its different text.
TEST_F(FormsTest, EmptyArticleFormGivesFiveMessages) {
  std::map<std::string, std::string> want = {
      {"ArticleForm.Title", "Название обязательное поле"},
      {"ArticleForm.Image", "Картинка должен быть URI"},
      {"ArticleForm.URL", "URL обязательное поле"},
      {"ArticleForm.Text", "Текст обязательное поле"},
      {"ArticleForm.PublishTime", "Дата публикации обязательное поле"},
  };
  EXPECT_EQ(Errors(models::ArticleForm{}), want);
}

TEST_F(FormsTest, ValidFormsGiveNoMessages) {
  EXPECT_TRUE(Errors(ValidArticle()).empty());
  EXPECT_TRUE(Errors(models::TagForm{0, "Тег", "tag"}).empty());
  auto blank = ValidArticle();
  blank.Title = " ";  // blanks count as content
  EXPECT_TRUE(Errors(blank).empty());
}

// "ж" takes two bytes in UTF-8, so 255 of them are 510 bytes and must still pass, while 256 must
// not.
TEST_F(FormsTest, MaxCountsCharactersNotBytes) {
  auto f = ValidArticle();
  f.Title = Repeat("ж", 255);
  f.PreviewText = Repeat("ж", 255);
  EXPECT_TRUE(Errors(f).empty());
  f.Title = Repeat("ж", 256);
  f.PreviewText = Repeat("ж", 256);
  f.MetaKeywords = Repeat("k", 256);
  f.MetaDescription = Repeat("d", 256);
  f.URL = Repeat("u", 256);
  // PreviewText and the two Meta fields have no Russian name, so their messages begin with the
  // field's own name.
  std::map<std::string, std::string> want = {
      {"ArticleForm.Title", "Название должен содержать максимум 255 символов"},
      {"ArticleForm.URL", "URL должен содержать максимум 255 символов"},
      {"ArticleForm.PreviewText", "PreviewText должен содержать максимум 255 символов"},
      {"ArticleForm.MetaKeywords", "MetaKeywords должен содержать максимум 255 символов"},
      {"ArticleForm.MetaDescription", "MetaDescription должен содержать максимум 255 символов"},
  };
  EXPECT_EQ(Errors(f), want);
}

// A path must start with a slash or follow a scheme: "img/a.png" and a bare "#frag" fail, while a
// fragment after a path passes. "%G1" fails because G is no hexadecimal digit. The last address is
// 13 + 287 = 300 characters long, so it is a good URI that breaks only the length limit.
TEST_F(FormsTest, ImageAddresses) {
  const struct {
    std::string image;
    const char* message;  // null when valid
  } cases[] = {
      {" ", "Картинка должен быть URI"},
      {"/img/a.png", nullptr},
      {"https://host/path", nullptr},
      {"img/a.png", "Картинка должен быть URI"},
      {"/img/a.png#frag", nullptr},
      {"#frag", "Картинка должен быть URI"},
      {"/img/\ta.png", "Картинка должен быть URI"},
      {"/img/%G1.png", "Картинка должен быть URI"},
      {"https://host/" + Repeat("p", 287), "Картинка должен содержать максимум 255 символов"},
  };
  for (const auto& c : cases) {
    auto f = ValidArticle();
    f.Image = c.image;
    auto errs = Errors(f);
    if (!c.message) {
      EXPECT_TRUE(errs.empty()) << c.image;
    } else {
      // The whole map is compared, so a bad image must give exactly one message and leave the
      // other fields alone.
      EXPECT_EQ(errs, (std::map<std::string, std::string>{{"ArticleForm.Image", c.message}}))
          << c.image;
    }
  }
}

TEST_F(FormsTest, TagFormMessages) {
  std::map<std::string, std::string> want = {
      {"TagForm.Tag", "Тег обязательное поле"},
      {"TagForm.URL", "URL обязательное поле"},
  };
  EXPECT_EQ(Errors(models::TagForm{}), want);
  // One character over the limit in the tag name, with a good URL, leaves a single message.
  EXPECT_EQ(Errors(models::TagForm{0, Repeat("т", 256), "t"}),
            (std::map<std::string, std::string>{
                {"TagForm.Tag", "Тег должен содержать максимум 255 символов"}}));
}

// The shown names are installed on the validator passed in, so one prepared outside the fixture
// must have them as well, including the fallback to a field's own name.
TEST_F(FormsTest, EachCallPreparesItsOwnValidator) {
  Validator other;
  EXPECT_TRUE(GetDefaultTranslator(other).ok());
  EXPECT_EQ(other.ShownName("Title"), "Название");
  EXPECT_EQ(other.ShownName("MetaKeywords"), "MetaKeywords");
}

// The translation puts the field's shown name at the start of the message, in place of {0}. With
// lower-case names the first letter therefore shows whether UpperFirst was applied.
TEST(FormatValidateErrorsTest, UpperCasesTheFirstCharacterAndLaterEntriesWin) {
  auto locale = platform::validator::Locale::New("ru");
  ASSERT_TRUE(locale.ok());
  platform::validator::Translator trans(*locale);
  ASSERT_TRUE(trans.Add("lower", "{0} с маленькой буквы").ok());
  ASSERT_TRUE(trans
                  .AddTranslation("lower",
                                  [](const platform::validator::Translator& t,
                                     const platform::validator::FieldError& e) {
                                    return t.T("lower", {e.name});
                                  })
                  .ok());
  // The last two entries share the key "F.B", so "щука" must replace "first" and two messages
  // remain out of three errors.
  platform::validator::ValidationErrors errs = {
      {"F", "A", "ёлка", "lower", "", "", {}},
      {"F", "B", "first", "lower", "", "", {}},
      {"F", "B", "щука", "lower", "", "", {}},
  };
  std::map<std::string, std::string> want = {
      {"F.A", "Ёлка с маленькой буквы"},
      {"F.B", "Щука с маленькой буквы"},
  };
  EXPECT_EQ(FormatValidateErrors(errs, trans), want);
  EXPECT_TRUE(FormatValidateErrors({}, trans).empty());
}

TEST(UpperFirstTest, Table) {
  // The last row is split after "\xff" because a, b and c are hexadecimal digits and would
  // otherwise be read as part of the escape. The byte 0xFF never occurs in UTF-8, so that text
  // must come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"название", "Название"},
      {"я", "Я"},
      {"ß x", "ß x"},
      {"abc", "Abc"},
      {"Уже", "Уже"},
      {"1 раз", "1 раз"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(UpperFirst(in), want) << in;
}

}  // namespace
}  // namespace helpers

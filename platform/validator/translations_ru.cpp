/*
 * Supplies the Russian messages for validation errors. RegisterRussianTranslations pairs each
 * rule's tag with a function that adds its templates to the translator and one that later builds
 * the message from a FieldError. Size rules on texts and lists take two steps: CountPhrase makes
 * the counted noun in its right plural form, and that phrase then fills the sentence's {1}. Both
 * halves must build the same keys through Key.
 */
#include "platform/validator/translations_ru.h"

#include "platform/core/parse_int.h"

namespace platform::validator {
namespace {

using PC = PluralCategory;

// Russian picks the form by the number's ending: 1 and 21 take one, 3 takes few, 5 and 11 take
// many, and numbers with a fraction take other. Here {0} is the formatted count.
struct Cardinal {
  std::string_view key;
  std::string_view one, few, many, other;
};

constexpr Cardinal kCardinals[] = {
    {"string-character", "{0} символ", "{0} символа", "{0} символов", "{0} символы"},
    {"items-item", "{0} элемент", "{0} элемента", "{0} элементов", "{0} элементы"},
};

// The templates of a size rule ("max", "min", "len") for texts, numbers and lists.
struct SizeRule {
  std::string_view tag;
  std::string_view string, number, items;
};

// In these sentences {0} is the field's shown name and {1} the counted phrase or, for numbers, the
// bare parameter.
constexpr SizeRule kSizeRules[] = {
    {"max", "{0} должен содержать максимум {1}", "{0} должен быть меньше или равен {1}",
     "{0} должен содержать максимум {1}"},
    {"min", "{0} должен содержать минимум {1}", "{0} должен быть больше или равен {1}",
     "{0} должен содержать минимум {1}"},
    {"len", "{0} должен быть длиной в {1}", "{0} должен быть равен {1}",
     "{0} должен содержать {1}"},
};

std::string Key(std::string_view tag, std::string_view suffix) {
  std::string k(tag);
  k += '-';
  k += suffix;
  return k;
}

// The noun phrases are stored again under each tag, such as "max-string-character", so one rule
// adds three sentences and eight plural forms.
Status AddSizeRule(Translator& t, const SizeRule& r) {
  PLATFORM_TRY(t.Add(Key(r.tag, "string"), r.string));
  PLATFORM_TRY(t.Add(Key(r.tag, "number"), r.number));
  PLATFORM_TRY(t.Add(Key(r.tag, "items"), r.items));
  for (const Cardinal& c : kCardinals) {
    std::string key = Key(r.tag, c.key);
    PLATFORM_TRY(t.AddCardinal(key, c.one, PC::kOne));
    PLATFORM_TRY(t.AddCardinal(key, c.few, PC::kFew));
    PLATFORM_TRY(t.AddCardinal(key, c.many, PC::kMany));
    PLATFORM_TRY(t.AddCardinal(key, c.other, PC::kOther));
  }
  return Ok();
}

Result<std::string> TranslateSize(const Translator& t, const FieldError& e) {
  switch (e.kind) {
    case ValueKind::kText: {
      // With max=255 the phrase is "255 символов", and the sentence ends "должен содержать
      // максимум 255 символов".
      PLATFORM_ASSIGN_OR_RETURN(auto phrase,
                                CountPhrase(t, Key(e.tag, "string-character"), e.param));
      return t.T(Key(e.tag, "string"), {e.name, phrase});
    }
    case ValueKind::kList: {
      PLATFORM_ASSIGN_OR_RETURN(auto phrase, CountPhrase(t, Key(e.tag, "items-item"), e.param));
      return t.T(Key(e.tag, "items"), {e.name, phrase});
    }
    case ValueKind::kNumber:
    case ValueKind::kBool:
      break;
  }
  // The parameter goes in as declared, without plural form or locale formatting.
  return t.T(Key(e.tag, "number"), {e.name, e.param});
}

Result<std::string> TranslatePlain(const Translator& t, const FieldError& e) {
  return t.T(e.tag, {e.name});
}

}  // namespace

Result<std::string> CountPhrase(const Translator& t, std::string_view key, std::string_view param) {
  auto number = ParseDecimal(param);
  if (!number.ok()) return Error("translator: \"" + std::string(param) + "\" is no number");
  const double n = *number;
  size_t dot = param.find('.');
  // Counts the digits written after the point: "2.50" has size 4 and its point at 1, giving 2, and
  // "255" gives 0. The same count goes to the plural choice and to the formatting, so the noun
  // agrees with the number shown.
  int digits = dot == std::string_view::npos ? 0 : static_cast<int>(param.size() - dot - 1);
  return t.C(key, n, digits, t.locale().FormatNumber(n, digits));
}

Status RegisterRussianTranslations(Validator& v, Translator& t) {
  PLATFORM_TRY(v.RegisterTranslation(
      "required", t, [](Translator& tr) { return tr.Add("required", "{0} обязательное поле"); },
      TranslatePlain));
  PLATFORM_TRY(v.RegisterTranslation(
      "uri", t, [](Translator& tr) { return tr.Add("uri", "{0} должен быть URI"); },
      TranslatePlain));
  for (const SizeRule& r : kSizeRules) {
    // Capturing r by reference is sound even if the function is kept, because it refers to an
    // element of the static kSizeRules.
    PLATFORM_TRY(v.RegisterTranslation(
        r.tag, t, [&r](Translator& tr) { return AddSizeRule(tr, r); }, TranslateSize));
  }
  return Ok();
}

}  // namespace platform::validator

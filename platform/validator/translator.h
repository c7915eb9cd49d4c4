// Message templates of one locale and the translation of field errors into messages.
//
// Templates hold numbered placeholders {0}, {1}, ... filled in order. Cardinal templates
// are kept per plural category and chosen by the locale's plural rules.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/validator/field_error.h"
#include "platform/validator/locale.h"

namespace platform::validator {

class Translator {
 public:
  // Turns one field error into its message.
  using TranslateFn = std::function<Result<std::string>(const Translator&, const FieldError&)>;

  explicit Translator(std::shared_ptr<const Locale> locale) : locale_(std::move(locale)) {}

  const Locale& locale() const { return *locale_; }

  // Registers a template under a key; a key that is already there is an error.
  Status Add(std::string_view key, std::string_view text);
  // Registers the template of one plural category under a key.
  Status AddCardinal(std::string_view key, std::string_view text, PluralCategory category);
  // Registers the translation of a rule tag; a tag that is already there is an error.
  Status AddTranslation(std::string_view tag, TranslateFn fn);

  // The template under `key` with its placeholders filled.
  Result<std::string> T(std::string_view key, std::initializer_list<std::string_view> params) const;
  // The cardinal template under `key` for `n` (written with `digits` fraction digits) with
  // {0} filled by `number`.
  Result<std::string> C(std::string_view key, double n, int digits, std::string_view number) const;

  // The message for a field error; when its rule has no translation or translating fails,
  // a plain description of the error.
  std::string Translate(const FieldError& e) const;

 private:
  std::shared_ptr<const Locale> locale_;
  std::map<std::string, std::string, std::less<>> texts_;
  std::map<std::string, std::array<std::optional<std::string>, 6>, std::less<>> cardinals_;
  std::map<std::string, TranslateFn, std::less<>> translations_;
};

// Replaces {0}, {1}, ... in `text` by the parameters; other braces stay as they are.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> params);

}  // namespace platform::validator

// A language's plural rules and number format, from ICU.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::validator {

// The CLDR plural categories.
enum class PluralCategory { kZero, kOne, kTwo, kFew, kMany, kOther };

class Locale {
 public:
  // The locale of a language tag such as "ru". Fails when ICU has no plural rules for it.
  static Result<std::shared_ptr<const Locale>> New(std::string_view tag);
  ~Locale();

  const std::string& tag() const { return tag_; }

  // The cardinal category of `n` written with `digits` fraction digits.
  PluralCategory Cardinal(double n, int digits) const;
  // `n` written with `digits` fraction digits in the locale's number format (grouping
  // separators included, as ICU gives them).
  std::string FormatNumber(double n, int digits) const;

  struct Impl;

 private:
  Locale(std::string tag, std::unique_ptr<Impl> impl);
  std::string tag_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::validator

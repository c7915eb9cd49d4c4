/*
 * Wraps ICU's plural rules and number formatter for one language. New builds both once and hands
 * out a shared constant Locale; Cardinal and FormatNumber then pass the number through the same
 * formatter choice in WithDigits, so that the plural category fits the number as it is displayed.
 */
#include "platform/validator/locale.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

namespace platform::validator {

namespace unum = icu::number;

struct Locale::Impl {
  std::unique_ptr<icu::PluralRules> rules;
  unum::LocalizedNumberFormatter format;
  unum::LocalizedNumberFormatter integer;  // format with no fraction digits, the usual case

  // Formats with `digits` fraction digits; the stored formatters are used, not copied,
  // so that ICU's prepared state of the integer formatter is kept.
  template <class Fn>
  auto WithDigits(int digits, Fn&& fn) const {
    // The other branch passes a temporary formatter, so fn must return a value and keep no
    // reference to its argument.
    if (digits <= 0) return fn(integer);
    return fn(format.precision(unum::Precision::fixedFraction(digits)));
  }
};

Locale::Locale(std::string tag, std::unique_ptr<Impl> impl)
    : tag_(std::move(tag)), impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
Locale::~Locale() = default;

Result<std::shared_ptr<const Locale>> Locale::New(std::string_view tag) {
  std::string name(tag);
  // ICU takes a null-terminated string, which a string_view does not promise, hence the copy in
  // name.
  icu::Locale loc(name.c_str());
  if (loc.isBogus()) return Error("validator: unknown locale \"" + name + "\"");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(loc, status));
  if (U_FAILURE(status) || !rules)
    return Error("validator: no plural rules for \"" + name + "\": " + u_errorName(status));
  auto format = unum::NumberFormatter::withLocale(loc);
  // Must be derived before format is moved into Impl below.
  auto integer = format.precision(unum::Precision::integer());
  auto impl = std::make_unique<Impl>(Impl{std::move(rules), std::move(format), std::move(integer)});
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<const Locale>(new Locale(std::move(name), std::move(impl)));
}

PluralCategory Locale::Cardinal(double n, int digits) const {
  // ICU calls do nothing once status holds a failure, so one check after the chain is enough.
  UErrorCode status = U_ZERO_ERROR;
  // Selecting on the formatted number keeps its visible fraction digits: in English 1 is "one" but
  // 1.0 is "other".
  icu::UnicodeString keyword =
      impl_->WithDigits(digits, [&](const unum::LocalizedNumberFormatter& f) {
        return impl_->rules->select(f.formatDouble(n, status), status);
      });
  if (U_FAILURE(status)) return PluralCategory::kOther;
  if (keyword == u"zero") return PluralCategory::kZero;
  if (keyword == u"one") return PluralCategory::kOne;
  if (keyword == u"two") return PluralCategory::kTwo;
  if (keyword == u"few") return PluralCategory::kFew;
  if (keyword == u"many") return PluralCategory::kMany;
  return PluralCategory::kOther;
}

std::string Locale::FormatNumber(double n, int digits) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = impl_->WithDigits(digits, [&](const unum::LocalizedNumberFormatter& f) {
    return f.formatDouble(n, status).toString(status);
  });
  std::string out;
  if (U_FAILURE(status)) return out;
  text.toUTF8String(out);
  return out;
}

}  // namespace platform::validator

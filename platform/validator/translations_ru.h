// The Russian message set of the validator's rules.
//
//   "required"       "{0} обязательное поле"
//   "uri"            "{0} должен быть URI"
//   "max" on a text  "{0} должен содержать максимум {1}", {1} the count phrase
//                    ("255 символов"); numbers and lists have messages of their own,
//                    and so have "min" and "len".
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/validator/translator.h"
#include "platform/validator/validator.h"

namespace platform::validator {

// Registers every rule's Russian messages on `v` through `t` (a translator over the "ru"
// locale). Fails when `t` already has one of them.
Status RegisterRussianTranslations(Validator& v, Translator& t);

// The count phrase of a cardinal key for the rule parameter `param`, e.g. key
// "max-string-character" and "255" give "255 символов": the number in the locale's format
// and the phrase chosen by its plural category. Fails when `param` is no number.
Result<std::string> CountPhrase(const Translator& t, std::string_view key, std::string_view param);

}  // namespace platform::validator

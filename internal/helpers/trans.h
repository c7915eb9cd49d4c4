// The Russian translator of validation messages for the administration forms.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/validator/translator.h"
#include "platform/validator/validator.h"

namespace helpers {

// Prepares a freshly made validator for Russian messages: a new "ru" locale and translator,
// the Russian message set registered on `v` through it, and the shown field names of
// FieldDisplayName installed. Returns the translator for FormatValidateErrors.
platform::Result<platform::validator::Translator> GetDefaultTranslator(
    platform::validator::Validator& v);

// The name a form field is shown by in messages: "Title" is "Название" and so on; a field
// without a Russian name is shown by its own name.
std::string FieldDisplayName(std::string_view field);

}  // namespace helpers

// Validation findings as the map that the form templates read.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/validator/field_error.h"
#include "platform/validator/translator.h"

namespace helpers {

// One entry per field error: key "Record.Field" (the field's own name, e.g.
// "ArticleForm.Title"), value the translated message with its first character in upper
// case. A later error with the same key replaces an earlier one.
std::map<std::string, std::string> FormatValidateErrors(
    const platform::validator::ValidationErrors& errs,
    const platform::validator::Translator& trans);

// `s` with its first Unicode character in upper case (Cyrillic included) and the rest as it
// is. A text that does not begin with valid UTF-8 is returned unchanged.
std::string UpperFirst(std::string_view s);

}  // namespace helpers

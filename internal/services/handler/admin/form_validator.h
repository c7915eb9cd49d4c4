// The validation of one administration request's form.
#pragma once

#include "internal/helpers/validate.h"
#include "internal/services/handler/admin/form_checks.h"
#include "platform/core/result.h"
#include "platform/validator/translator.h"
#include "platform/validator/validator.h"

namespace services::handler::admin {

// A validator with the translator of its Russian messages. Every request makes
// its own with NewFormValidator(): the messages and shown field names are
// registered on the validator, so none is shared between requests.
struct FormValidator {
  platform::validator::Validator validate;
  platform::validator::Translator trans;

  // The messages of the declared rules that `form` breaks, keyed "Record.Field";
  // empty when every rule holds.
  template <class Form>
  Errors Check(const Form& form) const {
    auto failures = validate.Struct(form);
    if (failures.empty()) return {};
    return helpers::FormatValidateErrors(failures, trans);
  }
};

// Fails only when the Russian messages cannot be set up (helpers::GetDefaultTranslator).
platform::Result<FormValidator> NewFormValidator();

}  // namespace services::handler::admin

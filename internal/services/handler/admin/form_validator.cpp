/*
 * Builds a validator and its translator, in that order because the translator is set up on the
 * validator, and returns both together.
 */
#include "internal/services/handler/admin/form_validator.h"

#include "internal/helpers/trans.h"

namespace services::handler::admin {

platform::Result<FormValidator> NewFormValidator() {
  platform::validator::Validator validate;
  PLATFORM_ASSIGN_OR_RETURN(auto trans, helpers::GetDefaultTranslator(validate));
  return FormValidator{std::move(validate), std::move(trans)};
}

}  // namespace services::handler::admin

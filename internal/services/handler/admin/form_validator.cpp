#include "internal/services/handler/admin/form_validator.h"

#include "internal/helpers/trans.h"

namespace services::handler::admin {

platform::Result<FormValidator> NewFormValidator() {
  platform::validator::Validator validate;
  auto trans = helpers::GetDefaultTranslator(validate);
  if (!trans.ok()) return trans.error();
  return FormValidator{std::move(validate), std::move(trans).value()};
}

}  // namespace services::handler::admin

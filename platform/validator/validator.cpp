/*
 * Registers a rule's templates before its translation function, stopping at the first failure
 * without undoing earlier steps.
 */
#include "platform/validator/validator.h"

namespace platform::validator {

Status Validator::RegisterTranslation(std::string_view tag, Translator& trans,
                                      const RegisterFn& reg, Translator::TranslateFn fn) {
  PLATFORM_TRY(reg(trans));
  return trans.AddTranslation(tag, std::move(fn));
}

}  // namespace platform::validator

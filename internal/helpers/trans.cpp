/*
 * Sets up Russian validation messages in dependent steps: the locale makes the translator, and the
 * translator receives the message set. The validator also gets a function that maps field names to
 * the names shown, so messages and names come together when it is used.
 */
#include "internal/helpers/trans.h"

#include <map>

#include "platform/validator/locale.h"
#include "platform/validator/translations_ru.h"

namespace helpers {
namespace {

// Built on the first call and kept until the program ends; its views point at string literals, so
// they stay valid.
const std::map<std::string_view, std::string_view>& fieldNames() {
  static const std::map<std::string_view, std::string_view> names = {
      {"Tag", "Тег"},        {"Title", "Название"},
      {"Image", "Картинка"}, {"PublishTime", "Дата публикации"},
      {"Text", "Текст"},
  };
  return names;
}

}  // namespace

std::string FieldDisplayName(std::string_view field) {
  const auto& names = fieldNames();
  auto it = names.find(field);
  // A field missing from the map, such as "URL", keeps its own name.
  return std::string(it == names.end() ? field : it->second);
}

platform::Result<platform::validator::Translator> GetDefaultTranslator(
    platform::validator::Validator& v) {
  auto locale = platform::validator::Locale::New("ru");
  PLATFORM_TRY(locale);
  platform::validator::Translator trans(std::move(locale).value());
  PLATFORM_TRY(platform::validator::RegisterRussianTranslations(v, trans));
  v.RegisterTagNameFunc(FieldDisplayName);
  return trans;
}

}  // namespace helpers

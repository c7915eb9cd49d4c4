// One broken rule of one declared record field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::validator {

// What kind of value the field holds; messages differ for texts, numbers and lists.
enum class ValueKind { kText, kNumber, kBool, kList };

struct FieldError {
  std::string_view record;  // the record's type name, e.g. "TagForm"
  std::string_view field;   // the field's own name, e.g. "URL"
  std::string name;         // the field's shown name, from the display-name function
  std::string_view tag;     // the failing rule, e.g. "max"
  std::string_view param;   // the rule's parameter, e.g. "255"; empty when it has none
  std::string value;        // the value: a text, a decimal number, "true"/"false", or a count
  ValueKind kind = ValueKind::kText;

  // "Record.Field".
  std::string Key() const {
    std::string k(record);
    k += '.';
    k += field;
    return k;
  }
};

// The result of validating one record: empty when it is valid.
using ValidationErrors = std::vector<FieldError>;

}  // namespace platform::validator

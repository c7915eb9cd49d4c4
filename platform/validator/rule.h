// Parsed validation rules and their checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/validator/field_error.h"

namespace platform::validator {

enum class RuleKind {
  kRequired,  // a text is not empty, a number is not 0, a flag is true, a list is not empty
  kMax,       // at most N: code points of a text, the value of a number, entries of a list
  kMin,       // at least N, counted the same way
  kLen,       // exactly N, counted the same way
  kUri,       // a text is an HTTP request target (see uri.h)
};

struct Rule {
  RuleKind kind;
  std::string_view tag;    // as written, e.g. "max"
  std::string_view param;  // as written, e.g. "255"
  double number = 0;       // the parameter read as a number
};

// The value of one field as the checks see it.
struct Subject {
  ValueKind kind = ValueKind::kText;
  std::string_view text;  // texts
  int64_t number = 0;     // numbers and flags
  size_t count = 0;       // lists
};

// Parses a rule text such as "required,max=255", keeping the written order. An unknown rule,
// a missing or non-numeric parameter or a rule that does not apply to `kind` is a fault in
// the record's declaration and throws std::invalid_argument naming `where`.
std::vector<Rule> ParseRules(std::string_view rules, ValueKind kind, std::string_view where);

// True when the subject satisfies the rule.
bool Check(const Rule& rule, const Subject& subject);

// The subject as a text for FieldError::value.
std::string SubjectText(const Subject& subject);

}  // namespace platform::validator

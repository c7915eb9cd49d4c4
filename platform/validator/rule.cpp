/*
 * Turns a declared rule text into Rule values and tests field values against them. ParseRules does
 * all reading of tags and numbers and throws on a bad declaration, so Check only compares and has
 * no error to report. The tag and param of a Rule are views into the text given to ParseRules,
 * which must outlive the rules.
 */
#include "platform/validator/rule.h"

#include <stdexcept>
#include <string>

#include "platform/core/parse_int.h"
#include "platform/core/utf8.h"
#include "platform/validator/uri.h"

namespace platform::validator {
namespace {

[[noreturn]] void Fault(std::string_view where, std::string_view what, std::string_view rule) {
  throw std::invalid_argument(std::string(where) + ": " + std::string(what) + " \"" +
                              std::string(rule) + "\"");
}

bool TakesNumber(RuleKind k) {
  return k == RuleKind::kMax || k == RuleKind::kMin || k == RuleKind::kLen;
}

// The size that max, min and len compare.
double Measure(const Subject& s) {
  switch (s.kind) {
    case ValueKind::kText:
      // Counts code points and not bytes: "да" measures 2, though it takes 4 bytes in UTF-8.
      return static_cast<double>(utf8::CountCodePoints(s.text));
    case ValueKind::kList:
      return static_cast<double>(s.count);
    case ValueKind::kNumber:
    case ValueKind::kBool:
      return static_cast<double>(s.number);
  }
  return 0;
}

}  // namespace

std::vector<Rule> ParseRules(std::string_view rules, ValueKind kind, std::string_view where) {
  std::vector<Rule> out;
  while (!rules.empty()) {
    size_t comma = rules.find(',');
    std::string_view item = rules.substr(0, comma);
    // For "required,max=255" the first pass takes "required" and leaves "max=255"; the second
    // finds no comma, takes the rest and ends the loop.
    rules = comma == std::string_view::npos ? std::string_view() : rules.substr(comma + 1);
    // Empty items are skipped, so a doubled or trailing comma changes nothing.
    if (item.empty()) continue;

    Rule r{};
    size_t eq = item.find('=');
    r.tag = item.substr(0, eq);
    // Only the first "=" separates; a later one stays in the parameter.
    if (eq != std::string_view::npos) r.param = item.substr(eq + 1);

    if (r.tag == "required") {
      r.kind = RuleKind::kRequired;
    } else if (r.tag == "max") {
      r.kind = RuleKind::kMax;
    } else if (r.tag == "min") {
      r.kind = RuleKind::kMin;
    } else if (r.tag == "len") {
      r.kind = RuleKind::kLen;
    } else if (r.tag == "uri") {
      r.kind = RuleKind::kUri;
    } else {
      Fault(where, "unknown rule", item);
    }

    if (TakesNumber(r.kind)) {
      auto number = ParseDecimal(r.param);
      if (!number.ok()) Fault(where, "bad parameter", item);
      r.number = *number;
      if (kind == ValueKind::kBool) Fault(where, "rule does not apply to a flag", item);
    } else if (!r.param.empty()) {
      Fault(where, "rule takes no parameter", item);
    }
    // Check hands only the subject's text to the URI test, and other kinds do not carry their
    // value there.
    if (r.kind == RuleKind::kUri && kind != ValueKind::kText)
      Fault(where, "rule applies only to a text", item);
    out.push_back(r);
  }
  return out;
}

// Each rule is judged alone, and an empty value is not exempt: an empty text measures 0 and so
// fails min=3 even without "required". The bounds are inclusive, so max=255 accepts 255 code
// points and rejects 256.
bool Check(const Rule& rule, const Subject& s) {
  switch (rule.kind) {
    case RuleKind::kRequired:
      switch (s.kind) {
        case ValueKind::kText:
          return !s.text.empty();
        case ValueKind::kList:
          return s.count != 0;
        case ValueKind::kNumber:
        case ValueKind::kBool:
          return s.number != 0;
      }
      return false;
    case RuleKind::kMax:
      return Measure(s) <= rule.number;
    case RuleKind::kMin:
      return Measure(s) >= rule.number;
    case RuleKind::kLen:
      // Sizes are whole numbers, so a fractional parameter can never be met.
      return Measure(s) == rule.number;
    case RuleKind::kUri:
      return IsRequestURI(s.text);
  }
  return false;
}

std::string SubjectText(const Subject& s) {
  switch (s.kind) {
    case ValueKind::kText:
      return std::string(s.text);
    case ValueKind::kList:
      // A list is represented by its number of entries, not by their contents.
      return std::to_string(s.count);
    case ValueKind::kNumber:
      return std::to_string(s.number);
    case ValueKind::kBool:
      return s.number ? "true" : "false";
  }
  return {};
}

}  // namespace platform::validator

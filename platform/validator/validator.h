// Validation of declared record fields (platform/value/record.h).
//
//   Validator v;
//   ValidationErrors errs = v.Struct(form);  // empty when every rule holds
//
// Fields are examined in declaration order and fields without rules are skipped; a field's
// rules are applied in the order written and the first one that fails is the field's only
// error. Rules: "required", "max=N", "min=N", "len=N" (code points of a text, the value of a
// number, the entries of a list) and "uri" (uri.h). A declaration with an unknown or
// misapplied rule is a programming fault and throws std::invalid_argument on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/result.h"
#include "platform/validator/field_error.h"
#include "platform/validator/rule.h"
#include "platform/validator/translator.h"
#include "platform/value/record.h"

namespace platform::validator {

namespace detail {

template <class F>
constexpr ValueKind KindOf() {
  if constexpr (std::is_same_v<F, std::string> || std::is_same_v<F, NullableText>)
    return ValueKind::kText;
  else if constexpr (std::is_same_v<F, int64_t>)
    return ValueKind::kNumber;
  else if constexpr (std::is_same_v<F, bool>)
    return ValueKind::kBool;
  else
    return ValueKind::kList;
}

template <class F>
Subject SubjectOf(const F& f) {
  Subject s;
  s.kind = KindOf<F>();
  if constexpr (std::is_same_v<F, std::string>)
    s.text = f;
  else if constexpr (std::is_same_v<F, NullableText>)
    s.text = f.text;
  else if constexpr (std::is_same_v<F, int64_t> || std::is_same_v<F, bool>)
    s.number = f;
  else
    s.count = f.size();
  return s;
}

// The parsed rules of every field of T, in declaration order, made once.
template <record::Described T>
const std::vector<std::vector<Rule>>& RulesOf() {
  static const std::vector<std::vector<Rule>> rules = [] {
    std::vector<std::vector<Rule>> out;
    for (const auto& f : record::Schema<T>::Fields()) {
      ValueKind kind = std::visit(
          [](auto m) { return KindOf<std::decay_t<decltype(std::declval<T>().*m)>>(); }, f.member);
      std::string where = std::string(record::Schema<T>::kName) + "." + std::string(f.name);
      out.push_back(ParseRules(f.rules, kind, where));
    }
    return out;
  }();
  return rules;
}

}  // namespace detail

class Validator {
 public:
  // Gives a field's shown name from its own name.
  using NameFn = std::function<std::string(std::string_view field)>;
  // Adds a rule's message templates to a translator.
  using RegisterFn = std::function<Status(Translator&)>;

  // Installs the function that gives the shown names put into FieldError::name; without
  // one a field is shown by its own name.
  void RegisterTagNameFunc(NameFn fn) { name_fn_ = std::move(fn); }

  // Registers a rule's messages on `trans` with `reg`, then its translation `fn`. Fails
  // when `reg` fails or the translator already knows the rule.
  Status RegisterTranslation(std::string_view tag, Translator& trans, const RegisterFn& reg,
                             Translator::TranslateFn fn);

  // The shown name of a field.
  std::string ShownName(std::string_view field) const {
    return name_fn_ ? name_fn_(field) : std::string(field);
  }

  // The broken rules of `obj`, one per failing field; empty when it is valid.
  template <record::Described T>
  ValidationErrors Struct(const T& obj) const;

 private:
  NameFn name_fn_;
};

template <record::Described T>
ValidationErrors Validator::Struct(const T& obj) const {
  const auto& rules = detail::RulesOf<T>();
  const auto fields = record::Schema<T>::Fields();
  ValidationErrors errs;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (rules[i].empty()) continue;
    Subject subject =
        std::visit([&](auto m) { return detail::SubjectOf(obj.*m); }, fields[i].member);
    for (const Rule& r : rules[i]) {
      if (Check(r, subject)) continue;
      errs.push_back(FieldError{record::Schema<T>::kName, fields[i].name, ShownName(fields[i].name),
                                r.tag, r.param, SubjectText(subject), subject.kind});
      break;
    }
  }
  return errs;
}

}  // namespace platform::validator

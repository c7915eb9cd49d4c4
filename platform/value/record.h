// Declared record fields.
//
// A record type lists its fields once, in declaration order, in a
// specialisation of Schema<T>. The form decoder, the validator and the
// template engine all read that one table:
//
//   template <> struct platform::record::Schema<TagForm> {
//     static constexpr std::string_view kName = "TagForm";
//     static std::span<const Field<TagForm>> Fields() {
//       static const Field<TagForm> f[] = {
//           {"ID", "", "", &TagForm::ID},
//           {"Tag", "tag", "required,max=255", &TagForm::Tag},
//       };
//       return f;
//     }
//   };
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/nullable_text.h"

namespace platform::record {

// The kinds a declared field may have.
template <class T>
using Member =
    std::variant<int64_t T::*, std::string T::*, bool T::*, std::vector<std::string> T::*,
                 std::map<int64_t, bool> T::*, NullableText T::*>;

template <class T>
struct Field {
  std::string_view name;   // the field's own name (templates, JSON, XML, error keys)
  std::string_view form;   // form key; empty means the field's own name
  std::string_view rules;  // validation rules such as "required,max=255"; empty for none
  Member<T> member;

  std::string_view form_key() const { return form.empty() ? name : form; }
};

template <class T>
struct Schema;  // specialised for every declared record

template <class T>
concept Described = requires {
  { Schema<T>::kName } -> std::convertible_to<std::string_view>;
  { Schema<T>::Fields() } -> std::convertible_to<std::span<const Field<T>>>;
};

}  // namespace platform::record

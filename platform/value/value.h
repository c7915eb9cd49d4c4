// Value: a dynamically typed, immutable value for template data.
//
// A Value is nothing, a flag, a 64-bit integer, a text, trusted HTML, a list,
// a map from text, or a declared record (see record.h). Texts, lists, maps and
// records are either owned (kept alive by the Value, shared between copies)
// or borrowed (a view of data that the caller keeps alive, such as a field of
// a record that is itself held by the data being rendered). Borrowed values
// cost no allocation and no reference counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/nullable_text.h"
#include "platform/value/record.h"

namespace platform::value {

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;

// What the template engine knows of a record type. Aligned so that a pointer to
// one leaves its low four bits free (the template engine packs a field position there).
struct alignas(16) RecordType {
  std::string_view name;
  size_t field_count;
  Value (*get)(const void* obj, size_t i);  // borrows from obj where it can
  const std::string_view* names;            // the field names in order, field_count of them
  // Per field, where its text lies inside an object (a text field, or a nullable text's
  // text) as a byte offset, or -1 for other fields; null when unknown.
  const int32_t* text_offsets = nullptr;

  // Field i's text read in place, or null when the field holds no text.
  const std::string* TextAt(const void* obj, size_t i) const {
    if (text_offsets == nullptr || text_offsets[i] < 0) return nullptr;
    return reinterpret_cast<const std::string*>(static_cast<const char*>(obj) + text_offsets[i]);
  }

  // The field's position, or -1.
  int Find(std::string_view field) const {
    for (size_t i = 0; i < field_count; ++i)
      if (names[i].size() == field.size() && names[i] == field) return static_cast<int>(i);
    return -1;
  }
};

class Value {
 public:
  enum class Kind : uint8_t { kNil, kBool, kInt, kText, kHtml, kList, kMap, kRecord };

  Value() = default;
  Value(bool b) : kind_(Kind::kBool), i_(b) {}                  // NOLINT
  Value(int64_t i) : kind_(Kind::kInt), i_(i) {}                // NOLINT
  Value(int i) : kind_(Kind::kInt), i_(i) {}                    // NOLINT
  Value(std::string s) { SetText(Kind::kText, std::move(s)); }  // NOLINT
  Value(const char* s) : Value(std::string(s)) {}               // NOLINT
  Value(List l);                                                // NOLINT
  Value(Map m);                                                 // NOLINT

  static Value Html(std::string s) {
    Value v;
    v.SetText(Kind::kHtml, std::move(s));
    return v;
  }
  static Value TextRef(std::string_view s) {
    Value v;
    v.kind_ = Kind::kText;
    v.s_ = s;
    return v;
  }
  static Value HtmlRef(std::string_view s) {
    Value v = TextRef(s);
    v.kind_ = Kind::kHtml;
    return v;
  }
  // The same text as trusted HTML, sharing this value's storage.
  Value AsHtml() const {
    Value v = *this;
    if (v.kind_ == Kind::kText) v.kind_ = Kind::kHtml;
    return v;
  }
  static Value ListRef(const List& l) {
    Value v;
    v.kind_ = Kind::kList;
    v.p_ = &l;
    return v;
  }
  static Value MapRef(const Map& m) {
    Value v;
    v.kind_ = Kind::kMap;
    v.p_ = &m;
    return v;
  }
  template <record::Described T>
  static Value Record(T obj);
  template <record::Described T>
  static Value RecordRef(const T& obj);
  // A list of owned records.
  template <record::Described T>
  static Value Records(std::vector<T> objs);

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::kNil; }
  // True when this value keeps data alive (owned texts, lists, maps, records);
  // false for scalars and borrowed views, which are plain copies.
  bool owning() const { return owner_ != nullptr; }

  // Flags, integers, texts (also HTML), lists, maps and records.
  bool as_bool() const { return i_ != 0; }
  int64_t as_int() const { return i_; }
  std::string_view text() const { return s_; }
  const List& list() const { return *static_cast<const List*>(p_); }
  const Map& map() const { return *static_cast<const Map*>(p_); }
  const RecordType& record_type() const { return *type_; }
  const void* record() const { return p_; }

  // Truth as templates see it: false, 0, "", empty list or map and nothing are false.
  bool Truthy() const;
  // A map key or a record field; nothing when absent or when this is neither.
  Value Get(std::string_view key) const;
  // The entry of a map under key, without copying; null when absent or when this is no map.
  const Value* Find(std::string_view key) const;

 private:
  void SetText(Kind k, std::string s) {
    auto owned = std::make_shared<const std::string>(std::move(s));
    kind_ = k;
    s_ = *owned;
    owner_ = std::move(owned);
  }

  Kind kind_ = Kind::kNil;
  int64_t i_ = 0;
  std::string_view s_;
  const void* p_ = nullptr;
  const RecordType* type_ = nullptr;
  std::shared_ptr<const void> owner_;
};

namespace detail {

template <class T>
Value GetField(const void* obj, size_t i) {
  const T& o = *static_cast<const T*>(obj);
  return std::visit(
      [&](auto m) -> Value {
        const auto& f = o.*m;
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, std::string>) {
          return Value::TextRef(f);
        } else if constexpr (std::is_same_v<F, NullableText>) {
          return Value::TextRef(f.text);
        } else if constexpr (std::is_same_v<F, std::vector<std::string>>) {
          List l;
          l.reserve(f.size());
          for (const auto& s : f) l.push_back(Value::TextRef(s));
          return Value(std::move(l));
        } else if constexpr (std::is_same_v<F, std::map<int64_t, bool>>) {
          Map mm;
          for (const auto& [k, b] : f) mm.emplace(std::to_string(k), Value(b));
          return Value(std::move(mm));
        } else {
          return Value(f);
        }
      },
      record::Schema<T>::Fields()[i].member);
}

template <class T>
const std::vector<std::string_view>& FieldNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const auto& f : record::Schema<T>::Fields()) v.push_back(f.name);
    return v;
  }();
  return names;
}

// The byte offsets of the text fields, measured on one object; null for a type that
// cannot be made without arguments.
template <class T>
const int32_t* TextOffsets() {
  if constexpr (!std::is_default_constructible_v<T>) {
    return nullptr;
  } else {
    static const std::vector<int32_t> offsets = [] {
      const T probe{};
      const char* base = reinterpret_cast<const char*>(&probe);
      std::vector<int32_t> v;
      for (const auto& f : record::Schema<T>::Fields()) {
        const std::string* text = std::visit(
            [&](auto m) -> const std::string* {
              using F = std::decay_t<decltype(probe.*m)>;
              if constexpr (std::is_same_v<F, std::string>) {
                return &(probe.*m);
              } else if constexpr (std::is_same_v<F, NullableText>) {
                return &(probe.*m).text;
              } else {
                return nullptr;
              }
            },
            f.member);
        v.push_back(text == nullptr
                        ? -1
                        : static_cast<int32_t>(reinterpret_cast<const char*>(text) - base));
      }
      return v;
    }();
    return offsets.data();
  }
}

template <class T>
const RecordType& TypeOf() {
  static const RecordType type{record::Schema<T>::kName, record::Schema<T>::Fields().size(),
                               &GetField<T>, FieldNames<T>().data(), TextOffsets<T>()};
  return type;
}

}  // namespace detail

template <record::Described T>
Value Value::Record(T obj) {
  auto owned = std::make_shared<const T>(std::move(obj));
  Value v;
  v.kind_ = Kind::kRecord;
  v.p_ = owned.get();
  v.type_ = &detail::TypeOf<T>();
  v.owner_ = std::move(owned);
  return v;
}

template <record::Described T>
Value Value::RecordRef(const T& obj) {
  Value v;
  v.kind_ = Kind::kRecord;
  v.p_ = &obj;
  v.type_ = &detail::TypeOf<T>();
  return v;
}

template <record::Described T>
Value Value::Records(std::vector<T> objs) {
  List l;
  l.reserve(objs.size());
  for (auto& o : objs) l.push_back(Record(std::move(o)));
  return Value(std::move(l));
}

}  // namespace platform::value

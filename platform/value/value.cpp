/*
 * Builds owned lists and maps, and answers truth tests and key lookups by switching on the stored
 * kind.
 */
#include "platform/value/value.h"

namespace platform::value {

Value::Value(List l) {
  auto owned = std::make_shared<const List>(std::move(l));
  kind_ = Kind::kList;
  // Must be read before the move below empties owned; the list itself does not move, so the
  // pointer stays valid.
  p_ = owned.get();
  owner_ = std::move(owned);
}

Value::Value(Map m) {
  auto owned = std::make_shared<const Map>(std::move(m));
  kind_ = Kind::kMap;
  p_ = owned.get();
  owner_ = std::move(owned);
}

bool Value::Truthy() const {
  switch (kind_) {
    case Kind::kNil:
      return false;
    case Kind::kBool:
    case Kind::kInt:
      return i_ != 0;
    case Kind::kText:
    case Kind::kHtml:
      return !s_.empty();
    case Kind::kList:
      return !list().empty();
    case Kind::kMap:
      return !map().empty();
    case Kind::kRecord:
      return true;
  }
  return false;
}

const Value* Value::Find(std::string_view key) const {
  if (kind_ != Kind::kMap) return nullptr;
  const auto& m = map();
  auto it = m.find(key);
  return it == m.end() ? nullptr : &it->second;
}

Value Value::Get(std::string_view key) const {
  if (kind_ == Kind::kMap) {
    const auto& m = map();
    auto it = m.find(key);
    // A missing key gives the same result as an entry that holds nothing; Find tells them apart by
    // returning null.
    if (it == m.end()) return {};
    Value v = it->second;
    return v;
  }
  if (kind_ == Kind::kRecord) {
    int i = type_->Find(key);
    if (i < 0) return {};
    Value v = type_->get(p_, static_cast<size_t>(i));
    return v;
  }
  return {};
}

}  // namespace platform::value

// A table's columns written once: each column's name beside the member of the record it
// fills, so that the select list, the scan targets, the insert and update statements and
// their arguments all come from one list, and a new column is one line in it.
//
//   constexpr Column<Tag> kTagColumns[] = {{"url", &Tag::URL}, {"tag", &Tag::Tag}};
//   static const std::string select = "SELECT id, " + SelectList(kTagColumns, "") + " FROM tag";
//   rows.Scan(Targets(kTagColumns, t, {&t.ID}));
//   db.Exec(ctx, "INSERT INTO tag (" + NameList(kTagColumns) + ") VALUES (" +
//                Placeholders(kTagColumns) + ")", Args(kTagColumns, t));
//
// The key column (an id the database makes) is kept out of the list and named where it is
// read or matched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/nullable_text.h"
#include "platform/sql/arg.h"

namespace platform::sql {

template <class T>
struct Column {
  std::string_view name;
  std::variant<int64_t T::*, std::string T::*, NullableText T::*, bool T::*> member;
  // False for a column the database computes (a generated column): it is read, and left
  // out of inserts and updates.
  bool written = true;
};

// "p.a, p.b, ..." with prefix "p." (or "" for bare names).
template <class T>
std::string SelectList(std::span<const Column<T>> columns, std::string_view prefix) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += ", ";
    out += prefix;
    out += c.name;
  }
  return out;
}

// "a, b, c", the names of an insert: the written columns.
template <class T>
std::string NameList(std::span<const Column<T>> columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!c.written) continue;
    if (!out.empty()) out += ", ";
    out += c.name;
  }
  return out;
}

// "?, ?, ?", one placeholder per written column.
template <class T>
std::string Placeholders(std::span<const Column<T>> columns) {
  std::string out;
  for (const auto& c : columns)
    if (c.written) out += out.empty() ? "?" : ", ?";
  return out;
}

// "a = ?, b = ?", the assignments of an update: the written columns.
template <class T>
std::string Assignments(std::span<const Column<T>> columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!c.written) continue;
    if (!out.empty()) out += ", ";
    out += c.name;
    out += " = ?";
  }
  return out;
}

// The scan targets of a row: `first` (the key and whatever the select names before the
// list), then one per column in list order.
template <class T>
std::vector<Target> Targets(std::span<const Column<T>> columns, T& row,
                            std::initializer_list<Target> first = {}) {
  std::vector<Target> out(first);
  out.reserve(first.size() + columns.size());
  for (const auto& c : columns)
    std::visit([&](auto member) { out.emplace_back(&(row.*member)); }, c.member);
  return out;
}

// The arguments of an insert or update in list order (the written columns), then `last`
// (the key of an update). Texts are views of row, which must outlive the call.
template <class T>
std::vector<Arg> Args(std::span<const Column<T>> columns, const T& row,
                      std::initializer_list<Arg> last = {}) {
  std::vector<Arg> out;
  out.reserve(columns.size() + last.size());
  for (const auto& c : columns)
    if (c.written) std::visit([&](auto member) { out.emplace_back(row.*member); }, c.member);
  for (const auto& a : last) out.push_back(a);
  return out;
}

}  // namespace platform::sql

// The named character references of HTML: every name browsers know, with its ";" and, for
// the legacy ones that also work without it, without. Generated (char_refs_table.cpp, by
// gen_char_refs.py).
#pragma once

#include <span>
#include <string_view>

namespace platform::templates {

struct NamedCharRef {
  std::string_view name;  // "amp;", "amp", "ensp;"
  std::string_view text;  // UTF-8
};

// Sorted by name, byte-wise.
std::span<const NamedCharRef> NamedCharRefs();

}  // namespace platform::templates

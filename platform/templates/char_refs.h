// Character references in attribute values, decoded as a browser decodes them.
//
// The engine reads the script, style or URL inside an attribute value after
// decoding it, so that onclick="x = &quot;...&quot;" is seen as the string it
// is. Every name browsers know decodes (the generated char_refs_table.h:
// &quot; &colon; &ensp; ...); an unknown name stays as it is. Without a ";"
// only the legacy names decode (&amp &lt &not ...), and only where no letter,
// digit or "=" follows.
#pragma once

#include <string>
#include <string_view>

namespace platform::templates {

// Appends s with its character references decoded to out. Returns true when s
// ends in a reference still open ("&", "&#", "&#x4", "&quo"), which the text
// after s could complete.
bool DecodeAttrCharRefs(std::string_view s, std::string& out);

}  // namespace platform::templates

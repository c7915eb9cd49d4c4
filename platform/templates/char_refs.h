// Character references in attribute values, decoded as a browser decodes them.
//
// The engine reads the script, style or URL inside an attribute value after
// decoding it, so that onclick="x = &quot;...&quot;" is seen as the string it
// is. Names that stand for ASCII characters are known (&quot; &lpar; &colon;
// ...); any other name with its ";" decodes to U+FFFD, which is no ASCII
// character either. Without a ";" only the names HTML still accepts that way
// (&amp &lt &gt &quot) decode, and only where no letter, digit or "=" follows.
#pragma once

#include <string>
#include <string_view>

namespace platform::templates {

// Appends s with its character references decoded to out. Returns true when s
// ends in a reference still open ("&", "&#", "&#x4", "&quo"), which the text
// after s could complete.
bool DecodeAttrCharRefs(std::string_view s, std::string& out);

}  // namespace platform::templates

// Text that an XML 1.0 document may carry.
//
// The template engine escapes "<", "&" and quotes; what it cannot do is turn
// bytes into characters XML allows. XmlText does that before a text reaches an
// XML template:
//
//   item.Title = platform::xml::XmlText(article.Title);
#pragma once

#include <string>
#include <string_view>

namespace platform::xml {

// s with every character XML 1.0 forbids dropped (controls other than tab,
// line feed and carriage return, U+FFFE and U+FFFF) and every byte that does
// not belong to well-formed UTF-8 (stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, cut sequences) replaced by U+FFFD.
// Everything else is kept byte for byte.
std::string XmlText(std::string_view s);

}  // namespace platform::xml

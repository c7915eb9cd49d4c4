// The parts of the HTML state machine that read the inside of attribute
// values other than scripts: URLs, srcset lists, srcdoc documents and the type
// of a script. Each takes the value's text with its character references
// already decoded (char_refs.h).
#pragma once

#include <string_view>

#include "platform/templates/html_context.h"

namespace platform::templates {

// A URL: blanks and control characters at the start keep it at its start, as
// browsers strip them; letters there may still become a scheme; "/" ends the
// scheme and "?" or "#" begin the query; tabs and line ends count nowhere, as
// browsers drop them. A scheme other than http, https, mailto and tel opens
// code or a document (UrlPart::kOpaque). A ":" right after a value that began
// the URL would let the value choose the scheme, and is refused.
HtmlContext AdvanceUrl(HtmlContext c, std::string_view s);

// The values of an SVG animation: every item after a ";" is a URL start.
HtmlContext AdvanceUrlList(HtmlContext c, std::string_view s);

// A srcset list: every candidate's URL is a URL start, after each comma.
HtmlContext AdvanceSrcset(HtmlContext c, std::string_view s);

// A srcdoc document: where its own markup stands (text, inside a tag, inside
// a script or style).
HtmlContext AdvanceSrcdoc(HtmlContext c, std::string_view s);

// True when a script of this type attribute is no script to browsers (a JSON
// type is read as script text: JSON is a part of its syntax).
bool IsDataScriptType(std::string_view type);

// True for the types whose text chooses where code comes from (importmap,
// speculationrules).
bool IsUrlScriptType(std::string_view type);

}  // namespace platform::templates

// The choice of an escaper per context, and printing a value with it.
#include "platform/templates/escape.h"

#include <charconv>

#include "platform/templates/escape_parts.h"

namespace platform::templates {
namespace {

using value::Value;
using Kind = Value::Kind;
using M = Escaper::Mode;

// Lists and srcset need their own modes because ";" or "," would start another item. A query needs
// no such variant: kUrlQuery encodes everything but unreserved characters, separators included.
M UrlMode(const HtmlContext& c) {
  const bool srcset = c.attr == Attr::kSrcset;
  if (c.attr == Attr::kUrlList) {
    if (c.url == UrlPart::kStart) return M::kListUrl;
    return c.url == UrlPart::kQuery ? M::kUrlQuery : M::kListPath;
  }
  switch (c.url) {
    case UrlPart::kStart:
      return srcset ? M::kSrcsetUrl : M::kUrlStart;
    // In both places a ":" in the value could still complete a scheme with what stands before it,
    // so a plain URL takes the mode that encodes it.
    case UrlPart::kScheme:
    case UrlPart::kAfterValue:
      return srcset ? M::kSrcsetPath : M::kUrlScheme;
    case UrlPart::kQuery:
      return M::kUrlQuery;
    case UrlPart::kDescriptor:
      return M::kSrcsetDesc;
    default:
      return srcset ? M::kSrcsetPath : M::kUrlPath;
  }
}

M ValueMode(const HtmlContext& c) {
  switch (c.attr) {
    case Attr::kUrl:
    case Attr::kSrcset:
    case Attr::kUrlList:
      return UrlMode(c);
    case Attr::kSrcdoc:
      return M::kSrcdoc;
    default:
      return M::kAttr;
  }
}

// The state decides before the attribute does: a script or style state gives a script or CSS mode
// even inside an attribute, and the delimiter kept in Escaper adds the attribute's escaping later.
// Only kAttr looks at which attribute it is.
M ModeFor(const HtmlContext& c) {
  switch (c.state) {
    case State::kText:
      return M::kHtml;
    case State::kRcdata:
      return M::kRcdata;
    case State::kTag:
    case State::kAttrName:
    case State::kAfterName:
      return M::kAttrName;
    case State::kAttr:
      return ValueMode(c);
    case State::kJs:
    case State::kScriptData:
      return M::kJsValue;
    case State::kJsDq:
    case State::kJsSq:
      return M::kJsString;
    case State::kJsTmpl:
      return M::kJsTmpl;
    case State::kJsRegexp:
      return M::kJsRegexp;
    case State::kCss:
      return M::kCss;
    default:
      return M::kDrop;  // comments; the refused places never print
  }
}

// Calls f with the plain text of v, without copying texts.
template <class F>
void WithText(const Value& v, F&& f) {
  // Hands f a view that may point into a local buffer or string, so f must use it before returning
  // and not keep it.
  switch (v.kind()) {
    case Kind::kText:
    case Kind::kHtml:
      f(v.text());
      return;
    case Kind::kNil:
      f(std::string_view());
      return;
    case Kind::kBool:
      f(v.as_bool() ? std::string_view("true") : std::string_view("false"));
      return;
    case Kind::kInt: {
      // A 64-bit integer takes at most 20 characters with its sign, so to_chars cannot run out of
      // room and its error code is not looked at.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      f(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
      return;
    }
    default: {
      std::string s;
      AppendText(s, v);
      f(std::string_view(s));
      return;
    }
  }
}

// Writes what write(o) gives, escaped for the attribute of e when there is one.
template <class F>
void MaybeInAttr(std::string& out, Escaper e, F&& write) {
  if (e.delim == Delim::kNone) {
    write(out);
  } else {
    // The language's text is the input of the attribute escaping: the script literal "x" ends up
    // as &#34;x&#34;.
    detail::InAttr(out, e.delim, write);
  }
}

}  // namespace

Escaper EscaperFor(const HtmlContext& c) {
  Escaper e;
  // A value that begins an unquoted attribute value writes a " before it, which the engine
  // closes where the value ends: an empty value is still a value then.
  const HtmlContext v = c.state == State::kBeforeValue ? ValueStart(c) : c;
  // Taken from c, not v: ValueStart has already moved v into the value, while the opening quote
  // depends on the place before it.
  e.opens_quote = c.state == State::kBeforeValue;
  e.after_lt = c.lead == 1 && c.element == Element::kScript;
  // kAdded means the quote is the one written by opens_quote, which is a double quote, so the
  // value is escaped for that.
  e.delim = v.delim == Delim::kAdded ? Delim::kDouble : v.delim;
  e.mode = ModeFor(v);
  return e;
}

void PrintText(std::string& out, std::string_view s, Escaper e) {
  // Written before the mode is looked at, so even an empty value leaves its opening quote.
  if (e.opens_quote) out.push_back('"');
  switch (e.mode) {
    case M::kHtml:
    // For plain text both modes agree. The difference lies in Print, which passes a kHtml value
    // unescaped in M::kHtml only.
    case M::kRcdata:
      EscapeHtml(out, s);
      return;
    case M::kAttr:
      detail::EscapeAttr(out, s, e.delim);
      return;
    case M::kAttrName:
      detail::EscapeAttrName(out, s);
      return;
    case M::kDrop:
      return;
    case M::kUrlStart:
    case M::kUrlScheme:
    case M::kUrlPath:
    case M::kUrlQuery:
    case M::kSrcsetUrl:
    case M::kSrcsetPath:
    case M::kSrcsetDesc:
    case M::kListUrl:
    case M::kListPath:
      detail::PrintUrl(out, s, e.mode, e.delim);
      return;
    case M::kSrcdoc:
      // Escaped twice, because the browser first undoes the attribute and then parses the result
      // as a document: a "<" becomes &lt; and then &amp;lt;.
      MaybeInAttr(out, e, [&](std::string& o) { EscapeHtml(o, s); });
      return;
    case M::kJsValue:
      MaybeInAttr(out, e, [&](std::string& o) {
        // The quotes are pushed inside the callback so that they pass through the attribute
        // escaping too and cannot end the attribute.
        o.push_back('"');
        EscapeJsText(o, s, JsText::kString);
        o.push_back('"');
      });
      return;
    case M::kJsString:
    case M::kJsTmpl:
    case M::kJsRegexp: {
      JsText where = e.mode == M::kJsString ? JsText::kString
                     : e.mode == M::kJsTmpl ? JsText::kTemplate
                                            : JsText::kRegexp;
      if (e.after_lt && s.starts_with('!')) {
        out.append("\\u0021");
        s.remove_prefix(1);
      }
      MaybeInAttr(out, e, [&](std::string& o) { EscapeJsText(o, s, where); });
      return;
    }
    case M::kCss:
      MaybeInAttr(out, e, [&](std::string& o) { detail::EscapeCss(o, s); });
      return;
  }
}

// Text goes straight to PrintText, which writes the opening quote itself. For other kinds the
// quote is written here and the flag cleared, since two of the paths below never reach PrintText
// and the third would write a second quote.
void Print(std::string& out, const Value& v, Escaper e) {
  if (v.kind() == Kind::kText) {
    PrintText(out, v.text(), e);
    return;
  }
  if (e.opens_quote) {
    out.push_back('"');
    e.opens_quote = false;
  }
  if (e.mode == M::kHtml && v.kind() == Kind::kHtml) {
    out.append(v.text());
    return;
  }
  // Text was handled above and gets its quotes in PrintText; here the integer 5 prints as a bare
  // 5, not as a string.
  if (e.mode == M::kJsValue) {
    // A script expression takes every kind as its own literal.
    MaybeInAttr(out, e, [&](std::string& o) { AppendJsValue(o, v); });
    return;
  }
  WithText(v, [&](std::string_view s) { PrintText(out, s, e); });
}

// Works by recursion through lists, maps and records. The result is for display and cannot be read
// back: a list of "a b" and "c" gives [a b c], and a nil before "b" gives [ b], because the
// separator is written even when an item prints nothing.
void AppendText(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::kNil:
      return;
    case Kind::kBool:
      out.append(v.as_bool() ? "true" : "false");
      return;
    case Kind::kInt: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.as_int());
      out.append(buf, r.ptr);
      return;
    }
    case Kind::kText:
    case Kind::kHtml:
      out.append(v.text());
      return;
    case Kind::kList: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v.list()) {
        if (!first) out.push_back(' ');
        first = false;
        AppendText(out, e);
      }
      out.push_back(']');
      return;
    }
    case Kind::kMap: {
      out.append("map[");
      bool first = true;
      for (const auto& [k, e] : v.map()) {
        if (!first) out.push_back(' ');
        first = false;
        out.append(k);
        out.push_back(':');
        AppendText(out, e);
      }
      out.push_back(']');
      return;
    }
    // Prints the field values alone, in the order of the record type's fields and without their
    // names.
    case Kind::kRecord: {
      const auto& t = v.record_type();
      out.push_back('{');
      for (size_t i = 0; i < t.field_count; ++i) {
        if (i > 0) out.push_back(' ');
        AppendText(out, t.get(v.record(), i));
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace platform::templates

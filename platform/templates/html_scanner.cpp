#include "platform/templates/html_scanner.h"

#include "platform/core/ascii.h"
#include "platform/templates/attr_value.h"
#include "platform/templates/char_refs.h"
#include "platform/templates/foreign.h"
#include "platform/templates/js_scanner.h"

namespace platform::templates {
namespace {

using ascii::IsHtmlSpace;

bool EndsName(char ch) { return IsHtmlSpace(ch) || ch == '>' || ch == '/'; }

bool IsRoot(Element e) { return e == Element::kForeignRoot || e == Element::kMathRoot; }

std::string_view RawTextEnd(Element e) {
  switch (e) {
    case Element::kScript:
      return "script";
    case Element::kStyle:
      return "style";
    case Element::kTitle:
      return "title";
    case Element::kTextarea:
      return "textarea";
    case Element::kNoscript:
      return "noscript";
    case Element::kIframe:
      return "iframe";
    case Element::kNoembed:
      return "noembed";
    case Element::kNoframes:
      return "noframes";
    case Element::kXmp:
      return "xmp";
    default:
      return "";
  }
}

// The position of "</name" (any letter case) that ends raw text in s from `from`, or npos. At
// the end of s the name may still go on in the text after: no end yet.
size_t FindEndTag(std::string_view s, size_t from, std::string_view name) {
  for (size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 1)) {
    if (ascii::EqualsIgnoreCase(s.substr(i + 2, name.size()), name)) {
      size_t after = i + 2 + name.size();
      if (after < s.size() && EndsName(s[after])) return i;
    }
  }
  return std::string_view::npos;
}

// How many bytes at the end of s begin a text that could still become "</name" and its end,
// or "<!--" when comment; 0 when none.
size_t LeadOf(std::string_view s, std::string_view name, bool& comment) {
  size_t lt = s.rfind('<');
  comment = false;
  if (lt == std::string_view::npos) return 0;
  std::string_view rest = s.substr(lt);
  if (rest.size() <= 3 && std::string_view("<!--").starts_with(rest)) {
    comment = rest.size() > 1;
    return rest.size();
  }
  if (rest.size() >= 2 && rest.size() <= 2 + name.size() && rest[1] == '/' &&
      ascii::EqualsIgnoreCase(rest.substr(2), name.substr(0, rest.size() - 2)))
    return rest.size();
  return 0;
}

// The text of a lead of context c: what the text before ended in.
std::string LeadText(const HtmlContext& c, std::string_view name) {
  if ((c.flags & kLeadComment) != 0) return std::string("<!--").substr(0, c.lead);
  std::string t = "</";
  t.append(name);
  return t.substr(0, c.lead);
}

// SVG animations set other attributes, href among them, to these attributes' values.
Attr AnimationAttr(std::string_view name) {
  using ascii::EqualsIgnoreCase;
  if (EqualsIgnoreCase(name, "values")) return Attr::kUrlList;
  return EqualsIgnoreCase(name, "to") || EqualsIgnoreCase(name, "from") ||
                 EqualsIgnoreCase(name, "by")
             ? Attr::kUrl
             : Attr::kNone;
}

// The position of needle (lower case) in s from `from`, in any letter case, or npos.
size_t FindIgnoreCase(std::string_view s, std::string_view needle, size_t from) {
  for (size_t i = s.find('<', from); i != std::string_view::npos; i = s.find('<', i + 1))
    if (ascii::StartsWithIgnoreCase(s.substr(i), needle)) return i;
  return std::string_view::npos;
}

HtmlContext Fail(HtmlContext c, Problem p) {
  c.state = State::kError;
  c.problem = p;
  return c;
}

class Scanner {
 public:
  Scanner(HtmlContext c, std::string_view s, std::string* out, size_t quiet)
      : c_(c), s_(s), out_(out), quiet_(quiet) {}

  HtmlContext Run() {
    while (i_ < s_.size() && c_.state != State::kError) Step();
    return c_;
  }

 private:
  void Step() {
    if (c_.delim != Delim::kNone) return Value();
    switch (c_.state) {
      case State::kText:
        return Text();
      case State::kTagName:
        return TagNameEnd();
      case State::kTag:
      case State::kAfterName:
        return Tag();
      case State::kAttrName:
        return AttrName();
      case State::kBeforeValue:
        return BeforeValue();
      case State::kHtmlCmt:
        return Comment();
      case State::kTagOpen:     // only at the end of a text; AdvanceText resumes it
      case State::kEndTagOpen:  // the same
      case State::kAttr:        // values of unquoted attributes begin in BeforeValue
      case State::kError:
        i_ = s_.size();
        return;
      default:
        return RawText();
    }
  }

  void Emit(size_t from, size_t to) {
    if (from < quiet_) from = quiet_;
    if (out_ != nullptr && to > from) out_->append(s_.substr(from, to - from));
  }
  void EmitTo(size_t to) {
    Emit(i_, to);
    i_ = to;
  }

  void Text() {
    size_t j = s_.find('<', i_);
    if (j == std::string_view::npos) return EmitTo(s_.size());
    EmitTo(j);
    if (InForeign(c_) && s_.substr(j).starts_with("<![CDATA[")) {
      // Text up to "]]>" in SVG and MathML, with no markup in it.
      size_t end = s_.find("]]>", j + 9);
      if (end == std::string_view::npos) return void(c_ = Fail(c_, Problem::kSplitCdata));
      return EmitTo(end + 3);
    }
    if (s_.substr(j, 4) == "<!--") {
      // A comment is dropped from the page, but the text before showed its "<!" already.
      if (j < quiet_) return void(c_ = Fail(c_, Problem::kSplitComment));
      c_.state = State::kHtmlCmt;
      i_ = j + 4;
      return;
    }
    if (std::string_view rest = s_.substr(j);
        rest.size() < 4 && rest.size() > 1 && std::string_view("<!--").starts_with(rest)) {
      // "<!" or "<!-" that the text after may make a comment.
      c_.lead = static_cast<uint8_t>(rest.size());
      c_.flags |= kLeadComment;
      return EmitTo(s_.size());
    }
    size_t k = j + 1;
    bool end_tag = k < s_.size() && s_[k] == '/';
    if (end_tag) ++k;
    if (k == s_.size()) {
      c_.state = end_tag ? State::kEndTagOpen : State::kTagOpen;
      return EmitTo(k);
    }
    if (!ascii::IsAlpha(s_[k])) return EmitTo(j + 1);
    size_t e = k;
    while (e < s_.size() && !EndsName(s_[e])) ++e;
    EmitTo(e);
    c_.state = e == s_.size() ? State::kTagName : State::kTag;
    StartTag(s_.substr(k, e - k), end_tag);
  }

  // The name of the tag just opened; in kTagName it may still go on.
  void StartTag(std::string_view name, bool end_tag) {
    if (end_tag) {
      c_.element = ForeignEndTag(c_, name);
    } else {
      c_.element = InForeign(c_) ? ForeignStartTag(c_, name) : ElementOfHtml(name);
    }
  }

  // A tag name that ended the text before: it must end here.
  void TagNameEnd() {
    if (!EndsName(s_[i_])) {
      c_ = Fail(c_, Problem::kNameFromValue);
      return;
    }
    c_.state = State::kTag;
  }

  void Comment() {
    size_t j = s_.find("-->", i_);
    if (j == std::string_view::npos) {
      i_ = s_.size();
      return;
    }
    i_ = j + 3;
    c_.state = State::kText;
  }

  void CloseTag(bool self_closing) {
    HtmlContext r;
    r.foreign = c_.foreign;
    r.nest = c_.nest;
    switch (c_.element) {
      case Element::kScript:
        r.state = (c_.flags & kDataScript) != 0 ? State::kScriptData : State::kJs;
        r.element = c_.element;
        r.flags = static_cast<uint32_t>((c_.flags & kUrlScript) | kLineStart);
        break;
      case Element::kStyle:
        r.state = State::kCss;
        r.element = c_.element;
        break;
      case Element::kTitle:
      case Element::kTextarea:
      case Element::kNoscript:
      case Element::kIframe:
      case Element::kNoembed:
      case Element::kNoframes:
      case Element::kXmp:
      case Element::kPlaintext:
        r.state = State::kRcdata;
        r.element = c_.element;
        break;
      default:
        ForeignAfterTag(r, c_.element, self_closing);
        break;
    }
    c_ = r;
  }

  void Tag() {
    const char ch = s_[i_];
    if (IsHtmlSpace(ch)) {
      c_.flags &= ~kNameFromValue;
      return EmitTo(i_ + 1);
    }
    if (ch == '>') {
      EmitTo(i_ + 1);
      return CloseTag(false);
    }
    if (ch == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '>') {
      EmitTo(i_ + 2);
      // "/>" closes an element only in SVG and MathML; <script/> opens a script.
      bool foreign = InForeign(c_) || IsRoot(c_.element);
      return CloseTag(foreign);
    }
    if (ch == '/') return EmitTo(i_ + 1);
    if (ch == '=' && c_.state == State::kAfterName) {
      c_.state = State::kBeforeValue;
      c_.flags &= ~kNameFromValue;
      return EmitTo(i_ + 1);
    }
    if ((c_.flags & kNameFromValue) != 0) {
      c_ = Fail(c_, Problem::kNameFromValue);
      return;
    }
    size_t e = i_ + 1;
    while (e < s_.size() && !EndsName(s_[e]) && s_[e] != '=') ++e;
    std::string_view name = s_.substr(i_, e - i_);
    c_.attr = AttrKindOf(name, c_.element);
    if (c_.attr == Attr::kNone && (InForeign(c_) || IsRoot(c_.element)))
      c_.attr = AnimationAttr(name);  // <animate attributeName="href" to="...">
    if (c_.attr == Attr::kScriptType) {
      // Of two types only the first counts, as of any attribute.
      if ((c_.flags & kScriptTypeSeen) != 0) c_.attr = Attr::kNone;
      c_.flags |= kScriptTypeSeen;
    }
    if (c_.element == Element::kMeta && ascii::EqualsIgnoreCase(name, "http-equiv")) {
      if ((c_.flags & kMetaContentSet) != 0) {
        c_ = Fail(c_, Problem::kHttpEquivAfterContent);
        return;
      }
      c_.flags |= kMetaHttpEquiv;
    }
    c_.state = e < s_.size() ? State::kAfterName : State::kAttrName;
    EmitTo(e);
  }

  // A name left open by the text before: it must not go on here.
  void AttrName() {
    if (!EndsName(s_[i_]) && s_[i_] != '=') {
      c_ = Fail(c_, Problem::kNameFromValue);
      return;
    }
    c_.state = State::kAfterName;
  }

  void BeforeValue() {
    const char ch = s_[i_];
    if (IsHtmlSpace(ch)) return EmitTo(i_ + 1);
    if (ch == '>') {
      EmitTo(i_ + 1);
      return CloseTag(false);
    }
    if (ch == '"' || ch == '\'') {
      EmitTo(i_ + 1);
      return EnterValue(ch == '"' ? Delim::kDouble : Delim::kSingle);
    }
    EnterValue(Delim::kSpace);
  }

  void EnterValue(Delim d) {
    c_ = platform::templates::EnterValue(c_, d);
    value_start_ = i_;
  }

  void LeaveValue() {
    c_.state = State::kTag;
    c_.delim = Delim::kNone;
    c_.attr = Attr::kNone;
    c_.url = UrlPart::kNone;
    c_.slash = JsSlash::kRegexp;
    c_.substitution = c_.braces = c_.parens = c_.paren_keywords = 0;
    c_.after_keyword = false;
    c_.inner = Inner::kText;
    c_.flags &= ~(kRegexpClass | kAmpPending | kNameFromValue | kBackslashPending | kDollarPending |
                  kAfterDot | kInnerStyle | kScriptEscaped);
  }

  // The inside of an attribute value, up to its delimiter.
  void Value() {
    size_t end = c_.delim == Delim::kDouble   ? s_.find('"', i_)
                 : c_.delim == Delim::kSingle ? s_.find('\'', i_)
                                              : s_.find_first_of(" \t\n\r\f>", i_);
    size_t stop = end == std::string_view::npos ? s_.size() : end;
    if (c_.attr == Attr::kScriptType &&
        (value_start_ == std::string_view::npos || end == std::string_view::npos)) {
      c_ = Fail(c_, Problem::kSplitScriptType);  // the type is judged whole
      return;
    }
    ValueContent(s_.substr(i_, stop - i_));
    if (c_.delim == Delim::kAdded) {
      EmitQuoted(stop);
    } else {
      EmitTo(stop);
    }
    if (end == std::string_view::npos || c_.state == State::kError) return;
    if (c_.delim == Delim::kAdded && out_ != nullptr) out_->push_back('"');
    if (c_.delim == Delim::kDouble || c_.delim == Delim::kSingle) EmitTo(i_ + 1);
    LeaveValue();
  }

  // The rest of an unquoted value that the engine quoted: its " as a reference.
  void EmitQuoted(size_t to) {
    for (size_t q = s_.find('"', i_); q < to; q = s_.find('"', i_)) {
      EmitTo(q);
      if (out_ != nullptr && q >= quiet_) out_->append("&#34;");
      i_ = q + 1;
    }
    EmitTo(to);
  }

  void ValueContent(std::string_view v) {
    if (v.empty() || c_.attr == Attr::kNone) return;
    if ((c_.flags & kAmpPending) != 0 && (ascii::IsAlnum(v[0]) || v[0] == '#' || v[0] == ';')) {
      c_ = Fail(c_, Problem::kSplitReference);  // "&" before a branch, "quot;" in it
      return;
    }
    std::string decoded;
    bool pending = DecodeAttrCharRefs(v, decoded);
    c_.flags = static_cast<uint8_t>(pending ? c_.flags | kAmpPending : c_.flags & ~kAmpPending);
    c_.flags &= ~kNameFromValue;
    switch (c_.attr) {
      case Attr::kScript:
        c_ = AdvanceJs(c_, decoded);
        break;
      case Attr::kUrl:
        c_ = AdvanceUrl(c_, decoded);
        break;
      case Attr::kSrcset:
        c_ = AdvanceSrcset(c_, decoded);
        break;
      case Attr::kUrlList:
        c_ = AdvanceUrlList(c_, decoded);
        break;
      case Attr::kSrcdoc:
        c_ = AdvanceSrcdoc(c_, decoded);
        break;
      case Attr::kScriptType:
        if (IsUrlScriptType(decoded)) {
          c_.flags |= kUrlScript | kDataScript;
        } else if (IsDataScriptType(decoded)) {
          c_.flags |= kDataScript;
        }
        break;
      default:
        break;
    }
  }

  // The text of script, style, title or textarea: it ends only at its end tag. What the
  // text ends in that could begin the end tag or "<!--" waits for the text after.
  void RawText() {
    if (c_.element == Element::kPlaintext) return EmitTo(s_.size());  // to the end of the page
    std::string_view name = RawTextEnd(c_.element);
    size_t j = FindEndTag(s_, i_, name);
    size_t stop = j == std::string_view::npos ? s_.size() : j;
    std::string_view text = s_.substr(i_, stop - i_);
    bool comment = false;
    size_t lead = j == std::string_view::npos ? LeadOf(text, name, comment) : 0;
    std::string_view body = text.substr(0, text.size() - lead);
    if (c_.element == Element::kScript) ScriptComments(body);
    if (IsJs(c_.state)) c_ = AdvanceJs(c_, body);
    if (c_.state == State::kError) return;
    EmitTo(stop);
    c_.lead = static_cast<uint8_t>(lead);
    c_.flags = static_cast<uint32_t>(comment ? c_.flags | kLeadComment : c_.flags & ~kLeadComment);
    if (j == std::string_view::npos) return;
    EmitTo(j + 2 + name.size());
    HtmlContext r;
    r.state = State::kTag;
    r.foreign = c_.foreign;
    r.nest = c_.nest;
    c_ = r;
  }

  // "<!--" in script text: until "-->" a "<script" would keep the script from ending at
  // its "</script>", and is refused.
  void ScriptComments(std::string_view body) {
    for (size_t i = 0; i < body.size();) {
      if ((c_.flags & kScriptEscaped) == 0) {
        size_t open = body.find("<!--", i);
        if (open == std::string_view::npos) return;
        c_.flags |= kScriptEscaped;
        i = open + 2;  // "<!-->" ends at once
        continue;
      }
      size_t close = body.find("-->", i);
      size_t script = FindIgnoreCase(body.substr(0, close), "<script", i);
      if (script != std::string_view::npos) {
        c_ = Fail(c_, Problem::kScriptInComment);
        return;
      }
      if (close == std::string_view::npos) return;
      c_.flags &= ~kScriptEscaped;
      i = close + 3;
    }
  }

  HtmlContext c_;
  std::string_view s_;
  std::string* out_;
  size_t quiet_;  // bytes at the start that were copied out before
  size_t i_ = 0;
  size_t value_start_ = std::string_view::npos;  // where the open value began in s_
};

}  // namespace

HtmlContext AdvanceText(HtmlContext c, std::string_view text, std::string* out) {
  std::string lead;
  if (c.state == State::kTagOpen || c.state == State::kEndTagOpen) {
    // A "<" ended the text before; read it again with this text.
    lead = c.state == State::kTagOpen ? "<" : "</";
    c.state = State::kText;
  } else if (c.lead != 0) {
    lead = c.state == State::kText ? std::string("<!-").substr(0, c.lead)
                                   : LeadText(c, RawTextEnd(c.element));
    c.lead = 0;
    c.flags &= ~kLeadComment;
  }
  if (lead.empty()) return Scanner(c, text, out, 0).Run();
  std::string joined = lead;
  joined.append(text);
  return Scanner(c, joined, out, lead.size()).Run();
}

}  // namespace platform::templates

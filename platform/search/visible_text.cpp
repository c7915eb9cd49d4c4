/*
 * Parses the HTML into a gumbo tree and walks it depth first, appending the text to a single
 * string. That string is also the only state of the white space rule: its last byte tells whether
 * a blank is already there, so runs collapse even across node borders. Hidden elements drop their
 * whole subtree, block elements ask for a blank on both sides, and inline ones add nothing.
 */
#include "platform/search/visible_text.h"

#include <gumbo.h>

#include "platform/core/ascii.h"

namespace platform::search {
namespace {

// Elements whose content is never shown as text.
bool Hidden(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_HEAD:
      return true;
    default:
      return false;
  }
}

// Elements that run inside a line of text: no break around them, so that
// "шаб<b>лон</b>" stays one word.
bool Inline(GumboTag tag) {
  // Whatever is not listed counts as a block, so br, table cells and unknown tags separate words.
  switch (tag) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Appends text with each run of white space as one blank, none at the start.
void AppendText(std::string& out, std::string_view text) {
  // "  a \n\t b  " becomes "a b " here; VisibleText removes the last blank.
  for (char c : text) {
    if (ascii::IsHtmlSpace(c) || c == '\v') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
}

void Break(std::string& out) {
  if (!out.empty() && out.back() != ' ') out += ' ';
}

void Walk(const GumboNode* node, std::string& out) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
      AppendText(out, node->v.text.text);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
    case GUMBO_NODE_DOCUMENT: {
      // The node's data is a union, so the type decides which member holds the children; a
      // template node uses the element member.
      const GumboVector& children =
          node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
      const bool element = node->type != GUMBO_NODE_DOCUMENT;
      // Returning before Break means a hidden element separates nothing: "a<script></script>b"
      // gives "ab".
      if (element && Hidden(node->v.element.tag)) return;
      const bool block = element && !Inline(node->v.element.tag);
      if (block) Break(out);
      for (unsigned i = 0; i < children.length; ++i)
        Walk(static_cast<const GumboNode*>(children.data[i]), out);
      if (block) Break(out);
      return;
    }
    case GUMBO_NODE_COMMENT:
      return;
  }
}

}  // namespace

std::string VisibleText(std::string_view html) {
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::string out;
  Walk(parsed->document, out);
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  // One pop_back is enough, because neither AppendText nor Break adds a blank after a blank.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace platform::search

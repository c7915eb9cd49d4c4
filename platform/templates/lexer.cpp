/*
 * Cuts template source into text items and action items in one forward pass. Run alternates
 * between the two: it takes the text up to the next "{{", then LexAction collects tokens until the
 * closing delimiter, with LexToken choosing a reader by the first byte or two. The readers share
 * one cursor, so each must leave it just past what it consumed. A trim marker at the end of an
 * action is carried over to the text that follows. The first syntax error stops the pass.
 */
#include "platform/templates/lexer.h"

#include <utility>

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"

namespace platform::templates::lex {
namespace {

using ascii::IsDigit;

// The blanks between the words of an action (no form feed, unlike HTML's).
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsIdentStart(char c) {
  // Bytes from 0x80 up count as letters, so UTF-8 names pass whole without being decoded. The cast
  // matters where char is signed: such bytes would otherwise compare as negative.
  return ascii::IsAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

// Splits the source into text and actions, applying trim markers and dropping comments.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  bool Run(std::vector<Item>* items, SyntaxError* err) {
    bool trim_next = false;
    while (true) {
      size_t j = s_.find("{{", pos_);
      std::string_view text =
          s_.substr(pos_, j == std::string_view::npos ? s_.size() - pos_ : j - pos_);
      // Taken before the text is counted, so the item keeps the line its text starts on, even if
      // trimming then drops leading newlines.
      int text_line = line_;
      CountLines(text);
      if (trim_next) {
        while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
      }
      if (j == std::string_view::npos) {
        AddText(items, text, text_line);
        return true;
      }
      pos_ = j + 2;
      // The dash trims only with white space after it: "{{- 3}}" trims and yields 3, while
      // "{{-3}}" is the number -3. The white space itself is left for LexAction.
      bool trim_left = pos_ + 1 < s_.size() && s_[pos_] == '-' && IsSpace(s_[pos_ + 1]);
      if (trim_left) {
        while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
        ++pos_;
      }
      AddText(items, text, text_line);
      Item action;
      action.line = line_;
      if (!LexAction(&action, &trim_next, err)) return false;
      // A line of -1 marks a comment: it adds no item, though its trim flag still applies to the
      // next text.
      if (action.line != -1) items->push_back(std::move(action));
    }
  }

 private:
  void CountLines(std::string_view t) {
    for (char c : t)
      if (c == '\n') ++line_;
  }
  static void AddText(std::vector<Item>* items, std::string_view text, int line) {
    // Text emptied by trimming, or none between two adjacent actions, adds no item.
    if (text.empty()) return;
    Item it;
    it.is_text = true;
    it.line = line;
    it.text = std::string(text);
    items->push_back(std::move(it));
  }
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) {
      if (s_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }
  // At "}}" or " -}}"; sets trim and moves past it.
  bool AtClose(bool* trim) {
    if (s_.compare(pos_, 2, "}}") == 0) {
      pos_ += 2;
      *trim = false;
      return true;
    }
    return false;
  }

  // Reads one action, from just after its "{{" to just after its "}}". An action with nothing in
  // it, such as "{{ }}", succeeds with no tokens; the parser rejects it.
  bool LexAction(Item* action, bool* trim_next, SyntaxError* err) {
    int start_line = line_;
    size_t save = pos_;
    SkipSpace();
    if (s_.compare(pos_, 2, "/*") == 0) {
      size_t end = s_.find("*/", pos_ + 2);
      if (end == std::string_view::npos) {
        *err = {start_line, "unclosed comment"};
        return false;
      }
      CountLines(s_.substr(pos_, end - pos_));
      pos_ = end + 2;
      size_t before_space = pos_;
      SkipSpace();
      bool trim = false;
      if (pos_ > before_space && s_.compare(pos_, 3, "-}}") == 0) {
        trim = true;
        pos_ += 3;
      } else if (!AtClose(&trim)) {
        *err = {start_line, "comment ends before closing delimiter"};
        return false;
      }
      *trim_next = trim;
      action->line = -1;  // nothing to keep
      return true;
    }
    pos_ = save;
    while (true) {
      size_t before = pos_;
      SkipSpace();
      bool spaced = pos_ > before;
      if (pos_ >= s_.size()) {
        *err = {start_line, "unclosed action"};
        return false;
      }
      // Must come before LexToken, which would reject this dash as punctuation. Without the space,
      // as in "{{x-}}", it does so.
      if (spaced && s_.compare(pos_, 3, "-}}") == 0) {
        pos_ += 3;
        *trim_next = true;
        return true;
      }
      // Tested only between tokens, so a "}}" within a quoted or raw string does not close the
      // action.
      if (s_.compare(pos_, 2, "}}") == 0) {
        pos_ += 2;
        *trim_next = false;
        return true;
      }
      Token t;
      t.spaced = spaced;
      if (!LexToken(&t, err)) return false;
      action->toks.push_back(std::move(t));
    }
  }

  bool LexToken(Token* t, SyntaxError* err) {
    const char c = s_[pos_];
    const char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    if (c == '.' && !IsDigit(next)) return LexField(t, err);
    if (c == '$') {
      LexName(Token::Kind::kVar, t);
      return true;
    }
    if (IsIdentStart(c)) {
      LexName(Token::Kind::kIdent, t);
      return true;
    }
    if (IsDigit(c) || ((c == '-' || c == '+') && IsDigit(next))) return LexNumber(t, err);
    if (c == '"') return LexQuoted(t, err);
    if (c == '`') return LexRaw(t, err);
    return LexPunct(t, err);
  }

  // "." alone, or a chain of fields: .Title, .Author.Name.
  bool LexField(Token* t, SyntaxError* err) {
    t->kind = Token::Kind::kField;
    ++pos_;
    while (true) {
      size_t b = pos_;
      while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
      if (pos_ == b) {
        if (!t->fields.empty()) {
          *err = {line_, "bad field name"};
          return false;
        }
        return true;
      }
      t->fields.emplace_back(s_.substr(b, pos_ - b));
      // Another dot continues the chain only when a name starts after it. For ".A.B" the first
      // pass stores A and steps over the second dot, and the next stores B; in ".A." the last dot
      // is left to become a token of its own.
      if (pos_ + 1 >= s_.size() || s_[pos_] != '.' || !IsIdentStart(s_[pos_ + 1])) return true;
      ++pos_;
    }
  }

  // A variable ("$", "$x") or an identifier: the name runs to the first byte that is not
  // part of one; a variable's first byte is its "$".
  void LexName(Token::Kind kind, Token* t) {
    t->kind = kind;
    size_t b = pos_++;
    while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
    t->text = std::string(s_.substr(b, pos_ - b));
  }

  // A decimal integer with an optional sign; what runs on as a word (1.5, 0x10, 12ab) is
  // an error.
  bool LexNumber(Token* t, SyntaxError* err) {
    t->kind = Token::Kind::kNumber;
    size_t b = pos_++;
    while (pos_ < s_.size() && (IsIdentChar(s_[pos_]) || s_[pos_] == '.')) ++pos_;
    std::string_view num = s_.substr(b, pos_ - b);
    auto n = ParseInt(num);
    if (!n.ok()) {
      *err = {line_, "bad number syntax: " + std::string(num)};
      return false;
    }
    t->number = *n;
    return true;
  }

  // `raw text`, which may span lines.
  bool LexRaw(Token* t, SyntaxError* err) {
    size_t end = s_.find('`', pos_ + 1);
    if (end == std::string_view::npos) {
      *err = {line_, "unterminated raw quoted string"};
      return false;
    }
    t->kind = Token::Kind::kString;
    t->text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
    // Tokens carry no line, but later items and errors need the count to include the newlines of a
    // raw string.
    CountLines(t->text);
    pos_ = end + 1;
    return true;
  }

  // := = | ( ) and ",".
  bool LexPunct(Token* t, SyntaxError* err) {
    using K = Token::Kind;
    const char c = s_[pos_++];
    switch (c) {
      case ':':
        if (pos_ < s_.size() && s_[pos_] == '=') {
          ++pos_;
          t->kind = K::kDeclare;
          return true;
        }
        break;
      case '=':
        t->kind = K::kAssign;
        return true;
      case '|':
        t->kind = K::kPipe;
        return true;
      case '(':
        t->kind = K::kLParen;
        return true;
      case ')':
        t->kind = K::kRParen;
        return true;
      case ',':
        t->kind = K::kComma;
        return true;
      default:
        break;
    }
    *err = {line_, std::string("unexpected \"") + c + "\" in action"};
    return false;
  }

  bool LexQuoted(Token* t, SyntaxError* err) {
    t->kind = Token::Kind::kString;
    ++pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      // A newline ends the string as unterminated, so a quoted string stays on one line and needs
      // no line counting.
      if (c == '\n') break;
      if (c != '\\') {
        t->text.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) break;
      char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
          t->text.push_back(e);
          break;
        case 'n':
          t->text.push_back('\n');
          break;
        case 't':
          t->text.push_back('\t');
          break;
        case 'r':
          t->text.push_back('\r');
          break;
        default:
          *err = {line_, std::string("invalid escape \\") + e + " in quoted string"};
          return false;
      }
    }
    *err = {line_, "unterminated quoted string"};
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

// On failure items keeps whatever was read before the error. Strings are copied out of s, so the
// items do not depend on it afterwards.
bool Lex(std::string_view s, std::vector<Item>* items, SyntaxError* err) {
  return Lexer(s).Run(items, err);
}

}  // namespace platform::templates::lex

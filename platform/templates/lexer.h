// The lexer of templates: splits a template's source into texts and actions,
// with their tokens, applying trim markers and dropping comments. Internal to
// platform/templates (parser.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::templates::lex {

struct Token {
  enum class Kind : uint8_t {
    kIdent,
    kField,
    kVar,
    kString,
    kNumber,
    kDeclare,
    kAssign,
    kPipe,
    kLParen,
    kRParen,
    kComma,
  };
  Kind kind;
  bool spaced = false;              // white space before it
  std::string text;                 // identifier, variable name ("$x"), string value, number
  std::vector<std::string> fields;  // kField: the chain; empty for "."
  int64_t number = 0;
};

struct Item {
  bool is_text = false;
  int line = 0;
  std::string text;
  std::vector<Token> toks;
};

struct SyntaxError {
  int line;
  std::string what;
};

// Splits s into items; false with err set on a syntax error.
bool Lex(std::string_view s, std::vector<Item>* items, SyntaxError* err);

}  // namespace platform::templates::lex

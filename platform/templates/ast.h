// The parse tree of a template, as the parser gives it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace platform::templates::ast {

// The functions that come with the engine; kUser is one registered with AddFunc.
enum class Builtin : uint8_t {
  kAnd,
  kOr,
  kNot,
  kEq,
  kNe,
  kLt,
  kLe,
  kGt,
  kGe,
  kLen,
  kIndex,
  kPrint,
  kPrintf,
  kUrlquery,
  kEmbed,
  kUser,
};

struct Pipe;

// One argument or the head of a command.
struct Operand {
  enum class Kind : uint8_t {
    kDot,      // . and .a.b (fields apply to the current value)
    kVar,      // $ or $x, with fields
    kLiteral,  // text, integer, flag
    kFunc,     // a function by name; with fields only as a lone command (now.Year)
    kPipe,     // ( pipeline ), with fields
  };
  Kind kind = Kind::kDot;
  int var = 0;  // the frame slot of kVar
  Builtin builtin = Builtin::kUser;
  int func = -1;     // the index of a user function
  std::string name;  // the function's name, for messages
  value::Value literal;
  std::unique_ptr<Pipe> pipe;
  std::vector<std::string> fields;
  // The record type last seen for a single field, with the field's position
  // (see FieldCache). Renders share it, so it is one atomic word.
  struct FieldCache {
    mutable std::atomic<uintptr_t> word{0};
    FieldCache() = default;
    FieldCache(const FieldCache&) {}
    FieldCache& operator=(const FieldCache&) { return *this; }
  } field_cache;
};

struct Command {
  std::vector<Operand> args;  // args[0] is the function or the value
};

struct Pipe {
  int line = 0;
  std::vector<int> decl;  // variable slots declared (or assigned) by the pipeline
  bool assign = false;    // "=" rather than ":="
  std::vector<Command> cmds;
};

struct Node {
  enum class Kind : uint8_t { kText, kAction, kIf, kRange, kWith, kTemplate };
  Kind kind = Kind::kText;
  int line = 0;
  std::string text;             // kText; the included name for kTemplate
  std::unique_ptr<Pipe> pipe;   // may be null for kTemplate
  std::vector<Node> body, alt;  // alt: the else branch ("else if" nests an kIf)
};

// One named template: a file's own or one defined inside a file.
struct Tree {
  std::string name;
  std::string file;  // the name of the file it came from
  std::vector<Node> root;
  int frame_size = 1;       // variable slots, slot 0 being $
  bool from_block = false;  // a block's default, which never replaces a definition
};

}  // namespace platform::templates::ast

// Runs compiled templates: one Exec per render.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/templates/func.h"
#include "platform/templates/program.h"
#include "platform/value/value.h"

namespace platform::templates {

class Exec {
 public:
  // root: the data of the render ($); page: what embed shows (null outside a layout).
  Exec(std::string& out, const value::Value& root, const Variant* page, std::span<const Func> funcs)
      : out_(&out), root_(root), page_(page), funcs_(funcs) {}

  Status Run(const Variant& v);

 private:
  // Where an evaluated value is: p points either at v or at a value that
  // stays alive for the whole render (the data, a literal, or keep_). v never
  // holds a value that owns data, so copying it costs no reference counting.
  struct Slot {
    const value::Value* p = &kNil;
    value::Value v;
  };
  struct Frame {
    Slot* vars;
    const Variant* v;
  };
  static const value::Value kNil;

  void Set(Slot& s, value::Value x);
  static void Ref(Slot& s, const value::Value* r);
  Error Fail(const Frame& f, int line, const std::string& what) const;

  Status RunVariant(const Variant& v, const value::Value* dot);
  Status RunList(const std::vector<CNode>& nodes, Frame& f, const value::Value* dot);
  Status RunRange(const CNode& n, Frame& f, const value::Value* dot);
  // Runs the page where the layout calls embed.
  Status Embed();
  Status EvalPipe(const ast::Pipe& p, Frame& f, const value::Value* dot, Slot& res);
  Status EvalCmd(const ast::Command& c, Frame& f, const value::Value* dot, const Slot* piped,
                 Slot& res, int line);
  Status EvalArg(const ast::Operand& op, Frame& f, const value::Value* dot, Slot& res, int line);
  Status Call(const ast::Operand& fn, std::span<const ast::Operand> args, Frame& f,
              const value::Value* dot, const Slot* piped, Slot& res, int line);
  Status Fields(const std::vector<std::string>& fields, const Frame& f, Slot& res, int line);

  std::string* out_;
  const value::Value& root_;
  const Variant* page_;
  std::span<const Func> funcs_;
  std::vector<std::unique_ptr<value::Value>> keep_;
  int depth_ = 0;
};

}  // namespace platform::templates

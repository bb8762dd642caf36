// An assembler for the interpreter's bytecode, in the disassembler's syntax, so tests and tools can
// write interpreted code. One instruction per line; "name:" binds a label; ';' starts a comment.
//
//   push.i 5            push.d 1.5     push.l 7    push.b true   push.e -3   push.s "text"
//   push.v self.x       push.v global.score[]      push.v stack.x        (scope from the stack)
//   push.l.v local.i    push.g.v global.g          push.b.v room_speed   (built-in by table name)
//   pop.v.i self.x      pop.i.v local.k            popz.v      dup.v 0    conv.i.v
//   add.i.d             ; type 1 (the right operand) first, then type 2 (the left)
//   add.v.v 1           ; a trailing number is the mode (bits 8-11)
//   set.d.d eq          ; lt le eq ne ge gt, jlt jgt jle jge in jeq jne seq sne, or a number
//   call.i name 2       call.v 1       b label   bt label   bf label
//   pushenv label       pushenv.v label (struct value)   popenv label   popenv break
//   ret.v   ret.e   exit.i   chkindex pushaf popaf pushac setowner isstaticok setstatic break
//   .locals 3           .args 2 [flags]
//
// Scopes: self other all noone global builtin local stack static arg, or a number (object index
// or instance id). Variables of one assembler share one VARI table: names are its keys.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wadbuild/chunks.h"

namespace wadbuild {

class Assembler {
 public:
  explicit Assembler(WadBuilder& builder) : builder_(builder) {}
  // Throws BuildError naming the line for anything it cannot read.
  CodeEntryDesc assemble(const std::string& name, const std::string& source);
  // The VARI entries of every variable used so far.
  std::vector<VariableDesc> variables() const;
  int32_t variableCount() const { return next_; }

 private:
  uint32_t variableId(const std::string& name, int32_t scope);
  WadBuilder& builder_;
  std::map<std::string, VariableDesc> vars_;
  std::vector<std::string> order_;
  int32_t next_ = 0;
};

}  // namespace wadbuild

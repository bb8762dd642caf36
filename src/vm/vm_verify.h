// The preparer's stack check: an abstract run of the code that knows, for every instruction, what
// kinds of entries lie on the stack when it starts. The stack itself carries no types, so without
// this a crafted instruction stream could read an integer as a string pointer or free a with-frame
// slot as a value.
//
// Entries are told apart by what the handlers do with their bytes: 4-byte and 8-byte numbers (any
// number type of that size reads safely as any other), strings (a pointer the entry owns), values
// (16 bytes that may own a reference) and with-statement frames (only pushenv makes them, only
// popenv takes them). Layouts are shared lists (a node and its parent), so each instruction keeps
// one number for its whole stack and two paths meet only when their numbers are equal.
#pragma once

#include <cstdint>
#include <vector>

namespace vm {

enum SlotClass : uint8_t { SC_RAW4 = 0, SC_RAW8 = 1, SC_STRING = 2, SC_VALUE = 3, SC_WITH = 4 };

struct StackNode {
  int32_t parent;  // -1 for the empty stack (node 0)
  uint8_t cls;
};

// Per instruction flags.
constexpr uint8_t kScopeNineChecked = 1;  // a scope of -9 taken from the stack has its value below
constexpr uint8_t kScopeTenChecked = 2;   // a scope of -10 taken from the stack has its two values

// The layout of an instruction no path reaches with a stack it can run on.
constexpr int32_t kDead = -2;

struct StackLayouts {
  std::vector<StackNode> nodes;
  std::vector<int32_t> at;  // per instruction (and the code's end): the layout it starts with
  std::vector<uint8_t> flags;
  // Per instruction: the entries at the top of its stack that are its own once it has started.
  std::vector<int32_t> taken;
  int32_t badOffset = -1;
  const char* why = nullptr;
};

// The stack classes of a type code, or -1 for a type that takes no room.
int ClassOfType(int type);

// The type an arithmetic, logic or comparison instruction leaves (a type code), -2 when it leaves
// nothing and takes nothing, -1 when its typed operands are always refused (vm_arith.cpp).
int VM_ArithResultType(uint32_t word);

// Runs the check over prepared code: starts[k] is the byte offset of instruction k (count of
// them, plus the code's end at starts[count]). tryHookId is the built-in id of the try hook (-1
// when none). False with badOffset and why set when the code is refused.
bool VerifyStackTypes(const uint8_t* code, int32_t length, const int32_t* wordIndex, const int32_t* starts,
                      int32_t count, int32_t tryHookId, StackLayouts* out);

}  // namespace vm

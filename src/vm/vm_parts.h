// What the interpreter's files share: the stack block's helpers, the prepared block, variable
// references, and each instruction family's handlers (one file per family beside the loop).
#pragma once

#include <climits>
#include <cstdint>

#include "core/object.h"
#include "script/code_entry.h"
#include "script/variable_names.h"
#include "vm/vm_internal.h"
#include "vm/vm_verify.h"

struct CScript;

// Calls and returns of bytecode scripts on the interpreter stack.
uint8_t* CallScriptFromBytecode(CScript* script, int32_t n, uint8_t* sp, BytecodeContext* ctx,
                                VXObjectBase* locals, VXObjectBase* argumentsObject);
uint8_t* ReturnFromBytecodeCall(uint8_t* sp, BytecodeContext* ctx);
extern void (*VM_PumpMessages)();

namespace vm {

constexpr int32_t kBlockSize = 32768;
constexpr int32_t kGrowth = 16384;
constexpr int32_t kRoom = 1024;

extern bool g_badRefsIgnored;
extern uint32_t g_branchCounter;
extern uint32_t g_debugInstructionCounter;
// The stack address of the arguments of the built-in being called (read by the try hook).
extern uint8_t* g_builtinArgsAt;

inline uint8_t* Top(const BytecodeContext* ctx) {
  return ctx->stackBlock + ctx->stackSize;
}
inline int32_t FromTop(const BytecodeContext* ctx, const void* p) {
  return static_cast<int32_t>(Top(ctx) - static_cast<const uint8_t*>(p));
}
inline bool InBlock(const BytecodeContext* ctx, const void* p) {
  auto* q = static_cast<const uint8_t*>(p);
  return q >= ctx->stackBlock && q <= Top(ctx);
}

// The prepared loop's form of an instruction: what it does when its entries are of the kinds
// it was chosen for, and its decoded operand (a value, a variable id, a branch's instruction).
enum FastKind : uint8_t {
  F_GENERIC,  // the handler runs
  F_END,      // the code's end
  F_PUSH4,
  F_PUSH_LOCAL,
  F_POP_LOCAL,
  F_PUSH_SELF,
  F_POP_SELF,
  F_PUSH_ARG,
  F_PUSH_GLOBAL,
  F_POP_GLOBAL,
  F_CONV_IV,
  F_ADD_VV,
  F_SUB_VV,
  F_MUL_VV,
  F_ADD_IV,
  F_SUB_IV,
  F_MUL_IV,
  F_SET_IV,
  F_SET_VV,
  F_B,
  F_BT,
  F_BF,
  F_POPZ_V,
  // Runs of four or three instructions as one (a local or an argument first, its forms after it).
  F_CMPI_BRANCH,  // x, push of a number, set.i.v, bt or bf
  F_ARITHI_POP,   // x, push of a number, add/sub/mul.i.v, pop into a local
  F_ARITHV_POP,   // x, y, add/sub/mul.v.v, pop into a local
  F_ARITHI,       // x, push of a number, add/sub/mul.i.v
  F_CALL,         // a call by id (its handler runs)
  F_RET,          // ret or exit (its handler runs)
  F_KINDS
};
struct FastOp {
  uint8_t kind = F_GENERIC;
  uint8_t base = F_GENERIC;  // the instruction's own form, when kind runs it with those after it
  int32_t a = 0;
  FastOp() = default;
  FastOp(FastKind k, int32_t v) : kind(k), base(k), a(v) {}
};

// One block (freed with the buffer): the word index, then per instruction the stack layout it
// starts with and its flags, then the layouts' nodes, the loop's forms and the instruction starts.
struct Prepared {
  int32_t valid;
  int32_t badOffset;
  const char* why;
  int32_t count;
  int32_t* layoutAt;
  int32_t* taken;
  uint8_t* flags;
  StackNode* nodes;
  FastOp* ops;       // count + 1
  int32_t* startAt;  // count + 1: each instruction's offset, then the code's length
  int32_t wordIndex[1];
};
inline Prepared* PreparedOf(VMBuffer* b) {
  return static_cast<Prepared*>(b->work2);
}

inline void LoadBuffer(BytecodeContext* ctx, VMBuffer* b) {
  ctx->buffer = b;
  ctx->codeBytes = b->code;
  ctx->codeLength = b->length;
  if (b->work1 == nullptr) VMBuffer_PrepareHandlers(b);
  ctx->handlers = static_cast<VMHandler*>(b->work1);
  ctx->wordIndex = PreparedOf(b)->wordIndex;
}

inline int32_t EntryOffset(const CCode* code) {
  if (code->bytecode == nullptr) return 0;
  int64_t off = code->parentOffset;
  return (off > 0 && off < code->bytecode->length && (off & 3) == 0) ? static_cast<int32_t>(off) : 0;
}

// Locals objects are told apart by this very pointer.
extern const char kLocalsClassName[];
// More locals than this keep them in the member map (the count comes from the data file).
constexpr int32_t kMaxLocalSlots = 4096;

// A locals object keeps the code's own locals in slots (slot = id - 100000); other ids, and the
// locals of code that declared fewer, live in its member map.
inline RValue* LocalCell(VXObjectBase* locals, int32_t id, bool create) {
  if (locals == nullptr) return nullptr;
  if (locals->slots != nullptr) {
    if (locals->className == kLocalsClassName) {
      const uint32_t slot = static_cast<uint32_t>(id) - static_cast<uint32_t>(VARID_USER_BASE);
      if (slot < static_cast<uint32_t>(locals->slotCount)) return &locals->slots[slot];
    } else if (id >= 0 && id < locals->slotCount) {
      return &locals->slots[id];
    }
  }
  return create ? locals->GetOrAddMemberById(id) : locals->FindMemberById(id);
}

void FreeLocals(VXObjectBase* locals);
void StoreArgumentsObject(VXObjectBase* locals, VXObjectBase* argumentsObject);
// Makes room for need bytes below sp (the block grows by whole steps); the moved stack pointer.
uint8_t* GrowFor(uint8_t* sp, BytecodeContext* ctx, int64_t need);

inline bool OwnsNothing(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_UNDEFINED || kind == VALUE_UNSET;
}

// ---- variable references (vm_vars.cpp) ----

// A scope read as an instance's: 100000 above it, held at the largest id (which names no
// instance) rather than wrapping past it.
inline int32_t InstanceScope(int32_t scope) {
  return scope > INT32_MAX - 100000 ? INT32_MAX : scope + 100000;
}

struct VarRef {
  int32_t id;
  int32_t scope;
  int32_t index;
  bool flagA, flagB;
  RValue inst, key;
  int consumed;  // bytes of the stack taken by index, scope and values
};
VarRef DecodeRef(uint32_t word, uint32_t ref, const uint8_t* p);
bool StackScopeRefused(BytecodeContext* ctx, uint32_t ref, int32_t scope);
const char* NameOf(BytecodeContext* ctx, int32_t scope, int32_t id);
bool ReadVariable(BytecodeContext* ctx, const VarRef& r, RValue* out);
bool StoreVariable(BytecodeContext* ctx, const VarRef& r, const RValue* value);
bool DeleteVariable(BytecodeContext* ctx, const VarRef& r);
bool EntryStartsEmpty(CCode* code);

// ---- handlers, by family ----

// vm_push.cpp
uint8_t* DoPushVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPushLocalVarFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext*);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
// Copies a member cell into a new value entry with reference counting.
void CopyCellTo(uint8_t* at, const RValue* cell);
// vm_pop.cpp
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
// vm_conv.cpp
uint8_t* DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext*);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
// vm_call.cpp
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoCallThrow(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
void CheckMarker(const BytecodeCallRecord* rec);
void FreeTryHandlers(BytecodeCallRecord* rec);
// vm_branch.cpp
// Targets count from the branch's own word, as the preparer checked them: a branch whose type
// gives it an operand must not land inside an instruction.
inline void Jump(BytecodeContext* ctx, uint32_t word) {
  ctx->pc = ctx->current + 4 * VM_BranchOffset(word);
  ctx->cursor = ctx->wordIndex[ctx->pc / 4];
}
void CountBranch();
uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
// vm_with.cpp
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
// vm_break.cpp
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx, bool fromPopz);
// vm_prepare.cpp
extern VMHandler OpcodeHandlerTable[32];
uint8_t* DoBadCode(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext* ctx);
// vm_throw.cpp
// Try records come from a free list (TryRecordsRelease empties it).
TryHandlerRecord* TryRecordNew();
void TryRecordFree(TryHandlerRecord* t);
void TryRecordsRelease();
bool ContextHasHandler(BytecodeContext* c);
bool ResumeAtHandler(BytecodeContext* ctx, const RValue& value, uint8_t** sp, uint8_t* spBefore,
                     bool started);
// vm_loop.cpp
void ReleaseFrames(BytecodeContext* ctx, uint8_t* sp, bool started, bool toHandler = false);
void ReleaseUnderReturn(BytecodeContext* ctx, uint8_t* sp, bool offTheEnd = false);
void RunLoopFast(BytecodeContext* ctx, RValue* result, bool freeLocals);

}  // namespace vm

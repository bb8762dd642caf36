// The two loops (prepared and debug) and what a stopped run leaves released.
#include "vm/vm_parts.h"

#include <cmath>

#include "core/clock.h"
#include "core/value_compare.h"
#include "script/global_vars.h"

int32_t VM_LineOfOffset(BytecodeContext* c, int32_t offset);

using namespace vm;

namespace vm {

// A local or argument form's value when it is a real (false sends the run to its own forms).
static inline bool SourceReal(const FastOp& op, const RValue* localSlots, uint32_t localCount,
                              const BytecodeContext* ctx, double* out) {
  RValue v;
  if (op.base == F_PUSH_LOCAL) {
    if (static_cast<uint32_t>(op.a) >= localCount) return false;
    v = localSlots[op.a];
  } else {
    if (ctx->arguments == nullptr || op.a >= ctx->argumentCount) return false;
    v = RdV(reinterpret_cast<const uint8_t*>(ctx->arguments + op.a));
  }
  if (v.Kind() != VALUE_REAL) return false;
  *out = v.real;
  return true;
}

static inline double Arith(uint8_t base, double l, double r) {
  switch (base) {
    case F_ADD_IV:
    case F_ADD_VV:
      return l + r;
    case F_SUB_IV:
    case F_SUB_VV:
      return l - r;
    default:
      return l * r;
  }
}

// ---- operand room ---------------------------------------------------------------------------
// Handlers read their operands without looking where the call's entries end; code that pops more
// than it pushed would read the call record (and beyond) as values. Before an instruction runs,
// the entries it takes must lie between the stack pointer and the call record.

// Bytes a variable reference takes from p (index, scope and the -9/-10 values), or -1 when even the
// scope does not lie below the limit.
int64_t RefBytes(uint32_t word, uint32_t ref, const uint8_t* p, const uint8_t* limit) {
  int64_t at = 0;
  if (!(ref & VREF_NO_INDEX) || ((ref & VREF_FLAG_A) && (ref & VREF_NO_INDEX))) at += 4;
  int32_t scope;
  if (ref & VREF_SCOPE_IMMEDIATE) {
    scope = VM_Immediate(word);
  } else {
    if (p + at + 4 > limit) return -1;
    scope = Rd<int32_t>(p + at);
    at += 4;
  }
  if (ref & VREF_SCOPE_INSTANCE) scope = InstanceScope(scope);
  if (scope == -9) at += 16;
  if (scope == -10) at += 32;
  return at;
}

int EntryBytes(int t) {
  return t <= VMT_STRING ? StackEntrySize(t) : 0;
}

// Whether the stack holds the entries the instruction takes.
bool HoldsOperands(uint32_t w, const uint8_t* operand, const uint8_t* sp, const uint8_t* limit) {
  const int index = VM_HandlerIndex(w), t1 = VM_Type1(w), t2 = VM_Type2(w);
  int64_t need = 0;
  switch (index) {
    case 0:  // push of a variable
      if (t1 != VMT_VAR || !VM_HasOperand(w)) return true;
      need = RefBytes(w, Rd<uint32_t>(operand), sp, limit);
      break;
    case 5:  // pop (a move checks itself)
      if (!VM_HasOperand(w) || (t1 != VMT_INT && t1 != VMT_VAR)) return true;
      if (t1 == VMT_INT) {
        const int64_t r = RefBytes(w, Rd<uint32_t>(operand), sp + EntryBytes(t2), limit);
        need = r < 0 ? -1 : r + EntryBytes(t2);
      } else {
        const int64_t r = RefBytes(w, Rd<uint32_t>(operand), sp, limit);
        need = r < 0 ? -1 : r + EntryBytes(t2);
      }
      break;
    case 7:
    case 17:
    case 18:
    case 30:
    case 31:
      need = EntryBytes(t1);
      break;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 19:
    case 20:
    case 21:
      need = EntryBytes(t1) + EntryBytes(t2);
      break;
    case 23:
    case 24:
      need = 4;
      break;
    case 25:
      need = 16 * static_cast<int64_t>(w & 0xFFFF) + (t1 == VMT_VAR ? 32 : 0);
      break;
    case 26:
      need = (w & 0x00800000u) ? 16 : 4;
      break;
    case 27:
      need = 24;  // the smallest with-frame
      break;
    case 28:
      need = ((w >> 16) & 0xFF) == 0x0F ? 0 : EntryBytes(t1);
      break;
    default:
      return true;  // dup checks itself; the rest take nothing
  }
  return need >= 0 && sp + need <= limit;
}

// ---- loops ---------------------------------------------------------------------------------

// ---- releasing what a stopped run leaves -------------------------------------------------
// The stack's entries carry no type; the layouts the preparer found say which own something.

// Bytes of the entry of a class at p (a with-statement frame tells its form by its top slot).
int EntrySizeAt(uint8_t cls, const uint8_t* p, const uint8_t* limit) {
  switch (cls) {
    case SC_RAW4:
      return 4;
    case SC_RAW8:
    case SC_STRING:
      return 8;
    case SC_VALUE:
      return 16;
    default: {
      if (p + 8 > limit) return -1;
      const int64_t top = Rd<int64_t>(p);
      return top == -1 ? 40 : top == 0 ? 24 : 32;
    }
  }
}

// Releases the entries of a layout from p (its top) down to limit: strings, values and the
// instance lists of with-statement frames. With a context, each with-statement frame left also
// puts back the self and other it saved (the outermost one's stay), as leaving its body does.
void ReleaseLayout(const Prepared* prep, int32_t layout, uint8_t* p, const uint8_t* limit,
                   BytecodeContext* restore = nullptr) {
  for (; layout > 0; layout = prep->nodes[layout].parent) {
    const uint8_t cls = prep->nodes[layout].cls;
    const int size = EntrySizeAt(cls, p, limit);
    if (size < 0 || p + size > limit) return;
    if (cls == SC_STRING) {
      ReleaseEntry(p, VMT_STRING);
      Wr<CountedString*>(p, nullptr);
    } else if (cls == SC_VALUE) {
      ReleaseEntry(p, VMT_VAR);
      WrV(p, RValue_Undefined());
    } else if (cls == SC_WITH) {
      if (size == 40) {
        delete[] Rd<VXObjectBase**>(p + 16);
        Wr<VXObjectBase**>(p + 16, nullptr);
      }
      if (restore != nullptr) {
        restore->other = Rd<VXObjectBase*>(p + size - 16);
        restore->self = Rd<VXObjectBase*>(p + size - 8);
      }
    }
    p += size;
  }
}

// A run that stopped (an error, or an exception leaving it): instruction k of the innermost call
// was about to run on the stack at sp, and had taken its own entries once it started. Releases
// every call's entries and unwinds the calls (their arguments and locals go with them).
void ReleaseFrames(BytecodeContext* ctx, uint8_t* sp, bool started, bool toHandler) {
  if (ctx->callRecord == nullptr || ctx->buffer == nullptr || ctx->wordIndex == nullptr) return;
  const Prepared* prep = PreparedOf(ctx->buffer);
  int32_t k = ctx->current >= 0 && ctx->current < ctx->codeLength ? ctx->wordIndex[ctx->current / 4] : -1;
  uint8_t* p = sp;
  int32_t layout = prep->valid && k >= 0 ? prep->layoutAt[k] : -1;
  // The entries the instruction took are its own to release.
  for (int32_t n = started && layout >= 0 ? prep->taken[k] : 0; n > 0 && layout > 0; --n) {
    const int size = EntrySizeAt(prep->nodes[layout].cls, p, reinterpret_cast<uint8_t*>(ctx->callRecord));
    if (size < 0) {
      layout = -1;
      break;
    }
    p += size;
    layout = prep->nodes[layout].parent;
  }
  for (;;) {
    // A caught exception resumes in the call with the try handler, at the stack the hook found.
    if (toHandler && ctx->callRecord->tryHandlers != nullptr) {
      if (layout > 0)
        ReleaseLayout(prep, layout, p, Top(ctx) - ctx->callRecord->tryHandlers->stackFromTop, ctx);
      break;
    }
    if (layout > 0 && p <= reinterpret_cast<uint8_t*>(ctx->callRecord))
      ReleaseLayout(prep, layout, p, reinterpret_cast<uint8_t*>(ctx->callRecord));
    if (ctx->callDepth <= 0 || ctx->callRecord == nullptr || ctx->callRecord->savedCode == nullptr) break;
    p = ReturnFromBytecodeCall(p, ctx);
    // The caller waits at its call: its entries under the call's own lie where the arguments end.
    prep = PreparedOf(ctx->buffer);
    k = ctx->wordIndex[ctx->pc / 4] - 1;
    layout = prep->valid && k >= 0 ? prep->layoutAt[k] : -1;
    for (int32_t n = layout >= 0 ? prep->taken[k] : 0; n > 0 && layout > 0; --n)
      layout = prep->nodes[layout].parent;
  }
}

// A run stopped by an instruction that went on to its end (a quiet error inside it) left its
// result in place of the entries it took: the entries from sp to where those ended, when they
// have the shape the layout after the instruction gives them, are released as well. Any other
// shape (it stopped before making its result) is left alone: nothing is known about it.
void ReleaseMade(BytecodeContext* ctx, uint8_t* sp, uint8_t* spBefore) {
  if (ctx->callRecord == nullptr || ctx->buffer == nullptr || ctx->wordIndex == nullptr) return;
  const Prepared* prep = PreparedOf(ctx->buffer);
  if (!prep->valid || ctx->current < 0 || ctx->current >= ctx->codeLength) return;
  const int32_t k = ctx->wordIndex[ctx->current / 4];
  if (k < 0 || k >= prep->count) return;
  auto* limit = reinterpret_cast<uint8_t*>(ctx->callRecord);
  int32_t base = prep->layoutAt[k];
  uint8_t* end = spBefore;
  for (int32_t n = base >= 0 ? prep->taken[k] : 0; n > 0 && base > 0; --n) {
    const int size = EntrySizeAt(prep->nodes[base].cls, end, limit);
    if (size < 0) return;
    end += size;
    base = prep->nodes[base].parent;
  }
  if (sp >= end || sp < ctx->stackBlock || end > limit) return;
  const int32_t after = prep->layoutAt[k + 1];
  uint8_t* p = sp;
  int32_t l = after;
  for (; l > 0 && l != base && p < end; l = prep->nodes[l].parent) {
    const int size = EntrySizeAt(prep->nodes[l].cls, p, end);
    if (size < 0) return;
    p += size;
  }
  if (p != end || l != base) return;
  ReleaseLayout(prep, after, sp, end);
}

// A return from a call: what lies under the entries the ret or exit takes (values, strings, the
// frames of with-statements it leaves), or all that lies there when the code ran off its end,
// goes with the call.
void ReleaseUnderReturn(BytecodeContext* ctx, uint8_t* sp, bool offTheEnd) {
  if (ctx->buffer == nullptr || ctx->callRecord == nullptr) return;
  const Prepared* prep = PreparedOf(ctx->buffer);
  if (!prep->valid) return;
  const int32_t k = offTheEnd ? prep->count : ctx->wordIndex[ctx->current / 4];
  auto* limit = reinterpret_cast<uint8_t*>(ctx->callRecord);
  int32_t layout = prep->layoutAt[k];
  uint8_t* p = sp;
  for (int32_t n = offTheEnd ? 0 : prep->taken[k]; n > 0 && layout > 0; --n) {
    const int size = EntrySizeAt(prep->nodes[layout].cls, p, limit);
    if (size < 0) return;
    p += size;
    layout = prep->nodes[layout].parent;
  }
  if (layout > 0 && p <= limit) ReleaseLayout(prep, layout, p, limit);
}

// The end of a run that was not stopped: the value on top (when the last instruction left one) is
// the result, and what lies under it is released.
void FinishLoop(BytecodeContext* ctx, RValue* result, uint8_t* sp, bool freeLocals) {
  uint8_t* base = reinterpret_cast<uint8_t*>(ctx->callRecord);
  if (!ctx->stopped && base != nullptr && ctx->buffer != nullptr) {
    const Prepared* prep = PreparedOf(ctx->buffer);
    if (prep->valid) {
      const int32_t k = ctx->endInstruction >= 0 ? ctx->endInstruction : prep->count;
      int32_t layout = prep->layoutAt[k];
      bool topValue = false;
      if (ctx->endByRet && layout > 0) {
        topValue = true;  // ret made its operand a value in place
        layout = prep->nodes[layout].parent;
      } else if (layout > 0 && prep->nodes[layout].cls == SC_VALUE) {
        topValue = true;
        layout = prep->nodes[layout].parent;
      }
      uint8_t* p = sp;
      if (topValue && p + 16 <= base) {
        RValue v = RdV(p);
        if (result != nullptr) {
          RValue_Release(result);
          *result = v;
        } else {
          RValue_Release(&v);
        }
        WrV(p, RValue_Undefined());
        p += 16;
      }
      if (layout > 0) ReleaseLayout(prep, layout, p, base);
    }
  }
  if (freeLocals && ctx->localsGiven == 0) {
    FreeLocals(ctx->locals);
    ctx->locals = nullptr;
  }
}

// What both loops share around their instructions.

// A loop's stack stops being tracked (for a throw built-in) when the loop is left.
struct Untrack {
  BytecodeContext* ctx;
  ~Untrack() { ctx->trackedSp = nullptr; }
};

// A called script's code ran off its end: back in the caller, whose call leaves 0.
static inline uint8_t* ReturnOffTheEnd(uint8_t* sp, BytecodeContext* ctx) {
  if (sp != reinterpret_cast<uint8_t*>(ctx->callRecord)) ReleaseUnderReturn(ctx, sp, true);
  uint8_t* end = ReturnFromBytecodeCall(sp, ctx);
  WrV(end - 16, RValue_Real(0));
  return end - 16;
}

// A thrown value reached the loop: true when it resumes at a try handler of this context, else
// the run's entries are released for the exception to go on up.
static bool CatchInLoop(BytecodeContext* ctx, const RValue& value, uint8_t** sp, uint8_t* spBefore,
                        bool started, int32_t savedArgCount) {
  VM_CurrentContext = ctx;
  if (ExceptionHandlerExists() && ResumeAtHandler(ctx, value, sp, spBefore, started)) return true;
  CurrentArgCount = savedArgCount;
  ReleaseFrames(ctx, spBefore, started);
  return false;
}

// A loop's last step: the caller's argument count back, what a stopped run leaves released, and
// the result taken.
static void EndLoop(BytecodeContext* ctx, RValue* result, uint8_t* sp, uint8_t* spBefore, bool started,
                    int32_t savedArgCount, bool freeLocals) {
  CurrentArgCount = savedArgCount;
  if (ctx->stopped) {
    if (started) ReleaseMade(ctx, sp, spBefore);
    ReleaseFrames(ctx, spBefore, started);
  }
  FinishLoop(ctx, result, sp, freeLocals);
}

// After an instruction: room for the next pushes, and no reading above the call's record.
static inline uint8_t* CheckStack(uint8_t* sp, BytecodeContext* ctx) {
  if (sp - ctx->stackBlock < kRoom) [[unlikely]]
    sp = GrowBytecodeStack(sp, ctx);
  if (sp > reinterpret_cast<uint8_t*>(ctx->callRecord)) [[unlikely]] {
    VM_Error(ctx, "Stack underflow in %s", ctx->name ? ctx->name : "<unknown>");
    sp = reinterpret_cast<uint8_t*>(ctx->callRecord);
    ctx->pc = ctx->codeLength;
  }
  return sp;
}

// One pass of the loop body until the code ends or an exception leaves this context.
template <bool Debug>
void RunLoop(BytecodeContext* ctx, RValue* result, bool freeLocals) {
  const int32_t savedArgCount = CurrentArgCount;
  VM_CurrentContext = ctx;
  uint8_t* sp = reinterpret_cast<uint8_t*>(ctx->callRecord);
  // Where the instruction being run found the stack (growth moves it with the block), and whether
  // the loop stopped before its handler started: what a stop leaves is released from there.
  uint8_t* spBefore = sp;
  ctx->trackedSp = &spBefore;
  bool notStarted = false;
  const Untrack untrack{ctx};
  for (;;) {
    try {
      for (;;) {
        while (ctx->pc < ctx->codeLength) {
          ctx->current = ctx->pc;
          spBefore = sp;
          if constexpr (Debug) {
            if (VM_Debug.serverExists != nullptr && VM_Debug.serverExists()) {
              if (VM_Debug.gamePaused == nullptr || !VM_Debug.gamePaused()) {
                if (++g_debugInstructionCounter > 20000) {
                  g_debugInstructionCounter = 0;
                  int64_t last = VM_Debug.lastTick != nullptr ? VM_Debug.lastTick() : 0;
                  notStarted = true;  // serving the link may stop the run before this instruction
                  if (Clock_Now() - last > 500000 && VM_Debug.tick != nullptr) VM_Debug.tick();
                  // Serving the link may have ended the run.
                  if (ctx->pc >= ctx->codeLength) continue;
                  notStarted = false;
                }
              }
            }
          }
          if constexpr (Debug) {
            // A watch with a loop that never ends fails instead of holding the game.
            if (VM_BudgetOn && --VM_BudgetLeft < 0) [[unlikely]] {
              notStarted = true;
              VM_Error(ctx, "Instruction budget used up in %s", ctx->name ? ctx->name : "<unknown>");
              break;
            }
          }
          uint32_t word = Rd<uint32_t>(ctx->codeBytes + ctx->pc);
          if constexpr (Debug) {
            if (VM_StepMode >= 0 && ctx->source != nullptr) {
              int32_t line = VM_LineOfOffset(ctx, ctx->pc);
              int32_t depth = VM_StackDepth();
              if (ctx->source != VM_StepSource || line != VM_StepLine) {
                bool brk = VM_StepMode == 0 || (VM_StepMode == 1 && depth <= VM_StepDepth) ||
                           (VM_StepMode == 2 && depth <= VM_StepDepth && ctx->source != VM_StepSource);
                if (brk) {
                  word = 0xFF0F0000u;
                  VM_StepMode = -1;
                }
              }
            }
          }
          const int32_t size = VM_InstructionSize(word);
          if (ctx->pc + size > ctx->codeLength) {
            notStarted = true;
            VM_Error(ctx, "Malformed bytecode in %s", ctx->name ? ctx->name : "<unknown>");
            break;
          }
          if (!HoldsOperands(word, ctx->codeBytes + ctx->current + 4, sp,
                             reinterpret_cast<const uint8_t*>(ctx->callRecord))) [[unlikely]] {
            // Refused code says so before it would underflow.
            const bool refused = ctx->handlers[ctx->wordIndex[ctx->current / 4]] == DoBadCode;
            notStarted = true;
            VM_Error(ctx, refused ? "Malformed bytecode in %s" : "Stack underflow in %s",
                     ctx->name ? ctx->name : "<unknown>");
            break;
          }
          ctx->pc += size;
          VMHandler h;
          if constexpr (Debug) {
            // Code that failed its checks has only the stopping handler, in this loop too.
            h = ctx->handlers[ctx->wordIndex[ctx->current / 4]] == DoBadCode
                    ? DoBadCode
                    : OpcodeHandlerTable[VM_HandlerIndex(word)];
            ctx->cursor = ctx->wordIndex[ctx->pc / 4];
          } else {
            h = ctx->handlers[ctx->cursor++];
          }
          sp = h(word, sp, ctx->codeBytes + ctx->current + 4, ctx);
          if constexpr (Debug) VM_CurrentContext = ctx;
          sp = CheckStack(sp, ctx);
        }
        if (ctx->callDepth > 0 && !ctx->stopped) {
          sp = ReturnOffTheEnd(sp, ctx);
          continue;
        }
        break;
      }
      break;
    } catch (VXARSException& e) {
      if (!CatchInLoop(ctx, e.value, &sp, spBefore, !notStarted, savedArgCount)) throw;
      // The handler's code runs on: a later stop concerns its own instructions.
      notStarted = false;
    }
  }
  EndLoop(ctx, result, sp, spBefore, !notStarted, savedArgCount, freeLocals);
}

// Comparison of two numbers as the typed comparison makes it (kinds 1 to 6: the preparer's).
static inline bool CompareReals(int kind, double d) {
  return TestDiff(kind, d, Math_Epsilon);
}

// The cell of a local by slot: in the slots the loop holds, else where the locals object keeps it;
// null when it has none yet.
static inline RValue* LocalAt(int32_t slot, RValue* localSlots, uint32_t localCount,
                              const BytecodeContext* ctx) {
  if (static_cast<uint32_t>(slot) < localCount) [[likely]]
    return &localSlots[slot];
  return LocalCell(ctx->locals, slot + VARID_USER_BASE, false);
}

static inline bool IsPlainNumber(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The prepared handler of instruction k, unless a breakpoint was armed over it after the code
// was prepared: the break's own handler then runs (it runs the code's own word after the break).
static inline VMHandler HandlerFor(const BytecodeContext* ctx, int32_t k, uint32_t word) {
  const VMHandler h = ctx->handlers[k];
  // Code that failed its checks keeps only the stopping handler.
  if (word == kBreakpointWord && h != DoBadCode) [[unlikely]]
    return DoPopNull;
  return h;
}

// The prepared loop: instructions whose entries are of the kinds the preparer chose them for run
// in place, with the position kept in a local; every other instruction (and one whose values turn
// out to be of another kind) runs its handler with the context brought up to date first.
void RunLoopFast(BytecodeContext* ctx, RValue* result, bool freeLocals) {
  const int32_t savedArgCount = CurrentArgCount;
  VM_CurrentContext = ctx;
  uint8_t* sp = reinterpret_cast<uint8_t*>(ctx->callRecord);
  uint8_t* spBefore = sp;
  ctx->trackedSp = &spBefore;
  bool notStarted = false;
  const Untrack untrack{ctx};
  static const void* const kLabels[F_KINDS] = {
      &&L_GENERIC,    &&L_END,        &&L_PUSH4,       &&L_PUSH_LOCAL, &&L_POP_LOCAL, &&L_PUSH_SELF,
      &&L_POP_SELF,   &&L_PUSH_ARG,   &&L_PUSH_GLOBAL, &&L_POP_GLOBAL, &&L_CONV_IV,   &&L_ADD_VV,
      &&L_SUB_VV,     &&L_MUL_VV,     &&L_ADD_IV,      &&L_SUB_IV,     &&L_MUL_IV,    &&L_SET_IV,
      &&L_SET_VV,     &&L_B,          &&L_BT,          &&L_BF,         &&L_POPZ_V,    &&L_CMPI_BRANCH,
      &&L_ARITHI_POP, &&L_ARITHV_POP, &&L_ARITHI,      &&L_CALL,       &&L_RET,
  };
  for (;;) {
    try {
      for (;;) {
        if (ctx->pc >= ctx->codeLength) goto ended;
        {
          // The stack pointer in a register: the catch below reads only where the instruction began.
          uint8_t* s = sp;
          const uint8_t* code;
          const FastOp* ops;
          const int32_t* startAt;
          int32_t k;
          // The locals' slots: no instruction run in place changes the locals object.
          RValue* localSlots;
          uint32_t localCount;
// The running code's forms and position, and its locals (after a call or return).
#define VM_LOAD()                                                                     \
  {                                                                                   \
    code = ctx->codeBytes;                                                            \
    const Prepared* prep = PreparedOf(ctx->buffer);                                   \
    ops = prep->ops;                                                                  \
    startAt = prep->startAt;                                                          \
    k = ctx->cursor;                                                                  \
    localSlots = nullptr;                                                             \
    localCount = 0;                                                                   \
    if (const VXObjectBase* lo = ctx->locals;                                         \
        lo != nullptr && lo->slots != nullptr && lo->className == kLocalsClassName) { \
      localSlots = lo->slots;                                                         \
      localCount = static_cast<uint32_t>(lo->slotCount);                              \
    }                                                                                 \
  }
          VM_LOAD();
#define VM_NEXT() goto* kLabels[ops[k].kind]
// The message pump may look at the context: it gets the place of instruction `at`, whose stack
// the loop holds, and a pump that stops the run ends it there (before that instruction).
#define VM_COUNT_BRANCH_AT(at)                                                       \
  if ((++g_branchCounter & 0xFFF) == 0 && VM_PumpMessages != nullptr) [[unlikely]] { \
    ctx->pc = ctx->current = startAt[at];                                            \
    ctx->cursor = (at);                                                              \
    spBefore = s;                                                                    \
    VM_PumpMessages();                                                               \
    if (ctx->stopped) {                                                              \
      notStarted = true;                                                             \
      sp = s;                                                                        \
      goto ended;                                                                    \
    }                                                                                \
  }
#define VM_COUNT_BRANCH() VM_COUNT_BRANCH_AT(k)
#define VM_ROOM()                                 \
  if (s - ctx->stackBlock < kRoom) [[unlikely]] { \
    s = GrowBytecodeStack(s, ctx);                \
  }
          VM_NEXT();
        L_PUSH4:
          s -= 4;
          Wr<int32_t>(s, ops[k].a);
          ++k;
          VM_ROOM();
          VM_NEXT();
        L_CONV_IV : {
          const int32_t i = Rd<int32_t>(s);
          s -= 12;
          WrV(s, RValue_Real(i));
          ++k;
          VM_ROOM();
          VM_NEXT();
        }
        L_PUSH_LOCAL : {
          const RValue* cell = LocalAt(ops[k].a, localSlots, localCount, ctx);
          if (cell == nullptr || !IsPlainNumber(cell->Kind())) goto L_GENERIC;
          s -= 16;
          WrV(s, *cell);
          ++k;
          VM_ROOM();
          VM_NEXT();
        }
        L_POP_LOCAL : {
          RValue* cell = LocalAt(ops[k].a, localSlots, localCount, ctx);
          // A number over a number owns nothing and needs no barrier: a plain copy (an unset
          // value takes the handler, which may refuse it).
          if (cell == nullptr || !OwnsNothing(cell->Kind())) goto L_GENERIC;
          const RValue v = RdV(s);
          if (!OwnsNothing(v.Kind()) || v.Kind() == VALUE_UNSET) goto L_GENERIC;
          *cell = v;
          s += 16;
          ++k;
          VM_NEXT();
        }
        L_PUSH_SELF : {
          if (ctx->self == nullptr) goto L_GENERIC;
          const RValue* cell = ctx->self->FindMemberById(ops[k].a);
          if (cell == nullptr || !IsPlainNumber(cell->Kind())) goto L_GENERIC;
          s -= 16;
          WrV(s, *cell);
          ++k;
          VM_ROOM();
          VM_NEXT();
        }
        L_PUSH_ARG : {
          if (ctx->arguments == nullptr || ops[k].a >= ctx->argumentCount) goto L_GENERIC;
          const RValue v = RdV(reinterpret_cast<const uint8_t*>(ctx->arguments + ops[k].a));
          if (!IsPlainNumber(v.Kind())) goto L_GENERIC;
          s -= 16;
          WrV(s, v);
          ++k;
          VM_ROOM();
          VM_NEXT();
        }
        // Globals: a member of the global object holding a number (one that has not been set, or
        // an object without room for globals, takes the handler and its messages).
        L_PUSH_GLOBAL : {
          if (GlobalObject == nullptr || GlobalObject->slotCount == 0) goto L_GENERIC;
          const RValue* cell = GlobalObject->FindMemberById(ops[k].a);
          if (cell == nullptr || !IsPlainNumber(cell->Kind())) goto L_GENERIC;
          s -= 16;
          WrV(s, *cell);
          ++k;
          VM_ROOM();
          VM_NEXT();
        }
        L_POP_GLOBAL : {
          if (GlobalObject == nullptr) goto L_GENERIC;
          RValue* cell = GlobalObject->FindMemberById(ops[k].a);
          // A set number keeps its flags, as every store over a set global does.
          if (cell == nullptr || cell->Kind() == VALUE_UNSET || !OwnsNothing(cell->Kind())) goto L_GENERIC;
          const RValue v = RdV(s);
          if (!OwnsNothing(v.Kind()) || v.Kind() == VALUE_UNSET) goto L_GENERIC;
          const uint32_t flags = cell->flags;
          *cell = v;
          cell->flags = flags;
          s += 16;
          ++k;
          VM_NEXT();
        }
        L_POP_SELF : {
          if (ctx->self == nullptr) goto L_GENERIC;
          RValue* cell = ctx->self->FindMemberById(ops[k].a);
          if (cell == nullptr || !OwnsNothing(cell->Kind())) goto L_GENERIC;
          const RValue v = RdV(s);
          if (!OwnsNothing(v.Kind()) || v.Kind() == VALUE_UNSET) goto L_GENERIC;
          *cell = v;
          s += 16;
          ++k;
          VM_NEXT();
        }
#define VM_ARITH_VV(OP)                                                   \
  {                                                                       \
    const RValue r = RdV(s), l = RdV(s + 16);                             \
    if (l.Kind() != VALUE_REAL || r.Kind() != VALUE_REAL) goto L_GENERIC; \
    s += 16;                                                              \
    WrV(s, RValue_Real(l.real OP r.real));                                \
    ++k;                                                                  \
    VM_NEXT();                                                            \
  }
#define VM_ARITH_IV(OP)                         \
  {                                             \
    const RValue l = RdV(s + 4);                \
    if (l.Kind() != VALUE_REAL) goto L_GENERIC; \
    const double r = Rd<int32_t>(s);            \
    s += 4;                                     \
    WrV(s, RValue_Real(l.real OP r));           \
    ++k;                                        \
    VM_NEXT();                                  \
  }
        L_ADD_VV:
          VM_ARITH_VV(+)
        L_SUB_VV:
          VM_ARITH_VV(-)
        L_MUL_VV:
          VM_ARITH_VV(*)
        L_ADD_IV:
          VM_ARITH_IV(+)
        L_SUB_IV:
          VM_ARITH_IV(-)
        L_MUL_IV:
          VM_ARITH_IV(*)
        L_SET_IV : {
          const RValue l = RdV(s + 4);
          if (l.Kind() != VALUE_REAL) goto L_GENERIC;
          const bool b = CompareReals(ops[k].a, l.real - static_cast<double>(Rd<int32_t>(s)));
          s += 16;
          Wr<int32_t>(s, b ? 1 : 0);
          ++k;
          VM_NEXT();
        }
        L_SET_VV : {
          const RValue r = RdV(s), l = RdV(s + 16);
          if (l.Kind() != VALUE_REAL || r.Kind() != VALUE_REAL) goto L_GENERIC;
          s += 28;
          Wr<int32_t>(s, CompareReals(ops[k].a, InfRule(l.real, r.real)) ? 1 : 0);
          ++k;
          VM_NEXT();
        }
        L_B:
          VM_COUNT_BRANCH();
          k = ops[k].a;
          VM_NEXT();
        L_BT : {
          VM_COUNT_BRANCH();
          const bool taken = Rd<int32_t>(s) != 0;
          s += 4;
          k = taken ? ops[k].a : k + 1;
          VM_NEXT();
        }
        L_BF : {
          VM_COUNT_BRANCH();
          const bool taken = Rd<int32_t>(s) == 0;
          s += 4;
          k = taken ? ops[k].a : k + 1;
          VM_NEXT();
        }
        L_POPZ_V : {
          const uint32_t kind = RdV(s).Kind();
          if (!OwnsNothing(kind) || kind == VALUE_UNSET) goto L_GENERIC;
          s += 16;
          ++k;
          VM_NEXT();
        }
        // Runs: when a value is not a real or a slot is missing, the first form runs alone.
        L_CMPI_BRANCH : {
          double l;
          if (!SourceReal(ops[k], localSlots, localCount, ctx, &l)) goto* kLabels[ops[k].base];
          const bool b = CompareReals(ops[k + 2].a, l - static_cast<double>(ops[k + 1].a));
          // The stack is still the run's first instruction's.
          VM_COUNT_BRANCH_AT(k);
          k += 3;
          k = b == (ops[k].base == F_BT) ? ops[k].a : k + 1;
          VM_NEXT();
        }
        L_ARITHI_POP : {
          double l;
          if (!SourceReal(ops[k], localSlots, localCount, ctx, &l)) goto* kLabels[ops[k].base];
          const uint32_t slot = static_cast<uint32_t>(ops[k + 3].a);
          if (slot >= localCount || !OwnsNothing(localSlots[slot].Kind())) goto* kLabels[ops[k].base];
          localSlots[slot] = RValue_Real(Arith(ops[k + 2].base, l, static_cast<double>(ops[k + 1].a)));
          k += 4;
          VM_NEXT();
        }
        L_ARITHV_POP : {
          double l, r;
          if (!SourceReal(ops[k], localSlots, localCount, ctx, &l) ||
              !SourceReal(ops[k + 1], localSlots, localCount, ctx, &r))
            goto* kLabels[ops[k].base];
          const uint32_t slot = static_cast<uint32_t>(ops[k + 3].a);
          if (slot >= localCount || !OwnsNothing(localSlots[slot].Kind())) goto* kLabels[ops[k].base];
          localSlots[slot] = RValue_Real(Arith(ops[k + 2].base, l, r));
          k += 4;
          VM_NEXT();
        }
        L_ARITHI : {
          double l;
          if (!SourceReal(ops[k], localSlots, localCount, ctx, &l)) goto* kLabels[ops[k].base];
          s -= 16;
          WrV(s, RValue_Real(Arith(ops[k + 2].base, l, static_cast<double>(ops[k + 1].a))));
          k += 3;
          VM_ROOM();
          VM_NEXT();
        }
        L_END:
          ctx->pc = ctx->codeLength;
          ctx->cursor = k;
          sp = s;
          goto ended;
          // Calls and returns by their handlers, each kind with a dispatch of its own after it (the
          // code it lands in differs from the code it left).
#define VM_CALL_OR_RETURN()                                    \
  {                                                            \
    const int32_t pc = startAt[k];                             \
    ctx->pc = pc;                                              \
    ctx->current = pc;                                         \
    spBefore = s;                                              \
    const uint32_t word = Rd<uint32_t>(code + pc);             \
    ctx->pc = startAt[k + 1];                                  \
    ctx->cursor = k + 1;                                       \
    s = HandlerFor(ctx, k, word)(word, s, code + pc + 4, ctx); \
    s = CheckStack(s, ctx);                                    \
    sp = s;                                                    \
    if (ctx->pc >= ctx->codeLength) goto ended;                \
    VM_LOAD();                                                 \
    VM_NEXT();                                                 \
  }
        L_CALL:
          VM_CALL_OR_RETURN()
        L_RET:
          VM_CALL_OR_RETURN()
        L_GENERIC : {
          const int32_t pc = startAt[k];
          ctx->pc = pc;
          ctx->current = pc;
          ctx->cursor = k;
          spBefore = s;
          const uint32_t word = Rd<uint32_t>(code + pc);
          if (!HoldsOperands(word, code + pc + 4, s, reinterpret_cast<const uint8_t*>(ctx->callRecord)))
              [[unlikely]] {
            const bool refused = ctx->handlers[k] == DoBadCode;
            notStarted = true;
            VM_Error(ctx, refused ? "Malformed bytecode in %s" : "Stack underflow in %s",
                     ctx->name ? ctx->name : "<unknown>");
            sp = s;
            goto stop;
          }
          ctx->pc = startAt[k + 1];
          ctx->cursor = k + 1;
          s = HandlerFor(ctx, k, word)(word, s, code + pc + 4, ctx);
          s = CheckStack(s, ctx);
          sp = s;
          // Calls and returns change the code; branches the position.
          continue;
        }
#undef VM_NEXT
#undef VM_LOAD
#undef VM_CALL_OR_RETURN
#undef VM_COUNT_BRANCH
#undef VM_COUNT_BRANCH_AT
#undef VM_ROOM
#undef VM_ARITH_VV
#undef VM_ARITH_IV
        }
      ended:
        if (ctx->callDepth > 0 && !ctx->stopped) {
          sp = ReturnOffTheEnd(sp, ctx);
          continue;
        }
      stop:
        break;
      }
      break;
    } catch (VXARSException& e) {
      if (!CatchInLoop(ctx, e.value, &sp, spBefore, !notStarted, savedArgCount)) throw;
      // The handler's code runs on: a later stop concerns its own instructions.
      notStarted = false;
    }
  }
  EndLoop(ctx, result, sp, spBefore, !notStarted, savedArgCount, freeLocals);
}

}  // namespace vm

void RunBytecodeLoop(BytecodeContext* ctx, RValue* result) {
  RunLoopFast(ctx, result, true);
}

void RunBytecodeLoopDebug(BytecodeContext* ctx, RValue* result, bool freeLocals) {
  RunLoop<true>(ctx, result, freeLocals);
}

namespace vm {}  // namespace vm

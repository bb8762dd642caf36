// The extended instruction (array helpers, statics, breakpoints).
#include "vm/vm_parts.h"

#include "core/array.h"

using namespace vm;

namespace vm {

// ---- extended instruction ------------------------------------------------------------------

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx, bool fromPopz) {
  const int32_t kind = VM_Immediate(word);
  switch (kind) {
    case BRK_CHKINDEX: {
      int32_t index = Rd<int32_t>(sp);
      if (index < 0) VM_Error(ctx, "Array index must be positive");
      if (index >= 32000) VM_Error(ctx, "Array index must be < %d", 32000);
      return sp;
    }
    case BRK_PUSHAF: {
      int32_t index = Rd<int32_t>(sp);
      sp += 4;
      RValue v = RdV(sp);
      // The value read from is the instruction's own: it goes on every way out, a read that
      // raises a script error (which may throw) included.
      WrV(sp, RValue_Undefined());
      struct Release {
        RValue* v;
        ~Release() {
          if (v->Kind() != VALUE_PTR) RValue_Release(v);
        }
      } release{&v};
      RValue src;
      if (v.Kind() == VALUE_PTR && v.ptr != nullptr)
        src = *static_cast<RValue*>(v.ptr);
      else
        src = v;
      RValue out = RValue_Unset();
      ArrayIndexError_Clear();
      RValue_ArrayIndex(&out, &src, ctx->self, index, false, false);
      if (ArrayIndexError.flag) {
        RValue_Release(&out);
        out = RValue_Unset();
        Runtime_FatalError("Variable Index [%d] out of range [%d]", ArrayIndexError.index,
                           ArrayIndexError.length);
      }
      WrV(sp, out);
      return sp;
    }
    case BRK_POPAF: {
      int32_t index = Rd<int32_t>(sp);
      RValue target = RdV(sp + 4);
      RValue value = RdV(sp + 20);
      if (target.Kind() != VALUE_PTR || target.ptr == nullptr) {
        Runtime_FatalError("Array setup incorrect");
        RValue_Release(&value);
        return sp + 36;
      }
      ArrayIndexError_Clear();
      RValue_AssignIndexed(static_cast<RValue*>(target.ptr), &value, ctx->self, index);
      if (ArrayIndexError.flag)
        Runtime_FatalError("Variable Index [%d] out of range [%d]", ArrayIndexError.index,
                           ArrayIndexError.length);
      RValue_Release(&value);
      return sp + 36;
    }
    case BRK_PUSHAC: {
      int32_t index = Rd<int32_t>(sp);
      sp += 4;
      RValue v = RdV(sp);
      RValue* cell = v.Kind() == VALUE_PTR ? static_cast<RValue*>(v.ptr) : nullptr;
      RValue* arrayValue = cell != nullptr ? cell : &v;
      // An error lets go of the value the instruction took before it is raised (it may throw);
      // the run goes on, when it does, with undefined in its place.
      auto drop = [&]() {
        if (v.Kind() != VALUE_PTR) RValue_Release(&v);
        WrV(sp, RValue_Undefined());
      };
      if (arrayValue->Kind() != VALUE_ARRAY || arrayValue->arr == nullptr) {
        drop();
        Runtime_FatalError("variable is not an array");
        return sp;
      }
      if (index < 0) {
        const int32_t length = arrayValue->arr->length;
        drop();
        Runtime_FatalError("Variable Index [%d] out of range [%d]", index, length);
        return sp;
      }
      if (cell == nullptr) {
        // The array lives only on the stack: it stays alive through its reference there.
        cell = &v;
      }
      if (arrayValue->arr->owner == nullptr) arrayValue->arr->owner = CurrentArrayOwner;
      RValue* element = RValue_ArrayMakeWritable(arrayValue, index);
      if (element == nullptr) {
        const int32_t length = arrayValue->arr->length;
        drop();
        Runtime_FatalError("Variable Index [%d] out of range [%d]", index, length);
        return sp;
      }
      if (element->Kind() != VALUE_ARRAY) {
        RValue_Release(element);
        RValue_InitArray(element, RValue_ArrayCreate());
      }
      if (v.Kind() != VALUE_PTR) {
        // Keep the outer array referenced by the stack cell is not possible with a pointer; the
        // stack value's own reference moves to nothing, so the element pointer is only valid while
        // the array is reachable elsewhere.
        RValue_Release(&v);
      }
      WrV(sp, RValue_Pointer(element));
      return sp;
    }
    case BRK_SETOWNER: {
      int32_t owner = Rd<int32_t>(sp);
      CurrentArrayOwner = reinterpret_cast<void*>(static_cast<intptr_t>(owner));
      return sp + 4;
    }
    case BRK_ISSTATICOK: {
      VXObjectBase* st = ctx->code != nullptr ? VM_CodeStatics(ctx->code) : nullptr;
      bool ok = st != nullptr && st->FindMemberById(-1) != nullptr;
      sp -= 4;
      Wr<int32_t>(sp, ok ? 1 : 0);
      return sp;
    }
    case BRK_SETSTATIC: {
      VXObjectBase* st = VM_CodeStatics(ctx->code);
      if (st != nullptr) {
        RValue* cell = st->GetOrAddMemberById(-1);
        RValue_Release(cell);
        *cell = RValue_Real(1);
      }
      return sp;
    }
    case BRK_BREAK: {
      if (VM_Debug.onBreak == nullptr) return sp;
      const int32_t at = ctx->current;
      VM_Debug.onBreak(ctx, static_cast<uint32_t>(at), fromPopz);
      if (fromPopz) ctx->pc = at;
      // The code's own word now stands at the break's place (the link put it back); a break
      // that is the code's own word is passed over.
      uint32_t own = Rd<uint32_t>(ctx->codeBytes + ctx->pc);
      if (own >= 0xFF000000u && VM_Immediate(own) == BRK_BREAK) {
        // Its type may give it an operand: step over the whole instruction.
        ctx->pc = at + VM_InstructionSize(own);
        ctx->cursor = ctx->wordIndex[ctx->pc / 4];
        if (VM_Debug.afterBreak != nullptr) VM_Debug.afterBreak();
        return sp;
      }
      extern VMHandler OpcodeHandlerTable[32];
      ctx->current = ctx->pc;
      ctx->pc += VM_InstructionSize(own);
      ctx->cursor = ctx->wordIndex[ctx->pc / 4];
      (void)operand;
      VM_CurrentContext = ctx;
      uint8_t* out =
          OpcodeHandlerTable[VM_HandlerIndex(own)](own, sp, ctx->codeBytes + ctx->current + 4, ctx);
      if (VM_Debug.afterBreak != nullptr) VM_Debug.afterBreak();
      return out;
    }
    default:
      VM_Error(ctx, "Unhandled break instruction %08x", static_cast<uint32_t>(kind) & 0xFFFFu);
      return sp;
  }
}

}  // namespace vm

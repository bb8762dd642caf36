// pop (stores and moves), the prepared pop into a local, and popz.
#include "vm/vm_parts.h"

#include "core/array.h"
#include "core/gc.h"

using namespace vm;

namespace vm {

uint8_t* Pop(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const int t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (t1 == VMT_IMMEDIATE) {
    // A move: the top entry goes d bytes up, the entries it passes move down.
    const int s = StackEntrySize(t2);
    const int d = 4 * static_cast<int8_t>(word & 0xFF);
    const int move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    uint8_t* limit = reinterpret_cast<uint8_t*>(ctx->callRecord);
    if (d < 0 || sp + d + s > limit || sp + move > limit || sp + move < ctx->stackBlock) {
      VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
      return sp;
    }
    uint8_t saved[16];
    std::memcpy(saved, sp, static_cast<size_t>(s));
    std::memmove(sp, sp + s, static_cast<size_t>(d));
    std::memcpy(sp + d, saved, static_cast<size_t>(s));
    return sp + move;
  }
  if (t1 != VMT_INT && t1 != VMT_VAR) {
    VM_Error(ctx, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  const uint32_t ref = Rd<uint32_t>(operand);
  uint8_t* valueAt;
  VarRef r;
  const int vs = StackEntrySize(t2);
  if (t1 == VMT_INT) {
    valueAt = sp;
    r = DecodeRef(word, ref, sp + vs);
  } else {
    r = DecodeRef(word, ref, sp);
    valueAt = sp + r.consumed;
  }
  if (StackScopeRefused(ctx, ref, r.scope)) return sp;
  const uint8_t* end = sp + r.consumed + vs;
  RValue value = RValue_Unset();
  bool isDelete = false;
  bool malformed = false;
  switch (t2) {
    case VMT_DOUBLE:
      value = RValue_Real(Rd<double>(valueAt));
      break;
    case VMT_INT:
      value = RValue_Real(Rd<int32_t>(valueAt));
      break;
    case VMT_LONG:
      value = t1 == VMT_INT ? RValue_Real(static_cast<double>(Rd<int64_t>(valueAt)))
                            : RValue_Int64(Rd<int64_t>(valueAt));
      break;
    case VMT_BOOL:
      value = RValue_Bool(Rd<int32_t>(valueAt) != 0);
      break;
    case VMT_VAR:
      value = RdV(valueAt);
      break;
    case VMT_STRING:
      value = RValue_OfKind(VALUE_STRING);
      value.str = Rd<CountedString*>(valueAt);
      break;
    case VMT_DELETE:
      if (t1 == VMT_VAR) {
        isDelete = true;
        break;
      }
      [[fallthrough]];
    case VMT_UNDEFINED:
      if (t1 == VMT_VAR && t2 == VMT_UNDEFINED) {
        if (r.scope == -12) {
          if (r.id != 100000) {
            for (VXObjectBase* o = ctx->locals; o != nullptr; o = o->prototype) {
              RValue* cell = LocalCell(o, r.id, false);
              if (cell != nullptr && cell->Kind() != VALUE_UNSET) {
                RValue_Release(cell);
                break;
              }
            }
          }
          return const_cast<uint8_t*>(end);
        }
        break;
      }
      [[fallthrough]];
    default:
      malformed = true;
      break;
  }
  // The instance and key the reference took go on every way out, a throw included.
  RValue inst = r.inst, key = r.key;
  auto releaseRefs = [&] {
    if (r.scope == -9 || r.scope == -10) RValue_Release(&inst);
    if (r.scope == -10) RValue_Release(&key);
  };
  if (malformed) {
    releaseRefs();
    VM_Error(ctx, "Pop :: Execution Engine");
    return const_cast<uint8_t*>(end);
  }
  if (isDelete) {
    bool result = DeleteVariable(ctx, r);
    releaseRefs();
    uint8_t* at = const_cast<uint8_t*>(end) - 16;
    WrV(at, RValue_Bool(result));
    return at;
  }
  if (Code_ScriptObjectLibrary && value.Kind() == VALUE_UNSET) {
    char text[256];
    std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value",
                  NameOf(ctx, r.scope, r.id));
    releaseRefs();
    ThrowReferenceError(text);
  }
  ArrayIndexError_Clear();
  bool ok;
  try {
    ok = StoreVariable(ctx, r, &value);
  } catch (...) {
    RValue_Release(&value);
    releaseRefs();
    throw;
  }
  RValue_Release(&value);
  releaseRefs();
  if (!ok) {
    if (ArrayIndexError.flag)
      VM_Error(ctx, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
               ArrayIndexError.index, ArrayIndexError.length, r.scope, NameOf(ctx, r.scope, r.id), r.id,
               r.index);
    else
      VM_Error(ctx, "Pop :: Execution Error - Variable set failed %s - read only variable?",
               NameOf(ctx, r.scope, r.id));
  }
  return const_cast<uint8_t*>(end);
}

// The prepared form of pop.v.v into a local slot.
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const uint32_t ref = Rd<uint32_t>(operand);
  int32_t index = ARRAY_INDEX_NONE;
  int at = 0;
  if (!(ref & VREF_NO_INDEX)) {
    index = Rd<int32_t>(sp);
    at += 4;
  }
  if (!(ref & VREF_SCOPE_IMMEDIATE)) at += 4;
  RValue value = RdV(sp + at);
  // An unset value takes the full store and its rule (the object library refuses it).
  if (value.Kind() == VALUE_UNSET) return Pop(word, sp, operand, ctx);
  if (VM_EnsureLocals(ctx) != nullptr) {
    RValue* cell = LocalCell(ctx->locals, static_cast<int32_t>(ref & VREF_ID_MASK), true);
    // A number over a number owns nothing and needs no barrier: a plain copy.
    if (index == ARRAY_INDEX_NONE && OwnsNothing(value.Kind()) && OwnsNothing(cell->Kind())) {
      *cell = value;
      return sp + at + 16;
    }
    GCRootScope root(ctx->locals);
    try {
      RValue_AssignIndexed(cell, &value, ctx->self, index);
    } catch (...) {
      RValue_Release(&value);
      throw;
    }
  }
  RValue_Release(&value);
  return sp + at + 16;
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx, bool fromPopz);

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  if (word >= 0xFF000000u) return DoBreak(word, sp, operand, ctx, true);
  switch (VM_Type1(word)) {
    case VMT_VAR: {
      RValue v = RdV(sp);
      if (v.Kind() == VALUE_UNSET && !g_badRefsIgnored)
        ThrowReferenceError("DoPopNull : Could not find variable");
      RValue_Release(&v);
      return sp + 16;
    }
    case VMT_STRING:
      ReleaseEntry(sp, VMT_STRING);
      return sp + 8;
    case VMT_DOUBLE:
    case VMT_LONG:
      return sp + 8;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
      return sp + 4;
    default:
      return sp;
  }
}

}  // namespace vm

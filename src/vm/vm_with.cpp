// The with-statement: pushenv and popenv.
#include "vm/vm_parts.h"

#include "script/instance_hooks.h"
#include "script/with_statement.h"

using namespace vm;

namespace vm {

// ---- with-statement ------------------------------------------------------------------------
// Frames of 8-byte slots, top first: list (-1, cursor, list, other, self), pending (instance, 0,
// other, self), last (0, other, self).

uint8_t* PushLastFrame(uint8_t* sp, VXObjectBase* savedSelf, VXObjectBase* savedOther) {
  sp -= 24;
  Wr<int64_t>(sp, 0);
  Wr<VXObjectBase*>(sp + 8, savedOther);
  Wr<VXObjectBase*>(sp + 16, savedSelf);
  return sp;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  VXObjectBase* savedSelf = ctx->self;
  VXObjectBase* savedOther = ctx->other;
  // This form carries its target as a 16-byte value on the stack rather than as a 4-byte scope
  // number, and accepts nothing but a non-null object.
  if (word & 0x00800000u) {
    RValue v = RdV(sp);
    if (v.Kind() != VALUE_OBJECT || v.obj == nullptr) {
      RValue_Release(&v);
      VM_Error(ctx, "FOo");
      return sp + 16;
    }
    ctx->self = v.obj;
    ctx->other = savedSelf;
    return PushLastFrame(sp + 16, savedSelf, savedOther);
  }
  int32_t t = Rd<int32_t>(sp);
  sp += 4;
  VXObjectBase* object = nullptr;
  if (t == -9) {
    // The preparer sets this flag only where it proved that a value lies below the -9. Without it
    // the 16 bytes at sp could be entries of another kind, so they are not read.
    const Prepared* p = PreparedOf(ctx->buffer);
    if ((p->flags[ctx->wordIndex[ctx->current / 4]] & kScopeNineChecked) == 0) {
      VM_Error(ctx, "Malformed bytecode in %s", ctx->name ? ctx->name : "<unknown>");
      // Stepping back 4 bytes undoes the pop of the scope number.
      return sp - 4;
    }
    RValue v = RdV(sp);
    sp += 16;
    switch (v.Kind()) {
      case VALUE_REAL:
      case VALUE_STRING:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_BOOL:
        // A number or string replaces t and goes through the scope tests below like an immediate
        // scope. An object leaves t at -9 and is carried in object instead.
        t = RValue_ToInt32(&v);
        break;
      case VALUE_OBJECT:
        object = v.obj;
        break;
      default:
        // The value goes before the error, which may throw.
        RValue_Release(&v);
        // v was released just above, so it is reset to keep the common release below from running
        // twice on the same value. If the error call returns, t is still -9 and object is null,
        // which skips the block.
        v = RValue_Undefined();
        Runtime_FatalError("invalid with reference");
        break;
    }
    RValue_Release(&v);
  }
  // A skipped block still gets a frame, because popenv takes one on every path. The frame is built
  // before the jump, as the argument is evaluated first.
  auto skip = [&](uint8_t* frameSp) {
    Jump(ctx, word);
    return frameSp;
  };
  if (t == -9) {
    // A null object here also covers a value that itself converted to -9.
    if (object == nullptr) return skip(PushLastFrame(sp, savedSelf, savedOther));
    ctx->self = object;
    ctx->other = savedSelf;
    return PushLastFrame(sp, savedSelf, savedOther);
  }
  switch (t) {
    case -1:
    case -6:
      ctx->other = savedSelf;
      return PushLastFrame(sp, savedSelf, savedOther);
    case -2:
      // For -2 the two scopes swap: the old other runs the block and sees the old self as its
      // other.
      ctx->self = savedOther;
      ctx->other = savedSelf;
      return PushLastFrame(sp, savedSelf, savedOther);
    case -7:
      VM_Error(ctx, "Cannot use local in with statement");
      return sp;
    case -5:
      VM_Error(ctx, "Cannot use global in with statement");
      return sp;
    case -4:
      return skip(PushLastFrame(sp, savedSelf, savedOther));
    default:
      break;
  }
  if (t >= 100000) {
    VXObjectBase* inst = Instance_FindById(t);
    if (inst != nullptr && Instance_IsEligible(inst)) {
      ctx->self = inst;
      ctx->other = savedSelf;
      return PushLastFrame(sp, savedSelf, savedOther);
    }
    return skip(PushLastFrame(sp, savedSelf, savedOther));
  }
  // Of the negative scopes only -3 gets past here, so With_Begin receives -3 or a number from 0 to
  // 99999.
  if (t < 0 && t != -3) return skip(PushLastFrame(sp, savedSelf, savedOther));
  WithIterator it{};
  // With_Begin works on copies, so the saved pair stays intact for the frame.
  VXObjectBase* self = savedSelf;
  VXObjectBase* other = savedOther;
  RValue target = RValue_Real(t);
  int32_t k = With_Begin(&it, &self, &other, &target);
  ctx->other = savedSelf;
  if (k <= 0) {
    delete[] it.passList;
    return skip(PushLastFrame(sp, savedSelf, savedOther));
  }
  if (k == 1) {
    delete[] it.passList;
    ctx->self = self;
    return PushLastFrame(sp, savedSelf, savedOther);
  }
  if (k == 2) {
    // The first counted runs first, the second waits in the frame.
    VXObjectBase* first = it.passList[1];
    delete[] it.passList;
    ctx->self = first;
    // 32 bytes: the waiting instance on top of what is otherwise a last frame. Once popenv drops
    // those 8 bytes, the remaining 24 read as 0, other, self.
    sp -= 32;
    Wr<VXObjectBase*>(sp, self);
    Wr<int64_t>(sp + 8, 0);
    Wr<VXObjectBase*>(sp + 16, savedOther);
    Wr<VXObjectBase*>(sp + 24, savedSelf);
    return sp;
  }
  ctx->self = self;
  sp -= 40;
  Wr<int64_t>(sp, -1);
  Wr<VXObjectBase**>(sp + 8, it.cursor);
  // The frame now owns passList. popenv frees it, either when the walk ends or when the block is
  // left early.
  Wr<VXObjectBase**>(sp + 16, it.passList);
  Wr<VXObjectBase*>(sp + 24, savedOther);
  Wr<VXObjectBase*>(sp + 32, savedSelf);
  return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int64_t top = Rd<int64_t>(sp);
  // This form leaves the block early: it drops the whole frame and restores both scopes without
  // jumping. skip counts the slots above the saved pair, so a list frame has other at 24, self at
  // 32 and ends at 40.
  if (((word >> 16) & 0xFF) == 0xF0) {
    int skip;
    if (top == -1) {
      delete[] Rd<VXObjectBase**>(sp + 16);
      skip = 3;
    } else if (top == 0) {
      skip = 1;
    } else {
      skip = 2;
    }
    ctx->other = Rd<VXObjectBase*>(sp + 8 * skip);
    ctx->self = Rd<VXObjectBase*>(sp + 8 * skip + 8);
    return sp + 8 * skip + 16;
  }
  if (top == -1) {
    // The walk goes down through the list and stops at a null entry, so one must lie below the
    // last instance to run.
    VXObjectBase** cursor = Rd<VXObjectBase**>(sp + 8) - 1;
    Wr<VXObjectBase**>(sp + 8, cursor);
    if (*cursor != nullptr) {
      ctx->self = *cursor;
      CountBranch();
      Jump(ctx, word);
      return sp;
    }
    delete[] Rd<VXObjectBase**>(sp + 16);
    ctx->other = Rd<VXObjectBase*>(sp + 24);
    ctx->self = Rd<VXObjectBase*>(sp + 32);
    return sp + 40;
  }
  if (top != 0) {
    // The pending instance runs next. Dropping only its slot leaves a last frame, so the following
    // popenv ends the loop.
    ctx->self = Rd<VXObjectBase*>(sp);
    CountBranch();
    Jump(ctx, word);
    return sp + 8;
  }
  ctx->other = Rd<VXObjectBase*>(sp + 8);
  ctx->self = Rd<VXObjectBase*>(sp + 16);
  return sp + 24;
}

}  // namespace vm

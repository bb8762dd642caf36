// Calls of built-ins, extensions, scripts and function values; returns and exits.
#include "vm/vm_parts.h"

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib/js_error.h"
#include "jslib/js_function.h"
#include "script/function_table.h"
#include "script/instance_hooks.h"
#include "script/language_helpers.h"
#include "script/method_values.h"
#include "script/script_table.h"
#include "script/variable_access.h"

using namespace vm;

namespace vm {

// ---- calls ---------------------------------------------------------------------------------

// Puts the built-in state back on every way out of a built-in call.
struct BuiltinCallScope {
  const BuiltinFunctionEntry* savedBuiltin;
  void* savedOwner;
  ScriptTraceFrame frame;
  bool profiled;
  explicit BuiltinCallScope(const BuiltinFunctionEntry* row, int32_t id)
      : savedBuiltin(CurrentBuiltin), savedOwner(CurrentArrayOwner) {
    profiled = VM_Profiler.active != nullptr && *VM_Profiler.active && VM_Profiler.enter != nullptr;
    if (profiled) VM_Profiler.enter(0, id);
    CurrentBuiltin = row;
    frame = ScriptTraceFrame{ScriptTrace_Head, BuiltinFunctionEntry_Name(row), -1};
    ScriptTrace_Head = &frame;
  }
  ~BuiltinCallScope() {
    CurrentBuiltin = savedBuiltin;
    ScriptTrace_Head = frame.previous;
    CurrentArrayOwner = savedOwner;
    if (profiled && VM_Profiler.leave != nullptr) VM_Profiler.leave();
  }
  BuiltinCallScope(const BuiltinCallScope&) = delete;
  BuiltinCallScope& operator=(const BuiltinCallScope&) = delete;
};

// Calls a native implementation over n stack arguments at argsAt (padded and aligned as needed).
void CallNative(BuiltinFunction fn, int32_t minArgs, RValue* result, VXObjectBase* self, VXObjectBase* other,
                int32_t n, uint8_t* argsAt) {
  const int32_t m = minArgs > n ? minArgs : n;
  const bool direct = (reinterpret_cast<uintptr_t>(argsAt) & 7) == 0 && m == n;
  if (direct) {
    fn(*result, self, other, n, reinterpret_cast<RValue*>(argsAt));
    return;
  }
  RValue small[16];
  std::vector<RValue> large;
  RValue* args = small;
  if (m > 16) {
    large.resize(static_cast<size_t>(m));
    args = large.data();
  }
  for (int32_t k = 0; k < n; ++k) args[k] = RdV(argsAt + 16 * k);
  for (int32_t k = n; k < m; ++k) args[k] = RValue_Undefined();
  struct CopyBack {
    RValue* args;
    uint8_t* at;
    int32_t n;
    ~CopyBack() {
      for (int32_t k = 0; k < n; ++k) WrV(at + 16 * k, args[k]);
    }
  } back{args, argsAt, n};
  fn(*result, self, other, n, args);
}

void ReleaseArgs(uint8_t* argsAt, int32_t n) {
  for (int32_t k = 0; k < n; ++k) ReleaseEntry(argsAt + 16 * k, VMT_VAR);
}

// The result of a call takes the place of the deepest argument slot (below the arguments when
// there are none).
uint8_t* PlaceResult(uint8_t* argsAt, int32_t n, const RValue& result) {
  uint8_t* at = argsAt + 16 * n - 16;
  WrV(at, result);
  return at;
}

// The end of a call: its arguments released and its result in their place.
uint8_t* ReplaceArgs(uint8_t* argsAt, int32_t n, const RValue& result) {
  ReleaseArgs(argsAt, n);
  return PlaceResult(argsAt, n, result);
}

// The end of a call that ran to its end in native code. A run stopped meanwhile (a stop reaches
// every running context, a nested run's too) releases its stack as it stood before the call, so
// the call leaves no result there to be lost.
uint8_t* FinishCall(const BytecodeContext* ctx, uint8_t* argsAt, int32_t n, RValue result) {
  if (ctx->stopped) [[unlikely]] {
    RValue_Release(&result);
    result = RValue_Undefined();
  }
  return ReplaceArgs(argsAt, n, result);
}

uint8_t* CallBuiltin(BytecodeContext* ctx, int32_t id, int32_t n, uint8_t* sp) {
  const BuiltinFunctionEntry* row = &FunctionTable[id];
  RValue result = RValue_Undefined();
  {
    BuiltinCallScope scope(row, id);
    GC_PushRoot(nullptr);
    struct PopRoot {
      ~PopRoot() { GC_PopRoot(); }
    } pop;
    g_builtinArgsAt = sp;
    try {
      CallNative(row->implementation, row->argumentCount, &result, ctx->self, ctx->other, n, sp);
    } catch (...) {
      // A throw leaves the arguments behind on the stack, whose entries nothing else releases.
      VM_CurrentContext = ctx;
      ReleaseArgs(sp, n);
      RValue_Release(&result);
      throw;
    }
    VM_CurrentContext = ctx;
    RValue_ScratchReset();
  }
  return FinishCall(ctx, sp, n, result);
}

}  // namespace vm

uint8_t* CallByScriptId(BytecodeContext* ctx, int32_t id, int32_t n, uint8_t* sp) {
  CScript* script = Script_Get(id - 100000);
  return CallScriptFromBytecode(script, n, sp, ctx, nullptr, nullptr);
}

namespace vm {

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  return CallBuiltin(ctx, Rd<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp);
}

// The prepared form of a call of the throw built-in: when this context holds the handler, the
// thrown value goes to it directly (what the built-in does, without unwinding the native stack);
// otherwise the built-in runs and its exception travels as any other.
uint8_t* DoCallThrow(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const auto n = static_cast<int32_t>(word & 0xFFFF);
  if (n < 1 || ctx->trackedSp == nullptr || !ContextHasHandler(ctx))
    return DoCallBuiltinFast(word, sp, operand, ctx);
  const int32_t id = Rd<int32_t>(operand);
  RValue value;
  {
    BuiltinCallScope scope(&FunctionTable[id], id);
    const RValue thrown = RdV(sp);
    RValueOp_CopyInit(&value, &thrown);
    RValue_Release(&Exception_Pending);
    RValueOp_CopyInit(&Exception_Pending, &thrown);
    Exception_IsPending = true;
  }
  ReleaseArgs(sp, n);
  uint8_t* out = sp;
  ResumeAtHandler(ctx, value, &out, *ctx->trackedSp, true);
  RValue_Release(&value);
  return out;
}

uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  return CallByScriptId(ctx, Rd<int32_t>(operand), static_cast<int32_t>(word & 0xFFFF), sp);
}

namespace {

// What a call of a value took off the stack, for a throw to release: the function and self
// values, and the arguments on the stack until a native callee borrows them (its call releases
// them on a throw) or a bytecode callee takes them (given). The values live here, in the frame
// that catches the throw: the call's own frame is gone by the time the catch reads them.
struct CallHold {
  RValue fnValue = RValue_Undefined();
  RValue selfValue = RValue_Undefined();
  RValue methodValue = RValue_Unset();
  RValue* fn = nullptr;
  RValue* self = nullptr;
  RValue* method = nullptr;
  uint8_t* argsAt = nullptr;
  int32_t n = 0;
  bool madeMethod = false;  // method was made from a function index (else it is fn itself)
  bool calleeGone = false;
  bool given = false;
  void Release() {
    if (given) return;
    given = true;
    if (!calleeGone) {
      if (madeMethod) RValue_Release(method);
      RValue_Release(fn);
      RValue_Release(self);
    }
    ReleaseArgs(argsAt, n);
  }
};

uint8_t* CallValueHolding(uint32_t word, uint8_t* sp, BytecodeContext* ctx, CallHold& hold);

}  // namespace

uint8_t* CallValue(uint32_t word, uint8_t* sp, BytecodeContext* ctx) {
  CallHold hold;
  try {
    return CallValueHolding(word, sp, ctx, hold);
  } catch (...) {
    VM_CurrentContext = ctx;
    if (hold.fn != nullptr) hold.Release();
    throw;
  }
}

namespace {

uint8_t* CallValueHolding(uint32_t word, uint8_t* sp, BytecodeContext* ctx, CallHold& hold) {
  int32_t n = static_cast<int32_t>(word & 0xFFFF);
  RValue& fn = hold.fnValue;
  RValue& selfValue = hold.selfValue;
  RValue& method = hold.methodValue;
  fn = RdV(sp);
  selfValue = RdV(sp + 16);
  uint8_t* argsAt = sp + 32;
  hold.fn = &fn;
  hold.self = &selfValue;
  hold.method = &method;
  hold.argsAt = argsAt;
  hold.n = n;
  switch (fn.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
      int32_t id = RValue_ToInt32(&fn);
      bool valid = (id >= 0 && id < FunctionTable_Count) || (id >= 100000 && Script_IsValid(id));
      if (!valid) {
        Runtime_FatalError("attempting to call invalid function with script index %d", id);
      } else {
        Method_FromFunctionId(&method, id);
        hold.madeMethod = true;
      }
      break;
    }
    default:
      method = fn;
      break;
  }
  auto dropCallee = [&]() -> uint8_t* {
    // The function and self values are popped; the arguments get an undefined result.
    hold.given = true;
    RValue_Release(&fn);
    RValue_Release(&selfValue);
    return ReplaceArgs(argsAt, n, RValue_Undefined());
  };
  if (method.Kind() != VALUE_OBJECT || method.obj == nullptr ||
      method.obj->objectKind != OBJECT_KIND_METHOD) {
    if (!g_badRefsIgnored) {
      if (method.Kind() == VALUE_UNSET) ThrowReferenceError("Invalid callv target");
      ThrowTypeError("Invalid callv target #2");
    }
    return dropCallee();
  }
  auto* ref = static_cast<CScriptRef*>(method.obj);
  // Self: a bound self, else the self value given.
  VXObjectBase* callSelf = nullptr;
  if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj != nullptr) {
    callSelf = ref->boundSelf.obj;
  } else if (selfValue.Kind() == VALUE_OBJECT) {
    callSelf = selfValue.obj;
  } else if (selfValue.Kind() == VALUE_PTR) {
    callSelf = static_cast<VXObjectBase*>(selfValue.ptr);
  } else {
    int32_t t = RValue_ToInt32(&selfValue);
    callSelf = Instance_FindById(t);
    if (callSelf == nullptr) callSelf = Instance_FirstOfTarget(t);
    if (callSelf == nullptr) Runtime_FatalError("Unable to get object for index %d\n", t);
  }
  // A bound function's own arguments come first; a function whose "length" asks for more gets
  // undefined ones at the end (library functions only carry either).
  VXObjectBase* bound = nullptr;
  int32_t boundCount = 0, pad = 0;
  if (Code_ScriptObjectLibrary) {
    if (ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj != nullptr) {
      RValue* b = JS_FindOwnCell(ref, "[[BoundArgs]]");
      if (b != nullptr && b->Kind() == VALUE_OBJECT && b->obj != nullptr) {
        bound = b->obj;
        boundCount = static_cast<int32_t>(std::min<uint32_t>(JSArray_Length(bound), 65535));
      }
    }
    if (RValue* len = JS_FindOwnCell(ref, "length"); len != nullptr && len->Kind() != VALUE_UNSET) {
      const int32_t want = RValue_ToInt32(len);
      if (want > n + boundCount) pad = std::min(want, 65535) - (n + boundCount);
    }
  }
  auto boundArg = [&](int32_t k, RValue* out) {
    const RValue index = RValue_Real(k);
    RValue v = RValue_Undefined();
    RValue arr = RValue_Object(bound);
    if (!JS_ArrayGetIndex(&arr, &index, &v)) v = RValue_Undefined();
    *out = v;
  };
  CScript* script = ref->script;
  CCode* code = script != nullptr ? script->GetCode() : nullptr;
  if (code != nullptr && code->bytecode != nullptr && code->bytecode->length > 0 &&
      code->compiled == nullptr) {
    if (ctx->depthBase + ctx->callDepth >= kMaxScriptDepth) [[unlikely]] {
      if (fn.Kind() != VALUE_OBJECT) RValue_Release(&method);
      uint8_t* out = dropCallee();
      VM_DepthRefused(ctx, script->name);
      return out;
    }
    // The value's self and function slots go; the arguments move up over them.
    RValue_Release(&selfValue);
    RValue_Release(&fn);
    hold.calleeGone = true;
    uint8_t* newArgs = argsAt;
    if (boundCount + pad > 0) {
      // The area grows downwards: the bound arguments in front, the pushed ones moved down to
      // make room for the padding at the end, which stays where the caller expects the result.
      const ptrdiff_t argsFromSp = argsAt - sp;
      sp = GrowFor(sp, ctx, kRoom + 16 * static_cast<int64_t>(boundCount + pad));
      argsAt = sp + argsFromSp;
      newArgs = argsAt - 16 * (boundCount + pad);
      std::memmove(newArgs + 16 * boundCount, argsAt, static_cast<size_t>(16 * n));
      for (int32_t k = 0; k < boundCount; ++k) {
        RValue v;
        boundArg(k, &v);
        WrV(newArgs + 16 * k, v);
      }
      for (int32_t k = 0; k < pad; ++k) WrV(newArgs + 16 * (boundCount + n + k), RValue_Undefined());
      n += boundCount + pad;
    }
    hold.argsAt = newArgs;
    hold.n = n;
    VXObjectBase* locals = nullptr;
    if (!(code->argumentFlags & 4)) {
      locals = NewLocalsObject(static_cast<int32_t>(code->locals));
      if (ref->capturedThis.Kind() == VALUE_OBJECT) locals->prototype = ref->capturedThis.obj;
    }
    // Code that reads its arguments as an object gets one made from this call's.
    VXObjectBase* argumentsObject = nullptr;
    if (Code_ScriptObjectLibrary && (code->argumentFlags & 1) != 0) {
      RValue a = RValue_Undefined();
      JS_CreateArgumentsObject(&a, ref, n, reinterpret_cast<const RValue*>(newArgs), false);
      if (a.Kind() == VALUE_OBJECT) argumentsObject = a.obj;
    }
    GCRootScope keepArguments(argumentsObject);
    hold.given = true;  // the call's frame, or its own error path, has them now
    uint8_t* rec = CallScriptFromBytecode(script, n, newArgs, ctx, locals, argumentsObject);
    if (locals != nullptr && !(code->argumentFlags & 2) && ctx->callDepth > 0) ctx->localsGiven = 0;
    ctx->self = callSelf;
    return rec;
  }
  // Compiled functions, native functions and built-ins go through the runtime's call.
  RValue result = RValue_Undefined();
  {
    RValue small[16];
    RValue* ptrs[16];
    std::vector<RValue> large;
    std::vector<RValue*> largePtrs;
    RValue* args = small;
    RValue** pargs = ptrs;
    const int32_t total = boundCount + n + pad;
    if (total > 16) {
      large.resize(static_cast<size_t>(total));
      largePtrs.resize(static_cast<size_t>(total));
      args = large.data();
      pargs = largePtrs.data();
    }
    for (int32_t k = 0; k < boundCount; ++k) boundArg(k, &args[k]);
    for (int32_t k = 0; k < n; ++k) args[boundCount + k] = RdV(argsAt + 16 * k);
    for (int32_t k = boundCount + n; k < total; ++k) args[k] = RValue_Undefined();
    for (int32_t k = 0; k < total; ++k) pargs[k] = &args[k];
    struct ReleaseExtra {
      RValue* args;
      int32_t bound, n, total;
      ~ReleaseExtra() {
        for (int32_t k = 0; k < bound; ++k) RValue_Release(&args[k]);
        for (int32_t k = bound + n; k < total; ++k) RValue_Release(&args[k]);
      }
    } releaseExtra{args, boundCount, n, total};
    GC_PushRoot(nullptr);
    struct PopRoot {
      ~PopRoot() { GC_PopRoot(); }
    } pop;
    // The arguments are the array's now, and the callee may replace one: a throw releases what
    // the array holds, here, while the array still exists.
    hold.n = 0;
    try {
      if (ref->nativeFunction == nullptr && ref->compiledFunction == nullptr && ref->script == nullptr &&
          fn.Kind() == VALUE_OBJECT) {
        ThrowTypeError("Invalid callv target #1");
      }
      Method_Call(callSelf, ctx->other, &result, total, &method, pargs);
    } catch (...) {
      for (int32_t k = 0; k < n; ++k) RValue_Release(&args[boundCount + k]);
      throw;
    }
    VM_CurrentContext = ctx;
    for (int32_t k = 0; k < n; ++k) WrV(argsAt + 16 * k, args[boundCount + k]);
  }
  hold.given = true;
  if (fn.Kind() != VALUE_OBJECT) RValue_Release(&method);
  RValue_Release(&fn);
  RValue_Release(&selfValue);
  return FinishCall(ctx, argsAt, n, result);
}

}  // namespace

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, BytecodeContext* ctx) {
  const int t1 = VM_Type1(word);
  if (t1 == VMT_VAR) return CallValue(word, sp, ctx);
  if (t1 != VMT_INT) {
    VM_Error(ctx, "DoCall :: Execution Engine type error");
    return sp;
  }
  int32_t id = Rd<int32_t>(operand);
  int32_t n = static_cast<int32_t>(word & 0xFFFF);
  if (id >= 0 && id < 100000) {
    if (id >= FunctionTable_Count) {
      // The arguments go before the error, which may throw.
      uint8_t* out = ReplaceArgs(sp, n, RValue_Undefined());
      VM_Error(ctx, "call to non-existent script\n");
      return out;
    }
    return CallBuiltin(ctx, id, n, sp);
  }
  if (id > 500000) {
    RValue result = RValue_Undefined();
    if (Code_ExtensionCall != nullptr) {
      std::vector<RValue> args(static_cast<size_t>(n));
      std::vector<RValue*> ptrs(static_cast<size_t>(n));
      for (int32_t k = 0; k < n; ++k) {
        args[static_cast<size_t>(k)] = RdV(sp + 16 * k);
        ptrs[static_cast<size_t>(k)] = &args[static_cast<size_t>(k)];
      }
      try {
        Code_ExtensionCall(ctx->self, ctx->other, &result, n, id - 500000, ptrs.data());
      } catch (...) {
        VM_CurrentContext = ctx;
        ReleaseArgs(sp, n);
        RValue_Release(&result);
        throw;
      }
    }
    VM_CurrentContext = ctx;
    return FinishCall(ctx, sp, n, result);
  }
  if (id == 499999) {
    if (n < 1) {
      VM_Error(ctx, "call to non-existent script\n");
      return sp;
    }
    RValue first = RdV(sp);
    id = RValue_ArgInt32(&first, 0);
    if (id < 100000) id += 100000;
    RValue_Release(&first);
    sp += 16;
    --n;
  }
  return CallByScriptId(ctx, id, n, sp);
}

}  // namespace vm

uint8_t* CallScriptFromBytecode(CScript* script, int32_t n, uint8_t* sp, BytecodeContext* ctx,
                                VXObjectBase* locals, VXObjectBase* argumentsObject) {
  CCode* code = script != nullptr ? script->GetCode() : nullptr;
  if (script == nullptr) {
    VM_Error(ctx, "call to non-existent script\n");
    return ReplaceArgs(sp, n, RValue_Undefined());
  }
  if (ctx->depthBase + ctx->callDepth >= kMaxScriptDepth) [[unlikely]] {
    // The arguments go first: the error leaves the call's entries to it.
    uint8_t* out = ReplaceArgs(sp, n, RValue_Undefined());
    VM_DepthRefused(ctx, script->name);
    return out;
  }
  if (code == nullptr || code->bytecode == nullptr || code->bytecode->length == 0) {
    // A compiled script (a watch in a compiled build) runs through the runtime on copies of the
    // arguments, which it only reads; a code entry without bytecode runs nothing (as Script_Run
    // runs nothing for it). Either way the copies and then the entries go once.
    RValue result = RValue_Undefined();
    if (code == nullptr && script->compiled != nullptr) {
      struct Copies {
        RValue small[8];
        std::vector<RValue> large;
        RValue* at = small;
        int32_t count = 0;
        ~Copies() {
          for (int32_t k = 0; k < count; ++k) RValue_Release(&at[k]);
        }
      } copies;
      if (n > 8) {
        copies.large.resize(static_cast<size_t>(n));
        copies.at = copies.large.data();
      }
      for (; copies.count < n; ++copies.count) {
        const RValue a = RdV(sp + 16 * copies.count);
        RValueOp_CopyInit(&copies.at[copies.count], &a);
      }
      int32_t index = -1;
      for (int32_t i = 0; i < ScriptTable.count; ++i)
        if (ScriptTable.scripts[static_cast<size_t>(i)] == script) index = i;
      try {
        if (index >= 0) Script_Run(index, ctx->self, ctx->other, n, &result, copies.at);
      } catch (...) {
        // The entries stay on the stack, where nothing else releases them.
        VM_CurrentContext = ctx;
        ReleaseArgs(sp, n);
        RValue_Release(&result);
        throw;
      }
      VM_CurrentContext = ctx;
    }
    return FinishCall(ctx, sp, n, result);
  }
  // Instruction 0 is where the preparer starts with an empty stack.
  if (code->parentOffset > 0 && !EntryStartsEmpty(code)) {
    uint8_t* out = ReplaceArgs(sp, n, RValue_Undefined());
    VM_Error(ctx, "Malformed bytecode in %s", script->name ? script->name : "<unknown>");
    return out;
  }
  if (Code_TraceEntries) DebugConsole->WriteFormatted("script call = %s\n", script->name ? script->name : "");
  const int32_t declared = static_cast<int32_t>(code->arguments);
  const int32_t m = declared > n ? declared : n;
  if (const int64_t need = kRoom + kCallRecordSize + 16 * static_cast<int64_t>(m - n) + 16;
      sp - ctx->stackBlock < need)
    sp = GrowFor(sp, ctx, need);
  uint8_t* end = sp + 16 * n;
  uint8_t* area = end - 16 * m;
  const int32_t shift = static_cast<int32_t>(reinterpret_cast<uintptr_t>(area) & 7);
  if (m != n || shift != 0) {
    std::memmove(area - shift, sp, static_cast<size_t>(16 * n));
    area -= shift;
    for (int32_t k = n; k < m; ++k) WrV(area + 16 * k, RValue_Undefined());
  }
  auto* rec = reinterpret_cast<BytecodeCallRecord*>(area - kCallRecordSize);
  // Every field is set here, and the record fills its slots: nothing is left to clear.
  static_assert(sizeof(BytecodeCallRecord) == kCallRecordSize);
  rec->marker = kCallRecordMarker;
  rec->savedPc = ctx->pc;
  rec->savedArgCount = CurrentArgCount;
  rec->callerRecordPos = ctx->callRecord != nullptr ? FromTop(ctx, ctx->callRecord) : -1;
  rec->savedLocalsGiven = ctx->localsGiven;
  rec->callerArgsPos = CurrentArgs != nullptr && InBlock(ctx, CurrentArgs) ? FromTop(ctx, CurrentArgs) : -1;
  rec->savedSelf = ctx->self;
  rec->savedOther = ctx->other;
  rec->savedCode = ctx->code;
  rec->savedBuffer = ctx->buffer;
  rec->savedLineInfo = ctx->lineInfo;
  rec->savedSource = ctx->source;
  rec->savedName = ctx->name;
  rec->tryHandlers = nullptr;
  rec->savedLocals = ctx->locals;
  rec->argShift = shift;
  rec->calleeArgCount = m;
  rec->savedArgsPtr = CurrentArgs;
  ctx->pc = EntryOffset(code);
  ctx->code = code;
  ctx->lineInfo = code->lineTable;
  ctx->source = code->source;
  ctx->name = code->name;
  ctx->callRecord = rec;
  ctx->arguments = reinterpret_cast<RValue*>(area);
  ctx->argumentCount = m;
  LoadBuffer(ctx, code->bytecode);
  ctx->cursor = ctx->wordIndex[ctx->pc / 4];
  CurrentArgs = ctx->arguments;
  CurrentArgCount = m;
  CurrentArrayOwner = ctx->self;
  if (code->argumentFlags & 4) {
    ctx->locals = nullptr;
    ctx->localsGiven = 1;
  } else if (locals != nullptr) {
    ctx->locals = locals;
    ctx->localsGiven = 1;
  } else if (code->locals == 0) {
    // Code that declares no locals gets its object when it first stores one.
    ctx->locals = nullptr;
    ctx->localsGiven = kLocalsOnDemand;
  } else {
    ctx->locals = NewLocalsObject(static_cast<int32_t>(code->locals));
    ctx->localsGiven = 0;
  }
  if (Code_ScriptObjectLibrary && locals != nullptr) StoreArgumentsObject(locals, argumentsObject);
  ++ctx->callDepth;
  if (VM_Profiler.active != nullptr && *VM_Profiler.active && VM_Profiler.enter != nullptr)
    VM_Profiler.enter(1, code->codeIndex);
  return reinterpret_cast<uint8_t*>(rec);
}

namespace vm {

void CheckMarker(const BytecodeCallRecord* rec) {
  if (rec == nullptr || rec->marker != kCallRecordMarker) {
    std::fprintf(stderr, "interpreter call record corrupted\n");
    std::abort();
  }
}

void FreeTryHandlers(BytecodeCallRecord* rec) {
  TryHandlerRecord* t = rec->tryHandlers;
  while (t != nullptr) {
    TryHandlerRecord* prev = t->previous;
    TryRecordFree(t);
    t = prev;
  }
  rec->tryHandlers = nullptr;
}

}  // namespace vm

uint8_t* ReturnFromBytecodeCall(uint8_t*, BytecodeContext* ctx) {
  BytecodeCallRecord* rec = ctx->callRecord;
  CheckMarker(rec);
  --ctx->callDepth;
  if (rec->savedCode == nullptr) return reinterpret_cast<uint8_t*>(rec) + kCallRecordSize;
  if (VM_Profiler.active != nullptr && *VM_Profiler.active && VM_Profiler.leave != nullptr)
    VM_Profiler.leave();
  ctx->self = rec->savedSelf;
  ctx->other = rec->savedOther;
  ctx->code = rec->savedCode;
  ctx->pc = rec->savedPc;
  ctx->lineInfo = rec->savedLineInfo;
  ctx->source = rec->savedSource;
  ctx->name = rec->savedName;
  if (ctx->localsGiven == 0) FreeLocals(ctx->locals);
  ctx->locals = rec->savedLocals;
  ctx->localsGiven = rec->savedLocalsGiven;
  ctx->callRecord = rec->callerRecordPos < 0
                        ? nullptr
                        : reinterpret_cast<BytecodeCallRecord*>(Top(ctx) - rec->callerRecordPos);
  LoadBuffer(ctx, rec->savedBuffer);
  ctx->cursor = ctx->wordIndex[ctx->pc / 4];
  FreeTryHandlers(rec);
  for (int32_t k = 0; k < rec->calleeArgCount; ++k) {
    RValue* a = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(rec) + kCallRecordSize + 16 * k);
    RValue_Release(a);
  }
  CurrentArgs =
      rec->callerArgsPos >= 0 ? reinterpret_cast<RValue*>(Top(ctx) - rec->callerArgsPos) : rec->savedArgsPtr;
  CurrentArgCount = rec->savedArgCount;
  ctx->arguments = CurrentArgs;
  ctx->argumentCount = CurrentArgCount;
  CurrentArrayOwner = ctx->self;
  return reinterpret_cast<uint8_t*>(rec) + kCallRecordSize + 16 * rec->calleeArgCount + rec->argShift;
}

namespace vm {

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int t = VM_Type1(word);
  if (ctx->callDepth == 0) {
    ctx->endInstruction = ctx->wordIndex[ctx->current / 4];
    ctx->pc = ctx->codeLength;
    ctx->cursor = ctx->wordIndex[ctx->codeLength / 4];
    // The run's result is read as a value: a typed entry becomes one in its place.
    if (t != VMT_VAR && ((word >> 16) & 0xFF) != 0x0F && t <= VMT_STRING &&
        sp + StackEntrySize(t) <= reinterpret_cast<uint8_t*>(ctx->callRecord)) {
      RValue value;
      if (t == VMT_STRING) {
        value = RValue_OfKind(VALUE_STRING);
        value.str = Rd<CountedString*>(sp);
      } else if (t == VMT_LONG) {
        value = RValue_Int64(Rd<int64_t>(sp));
      } else {
        ReadEntryValue(&value, t, sp);
      }
      sp += StackEntrySize(t) - 16;
      WrV(sp, value);
      ctx->endByRet = true;
    } else if (t == VMT_VAR) {
      ctx->endByRet = true;
    }
    return sp;
  }
  RValue value;
  // The call's result is always a value: typed entries are turned into one.
  switch ((word >> 16) & 0xFF) {
    case 0x0F:
      value = RValue_Undefined();
      break;
    default:
      if (t == VMT_VAR) {
        value = RdV(sp);
      } else if (t == VMT_STRING) {
        value = RValue_OfKind(VALUE_STRING);
        value.str = Rd<CountedString*>(sp);
      } else if (t == VMT_LONG) {
        value = RValue_Int64(Rd<int64_t>(sp));
      } else if (t <= VMT_BOOL) {
        ReadEntryValue(&value, t, sp);
      } else {
        value = RValue_Undefined();
      }
      break;
  }
  // Entries under the return value are released with the call (most returns have none).
  const int taken = ((word >> 16) & 0xFF) == 0x0F || t > VMT_STRING ? 0 : StackEntrySize(t);
  if (sp + taken != reinterpret_cast<uint8_t*>(ctx->callRecord)) [[unlikely]]
    ReleaseUnderReturn(ctx, sp);
  uint8_t* end = ReturnFromBytecodeCall(sp, ctx);
  WrV(end - 16, value);
  return end - 16;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (ctx->callDepth == 0) {
    ctx->endInstruction = ctx->wordIndex[ctx->current / 4];
    ctx->pc = ctx->codeLength;
    ctx->cursor = ctx->wordIndex[ctx->codeLength / 4];
    return sp;
  }
  if (sp != reinterpret_cast<uint8_t*>(ctx->callRecord)) ReleaseUnderReturn(ctx, sp);
  uint8_t* end = ReturnFromBytecodeCall(sp, ctx);
  WrV(end - 16, RValue_Undefined());
  return end - 16;
}

}  // namespace vm

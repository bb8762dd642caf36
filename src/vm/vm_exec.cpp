// Process-wide interpreter state, the stack block and its frame pool, locals objects, the
// interpreter's runtime error, and the entry that runs a code entry on the prepared loop.
#include "vm/vm_exec.h"

#include <climits>
#include <cstdarg>

#include "core/array.h"
#include "core/gc.h"
#include "jslib/js_error.h"
#include "script/call_depth.h"
#include "script/method_values.h"
#include "vm/vm_parts.h"

using namespace vm;

BytecodeContext* VM_CurrentContext = nullptr;
bool VM_ListEntries = false;
VMDebugHooks VM_Debug;
int32_t VM_StepMode = -1;
int32_t VM_StepLine = -1;
const char* VM_StepSource = nullptr;
int32_t VM_StepDepth = 0;
bool VM_BudgetOn = false;
int64_t VM_BudgetLeft = 0;
VMProfilerHooks VM_Profiler;
const char* const* VM_DebugStrings = nullptr;
int32_t VM_DebugStringCount = 0;
bool (*VM_DataString)(int32_t index, const char** text, int32_t* length) = nullptr;

namespace {

constexpr int kPageBlocks = 31;
// ---- frame pool ----------------------------------------------------------------------------

struct FramePool {
  std::vector<uint8_t*> pages;
  std::vector<uint8_t*> free;
  bool cleared = false;
};
FramePool g_pool;

uint8_t* PoolTake(bool* fromPool) {
  if (g_pool.free.empty()) {
    auto* page =
        static_cast<uint8_t*>(std::aligned_alloc(kBlockSize, static_cast<size_t>(kBlockSize) * kPageBlocks));
    if (page == nullptr) {
      *fromPool = false;
      return static_cast<uint8_t*>(std::aligned_alloc(16, kBlockSize));
    }
    g_pool.pages.push_back(page);
    for (int i = kPageBlocks - 1; i >= 0; --i)
      g_pool.free.push_back(page + static_cast<size_t>(i) * kBlockSize);
  }
  *fromPool = true;
  uint8_t* b = g_pool.free.back();
  g_pool.free.pop_back();
  return b;
}

void PoolGive(uint8_t* block, bool fromPool) {
  if (fromPool)
    g_pool.free.push_back(block);
  else
    std::free(block);
}

}  // namespace

namespace vm {

bool g_badRefsIgnored = false;
uint32_t g_branchCounter = 0;
uint32_t g_debugInstructionCounter = 0;
uint8_t* g_builtinArgsAt = nullptr;
const char kLocalsClassName[] = "Locals";

void FreeLocals(VXObjectBase* locals) {
  if (locals == nullptr) return;
  GC_ForgetObject(locals);
  VXObjectBase::FreeNow(locals, false);
}

void StoreArgumentsObject(VXObjectBase* locals, VXObjectBase* argumentsObject) {
  if (locals == nullptr) return;
  GC_PushRoot(locals);
  RValue* cell = LocalCell(locals, 0, true);
  RValue_Release(cell);
  if (argumentsObject != nullptr) {
    *cell = RValue_Object(argumentsObject);
    cell->flags = 5;
    GC_WriteBarrier(locals, argumentsObject);
  }
  GC_PopRoot();
}

}  // namespace vm

// ---- shared helpers ------------------------------------------------------------------------

namespace vm {

bool BadRefsIgnored() {
  return g_badRefsIgnored;
}

void ThrowTypeError(const char* text) {
  JS_ThrowTypeError(text);
  // Outside library mode the text is a runtime error; when that returns the run stops.
  throw VXARSException();
}
void ThrowReferenceError(const char* text) {
  JS_ThrowReferenceError(text);
}

uint8_t* EnsureRoom(uint8_t* sp, BytecodeContext*, int) {
  return sp;
}

CountedString* NewString(const char* text, size_t length) {
  return RValue_StringCopyN(text ? text : "", length);
}

}  // namespace vm

void VM_SetBadRefsIgnored(bool on) {
  g_badRefsIgnored = on;
}

VXObjectBase* NewLocalsObject(int32_t slotCount) {
  if (slotCount < 0 || slotCount > kMaxLocalSlots) slotCount = 0;
  VXObjectBase* o = VXObjectBase::CreatePooled(slotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, slotCount > 0);
  o->className = kLocalsClassName;
  o->prototype = nullptr;
  return o;
}

bool VM_IsLocalsObject(const VXObjectBase* o) {
  return o != nullptr && o->className == kLocalsClassName;
}

VXObjectBase* VM_EnsureLocals(BytecodeContext* ctx) {
  if (ctx->locals == nullptr && ctx->localsGiven == kLocalsOnDemand) {
    ctx->locals = NewLocalsObject(0);
    ctx->localsGiven = 0;
  }
  return ctx->locals;
}

VXObjectBase* VM_CodeStatics(CCode* code) {
  if (code == nullptr) return nullptr;
  if (code->statics == nullptr) code->statics = Struct_NewStatic();
  return code->statics;
}

void VM_Error(BytecodeContext* ctx, const char* format, ...) {
  ErrorPending = true;
  if (ErrorsSuppressed) {
    if (ctx != nullptr) {
      ctx->pc = ctx->codeLength;
      ctx->stopped = true;
    }
    return;
  }
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  RuntimeError_ComposeReport(text);
}

void VM_DepthRefused(BytecodeContext* ctx, const char* callee) {
  VM_Error(ctx, VX_SCRIPT_DEPTH_ERROR, callee != nullptr ? callee : "<unknown>");
}

int32_t VM_StackDepth() {
  int32_t d = 0;
  for (BytecodeContext* c = VM_CurrentContext; c != nullptr; c = c->outer) d += c->callDepth + 1;
  return d;
}

// ---- stack growth --------------------------------------------------------------------------

namespace vm {

uint8_t* GrowFor(uint8_t* sp, BytecodeContext* ctx, int64_t need) {
  if (sp - ctx->stackBlock >= need) return sp;
  // The block at least doubles: deep recursion copies each byte a bounded number of times.
  const int64_t used = Top(ctx) - sp;
  int64_t newSize = 2 * static_cast<int64_t>(ctx->stackSize);
  while (newSize - used < need) newSize *= 2;
  newSize = (newSize + kGrowth - 1) / kGrowth * kGrowth;
  auto* block = newSize <= INT32_MAX
                    ? static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(newSize)))
                    : nullptr;
  if (block == nullptr) {
    Runtime_FatalError("out of memory growing the interpreter stack");
    std::abort();
  }
  const int64_t growth = newSize - ctx->stackSize;
  std::memcpy(block + growth, ctx->stackBlock, static_cast<size_t>(ctx->stackSize));
  const ptrdiff_t delta = (block + growth) - ctx->stackBlock;
  if (ctx->callRecord)
    ctx->callRecord =
        reinterpret_cast<BytecodeCallRecord*>(reinterpret_cast<uint8_t*>(ctx->callRecord) + delta);
  if (CurrentArgs != nullptr && InBlock(ctx, CurrentArgs))
    CurrentArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(CurrentArgs) + delta);
  if (ctx->arguments != nullptr && InBlock(ctx, ctx->arguments))
    ctx->arguments = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(ctx->arguments) + delta);
  if (ctx->trackedSp != nullptr && InBlock(ctx, *ctx->trackedSp)) *ctx->trackedSp += delta;
  sp += delta;
  PoolGive(ctx->stackBlock, ctx->blockFromPool);
  ctx->stackBlock = block;
  ctx->stackSize = static_cast<int32_t>(newSize);
  ctx->blockFromPool = false;
  return sp;
}

}  // namespace vm

uint8_t* GrowBytecodeStack(uint8_t* sp, BytecodeContext* ctx) {
  return GrowFor(sp, ctx, kRoom);
}

// ---- entry ---------------------------------------------------------------------------------

void RunBytecodeEntry(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result,
                      VXObjectBase* locals, int32_t argc, RValue* args, VXObjectBase* argumentsObject) {
  if (code == nullptr || code->bytecode == nullptr || code->bytecode->length <= 0) return;
  if (!g_pool.cleared) {
    g_pool.free.clear();
    g_pool.cleared = true;
  }
  if (argc < 0) argc = 0;
  // Every native entry counts as one level under the context it runs in, and needs native stack.
  BytecodeContext* const outer = VM_CurrentContext;
  const int32_t depthBase = outer != nullptr ? outer->depthBase + outer->callDepth + 1 : 0;
  if (depthBase >= kMaxScriptDepth || ScriptDepth_NativeStackLow()) {
    VM_DepthRefused(outer, code->name);
    return;
  }
  if (VM_ListEntries) {
    extern void BytecodeDisassemble(const char* name, const VMBuffer* buffer, void (*line)(const char*));
    BytecodeDisassemble(code->name, code->bytecode, nullptr);
  }
  BytecodeContext ctx;
  ctx.stackBlock = PoolTake(&ctx.blockFromPool);
  ctx.stackSize = kBlockSize;
  const int32_t declared = static_cast<int32_t>(code->arguments);
  int32_t n = argc > declared ? argc : declared;
  // Very long argument lists get a block of their own.
  if (16 * static_cast<int64_t>(n) + kCallRecordSize + 16 + 2 * kRoom > kBlockSize) {
    PoolGive(ctx.stackBlock, ctx.blockFromPool);
    int64_t size =
        ((16 * static_cast<int64_t>(n) + kCallRecordSize + 16 + 2 * kRoom + kGrowth) / kGrowth) * kGrowth;
    ctx.stackBlock = static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(size)));
    ctx.stackSize = static_cast<int32_t>(size);
    ctx.blockFromPool = false;
  }
  uint8_t* slots = ctx.stackBlock + ctx.stackSize - 16 - 16 * n;
  for (int32_t k = 0; k < argc; ++k) std::memcpy(slots + 16 * k, &args[k], 16);
  for (int32_t k = argc; k < n; ++k) WrV(slots + 16 * k, RValue_Undefined());
  RValue* savedArgs = CurrentArgs;
  const int32_t savedArgCount = CurrentArgCount;
  void* savedOwner = CurrentArrayOwner;
  CurrentArgs = reinterpret_cast<RValue*>(slots);
  CurrentArgCount = n;
  CurrentArrayOwner = self;
  auto* base = reinterpret_cast<BytecodeCallRecord*>(slots - kCallRecordSize);
  std::memset(base, 0, kCallRecordSize);
  base->marker = kCallRecordMarker;
  base->callerRecordPos = -1;
  ctx.callRecord = base;
  ctx.pc = EntryOffset(code);
  ctx.callDepth = 0;
  ctx.depthBase = depthBase;
  ctx.self = self;
  ctx.other = other;
  ctx.code = code;
  ctx.name = code->name;
  ctx.lineInfo = code->lineTable;
  ctx.source = code->source;
  ctx.arguments = CurrentArgs;
  ctx.argumentCount = n;
  ctx.outer = VM_CurrentContext;
  if (ctx.outer != nullptr) ctx.outer->inner = &ctx;
  VM_CurrentContext = &ctx;
  LoadBuffer(&ctx, code->bytecode);
  ctx.cursor = ctx.wordIndex[ctx.pc / 4];
  if (locals != nullptr) {
    ctx.locals = locals;
    ctx.localsGiven = 1;
  } else {
    ctx.locals = NewLocalsObject(static_cast<int32_t>(code->locals));
    ctx.localsGiven = 0;
  }
  if (Code_ScriptObjectLibrary) StoreArgumentsObject(ctx.locals, argumentsObject);
  struct Cleanup {
    BytecodeContext* ctx;
    RValue* savedArgs;
    int32_t savedArgCount;
    void* savedOwner;
    int32_t argc;
    RValue* args;
    ~Cleanup() {
      // Unwind calls a thrown exception left, so their locals and arguments go.
      while (ctx->callDepth > 0 && ctx->callRecord != nullptr && ctx->callRecord->savedCode != nullptr)
        ReturnFromBytecodeCall(nullptr, ctx);
      if (ctx->callRecord != nullptr) FreeTryHandlers(ctx->callRecord);
      VM_CurrentContext = ctx->outer;
      if (ctx->outer != nullptr) ctx->outer->inner = nullptr;
      uint8_t* slotsNow = ctx->stackBlock + ctx->stackSize - 16 - 16 * ctx->argumentCount;
      if (ctx->callRecord != nullptr)
        slotsNow = reinterpret_cast<uint8_t*>(ctx->callRecord) + kCallRecordSize;
      for (int32_t k = 0; k < argc; ++k) std::memcpy(&args[k], slotsNow + 16 * k, 16);
      for (int32_t k = argc; k < ctx->argumentCount; ++k) {
        RValue v = RdV(slotsNow + 16 * k);
        RValue_Release(&v);
      }
      CurrentArgs = savedArgs;
      CurrentArgCount = savedArgCount;
      CurrentArrayOwner = savedOwner;
      RValue_ScratchReset();
      if (ctx->localsGiven == 0 && ctx->locals != nullptr) {
        FreeLocals(ctx->locals);
        ctx->locals = nullptr;
      }
      PoolGive(ctx->stackBlock, ctx->blockFromPool);
    }
  } cleanup{&ctx, savedArgs, savedArgCount, savedOwner, argc, args};
  ctx.argumentCount = n;
  if (!EntryStartsEmpty(code)) {
    VM_Error(&ctx, "Malformed bytecode in %s", code->name ? code->name : "<unknown>");
    return;
  }
  if (VM_Debug.serverExists != nullptr && VM_Debug.serverExists())
    RunBytecodeLoopDebug(&ctx, result, false);
  else
    RunLoopFast(&ctx, result, false);
}

void VM_Reset() {
  TryRecordsRelease();
  for (uint8_t* p : g_pool.pages) std::free(p);
  g_pool.pages.clear();
  g_pool.free.clear();
  g_pool.cleared = false;
  VM_CurrentContext = nullptr;
  VM_StepMode = -1;
  VM_StepLine = -1;
  VM_StepSource = nullptr;
  VM_BudgetOn = false;
  g_badRefsIgnored = false;
}

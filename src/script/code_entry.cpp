/*
 * Binds code indices to something runnable and runs it. At construction a CCode takes either its
 * record in the compiled table or a VMBuffer laid over the data-file image, so that image must
 * outlive the entries read from it. CodeEntry_Run then chooses between the compiled function, the
 * installed bytecode runner and a stored constant. Creating or destroying an entry calls
 * Code_CallTargetsChanged, because dispatch keeps functions it resolved from entries.
 */
#include "script/code_entry.h"
#include "core/profile_regions.h"

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/compiled_link.h"
#include "script/runtime_flags.h"

CCode* CodeEntryList = nullptr;
int32_t CodeEntryCount = 0;
BytecodeRunner CodeEntry_BytecodeRunner = nullptr;
bool (*CodeEntry_Source)(int32_t codeIndex, CodeEntrySource* out) = nullptr;
int32_t Code_EntryCount = 0;
RValue* CurrentArgs = nullptr;
int32_t CurrentArgCount = 0;

static std::vector<CCode*> CodeTable;

// work1 and work2 must come from operator new, since operator delete releases them.
VMBuffer::~VMBuffer() {
  ::operator delete(work1);
  ::operator delete(work2);
  if (codeOwned) delete[] code;
}

// memcpy allows any alignment, as offsets in the image need not be multiples of four. The caller
// checks the range.
static uint32_t U32At(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
static uint16_t U16At(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Reads the CODE entry of a bytecode data file; an entry that does not fit the image gives no code.
static void LoadBytecode(CCode* c, int32_t index) {
  CodeEntrySource src{};
  if (CodeEntry_Source == nullptr || !CodeEntry_Source(index, &src) || src.image == nullptr) return;
  const uint8_t* img = src.image;
  uint64_t at = src.entryOffset;
  // The sum is 64-bit, so an entry offset near the top of the 32-bit range cannot wrap and pass.
  if (at + 20 > src.imageLength) return;
  uint32_t nameOffset = U32At(img + at);
  uint32_t length = U32At(img + at + 4);
  uint16_t locals = U16At(img + at + 8);
  uint16_t argWord = U16At(img + at + 10);
  uint64_t codeAt = at + 8;
  if (Code_BytecodeVersion >= 15) {
    int32_t rel;
    std::memcpy(&rel, img + at + 12, 4);
    // The stored offset is signed and counts from its own field: an entry at 400 with rel -300 has
    // its code at 412 - 300 = 112. A result below zero turns into a huge unsigned value, which the
    // range check further down rejects.
    codeAt = static_cast<uint64_t>(static_cast<int64_t>(at + 12) + rel);
    c->locals = locals;
    c->arguments = argWord & 0x1FFFu;
    c->parentOffset = U32At(img + at + 16);
  }
  // The top three bits are flags: 0x6002 gives 3 here, and its low 13 bits give 2 arguments.
  // Or-ing keeps the top bit that the constructor may already have set.
  c->argumentFlags |= static_cast<uint32_t>(argWord) >> 13;
  if (nameOffset < src.imageLength &&
      std::memchr(img + nameOffset, 0, src.imageLength - nameOffset) != nullptr)
    c->name = reinterpret_cast<const char*>(img + nameOffset);
  // codeAt is tested first because the subtraction would wrap if it lay past the image. An entry
  // rejected here keeps its name but has no bytecode.
  if (codeAt > src.imageLength || length > src.imageLength - codeAt) return;
  VMBuffer* b = new VMBuffer;
  b->length = static_cast<int32_t>(length);
  b->localsCount = locals;
  b->argumentWord = argWord;
  b->code = const_cast<uint8_t*>(img + codeAt);
  b->codeOwned = false;
  c->bytecode = b;
}

// Index -1 makes an entry that is neither listed nor counted. Another negative index is reduced to
// its low 31 bits, with the top bit kept in argumentFlags: 0x80000005 becomes codeIndex 5.
CCode::CCode(int32_t index, bool flag) {
  int32_t masked = index & 0x7FFFFFFF;
  if (index < 0 && index != -1) argumentFlags |= 0x80000000u;
  if (Code_CompiledCode) {
    compiled = CompiledCode_Entry(masked);
    name = compiled != nullptr ? compiled->name : nullptr;
  } else if (index != -1 && masked < Code_EntryCount) {
    LoadBytecode(this, masked);
  }
  codeIndex = masked;
  kind = flag ? 2 : 1;
  Code_CallTargetsChanged();
  ready = 1;
  *StoredValue() = RValue_OfKind(0);
  if (index != -1) {
    next = CodeEntryList;
    CodeEntryList = this;
    ++CodeEntryCount;
  }
}

CCode::~CCode() {
  Code_CallTargetsChanged();
  if (kind == 3) RValue_Release(StoredValue());
  delete bytecode;
  delete lineTable;
  // An entry made with index -1 is not found by this walk, so the count stays as it is.
  if (!unlisted) {
    for (CCode** p = &CodeEntryList; *p != nullptr; p = &(*p)->next) {
      if (*p == this) {
        *p = next;
        --CodeEntryCount;
        break;
      }
    }
  }
}

int32_t CodeTable_Add(int32_t codeIndex, bool flag) {
  int32_t slot = static_cast<int32_t>(CodeTable.size());
  CCode* code = nullptr;
  // The slot is used up even when no entry is made, so CodeTable_Get can return null for a slot in
  // range.
  if (codeIndex != -1 && (Code_CompiledCode || Code_ChunkRead)) code = new CCode(codeIndex, flag);
  CodeTable.push_back(code);
  return slot;
}

CCode* CodeTable_Get(int32_t slot) {
  if (slot < 0 || slot >= static_cast<int32_t>(CodeTable.size())) return nullptr;
  return CodeTable[slot];
}

int32_t CodeTable_Count() {
  return static_cast<int32_t>(CodeTable.size());
}

void CodeTable_Free() {
  for (CCode* c : CodeTable) delete c;
  CodeTable.clear();
}

CCode* Code_RunningEntry = nullptr;

bool CodeEntry_Run(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                   bool interpreterFlag) {
  // This also returns true, with result and ErrorPending untouched, so the return value does not
  // tell whether code ran.
  if (Code_ExecutionOff || code == nullptr) return true;
  code_entry_detail::RunningEntryScope running(code);
  ErrorPending = false;
  // Logged here for every entry kind, so the interpreter needs no trace line of its own.
  if (Code_TraceEntries) [[unlikely]]
    DebugConsole->WriteFormatted("script = %s\n", code->name != nullptr ? code->name : "");
  if (code->kind == 1 || code->kind == 2) {
    ProfileRegionScope region(PROFILE_CODE, code->codeIndex);
    // A compiled function wins over bytecode. It is called with no arguments, while the bytecode
    // runner receives the current call's.
    if (code->compiled != nullptr && code->compiled->function != nullptr) {
      code->compiled->function(self, other, result, 0, nullptr);
    } else if (code->bytecode != nullptr && code->bytecode->length > 0 &&
               CodeEntry_BytecodeRunner != nullptr) {
      CodeEntry_BytecodeRunner(self, other, code, result, CurrentArgCount, CurrentArgs, interpreterFlag);
    }
  } else if (code->kind == 3) {
    // result must hold a valid value on entry, since it is released before the constant is copied
    // over it.
    RValue_Release(result);
    RValueOp_CopyInit(result, code->StoredValue());
  }
  return true;
}

bool CodeEntry_RunReporting(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result) {
  return CodeEntry_Run(self, other, code, result, false);
}

bool CodeEntry_RunReleasing(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                            bool interpreterFlag) {
  return CodeEntry_Run(self, other, code, result, interpreterFlag);
}

RValue* Code_ArgumentAt(int32_t k) {
  if (CurrentArgs == nullptr || k < 0 || k >= CurrentArgCount) return nullptr;
  return &CurrentArgs[k];
}

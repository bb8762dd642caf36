#include "script/code_entry.h"

#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/compiled_link.h"
#include "script/runtime_flags.h"

CCode* CodeEntryList = nullptr;
int32_t CodeEntryCount = 0;
BytecodeRunner CodeEntry_BytecodeRunner = nullptr;
RValue* CurrentArgs = nullptr;
int32_t CurrentArgCount = 0;

static std::vector<CCode*> CodeTable;

VMBuffer::~VMBuffer() {
  ::operator delete(work1);
  ::operator delete(work2);
  if (codeOwned) delete[] code;
}

CCode::CCode(int32_t index, bool flag) {
  int32_t masked = index & 0x7FFFFFFF;
  if (Code_CompiledCode) {
    compiled = CompiledCode_Entry(masked);
    name = compiled != nullptr ? compiled->name : nullptr;
  }
  // Bytecode entries are built by the interpreter's loader, which fills bytecode and name.
  if (index < 0) argumentFlags |= 0x80000000u;
  codeIndex = masked;
  kind = flag ? 2 : 1;
  ready = 1;
  *StoredValue() = RValue_OfKind(0);
  if (index != -1) {
    next = CodeEntryList;
    CodeEntryList = this;
    ++CodeEntryCount;
  }
}

CCode::~CCode() {
  if (kind == 3) RValue_Release(StoredValue());
  delete bytecode;
  delete lineTable;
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

bool CodeEntry_Run(VXObjectBase* self, VXObjectBase* other, CCode* code, RValue* result,
                   bool interpreterFlag) {
  if (Code_ExecutionOff || code == nullptr) return true;
  ErrorPending = false;
  if (code->kind == 1 || code->kind == 2) {
    if (code->compiled != nullptr && code->compiled->function != nullptr) {
      code->compiled->function(self, other, result, 0, nullptr);
    } else if (code->bytecode != nullptr && code->bytecode->length > 0 &&
               CodeEntry_BytecodeRunner != nullptr) {
      CodeEntry_BytecodeRunner(self, other, code, result, CurrentArgCount, CurrentArgs, interpreterFlag);
    }
  } else if (code->kind == 3) {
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

// The global save block carried by saved games.
#include "core/ibuffer.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_compare.h"
#include "core/value_ops.h"
#include "script/global_vars.h"
#include "script/variable_names.h"

static void WriteS32(IBuffer* b, int32_t v) {
  b->m_Scratch = RValue_Real(v);
  b->Write(eBuffer_S32, &b->m_Scratch);
}

static bool ReadS32(IBuffer* b, int32_t* out) {
  b->m_Scratch = RValue_Real(0);
  *out = 0;
  if (b->Read(eBuffer_S32, &b->m_Scratch) != 0) return false;
  *out = RValue_ToInt32(&b->m_Scratch);
  return true;
}

static int32_t ReadS32(IBuffer* b) {
  int32_t v;
  ReadS32(b, &v);
  return v;
}

// The block carries the compiled code's globals, the members with ids from 100000 on, so that a
// saved game keeps them.
bool GlobalVars_WriteSave(IBuffer* buffer) {
  int32_t g = GlobalVars_Count();
  WriteS32(buffer, g);
  for (int32_t k = 0; k < g; ++k) {
    const RValue* m = GlobalObject != nullptr ? GlobalObject->FindMemberById(VARID_USER_BASE + k) : nullptr;
    RValue unset = RValue_Unset();
    RValue_Serialize(m != nullptr ? m : &unset, buffer);
  }
  WriteS32(buffer, static_cast<int32_t>(GlobalFlagTable.size()));
  for (uint8_t f : GlobalFlagTable) WriteS32(buffer, f);
  return true;
}

bool GlobalVars_ReadSave(IBuffer* buffer) {
  int32_t g = ReadS32(buffer);
  if (g != GlobalVars_Count()) {
    Runtime_FatalError("Save game format has changed");
    return false;
  }
  for (int32_t k = 0; k < g; ++k) {
    RValue v = RValue_Unset();
    RValue_Deserialize(&v, buffer);
    if (GlobalObject != nullptr) {
      if (v.Kind() == VALUE_UNSET) {
        if (RValue* m = GlobalObject->FindMemberById(VARID_USER_BASE + k)) {
          RValue_Release(m);
          *m = RValue_Unset();
        }
      } else {
        GlobalVar_Set(VARID_USER_BASE + k, ARRAY_INDEX_NONE, &v);
      }
    }
    RValue_Release(&v);
  }
  int32_t f = ReadS32(buffer);
  if (f < 0) f = 0;
  // The count comes from the file: the table grows only by flags actually read, so a damaged
  // count cannot make it reserve gigabytes.
  GlobalFlagTable.clear();
  GlobalFlagTable.reserve(static_cast<size_t>(f < 10000 ? f : 10000));
  for (int32_t i = 0; i < f; ++i) {
    int32_t flag;
    if (!ReadS32(buffer, &flag)) break;
    GlobalFlagTable.push_back(flag != 0 ? 1 : 0);
  }
  return true;
}

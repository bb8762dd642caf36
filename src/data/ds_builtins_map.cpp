// The map members of the data-structure family and the secure map files. Every member holds
// "DsMutex" from before it reads the map index until it returns (the scoped lock also lets go when
// a script error unwinds), except the four secure members, whose conversions take it themselves.
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/base64.h"
#include "core/memory_manager.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/data_files.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/json_convert.h"
#include "script/function_table.h"

namespace {

// Secure file layout: 80 characters of machine key, then Base64 of the JSON text and its zero.
constexpr int32_t kKeyLength = 80;

DS_BUILTIN(F_DS_MapCreate) {
  DsLock lock;
  int32_t index = DS_Maps.Reserve();
  DS_Maps.slots[index] = argc == 1 ? new CDS_HashMap(RValue_ArgInt32(args, 0)) : new CDS_HashMap();
  DS_SetReal(result, index);
}

DS_BUILTIN(F_DS_MapDestroy) {
  DsLock lock;
  int32_t index = RValue_ArgInt32(args, 0);
  if (index < 0 || index >= DS_Maps.length) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  DSMap_Destroy(index);
}

DS_BUILTIN(F_DS_MapClear) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) m->Clear();
}

DS_BUILTIN(F_DS_MapCopy) {
  DsLock lock;
  CDS_HashMap* d = DS_ArgContainer(DS_Maps, args, 0);
  if (!d) return;
  if (CDS_HashMap* s = DS_ArgContainer(DS_Maps, args, 1)) d->Assign(s);
}

DS_BUILTIN(F_DS_MapSize) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) DS_SetReal(result, m->Count());
}

DS_BUILTIN(F_DS_MapEmpty) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) DS_SetReal(result, m->Empty() ? 1 : 0);
}

DS_BUILTIN(F_DS_MapAdd) {
  DS_SetReal(result, 0);
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0))
    DS_SetReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(F_DS_MapSet) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(F_DS_MapSetPre) {
  DS_SetCopy(result, &args[2]);
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) m->Set(&args[1], &args[2]);
}

DS_BUILTIN(F_DS_MapSetPost) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  RValue old;
  DS_InitValues(&old, 1);
  m->Set(&args[1], &args[2], &old);
  DS_SetCopy(result, &old);
  RValue_Release(&old);
}

// The value argument of add_list / add_map: an unmarked real naming a live container.
bool MarkedValueArg(const RValue* arg, uint32_t mark, RValue* out) {
  if (arg->kind != VALUE_REAL) return false;
  int32_t index = RValue_ToInt32(arg);
  bool live = mark == DS_MARK_LIST ? DS_Lists.At(index) != nullptr : DS_Maps.At(index) != nullptr;
  if (!live) return false;
  *out = *arg;
  out->kind = mark;
  return true;
}

void MapAddMarked(RValue& result, RValue* args, uint32_t mark) {
  DS_SetReal(result, 0);
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  RValue v;
  if (!MarkedValueArg(&args[2], mark, &v)) {
    Runtime_FatalError(mark == DS_MARK_LIST ? "Invalid list index for value" : "Invalid map index for value");
    return;
  }
  DS_SetReal(result, m->Add(&args[1], &v) ? 1 : 0);
}

DS_BUILTIN(F_DS_MapAddList) {
  MapAddMarked(result, args, DS_MARK_LIST);
}
DS_BUILTIN(F_DS_MapAddMap) {
  MapAddMarked(result, args, DS_MARK_MAP);
}

DS_BUILTIN(F_DS_MapReplace) {
  DS_SetReal(result, 0);
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0))
    DS_SetReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

void MapReplaceMarked(RValue& result, RValue* args, uint32_t mark) {
  DS_SetReal(result, 0);
  DsLock lock;
  int32_t self = RValue_ArgInt32(args, 0);
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  int32_t nested = RValue_ArgInt32(args, 2);
  if (mark == DS_MARK_MAP) {
    if (nested == self) {
      Runtime_FatalError("Unable to use same map for replace");
      return;
    }
    if (!DS_Maps.At(nested)) {
      Runtime_FatalError("Invalid map index for value");
      return;
    }
  } else if (!DS_Lists.At(nested)) {
    Runtime_FatalError("Invalid list index for value");
    return;
  }
  RValue v = args[2];
  v.kind = (v.kind & 0x0FFFFFFFu) | mark;
  DS_SetReal(result, m->Replace(&args[1], &v) ? 1 : 0);
}

DS_BUILTIN(F_DS_MapReplaceList) {
  MapReplaceMarked(result, args, DS_MARK_LIST);
}
DS_BUILTIN(F_DS_MapReplaceMap) {
  MapReplaceMarked(result, args, DS_MARK_MAP);
}

DS_BUILTIN(F_DS_MapDelete) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) m->Delete(&args[1]);
}

DS_BUILTIN(F_DS_MapExists) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) DS_SetReal(result, m->Exists(&args[1]) ? 1 : 0);
}

DS_BUILTIN(F_DS_MapFindValue) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->FindElement(&args[1])) DS_SetCopy(result, &e->value);
}

void MapIsMarked(RValue& result, RValue* args, uint32_t mark) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->FindElement(&args[1])) DS_SetBool(result, (e->value.kind & mark) != 0);
}

DS_BUILTIN(F_DS_MapIsMap) {
  MapIsMarked(result, args, DS_MARK_MAP);
}
DS_BUILTIN(F_DS_MapIsList) {
  MapIsMarked(result, args, DS_MARK_LIST);
}

DS_BUILTIN(F_DS_MapFindPrevious) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->PreviousKey(&args[1])) DS_SetCopy(result, &e->key);
}

DS_BUILTIN(F_DS_MapFindNext) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->NextKey(&args[1])) DS_SetCopy(result, &e->key);
}

DS_BUILTIN(F_DS_MapFindFirst) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->FirstKey()) DS_SetCopy(result, &e->key);
}

DS_BUILTIN(F_DS_MapFindLast) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  if (DSMapElement* e = m->LastKey()) DS_SetCopy(result, &e->key);
}

void MapToArray(RValue& result, int argc, RValue* args, bool keys) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  RValue out;
  DS_InitValues(&out, 1);
  int32_t count = 0;
  if (argc >= 2) {
    if ((args[1].kind & KIND_MASK) == VALUE_ARRAY) {
      RValueOp_CopyInit(&out, &args[1]);
      count = out.arr ? out.arr->length : 0;
    } else {
      Runtime_FatalError("expected array got %s\n", RValue_KindName(&args[1]));
    }
  }
  for (DSMapNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
    // The array is the script's: a nested container's mark must not travel into it (a list the
    // script later adds the value to would destroy the map's container with its own).
    RValue plain = keys ? n->element->key : n->element->value;
    plain.kind &= KIND_MASK;
    RValue_AssignIndexed(&out, &plain, nullptr, count);
    ++count;
  }
  RValue_Release(&result);
  result = out;
}

DS_BUILTIN(F_DS_MapKeysToArray) {
  MapToArray(result, argc, args, true);
}
DS_BUILTIN(F_DS_MapValuesToArray) {
  MapToArray(result, argc, args, false);
}

DS_BUILTIN(F_DS_MapWrite) {
  DsLock lock;
  if (CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0)) DS_SetText(result, m->WriteText());
}

DS_BUILTIN(F_DS_MapRead) {
  DsLock lock;
  CDS_HashMap* m = DS_ArgContainer(DS_Maps, args, 0);
  if (!m) return;
  const char* text = RValue_ArgString(args, 1);
  if (argc > 2) RValue_ArgInt32(args, 2);
  m->ReadText(text);
}

// ---- secure files -------------------------------------------------------------------------------

// Machine key + Base64 of the map's JSON text and its terminator; "{ }" for a dead index.
std::string SecureForm(int32_t index) {
  char* key = DS_MachineKey();
  char* json = static_cast<char*>(MM_ALLOC(4));
  memcpy(json, "{ }", 4);
  DSMap_ToJsonText(index, &json);
  int64_t n = int64_t(strlen(json)) + 1;
  std::string out(key, size_t(kKeyLength));
  std::string b64(size_t(Base64_EncodedSize(n)), '\0');
  Base64_Encode(json, n, b64.data());
  out.append(b64.c_str());
  MM_FREE(json);
  MM_FREE(key);
  return out;
}

// The map of a secure form's bytes, or -1.
int32_t SecureLoad(const char* bytes, size_t length) {
  if (length < size_t(kKeyLength)) return -1;
  std::string key(bytes, size_t(kKeyLength));
  if (!DS_MachineKeyMatches(key.c_str())) return -1;
  std::string rest(bytes + kKeyLength, length - size_t(kKeyLength));
  int32_t cap = int32_t(rest.size() / 4 * 3 + 4);
  std::string decoded(size_t(cap), '\0');
  Base64_Decode(rest.c_str(), cap, decoded.data(), true);
  return DSMap_FromJson(decoded.c_str(), -1);
}

DS_BUILTIN(F_DS_MapSecureSave) {
  DS_SetReal(result, 0);
  std::string form = SecureForm(RValue_ArgInt32(args, 0));
  DataFile_WriteSave(RValue_ArgString(args, 1), form.data(), form.size());
}

DS_BUILTIN(F_DS_MapSecureLoad) {
  DS_SetReal(result, -1);
  std::string bytes;
  if (!DataFile_ReadBundleFirst(RValue_ArgString(args, 0), &bytes)) return;
  DS_SetReal(result, SecureLoad(bytes.data(), bytes.size()));
}

DS_BUILTIN(F_DS_MapSecureLoadBuffer) {
  DS_SetReal(result, -1);
  BufferObject* b = Buffer_Get(RValue_ArgInt32(args, 0));
  if (!b || b->size <= 0) return;
  std::string bytes(size_t(b->size), '\0');
  int32_t got = b->ReadBlock(bytes.data(), 1, b->size);
  bytes.resize(size_t(got > 0 ? got : 0));
  DS_SetReal(result, SecureLoad(bytes.data(), bytes.size()));
}

DS_BUILTIN(F_DS_MapSecureSaveBuffer) {
  DS_SetReal(result, 0);
  std::string form = SecureForm(RValue_ArgInt32(args, 0));
  RValue text;
  RValue_InitStringN(&text, form.data(), form.size());
  int32_t r = Buffer_WriteValue(RValue_ArgInt32(args, 1), 13, &text);
  RValue_Release(&text);
  DS_SetReal(result, r);
}

}  // namespace

void DS_RegisterMaps() {
  FunctionTable_Add("ds_map_create", F_DS_MapCreate, 0);
  FunctionTable_Add("ds_map_destroy", F_DS_MapDestroy, 1);
  FunctionTable_Add("ds_map_clear", F_DS_MapClear, 1);
  FunctionTable_Add("ds_map_copy", F_DS_MapCopy, 2);
  FunctionTable_Add("ds_map_size", F_DS_MapSize, 1);
  FunctionTable_Add("ds_map_empty", F_DS_MapEmpty, 1);
  FunctionTable_Add("ds_map_add", F_DS_MapAdd, 3);
  FunctionTable_Add("ds_map_set", F_DS_MapSet, 3);
  FunctionTable_Add("ds_map_set_pre", F_DS_MapSetPre, 3);
  FunctionTable_Add("ds_map_set_post", F_DS_MapSetPost, 3);
  FunctionTable_Add("ds_map_add_list", F_DS_MapAddList, 3);
  FunctionTable_Add("ds_map_add_map", F_DS_MapAddMap, 3);
  FunctionTable_Add("ds_map_replace", F_DS_MapReplace, 3);
  FunctionTable_Add("ds_map_replace_list", F_DS_MapReplaceList, 3);
  FunctionTable_Add("ds_map_replace_map", F_DS_MapReplaceMap, 3);
  FunctionTable_Add("ds_map_delete", F_DS_MapDelete, 2);
  FunctionTable_Add("ds_map_exists", F_DS_MapExists, 2);
  FunctionTable_Add("ds_map_keys_to_array", F_DS_MapKeysToArray, -1);
  FunctionTable_Add("ds_map_values_to_array", F_DS_MapValuesToArray, -1);
  FunctionTable_Add("ds_map_find_value", F_DS_MapFindValue, 2);
  FunctionTable_Add("ds_map_is_map", F_DS_MapIsMap, 2);
  FunctionTable_Add("ds_map_is_list", F_DS_MapIsList, 2);
  FunctionTable_Add("ds_map_find_previous", F_DS_MapFindPrevious, 2);
  FunctionTable_Add("ds_map_find_next", F_DS_MapFindNext, 2);
  FunctionTable_Add("ds_map_find_first", F_DS_MapFindFirst, 1);
  FunctionTable_Add("ds_map_find_last", F_DS_MapFindLast, 1);
  FunctionTable_Add("ds_map_write", F_DS_MapWrite, 1);
  FunctionTable_Add("ds_map_read", F_DS_MapRead, 2);
  FunctionTable_Add("ds_map_secure_save", F_DS_MapSecureSave, 2);
  FunctionTable_Add("ds_map_secure_load", F_DS_MapSecureLoad, 1);
  FunctionTable_Add("ds_map_secure_load_buffer", F_DS_MapSecureLoadBuffer, 1);
  FunctionTable_Add("ds_map_secure_save_buffer", F_DS_MapSecureSaveBuffer, 2);
}

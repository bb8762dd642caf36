// Decodes arbitrary text into maps and lists, converts it to script values, and writes both back
// as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/json_convert.h"
#include "data/json_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size > (1u << 16)) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t map = DSMap_FromJson(text.c_str(), -1);
  if (map >= 0) {
    char* json = nullptr;
    DSMap_ToJsonText(map, &json);
    if (json) {
      DSMap_FromJson(json, -1);
      MemMgr_Free(json);
    }
  }
  JsonParseResult r = JsonParseText(text.c_str());
  if (r.error == 0) {
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    JsonToRValue(r.value, &v);
    JsonValue* back = RValueToJson(&v);
    JsonToText(back);
    JsonRelease(back);
    RValue_Release(&v);
  }
  JsonRelease(r.value);
  DS_FreeAll();
  return 0;
}

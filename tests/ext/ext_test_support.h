// Shared pieces of the extension-area tests: built-in calls with their script error caught,
// script values, event maps read back, and the log.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "io/async_list.h"
#include "world/runner_log.h"

namespace ext_test {

inline RValue n(double v) { return RValue_Real(v); }
inline RValue s(const std::string& t) {
  RValue v{};
  RValue_InitStringN(&v, t.data(), t.size());
  return v;
}
inline std::string text(const RValue& v) {
  if ((v.kind & KIND_MASK) != VALUE_STRING) return "<not a string>";
  return v.str && v.str->text ? std::string(v.str->text, size_t(v.str->length)) : "";
}

using Builtin = void (*)(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*);

// Calls a built-in; a script error's last line lands in *error (empty when none).
struct Caller {
  std::deque<RValue> results;
  std::string error;
  ~Caller() {
    for (RValue& r : results) RValue_Release(&r);
  }
  RValue& operator()(Builtin fn, std::vector<RValue> args = {}) {
    results.emplace_back();
    RValue& out = results.back();
    out = RValue_Undefined();
    error.clear();
    try {
      fn(out, nullptr, nullptr, int(args.size()), args.data());
    } catch (const VXARSException& e) {
      error = e.what();
      const size_t cut = error.rfind('\n');
      if (cut != std::string::npos) error = error.substr(cut + 1);
    }
    for (RValue& a : args) RValue_Release(&a);
    return out;
  }
};

// The value under key in a map: a text as it stands, a number through %.17g, "<absent>" when
// absent; "#key" gives the length of the list the key holds.
inline std::string mapValue(int32_t map, const char* key) {
  if (key[0] == '#') {
    const std::string index = mapValue(map, key + 1);
    if (index == "<absent>") return index;
    CDS_List* list = DSList_FromIndex(std::stoi(index));
    return list ? std::to_string(list->Count()) : "<no list>";
  }
  CDS_HashMap* m = DSMap_FromIndex(map);
  if (!m) return "<no map>";
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  RValue_Release(&k);
  if (!e) return "<absent>";
  const RValue& v = e->value;
  switch (v.kind & KIND_MASK) {
    case VALUE_STRING: return text(v);
    case VALUE_INT64: return "i64:" + std::to_string(v.i64);
    case VALUE_INT32: return std::to_string(v.i32);
    default: {
      char buf[64];
      snprintf(buf, sizeof buf, "%.17g", v.real);
      return buf;
    }
  }
}

// Events the pump dispatched: kind and the map's entries read by the test's keys.
struct Event {
  int32_t kind;
  int32_t map;
  std::vector<std::string> values;
};
inline std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}
inline std::vector<std::string>& EventKeys() {
  static std::vector<std::string> keys;
  return keys;
}
inline void RecordEvent(int32_t kind) {
  Event e{kind, Async_LoadIndex(), {}};
  for (const std::string& k : EventKeys()) e.values.push_back(mapValue(e.map, k.c_str()));
  Events().push_back(e);
}
// Runs the request pump once, recording each event's values under keys.
inline std::vector<Event> Pump(std::vector<std::string> keys) {
  Events().clear();
  EventKeys() = std::move(keys);
  Async_SetDispatch(RecordEvent);
  AsyncRequests_Process();
  return Events();
}

}  // namespace ext_test

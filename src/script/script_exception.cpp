/*
 * Turns an error's texts, line number and stack lines into a struct that script code can read.
 * Each member is written through Member, which finds or adds the cell and empties it, after which
 * the caller stores the value and clears the attribute bits.
 */
#include "script/script_exception.h"

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/method_values.h"
#include "script/variable_names.h"

namespace {

// The cell is released before it is handed out, so that callers can initialise it as an empty one.
RValue* Member(VXObjectBase* obj, const char* name) {
  RValue* cell = obj->GetOrAddMemberById(VarName_FindOrAdd(name));
  RValue_Release(cell);
  return cell;
}

void SetText(VXObjectBase* obj, const char* name, const char* text) {
  RValue* cell = Member(obj, name);
  // A null text becomes an empty string, so the member always exists and holds a string.
  RValue_InitCString(cell, text ? text : "");
  cell->flags = 0;
}

}  // namespace

void MakeScriptException(RValue* out, VXObjectBase*, VXObjectBase*, const char* message,
                         const char* longMessage, const char* script, int32_t line,
                         const char* const* stackLines, int32_t stackLineCount) {
  // A prototype per exception: errors are rare, and nothing cached outlives a collector reset.
  RValue protoValue;
  Struct_NewValue(&protoValue);
  VXObjectBase* proto = protoValue.obj;
  proto->className = "[[VXARSException]]";
  Struct_InstallDefaultToString(proto);

  Struct_NewValue(out);
  VXObjectBase* ex = out->obj;
  // The members below need further allocations; the scope keeps the half-built struct alive should
  // one of them start a collection.
  GCRootScope root(ex);
  ex->className = "VXARSException";
  ex->SetPrototype(proto);

  SetText(ex, "message", message);
  SetText(ex, "longMessage", longMessage);
  SetText(ex, "script", script);
  RValue* lineCell = Member(ex, "line");
  *lineCell = RValue_Real(line);
  lineCell->flags = 0;

  RefDynamicArrayOfRValue* lines = RValue_ArrayCreate();
  // A null list or a count of zero or less gives an empty array, and the loop then never reads
  // stackLines.
  const int32_t count = stackLines != nullptr && stackLineCount > 0 ? stackLineCount : 0;
  RValue_ArraySetLength(lines, count);
  for (int32_t i = 0; i < count; ++i) RValue_InitCString(&lines->elements[i], stackLines[i]);
  RValue* traceCell = Member(ex, "stacktrace");
  RValue_InitArray(traceCell, lines);
  traceCell->flags = 0;
  // The array was placed directly in a member cell, so the collector is told of the reference
  // here.
  GC_WriteBarrier(ex, lines);
}

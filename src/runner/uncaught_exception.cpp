/*
 * Ends the run after an uncaught script exception, through the game's handler or a displayed
 * error. ReportUncaughtException tries CallUnhandledHandler first and builds the report text only
 * when that returns false. Both outcomes store an exit code and leave by throwing
 * UncaughtExceptionExit. Script exceptions from a value's toString or from the handler are caught
 * here, so they do not replace the original one.
 */
#include "runner/uncaught_exception.h"

#include <cstring>

#include "core/array_record.h"
#include "core/error_display.h"
#include "core/object.h"
#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "runner/runner_state.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/method_values.h"
#include "script/variable_names.h"

namespace {

std::string TextForm(const RValue& v) {
  RValue out = RValue_Unset();
  std::string text;
  bool done = false;
  try {
    // Success needs both a zero return and a string result; anything else falls back to
    // RValue_ToText below.
    done = JS_ToString(&out, &v) == 0 && out.Kind() == VALUE_STRING;
    if (done) text = RValue_StringText(&out);
  } catch (const VXARSException&) {
    done = false;  // a toString that fails leaves the value's own text form
  }
  // Reached on success and failure alike; text already holds its own copy of the characters.
  RValue_Release(&out);
  if (!done) {
    TextBuilder b;
    RValue_ToText(&b, &v);
    text = TextBuilder_Text(&b);
    TextBuilder_Free(&b);
  }
  return text;
}

bool IsScriptException(const RValue& v) {
  // The null tests must come first, since strcmp on a null class name is undefined.
  return v.Kind() == VALUE_OBJECT && v.obj != nullptr && v.obj->className != nullptr &&
         std::strcmp(v.obj->className, "VXARSException") == 0;
}

// The game's handler answers the exit code; false when none is callable or it failed itself.
bool CallUnhandledHandler(const RValue& exception, int32_t* exitCode) {
  const RValue& handler = Exception_UnhandledHandler;
  const uint32_t hk = handler.Kind();
  // Leaves before arg and result exist, so there is nothing to release on this path.
  if (hk == VALUE_UNSET || hk == VALUE_UNDEFINED) return false;
  bool ran = true;
  RValue arg;
  RValueOp_CopyInit(&arg, &exception);
  RValue result = RValue_Real(1);
  try {
    if (!JS_IsCallable(&handler)) {
      ran = false;
    } else {
      RValue* args[] = {&arg};
      Method_Call(GlobalObject, GlobalObject, &result, 1, &handler, args);
    }
  } catch (const VXARSException&) {
    ran = false;  // a failing handler leaves the error to the normal report
  }
  if (ran) {
    // A numeric result becomes the exit code, so 3.0 gives 3, while a string or undefined gives 0.
    const uint32_t k = result.Kind();
    const bool number = k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
    *exitCode = number ? RValue_ToInt32(&result) : 0;
  }
  RValue_Release(&result);
  RValue_Release(&arg);
  return ran;
}

}  // namespace

std::string UncaughtException_Text(const RValue& exception) {
  if (!IsScriptException(exception)) return TextForm(exception) + "\n";
  VXObjectBase* ex = exception.obj;
  const std::string rule(92, '#');
  std::string text = rule + "\n";
  if (const RValue* m = ex->FindMemberById(VarName_Find("longMessage"))) text += TextForm(*m);
  // No line end is added before this ruler: it starts a fresh line only if longMessage ends with
  // one.
  text += rule;
  text += "\n";
  const RValue* trace = ex->FindMemberById(VarName_Find("stacktrace"));
  if (trace != nullptr && trace->Kind() == VALUE_ARRAY && trace->arr != nullptr) {
    for (int32_t i = 0; i < trace->arr->length; ++i) {
      // Without element storage each entry still yields its line end, so a length of 3 gives three
      // blank lines.
      if (trace->arr->elements != nullptr) text += TextForm(trace->arr->elements[i]);
      text += "\n";
    }
  }
  return text;
}

void ReportUncaughtException(const RValue& exception) {
  int32_t code = 1;
  if (CallUnhandledHandler(exception, &code)) {
    ErrorsSuppressed = true;
  } else {
    // code is still 1 here, because a handler that fails never writes it.
    RuntimeError_Display(UncaughtException_Text(exception).c_str(), true);
  }
  Runner_ExitCode = code;
  throw UncaughtExceptionExit{code};
}

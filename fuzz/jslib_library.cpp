// Feeds arbitrary bytes to the script object library's readers of outside text: the first byte
// picks the reader (0 RegExp: pattern, a zero byte, then the subject, through exec, a global
// replace and split; 1 JSON.parse; 2 ToNumber). Every input must end in a value or a script error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/gc.h"
#include "core/method.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/js_regexp.h"
#include "jslib/jslib.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/runtime_flags.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"

namespace {

void Library() {
  static const bool built = [] {
    VarName_Init(4, 4);
    ScriptRuntime_InstallHooks();
    GlobalObject_Create(4);
    Code_ScriptObjectLibrary = true;
    JSLib_Install();
    JS_InitStandardObjects();
    return true;
  }();
  (void)built;
}

RValue CallOn(VXObjectBase* holder, VXObjectBase* self, const char* method, RValue* args, int argc) {
  RValue f = RValue_Unset();
  JS_Get(holder, &f, method);
  RValue r = RValue_Undefined();
  JS_CallMethod(self, self, &r, f.obj, argc, args);
  return r;
}

// The subject reaches the String methods through a self whose toString gives it.
std::string g_subject;
void SubjectText(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  RValue_InitStringN(&result, g_subject.data(), g_subject.size());
}

void RunRegExp(const std::string& input) {
  const size_t cut = input.find('\0');
  const std::string pattern = input.substr(0, cut);
  g_subject = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  RValue args[2];
  RValue_InitStringN(&args[0], pattern.data(), pattern.size());
  RValue_InitCString(&args[1], "g");
  RValue re = RValue_Undefined();
  try {
    JS_RegExpConstruct(re, nullptr, nullptr, 2, args);
    GCRootScope root(re.obj);
    RValue subject;
    RValue_InitStringN(&subject, g_subject.data(), g_subject.size());
    RValue r = CallOn(re.obj, re.obj, "exec", &subject, 1);
    RValue_Release(&subject);
    (void)r;
    RValue self;
    JS_NewPlainObject(&self);
    GCRootScope selfRoot(self.obj);
    JS_AddMethod(self.obj, "toString", SubjectText, 0);
    RValue replaceArgs[2] = {re, RValue_Undefined()};
    RValue_InitCString(&replaceArgs[1], "[$&$1$`$']");
    RValue replaced = CallOn(JS_Roots.stringPrototype, self.obj, "replace", replaceArgs, 2);
    RValue_Release(&replaceArgs[1]);
    RValue_Release(&replaced);
    RValue split = CallOn(JS_Roots.stringPrototype, self.obj, "split", &re, 1);
    (void)split;
  } catch (const VXARSException&) {
  }
  RValue_Release(&args[0]);
  RValue_Release(&args[1]);
}

void RunJson(const std::string& input) {
  RValue text;
  RValue_InitStringN(&text, input.data(), input.size());
  try {
    VXObjectBase* json = GlobalObject->FindMember("JSON")->obj;
    RValue r = CallOn(json, json, "parse", &text, 1);
    RValue_Release(&r);
  } catch (const VXARSException&) {
  }
  RValue_Release(&text);
}

void RunToNumber(const std::string& input) {
  RValue text;
  RValue_InitStringN(&text, input.data(), input.size());
  RValue out = RValue_Real(0);
  JS_ToNumberStatus(&out, &text, 0);
  RValue_Release(&text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  Library();
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      RunRegExp(input);
      break;
    case 1:
      RunJson(input);
      break;
    default:
      RunToNumber(input);
      break;
  }
  RValue_Release(&Exception_Pending);
  Exception_IsPending = false;
  GC_CollectAll();
  return 0;
}

// A library built over a fresh variable-name table and global object, with ObjectLibraryMode on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object_library_hooks.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "jslib/js_convert.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "jslib/jslib.h"
#include "script/global_vars.h"
#include "script/language_helpers.h"
#include "script/runtime_flags.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"

// Releases the values when the scope ends, also when a library throw leaves it.
struct ReleaseAll {
  std::vector<RValue>& values;
  ~ReleaseAll() {
    for (RValue& v : values) RValue_Release(&v);
  }
};

struct JSLibTest : ::testing::Test {
  void SetUp() override {
    savedHooks = JS_Hooks;
    savedMode = Code_ScriptObjectLibrary;
    VarName_Reset();
    VarName_Init(4, 4);
    ScriptRuntime_InstallHooks();
    GlobalObject_Create(4);
    Code_ScriptObjectLibrary = true;
    JSLib_Install();
    JS_InitStandardObjects();
  }
  void TearDown() override {
    JSLib_Shutdown();
    RValue_Release(&Exception_Pending);
    Exception_IsPending = false;
    GlobalObject_Destroy();
    VarName_Reset();
    JS_Hooks = savedHooks;
    Code_ScriptObjectLibrary = savedMode;
  }

  static RValue Str(const char* text) {
    RValue v;
    RValue_InitCString(&v, text);
    return v;
  }
  static std::string Text(RValue v) {
    std::string s = RValue_StringText(&v);
    RValue_Release(&v);
    return s;
  }
  static VXObjectBase* NewObject() {
    RValue v;
    JS_NewPlainObject(&v);
    return v.obj;
  }
  // The error value of a library throw ("" name when nothing was thrown).
  template <typename F>
  static std::string ThrownName(F&& f) {
    try {
      f();
    } catch (const VXARSException& e) {
      if (e.value.Kind() != VALUE_OBJECT) return "(not an object)";
      RValue n;
      JS_GetProperty(e.value.obj, &n, "name");
      return n.Kind() == VALUE_STRING ? RValue_StringText(&n) : "(no name)";
    }
    return "";
  }

  ObjectLibraryHooks savedHooks{};
  bool savedMode = false;
};

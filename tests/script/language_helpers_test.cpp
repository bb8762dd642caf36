#include "script/language_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/array_record.h"
#include "core/console.h"
#include "core/method.h"
#include "core/value_ops.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "test_support.h"

namespace {

int ctorRuns = 0;
RValue* ars_Script_Point(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t argc, RValue** args) {
  ++ctorRuns;
  RValue* x = self->GetOrAddMemberById(VarName_FindOrAdd("px"));
  *x = argc > 0 ? *args[0] : RValue_Undefined();
  return result;
}
RValue* ars_Script_plain(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  return result;
}

CompiledEntry table[] = {{"ars_Script_Point", ars_Script_Point, nullptr},
                         {"ars_Script_plain", ars_Script_plain, nullptr}};
CompiledTables program{0, 0, 2, nullptr, nullptr, table};

class CaptureConsole : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { written.append(text, length); }
  std::string written;
};

struct HelperTest : ::testing::Test {
  void SetUp() override {
    VarName_Reset();
    VarName_Init(4, 4);
    FunctionTable_Free();
    RegisterLanguageHelpers();
    CompiledCode_SetTables(&program);
    CompiledCode_BeginLoad();
    Script_Init();
    Script_Add("ars_Script_Point", static_cast<int32_t>(0x80000000u));
    Script_Add("ars_Script_plain", 1);
    for (int i = 0; i < 2; ++i) Script_Get(i)->BindCode();
    GlobalObject_Create(4);
    ctorRuns = 0;
  }
  void TearDown() override {
    GlobalObject_Destroy();
    Script_Free();
    CompiledCode_SetTables(nullptr);
    CompiledCode_Unload();
    FunctionTable_Free();
    VarName_Reset();
  }
  RValue Call(const char* name, std::vector<RValue> args, VXObjectBase* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue r = RValue_Undefined();
    FunctionTable_Call(self, self, &r, static_cast<int32_t>(args.size()), id, ptrs.data());
    return r;
  }
  std::string Text(RValue v) {
    std::string s = RValue_StringText(&v);
    RValue_Release(&v);
    return s;
  }
};

}  // namespace

TEST_F(HelperTest, RegistrationOrder) {
  ASSERT_EQ(FunctionTable_Count, 32);
  EXPECT_STREQ(FunctionTable[0].name, "$PRINT");
  EXPECT_STREQ(FunctionTable[10].name, "exception_unhandled_handler");
  EXPECT_STREQ(FunctionTable[23].name, "@@NewARSArray@@");
  EXPECT_STREQ(FunctionTable[26].name, "@@NewARSObject@@");
  EXPECT_STREQ(FunctionTable[31].name, "@@ForInIteratorDelete@@");
  EXPECT_EQ(FunctionTable[8].argumentCount, 2);
}

TEST_F(HelperTest, TypeOf) {
  RValue method;
  Method_FromFunctionId(&method, 100001);
  RValue st;
  Struct_NewValue(&st);
  RValue str;
  RValue_InitCString(&str, "s");
  struct {
    RValue v;
    const char* name;
  } cases[] = {{RValue_Real(1), "number"},
               {RValue_Int64(1), "number"},
               {str, "string"},
               {RValue_Undefined(), "undefined"},
               {RValue_Unset(), "undefined"},
               {st, "object"},
               {method, "function"},
               {RValue_Null(), "object"},
               {RValue_Bool(true), "boolean"},
               {RValue_Pointer(nullptr), "[[unknown]]"}};
  for (auto& c : cases) EXPECT_EQ(Text(Call("@@typeof@@", {c.v})), c.name) << c.name;
  RValue_Release(&str);
}

TEST_F(HelperTest, NewARSObjectWithAScriptIdStoresTheConstructorOnce) {
  RValue r = Call("@@NewARSObject@@", {RValue_Real(100000), RValue_Real(42)});
  ASSERT_EQ(r.Kind(), VALUE_OBJECT);
  EXPECT_EQ(ctorRuns, 1);
  EXPECT_EQ(r.obj->FindMemberById(VarName_FindOrAdd("px"))->real, 42);
  EXPECT_STREQ(r.obj->className, "ars_Script_Point");
  RValue* stored = GlobalObject->FindMemberById(VarName_Find("Point"));
  ASSERT_NE(stored, nullptr);
  VXObjectBase* method = stored->obj;
  Call("@@NewARSObject@@", {RValue_Real(100000), RValue_Real(1)});
  EXPECT_EQ(GlobalObject->FindMemberById(VarName_Find("Point"))->obj, method);
  EXPECT_EQ(ctorRuns, 2);
  EXPECT_EQ(ScriptErrorOf([&] { Call("@@NewARSObject@@", {RValue_Real(100001)}); }),
            "target function for 'new' must be a constructor");
}

TEST_F(HelperTest, UnhandledHandlerAndThrow) {
  EXPECT_EQ(ScriptErrorOf([&] { Call("exception_unhandled_handler", {RValue_Real(-1)}); }),
            "attempting to call invalid function with script index -1");
  Call("exception_unhandled_handler", {RValue_Real(100001)});
  ASSERT_EQ(Exception_UnhandledHandler.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Exception_UnhandledHandler.obj->objectKind, OBJECT_KIND_METHOD);
  try {
    Call("@@throw@@", {RValue_Real(5)});
    FAIL() << "no exception";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.value.real, 5);
    EXPECT_TRUE(Exception_IsPending);
  }
  Call("@@finish_catch@@", {});
  EXPECT_FALSE(Exception_IsPending);
  Call("@@finish_finally@@", {});  // nothing pending: nothing rethrown
  RValue_Release(&Exception_UnhandledHandler);
}

TEST_F(HelperTest, ThrownStringIsHeldOnlyWhileTheExceptionLives) {
  RValue text;
  RValue_InitCString(&text, "caught fish");
  CountedString* record = text.str;
  try {
    Call("@@throw@@", {text});
  } catch (const VXARSException& e) {
    VXARSException copy = e;
    EXPECT_STREQ(RValue_StringText(&copy.value), "caught fish");
  }
  Call("@@finish_catch@@", {});
  RValue_Release(&Exception_Pending);
  EXPECT_EQ(RValue_StringHolders(record), 1);  // only the test's own value is left
  RValue_Release(&text);
}

TEST_F(HelperTest, PrintIsLiteralAndFailRaises) {
  CaptureConsole capture;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &capture;
  RValue t;
  RValue_InitCString(&t, "100% %s done");
  Call("$PRINT", {t});
  DebugConsole = saved;
  EXPECT_EQ(capture.written, "100% %s done");
  EXPECT_EQ(ScriptErrorOf([&] { Call("testFailed", {t}); }), "100% %s done");
  RValue_Release(&t);
}

TEST_F(HelperTest, ForInEnumeratesMembers) {
  RValue a, b;
  RValue_InitCString(&a, "alpha");
  RValue_InitCString(&b, "beta");
  RValue st = Call("@@NewObject@@", {a, RValue_Real(1), b, RValue_Real(2)});
  RValue it = Call("@@ForInIterator@@", {st});
  ASSERT_EQ(it.Kind(), VALUE_ITERATOR);
  std::vector<std::string> names;
  for (;;) {
    RValue n = Call("@@ForInIteratorGetNext@@", {it});
    if (n.Kind() == VALUE_UNDEFINED) break;
    names.push_back(Text(n));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
  Call("@@ForInIteratorDelete@@", {it});
  EXPECT_EQ(Call("@@ForInIterator@@", {RValue_Undefined()}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(ScriptErrorOf([&] { Call("@@ForInIteratorGetNext@@", {RValue_Real(3)}); }),
            "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
  RValue text;
  Struct_ToText(st.obj, &text);
  std::string s = Text(text);
  EXPECT_TRUE(s == "{ alpha : 1, beta : 2 }" || s == "{ beta : 2, alpha : 1 }") << s;
  RValue empty;
  Struct_NewValue(&empty);
  Struct_ToText(empty.obj, &text);
  EXPECT_EQ(Text(text), "{  }");
  RValue_Release(&a);
  RValue_Release(&b);
}

TEST_F(HelperTest, ArraysAndSelf) {
  VXObjectBase self(0, VALUE_UNSET);
  RValue arr = Call("@@NewARSArray@@", {RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  ASSERT_EQ(arr.Kind(), VALUE_ARRAY);
  EXPECT_EQ(arr.arr->length, 3);
  EXPECT_EQ(arr.arr->elements[2].real, 3);
  RValue_Release(&arr);
  EXPECT_EQ(Call("@@This@@", {}, &self).obj, &self);
  EXPECT_EQ(Call("@@Global@@", {}).obj, GlobalObject);
  EXPECT_EQ(Call("@@Null@@", {}).Kind(), VALUE_NULL);
}

TEST_F(HelperTest, DeleteLeavesTheCallersValueAlone) {
  RValue s;
  RValue_InitCString(&s, "kept");
  RValue r = Call("@@delete@@", {s});
  EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(RValue_StringHolders(s.str), 1);
  EXPECT_STREQ(RValue_StringText(&s), "kept");
  RValue_Release(&s);
}

/*
 * Calls F_Method, F_MethodGetIndex and F_MethodGetSelf directly and checks the methods they make
 * and read. The fixture registers one script with a compiled entry and one builtin, so a test can
 * turn an index into a method object and ask it back for its index or self. Script indices go in
 * with 100000 added, builtin indices as they are. Tests that check the heap or step the collector
 * first store the method on root.
 */
#include "script/gc_builtins.h"

#include <gtest/gtest.h>

#include "core/method.h"
#include "core/runtime_error.h"
#include "gc_fixture.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/script_table.h"
#include "script/variable_names.h"

namespace {

using gctest::NewStruct;

RValue* CompiledBody(VXObjectBase*, VXObjectBase*, RValue* result, int32_t, RValue**) {
  return result;
}
void BuiltinBody(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

class MethodBuiltinsTest : public gctest::GCTest {
 protected:
  void SetUp() override {
    GCTest::SetUp();
    scriptIndex_ = Script_Add("scr_move", 7);
    entry_ = CompiledEntry{"gml_Script_scr_move", CompiledBody, nullptr};
    Script_Get(scriptIndex_)->compiled = &entry_;
    builtinId_ = FunctionTable_Add("test_method_builtin", BuiltinBody, 1);
  }
  // The script entry points at entry_, which dies with the fixture, and at the statics object
  // F_Method stored there. Both pointers are cleared before the base teardown, and Script_Free
  // comes later because Script_Get still needs the table here.
  void TearDown() override {
    Script_Get(scriptIndex_)->compiled = nullptr;
    Script_Get(scriptIndex_)->statics = nullptr;
    GCTest::TearDown();
    Script_Free();
    FunctionTable_Free();
    VarName_Reset();
  }

  // The result starts as undefined, so a builtin that ends without writing one shows up as
  // VALUE_UNDEFINED. Two arguments are always passed, also to the getters that are given only one.
  RValue Call(BuiltinFunction f, RValue a, RValue b = RValue_Undefined()) {
    RValue args[2] = {a, b};
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, 2, args);
    return result;
  }

  int32_t scriptIndex_ = 0;
  int32_t builtinId_ = 0;
  CompiledEntry entry_{};
};

TEST_F(MethodBuiltinsTest, UnboundMethodOfAScriptRoundTripsItsIndex) {
  RValue m = Call(F_Method, RValue_Undefined(), RValue_Real(scriptIndex_ + 100000));
  ASSERT_EQ(m.Kind(), VALUE_OBJECT);
  auto* method = static_cast<CScriptRef*>(m.obj);
  EXPECT_EQ(method->objectKind, OBJECT_KIND_METHOD);
  EXPECT_STREQ(method->className, "method");
  EXPECT_STREQ(method->name, "scr_move");
  EXPECT_EQ(method->compiledFunction, reinterpret_cast<void*>(CompiledBody));
  ASSERT_NE(method->prototype, nullptr);
  EXPECT_STREQ(method->prototype->className, "[[Method]]");
  EXPECT_NE(method->statics, nullptr);
  EXPECT_EQ(Script_Get(scriptIndex_)->statics, method->statics) << "statics are stored back on the script";

  RValue index = Call(F_MethodGetIndex, m);
  EXPECT_EQ(index.Kind(), VALUE_REAL);
  EXPECT_EQ(index.real, scriptIndex_ + 100000);
  EXPECT_EQ(Call(F_MethodGetSelf, m).Kind(), VALUE_UNDEFINED);
  gctest::Store(root, "m", m.obj);
  ExpectHeapOk();
}

TEST_F(MethodBuiltinsTest, BuiltinIndexGivesALibraryFunctionThatRoundTrips) {
  RValue m = Call(F_Method, RValue_Undefined(), RValue_Real(builtinId_));
  ASSERT_EQ(m.Kind(), VALUE_OBJECT);
  EXPECT_EQ(static_cast<CScriptRef*>(m.obj)->nativeFunction, BuiltinBody);
  EXPECT_EQ(Call(F_MethodGetIndex, m).real, builtinId_);
}

TEST_F(MethodBuiltinsTest, BoundToAStructAndGivenAsAMethod) {
  VXObjectBase* s = NewStruct();
  gctest::Store(root, "s", s);
  RValue unbound = Call(F_Method, RValue_Undefined(), RValue_Real(scriptIndex_ + 100000));
  // The function argument may be a method instead of an index; the new method then takes s as its
  // self.
  RValue bound = Call(F_Method, RValue_Object(s), unbound);
  ASSERT_EQ(bound.Kind(), VALUE_OBJECT);
  RValue self = Call(F_MethodGetSelf, bound);
  EXPECT_EQ(self.Kind(), VALUE_OBJECT);
  EXPECT_EQ(self.obj, s);
  gctest::Store(root, "bound", bound.obj);
  ExpectHeapOk();
  GC_Step(0);
  EXPECT_TRUE(gctest::IsRegistered(bound.obj));
  // The statics object is not stored on root itself, so it has to survive the step through what
  // refers to it.
  EXPECT_TRUE(gctest::IsRegistered(static_cast<CScriptRef*>(bound.obj)->statics));
}

TEST_F(MethodBuiltinsTest, QuietEndsAndErrors) {
  // Invalid functions end without a result.
  EXPECT_EQ(Call(F_Method, RValue_Undefined(), RValue_Real(-1)).Kind(), VALUE_UNDEFINED);
  // This number lies in the script range, but only one script was added, so no script answers to
  // it.
  EXPECT_EQ(Call(F_Method, RValue_Undefined(), RValue_Real(100000 + 9999)).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call(F_Method, RValue_Undefined(), RValue_Object(NewStruct())).Kind(), VALUE_UNDEFINED);
  // -16 means unbound without an error; another missing instance is an error.
  RValue m = Call(F_Method, RValue_Real(-16), RValue_Real(scriptIndex_ + 100000));
  EXPECT_EQ(m.Kind(), VALUE_OBJECT);
  EXPECT_EQ(Call(F_MethodGetSelf, m).Kind(), VALUE_UNDEFINED);
  try {
    Call(F_Method, RValue_Real(123456), RValue_Real(scriptIndex_ + 100000));
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "Unable to find instance for id 123456");
  }
  // Not callable: undefined.
  EXPECT_EQ(Call(F_MethodGetIndex, RValue_Real(3)).Kind(), VALUE_UNDEFINED);
  // A plain struct is an object too, so the value's kind alone does not make it a method.
  EXPECT_EQ(Call(F_MethodGetSelf, RValue_Object(NewStruct())).Kind(), VALUE_UNDEFINED);
}

}  // namespace

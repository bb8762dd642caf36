// Calls of function values from bytecode in library mode: bound arguments go first, a "length"
// asking for more pads with undefined, code that reads its arguments as an object gets one, and
// arguments of an enclosing function are reached through its Arguments object.
#include "core/gc.h"
#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib/js_function.h"
#include "jslib/js_object.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/variable_names.h"
#include "vm/vm_fixture.h"

namespace {

// main(f, s): f(3) with the struct s as self.
const char* kCallF =
    "push.i 3\nconv.i.v\npush.v argument.1\npush.v argument.0\ncall.v 1\nret.v";

class VmCallValue : public VmTest {
 protected:
  // A method value of a script, kept from the collector while the test runs.
  CScriptRef* MakeF(int32_t script) {
    RValue f = RValue_Undefined();
    EXPECT_TRUE(Method_FromFunctionId(&f, 100000 + script));
    GC_PinObject(f.obj);
    Struct_NewValue(&self);
    GC_PinObject(self.obj);
    return static_cast<CScriptRef*>(f.obj);
  }
  RValue Call(CScriptRef* f) { return run(0, {RValue_Object(f), self}); }
  RValue self;
};

TEST_F(VmCallValue, BoundArgumentsComeFirstAndLengthPadsWithUndefined) {
  // 100 a + 10 b + c, plus 1000 when a fifth argument exists and is undefined; the game start runs it once without arguments.
  const char* abc =
      ".args 3\n"
      "push.v argument.0\ncall.i is_undefined 1\nconv.v.b\nbf go\npush.i 0\nconv.i.v\nret.v\ngo:\n"
      "push.v argument.0\npush.i 100\nmul.i.v\npush.v argument.1\npush.i 10\nmul.i.v\nadd.v.v\n"
      "push.v argument.2\nadd.v.v\n"
      "push.v argument.4\ncall.i is_undefined 1\npush.i 1000\nmul.i.v\nadd.v.v\nret.v";
  ASSERT_TRUE(build({{"main", kCallF}, {"abc", abc}}, {{"abc", 1}}, true));
  CScriptRef* f = MakeF(0);
  RValue boundSelf;
  Struct_NewValue(&boundSelf);
  f->boundSelf = boundSelf;
  RValue bound;
  JSArray_New(&bound, 2);
  for (double d : {1.0, 2.0}) {
    RValue v = RValue_Real(d);
    JSArray_Push(bound.obj, &v);
  }
  JS_AddMember(f, "[[BoundArgs]]", bound, 0);
  RValue withBound = Call(f);
  EXPECT_DOUBLE_EQ(RValue_ToReal(&withBound), 123);
  JS_AddMember(f, "length", RValue_Real(5), 0);
  RValue padded = Call(f);
  EXPECT_DOUBLE_EQ(RValue_ToReal(&padded), 1123) << "padded to the function's length";
  VarName_Reset();
}

TEST_F(VmCallValue, ArgumentsObjectAndEnclosingArguments) {
  // keep: returns its locals' Arguments object; up: argument 1 of the enclosing function.
  ASSERT_TRUE(build({{"main", kCallF}, {"keep", ".args 1 1\npush.v local.0\nret.v"}, {"up", "push.v argument.257\nret.v"}},
                    {{"keep", 1}, {"up", 2}}, true));
  CScriptRef* keepF = MakeF(0);
  RValue a = Call(keepF);
  ASSERT_EQ(a.Kind(), VALUE_OBJECT);
  ASSERT_NE(a.obj, nullptr);
  GCRootScope keep(a.obj);
  RValue length = RValue_Undefined();
  RValue* cell = JS_FindOwnCell(a.obj, "length");
  ASSERT_NE(cell, nullptr);
  length = *cell;
  EXPECT_DOUBLE_EQ(RValue_ToReal(&length), 1) << "the call's one argument";
  // The enclosing function's locals object holds its Arguments object; "up" runs with it as the
  // prototype of its own locals.
  CScriptRef* upF = MakeF(1);
  RValue enclosing;
  Struct_NewValue(&enclosing);
  GCRootScope keepEnclosing(enclosing.obj);
  RValue args[2] = {RValue_Real(7), RValue_Real(8)};
  RValue argumentsObject = RValue_Undefined();
  JS_CreateArgumentsObject(&argumentsObject, nullptr, 2, args, true);
  *enclosing.obj->GetOrAddMemberById(0) = argumentsObject;
  upF->capturedThis = enclosing;
  RValue up = Call(upF);
  EXPECT_DOUBLE_EQ(RValue_ToReal(&up), 8);
  VarName_Reset();
}

}  // namespace

/*
 * Covers the script types Function, Boolean and the error family through their constructors and
 * prototype methods. Calls go through a small fixture that finds a method by name on one object
 * and runs it on another, which lets prototype methods meet objects of the wrong kind. A native
 * function named Record serves as the callee and leaves the self and arguments it received in two
 * file-level variables, so call, apply and bind can be judged by what arrived. These variables
 * hold only the latest call and must be checked before the next one.
 */
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib/js_error.h"
#include "jslib_fixture.h"

namespace {

struct FunctionTypes : JSLibTest {
  VXObjectBase* Global(const char* name) { return GlobalObject->FindMember(name)->obj; }
  // Splitting holder from self is what makes f.call possible here: the method comes from the
  // function prototype while f is the object it acts on.
  RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  RValue Construct(VXObjectBase* ctor, std::vector<RValue> args) {
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    static_cast<CScriptRef*>(ctor)->construct(r, ctor, nullptr, int(args.size()), args.data());
    return r;
  }
};

VXObjectBase* seenSelf = nullptr;
std::vector<double> seenArgs;
// Strings are noted as -1, since their real field holds no number. The result is the argument
// count, so a caller can check it without the globals.
void Record(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  seenSelf = self;
  seenArgs.clear();
  for (int i = 0; i < argc; ++i) seenArgs.push_back(args[i].Kind() == VALUE_STRING ? -1 : args[i].real);
  result = RValue_Real(argc);
}

TEST_F(FunctionTypes, CallApplyBind) {
  VXObjectBase* f = JS_NewNativeFunction(Record, 3, false);
  VXObjectBase* fp = JS_Roots.functionPrototype;
  Call(fp, f, "call", {RValue_Undefined(), RValue_Real(1), RValue_Real(2)});
  // The first argument of call becomes self and is not passed on. An undefined self is replaced by
  // the global object.
  EXPECT_EQ(seenSelf, GlobalObject);
  EXPECT_EQ(seenArgs, (std::vector<double>{1, 2}));
  Call(fp, f, "call", {RValue_Real(5)});
  // A number given as self may arrive wrapped as a Number object or be replaced by the global
  // object; either is accepted.
  EXPECT_TRUE(JS_IsClass(seenSelf, kClassNumber) || seenSelf == GlobalObject);

  VXObjectBase* o = NewObject();
  VXObjectBase* list = NewObject();
  RValue two = RValue_Real(2), a = Str("a"), b = Str("b");
  // Any object with a length and numbered members serves as an argument list; it need not be an
  // array.
  JS_Put(list, &two, "length", false);
  JS_Put(list, &a, "0", false);
  JS_Put(list, &b, "1", false);
  RValue_Release(&a);
  RValue_Release(&b);
  EXPECT_EQ(Call(fp, f, "apply", {RValue_Object(o), RValue_Object(list)}).real, 2);
  EXPECT_EQ(seenSelf, o);
  EXPECT_EQ(ThrownName([&] { Call(fp, f, "apply", {RValue_Object(o), RValue_Real(3)}); }), "TypeError");
  // The list now claims 4294967295 arguments although it holds two, and apply must refuse it by
  // its length.
  RValue huge = RValue_Real(4294967295.0);
  JS_Put(list, &huge, "length", false);
  EXPECT_EQ(ThrownName([&] { Call(fp, f, "apply", {RValue_Object(o), RValue_Object(list)}); }), "RangeError");
  EXPECT_EQ(ThrownName([&] { Call(fp, NewObject(), "call", {}); }), "TypeError");

  RValue bound = Call(fp, f, "bind", {RValue_Object(o), RValue_Real(7)});
  RValue len, args;
  JS_Get(bound.obj, &len, "length");
  // Record was declared with 3 parameters and one is already bound, so 3 - 1 = 2 remain.
  EXPECT_EQ(len.real, 2);
  JS_Get(bound.obj, &args, "[[BoundArgs]]");
  EXPECT_EQ(JSArray_Length(args.obj), 1u);
  RValue_Release(&args);
  EXPECT_EQ(ThrownName([&] {
              RValue c;
              JS_Get(bound.obj, &c, "caller");
            }),
            "TypeError");
  // The bound self wins over the caller's.
  RValue r = RValue_Undefined();
  // Passes a fresh object as self, which the bound function must ignore.
  JS_CallMethod(NewObject(), nullptr, &r, bound.obj, 0, nullptr);
  EXPECT_EQ(seenSelf, o);
}

TEST_F(FunctionTypes, FunctionToStringAndTheEmptyFunction) {
  EXPECT_EQ(ThrownName([&] { Call(JS_Roots.functionPrototype, JS_Roots.functionPrototype, "toString"); }),
            "TypeError");
  VXObjectBase* f = JS_NewNativeFunction(Record, 0, false);
  // Finding the prefix at position 0 checks only how the text begins, leaving the rest of it open.
  EXPECT_EQ(Text(Call(JS_Roots.functionPrototype, f, "toString")).rfind("function ", 0), 0u);
  RValue r = RValue_Undefined();
  // The function prototype is itself a function, and calling it does nothing and returns
  // undefined.
  JS_CallMethod(nullptr, nullptr, &r, JS_Roots.functionPrototype, 0, nullptr);
  EXPECT_EQ(r.Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Construct(Global("Function"), {Str("x")}).Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(FunctionTypes, Booleans) {
  RValue b = Construct(Global("Boolean"), {RValue_Real(0)});
  EXPECT_EQ(Text(Call(b.obj, b.obj, "toString")), "false");
  EXPECT_EQ(Text(Call(JS_Roots.booleanPrototype, JS_Roots.booleanPrototype, "toString")), "false");
  std::string message;
  // Caught by hand because the message is wanted, not just the name of the error. If nothing is
  // thrown, message stays empty and the comparison below fails.
  try {
    Call(JS_Roots.booleanPrototype, NewObject(), "toString");
  } catch (const VXARSException& e) {
    RValue m;
    JS_Get(e.value.obj, &m, "message");
    message = Text(m);
  }
  EXPECT_EQ(message, "Boolean.toString : object is not a Boolean");
  RValue empty = RValue_Undefined(), text = Str("");
  // Called as a plain function, Boolean returns a primitive; constructed, it returns an object
  // that toString and valueOf unwrap.
  JS_CallMethod(nullptr, nullptr, &empty, Global("Boolean"), 1, &text);
  EXPECT_EQ(empty.Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(empty.real, 0);
  RValue_Release(&text);
  RValue t = Construct(Global("Boolean"), {Str("x")});
  EXPECT_EQ(Call(t.obj, t.obj, "valueOf").real, 1);
  // Booleans are wrapped by ToObject.
  RValue tv = RValue_Bool(true), w = RValue_Unset();
  ASSERT_EQ(F_JS_ToObject(&w, &tv), 0);
  EXPECT_TRUE(JS_IsClass(w.obj, kClassBoolean));
}

// The text is name, colon and message. When either part is empty the colon goes too, leaving
// "TypeError" alone or, once the name is blanked, just "m".
TEST_F(FunctionTypes, ErrorTypes) {
  RValue e = Construct(Global("Error"), {Str("x")});
  EXPECT_EQ(Text(Call(e.obj, e.obj, "toString")), "Error: x");
  RValue t = Construct(Global("TypeError"), {});
  EXPECT_EQ(Text(Call(t.obj, t.obj, "toString")), "TypeError");
  RValue empty = Str("");
  // Added to the instance itself, this name hides the one inherited from the prototype.
  JS_AddMember(t.obj, "name", empty, 0);
  RValue msg = Str("m");
  JS_AddMember(t.obj, "message", msg, 0);
  EXPECT_EQ(Text(Call(t.obj, t.obj, "toString")), "m");
  RValue_Release(&empty);
  RValue_Release(&msg);
  VXObjectBase* tp = JS_Roots.errorPrototypes[JS_TYPE_ERROR];
  EXPECT_EQ(ThrownName([&] { Call(tp, tp, "toString"); }), "TypeError");
  EXPECT_EQ(JS_Roots.errorPrototypes[JS_EVAL_ERROR]->prototype, JS_Roots.errorPrototypes[JS_ERROR]);
  EXPECT_EQ(JS_Roots.errorPrototypes[JS_ERROR]->prototype, JS_Roots.objectPrototype);
  RValue own;
  // Reads only the object's own member, without walking up the chain. TypeError's prototype must
  // carry a toString of its own, a different function object from Error's.
  JS_GetOwn(tp, &own, "toString");
  RValue errorOwn;
  JS_GetOwn(JS_Roots.errorPrototypes[JS_ERROR], &errorOwn, "toString");
  EXPECT_NE(own.obj, errorOwn.obj);
  RValue u = Construct(Global("URIError"), {Str("bad uri")});
  RValue name;
  JS_Get(u.obj, &name, "name");
  EXPECT_EQ(Text(name), "URIError");
}

}  // namespace

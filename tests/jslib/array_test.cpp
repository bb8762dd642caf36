#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib/js_error.h"
#include "jslib_fixture.h"
#include "../script/test_support.h"

namespace {

struct Arrays : JSLibTest {
  // A new Array of the values (numbers, or texts when given as strings).
  VXObjectBase* Make(std::vector<RValue> values) {
    RValue a;
    JSArray_New(&a, 0);
    for (RValue& v : values) {
      JSArray_Push(a.obj, &v);
      RValue_Release(&v);
    }
    return a.obj;
  }
  RValue Call(VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(self, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  std::string Joined(VXObjectBase* a, const char* sep = "-") { return Text(Call(a, "join", {Str(sep)})); }
  // [1, <hole>, 3]
  VXObjectBase* Holed() {
    RValue r = RValue_Undefined(), three = RValue_Real(3);
    JSArray_Construct(r, nullptr, nullptr, 1, &three);
    RValue one = RValue_Real(1), i0 = RValue_Real(0), i2 = RValue_Real(2);
    JS_ArrayPutIndex(&r, &i0, &one);
    JS_ArrayPutIndex(&r, &i2, &three);
    return r.obj;
  }
  static uint32_t Length(VXObjectBase* a) { return JSArray_Length(a); }
};

TEST_F(Arrays, ConstructorForms) {
  RValue r = RValue_Undefined();
  RValue three = RValue_Real(3);
  JSArray_Construct(r, nullptr, nullptr, 1, &three);
  EXPECT_EQ(Length(r.obj), 3u);
  EXPECT_FALSE(JS_HasProperty(r.obj, "0"));  // holes
  for (double bad : {2.5, -1.0, 4294967296.0}) {
    RValue b = RValue_Real(bad);
    EXPECT_EQ(ThrownName([&] { JSArray_Construct(r, nullptr, nullptr, 1, &b); }), "RangeError") << bad;
  }
  RValue s = Str("3");
  JSArray_Construct(r, nullptr, nullptr, 1, &s);
  EXPECT_EQ(Length(r.obj), 1u);
  EXPECT_EQ(Joined(r.obj), "3");
  RValue_Release(&s);
  RValue two[2] = {RValue_Real(1), RValue_Real(2)};
  JSArray_Construct(r, nullptr, nullptr, 2, two);
  EXPECT_EQ(Joined(r.obj), "1-2");
  // The prototype is no Array; an Array is.
  RValue proto = RValue_Object(JS_Roots.arrayPrototype), arr = r;
  EXPECT_FALSE(JSArray_IsArray(&proto));
  EXPECT_TRUE(JSArray_IsArray(&arr));
}

TEST_F(Arrays, JoinTable) {
  EXPECT_EQ(Joined(Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)})), "1-2-3");
  EXPECT_EQ(Joined(Make({RValue_Real(1), RValue_Null(), RValue_Real(3)})), "1--3");
  EXPECT_EQ(Joined(Make({})), "");
  EXPECT_EQ(Joined(Holed()), "1-3");
  // A deleted element reads undefined (not a hole): the separator stays.
  VXObjectBase* deleted = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  JS_Delete(deleted, "1", false);
  EXPECT_EQ(Joined(deleted), "1--3");
  VXObjectBase* two = Make({RValue_Real(1), RValue_Real(2)});
  EXPECT_EQ(Text(Call(two, "join", {RValue_Undefined()})), "1undefined2");
  EXPECT_EQ(Text(Call(two, "toString")), "1,2");
  // Array.prototype has no "length": the length read reports it.
  EXPECT_NE(ScriptErrorOf([&] { Call(JS_Roots.arrayPrototype, "join"); }), "");
}

TEST_F(Arrays, ConcatPushPopShiftUnshift) {
  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2)});
  RValue c = Call(a, "concat", {RValue_Object(Make({RValue_Real(3)})), RValue_Real(4)});
  EXPECT_EQ(Joined(c.obj), "1-2-3-4");
  EXPECT_EQ(JS_ElementStore(c.obj)->slots[3].Kind(), uint32_t(VALUE_STRING));

  EXPECT_EQ(Call(a, "push", {RValue_Real(3)}).real, 3);
  EXPECT_EQ(Call(a, "push", {RValue_Real(4), RValue_Real(5)}).real, 5);
  EXPECT_EQ(Length(a), 5u);
  EXPECT_EQ(Call(a, "pop").real, 5);
  EXPECT_EQ(Call(a, "shift").real, 1);
  EXPECT_EQ(Joined(a), "2-3-4");
  VXObjectBase* empty = Make({});
  EXPECT_EQ(Call(empty, "pop").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call(empty, "shift").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Length(empty), 0u);

  VXObjectBase* u = Make({RValue_Real(1), RValue_Real(2)});
  EXPECT_EQ(Call(u, "unshift", {RValue_Real(0)}).real, 3);
  EXPECT_EQ(Joined(u), "0-1-2");
  // The store-based methods refuse a self that is no Array.
  VXObjectBase* plain = NewObject();
  RValue f;
  JS_Get(JS_Roots.arrayPrototype, &f, "unshift");
  EXPECT_EQ(ThrownName([&] {
              RValue r, arg = RValue_Real(0);
              JS_CallMethod(plain, plain, &r, f.obj, 1, &arg);
            }),
            "TypeError");
}

TEST_F(Arrays, ReverseSliceSplice) {
  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4)});
  EXPECT_EQ(Joined(Call(a, "slice", {RValue_Real(-2)}).obj), "3-4");
  EXPECT_EQ(Joined(Call(a, "slice", {RValue_Real(1), RValue_Real(-1)}).obj), "2-3");
  EXPECT_EQ(Length(Call(a, "slice", {RValue_Real(5)}).obj), 0u);
  Call(a, "reverse");
  EXPECT_EQ(Joined(a), "4-3-2-1");

  VXObjectBase* s = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  RValue removed = Call(s, "splice", {RValue_Real(1), RValue_Real(1), Str("a"), Str("b")});
  EXPECT_EQ(Joined(removed.obj), "2");
  EXPECT_EQ(Joined(s), "1-a-b-3");
  EXPECT_EQ(Length(Call(s, "splice", {RValue_Real(1)}).obj), 0u);
  EXPECT_EQ(Length(s), 4u);
  RValue cut = Call(s, "splice", {RValue_Real(0), RValue_Real(3)});
  EXPECT_EQ(Joined(cut.obj), "1-a-b");
  EXPECT_EQ(Joined(s), "3");
}

void Descending(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  result = RValue_Real(argc == 2 ? args[1].real - args[0].real : 0);
}

TEST_F(Arrays, Sort) {
  VXObjectBase* a = Make({RValue_Real(10), RValue_Real(9)});
  Call(a, "sort");
  EXPECT_EQ(Joined(a), "10-9");
  Call(a, "sort", {RValue_Object(JS_NewNativeFunction(Descending, 2, false))});
  EXPECT_EQ(Joined(a), "10-9");
  EXPECT_EQ(ThrownName([&] { Call(a, "sort", {RValue_Undefined()}); }), "TypeError");
}

void Odd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  result = RValue_Bool(int(args[0].real) % 2 == 1);
}
void Twice(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  result = RValue_Real(args[0].real * 2);
}
int calls = 0;
VXObjectBase* seenSelf = nullptr;
void Count(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  ++calls;
  seenSelf = self;
  result = RValue_Bool(true);
}
void Add(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  ++calls;
  if (args[0].Kind() == VALUE_STRING) {
    std::string t = std::string(RValue_StringText(&args[0])) + RValue_StringText(&args[1]);
    RValue_InitCString(&result, t.c_str());
    return;
  }
  result = RValue_Real(args[0].real + args[1].real);
}

TEST_F(Arrays, IterationMethods) {
  auto fn = [](BuiltinFunction f) { return RValue_Object(JS_NewNativeFunction(f, 1, false)); };
  VXObjectBase* empty = Make({});
  calls = 0;
  EXPECT_EQ(Call(empty, "every", {fn(Count)}).real, 1);
  EXPECT_EQ(Call(empty, "some", {fn(Count)}).real, 0);
  EXPECT_EQ(calls, 0);

  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4)});
  EXPECT_EQ(Joined(Call(a, "filter", {fn(Odd)}).obj), "1-3");
  EXPECT_EQ(Joined(Call(a, "map", {fn(Twice)}).obj), "2-4-6-8");
  VXObjectBase* holed = Holed();
  calls = 0;
  RValue mapped = Call(holed, "map", {fn(Count)});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Length(mapped.obj), 3u);
  EXPECT_FALSE(JS_HasProperty(mapped.obj, "1"));

  VXObjectBase* t = NewObject();
  Call(a, "forEach", {fn(Count), RValue_Object(t)});
  EXPECT_EQ(seenSelf, t);
  Call(a, "forEach", {fn(Count), RValue_Real(5)});
  EXPECT_EQ(seenSelf, nullptr);

  VXObjectBase* three = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  calls = 0;
  EXPECT_EQ(Call(three, "reduce", {fn(Add)}).real, 6);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Call(three, "reduce", {fn(Add), RValue_Real(10)}).real, 16);
  VXObjectBase* ab = Make({Str("a"), Str("b")});
  EXPECT_EQ(Text(Call(ab, "reduceRight", {fn(Add), Str("")})), "ba");
  EXPECT_EQ(ThrownName([&] { Call(empty, "reduce", {fn(Add)}); }), "TypeError");
  EXPECT_EQ(ThrownName([&] { Call(Make({RValue_Real(1)}), "every", {RValue_Real(5)}); }), "TypeError");
}

TEST_F(Arrays, SearchMethods) {
  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2), RValue_Real(1)});
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1)}).real, 0);
  EXPECT_EQ(Call(a, "lastIndexOf", {RValue_Real(1)}).real, 2);
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1), RValue_Real(1)}).real, 2);
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1), RValue_Real(-1)}).real, -1);
  EXPECT_EQ(Call(a, "indexOf", {Str("1")}).real, -1);
}

}  // namespace

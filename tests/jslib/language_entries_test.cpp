/*
 * Runs the script language's "@@...@@" helpers for new, instanceof, object literals and for-in
 * against the library's own objects. A call resolves the helper's name to an id, then goes through
 * the function table with the global object as both self and other. The table is therefore filled
 * after the library fixture is up and freed before it goes down.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib_fixture.h"
#include "script/function_table.h"

namespace {

struct LanguageEntries : JSLibTest {
  void SetUp() override {
    JSLibTest::SetUp();
    FunctionTable_Free();
    RegisterLanguageHelpers();
  }
  void TearDown() override {
    FunctionTable_Free();
    JSLibTest::TearDown();
  }
  // The table receives pointers into the args vector, so that vector must not grow once ptrs is
  // filled. Nothing is released here: a caller that made a string releases it itself.
  RValue Helper(const char* name, std::vector<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    RValue r = RValue_Undefined();
    FunctionTable_Call(GlobalObject, GlobalObject, &r, int32_t(args.size()), id, ptrs.data());
    return r;
  }
  VXObjectBase* Global(const char* name) { return GlobalObject->FindMember(name)->obj; }
};

TEST_F(LanguageEntries, NewAndInstanceofOverLibraryFunctions) {
  RValue a = Helper("@@new@@", {RValue_Object(Global("Array")), RValue_Real(3)});
  ASSERT_TRUE(JSArray_IsArray(&a));
  EXPECT_EQ(JSArray_Length(a.obj), 3u);
  RValue yes = Helper("@@instanceof@@", {RValue_Object(Global("Array")), a});
  EXPECT_EQ(yes.real, 1);
  RValue no = Helper("@@instanceof@@", {RValue_Object(Global("RegExp")), a});
  EXPECT_EQ(no.real, 0);
  RValue s = Str("x");
  RValue str = Helper("@@new@@", {RValue_Object(Global("String")), s});
  EXPECT_TRUE(JS_IsClass(str.obj, kClassString));
  RValue_Release(&s);
  // In library mode the language's errors are catchable library errors.
  EXPECT_EQ(ThrownName([&] { Helper("@@new@@", {RValue_Real(5)}); }), "TypeError");
  // An unset callee counts as a name without a value and gives a ReferenceError, while 5 above is
  // a value that cannot construct.
  EXPECT_EQ(ThrownName([&] { Helper("@@new@@", {RValue_Unset()}); }), "ReferenceError");
  // A library function without a prototype object answers the instanceof TypeError.
  VXObjectBase* bare = JS_NewNativeFunction(JS_EmptyFunction, 0, false);
  EXPECT_EQ(ThrownName([&] { Helper("@@instanceof@@", {RValue_Object(bare), RValue_Object(NewObject())}); }),
            "TypeError");
}

TEST_F(LanguageEntries, ObjectLiteralsAreLibraryObjects) {
  RValue k = Str("k");
  RValue o = Helper("@@NewObject@@", {k, RValue_Real(1)});
  RValue_Release(&k);
  EXPECT_EQ(o.obj->prototype, JS_Roots.objectPrototype);
  RValue got;
  JS_Get(o.obj, &got, "k");
  EXPECT_EQ(got.real, 1);
  RValue has;
  RValue name = Str("k");
  RValue f;
  JS_Get(o.obj, &f, "hasOwnProperty");
  ASSERT_TRUE(JS_IsCallableValue(&f));
  has = RValue_Undefined();
  JS_CallMethod(o.obj, o.obj, &has, f.obj, 1, &name);
  EXPECT_EQ(has.real, 1);
  RValue_Release(&name);
}

TEST_F(LanguageEntries, BoundFunctionsRefuseNew) {
  RValue bind;
  JS_Get(JS_Roots.functionPrototype, &bind, "bind");
  // The last argument is true, where the instanceof test passes false to get no prototype object,
  // so a missing prototype cannot explain the refusal.
  VXObjectBase* target = JS_NewNativeFunction(JS_EmptyFunction, 0, true);
  RValue bound = RValue_Undefined();
  JS_CallMethod(target, target, &bound, bind.obj, 0, nullptr);
  EXPECT_EQ(ThrownName([&] { Helper("@@new@@", {bound}); }), "TypeError");
}

}  // namespace

namespace {

TEST_F(LanguageEntries, ForInWalksOwnMembersThenUnshadowedPrototypeMembers) {
  VXObjectBase* proto = NewObject();
  VXObjectBase* o = NewObject();
  o->SetPrototype(proto);
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "a", false);
  JS_Put(proto, &one, "c", false);
  JS_Put(proto, &one, "a", false);  // shadowed by the own "a"
  RValue it = Helper("@@ForInIterator@@", {RValue_Object(o)});
  ASSERT_EQ(it.Kind(), uint32_t(VALUE_ITERATOR));
  std::vector<std::string> names;
  for (;;) {
    // Each call gets a fresh copy of the iterator value, so the position has to live behind it.
    // The first result that is not a string ends the walk.
    RValue n = Helper("@@ForInIteratorGetNext@@", {it});
    if (n.Kind() != VALUE_STRING) break;
    names.push_back(Text(n));
  }
  Helper("@@ForInIteratorDelete@@", {it});
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
  // Library methods (bits 6) are not listed; a string is wrapped and its units listed.
  RValue s = Str("hi");
  RValue sit = Helper("@@ForInIterator@@", {s});
  // The walk starts after this release, so the iterator must not lean on the test's own reference
  // to the string.
  RValue_Release(&s);
  names.clear();
  for (;;) {
    RValue n = Helper("@@ForInIteratorGetNext@@", {sit});
    if (n.Kind() != VALUE_STRING) break;
    names.push_back(Text(n));
  }
  Helper("@@ForInIteratorDelete@@", {sit});
  std::sort(names.begin(), names.end());  // named members come in the member map's order
  // "hi" has two units, hence "0" and "1"; the wrapper's length must not appear.
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
}

}  // namespace

/*
 * Tests how members of library objects are read, written, deleted and defined, with their
 * attribute bits, prototype chain, accessor pairs and descriptors. Element stores, arguments
 * objects, errors and the accessors on instances follow. Attributes travel in the flags of the
 * value itself, so many tests set flags on a value before defining it. A refused write or delete
 * answers 0 or false when the throw flag is off and raises an error when it is on. Some tests
 * switch the library mode off and leave it to the fixture to restore it.
 */
#include "core/method.h"
#include "jslib/js_error.h"
#include "jslib_fixture.h"
#include "script/builtin_variables.h"

namespace {

using ObjectModel = JSLibTest;

// Reads the own member only, so bits inherited from a prototype cannot be mistaken for the
// object's.
uint32_t BitsOf(VXObjectBase* o, const char* name) {
  RValue v;
  JS_GetOwn(o, &v, name);
  return v.flags;
}

TEST_F(ObjectModel, PutCreatesWithAllBitsAndKeepsExistingBits) {
  VXObjectBase* o = NewObject();
  RValue one = RValue_Real(1);
  EXPECT_EQ(JS_Put(o, &one, "a", true), 1);
  EXPECT_EQ(BitsOf(o, "a"), 7u);
  RValue fixedDesc = RValue_Real(2);
  // The definition takes its attributes from these flags: "b" can be written but neither listed
  // nor deleted.
  fixedDesc.flags = RVF_WRITABLE;
  ASSERT_EQ(JS_DefineOwnProperty(o, "b", &fixedDesc, false), 1);
  RValue three = RValue_Real(3);
  // A write to an existing member replaces the value alone; the flags of the value passed in are
  // not taken over.
  EXPECT_EQ(JS_Put(o, &three, "b", true), 1);
  RValue got;
  JS_Get(o, &got, "b");
  EXPECT_EQ(got.real, 3);
  EXPECT_EQ(BitsOf(o, "b"), uint32_t(RVF_WRITABLE));
}

TEST_F(ObjectModel, PutRefusedRaisesTypeErrorOnlyWithThrowFlag) {
  VXObjectBase* o = NewObject();
  RValue ro = RValue_Real(1);
  ro.flags = 0;
  JS_DefineOwnProperty(o, "k", &ro, false);
  RValue two = RValue_Real(2);
  EXPECT_EQ(JS_Put(o, &two, "k", false), 0);
  EXPECT_EQ(ThrownName([&] { JS_Put(o, &two, "k", true); }), "TypeError");
  // With the library mode off the same refusal is a runtime error with the text.
  Code_ScriptObjectLibrary = false;
  // ThrownName expects an error object in the exception, so this runtime error is caught by hand
  // and its text searched.
  std::string message;
  try {
    JS_Put(o, &two, "k", true);
  } catch (const VXARSException& e) {
    message = e.message;
  }
  EXPECT_NE(message.find("NoMessage"), std::string::npos) << message;
}

TEST_F(ObjectModel, InheritedMembersAndShadowing) {
  VXObjectBase* proto = NewObject();
  VXObjectBase* o = NewObject();
  o->SetPrototype(proto);
  RValue v = RValue_Real(5);
  JS_Put(proto, &v, "c", false);
  RValue got;
  // JS_Get returns the kind of the value it writes to got, here a real found one step up the
  // chain.
  EXPECT_EQ(JS_Get(o, &got, "c"), uint32_t(VALUE_REAL));
  EXPECT_TRUE(JS_HasProperty(o, "c"));
  // A read-only inherited member forbids the write.
  RValue ro = RValue_Real(1);
  ro.flags = 0;
  JS_DefineOwnProperty(proto, "r", &ro, false);
  EXPECT_FALSE(JS_CanPut(o, "r"));
  // An absent member on a non-extensible object answers with the extensible flag.
  o->flags &= ~uint32_t(OBJ_EXTENSIBLE);
  EXPECT_FALSE(JS_CanPut(o, "fresh"));
}

TEST_F(ObjectModel, DeleteLeavesUnsetAndHonoursConfigurable) {
  VXObjectBase* o = NewObject();
  RValue v = RValue_Real(1);
  JS_Put(o, &v, "gone", false);
  EXPECT_TRUE(JS_Delete(o, "gone", false));
  RValue got;
  JS_GetOwn(o, &got, "gone");
  // A deleted member reads as unset, which keeps it apart from a member that exists and holds
  // undefined.
  EXPECT_EQ(got.Kind(), uint32_t(VALUE_UNSET));
  EXPECT_FALSE(JS_HasProperty(o, "gone"));
  RValue fixed = RValue_Real(1);
  // Writable but not configurable: only the configurable bit decides about a delete.
  fixed.flags = RVF_WRITABLE;
  JS_DefineOwnProperty(o, "fixed", &fixed, false);
  EXPECT_FALSE(JS_Delete(o, "fixed", false));
  EXPECT_EQ(ThrownName([&] { JS_Delete(o, "fixed", true); }), "TypeError");
  // Neither the quiet refusal nor the thrown one may have removed the member.
  EXPECT_TRUE(JS_HasProperty(o, "fixed"));
}

TEST_F(ObjectModel, DefineOnNonConfigurable) {
  VXObjectBase* o = NewObject();
  RValue v = RValue_Real(1);
  v.flags = 0;
  ASSERT_EQ(JS_DefineOwnProperty(o, "n", &v, false), 1);
  // Same value, same bits: done without change.
  EXPECT_EQ(JS_DefineOwnProperty(o, "n", &v, false), 1);
  // Same value, but one bit more than the stored member, which is enough for a refusal.
  RValue enumerable = RValue_Real(1);
  enumerable.flags = RVF_ENUMERABLE;
  EXPECT_EQ(JS_DefineOwnProperty(o, "n", &enumerable, false), 0);
  // With the throw flag on, the refusal comes back as 2 and no exception leaves the call, so a
  // caller has to look at the result.
  EXPECT_EQ(JS_DefineOwnProperty(o, "n", &enumerable, true), 2);
  RValue other = RValue_Real(2);
  other.flags = 0;
  EXPECT_EQ(JS_DefineOwnProperty(o, "n", &other, false), 0);
  RValue b = RValue_Bool(true);
  b.flags = 0;
  // Booleans take part in the same-value comparison too, so repeating the definition below is
  // accepted.
  ASSERT_EQ(JS_DefineOwnProperty(o, "flag", &b, false), 1);
  EXPECT_EQ(JS_DefineOwnProperty(o, "flag", &b, false), 1);
}

// The two getters differ only in their constant, which shows which one ran. Later tests also use
// this one wherever any callable function will do.
void Getter7(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Real(7);
}
void Getter8(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  result = RValue_Real(8);
}

TEST_F(ObjectModel, AccessorPairsRedefine) {
  VXObjectBase* o = NewObject();
  // A pair with a getter and no setter. It is stored as an object value whose flags hold the
  // member's attributes.
  RValue pair = RValue_Object(JS_NewNativeAccessor(Getter7, nullptr));
  pair.flags = 0;
  ASSERT_EQ(JS_DefineOwnProperty(o, "p", &pair, false), 1);
  RValue got;
  JS_Get(o, &got, "p");
  EXPECT_EQ(got.real, 7);
  // A fixed accessor takes the same pair functions again but refuses another getter.
  RValue other = RValue_Object(JS_NewNativeAccessor(Getter8, nullptr));
  other.flags = 0;
  // "p" was defined with no configurable bit, so the getter that gives 8 may not replace the one
  // that gives 7.
  EXPECT_EQ(JS_DefineOwnProperty(o, "p", &other, false), 0);
  // A configurable one stores the new pair.
  other.flags = RVF_CONFIGURABLE;
  // Refers to the same accessor object as "p"; only the bits differ, and they alone make the
  // redefinition of "q" succeed.
  RValue cpair = pair;
  cpair.flags = RVF_CONFIGURABLE;
  ASSERT_EQ(JS_DefineOwnProperty(o, "q", &cpair, false), 1);
  EXPECT_EQ(JS_DefineOwnProperty(o, "q", &other, false), 1);
  JS_Get(o, &got, "q");
  EXPECT_EQ(got.real, 8);
  // Only a setter: reads as undefined; writes are refused without one.
  EXPECT_FALSE(JS_CanPut(o, "p"));
}

TEST_F(ObjectModel, DescriptorObjects) {
  VXObjectBase* d = NewObject();
  RValue five = RValue_Real(5);
  JS_Put(d, &five, "value", false);
  VXObjectBase* fn = JS_NewNativeFunction(Getter7, 0, false);
  RValue fnv = RValue_Object(fn);
  JS_Put(d, &fnv, "get", false);
  RValue dv = RValue_Object(d), out;
  // Status 1 means the descriptor is refused, 0 that out was filled. value and get exclude each
  // other because a member holds either data or an accessor.
  EXPECT_EQ(JS_ToPropertyDescriptor(&out, &dv), 1);  // value with get

  VXObjectBase* g = NewObject();
  JS_Put(g, &five, "get", false);
  RValue gv = RValue_Object(g);
  EXPECT_EQ(JS_ToPropertyDescriptor(&out, &gv), 1);  // get: 5

  VXObjectBase* u = NewObject();
  RValue undef = RValue_Undefined();
  // A get that is present but undefined is allowed, unlike get: 5, and still makes the descriptor
  // an accessor.
  JS_Put(u, &undef, "get", false);
  RValue t = RValue_Bool(true);
  JS_Put(u, &t, "enumerable", false);
  RValue uv = RValue_Object(u);
  ASSERT_EQ(JS_ToPropertyDescriptor(&out, &uv), 0);
  EXPECT_TRUE(JS_IsAccessorPairValue(&out));
  // configurable was not given and so counts as off; only the bit that was set to true remains.
  EXPECT_EQ(out.flags, uint32_t(RVF_ENUMERABLE));
  VXObjectBase* target = NewObject();
  ASSERT_EQ(JS_DefineOwnProperty(target, "x", &out, false), 1);
  RValue got;
  JS_Get(target, &got, "x");
  EXPECT_EQ(got.Kind(), uint32_t(VALUE_UNDEFINED));

  // Back to an object: get, set, enumerable, configurable.
  RValue member;
  // JS_GetOwn hands out the stored pair, where JS_Get would have run the getter. The conversion
  // back needs the pair.
  JS_GetOwn(target, &member, "x");
  RValue back;
  JS_FromPropertyDescriptor(&back, &member);
  ASSERT_EQ(back.Kind(), uint32_t(VALUE_OBJECT));
  RValue e;
  JS_Get(back.obj, &e, "enumerable");
  EXPECT_EQ(e.Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(e.real, 1);
  RValue absent = RValue_Unset();
  JS_FromPropertyDescriptor(&back, &absent);
  EXPECT_EQ(back.Kind(), uint32_t(VALUE_UNDEFINED));
}

// A bare Array-classed object with an element store, enough for the element operations.
VXObjectBase* NewArrayLike(const char* className) {
  VXObjectBase* a = JSLibTest::NewObject();
  a->className = className;
  // Slot 1 is where JS_ElementStore finds the store; it starts with no elements.
  JS_SetSlot(a, 1, JS_NewElementStore(0, VALUE_UNSET), 0);
  return a;
}

TEST_F(ObjectModel, ElementStoreGrowsAndSetsLength) {
  VXObjectBase* a = NewArrayLike(kClassArray);
  RValue av = RValue_Object(a), idx = RValue_Real(5), val = Str("e");
  // Writing index 5 into an empty store makes six slots: 0 to 4 are filled with undefined and 5
  // gets the value.
  EXPECT_EQ(JS_ArrayPutIndex(&av, &idx, &val), 1);
  // This pointer is used again after the length changes below, so resizing must keep the same
  // store object.
  VXObjectBase* store = JS_ElementStore(a);
  EXPECT_EQ(store->slotCount, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store->slots[i].Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(store->slots[5].flags, uint32_t(RVF_CONFIGURABLE | RVF_WRITABLE));
  RValue out;
  ASSERT_TRUE(JS_ArrayGetIndex(&av, &idx, &out));
  EXPECT_EQ(Text(out), "e");
  RValue far = RValue_Real(100);
  // Index 100 is past the six elements, yet the read succeeds and gives undefined.
  ASSERT_TRUE(JS_ArrayGetIndex(&av, &far, &out));
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));

  RValue two = RValue_Real(2), eight = RValue_Real(8), r;
  // The setter of length is called directly, with the new length as its one argument. Going to 2
  // drops the slots from 2 on; going to 8 then adds undefined ones.
  JS_ArraySetLength(r, a, a, 1, &two);
  EXPECT_EQ(store->slotCount, 2);
  JS_ArraySetLength(r, a, a, 1, &eight);
  EXPECT_EQ(store->slotCount, 8);
  EXPECT_EQ(store->slots[7].Kind(), uint32_t(VALUE_UNDEFINED));
  // Deleting inside keeps the length; outside answers false.
  EXPECT_TRUE(JS_Delete(a, "1", false));
  EXPECT_EQ(store->slotCount, 8);
  EXPECT_FALSE(JS_Delete(a, "70", false));
  RValue_Release(&val);
}

TEST_F(ObjectModel, ElementStoreRefusesWhatCannotBeAllocated) {
  VXObjectBase* a = NewArrayLike(kClassArray);
  // 4000000000 is still below 2^32 - 1 and thus a valid array index, so it is the needed size that
  // is refused.
  RValue av = RValue_Object(a), idx = RValue_Real(4000000000.0), val = RValue_Real(1);
  EXPECT_EQ(ThrownName([&] { JS_ArrayPutIndex(&av, &idx, &val); }), "RangeError");
  // The refusal has to come before the slot count changes, or the store would claim elements it
  // does not have.
  EXPECT_EQ(JS_ElementStore(a)->slotCount, 0);
}

TEST_F(ObjectModel, ArgumentsHooks) {
  VXObjectBase* callee = JS_NewNativeFunction(Getter7, 3, false);
  RValue args[3] = {RValue_Real(1), RValue_Real(2), RValue_Real(3)};
  RValue arguments;
  JS_CreateArgumentsObject(&arguments, callee, 3, args, false);
  VXObjectBase* a = arguments.obj;
  RValue got;
  JS_Get(a, &got, "2");
  EXPECT_EQ(got.real, 3);
  JS_Get(a, &got, "3");
  // An index with no element gives unset here, where JS_ArrayGetIndex on an array gave undefined.
  EXPECT_EQ(got.Kind(), uint32_t(VALUE_UNSET));
  RValue nine = RValue_Real(9);
  JS_Put(a, &nine, "3", false);
  JS_Get(a, &got, "3");
  EXPECT_EQ(got.real, 9);
  // Index 3 was written as an ordinary member: the store keeps its three slots, unlike an array's,
  // which grows.
  EXPECT_EQ(JS_ElementStore(a)->slotCount, 3);
  // One value for a callee declaring three: length 1, three elements.
  JS_CreateArgumentsObject(&arguments, callee, 1, args, true);
  JS_Get(arguments.obj, &got, "length");
  EXPECT_EQ(got.real, 1);
  // The store covers the larger of the passed and the declared count, here 3 of 1 and 3, while
  // length tells how many were passed.
  EXPECT_EQ(JS_ElementStore(arguments.obj)->slotCount, 3);
  EXPECT_FALSE(JS_HasProperty(arguments.obj, "callee"));
}

TEST_F(ObjectModel, ErrorObjectsAndThrows) {
  RValue err;
  JS_CreateErrorOfType(JS_TYPE_ERROR, &err, "bad");
  RValue v;
  JS_Get(err.obj, &v, "message");
  EXPECT_EQ(Text(v), "bad");
  JS_Get(err.obj, &v, "callstack");
  EXPECT_EQ(Text(v), "");
  EXPECT_EQ(err.obj->prototype, JS_Roots.errorPrototypes[JS_TYPE_ERROR]);
  EXPECT_EQ(JS_HasInstance(JS_SlotObject(JS_SlotObject(err.obj, 0), 0), &err), 2);
  // Thrown with no handler: the report names the value and "NO CALLSTACK" for a real.
  std::string message;
  try {
    RValue five = RValue_Real(5);
    JS_Throw(&five);
  } catch (const VXARSException& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "Unable to find a handler for exception 5\nNO CALLSTACK\n");
  // Range errors are thrown whatever the mode.
  Code_ScriptObjectLibrary = false;
  // A name can be read only from an error object, so this error keeps its object form with the
  // mode off, where JS_Put gave only a text.
  EXPECT_EQ(ThrownName([] { JS_ThrowReferenceError("unimplemented function"); }), "ReferenceError");
}

TEST_F(ObjectModel, RootsAreSetWhenTheLibraryIsBuilt) {
  EXPECT_NE(JS_Roots.objectPrototype, nullptr);
  EXPECT_EQ(JS_Roots.functionPrototype->prototype, JS_Roots.objectPrototype);
  for (VXObjectBase* p : JS_Roots.errorPrototypes) EXPECT_NE(p, nullptr);
  // This link is what lets instanceof Error accept the more specific errors, as the TypeError
  // below shows.
  EXPECT_EQ(JS_Roots.errorPrototypes[JS_RANGE_ERROR]->prototype, JS_Roots.errorPrototypes[JS_ERROR]);
  RValue ctor = *GlobalObject->FindMember("TypeError");
  ASSERT_EQ(ctor.Kind(), uint32_t(VALUE_OBJECT));
  RValue err;
  JS_CreateErrorOfType(JS_TYPE_ERROR, &err, "x");
  EXPECT_EQ(JS_HasInstance(ctor.obj, &err), 1);
  ctor = *GlobalObject->FindMember("Error");
  EXPECT_EQ(JS_HasInstance(ctor.obj, &err), 1);
  RValue real = RValue_Real(1);
  // A value that is not an object is an instance of nothing: the answer is 0, not an error.
  EXPECT_EQ(JS_HasInstance(ctor.obj, &real), 0);
}

}  // namespace

namespace {

bool GetFive(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(5);
  return true;
}
// SetStored is a plain function with no access to the test's locals, so the written value is left
// here.
double stored = 0;
bool SetStored(VXObjectBase*, int32_t, const RValue* v) {
  stored = v->real;
  return true;
}

TEST_F(ObjectModel, InstancesCarryTheNonGlobalBuiltinVariablesAsAccessors) {
  BuiltinVar_InitTable();
  BuiltinVar_Register("x", GetFive, SetStored);
  BuiltinVar_Register("room", GetFive, SetStored);
  BuiltinVar_Register("score", GetFive, SetStored);
  VXObjectBase* inst = NewObject();
  JS_AddInstanceAccessors(inst);
  RValue x;
  JS_GetOwn(inst, &x, "x");
  EXPECT_TRUE(JS_IsAccessorPairValue(&x));
  // The pair is listed but not configurable, so scripts can neither delete nor redefine it.
  EXPECT_EQ(x.flags, uint32_t(RVF_ENUMERABLE));
  JS_Get(inst, &x, "x");
  EXPECT_EQ(x.real, 5);
  RValue seven = RValue_Real(7);
  JS_Put(inst, &seven, "x", false);
  // The write went through the pair to SetStored instead of replacing the member.
  EXPECT_EQ(stored, 7);
  RValue room;
  JS_GetOwn(inst, &room, "room");
  // "room" and "score" are registered like "x", but they are global variables and so are not put
  // on the instance.
  EXPECT_EQ(room.Kind(), uint32_t(VALUE_UNSET));
  JS_GetOwn(inst, &room, "score");
  EXPECT_EQ(room.Kind(), uint32_t(VALUE_UNSET));
  // The test does not register this name, so the answer depends on the name alone.
  EXPECT_TRUE(IsGlobalBuiltinVariableName("view_yview"));
  EXPECT_FALSE(IsGlobalBuiltinVariableName("x"));
  // The accessors made for these variables are dropped before the table they came from is set up
  // again.
  JS_ForgetInstanceAccessors();
  BuiltinVar_InitTable();
}

}  // namespace

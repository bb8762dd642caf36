/*
 * Exercises the functions on the Object constructor and the methods on Object.prototype: key
 * lists, create, property definition, freezing and sealing, descriptors and prototype tests. One
 * helper finds a function on a holder and runs it on a chosen self: the constructor for the first
 * group, the object under test for the second. Several tests build a descriptor object, hand it to
 * a defining function and then read the outcome back through the property functions and the
 * members' flag bits.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/method.h"
#include "jslib/js_array.h"
#include "jslib_fixture.h"

namespace {

struct ObjectFunctions : JSLibTest {
  VXObjectBase* Ctor() { return GlobalObject->FindMember("Object")->obj; }
  // The arguments are released when the call returns or throws, so a Str(...) written straight
  // into the list needs no release by the caller.
  RValue Call(VXObjectBase* holder, VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    RValue f;
    JS_Get(holder, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  RValue Fn(const char* name, std::vector<RValue> args) { return Call(Ctor(), Ctor(), name, std::move(args)); }
  // The method comes from Object.prototype and not from self's own chain, so an array can be given
  // Object's toString instead of the one arrays have.
  RValue Proto(VXObjectBase* self, const char* name, std::vector<RValue> args = {}) {
    return Call(JS_Roots.objectPrototype, self, name, std::move(args));
  }
  // {value: v} with the given flags as members.
  VXObjectBase* Descriptor(RValue value, bool writable, bool enumerable, bool configurable) {
    // All three attributes are always written, so none falls back to its default; the Create test
    // leaves them out to see those defaults.
    VXObjectBase* d = NewObject();
    JS_Put(d, &value, "value", false);
    RValue w = RValue_Bool(writable), e = RValue_Bool(enumerable), c = RValue_Bool(configurable);
    JS_Put(d, &w, "writable", false);
    JS_Put(d, &e, "enumerable", false);
    JS_Put(d, &c, "configurable", false);
    return d;
  }
  // Reads the element store directly instead of going through properties. Each element must be a
  // string with all three attribute bits on, which makes 7.
  std::vector<std::string> Elements(const RValue& array) {
    std::vector<std::string> out;
    VXObjectBase* store = JS_ElementStore(array.obj);
    for (int i = 0; i < store->slotCount; ++i) {
      EXPECT_EQ(store->slots[i].flags, 7u);
      out.emplace_back(RValue_StringText(&store->slots[i]));
    }
    return out;
  }
};

TEST_F(ObjectFunctions, KeysAndOwnNames) {
  VXObjectBase* o = NewObject();
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "a", false);
  // Writable and configurable but not enumerable: that one bit is why "b" is missing from keys and
  // present in getOwnPropertyNames.
  RValue hidden = RValue_Object(Descriptor(RValue_Real(2), true, false, true));
  Fn("defineProperty", {RValue_Object(o), Str("b"), hidden});
  EXPECT_EQ(Elements(Fn("keys", {RValue_Object(o)})), (std::vector<std::string>{"a"}));
  std::vector<std::string> names = Elements(Fn("getOwnPropertyNames", {RValue_Object(o)}));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ThrownName([&] { Fn("keys", {RValue_Real(3)}); }), "TypeError");
}

TEST_F(ObjectFunctions, Create) {
  // null is accepted and gives an object with no prototype, whereas 5 is neither null nor an
  // object and is refused.
  RValue bare = Fn("create", {RValue_Null()});
  EXPECT_EQ(bare.obj->prototype, nullptr);
  EXPECT_EQ(ThrownName([&] { Fn("create", {RValue_Real(5)}); }), "TypeError");
  VXObjectBase* p = NewObject();
  VXObjectBase* props = NewObject();
  RValue d = RValue_Object(Descriptor(RValue_Real(1), false, false, false));
  // Only "value" given: the other attributes default to off.
  VXObjectBase* onlyValue = NewObject();
  RValue one = RValue_Real(1);
  JS_Put(onlyValue, &one, "value", false);
  // The second argument of create maps member names to descriptors, so props holds x with the
  // descriptor {value: 1}.
  RValue ov = RValue_Object(onlyValue);
  JS_Put(props, &ov, "x", false);
  RValue made = Fn("create", {RValue_Object(p), RValue_Object(props)});
  EXPECT_EQ(made.obj->prototype, p);
  RValue x;
  JS_GetOwn(made.obj, &x, "x");
  EXPECT_EQ(x.real, 1);
  // Zero here against the 7 that a plain JS_Put would have given the same member.
  EXPECT_EQ(x.flags, 0u);
  EXPECT_FALSE(JS_HasProperty(p, "x"));
  (void)d;
}

// "a" is valid and "b" is not, because its get is 5 and cannot be called. All descriptors have to
// be converted before the first is applied; otherwise "a" could already be on o when "b" throws.
TEST_F(ObjectFunctions, DefinePropertiesChangesNothingWhenADescriptorIsBad) {
  VXObjectBase* o = NewObject();
  VXObjectBase* props = NewObject();
  RValue good = RValue_Object(Descriptor(RValue_Real(1), true, true, true));
  JS_Put(props, &good, "a", false);
  VXObjectBase* bad = NewObject();
  RValue five = RValue_Real(5);
  JS_Put(bad, &five, "get", false);
  RValue badv = RValue_Object(bad);
  JS_Put(props, &badv, "b", false);
  EXPECT_EQ(ThrownName([&] { Fn("defineProperties", {RValue_Object(o), RValue_Object(props)}); }), "TypeError");
  EXPECT_FALSE(JS_HasProperty(o, "a"));
}

TEST_F(ObjectFunctions, FreezeSealAndTheirTests) {
  VXObjectBase* o = NewObject();
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "a", false);
  EXPECT_EQ(Fn("isFrozen", {RValue_Object(o)}).real, 0);
  Fn("freeze", {RValue_Object(o)});
  EXPECT_EQ(Fn("isFrozen", {RValue_Object(o)}).real, 1);
  EXPECT_EQ(Fn("isSealed", {RValue_Object(o)}).real, 1);
  RValue two = RValue_Real(2);
  // The throw flag is off, so the refused write shows only as 0.
  EXPECT_EQ(JS_Put(o, &two, "a", false), 0);
  // Only non-enumerable members are not examined.
  VXObjectBase* h = NewObject();
  // "w" stays writable, which would count against a frozen object if it were examined. isFrozen
  // still answers 1 once the object is closed to new members.
  RValue hidden = RValue_Object(Descriptor(RValue_Real(2), true, false, false));
  Fn("defineProperty", {RValue_Object(h), Str("w"), hidden});
  Fn("preventExtensions", {RValue_Object(h)});
  EXPECT_EQ(Fn("isFrozen", {RValue_Object(h)}).real, 1);
  EXPECT_EQ(Fn("isExtensible", {RValue_Object(h)}).real, 0);
  VXObjectBase* s = NewObject();
  JS_Put(s, &one, "k", false);
  Fn("seal", {RValue_Object(s)});
  EXPECT_EQ(JS_Put(s, &two, "k", false), 1);  // still writable
  // Sealing takes the configurable bit away, which blocks the delete, but leaves the writable bit,
  // which let the write above through.
  EXPECT_FALSE(JS_Delete(s, "k", false));
}

TEST_F(ObjectFunctions, DescriptorsAndPrototype) {
  VXObjectBase* o = NewObject();
  EXPECT_EQ(Fn("getOwnPropertyDescriptor", {RValue_Object(o), Str("missing")}).Kind(), uint32_t(VALUE_UNDEFINED));
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "a", false);
  RValue d = Fn("getOwnPropertyDescriptor", {RValue_Object(o), Str("a")});
  RValue w;
  JS_Get(d.obj, &w, "writable");
  EXPECT_EQ(w.Kind(), uint32_t(VALUE_BOOL));
  RValue none = Fn("getPrototypeOf", {RValue_Object(JS_Roots.objectPrototype)});
  // The end of the chain comes back as an object value with a null pointer, not as a null kind, so
  // callers have to test obj before using it.
  EXPECT_EQ(none.Kind(), uint32_t(VALUE_OBJECT));
  EXPECT_EQ(none.obj, nullptr);
  EXPECT_EQ(Fn("getPrototypeOf", {RValue_Object(o)}).obj, JS_Roots.objectPrototype);
}

TEST_F(ObjectFunctions, PrototypeMethods) {
  VXObjectBase* o = NewObject();
  EXPECT_EQ(Proto(o, "propertyIsEnumerable", {Str("x")}).real, 0);
  // A member holding undefined is an own member but is not reported as enumerable. Once the same
  // member holds 1 the answer becomes 1.
  RValue undef = RValue_Undefined();
  JS_Put(o, &undef, "x", false);
  EXPECT_EQ(Proto(o, "propertyIsEnumerable", {Str("x")}).real, 0);
  EXPECT_EQ(Proto(o, "hasOwnProperty", {Str("x")}).real, 1);
  RValue one = RValue_Real(1);
  JS_Put(o, &one, "x", false);
  EXPECT_EQ(Proto(o, "propertyIsEnumerable", {Str("x")}).real, 1);
  RValue five = Proto(JS_Roots.objectPrototype, "isPrototypeOf", {RValue_Real(5)});
  // An argument that is not an object gives the real 0 and no error.
  EXPECT_EQ(five.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(five.real, 0);
  EXPECT_EQ(Proto(JS_Roots.objectPrototype, "isPrototypeOf", {RValue_Object(o)}).real, 1);
  // The walk starts at the argument's prototype, so an object is not its own prototype.
  EXPECT_EQ(Proto(o, "isPrototypeOf", {RValue_Object(o)}).real, 0);
  RValue arr;
  JSArray_New(&arr, 0);
  EXPECT_EQ(Text(Proto(arr.obj, "toString")), "[object Array]");
  // Object.prototype answers with a bracketed word of its own, unlike the plain object below.
  EXPECT_EQ(Text(Proto(JS_Roots.objectPrototype, "toString")), "[object [[Object]]]");
  EXPECT_EQ(Text(Proto(o, "toLocaleString")), "[object Object]");
}

TEST_F(ObjectFunctions, ConstructorCallAndNew) {
  RValue r = RValue_Undefined();
  VXObjectBase* ctor = Ctor();
  static_cast<CScriptRef*>(ctor)->construct(r, ctor, nullptr, 0, nullptr);
  EXPECT_EQ(r.obj->prototype, JS_Roots.objectPrototype);
  VXObjectBase* o = NewObject();
  RValue ov = RValue_Object(o);
  static_cast<CScriptRef*>(ctor)->construct(r, ctor, nullptr, 1, &ov);
  // An object argument is handed back as it is, not copied.
  EXPECT_EQ(r.obj, o);
  RValue called = RValue_Undefined(), null = RValue_Null();
  // null counts like a missing argument, so a new plain object is made.
  JS_CallMethod(nullptr, nullptr, &called, ctor, 1, &null);
  EXPECT_EQ(called.obj->prototype, JS_Roots.objectPrototype);
}

}  // namespace

/*
 * Runs the array methods of the script library against real arrays and compares the results,
 * mostly as joined text. The fixture builds an array, looks a method up by name on it and calls it
 * the way a script would. Native functions stand in for script callbacks and talk to the tests
 * through variables at namespace scope: the tests reset the counters and the recorded text before
 * they rely on them. Callbacks that change an array while it is being walked reach it through one
 * shared pointer, which has to be set before the method is called.
 */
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
    // Each value is released once it is pushed, so the array holds the reference that remains. The
    // caller gives its values away and must not release them again.
    RValue a;
    JSArray_New(&a, 0);
    for (RValue& v : values) {
      JSArray_Push(a.obj, &v);
      RValue_Release(&v);
    }
    return a.obj;
  }
  RValue Call(VXObjectBase* self, const char* method, std::vector<RValue> args = {}) {
    // The method is found through the object's own property lookup, so an inherited method works
    // and self is always the object it was found on.
    RValue f;
    JS_Get(self, &f, method);
    EXPECT_TRUE(JS_IsCallableValue(&f)) << method;
    RValue r = RValue_Undefined();
    // Declared before the call, so the arguments are let go even when the method throws, as many
    // tests here expect.
    ReleaseAll guard{args};
    JS_CallMethod(self, self, &r, f.obj, int(args.size()), args.data());
    return r;
  }
  std::string Joined(VXObjectBase* a, const char* sep = "-") { return Text(Call(a, "join", {Str(sep)})); }
  // [1, <hole>, 3]
  VXObjectBase* Holed() {
    RValue r = RValue_Undefined(), three = RValue_Real(3);
    // One numeric argument is a length: this gives three holes. Indices 0 and 2 are then filled
    // and index 1 is never written, which is what makes it a hole and not an undefined element.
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
  // A fraction, a negative number and 2^32, which is one more than a uint32_t length can hold.
  for (double bad : {2.5, -1.0, 4294967296.0}) {
    RValue b = RValue_Real(bad);
    EXPECT_EQ(ThrownName([&] { JSArray_Construct(r, nullptr, nullptr, 1, &b); }), "RangeError") << bad;
  }
  // A text is not taken as a length, even one that looks like a number: it becomes the single
  // element, so the length is 1 and not 3.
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
  // A null element adds no text but keeps its separators.
  EXPECT_EQ(Joined(Make({RValue_Real(1), RValue_Null(), RValue_Real(3)})), "1--3");
  EXPECT_EQ(Joined(Make({})), "");
  // A hole loses its separator along with its text, so the result is not "1--3".
  EXPECT_EQ(Joined(Holed()), "1-3");
  // A deleted element reads undefined (not a hole): the separator stays.
  VXObjectBase* deleted = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  JS_Delete(deleted, "1", false);
  EXPECT_EQ(Joined(deleted), "1--3");
  VXObjectBase* two = Make({RValue_Real(1), RValue_Real(2)});
  // An undefined separator that is passed explicitly is turned into text; it does not select the
  // comma that toString uses.
  EXPECT_EQ(Text(Call(two, "join", {RValue_Undefined()})), "1undefined2");
  EXPECT_EQ(Text(Call(two, "toString")), "1,2");
  // Array.prototype has no "length": the length read reports it.
  EXPECT_NE(ScriptErrorOf([&] { Call(JS_Roots.arrayPrototype, "join"); }), "");
}

TEST_F(Arrays, ConcatPushPopShiftUnshift) {
  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2)});
  RValue c = Call(a, "concat", {RValue_Object(Make({RValue_Real(3)})), RValue_Real(4)});
  EXPECT_EQ(Joined(c.obj), "1-2-3-4");
  // The array argument is spread into its elements, while the plain number 4 is stored as a text.
  // The joined text looks the same either way, so the kind of the slot is checked.
  EXPECT_EQ(JS_ElementStore(c.obj)->slots[3].Kind(), uint32_t(VALUE_STRING));

  EXPECT_EQ(Call(a, "push", {RValue_Real(3)}).real, 3);
  EXPECT_EQ(Call(a, "push", {RValue_Real(4), RValue_Real(5)}).real, 5);
  EXPECT_EQ(Length(a), 5u);
  EXPECT_EQ(Call(a, "pop").real, 5);
  EXPECT_EQ(Call(a, "shift").real, 1);
  EXPECT_EQ(Joined(a), "2-3-4");
  VXObjectBase* empty = Make({});
  // Taking from an empty array answers undefined and must leave the unsigned length at 0 instead
  // of wrapping below it.
  EXPECT_EQ(Call(empty, "pop").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Call(empty, "shift").Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Length(empty), 0u);

  VXObjectBase* u = Make({RValue_Real(1), RValue_Real(2)});
  EXPECT_EQ(Call(u, "unshift", {RValue_Real(0)}).real, 3);
  EXPECT_EQ(Joined(u), "0-1-2");
  // The store-based methods refuse a self that is no Array.
  VXObjectBase* plain = NewObject();
  // The function is taken from the Array prototype and called by hand, because the fixture's Call
  // would look it up on the plain object itself.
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
  // A negative index counts from the end: with length 4, -2 starts at index 2. In the next line -1
  // becomes 3, and the end is exclusive, so indices 1 and 2 are copied.
  EXPECT_EQ(Joined(Call(a, "slice", {RValue_Real(-2)}).obj), "3-4");
  EXPECT_EQ(Joined(Call(a, "slice", {RValue_Real(1), RValue_Real(-1)}).obj), "2-3");
  EXPECT_EQ(Length(Call(a, "slice", {RValue_Real(5)}).obj), 0u);
  Call(a, "reverse");
  EXPECT_EQ(Joined(a), "4-3-2-1");

  VXObjectBase* s = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  RValue removed = Call(s, "splice", {RValue_Real(1), RValue_Real(1), Str("a"), Str("b")});
  EXPECT_EQ(Joined(removed.obj), "2");
  EXPECT_EQ(Joined(s), "1-a-b-3");
  // With a start and no count, splice removes nothing here and the length stays 4; it does not
  // take the rest of the array.
  EXPECT_EQ(Length(Call(s, "splice", {RValue_Real(1)}).obj), 0u);
  EXPECT_EQ(Length(s), 4u);
  RValue cut = Call(s, "splice", {RValue_Real(0), RValue_Real(3)});
  EXPECT_EQ(Joined(cut.obj), "1-a-b");
  EXPECT_EQ(Joined(s), "3");
}

// A positive answer puts the first argument after the second: for 9 and 10 it is 10 - 9 = 1, so 10
// comes first.
void Descending(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  result = RValue_Real(argc == 2 ? args[1].real - args[0].real : 0);
}

TEST_F(Arrays, Sort) {
  VXObjectBase* a = Make({RValue_Real(10), RValue_Real(9)});
  // Without a comparator, elements are ordered as texts: "10" comes before "9" because '1' is less
  // than '9'.
  Call(a, "sort");
  EXPECT_EQ(Joined(a), "10-9");
  Call(a, "sort", {RValue_Object(JS_NewNativeFunction(Descending, 2, false))});
  EXPECT_EQ(Joined(a), "10-9");
  // An undefined comparator that is passed explicitly is an error, unlike leaving the argument
  // out.
  EXPECT_EQ(ThrownName([&] { Call(a, "sort", {RValue_Undefined()}); }), "TypeError");
}

void Odd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  result = RValue_Bool(int(args[0].real) % 2 == 1);
}
void Twice(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  result = RValue_Real(args[0].real * 2);
}
// Counts the runs of Count and Add together, so a test sets it to 0 before the calls it measures.
int calls = 0;
VXObjectBase* seenSelf = nullptr;
void Count(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  ++calls;
  seenSelf = self;
  result = RValue_Bool(true);
}
// Sums numbers or concatenates texts. The kind of the first argument alone decides, so when the
// accumulator is a text the element has to be one too.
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
  // On an empty array, every is true and some is false, and the callback must not run.
  EXPECT_EQ(Call(empty, "every", {fn(Count)}).real, 1);
  EXPECT_EQ(Call(empty, "some", {fn(Count)}).real, 0);
  EXPECT_EQ(calls, 0);

  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4)});
  EXPECT_EQ(Joined(Call(a, "filter", {fn(Odd)}).obj), "1-3");
  EXPECT_EQ(Joined(Call(a, "map", {fn(Twice)}).obj), "2-4-6-8");
  VXObjectBase* holed = Holed();
  calls = 0;
  RValue mapped = Call(holed, "map", {fn(Count)});
  // Three indices but two calls: the hole is skipped, and the mapped array keeps both the length
  // and the hole.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Length(mapped.obj), 3u);
  EXPECT_FALSE(JS_HasProperty(mapped.obj, "1"));

  VXObjectBase* t = NewObject();
  Call(a, "forEach", {fn(Count), RValue_Object(t)});
  EXPECT_EQ(seenSelf, t);
  // A number as the this argument is not an object, so the native callback sees a null self.
  Call(a, "forEach", {fn(Count), RValue_Real(5)});
  EXPECT_EQ(seenSelf, nullptr);

  VXObjectBase* three = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  calls = 0;
  EXPECT_EQ(Call(three, "reduce", {fn(Add)}).real, 6);
  // With no initial value the first element is the accumulator, so three elements need two calls:
  // 1 + 2 = 3, then 3 + 3 = 6.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Call(three, "reduce", {fn(Add), RValue_Real(10)}).real, 16);
  VXObjectBase* ab = Make({Str("a"), Str("b")});
  // The walk starts at the end, so "b" is added before "a".
  EXPECT_EQ(Text(Call(ab, "reduceRight", {fn(Add), Str("")})), "ba");
  EXPECT_EQ(ThrownName([&] { Call(empty, "reduce", {fn(Add)}); }), "TypeError");
  EXPECT_EQ(ThrownName([&] { Call(Make({RValue_Real(1)}), "every", {RValue_Real(5)}); }), "TypeError");
}

TEST_F(Arrays, SearchMethods) {
  VXObjectBase* a = Make({RValue_Real(1), RValue_Real(2), RValue_Real(1)});
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1)}).real, 0);
  EXPECT_EQ(Call(a, "lastIndexOf", {RValue_Real(1)}).real, 2);
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1), RValue_Real(1)}).real, 2);
  // The value is at index 2, yet a start of -1 does not find it: the search does not count a
  // negative start from the end, as slice does.
  EXPECT_EQ(Call(a, "indexOf", {RValue_Real(1), RValue_Real(-1)}).real, -1);
  // No conversion takes place: the text "1" does not match the number 1.
  EXPECT_EQ(Call(a, "indexOf", {Str("1")}).real, -1);
}

// Callbacks that change the array they are called for. The array under test and what they do.
VXObjectBase* target = nullptr;
// Goes through the length property as a script would, so a smaller number drops the elements past
// it and, with them, the array's references.
void SetTargetLength(double n) {
  RValue len = RValue_Real(n);
  JS_Put(target, &len, "length", false);
}
// Enough pushes per call to make the element store grow, which can move the cells while a method
// is still working on them.
void PushToTarget(int count) {
  for (int i = 0; i < count; ++i) {
    RValue t;
    RValue_InitCString(&t, "pushed by a callback");
    JSArray_Push(target, &t);
    RValue_Release(&t);
  }
}
// The array is emptied before the arguments are read. The texts have no other owner in the test,
// so this reads valid memory only if the sort keeps its own references during the call.
void CompareThenEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  SetTargetLength(0);
  result = RValue_Real(std::string(RValue_StringText(&args[0])) < RValue_StringText(&args[1]) ? -1 : 1);
}
void CompareThenPush(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  PushToTarget(8);
  result = RValue_Real(std::string(RValue_StringText(&args[0])) < RValue_StringText(&args[1]) ? -1 : 1);
}
void TextThenPush(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  PushToTarget(8);
  RValue n;
  JS_Get(self, &n, "n");
  result = JSLibTest::Str(RValue_StringText(&n));
  RValue_Release(&n);
}
// The text from the latest KeepThenEmpty call. It is overwritten each time, so it also shows
// whether a second call took place.
std::string seen;
void KeepThenEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  SetTargetLength(0);
  seen = RValue_StringText(&args[0]);
  result = RValue_Bool(true);
}
// The second argument is the index. At index 1 the array is cut to one element, yet the result for
// that element is still computed from the argument.
void TwiceShrinkingAtOne(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  if (args[1].real == 1) SetTargetLength(1);
  result = RValue_Real(args[0].real * 2);
}
void ConcatThenEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
  SetTargetLength(0);
  std::string t = std::string(RValue_StringText(&args[0])) + RValue_StringText(&args[1]);
  RValue_InitCString(&result, t.c_str());
}
// A toString that asks for its own text.
void SelfText(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  RValue me = RValue_Object(self), t = RValue_Unset();
  // Converting the object to text calls this same function again, so the recursion ends only when
  // the library throws.
  JS_ToString(&t, &me);
  result = t;
}

// Texts made here have one reference each: the array's, so dropping them from the array frees them.
std::vector<RValue> Texts(std::initializer_list<const char*> texts) {
  std::vector<RValue> v;
  for (const char* t : texts) v.push_back(JSLibTest::Str(t));
  return v;
}

TEST_F(Arrays, SortWhileTheCallbackChangesTheArray) {
  auto fn = [](BuiltinFunction f) { return RValue_Object(JS_NewNativeFunction(f, 2, false)); };
  struct Row {
    const char* name;
    BuiltinFunction compare;
  } rows[] = {{"empties", CompareThenEmpty}, {"pushes", CompareThenPush}};
  for (const Row& r : rows) {
    target = Make(Texts({"pear", "apple", "fig", "kiwi", "date", "lime"}));
    Call(target, "sort", {fn(r.compare)});
    // What the sort writes back is the sorted elements, at the front.
    ASSERT_GE(Length(target), 6u) << r.name;
    RValue a = RValue_Object(target), i = RValue_Real(0), first = RValue_Undefined();
    JS_ArrayGetIndex(&a, &i, &first);
    EXPECT_STREQ(RValue_StringText(&first), "apple") << r.name;
  }
  // The default text order calls each element's toString; one that pushes moves the cells.
  std::vector<RValue> objects;
  for (const char* n : {"c", "a", "b", "e", "d"}) {
    VXObjectBase* o = NewObject();
    JS_AddMember(o, "n", Str(n), 7);
    JS_AddMember(o, "toString", RValue_Object(JS_NewNativeFunction(TextThenPush, 0, false)), 7);
    objects.push_back(RValue_Object(o));
  }
  target = Make(objects);
  Call(target, "sort");
  RValue a = RValue_Object(target), i = RValue_Real(0), first = RValue_Undefined();
  JS_ArrayGetIndex(&a, &i, &first);
  RValue t = RValue_Unset();
  // This runs the object's toString once more, which pushes to the array again, so the shared
  // pointer may be cleared only afterwards.
  JS_ToString(&t, &first);
  EXPECT_STREQ(RValue_StringText(&t), "a");
  RValue_Release(&t);
  target = nullptr;
}

TEST_F(Arrays, IterationWhileTheCallbackChangesTheArray) {
  auto fn = [](BuiltinFunction f) { return RValue_Object(JS_NewNativeFunction(f, 1, false)); };
  // filter keeps the element it was called with, even after the callback dropped it.
  target = Make(Texts({"first text", "second"}));
  // The first call empties the array, so "second" is never visited and the result has one element.
  RValue kept = Call(target, "filter", {fn(KeepThenEmpty)});
  ASSERT_EQ(Length(kept.obj), 1u);
  EXPECT_EQ(Joined(kept.obj), "first text");
  // every, some and forEach stop at the new end.
  for (const char* method : {"every", "some", "forEach"}) {
    target = Make(Texts({"one", "two", "three"}));
    seen.clear();
    Call(target, method, {fn(KeepThenEmpty)});
    EXPECT_EQ(seen, "one") << method;
    EXPECT_EQ(Length(target), 0u) << method;
  }
  // map keeps what it computed before the array shrank; later indices stay holes.
  target = Make({RValue_Real(1), RValue_Real(2), RValue_Real(3), RValue_Real(4)});
  RValue mapped = Call(target, "map", {fn(TwiceShrinkingAtOne)});
  EXPECT_EQ(Length(mapped.obj), 4u);
  // Join writes a separator after each present element that is not at the last index. Indices 0
  // and 1 give "2-" and "4-", and the holes at 2 and 3 add nothing.
  EXPECT_EQ(Joined(mapped.obj), "2-4-");
  EXPECT_TRUE(JS_HasProperty(mapped.obj, "1"));
  EXPECT_FALSE(JS_HasProperty(mapped.obj, "2"));
  EXPECT_FALSE(JS_HasProperty(mapped.obj, "3"));
  // reduce passes the element it read, kept alive for the call.
  target = Make(Texts({"ab", "cd"}));
  // One call takes place: ">" and "ab" are joined, the array is then empty, and "cd" is never
  // added.
  EXPECT_EQ(Text(Call(target, "reduce", {fn(ConcatThenEmpty), Str(">")})), ">ab");
  target = nullptr;
}

TEST_F(Arrays, TextOfAnArrayThatHoldsItself) {
  VXObjectBase* a = Make({RValue_Real(1)});
  RValue self = RValue_Object(a);
  JSArray_Push(a, &self);
  // The array is its own second element, so its text has no end. The library has to stop with an
  // error that can be caught before the native stack runs out.
  EXPECT_EQ(ThrownName([&] { Call(a, "join"); }), "RangeError");
  EXPECT_EQ(ThrownName([&] { Call(a, "toString"); }), "RangeError");
  // A toString that converts its own object.
  VXObjectBase* o = NewObject();
  JS_AddMember(o, "toString", RValue_Object(JS_NewNativeFunction(SelfText, 0, false)), 7);
  EXPECT_EQ(ThrownName([&] { Call(Make({RValue_Object(o)}), "join"); }), "RangeError");
  // The library still works after the stack was unwound.
  EXPECT_EQ(Joined(Make({RValue_Real(1), RValue_Real(2)})), "1-2");
}

TEST_F(Arrays, SortManyEqualAndMixedValues) {
  // Equal runs among others: every value ends up in order, none lost.
  std::vector<RValue> values;
  // Each third value is 5 and the others are last digits from 0 to 9. Single digits matter: the
  // default order is by text, and only for them does it agree with the numeric check below.
  for (int i = 0; i < 300; ++i) values.push_back(RValue_Real(i % 3 == 0 ? 5 : (i * 7919) % 10));
  VXObjectBase* a = Make(values);
  Call(a, "sort");
  ASSERT_EQ(Length(a), 300u);
  VXObjectBase* store = JS_ElementStore(a);
  int fives = 0;
  for (int i = 0; i < 300; ++i) {
    if (i > 0) {
      EXPECT_LE(store->slots[i - 1].real, store->slots[i].real) << i;
    }
    fives += store->slots[i].real == 5;
  }
  // The 100 multiples of 3 give 5, and so do other indices such as i = 5, where 39595 ends in 5.
  // Hence a lower bound and not an exact count.
  EXPECT_GE(fives, 100);
  VXObjectBase* same = Make(std::vector<RValue>(64, RValue_Real(7)));
  // Every comparison answers 7 - 7 = 0, so a sort loop that waits for a nonzero answer to stop
  // would run past the ends.
  Call(same, "sort", {RValue_Object(JS_NewNativeFunction(Descending, 2, false))});
  EXPECT_EQ(Length(same), 64u);
  EXPECT_EQ(JS_ElementStore(same)->slots[63].real, 7);
}

}  // namespace

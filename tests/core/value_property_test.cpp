/*
 * Checks that reading or writing a cell that holds a native accessor object calls the routines it
 * was created with, and which errors come up when a routine or the self object is missing. Getter
 * and Setter store what they receive in globals that the tests inspect right after the call;
 * nothing resets these between tests, so g_sets is zeroed before it is counted. Objects come from
 * Make and Struct, which list them in made_ so that teardown can free them. The last test covers
 * how plain objects convert to numbers.
 */
#include "core/value_property.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/object_hooks.h"
#include "core/object_library_hooks.h"
#include "value_test_util.h"

namespace {

VXObjectBase* g_getSelf;
int64_t g_getIndex;
RValue g_setValue;
int64_t g_setIndex;
int g_sets;

// Receives the same object as both self and other, and the element index as the raw 64-bit payload
// of its one argument.
void Getter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  g_getSelf = self;
  EXPECT_EQ(self, other);
  EXPECT_EQ(argc, 1);
  g_getIndex = args[0].i64;
  result = RValue_Real(42);
}

// argc is 1 and counts only the new value, yet the index is there to be read in args[1].
void Setter(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  EXPECT_EQ(argc, 1);
  EXPECT_NE(self, nullptr);
  g_setValue = args[0];
  g_setIndex = args[1].i64;
  ++g_sets;
}

class NativeProperty : public ValueTest {
 protected:
  void TearDown() override {
    // These objects go before the base class releases the array cells, so a test must not leave
    // one of them inside an array.
    for (VXObjectBase* o : made_) VXObjectBase::FreeNow(o, false);
    ValueTest::TearDown();
  }
  VXObjectBase* Make(VXObjectBase* owner, BuiltinFunction g, BuiltinFunction s) {
    VXObjectBase* p = NativeProperty_Create(owner, g, s);
    made_.push_back(p);
    return p;
  }
  VXObjectBase* Struct() {
    VXObjectBase* o = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    made_.push_back(o);
    return o;
  }
  std::vector<VXObjectBase*> made_;
};

TEST_F(NativeProperty, ShapeOfTheAccessorObject) {
  VXObjectBase* p = Make(nullptr, Getter, Setter);
  EXPECT_EQ(p->objectKind, OBJECT_KIND_NATIVE_ACCESSOR);
  EXPECT_STREQ(p->className, "Property");
  EXPECT_EQ(p->prototype, nullptr);
  EXPECT_TRUE(p->IsExtensible());
  for (int id = 0; id < 3; ++id) {
    const RValue* m = p->FindMemberById(id);
    // An ASSERT, so that a missing member ends the test before the checks below dereference it.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, uint32_t(VALUE_PTR));
    // Zero flags rule out RVF_OWNED_POINTER, so the accessor's members do not own what they point
    // to.
    EXPECT_EQ(m->flags, 0u);
  }
  const RValue cell = RValue_Object(p);
  EXPECT_TRUE(RValue_IsNativeAccessor(&cell));
  RValue flagged = cell;
  flagged.kind |= 0x01000000u;  // only the exact kind word counts
  EXPECT_FALSE(RValue_IsNativeAccessor(&flagged));
}

TEST_F(NativeProperty, ReadsAndWritesCallTheNativeRoutines) {
  VXObjectBase* self = Struct();
  RValue cell = RValue_Object(Make(nullptr, Getter, Setter));
  RValue out = RValue_Undefined();
  RValue_ReadThrough(&out, &cell, self);
  EXPECT_EQ(out.real, 42);
  EXPECT_EQ(g_getSelf, self);
  // This read has no element index, and the getter is handed the lowest 32-bit integer in its
  // place.
  EXPECT_EQ(g_getIndex, -2147483648LL);

  g_sets = 0;
  const RValue seven = RValue_Real(7);
  RValue_Assign(&cell, &seven, self, 3);
  EXPECT_EQ(g_sets, 1);
  EXPECT_EQ(g_setValue.real, 7);
  EXPECT_EQ(g_setIndex, 3);
  EXPECT_EQ(cell.kind, uint32_t(VALUE_OBJECT));  // the cell keeps the accessor

  // Inside an array, the element read passes the index.
  RValue arr = ArrayOf({RValue_Real(0)});
  // Written straight into the element, because going through the normal store is what this test
  // must avoid. It is overwritten the same way before the array is released, so teardown finds no
  // accessor in it.
  arr.arr->elements[0] = cell;
  RValue_ArrayIndex(&out, &arr, self, 0, false, false);
  EXPECT_EQ(g_getIndex, 0);
  arr.arr->elements[0] = RValue_Real(0);
  RValue_Release(&arr);
}

TEST_F(NativeProperty, OwnerReplacesTheCallersSelf) {
  VXObjectBase* owner = Struct();
  VXObjectBase* caller = Struct();
  RValue cell = RValue_Object(Make(owner, Getter, Setter));
  RValue out = RValue_Undefined();
  RValue_ReadThrough(&out, &cell, caller);
  // An accessor created with an owner always works on that owner. Only one created with a null
  // owner uses the self passed by the caller.
  EXPECT_EQ(g_getSelf, owner);
}

TEST_F(NativeProperty, MissingRoutinesAndSelf) {
  RValue noGetter = RValue_Object(Make(nullptr, nullptr, nullptr));
  RValue out = RValue_Undefined();
  VXObjectBase* self = Struct();
  // A valid self is passed, so the error can only come from the routine that was not supplied.
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ReadThrough(&out, &noGetter, self); }), "Unable to get property");
  const RValue one = RValue_Real(1);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Assign(&noGetter, &one, self); }), "Unable to set property");
  RValue unbound = RValue_Object(Make(nullptr, Getter, Setter));
  // Both routines exist here, but there is neither an owner nor a caller's self, so the call must
  // stop before Getter runs.
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ReadThrough(&out, &unbound, nullptr); }),
            "Dynamically bound property called with NULL self");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_Assign(&unbound, &one, nullptr); }),
            "Dynamically bound property called with NULL self");
}

// Without the object library an object's number is not a number.
TEST_F(NativeProperty, ObjectsConvertThroughTheLibraryNumber) {
  ScopedBuiltin running("obj_fn");
  const RValue args[] = {RValue_Object(Struct())};
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgInt32(args, 0); }),
            "obj_fn argument 1 unable to convert to integer, result is nan");
  // The real getter passes the NaN on without an error, while the int32 getter above raises, since
  // an integer cannot hold NaN.
  EXPECT_TRUE(std::isnan(RValue_ArgReal(args, 0)));
  EXPECT_TRUE(JS_IsLibraryNaN(RValue_ToReal(&args[0])));
  EXPECT_STREQ(RValue_KindName(&args[0]), "struct");
  VXObjectBase* method = Struct();
  // Changing the kind in place is enough: the name and the callable check both look at the
  // object's own kind, not just the cell's.
  method->objectKind = OBJECT_KIND_METHOD;
  const RValue m = RValue_Object(method);
  EXPECT_STREQ(RValue_KindName(&m), "method");
  EXPECT_TRUE(JS_IsCallable(&m));
  method->objectKind = OBJECT_KIND_STRUCT;  // back to a poolable kind before teardown
  // No array stands behind this cell. The kind alone, number 2, is enough for JS_IsCallable to
  // raise.
  const RValue arr = RValue_OfKind(VALUE_ARRAY);
  EXPECT_EQ(ScriptErrorOf([&] { JS_IsCallable(&arr); }), "unhandled type for JS_IsCallable 2");
}

}  // namespace

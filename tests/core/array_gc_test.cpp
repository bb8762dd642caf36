// Arrays under the collector: reachability through members and nested arrays, and the release of
// their elements when they are freed.
#include "core/array.h"

#include "gc_fixture.h"

namespace {

using gctest::Member;

// Whether the registry still lists the object; never reads the object itself, which may be freed.
bool IsRegistered(const void* obj) {
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
    if (ObjectRegistry.objects[i] == obj) return true;
  return false;
}

class ArrayGC : public gctest::GCTest {
 protected:
  // A young collection: the load-time root keeps what it refers to.
  void Collect() {
    GC_Step(0);
    GC_WaitForWorker();
  }
  // Stores an array value as member name of obj, as compiled code would (container on the stack).
  void StoreArray(VXObjectBase* obj, const char* name, const RValue& value) {
    RValue* cell = obj->GetOrAddMemberById(gctest::FindOrAdd(name));
    GCRootScope scope(obj);
    RValue_Assign(cell, &value);
  }
};

TEST_F(ArrayGC, ReachableArraysAndTheirNestedArraysSurvive) {
  RValue text;
  RValue_InitCString(&text, "kept text");
  RValue outer = RValue_Undefined(), inner = RValue_Undefined();
  RValue_ArraySetElement(&inner, &text, nullptr, 0);  // not an array yet: nothing happens
  RValue_AssignIndexed(&inner, &text, nullptr, 0);
  RValue_AssignIndexed(&outer, &inner, nullptr, 1);
  RefDynamicArrayOfRValue* innerArr = inner.arr;
  RefDynamicArrayOfRValue* outerArr = outer.arr;
  StoreArray(root, "a", outer);
  RValue_Release(&outer);
  RValue_Release(&inner);

  RValue lost = RValue_Undefined();
  RValue_AssignIndexed(&lost, &text, nullptr, 3);
  RefDynamicArrayOfRValue* lostArr = lost.arr;
  RValue_Release(&lost);
  EXPECT_EQ(RValue_StringHolders(text.str), 3);

  Collect();
  EXPECT_TRUE(IsRegistered(outerArr));
  EXPECT_TRUE(IsRegistered(innerArr));
  EXPECT_FALSE(IsRegistered(lostArr));
  EXPECT_EQ(RValue_StringHolders(text.str), 2) << "the freed array let go of its string";
  ExpectHeapOk();

  // A full collection takes everything, the root too; every array lets go of the text.
  GC_CollectAll();
  EXPECT_EQ(RValue_StringHolders(text.str), 1);
  RValue_Release(&text);
}

TEST_F(ArrayGC, ACloneMadeForAnotherOwnerIsKeptByItsMember) {
  int ownerA, ownerB;
  CurrentArrayOwner = &ownerA;
  RValue v = RValue_Undefined();
  const RValue one = RValue_Real(1);
  RValue_AssignIndexed(&v, &one, nullptr, 0);
  StoreArray(root, "shared", v);  // two holders now
  RefDynamicArrayOfRValue* original = v.arr;

  CurrentArrayOwner = &ownerB;
  RValue* cell = Member(root, "shared");
  const RValue two = RValue_Real(2);
  RValue_Release(&v);  // only the member holds the original now
  {
    RValue holder;
    RValueOp_CopyInit(&holder, cell);
    GCRootScope scope(root);
    RValue_AssignIndexed(cell, &two, root, 0);  // shared with holder: the member gets a clone
    EXPECT_NE(cell->arr, original);
    RValue_Release(&holder);
  }
  RefDynamicArrayOfRValue* clone = cell->arr;
  CurrentArrayOwner = nullptr;
  Collect();
  EXPECT_TRUE(IsRegistered(clone));
  EXPECT_EQ(clone->elements[0].real, 2);
  ExpectHeapOk();
}

}  // namespace

/*
 * Exercises array values below the built-ins: indexed reads and writes, growth, cloning and
 * sharing. The central rule is when a write copies: RValue_AssignIndexed clones an array that has
 * several holders if CurrentArrayOwner is not its owner, and otherwise writes in place. The tests
 * set that global before a write to choose who is writing, then compare array pointers, reference
 * counts and printed contents. Each test releases its own values.
 */
#include "core/array.h"

#include "value_test_util.h"

namespace {

using ArrayAccess = ValueTest;

// Only their addresses are used, to be stored in and compared with an array's owner; the int
// values are not read.
int g_ownerA, g_ownerB;  // owner tokens

// An array value made by owner A holding 1, 2, 3.
RValue MadeByA() {
  // Stays set on return, so the caller continues as owner A until it assigns another. The first
  // write turns the undefined value into an array stamped with this owner.
  CurrentArrayOwner = &g_ownerA;
  RValue v = RValue_Undefined();
  for (int i = 0; i < 3; ++i) {
    const RValue n = RValue_Real(i + 1);
    RValue_AssignIndexed(&v, &n, nullptr, i);
  }
  return v;
}

TEST_F(ArrayAccess, WriteByAnotherOwnerClonesAndLeavesTheCallerAlone) {
  RValue callerVar = MadeByA();
  EXPECT_EQ(callerVar.arr->owner, &g_ownerA);
  // The callee receives a copy of the value and writes one element.
  RValue calleeVar;
  RValueOp_CopyInit(&calleeVar, &callerVar);
  EXPECT_EQ(callerVar.arr->refCount, 2);
  CurrentArrayOwner = &g_ownerB;
  const RValue nine = RValue_Real(9);
  // Two holders and a foreign owner: the callee's variable moves to a clone owned by B, and the
  // original drops from two holders to one.
  RValue_AssignIndexed(&calleeVar, &nine, nullptr, 0);
  EXPECT_NE(calleeVar.arr, callerVar.arr);
  EXPECT_EQ(calleeVar.arr->owner, &g_ownerB);
  EXPECT_EQ(callerVar.arr->refCount, 1);
  EXPECT_EQ(TextOf(callerVar), "[ 1,2,3 ]");
  EXPECT_EQ(TextOf(calleeVar), "[ 9,2,3 ]");

  // The creating code writes in place even while the array is shared.
  RValue second;
  RValueOp_CopyInit(&second, &callerVar);
  CurrentArrayOwner = &g_ownerA;
  // Also two holders, but the writer is the owner, so no clone is made and second sees the 9.
  RValue_AssignIndexed(&callerVar, &nine, nullptr, 1);
  EXPECT_EQ(callerVar.arr, second.arr);
  EXPECT_EQ(TextOf(second), "[ 1,9,3 ]");

  // Anyone writes in place when the count is 1.
  RValue_Release(&second);
  CurrentArrayOwner = &g_ownerB;
  RefDynamicArrayOfRValue* before = callerVar.arr;
  RValue_AssignIndexed(&callerVar, &nine, nullptr, 2);
  EXPECT_EQ(callerVar.arr, before);
  EXPECT_EQ(TextOf(callerVar), "[ 1,9,9 ]");
  RValue_Release(&callerVar);
  RValue_Release(&calleeVar);
}

TEST_F(ArrayAccess, WritePastTheEndGrowsWithZeros) {
  RValue v = RValue_Undefined();
  const RValue x = RValue_Real(7);
  // Turns the undefined value into an array and returns its cell 10, which means a length of 11.
  RValue* cell = RValue_ArrayMakeWritable(&v, 10);
  ASSERT_NE(cell, nullptr);
  RValue_Assign(cell, &x);
  ASSERT_EQ(v.arr->length, 11);
  for (int i = 0; i < 10; ++i) {
    // The kind is checked as well, so a filler cell that was not a real would not pass.
    EXPECT_EQ(v.arr->elements[i].kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(v.arr->elements[i].real, 0.0);
  }
  // A negative index gives no cell rather than growing the array.
  EXPECT_EQ(RValue_ArrayMakeWritable(&v, -1), nullptr);
  // Shrink, then grow again: the reopened cells read as 0, not as what was there.
  RValue s = Str("gone");
  RValue_ArraySetElement(&v, &s, nullptr, 3);
  RValue_Release(&v.arr->elements[3]);
  RValue_ArraySetLength(v.arr, 2);
  RValue_ArraySetLength(v.arr, 5);
  EXPECT_EQ(v.arr->elements[3].kind, uint32_t(VALUE_REAL));
  RValue_Release(&s);
  RValue_Release(&v);
}

TEST_F(ArrayAccess, StoreThroughTwoIndexesMakesTheInnerArray) {
  RValue v = ArrayOf({RValue_Real(5), RValue_Real(6)});
  RValue ref = RValue_Undefined();
  RValue_ArrayIndex(&ref, &v, nullptr, 1, true, false);
  ASSERT_EQ(ref.kind, uint32_t(VALUE_PTR));
  // Points at cell 1 inside the storage of v, so it is usable only while that storage stays where
  // it is.
  RValue* row = static_cast<RValue*>(ref.ptr);
  const RValue x = RValue_Real(3);
  // The number 6 in that cell has given way to an array, which grows to three cells to hold index
  // 2.
  RValue_ArraySetElement(row, &x, nullptr, 2);
  EXPECT_EQ(TextOf(v), "[ 5,[ 0,0,3 ] ]");
  // The container noted by the indexing call is the outer array, the one whose cell was handed
  // out.
  EXPECT_EQ(ArrayIndexContainer, v.arr);
  RValue_Release(&v);
}

TEST_F(ArrayAccess, OutOfRangeReadsLeaveTheIndexError) {
  RValue v = ArrayOf({RValue_Real(1), RValue_Real(2), RValue_Real(3)});
  for (int32_t index : {5, -1}) {
    // Each round starts from a cleared record, so the values checked below come from this read and
    // not from the one before.
    ArrayIndexError_Clear();
    RValue r = Str("old");
    RValue_ArrayIndex(&r, &v, nullptr, index, false, false);
    EXPECT_EQ(r.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(r.real, 0.0);
    EXPECT_EQ(ArrayIndexError.flag, 1);
    EXPECT_EQ(ArrayIndexError.index, index);
    EXPECT_EQ(ArrayIndexError.zero, 0);
    EXPECT_EQ(ArrayIndexError.length, 3);
    EXPECT_EQ(ArrayIndexError.minusOne, -1);
  }
  // In range: a copy of the element, nothing left behind.
  ArrayIndexError_Clear();
  RValue r = RValue_Undefined();
  RValue_ArrayIndex(&r, &v, nullptr, 2, false, false);
  EXPECT_EQ(r.real, 3.0);
  EXPECT_EQ(ArrayIndexError.flag, 0);
  RValue_Release(&v);
}

TEST_F(ArrayAccess, IndexingANonArrayRaises) {
  RValue n = RValue_Real(4), r = RValue_Undefined();
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArrayIndex(&r, &n, nullptr, 0, false, false); }),
            "trying to index a variable which is not an array");
  {
    SuppressErrors quiet;
    // With errors suppressed the call goes on, and the result is the number itself instead of an
    // element.
    RValue_ArrayIndex(&r, &n, nullptr, 0, false, false);
    EXPECT_EQ(r.real, 4.0);  // read through
  }
  // With the write flag the variable becomes an array.
  RValue_ArrayIndex(&r, &n, nullptr, 0, true, true);
  EXPECT_EQ(n.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(r.kind, uint32_t(VALUE_PTR));
  RValue_Release(&n);
  const RValue unset = RValue_Unset();
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArrayElementPtr(&unset, 0); }), "ARRAY argument is unset");
}

TEST_F(ArrayAccess, GrowingWriteOfAnElementOfTheSameArray) {
  // The source cell moves when the storage grows; the store must read it from its new place.
  RValue v = ArrayOf({});
  RValue moved = Str("moved");
  RValue_ArraySetElement(&v, &moved, nullptr, 0);
  RValue_Release(&moved);
  RValue_ArraySetElement(&v, &v.arr->elements[0], nullptr, 1000);
  EXPECT_STREQ(RValue_StringText(&v.arr->elements[1000]), "moved");
  // Cells 0 and 1000 are the two holders, as the local reference was released before the store.
  EXPECT_EQ(RValue_StringHolders(v.arr->elements[0].str), 2);
  RValue_Release(&v);
}

TEST_F(ArrayAccess, CloneSharesNestedArraysAndDropsOneSourceCount) {
  RValue inner = ArrayOf({RValue_Real(1)});
  RValue outer = ArrayOf({inner});
  RValue holder;
  RValueOp_CopyInit(&holder, &outer);
  // The source had two holders, outer and holder. Cloning takes one of them away and starts the
  // new array with a count of 1.
  RefDynamicArrayOfRValue* clone = RValue_ArrayClone(outer.arr, &g_ownerB);
  EXPECT_EQ(clone->owner, &g_ownerB);
  EXPECT_EQ(clone->refCount, 1);
  EXPECT_EQ(outer.arr->refCount, 1);
  EXPECT_EQ(clone->elements[0].arr, inner.arr);
  // Held by the local inner, by the source's cell and by the clone's cell: nested arrays are
  // shared, not cloned along.
  EXPECT_EQ(inner.arr->refCount, 3);
  EXPECT_EQ(RValue_ArrayClone(nullptr, &g_ownerB), nullptr);
  // The clone used up outer's count on the source. Left pointing there, outer and holder would
  // together release a single count twice.
  outer.arr = clone;  // the value now holds the clone
  RValue_Release(&outer);
  RValue_Release(&holder);
  RValue_Release(&inner);
}

TEST_F(ArrayAccess, WholeArrayAssignmentStampsAndShares) {
  CurrentArrayOwner = &g_ownerA;
  RValue src = RValue_Undefined();
  RValue_InitArray(&src, RValue_ArrayCreate());
  EXPECT_EQ(src.arr->owner, nullptr);
  RValue dest = ArrayOf({});
  // With ARRAY_INDEX_NONE the array itself is assigned: dest lets go of its own and shares src's,
  // which has no owner yet and is stamped with the current one.
  RValue_AssignIndexed(&dest, &src, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(dest.arr, src.arr);
  EXPECT_EQ(src.arr->owner, &g_ownerA);
  EXPECT_EQ(src.arr->refCount, 2);
  RValue_Release(&dest);
  RValue_Release(&src);
}

TEST_F(ArrayAccess, ImmutableArraysRefuseWrites) {
  RValue v = ArrayOf({RValue_Real(1)});
  // Set only after the array is filled, since writes are refused from here on, both a direct store
  // and a request for a writable cell.
  v.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  const RValue x = RValue_Real(2);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArraySetElement(&v, &x, nullptr, 0); }),
            "Unable to write to immutable array");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArrayMakeWritable(&v, 0); }), "Unable to write to immutable array");
  EXPECT_EQ(v.arr->elements[0].real, 1.0);
  RValue_Release(&v);
}

}  // namespace

// The script-visible array built-ins and their registration.
#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "core/value_compare.h"
#include "core/value_error.h"
#include "core/value_gc.h"
#include "core/value_memory.h"

namespace {

// Releases what result held before overwriting it; a plain assignment would lose the old value
// without giving back its reference.
void SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

// The new copy is taken before the old result is released, so value may be result itself or
// something that only result keeps alive.
void SetCopy(RValue& result, const RValue* value) {
  RValue copy;
  RValueOp_CopyInit(&copy, value);
  RValue_Release(&result);
  result = copy;
}

// Argument 0 may be a reference to a value cell (a pointer value, kind word exactly 3).
RValue* Follow(RValue* arg) {
  // One step is followed, not a chain. A null pointer value comes back as the argument itself and
  // then fails the callers' array test.
  if (arg->kind == VALUE_PTR && arg->ptr != nullptr) return static_cast<RValue*>(arg->ptr);
  return arg;
}

// Compares the whole kind word, so an array value with any bit set outside KIND_MASK fails here
// but passes IsArrayKind. The built-ins differ in which test they use, so swapping them changes
// which arguments are accepted.
bool IsArrayWord(const RValue* v) {
  return v->kind == VALUE_ARRAY;
}
bool IsArrayKind(const RValue* v) {
  return (v->kind & KIND_MASK) == VALUE_ARRAY;
}

// Runs the scope with another owner token current.
class OwnerScope {
 public:
  // saved_ takes the old token before the body replaces it. The destructor puts it back, so early
  // returns and exceptions restore it too, and scopes can nest.
  explicit OwnerScope(void* owner) : saved_(CurrentArrayOwner) { CurrentArrayOwner = owner; }
  ~OwnerScope() { CurrentArrayOwner = saved_; }
  OwnerScope(const OwnerScope&) = delete;
  OwnerScope& operator=(const OwnerScope&) = delete;

 private:
  void* saved_;
};

struct RootScope {
  explicit RootScope(VXObjectBase* object) { Value_PushRoot(object); }
  ~RootScope() { Value_PopRoot(); }
  RootScope(const RootScope&) = delete;
  RootScope& operator=(const RootScope&) = delete;
};

// Takes the index error left by an accessor; true when there was one.
bool TakeIndexError(int32_t* index, int32_t* length) {
  // index and length are written only when there was an error. The record is cleared once read, so
  // that a later check does not pick up this error again.
  if (!ArrayIndexError.flag) return false;
  *index = ArrayIndexError.index;
  *length = ArrayIndexError.length;
  ArrayIndexError_Clear();
  return true;
}

// ---- lengths ------------------------------------------------------------------------------------

void F_ArrayLength(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  double n = 0;
  if (argc >= 1 && IsArrayWord(&args[0]) && args[0].arr && args[0].arr->elements) n = args[0].arr->length;
  SetReal(result, n);
}

// Gives the length of row i, not the number of rows. For [[1, 2, 3], 7], row 0 gives 3, row 1
// gives 0 because it is not an array, and row 5 gives 0 because it is out of range.
void F_ArrayLength2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  double n = 0;
  if (argc >= 2 && IsArrayWord(&args[0]) && args[0].arr) {
    const int32_t i = RValue_ArgInt32(args, 1);
    const RefDynamicArrayOfRValue* a = args[0].arr;
    if (i >= 0 && i < a->length && IsArrayKind(&a->elements[i]) && a->elements[i].arr) {
      n = a->elements[i].arr->length;
    }
  }
  SetReal(result, n);
}

void F_ArrayHeight2D(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  double n = 0;
  if (argc == 1 && IsArrayWord(&args[0]) && args[0].arr) n = args[0].arr->length;
  SetReal(result, n);
}

// ---- 1-D access ---------------------------------------------------------------------------------

void F_ArrayGet(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a = Follow(&args[0]);
  if (!IsArrayWord(a)) {
    Value_Error("array_get :: argument 0 is not an array %d(%08x)", int(a->kind), a->kind);
    return;
  }
  if (a->arr == nullptr || argc < 2) {
    Value_Error("array_get :: takes 2 arguments");
    return;
  }
  const int32_t index = RValue_ArgInt32(args, 1);
  const bool write = argc > 2 && RValue_ArgBool(args, 2);
  ArrayIndexError_Clear();
  RValue_ArrayIndex(&result, a, self, index, write, false);
  int32_t badIndex, length;
  if (TakeIndexError(&badIndex, &length))
    Value_Error("array_get :: Index [%d] out of range [%d]", badIndex, length);
}

// The checks shared by array_set and array_set_pre; true when the store may go ahead.
bool CheckSet(const char* name, bool notArrayFirst, int argc, RValue* args, RValue** target, int32_t* index) {
  RValue* a = Follow(&args[0]);
  const bool isArray = IsArrayWord(a);
  const bool shape = argc == 3 && isArray && a->arr != nullptr;
  // array_set_pre looks at the type first and the count second. array_set tests both together and
  // picks its message from the argument as passed, before any reference is followed.
  if (notArrayFirst && !isArray) {
    Value_Error("%s :: argument 0 is not an array", name);
    return false;
  }
  if (!shape) {
    if (notArrayFirst || IsArrayWord(&args[0])) {
      Value_Error("%s :: takes 3 arguments", name);
    } else {
      Value_Error("%s :: argument 0 is not an array", name);
    }
    return false;
  }
  *index = RValue_ArgInt32(args, 1);
  // Only negative indexes are refused. One at or past the length goes through, because the store
  // grows the array.
  if (*index < 0) {
    Value_Error("%s :: variable Index [%d] out of range [%d]", name, *index, a->arr->length);
    return false;
  }
  *target = a;
  return true;
}

void F_ArraySet(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a;
  int32_t index;
  if (!CheckSet("array_set", false, argc, args, &a, &index)) return;
  RValue_ArraySetElement(a, &args[2], self, index);
}

void F_ArraySetPre(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a;
  int32_t index;
  if (!CheckSet("array_set_pre", true, argc, args, &a, &index)) return;
  RValue_ArraySetElement(a, &args[2], self, index);
  SetCopy(result, &args[2]);
}

void F_ArraySetPost(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (argc < 3) {
    Value_Error("array_set_post :: takes 3 arguments");
    return;
  }
  RValue* a = Follow(&args[0]);
  const int32_t index = RValue_ArgInt32(args, 1);
  RValue_ArrayIndex(&result, a, self, index, false, false);
  ArrayIndexError_Clear();  // reading past the end gives 0 before the store grows the array
  if (!IsArrayKind(a) || a->arr == nullptr) return;
  if (index < 0) {
    Value_Error("array_set_post :: variable Index [%d] out of range [%d]", index, a->arr->length);
    return;
  }
  RValue_ArraySetElement(a, &args[2], self, index);
}

// ---- 2-D access ---------------------------------------------------------------------------------

void F_ArrayGet2D(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a = Follow(&args[0]);
  if (argc != 3 || !IsArrayWord(a) || a->arr == nullptr) {
    Value_Error(IsArrayWord(a) ? "array_get_2D :: takes 3 arguments"
                               : "array_get_2D :: argument 0 is not an array");
    return;
  }
  const int32_t i = RValue_ArgInt32(args, 1);
  const int32_t j = RValue_ArgInt32(args, 2);
  RValue row = RValue_Undefined();
  {
    OwnerScope owner(a->arr->owner);
    RValue_ArrayIndex(&row, a, self, i, false, false);
  }
  // A bad row index is not reported as an index error: it is dropped here, and the test below
  // reports a row that is not an array. Only the second index can give the out of range message.
  ArrayIndexError_Clear();
  RValue* r = Follow(&row);
  if (!IsArrayKind(r) || r->arr == nullptr) {
    RValue_Release(&row);
    Value_Error("array_get_2D :: first referenced entry is not an array");
    return;
  }
  RValue_ArrayIndex(&result, r, self, j, false, false);
  // row has to be held until the cell has been read, because r points to it or to what it refers
  // to.
  RValue_Release(&row);
  int32_t badIndex, length;
  if (TakeIndexError(&badIndex, &length)) {
    Value_Error("array_get_2d :: variable Index [%d] out of range [%d]", badIndex, length);
  }
}

// The names a 2-D writer reports with.
struct Set2DNames {
  const char* takes;
  const char* notArray;
  const char* rowNotArray;
  // A format string that takes two integers, the bad index and then the length. The other three
  // texts are printed through %s and take none.
  const char* index;
};

// Stores value at [i][j] of the array a refers to, creating the row when needed.
void Set2D(RValue* a, int32_t i, int32_t j, const RValue* value, VXObjectBase* self, const Set2DNames& n) {
  OwnerScope owner(a->arr->owner);
  RValue ref = RValue_Undefined();
  ArrayIndexError_Clear();
  // What is wanted is a pointer to the row's cell inside the outer array, so that the store below
  // changes that row in place. Anything but a non-null pointer value means that no row could be
  // had.
  RValue_ArrayIndex(&ref, a, self, i, true, true);
  ArrayIndexError_Clear();
  if (ref.kind != VALUE_PTR || ref.ptr == nullptr) {
    RValue_Release(&ref);
    Value_Error("%s", n.rowNotArray);
    return;
  }
  RValue* row = static_cast<RValue*>(ref.ptr);
  if (!IsArrayKind(row) || row->arr == nullptr) {
    Value_Error("%s", n.rowNotArray);
    return;
  }
  RValue_ArraySetElement(row, value, self, j);
  int32_t badIndex, length;
  if (TakeIndexError(&badIndex, &length)) Value_Error(n.index, badIndex, length);
}

// Element [i][j] of the array value a, read without changing anything; 0 when absent.
void Read2D(RValue& result, const RValue* a, int32_t i, int32_t j) {
  RValue* row = RValue_ArrayElementPtr(a, i);
  RValue* cell = row ? RValue_ArrayElementPtr(row, j) : nullptr;
  if (cell) {
    SetCopy(result, cell);
  } else {
    SetReal(result, 0);
  }
}

const Set2DNames kSet2D = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                           "array_set_2D :: first referenced entry is not an array",
                           "array_set_2d :: variable Index [%d] out of range [%d]"};
const Set2DNames kSet2DPre = {"array_set_2d_pre :: takes 4 arguments",
                              "array_set_2d_pre :: argument 0 is not an array",
                              "array_set_2D_pre :: first referenced entry is not an array",
                              "array_set_2d_pre :: variable Index [%d] out of range [%d]"};
const Set2DNames kSet2DPost = {"array_set_2d_post :: takes 4 arguments",
                               "array_set_2d_post :: argument 0 is not an array",
                               "array_set_2D_post :: first referenced entry is not an array",
                               "array_set_2d_post :: variable Index [%d] out of range [%d]"};

void F_ArraySet2D(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (argc != 4) {
    Value_Error("%s", kSet2D.takes);
    return;
  }
  RValue* a = Follow(&args[0]);
  if (!IsArrayWord(a) || a->arr == nullptr) {
    Value_Error("%s", kSet2D.notArray);
    return;
  }
  Set2D(a, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), &args[3], self, kSet2D);
}

void F_ArraySet2DPre(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a = argc >= 1 ? Follow(&args[0]) : nullptr;
  if (argc != 4 || !IsArrayWord(a) || a->arr == nullptr) {
    Value_Error("%s", a && IsArrayWord(a) ? kSet2DPre.takes : kSet2DPre.notArray);
    return;
  }
  Set2D(a, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), &args[3], self, kSet2DPre);
  SetCopy(result, &args[3]);
}

void F_ArraySet2DPost(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  RValue* a = argc >= 1 ? &args[0] : nullptr;  // not followed
  if (argc != 4 || !IsArrayWord(a) || a->arr == nullptr) {
    Value_Error("%s", a && IsArrayWord(a) ? kSet2DPost.takes : kSet2DPost.notArray);
    return;
  }
  const int32_t i = RValue_ArgInt32(args, 1);
  const int32_t j = RValue_ArgInt32(args, 2);
  // The old value has to be read before Set2D, which may create the row or overwrite the cell.
  Read2D(result, a, i, j);
  Set2D(a, i, j, &args[3], self, kSet2DPost);
}

// ---- comparison ---------------------------------------------------------------------------------

// The pairs of arrays being compared further up, so that arrays that contain themselves end.
struct EqualsPath {
  const RefDynamicArrayOfRValue* a;
  const RefDynamicArrayOfRValue* b;
  const EqualsPath* up;
};

// Recurses where both elements are arrays and leaves the rest to RValue_Compare. With a = [a] and
// b = [b], the first call recurses on the pair (a, b), which is by then on the path, so the answer
// is true.
bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b, const EqualsPath* path) {
  if (a == b) return true;
  for (const EqualsPath* p = path; p; p = p->up)
    if (p->a == a && p->b == b) return true;  // the same pair again: nothing new can differ
  // A null array counts as empty, so it equals an array of length 0; the loop is then skipped and
  // neither pointer is read.
  const int32_t la = a ? a->length : 0, lb = b ? b->length : 0;
  if (lb - la != 0) return false;
  const EqualsPath here{a, b, path};
  for (int32_t i = 0; i < la; ++i) {
    const RValue* ea = &a->elements[i];
    const RValue* eb = &b->elements[i];
    if (ea->kind == VALUE_ARRAY && eb->kind == VALUE_ARRAY) {
      if (!ArraysEqual(ea->arr, eb->arr, &here)) return false;
    } else if (RValue_Compare(eb, ea, Math_Epsilon, false) != 0) {
      return false;
    }
  }
  return true;
}

void F_ArrayEquals(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc != 2) {
    Value_Error("array_equals :: takes 2 arguments");
    return;
  }
  if (!IsArrayKind(&args[0]) || !IsArrayKind(&args[1])) {
    Value_Error(args[0].kind == VALUE_ARRAY ? "array_equals :: argument 1 is not an array"
                                            : "array_equals :: argument 0 is not an array");
    return;
  }
  const bool equal = ArraysEqual(args[0].arr, args[1].arr, nullptr);
  RValue_Release(&result);
  result = RValue_Bool(equal);
}

// ---- whole-array built-ins ----------------------------------------------------------------------

void F_ArrayCreate(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  const int32_t size = argc >= 1 ? RValue_ArgInt32(args, 0) : 0;
  RValue made;
  RValue_InitArray(&made, RValue_ArrayCreate());
  if (size >= 1) {
    if (argc >= 2) {
      // Filling from the top makes the first store grow the array to its full size, and the others
      // land in cells that exist. For size 3 the stores go to 2, 1 and 0.
      for (int32_t i = size - 1; i >= 0; --i) RValue_ArraySetElement(&made, &args[1], self, i);
    } else {
      const RValue zero = RValue_Real(0);
      RValue_ArraySetElement(&made, &zero, self, size - 1);
    }
  }
  RValue_Release(&result);
  result = made;
}

void F_ArrayCopy(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (argc != 5) {
    Value_Error("array_copy :: takes 5 arguments");
    return;
  }
  if (!IsArrayKind(&args[0]) || !IsArrayKind(&args[2]) || !args[0].arr || !args[2].arr) {
    Value_Error(args[0].kind == VALUE_ARRAY ? "array_copy :: argument 2 is not an array"
                                            : "array_copy :: argument 0 is not an array");
    return;
  }
  const int32_t destIndex = RValue_ArgInt32(args, 1);
  const int32_t srcIndex = RValue_ArgInt32(args, 3);
  const int32_t length = RValue_ArgInt32(args, 4);
  RefDynamicArrayOfRValue* src = args[2].arr;
  // From the last to the first; within one array this can repeat cells (a, b, c, d, e copied from
  // 2 to 0 gives e, d, e, d, e).
  // Only cells the source holds are copied: start at its last one, stop at its first.
  const int64_t high = std::min<int64_t>(int64_t(length) - 1, int64_t(src->length) - 1 - srcIndex);
  // Offsets below low would read before the source's first cell. With 5 source cells, srcIndex 3
  // and length 4, high is min(3, 1) = 1 and low is 0, so cells 4 and 3 are copied. With srcIndex
  // -2 and length 4, high is min(3, 6) = 3 and low is 2, so cells 1 and 0 go to destIndex + 3 and
  // destIndex + 2.
  const int64_t low = std::max<int64_t>(0, -int64_t(srcIndex));
  for (int64_t k = high; k >= low; --k) {
    const int64_t s = srcIndex + k, d = destIndex + k;
    if (s < 0 || s >= src->length || d > INT32_MAX) continue;
    // A negative destination is passed on as -1, which keeps the narrowing cast in range, and an
    // index error left by the store is dropped rather than reported.
    RValue_ArraySetElement(&args[0], &src->elements[s], self, int32_t(d < 0 ? -1 : d));
    ArrayIndexError_Clear();
  }
}

// After a true result args[0].arr is not null and not immutable; resize, insert and delete rely on
// that without testing again.
bool CheckResizable(const char* name, int argc, RValue* args) {
  if (argc < 1 || !IsArrayKind(&args[0]) || args[0].arr == nullptr) {
    Value_Error("%s :: argument 0 is not an array", name);
    return false;
  }
  if (args[0].arr->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Value_Error("Unable to resize an immutable array");
    return false;
  }
  return true;
}

void F_ArrayResize(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (!CheckResizable("array_resize", argc, args)) return;
  RefDynamicArrayOfRValue* a = args[0].arr;
  int32_t n = argc >= 2 ? RValue_ArgInt32(args, 1) : 0;
  if (n < 0) n = 0;
  // Cells about to be cut off give back their references while they are still inside the length.
  // When the array grows, the loop does nothing.
  for (int32_t i = n; i < a->length; ++i) RValue_Release(&a->elements[i]);
  RValue_ArraySetLength(a, n);
}

void F_ArrayPush(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || !IsArrayKind(&args[0]) || args[0].arr == nullptr) {
    Value_Error("array_push :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* a = args[0].arr;
  OwnerScope owner(a->owner);
  const int32_t start = a->length;
  // With 4 elements and two values argc is 3, so end is 6 and the values go to 4 and 5. The sum is
  // made in 64 bits; a length past INT32_MAX leaves the array unchanged without an error.
  const int64_t end = int64_t(start) + (argc - 1);
  if (end > INT32_MAX) return;
  RValue_ArraySetLength(a, int32_t(end));
  for (int i = 1; i < argc; ++i) RValue_ArraySetElement(&args[0], &args[i], self, start + i - 1);
}

void F_ArrayPop(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || !IsArrayKind(&args[0]) || args[0].arr == nullptr) {
    Value_Error("array_pop :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* a = args[0].arr;
  RValue_Release(&result);
  if (a->length == 0) return;  // undefined
  RValue* last = &a->elements[a->length - 1];
  // The copy takes its own reference before the cell gives up its one, so the value cannot be
  // freed in between.
  RValueOp_CopyInit(&result, last);
  RValue_Release(last);
  // Only the length drops; the storage stays. No element changes its index, so moved is left
  // alone.
  a->length -= 1;
}

void F_ArrayInsert(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const int32_t index = argc >= 2 ? RValue_ArgInt32(args, 1) : 0;
  if (index < 0) {
    Value_Error("array_insert :: base index cannot be negative");
    return;
  }
  if (!CheckResizable("array_insert", argc, args)) return;
  RefDynamicArrayOfRValue* a = args[0].arr;
  const int32_t count = argc > 2 ? argc - 2 : 0;
  const int32_t old = a->length;
  // The length grows from the larger of old and index. With old 5, index 2 and count 2 it becomes
  // 7, and cells 2 to 4 move to 4 to 6. With old 3, index 5 and count 2 it is also 7, but nothing
  // moves, and cells 3 and 4 lie between the old end and the new values.
  const int64_t newLength = int64_t(old > index ? old : index) + count;
  if (count == 0 || newLength > INT32_MAX) return;
  OwnerScope owner(a->owner);
  RValue_ArraySetLength(a, int32_t(newLength));
  if (index < old) {
    // Move the tail up with its references, then clear the opened cells without releasing them.
    std::memmove(&a->elements[index + count], &a->elements[index], sizeof(RValue) * size_t(old - index));
    a->moved = true;
  }
  RootScope root(Array_AsObject(a));
  // Initialises rather than assigns: after a move the opened cells still hold the bits of values
  // that now live higher up, and releasing those would take references the moved cells own.
  for (int32_t k = 0; k < count; ++k) RValueOp_CopyInit(&a->elements[index + k], &args[2 + k]);
}

void F_ArrayDelete(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  const int32_t index = argc >= 2 ? RValue_ArgInt32(args, 1) : 0;
  if (index < 0) {
    Value_Error("array_delete :: base index cannot be negative");
    return;
  }
  if (!CheckResizable("array_delete", argc, args)) return;
  RefDynamicArrayOfRValue* a = args[0].arr;
  // An index equal to the length is accepted and deletes nothing, because number is then cut to 0
  // below.
  if (index > a->length) {
    Value_Error("array_delete :: index is not within the array bounds");
    return;
  }
  int32_t number = argc >= 3 ? RValue_ArgInt32(args, 2) : 0;
  if (number < 0) number = 0;
  if (number > a->length - index) number = a->length - index;
  if (number == 0) return;
  // With 5 elements, index 1 and number 2, cells 1 and 2 are released, cells 3 and 4 move down to
  // 1 and 2 with their references, and the length becomes 3.
  for (int32_t i = index; i < index + number; ++i) RValue_Release(&a->elements[i]);
  std::memmove(&a->elements[index], &a->elements[index + number],
               sizeof(RValue) * size_t(a->length - index - number));
  a->moved = true;
  a->length -= number;
}

// ---- sorting ------------------------------------------------------------------------------------

struct SortOrder {
  const RValue* method;  // a callable order, else null
  bool ascending;
};

// True when x has to come before y; a tie gives false. A callable order is called with (x, y) and
// answers yes with a result below 0; returning nothing counts as a tie.
bool Before(const SortOrder& order, RValue* x, RValue* y) {
  if (order.method) {
    RValue pair[2] = {*x, *y};  // borrowed
    RValue r = RValue_Unset();
    JS_CallMethodValue(order.method->obj, &r, order.method, 2, pair);
    const int32_t c = (r.kind & KIND_MASK) == VALUE_UNSET ? 0 : RValue_ToInt32(&r);
    RValue_Release(&r);
    return c < 0;
  }
  const int c = RValue_Compare(x, y, Math_Epsilon, false);
  return order.ascending ? c == -1 : c == 1;
}

// Merge sort over cells that the caller owns: any comparator, however inconsistent, and any script
// error thrown from it leave every cell in place exactly once.
void MergeSort(RValue* cells, RValue* scratch, int32_t n, const SortOrder& order) {
  if (n < 2) return;
  // The halves can share scratch, which needs n cells, because the first is finished with it
  // before the second starts. [3, 1, 2] splits into [3] and [1, 2], and the merge takes 1, 2 and
  // then 3.
  const int32_t half = n / 2;
  MergeSort(cells, scratch, half, order);
  MergeSort(cells + half, scratch, n - half, order);
  // Raw bytes are copied and no reference count changes: the values stay owned through cells, and
  // scratch holds only borrowed copies of them.
  std::memcpy(scratch, cells, sizeof(RValue) * size_t(n));
  int32_t i = 0, j = half, k = 0;
  struct Finish {  // on a throw, put the untouched copy back
    RValue* cells;
    RValue* scratch;
    int32_t n;
    bool done = false;
    ~Finish() {
      // A half-done merge holds some values twice and lacks others, so releasing the cells later
      // would upset the counts; this copy brings back one of each.
      if (!done) std::memcpy(cells, scratch, sizeof(RValue) * size_t(n));
    }
  } finish{cells, scratch, n};
  while (i < half && j < n) {
    // The right cell is taken only when it is strictly before the left one, so elements that tie
    // keep their order, also in a descending sort.
    if (Before(order, &scratch[j], &scratch[i])) {
      cells[k++] = scratch[j++];
    } else {
      cells[k++] = scratch[i++];
    }
  }
  while (i < half) cells[k++] = scratch[i++];
  while (j < n) cells[k++] = scratch[j++];
  finish.done = true;
}

void F_ArraySort(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1 || !IsArrayKind(&args[0]) || args[0].arr == nullptr) {
    Value_Error("array_sort :: argument 0 is not an array");
    return;
  }
  RefDynamicArrayOfRValue* a = args[0].arr;
  if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) {
    Value_Error("Unable to resize an immutable array");
    return;
  }
  SortOrder order{nullptr, true};
  if (argc >= 2) {
    if (JS_IsCallable(&args[1])) {
      order.method = &args[1];
    } else {
      order.ascending = RValue_ToBool(&args[1]);
    }
  }
  const int32_t n = a->length;
  if (n < 2) return;
  // Sort counted copies: the comparator may run script code that changes the array meanwhile.
  auto* cells = static_cast<RValue*>(Value_Alloc(sizeof(RValue) * size_t(n) * 2));
  // One block holds both parts: the first n cells own their values, the second n are work space
  // for MergeSort and are not released.
  RValue* scratch = cells + n;
  for (int32_t i = 0; i < n; ++i) RValueOp_CopyInit(&cells[i], &a->elements[i]);
  struct Release {
    RValue* cells;
    int32_t n;
    ~Release() {
      for (int32_t i = 0; i < n; ++i) RValue_Release(&cells[i]);
      Value_Free(cells);
    }
  } release{cells, n};
  MergeSort(cells, scratch, n, order);
  // The comparator may have changed the length. If 5 elements were sorted and 3 are left, the
  // first 3 of the sorted order are written back; elements added past n stay as they are.
  const int32_t back = a->length < n ? a->length : n;
  a->moved = true;
  for (int32_t i = 0; i < back; ++i) RValue_Assign(&a->elements[i], &cells[i]);
}

void F_ArraySetOwner(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
  if (argc < 1) return;
  // Unlike OwnerScope, this does not save the old token: the new one stays current until something
  // sets another. The number is taken as pointer bits and not followed here.
  CurrentArrayOwner = reinterpret_cast<void*>(RValue_ArgInt64(args, 0));
}

struct Row {
  const char* name;
  BuiltinFunction fn;
  int32_t argc;
};

// The fixed order and argument counts of the array rows.
const Row kRows[] = {
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D, 4},
    {"array_set_2D_pre", F_ArraySet2DPre, 4},
    {"array_set_2D_post", F_ArraySet2DPost, 4},
    {"array_equals", F_ArrayEquals, 2},
    {"array_create", F_ArrayCreate, -1},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
};

}  // namespace

// Walks the table from top to bottom, so moving or inserting a row in kRows changes the order of
// registration.
void Array_RegisterBuiltins(ArrayBuiltinAdder add) {
  for (const Row& row : kRows) add(row.name, row.fn, row.argc, false);
}

void Array_ProvideBuiltins(void (*provide)(const char* name, BuiltinFunction implementation)) {
  for (const Row& row : kRows) provide(row.name, row.fn);
}

void Array_Set2D(RValue* arrayValue, int32_t first, int32_t second, const RValue* value) {
  RValue* a = Follow(arrayValue);
  if (!IsArrayKind(a) || a->arr == nullptr) {
    Value_Error("%s", kSet2D.notArray);
    return;
  }
  Set2D(a, first, second, value, nullptr, kSet2D);
}

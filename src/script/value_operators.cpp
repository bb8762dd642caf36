/*
 * Carries out value assignment, arithmetic, text building and comparison for compiled code. The
 * inline forms in the header handle plain reals and send other kinds to the General functions
 * here. A compound assignment picks its rule from the left operand's kind and changes that operand
 * in place; most two-operand forms copy the left operand into a temporary and run the matching
 * compound assignment on it. Integer helpers wrap on overflow, and unsupported mixes end in
 * Runtime_FatalError. Strings are replaced by building the new record before the old one is
 * released.
 */
#include "script/value_operators.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/array_record.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"

// ---- storage ----

void RValueOp_Assign(RValue* dest, const RValue* src) {
  if (dest == src) return;
  // Take the new reference first: releasing dest may drop the last other hold on src's payload.
  RValue copy;
  RValueOp_CopyInit(&copy, src);
  RValue_Release(dest);
  *dest = copy;
}

void RValueOp_AssignCString(RValue* dest, const char* text) {
  RValue_SetCString(dest, text);
}
void RValueOp_Destroy(RValue* value) {
  RValue_Release(value);
}
void RValueOp_ReleaseString(CountedString* record) {
  RValue_StringRelease(record);
}

// Copies the arguments into cells and points one pointer at each cell. Earlier contents are
// overwritten without a release, so a used pack must go through ArgPack_Free first. With 3
// arguments and 5 parameters, five cells are filled and args is read only up to index 2.
void ArgPack_Build(ArgPack* pack, int32_t count, int32_t parameterCount, RValue** args) {
  if (count < 0) count = 0;
  int32_t cap = count > parameterCount ? count : parameterCount;
  pack->capacity = cap;
  if (cap <= 8) {
    pack->block = nullptr;
    // The pointers now lead into the pack itself, so the pack must stay at its address while they
    // are in use.
    pack->pointers = pack->inlinePtrs;
    pack->cells = pack->inlineCells;
  } else {
    // One allocation holds both arrays, pointers first: for a capacity of 10, the cells begin
    // right after the tenth pointer. A single free therefore covers both.
    pack->block = std::malloc(static_cast<size_t>(cap) * (sizeof(RValue*) + sizeof(RValue)));
    pack->pointers = static_cast<RValue**>(pack->block);
    pack->cells = reinterpret_cast<RValue*>(pack->pointers + cap);
  }
  for (int32_t i = 0; i < cap; ++i) {
    if (i < count)
      RValueOp_CopyInit(&pack->cells[i], args[i]);
    else
      pack->cells[i] = RValue_Undefined();
    pack->pointers[i] = &pack->cells[i];
  }
}

void ArgPack_Free(ArgPack* pack) {
  // Every cell up to capacity is released, including the undefined padding. Inline packs have a
  // null block, which free ignores, and the zeroed capacity makes a repeated call do nothing.
  for (int32_t i = 0; i < pack->capacity; ++i) RValue_Release(&pack->cells[i]);
  std::free(pack->block);
  pack->block = nullptr;
  pack->capacity = 0;
  pack->pointers = nullptr;
  pack->cells = nullptr;
}

// ---- element read and text ----

RValue* RValueOp_Index(RValue* value, int32_t index) {
  // The two failures differ if the error call returns: a non-array gives back the value itself, a
  // bad index gives null.
  if (value->Kind() != VALUE_ARRAY || value->arr == nullptr) {
    Runtime_FatalError("trying to index variable that is not an array");
    return value;
  }
  RefDynamicArrayOfRValue* a = value->arr;
  // With length 3, indexes 0 to 2 pass; negative ones are refused, not counted from the end.
  if (index < 0 || index >= a->length) {
    Runtime_FatalError("index out of bounds request %d maximum size is %d", index, a->length);
    return nullptr;
  }
  if (a->owner == nullptr) RValue_ArrayStampOwner(a);
  // This points into the array's own storage, so writing through it changes the array, and it is
  // valid only as long as that storage is.
  return &a->elements[index];
}

// Resetting the fields after the free leaves an empty builder that can be filled again.
void CodeTextBuilder_Free(CodeTextBuilder* b) {
  std::free(b->text);
  *b = CodeTextBuilder{};
}

void RValueOp_AppendToText(CodeTextBuilder* b, const RValue* value) {
  if (value->Kind() == VALUE_UNDEFINED) {
    Runtime_FatalError("unable to add undefined to a string");
    return;
  }
  TextBuilder tmp;
  TextBuilder_Reserve(&tmp, 256);
  RValue_ToText(&tmp, value);
  const char* text = TextBuilder_Text(&tmp);
  int32_t size = static_cast<int32_t>(std::strlen(text));
  if (b->text == nullptr || b->length + size + 1 > b->capacity) {
    // Capacity grows by half, but at least to one and a half times what is needed. A first text of
    // 5 characters gives 6 * 3 / 2 = 9 bytes; appending 10 more needs 16, so 13 is raised to 24.
    int32_t cap = b->text == nullptr ? (size + 1) * 3 / 2 : b->capacity * 3 / 2;
    int32_t least = (b->length + size + 1) * 3 / 2;
    if (cap < least) cap = least;
    char* grown = static_cast<char*>(std::malloc(static_cast<size_t>(cap)));
    if (b->text != nullptr) std::memcpy(grown, b->text, static_cast<size_t>(b->length));
    std::free(b->text);
    b->text = grown;
    b->capacity = cap;
  }
  // The extra byte copies the terminator, which the next append overwrites because length does not
  // count it.
  std::memcpy(b->text + b->length, text, static_cast<size_t>(size) + 1);
  b->length += size;
  TextBuilder_Free(&tmp);
}

// Both operands are turned into text for the message. An undefined operand is reported by the text
// step first, with that step's own error.
void RValueOp_TypeError(const char* op, const RValue* lhs, const RValue* rhs) {
  CodeTextBuilder l, r;
  RValueOp_AppendToText(&l, lhs);
  RValueOp_AppendToText(&r, rhs);
  // Copy the texts out so that the builders are freed before the error unwinds.
  char lt[256], rt[256];
  // Each text is cut to 255 characters plus the terminator; a builder that received no text prints
  // as empty.
  std::snprintf(lt, sizeof lt, "%s", l.text != nullptr ? l.text : "");
  std::snprintf(rt, sizeof rt, "%s", r.text != nullptr ? r.text : "");
  CodeTextBuilder_Free(&l);
  CodeTextBuilder_Free(&r);
  Runtime_FatalError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, lt,
                     static_cast<int>(lhs->Kind()), rt, static_cast<int>(rhs->Kind()));
}

// ---- arithmetic ----

static inline double AsReal(const RValue* v) {
  return v->Kind() == VALUE_REAL ? v->real : RValue_ToReal(v);
}

// Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648.
static inline int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}
// The sum is taken on unsigned values because signed overflow is undefined in C++, while unsigned
// arithmetic wraps. Sub64 and Mul64 do the same.
static inline int64_t Add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
static inline int64_t Sub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
static inline int64_t Mul64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Truncating quotients; the one overflowing case (minimum / -1) wraps to the minimum instead of
// trapping.
static inline int32_t Div32(int32_t a, int32_t b) {
  // Negating in 64 bits lets the minimum become 2147483648 before it is wrapped back to 32 bits.
  return b == -1 ? Wrap32(-static_cast<int64_t>(a)) : a / b;
}
static inline int64_t Div64(int64_t a, int64_t b) {
  return b == -1 ? Sub64(0, a) : a / b;
}

// Releases nothing: a caller whose value holds a string must release it first, as the string cases
// of subtraction and division do.
static inline void SetReal(RValue* v, double d) {
  v->real = d;
  v->kind = VALUE_REAL;
}
// The kind is left alone, so the value must already be an int32. Clearing the 64-bit field first
// keeps bits of an older, wider number from staying behind.
static inline void SetI32(RValue* v, int32_t i) {
  v->i64 = 0;
  v->i32 = i;
}

// String lengths are 32-bit; a result that would not fit is refused instead of wrapping the size.
static bool TooLong(size_t length) {
  if (length <= static_cast<size_t>(INT32_MAX)) return false;
  Runtime_FatalError("string result too long (%zu bytes)", length);
  // Callers stop on true before touching their operand, so it keeps its old value if the error
  // call returns.
  return true;
}

// Both texts may belong to lhs itself, as in s += s, so lhs is released only after they have been
// copied.
static void ConcatInto(RValue* lhs, const char* a, const char* b) {
  size_t na = std::strlen(a), nb = std::strlen(b);
  if (TooLong(na + nb)) return;
  CountedString* rec = RValue_StringAlloc(static_cast<int32_t>(na + nb));
  std::memcpy(rec->text, a, na);
  // The allocation was asked for the length without a terminator; this copy brings the terminator
  // along from b.
  std::memcpy(rec->text + na, b, nb + 1);
  RValue_Release(lhs);
  lhs->str = rec;
  lhs->flags = 0;
  lhs->kind = VALUE_STRING;
}

RValue* RValueOp_AddAssign_V_General(RValue* lhs, const RValue* rhs) {
  switch (lhs->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // A bool keeps its number in the real field, and the sum leaves the kind as it was.
      lhs->real += AsReal(rhs);
      return lhs;
    case VALUE_STRING:
      if (rhs->Kind() == VALUE_STRING) {
        ConcatInto(lhs, RValue_StringText(lhs), RValue_StringText(rhs));
      } else {
        Runtime_FatalError("unable to add a number to string");
      }
      return lhs;
    case VALUE_INT32:
      // A real on the right turns the result real, so 3 + 0.5 is 3.5. Any other kind is converted
      // to int32 and the result stays int32, even for an int64 operand.
      if (rhs->Kind() == VALUE_REAL)
        SetReal(lhs, static_cast<double>(lhs->i32) + rhs->real);
      else
        SetI32(lhs, Wrap32(static_cast<int64_t>(lhs->i32) + RValue_ToInt32(rhs)));
      return lhs;
    case VALUE_INT64:
      if (rhs->Kind() == VALUE_REAL)
        SetReal(lhs, static_cast<double>(lhs->i64) + rhs->real);
      else
        lhs->i64 = Add64(lhs->i64, RValue_ToInt64(rhs));
      return lhs;
    default:
      RValueOp_TypeError("+=", lhs, rhs);
      return lhs;
  }
}

RValue* RValueOp_SubAssign_V_General(RValue* lhs, const RValue* rhs) {
  switch (lhs->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      lhs->real -= AsReal(rhs);
      return lhs;
    case VALUE_STRING: {
      // Subtraction reads a string on the left as a number. Both numbers are taken before the
      // release, since rhs may be the same cell.
      double l = RValue_ToReal(lhs);
      double r = AsReal(rhs);
      RValue_Release(lhs);
      SetReal(lhs, l - r);
      return lhs;
    }
    case VALUE_INT32:
      if (rhs->Kind() == VALUE_REAL)
        SetReal(lhs, static_cast<double>(lhs->i32) - rhs->real);
      else
        SetI32(lhs, Wrap32(static_cast<int64_t>(lhs->i32) - RValue_ToInt32(rhs)));
      return lhs;
    case VALUE_INT64:
      if (rhs->Kind() == VALUE_REAL)
        SetReal(lhs, static_cast<double>(lhs->i64) - rhs->real);
      else
        lhs->i64 = Sub64(lhs->i64, RValue_ToInt64(rhs));
      return lhs;
    default:
      RValueOp_TypeError("-=", lhs, rhs);
      return lhs;
  }
}

CountedString* RValue_StringRepeat(const char* text, int32_t times) {
  if (text == nullptr) text = "";
  const size_t n = std::strlen(text);
  const size_t count = times > 0 ? static_cast<size_t>(times) : 0;
  // n and count are below 2^32 each, so the product cannot wrap a 64-bit size.
  const size_t total = n * count;
  if (TooLong(total)) return nullptr;
  CountedString* rec = RValue_StringAlloc(static_cast<int32_t>(total));
  // Copy i lands at n * i, so "ab" three times fills offsets 0, 2 and 4. The n test spares an
  // empty text up to two billion pointless rounds.
  for (size_t i = 0; i < count && n > 0; ++i) std::memcpy(rec->text + n * i, text, n);
  rec->text[total] = 0;
  return rec;
}

static void RepeatInto(RValue* lhs, int32_t times, const RValue* rhs) {
  CountedString* rec = RValue_StringRepeat(RValue_StringText(rhs), times);
  // On a refused length lhs keeps its number.
  if (rec == nullptr) return;
  RValue_Release(lhs);
  lhs->str = rec;
  lhs->flags = 0;
  lhs->kind = VALUE_STRING;
}

RValue* RValueOp_MulAssign_V_General(RValue* lhs, const RValue* rhs) {
  uint32_t whole = lhs->kind;
  // A number times a string repeats the string, so 3 * "ab" is "ababab". Only this order works: a
  // string on the left falls through to the type error.
  if ((whole == VALUE_REAL || whole == VALUE_INT32 || whole == VALUE_INT64 || whole == VALUE_BOOL) &&
      rhs->Kind() == VALUE_STRING) {
    RepeatInto(lhs, RValue_ToInt32(lhs), rhs);
    return lhs;
  }
  switch (lhs->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      lhs->real = AsReal(rhs) * lhs->real;
      return lhs;
    case VALUE_INT32:
      // Multiplying by an int64 widens the result, whereas two int32 values wrap: 65536 * 65536
      // gives 0. Other kinds on the right, such as bool, make the result real.
      if (rhs->Kind() == VALUE_INT64) {
        lhs->i64 = Mul64(lhs->i32, rhs->i64);
        lhs->kind = VALUE_INT64;
      } else if (rhs->Kind() == VALUE_INT32) {
        SetI32(lhs, Wrap32(Mul64(lhs->i32, rhs->i32)));
      } else {
        SetReal(lhs, static_cast<double>(lhs->i32) * AsReal(rhs));
      }
      return lhs;
    case VALUE_INT64:
      if (rhs->Kind() == VALUE_INT64)
        lhs->i64 = Mul64(lhs->i64, rhs->i64);
      else if (rhs->Kind() == VALUE_INT32)
        lhs->i64 = Mul64(lhs->i64, rhs->i32);
      else
        SetReal(lhs, static_cast<double>(lhs->i64) * AsReal(rhs));
      return lhs;
    default:
      RValueOp_TypeError("*=", lhs, rhs);
      return lhs;
  }
}

// Guards integer division only, where a zero divisor would be undefined behaviour. Real division
// does not come through here and follows floating-point rules.
static bool ZeroDivisor(int64_t d) {
  if (d != 0) return false;
  Runtime_FatalError("integer division by zero");
  return true;
}

RValue* RValueOp_DivAssign_V_General(RValue* lhs, const RValue* rhs) {
  switch (lhs->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      if (rhs->Kind() == VALUE_PTR) {
        RValueOp_TypeError("/=", lhs, rhs);
        return lhs;
      }
      lhs->real = lhs->real / AsReal(rhs);
      return lhs;
    case VALUE_STRING: {
      double l = RValue_ToReal(lhs);
      double r = AsReal(rhs);
      RValue_Release(lhs);
      SetReal(lhs, l / r);
      return lhs;
    }
    case VALUE_INT32:
      if (rhs->Kind() == VALUE_INT64) {
        if (ZeroDivisor(rhs->i64)) return lhs;
        lhs->i64 = Div64(lhs->i32, rhs->i64);
        lhs->kind = VALUE_INT64;
      } else if (rhs->Kind() == VALUE_INT32) {
        if (ZeroDivisor(rhs->i32)) return lhs;
        // Integer division drops the fraction toward zero: 7 / 2 is 3 and -7 / 2 is -3.
        SetI32(lhs, Div32(lhs->i32, rhs->i32));
      } else {
        SetReal(lhs, static_cast<double>(lhs->i32) / AsReal(rhs));
      }
      return lhs;
    case VALUE_INT64:
      if (rhs->Kind() == VALUE_PTR) {
        RValueOp_TypeError("/=", lhs, rhs);
      } else if (rhs->Kind() == VALUE_INT64 || rhs->Kind() == VALUE_INT32) {
        // An int32 divisor is widened so that one zero test and one 64-bit division serve both
        // integer kinds.
        int64_t d = rhs->Kind() == VALUE_INT64 ? rhs->i64 : rhs->i32;
        if (ZeroDivisor(d)) return lhs;
        lhs->i64 = Div64(lhs->i64, d);
      } else {
        SetReal(lhs, static_cast<double>(lhs->i64) / AsReal(rhs));
      }
      return lhs;
    default:
      RValueOp_TypeError("/=", lhs, rhs);
      return lhs;
  }
}

// Adding an integer constant preserves the left kind, so an int32 stays int32 and wraps.
RValue* RValueOp_AddAssign_I(RValue* lhs, int32_t n) {
  switch (lhs->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      lhs->real += n;
      return lhs;
    case VALUE_STRING:
      Runtime_FatalError("unable to add a number to string");
      return lhs;
    case VALUE_INT32:
      SetI32(lhs, Wrap32(static_cast<int64_t>(lhs->i32) + n));
      return lhs;
    case VALUE_INT64:
      lhs->i64 = Add64(lhs->i64, n);
      return lhs;
    default: {
      RValue r = RValue_Real(n);
      RValueOp_TypeError("+=", lhs, &r);
      return lhs;
    }
  }
}

RValue* RValueOp_AddAssign_D(RValue* lhs, double x) {
  switch (lhs->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      lhs->real += x;
      return lhs;
    case VALUE_STRING:
      Runtime_FatalError("unable to add a number to string");
      return lhs;
    case VALUE_INT32:
      // Unlike the integer form, a real constant turns either integer kind into a real, even when
      // x is a whole number.
      SetReal(lhs, static_cast<double>(lhs->i32) + x);
      return lhs;
    case VALUE_INT64:
      SetReal(lhs, static_cast<double>(lhs->i64) + x);
      return lhs;
    default: {
      RValue r = RValue_Real(x);
      RValueOp_TypeError("+=", lhs, &r);
      return lhs;
    }
  }
}

RValue* RValueOp_AddAssign_S(RValue* lhs, const char* text) {
  uint32_t whole = lhs->kind;
  // With a number on the left the text goes through the general addition as a temporary string, so
  // it is converted to a number, not joined.
  if (whole == VALUE_REAL || whole == VALUE_INT32 || whole == VALUE_INT64 || whole == VALUE_BOOL) {
    RValue t;
    RValue_InitCString(&t, text);
    // The destructor releases the temporary on a normal return and also when an error unwinds
    // through the addition.
    struct Release {
      RValue* v;
      ~Release() { RValue_Release(v); }
    } release{&t};
    return RValueOp_AddAssign_V(lhs, &t);
  }
  if (whole == VALUE_STRING) {
    // Joining needs no temporary value, and null text counts as empty.
    ConcatInto(lhs, RValue_StringText(lhs), text != nullptr ? text : "");
    return lhs;
  }
  RValue t;
  RValue_InitCString(&t, text);
  struct Release {
    RValue* v;
    ~Release() { RValue_Release(v); }
  } release{&t};
  RValueOp_TypeError("+=", lhs, &t);
  return lhs;
}

// The two-operand forms: compute into a temporary, then replace the result.
template <typename Op>
static RValue* Binary(RValue* result, const RValue* a, Op op) {
  RValue tmp;
  // The operation works on this copy, so a stays unchanged and result is not written until the
  // operation has finished. That is what lets x = y - x read the old x.
  RValueOp_CopyInit(&tmp, a);
  struct Guard {
    RValue* v;
    bool armed = true;
    ~Guard() {
      // If op unwinds, the half-finished temporary is released and result keeps its previous
      // value.
      if (armed) RValue_Release(v);
    }
  } guard{&tmp};
  op(&tmp);
  // The plain copy below hands the payload to result, so the guard must let go or the payload
  // would be released twice.
  guard.armed = false;
  RValue_Release(result);
  *result = tmp;
  return result;
}

// Two reals: the common case, without the temporary.
static inline bool BothReal(const RValue* a, const RValue* b) {
  return a->kind == VALUE_REAL && b->kind == VALUE_REAL;
}
// The number arrives already computed, so releasing result cannot disturb an operand it aliases.
// As in Binary, result must hold an initialised value on entry.
static inline RValue* StoreReal(RValue* result, double d) {
  RValue_Release(result);
  result->real = d;
  result->kind = VALUE_REAL;
  return result;
}

RValue* RValueOp_Add_VV_General(RValue* result, const RValue* a, const RValue* b) {
  if (BothReal(a, b)) return StoreReal(result, a->real + b->real);
  return Binary(result, a, [b](RValue* t) { RValueOp_AddAssign_V(t, b); });
}
RValue* RValueOp_Add_VI(RValue* result, const RValue* a, int32_t n) {
  return Binary(result, a, [n](RValue* t) { RValueOp_AddAssign_I(t, n); });
}
RValue* RValueOp_Add_VD(RValue* result, const RValue* a, double x) {
  return Binary(result, a, [x](RValue* t) { RValueOp_AddAssign_D(t, x); });
}
RValue* RValueOp_Sub_VV_General(RValue* result, const RValue* a, const RValue* b) {
  if (BothReal(a, b)) return StoreReal(result, a->real - b->real);
  return Binary(result, a, [b](RValue* t) { RValueOp_SubAssign_V(t, b); });
}
// The constant is passed as a real, unlike in RValueOp_Add_VI: an int32 5 plus 1 stays int32 6,
// but 5 minus 1 becomes the real 4.
RValue* RValueOp_Sub_VI(RValue* result, const RValue* a, int32_t n) {
  RValue c = RValue_Real(n);
  return Binary(result, a, [&c](RValue* t) { RValueOp_SubAssign_V(t, &c); });
}
RValue* RValueOp_Sub_VD(RValue* result, const RValue* a, double x) {
  RValue c = RValue_Real(x);
  return Binary(result, a, [&c](RValue* t) { RValueOp_SubAssign_V(t, &c); });
}
// The constant is the left operand here, so its real kind selects the rule and b is converted to a
// real.
RValue* RValueOp_Sub_IV(RValue* result, int32_t n, const RValue* b) {
  RValue c = RValue_Real(n);
  return Binary(result, &c, [b](RValue* t) { RValueOp_SubAssign_V(t, b); });
}
RValue* RValueOp_Sub_DV(RValue* result, double x, const RValue* b) {
  RValue c = RValue_Real(x);
  return Binary(result, &c, [b](RValue* t) { RValueOp_SubAssign_V(t, b); });
}
RValue* RValueOp_Mul_VV_General(RValue* result, const RValue* a, const RValue* b) {
  if (BothReal(a, b)) return StoreReal(result, b->real * a->real);
  return Binary(result, a, [b](RValue* t) { RValueOp_MulAssign_V(t, b); });
}
RValue* RValueOp_Mul_VI(RValue* result, const RValue* a, int32_t n) {
  RValue c = RValue_Real(n);
  return Binary(result, a, [&c](RValue* t) { RValueOp_MulAssign_V(t, &c); });
}
RValue* RValueOp_Mul_VD(RValue* result, const RValue* a, double x) {
  RValue c = RValue_Real(x);
  return Binary(result, a, [&c](RValue* t) { RValueOp_MulAssign_V(t, &c); });
}
// With the number on the left, a string b is repeated instead of multiplied.
RValue* RValueOp_Mul_IV(RValue* result, int32_t n, const RValue* b) {
  RValue c = RValue_Real(n);
  return Binary(result, &c, [b](RValue* t) { RValueOp_MulAssign_V(t, b); });
}
RValue* RValueOp_Mul_DV(RValue* result, double x, const RValue* b) {
  RValue c = RValue_Real(x);
  return Binary(result, &c, [b](RValue* t) { RValueOp_MulAssign_V(t, b); });
}
RValue* RValueOp_Div_VV_General(RValue* result, const RValue* a, const RValue* b) {
  if (BothReal(a, b)) return StoreReal(result, a->real / b->real);
  return Binary(result, a, [b](RValue* t) { RValueOp_DivAssign_V(t, b); });
}
// The real divisor bypasses the integer rules: an int32 7 divided by 2.0 gives 3.5, and a zero
// divisor raises no integer division error.
RValue* RValueOp_Div_VD(RValue* result, const RValue* a, double x) {
  RValue c = RValue_Real(x);
  return Binary(result, a, [&c](RValue* t) { RValueOp_DivAssign_V(t, &c); });
}

// ---- comparison with constants ----
// Equality tests do not report; the ordering tests do.

static int CompareI(const RValue* v, int32_t n, bool report) {
  // Each int32 is exactly representable as a double, so the constant loses nothing here.
  RValue c = RValue_Real(n);
  return RValue_Compare(v, &c, Math_Epsilon, report);
}
static int CompareL(const RValue* v, int64_t n) {
  // The constant stays int64 because a double cannot hold every large integer: 9007199254740993
  // would round to 9007199254740992.
  RValue c = RValue_Int64(n);
  return RValue_Compare(v, &c, Math_Epsilon, false);
}

bool RValueOp_Equal_VI_General(const RValue* v, int32_t n) {
  return CompareI(v, n, false) == 0;
}
bool RValueOp_Equal_VL(const RValue* v, int64_t n) {
  return CompareL(v, n) == 0;
}
bool RValueOp_NotEqual_VI_General(const RValue* v, int32_t n) {
  return CompareI(v, n, false) != 0;
}
bool RValueOp_NotEqual_VL(const RValue* v, int64_t n) {
  return CompareL(v, n) != 0;
}
bool RValueOp_Less_VI_General(const RValue* v, int32_t n) {
  // The ordering tests look for exact results, not signs. A comparison that yields something other
  // than -1, 0 or 1 makes all four of them false, while the not-equal tests give true for it.
  return CompareI(v, n, true) == -1;
}
bool RValueOp_LessEqual_VI_General(const RValue* v, int32_t n) {
  int c = CompareI(v, n, true);
  return c == 0 || c == -1;
}
bool RValueOp_Greater_VI_General(const RValue* v, int32_t n) {
  return CompareI(v, n, true) == 1;
}
bool RValueOp_GreaterEqual_VI_General(const RValue* v, int32_t n) {
  int c = CompareI(v, n, true);
  return c == 0 || c == 1;
}

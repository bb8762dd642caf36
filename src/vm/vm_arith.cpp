// Arithmetic, logic and comparison handlers: the typed mode on the stack entries as the word's
// two types describe them, and the object library's modes.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime_error.h"
#include "core/value_compare.h"
#include "jslib/js_convert.h"
#include "jslib/js_object.h"
#include "vm/vm_internal.h"
#include "vm/vm_verify.h"

namespace vm {
namespace {

// Releases the two operand entries once: when the handler is done with them, or when an error
// leaves it early.
struct EntryGuard {
  // sp is the entry of the right operand, described by type 1 of the word. The left operand, of
  // type 2, lies above it at sp + s1. The two-operand handlers below all read the stack this way
  // round.
  uint8_t* sp;
  int t1, t2, s1;
  bool armed = true;
  EntryGuard(uint8_t* p, uint32_t word) : sp(p), t1(VM_Type1(word)), t2(VM_Type2(word)), s1(StackEntrySize(t1)) {}
  // Handlers call this before they write the result, because the result goes over the operands'
  // slots. Left to the destructor, the release would hit the freshly written result.
  void release() {
    if (!armed) return;
    // Cleared first, so a later call or the destructor can't release the entries a second time.
    armed = false;
    ReleaseEntry(sp, t1);
    ReleaseEntry(sp + s1, t2);
  }
  ~EntryGuard() { release(); }
  EntryGuard(const EntryGuard&) = delete;
  EntryGuard& operator=(const EntryGuard&) = delete;
};

// Effective operand letters; V marks a value whose kind no operation accepts.
enum Eff : int { E_D = 0, E_F = 1, E_I = 2, E_L = 3, E_B = 4, E_V = 5, E_S = 6, E_U = 7 };

// One decoded operand; eff tells which field holds it, with int32 and bool sharing i. The string
// is borrowed from the stack entry and must not be used after the guard has released that entry.
struct Operand {
  int eff = E_V;
  double d = 0;
  float f = 0;
  int32_t i = 0;
  int64_t l = 0;
  CountedString* s = nullptr;
  // Set when the operand came from a value entry; it only selects the error text for a right-hand
  // string.
  bool isValue = false;
};

const char* TextOf(const CountedString* s) { return s != nullptr && s->text != nullptr ? s->text : ""; }

// The negated test also catches NaN, for which both comparisons are false. Casting a double
// outside the range is undefined in C++, so those inputs answer INT64_MIN.
int64_t TruncI64(double d) {
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
int32_t TruncI32(double d) {
  // The limit is one below the smallest int32 because truncation goes toward zero: -2147483648.9
  // still becomes -2147483648.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
// A float or a string answers 0 here, so callers test both operands with IsNum before they use
// this.
int64_t AsI64(const Operand& o) {
  switch (o.eff) {
    case E_D:
      return TruncI64(o.d);
    case E_I:
    case E_B:
      return o.i;
    case E_L:
      return o.l;
    default:
      return 0;
  }
}
double AsD(const Operand& o) {
  switch (o.eff) {
    case E_D:
      return o.d;
    case E_F:
      return o.f;
    case E_I:
    case E_B:
      return o.i;
    case E_L:
      return static_cast<double>(o.l);
    default:
      return 0;
  }
}

// Error texts of one handler. A null stringErr means that no second error is raised after a failed
// string conversion.
struct Names {
  const char* handler;   // "DoSub"
  const char* right;     // "DoSub :1:"
  const char* left;      // "DoSub :2:"
  const char* stringErr;  // failed string conversion
  const char* stringErrValueRight;  // for a right operand held in a value (div, rem)
  const char* pairErr;
  const char* zeroErr;
};

// DoMul and DoAdd need no string texts: they ask ReadOperand to keep strings, and their operations
// deal with them.
const Names kMul{"DoMul", "", "", nullptr, nullptr, "DoMul :: Execution Error", nullptr};
const Names kDiv{"DoDiv", "DoDiv :1:", "DoDiv :2:", "DoDiv :: Execution Engine - Cannot operate on string type",
                 "DoDiv :1: Execution Engine - Cannot operate on string type", "DoDiv :: Execution Error",
                 "DoDiv :: Divide by zero"};
const Names kRem{"DoRem", "DoRem :1:", "DoRem :2:", "DoRem :: Execution Engine - Cannot operate on string type",
                 "DoRem :1: Execution Engine - Cannot operate on string type", "DoRem :: Execution Error",
                 "DoRem :: Divide by zero"};
const Names kMod{"DoMod", "DoMod :1:", "DoMod :2:", "DoMod :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoMod :: Execution Error", "DoMod :: Divide by zero"};
const Names kAdd{"DoAdd", "DoAdd :1:", "DoAdd :2:", nullptr, nullptr, "DoAdd :: Execution Error", nullptr};
const Names kSub{"DoSub", "DoSub :1:", "DoSub :2:", "DoSub :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoSub:: Execution Error", nullptr};
const Names kAnd{"DoAnd", "DoAnd :1:", "DoAnd :2:", "DoAnd :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoAnd :: Execution Error", nullptr};
const Names kOr{"DoOr", "DoOr :1:", "DoOr :2:", "DoOr :: Execution Engine - Cannot operate on string type",
                nullptr, "DoOr :: Execution Error", nullptr};
const Names kXor{"DoXor", "DoXor :1:", "DoXor :2:", "DoXor :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoXor :: Execution Error", nullptr};
const Names kShl{"DoShl", "DoShl ::", "DoShl :2:", "DoShl :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoShl :: Execution Error", nullptr};
const Names kShr{"DoShr", "DoShr :1:", "DoShr :2:", "DoShr :: Execution Engine - Cannot operate on string type",
                 nullptr, "DoShr :: Execution Error", nullptr};

// Reports a value kind no arithmetic accepts; the operand stays a value.
void KindError(BytecodeContext* ctx, const Names& n, bool right, uint32_t kind) {
  // kMul is recognised by its address, so handlers have to pass the table itself and not a copy.
  // Its messages carry no operand position.
  const char* what;
  switch (kind) {
    case VALUE_ARRAY:
      what = "illegal array use";
      break;
    case VALUE_PTR:
      what = "illegal pointer use";
      break;
    case VALUE_UNDEFINED:
      what = "undefined value";
      break;
    default:
      what = &n == &kMul ? "Variable is malformed" : "Malformed variable";
      break;
  }
  if (&n == &kMul)
    VM_Error(ctx, "%s", what);
  else
    VM_Error(ctx, "%s %s", right ? n.right : n.left, what);
}

// Reads one operand of the typed mode; strings are parsed unless keepStrings.
Operand ReadOperand(BytecodeContext* ctx, const Names& n, int type, const uint8_t* p, bool right,
                    bool keepStrings) {
  // Strings end in E_S when they are kept or can't be parsed, and become E_D when parsed. An
  // operand left as E_V is accepted by no operation, so the caller's pair error follows.
  Operand o;
  switch (type) {
    case VMT_DOUBLE:
      o.eff = E_D;
      o.d = Rd<double>(p);
      return o;
    case VMT_FLOAT:
      o.eff = E_F;
      o.f = Rd<float>(p);
      return o;
    case VMT_INT:
      o.eff = E_I;
      o.i = Rd<int32_t>(p);
      return o;
    case VMT_LONG:
      o.eff = E_L;
      o.l = Rd<int64_t>(p);
      return o;
    case VMT_BOOL:
      o.eff = E_B;
      o.i = Rd<int32_t>(p);
      return o;
    case VMT_STRING:
      o.eff = E_S;
      o.s = Rd<CountedString*>(p);
      break;
    case VMT_VAR: {
      o.isValue = true;
      RValue v = RdV(p);
      switch (v.Kind()) {
        // A bool inside a value is read through its real field and counts as a double. A plain
        // bool entry stays E_B, which ordinary arithmetic refuses.
        case VALUE_REAL:
        case VALUE_BOOL:
          o.eff = E_D;
          o.d = v.real;
          return o;
        case VALUE_STRING:
          o.eff = E_S;
          o.s = v.str;
          break;
        case VALUE_INT32:
          o.eff = E_I;
          o.i = v.i32;
          return o;
        case VALUE_INT64:
          o.eff = E_L;
          o.l = v.i64;
          return o;
        default:
          KindError(ctx, n, right, v.Kind());
          o.eff = E_V;
          return o;
      }
      break;
    }
    default:
      o.eff = E_V;
      return o;
  }
  // A string operand.
  if (keepStrings) return o;
  const char* text = TextOf(o.s);
  char* end = nullptr;
  // strtod takes a leading number and ignores the rest: "12abc" gives 12. Only a text with no
  // number at its start fails, and so does an empty one.
  double d = std::strtod(text, &end);
  if (end == text) {
    Runtime_FatalError("unable to convert string \"%s\" to float", text);
    const char* err = (right && o.isValue && n.stringErrValueRight) ? n.stringErrValueRight : n.stringErr;
    if (err != nullptr) VM_Error(ctx, "%s", err);
    return o;  // stays a string: the pair error follows
  }
  // A parsed string is always a double, so "6" minus the int32 1 gives the double 5.
  o.eff = E_D;
  o.d = d;
  return o;
}

enum ResultType { RT_D, RT_I, RT_L, RT_B, RT_S, RT_NONE };
// RT_NONE means the operation has no entry for this pair of types. A string result is owned here
// and passes to the stack when it is written.
struct Result {
  ResultType t = RT_NONE;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  CountedString* s = nullptr;
};
Result ResD(double d) {
  Result r;
  r.t = RT_D;
  r.d = d;
  return r;
}
Result ResI(int32_t i) {
  Result r;
  r.t = RT_I;
  r.i = i;
  return r;
}
Result ResL(int64_t l) {
  Result r;
  r.t = RT_L;
  r.l = l;
  return r;
}
Result ResB(bool b) {
  Result r;
  r.t = RT_B;
  r.i = b ? 1 : 0;
  return r;
}

// Bytes the result takes on the stack. It has to agree with WriteResult, since TypedBinary places
// the result by this size.
int ResultSize(ResultType t, bool value) {
  if (value) return 16;
  switch (t) {
    case RT_D:
    case RT_L:
    case RT_S:
      return 8;
    default:
      return 4;
  }
}

// When either operand was a value, the result is a value too; otherwise it is written as a bare
// number or pointer. RT_NONE leaves undefined or an int32 0, so the slot is filled even after an
// error.
void WriteResult(uint8_t* p, const Result& r, bool value) {
  if (value) {
    RValue v;
    switch (r.t) {
      case RT_D:
        v = RValue_Real(r.d);
        break;
      case RT_I:
        v = RValue_Int32(r.i);
        break;
      case RT_L:
        v = RValue_Int64(r.l);
        break;
      case RT_B:
        v = RValue_Bool(r.i != 0);
        break;
      case RT_S:
        v = RValue_OfKind(VALUE_STRING);
        // The value takes over the string as it is; no further reference is made.
        v.str = r.s;
        break;
      default:
        v = RValue_Undefined();
        break;
    }
    WrV(p, v);
    return;
  }
  switch (r.t) {
    case RT_D:
      Wr<double>(p, r.d);
      break;
    case RT_L:
      Wr<int64_t>(p, r.l);
      break;
    case RT_S:
      Wr<CountedString*>(p, r.s);
      break;
    case RT_I:
    case RT_B:
      Wr<int32_t>(p, r.i);
      break;
    default:
      Wr<int32_t>(p, 0);
      break;
  }
}

// Float and bool are left out on purpose by the code's tables: an operation that tests with this
// gives RT_NONE for them, which becomes the pair error.
bool IsNum(int e) { return e == E_D || e == E_I || e == E_L; }
// The usual result type of a numeric pair.
ResultType Usual(int l, int r) {
  // A double on either side wins, two int32 stay int32, and an int32 with an int64 gives int64.
  // Callers have already tested both with IsNum.
  if (l == E_D || r == E_D) return RT_D;
  if (l == E_I && r == E_I) return RT_I;
  return RT_L;
}

using TypedOp = Result (*)(BytecodeContext* ctx, const Operand& l, const Operand& r, uint32_t word);
// Declared early because TypedBinary compares its op with these three to pick the short path.
Result AddTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t);
Result SubTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t);
Result MulTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t);

// The common shape of a typed two-operand handler.
uint8_t* TypedBinary(uint32_t word, uint8_t* sp, BytecodeContext* ctx, const Names& n, bool keepStrings,
                     TypedOp op) {
  // Decodes both operands, runs op, releases the entries and writes the result so that it ends
  // where the left operand ended.
  const int t1 = VM_Type1(word), t2 = VM_Type2(word);
  // Two reals in values, or an int32 against a real value: the result is computed in place
  // without the general decoding (the same results as the tables give).
  if (t2 == VMT_VAR && (t1 == VMT_VAR || t1 == VMT_INT) && (op == AddTyped || op == SubTyped || op == MulTyped)) {
    // This path uses no guard: a real and an int32 own nothing that needs releasing. If a kind
    // test fails, nothing has been changed yet and the general path starts from the beginning.
    RValue l = RdV(sp + StackEntrySize(t1));
    double r;
    bool ok = l.Kind() == VALUE_REAL;
    if (t1 == VMT_VAR) {
      RValue rv = RdV(sp);
      ok = ok && rv.Kind() == VALUE_REAL;
      r = rv.real;
    } else {
      r = Rd<int32_t>(sp);
    }
    if (ok) {
      const double x = op == AddTyped ? l.real + r : op == SubTyped ? l.real - r : l.real * r;
      // A value result has the size of the left value entry, so it simply replaces that entry and
      // the right one is popped.
      uint8_t* out = sp + StackEntrySize(t1);
      WrV(out, RValue_Real(x));
      return out;
    }
  }
  const int s1 = StackEntrySize(t1), s2 = StackEntrySize(t2);
  // Set up before the reads, because reading an operand can already raise an error.
  EntryGuard guard(sp, word);
  // The right operand is read first, so its error is reported first when both are bad.
  Operand right = ReadOperand(ctx, n, t1, sp, true, keepStrings);
  Operand left = ReadOperand(ctx, n, t2, sp + s1, false, keepStrings);
  // op runs while the entries are still held, since string operands point into them.
  Result res = op(ctx, left, right, word);
  const bool value = t1 == VMT_VAR || t2 == VMT_VAR;
  guard.release();
  // Raised after the release; if the error leaves the function, the guard has nothing more to do.
  if (res.t == RT_NONE) VM_Error(ctx, "%s", n.pairErr);
  // The stack grows downward, so the result is aligned to the upper end of the operands. Entries
  // of 8 and 4 bytes with an 8-byte result give sp + 4.
  uint8_t* out = sp + s1 + s2 - ResultSize(res.t, value);
  WriteResult(out, res, value);
  return out;
}

// ---- library modes -------------------------------------------------------------------------

struct LibOperands {
  RValue left, right;
  int s1, s2;
};
// Turns both entries into values whatever their stack types are, and keeps their sizes so the
// result can be placed after the entries are gone.
LibOperands ReadLib(uint32_t word, const uint8_t* sp) {
  LibOperands o;
  const int t1 = VM_Type1(word), t2 = VM_Type2(word);
  o.s1 = StackEntrySize(t1);
  o.s2 = StackEntrySize(t2);
  ReadEntryValue(&o.right, t1, sp);
  ReadEntryValue(&o.left, t2, sp + o.s1);
  return o;
}
// Pops both operands (releasing their entries) and writes a value result in their place.
uint8_t* FinishLib(uint32_t, uint8_t* sp, const LibOperands& o, const RValue& result) {
  // The caller's guard has released the entries by now; only the two sizes are read from o here. A
  // value takes 16 bytes and ends where the left operand ended.
  uint8_t* out = sp + o.s1 + o.s2 - 16;
  WrV(out, result);
  return out;
}
void CheckSet(const LibOperands& o, const char* before, const char* after) {
  // Unset marks a variable that wasn't found and differs from undefined, which passes this test.
  // The left side is tested first.
  if (o.left.Kind() == VALUE_UNSET) ThrowReferenceError(before);
  if (o.right.Kind() == VALUE_UNSET) ThrowReferenceError(after);
}
double LibNumber(const RValue* v, const char* err) {
  RValue out = RValue_Unset();
  // Status 1 is a failed conversion and becomes a TypeError with the handler's own text. The
  // converted value is temporary and is released before the number is returned.
  int st = JS_ToNumberStatus(&out, v, 0);
  if (st == 1) {
    ThrowTypeError(err);
  }
  double d = out.Kind() == VALUE_REAL ? out.real : RValue_ToReal(&out);
  RValue_Release(&out);
  return d;
}
int32_t LibInt32(const RValue* v, const char* err) {
  // Same pattern as LibNumber, but the result is brought to an int32 for the bit operators.
  RValue out = RValue_Unset();
  if (JS_ToInt32(&out, v) == 1) ThrowTypeError(err);
  int32_t r = RValue_ToInt32(&out);
  RValue_Release(&out);
  return r;
}
uint32_t LibUint32(const RValue* v, const char* err) {
  RValue out = RValue_Unset();
  if (JS_ToUint32(&out, v) == 1) ThrowTypeError(err);
  // Read through int64 so that results above 2147483647, such as 4294967295, keep their value.
  uint32_t r = static_cast<uint32_t>(RValue_ToInt64(&out));
  RValue_Release(&out);
  return r;
}
constexpr uint64_t kLibNaNBits = 0x7FFFFFFFFFFFFFFFull;
RValue LibNaN() {
  RValue v = RValue_OfKind(VALUE_REAL);
  // The bits are copied in directly, so a NaN made here has exactly this pattern.
  std::memcpy(&v.real, &kLibNaNBits, 8);
  return v;
}

uint8_t* LibNumeric(uint32_t word, uint8_t* sp, const char* before, const char* after, const char* lerr,
                    const char* rerr, double (*f)(double, double)) {
  // Shared body of the library arithmetic. The left operand is converted before the right, so its
  // error is the one thrown when both would fail, and the guard releases the entries on any throw.
  LibOperands o = ReadLib(word, sp);
  EntryGuard guard(sp, word);
  CheckSet(o, before, after);
  double l = LibNumber(&o.left, lerr);
  double r = LibNumber(&o.right, rerr);
  guard.release();
  return FinishLib(word, sp, o, RValue_Real(f(l, r)));
}

uint8_t* LibBits(uint32_t word, uint8_t* sp, const char* before, const char* after, const char* lerr,
                 const char* rerr, int32_t (*f)(int32_t, int32_t)) {
  // Same order of steps as LibNumeric, with both sides cut to int32. The int32 result is stored as
  // a real.
  LibOperands o = ReadLib(word, sp);
  EntryGuard guard(sp, word);
  CheckSet(o, before, after);
  int32_t l = LibInt32(&o.left, lerr);
  int32_t r = LibInt32(&o.right, rerr);
  guard.release();
  return FinishLib(word, sp, o, RValue_Real(f(l, r)));
}

// ---- typed tables --------------------------------------------------------------------------

Result NumericUsual(const Operand& l, const Operand& r, double (*fd)(double, double),
                    int64_t (*fl)(int64_t, int64_t)) {
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  ResultType t = Usual(l.eff, r.eff);
  if (t == RT_D) return ResD(fd(AsD(l), AsD(r)));
  // Two int32 are computed in 64 bits and cut to the low 32 afterwards: 2147483647 + 1 comes out
  // as -2147483648.
  int64_t v = fl(AsI64(l), AsI64(r));
  if (t == RT_I) return ResI(static_cast<int32_t>(static_cast<uint32_t>(v)));
  return ResL(v);
}

// These three work on unsigned numbers because signed overflow is undefined in C++; the result
// wraps around instead.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

Result AddTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t) {
  // Handles number with number, string with string, and number with a string on the right. A
  // string on the left with a number on the right has no entry and ends in the pair error.
  if (IsNum(l.eff) && IsNum(r.eff))
    return NumericUsual(l, r, [](double a, double b) { return a + b; }, WrapAdd);
  if (l.eff == E_S && r.eff == E_S) {
    const char* a = TextOf(l.s);
    const char* b = TextOf(r.s);
    // The stored length is used, not strlen. It is set to 0 below when the text is missing, so
    // that nothing is copied from the stand-by empty text.
    size_t la = l.s ? static_cast<size_t>(l.s->length) : 0, lb = r.s ? static_cast<size_t>(r.s->length) : 0;
    if (l.s && !l.s->text) la = 0;
    if (r.s && !r.s->text) lb = 0;
    CountedString* s = RValue_StringAlloc(static_cast<int32_t>(la + lb));
    std::memcpy(s->text, a, la);
    std::memcpy(s->text + la, b, lb);
    s->text[la + lb] = 0;
    Result res;
    res.t = RT_S;
    res.s = s;
    return res;
  }
  if (r.eff == E_S && IsNum(l.eff)) {
    const char* text = TextOf(r.s);
    // The string is turned into a number of the left operand's sort; a text that doesn't parse is
    // reported and, if the run goes on, counts as 0.
    if (l.eff == E_D) {
      char* end = nullptr;
      double d = std::strtod(text, &end);
      if (end == text) {
        Runtime_FatalError("unable to convert string \"%s\" to float", text);
        d = 0;
      }
      // Only the whole part of the string is added: 1.5 + "2.7" gives 3.5.
      return ResD(l.d + static_cast<double>(TruncI32(d)));
    }
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) {
      Runtime_FatalError("unable to convert string \"%s\" to int64", text);
      v = 0;
    }
    // Added as unsigned numbers, so an int32 sum wraps in the same way as a sum of two int32.
    if (l.eff == E_I) return ResI(static_cast<int32_t>(static_cast<uint32_t>(l.i) + static_cast<uint32_t>(v)));
    return ResL(WrapAdd(l.l, v));
  }
  return {};
}

Result SubTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t) {
  return NumericUsual(l, r, [](double a, double b) { return a - b; }, WrapSub);
}

Result MulTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t) {
  // A number times a string repeats the string: 3 * "ab" gives "ababab", and 2.9 counts as 2. An
  // int64 on the left, or the string on the left, has no such entry and ends in the pair error.
  if (r.eff == E_S && (l.eff == E_D || l.eff == E_I)) {
    int32_t times = l.eff == E_D ? TruncI32(l.d) : l.i;
    const char* text = TextOf(r.s);
    size_t len = std::strlen(text);
    Result res;
    res.t = RT_S;
    // A count below 1 or an empty text gives an empty string, so the allocation below always has
    // something to hold.
    if (times < 1 || len == 0) {
      res.s = RValue_StringCopy("");
      return res;
    }
    // Multiplied in 64 bits so the limit is tested on the true size, before it is narrowed to the
    // int32 that the allocation takes.
    uint64_t total = static_cast<uint64_t>(times) * len;
    if (total > 0x7FFFFFF0ull) {
      Runtime_FatalError("DoMul :: Execution Error");
      res.s = RValue_StringCopy("");
      return res;
    }
    CountedString* s = RValue_StringAlloc(static_cast<int32_t>(total));
    for (int32_t k = 0; k < times; ++k) std::memcpy(s->text + static_cast<size_t>(k) * len, text, len);
    s->text[total] = 0;
    res.s = s;
    return res;
  }
  return NumericUsual(l, r, [](double a, double b) { return a * b; }, WrapMul);
}

Result DivTyped(BytecodeContext* ctx, const Operand& l, const Operand& r, uint32_t) {
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  ResultType t = Usual(l.eff, r.eff);
  // Doubles follow the usual floating-point rules, so a zero divisor gives an infinity or NaN and
  // no error. The zero test below is for integers only.
  if (t == RT_D) return ResD(AsD(l) / AsD(r));
  int64_t a = AsI64(l), b = AsI64(r);
  if (b == 0) {
    VM_Error(ctx, "%s", kDiv.zeroErr);
    // If the error returns, the result keeps the integer type that the pair would have had.
    return t == RT_I ? ResI(0) : ResL(0);
  }
  if (t == RT_I) {
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    // Division by -1 is done by negation, because the smallest int32 divided by -1 overflows and
    // can stop the process. Wrapped, it stays -2147483648. Otherwise 7 / 2 gives 3.
    return ResI(y == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x / y);
  }
  return ResL(b == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(a)) : a / b);
}

// Computes the whole quotient, not what is left over: 7 and 2 give 3, and -7 and 2 give -3. The
// result type doesn't follow Usual; it is chosen at the end.
Result RemTyped(BytecodeContext* ctx, const Operand& l, const Operand& r, uint32_t) {
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  // A real divisor is truncated before the division, so anything between -1 and 1 would become 0
  // and is reported as a division by zero.
  if (r.eff == E_D && std::fabs(r.d) < 1.0) {
    VM_Error(ctx, "%s", kRem.zeroErr);
    return ResD(0);
  }
  const int le = l.eff, re = r.eff;
  if (le == E_I && (re == E_I || re == E_D)) {
    // An int32 on the left is divided in 32 bits, with a real divisor truncated first: 7 by 2.9 is
    // 7 / 2 = 3, returned as a double.
    int32_t x = l.i, y = re == E_I ? r.i : TruncI32(r.d);
    if (y == 0) {
      VM_Error(ctx, "%s", kRem.zeroErr);
      return re == E_I ? ResI(0) : ResD(0);
    }
    int32_t q = y == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x)) : x / y;
    return re == E_I ? ResI(q) : ResD(q);
  }
  int64_t a = AsI64(l), b = AsI64(r);
  if (b == 0) {
    VM_Error(ctx, "%s", kRem.zeroErr);
    return ResL(0);
  }
  int64_t q = b == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(a)) : a / b;
  // d/d d, d/i d, d/l l, i/l l, l/d d, l/i l, l/l l.
  bool dResult = (le == E_D && re != E_L) || (le == E_L && re == E_D);
  return dResult ? ResD(static_cast<double>(q)) : ResL(q);
}

Result ModTyped(BytecodeContext* ctx, const Operand& l, const Operand& r, uint32_t) {
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  ResultType t = Usual(l.eff, r.eff);
  if (t == RT_D) {
    double b = AsD(r);
    // Divisors this close to zero count as zero here, while DivTyped lets doubles through without
    // such a test.
    if (std::fabs(b) < 1e-10) {
      VM_Error(ctx, "%s", kMod.zeroErr);
      return ResD(0);
    }
    // fmod takes the sign of the left operand: -7 and 3 give -1. The integer remainder below
    // behaves in the same way.
    return ResD(std::fmod(AsD(l), b));
  }
  int64_t a = AsI64(l), b = AsI64(r);
  if (b == 0) {
    VM_Error(ctx, "%s", kMod.zeroErr);
    return t == RT_I ? ResI(0) : ResL(0);
  }
  if (t == RT_I) {
    int32_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    // The remainder by -1 is 0 for every number; returning it directly avoids the overflow of the
    // smallest number with -1.
    return ResI(y == -1 ? 0 : x % y);
  }
  return ResL(b == -1 ? 0 : a % b);
}

template <int Kind>  // 0 and, 1 or, 2 xor
Result BitTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t) {
  auto op = [](int64_t a, int64_t b) -> int64_t { return Kind == 0 ? (a & b) : Kind == 1 ? (a | b) : (a ^ b); };
  // Two bools are compared as truth values and stay a bool, so any non-zero bits count as true.
  if (l.eff == E_B && r.eff == E_B) {
    bool a = l.i != 0, b = r.i != 0;
    return ResB(Kind == 0 ? (a && b) : Kind == 1 ? (a || b) : (a != b));
  }
  // A bool with a double is handled only for and and or. With xor, or with a bool against an
  // integer, the test below fails and the pair error follows.
  if (Kind != 2 && ((l.eff == E_D && r.eff == E_B) || (l.eff == E_B && r.eff == E_D))) {
    const Operand& bo = l.eff == E_B ? l : r;
    const Operand& dd = l.eff == E_D ? l : r;
    int64_t bv = Kind == 0 ? static_cast<int64_t>(bo.i) : (bo.i == 1 ? 1 : 0);
    return ResD(static_cast<double>(op(bv, TruncI64(dd.d))));
  }
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  ResultType t = Usual(l.eff, r.eff);
  // A double is truncated to int64 for the operation and the result goes back to a double: 6.9 and
  // 3 under "and" give 6 & 3 = 2.
  int64_t v = op(AsI64(l), AsI64(r));
  if (t == RT_D) return ResD(static_cast<double>(v));
  if (t == RT_I) return ResI(static_cast<int32_t>(v));
  return ResL(v);
}

template <bool Right>
Result ShiftTyped(BytecodeContext*, const Operand& l, const Operand& r, uint32_t word) {
  if (!IsNum(l.eff) || !IsNum(r.eff)) return {};
  const int64_t count = AsI64(r);
  // This bit of the instruction word asks for the top bit to be cleared after a right shift; left
  // shifts ignore it.
  const bool clearTop = (word & 0x8000u) != 0;
  const int le = l.eff, re = r.eff;
  auto shift64 = [&](int64_t v) -> uint64_t {
    // The count is masked so that it always lies within the width, as C++ requires: 65 shifts by
    // 1. A negative count is masked as well.
    int c = static_cast<int>(count & 63);
    if (!Right) return static_cast<uint64_t>(v) << c;
    uint64_t out = static_cast<uint64_t>(v >> c);
    return clearTop ? (out & 0x7FFFFFFFFFFFFFFFull) : out;
  };
  auto shift32 = [&](int32_t v) -> uint32_t {
    // An int32 on the left has its own mask of 31, so a count of 33 shifts by 1. With -8 shifted
    // right by 1 the result is -4, or 2147483644 once the top bit is cleared.
    int c = static_cast<int>(count & 31);
    if (!Right) return static_cast<uint32_t>(v) << c;
    uint32_t out = static_cast<uint32_t>(v >> c);
    return clearTop ? (out & 0x7FFFFFFFu) : out;
  };
  if (le == E_I && re == E_D) return ResD(static_cast<double>(shift32(l.i)));
  if (le == E_I && re == E_I) return ResI(static_cast<int32_t>(shift32(l.i)));
  // Every other pair is shifted in 64 bits, with a double on the left truncated first. This
  // includes an int32 shifted by an int64.
  uint64_t bits = shift64(AsI64(l));
  if (le == E_D || re == E_D) return ResD(Right ? static_cast<double>(bits) : static_cast<double>(static_cast<int64_t>(bits)));
  return ResL(static_cast<int64_t>(bits));
}

}  // namespace

// ---- handlers ------------------------------------------------------------------------------

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  // Mode 1 adds or joins by the library's rules, mode 2 always adds numbers, and any other mode
  // takes the typed path.
  const int mode = VM_Mode(word);
  if (mode == 1) {
    LibOperands o = ReadLib(word, sp);
  EntryGuard guard(sp, word);
    CheckSet(o, "could not find variable before '+' operator", "could not find variable after '+' operator");
    // Both sides are reduced to primitives before the choice between joining and adding is made,
    // because an object can turn out to be either.
    RValue lp = RValue_Unset(), rp = RValue_Unset();
    if (F_JS_ToPrimitive(&lp, &o.left, 0) == 1)
      ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    if (F_JS_ToPrimitive(&rp, &o.right, 0) == 1) {
      // The guard covers only the stack entries, so the left primitive has to be released by hand
      // before the throw.
      RValue_Release(&lp);
      ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    }
    RValue result;
    // One string is enough to make this a join: "1" + 2 gives "12".
    if (lp.Kind() == VALUE_STRING || rp.Kind() == VALUE_STRING) {
      RValue ls = RValue_Unset(), rs = RValue_Unset();
      JS_ToString(&ls, &lp);
      JS_ToString(&rs, &rp);
      // The joined text is a copy, so both converted strings can be released before the result is
      // made from it.
      std::string joined = std::string(RValue_StringText(&ls)) + RValue_StringText(&rs);
      RValue_Release(&ls);
      RValue_Release(&rs);
      result = RValue_Undefined();
      RValue_InitStringN(&result, joined.data(), joined.size());
    } else {
      double l = LibNumber(&lp, "Could not convert left-hand-side of add operator to a number");
      double r = LibNumber(&rp, "Could not convert right-hand-side of add operator to a number");
      result = RValue_Real(l + r);
    }
    RValue_Release(&lp);
    RValue_Release(&rp);
    guard.release();
    return FinishLib(word, sp, o, result);
  }
  if (mode == 2)
    return LibNumeric(word, sp, "could not find variable before '+'", "could not find variable after '+'",
                      "Could not convert left-hand-side of add operator to a number # 2",
                      "Could not convert right-hand-side of add operator to a number # 2",
                      [](double a, double b) { return a + b; });
  return TypedBinary(word, sp, ctx, kAdd, true, AddTyped);
}

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) == 1)
    return LibNumeric(word, sp, "could not find variable before '-'", "could not find variable after '-'",
                      "Could not convert left-hand-side of subtraction operator to a number",
                      "Could not convert right-hand-side of subtraction operator to a number",
                      [](double a, double b) { return a - b; });
  return TypedBinary(word, sp, ctx, kSub, false, SubTyped);
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) == 1)
    return LibNumeric(word, sp, "could not find lhs variable on multiply", "could not find lhs variable on multiply",
                      "Could not convert left-hand-side of '*' operator to a number",
                      "Could not convert right-hand-side of '*' operator to a number",
                      [](double a, double b) { return a * b; });
  return TypedBinary(word, sp, ctx, kMul, true, MulTyped);
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) == 1)
    return LibNumeric(word, sp, "could not find lhs variable on div", "could not find lhs variable on div",
                      "Could not convert left-hand-side of '/' operator to a number",
                      "Could not convert right-hand-side of '/' operator to a number",
                      [](double a, double b) { return a / b; });
  return TypedBinary(word, sp, ctx, kDiv, false, DivTyped);
}

uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  // There is no library mode for this operation: the mode bits aren't looked at, and
  // VM_ArithResultType says the same for it.
  return TypedBinary(word, sp, ctx, kRem, false, RemTyped);
}

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) == 1) {
    LibOperands o = ReadLib(word, sp);
  EntryGuard guard(sp, word);
    CheckSet(o, "could not find lhs variable on mod", "could not find lhs variable on mod");
    double l = LibNumber(&o.left, "Could not convert left-hand-side of '%' operator to a number");
    double r = LibNumber(&o.right, "Could not convert right-hand-side of '%' operator to a number");
    RValue result;
    // The special cases are settled before fmod: NaN on either side, an infinite left side or a
    // zero right side gives NaN. An infinite right side or a zero on the left returns the left
    // number, so 5 against infinity stays 5.
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0)
      result = LibNaN();
    else if (std::isinf(r) || l == 0)
      result = RValue_Real(l);
    else
      result = RValue_Real(std::fmod(l, r));
    guard.release();
    return FinishLib(word, sp, o, result);
  }
  return TypedBinary(word, sp, ctx, kMod, false, ModTyped);
}

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  // For the bit and shift operators every mode other than 0 is a library mode, unlike the
  // arithmetic ones, which test for particular modes.
  if (VM_Mode(word) != 0)
    return LibBits(word, sp, "could not find variable before '&'", "could not find variable after '&'",
                   "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number",
                   [](int32_t a, int32_t b) { return a & b; });
  return TypedBinary(word, sp, ctx, kAnd, false, BitTyped<0>);
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) != 0)
    return LibBits(word, sp, "could not find variable before '|'", "could not find variable after '|'",
                   "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number",
                   [](int32_t a, int32_t b) { return a | b; });
  return TypedBinary(word, sp, ctx, kOr, false, BitTyped<1>);
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) != 0)
    return LibBits(word, sp, "could not find variable before '^'", "could not find variable after '^'",
                   "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number",
                   [](int32_t a, int32_t b) { return a ^ b; });
  return TypedBinary(word, sp, ctx, kXor, false, BitTyped<2>);
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) != 0)
    return LibBits(word, sp, "could not find variable before '<<'", "could not find variable after '<<'",
                   "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number",
                   [](int32_t a, int32_t b) {
                     // Shifted as unsigned, so that bits moving into or past the sign position
                     // wrap instead of overflowing. The count is taken modulo 32.
                     return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
                   });
  return TypedBinary(word, sp, ctx, kShl, false, ShiftTyped<false>);
}

uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  if (VM_Mode(word) != 0) {
    LibOperands o = ReadLib(word, sp);
  EntryGuard guard(sp, word);
    CheckSet(o, "could not find variable before '>>'", "could not find variable after '>>'");
    double result;
    // The same bit that marks the typed shift picks the unsigned library shift here: -8 becomes
    // 4294967288 and gives 2147483644 when shifted by 1. Without the bit the result is -4.
    if (word & 0x8000u) {
      uint32_t l = LibUint32(&o.left, "DoShr - could not convert lhs expr to a number");
      uint32_t r = LibUint32(&o.right, "DoShr - could not convert rhs expr to a number");
      result = static_cast<double>(l >> (r & 31));
    } else {
      int32_t l = LibInt32(&o.left, "DoShr - could not convert lhs expr to a number");
      uint32_t r = LibUint32(&o.right, "DoShr - could not convert rhs expr to a number");
      result = static_cast<double>(l >> (r & 31));
    }
    guard.release();
    return FinishLib(word, sp, o, RValue_Real(result));
  }
  return TypedBinary(word, sp, ctx, kShr, false, ShiftTyped<true>);
}

// ---- one-operand handlers ------------------------------------------------------------------

namespace {
// The operand of neg and not is the handler's own: an error that leaves the handler early (a
// throw, or a stop of the run) releases it, since nothing else will.
struct UnaryGuard {
  uint8_t* sp;
  int type;
  bool armed = true;
  UnaryGuard(uint8_t* p, int t) : sp(p), type(t) {}
  void release() {
    // After done() or an earlier release this does nothing, so the destructor can't touch the
    // result that now lies in the slot.
    if (!armed) return;
    armed = false;
    ReleaseEntry(sp, type);
    // The slot is left holding something that owns nothing, so a later release of the same slot
    // finds no stale reference.
    if (type == VMT_VAR) WrV(sp, RValue_Undefined());
    if (type == VMT_STRING) Wr<CountedString*>(sp, nullptr);
  }
  // The handler has taken over the operand (released it or kept it as its result).
  void done() { armed = false; }
  ~UnaryGuard() { release(); }
  UnaryGuard(const UnaryGuard&) = delete;
  UnaryGuard& operator=(const UnaryGuard&) = delete;
};
// Parses a string operand of neg and not; a failed parse reports and gives 0.
double ParseUnary(BytecodeContext* ctx, const char* text, const char* err) {
  // A failed parse raises two errors, the general one and the handler's own, and the caller goes
  // on with 0 if both return.
  char* end = nullptr;
  double d = std::strtod(text, &end);
  if (end == text) {
    Runtime_FatalError("unable to convert string \"%s\" to float", text);
    VM_Error(ctx, "%s", err);
    return 0;
  }
  return d;
}
}  // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int mode = VM_Mode(word);
  const int t = VM_Type1(word);
  // Covers each early way out, including the error cases below that return sp: the operand is
  // released and undefined is left in a value slot.
  UnaryGuard guard(sp, t);
  if (mode == 1 || mode == 2) {
    RValue v;
    ReadEntryValue(&v, t, sp);
    if (v.Kind() == VALUE_UNSET)
      ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
    double d = LibNumber(&v, "Unary - could not convert expr to a number");
    // Mode 1 negates; mode 2 gives back the converted number with its sign unchanged.
    RValue result = mode == 2 ? RValue_Real(d) : (std::isnan(d) ? LibNaN() : RValue_Real(-d));
    const int s = StackEntrySize(t);
    guard.release();
    // The value result can be larger than the operand: a 4-byte int32 entry puts the result 12
    // bytes below sp. Room is asked for before writing, and the returned pointer is the one to
    // use.
    uint8_t* out = EnsureRoom(sp + s - 16, ctx, 0);
    WrV(out, result);
    return out;
  }
  const char* strErr = "DoNeg :: Execution Engine - Cannot operate on string type";
  switch (t) {
    // Plain numbers are changed in their own slot, so neither the type nor the stack pointer
    // changes.
    case VMT_DOUBLE:
      Wr<double>(sp, -Rd<double>(sp));
      return sp;
    case VMT_FLOAT:
      Wr<float>(sp, -Rd<float>(sp));
      return sp;
    case VMT_INT:
    case VMT_BOOL:
      // Negated as an unsigned number, so -2147483648 wraps to itself instead of overflowing.
      Wr<int32_t>(sp, static_cast<int32_t>(0u - static_cast<uint32_t>(Rd<int32_t>(sp))));
      return sp;
    case VMT_LONG:
      Wr<int64_t>(sp, static_cast<int64_t>(0ull - static_cast<uint64_t>(Rd<int64_t>(sp))));
      return sp;
    case VMT_STRING: {
      CountedString* s = Rd<CountedString*>(sp);
      double d = ParseUnary(ctx, TextOf(s), strErr);
      // The release stores a null pointer in the slot, so it has to come before the result is
      // written across the same bytes.
      guard.release();
      // The 8-byte string entry is replaced by a 16-byte value, so the result starts 8 bytes lower
      // and the entry's type changes from string to value.
      uint8_t* out = sp - 8;
      WrV(out, RValue_Real(-d));
      return out;
    }
    case VMT_VAR: {
      RValue v = RdV(sp);
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          v.real = -v.real;
          break;
        case VALUE_INT32:
          v.i32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v.i32));
          break;
        case VALUE_INT64:
          v.i64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(v.i64));
          break;
        case VALUE_STRING: {
          double d = ParseUnary(ctx, TextOf(v.str), strErr);
          // The string is let go only after it has been parsed, since its text is read from it
          // directly.
          guard.release();
          v = RValue_Real(-d);
          break;
        }
        case VALUE_ARRAY:
          // If the error returns, the guard's destructor releases the array and the slot is left
          // holding undefined.
          VM_Error(ctx, "DoNeg :1: illegal array use");
          return sp;
        case VALUE_PTR:
          VM_Error(ctx, "DoNeg :1: illegal pointer use");
          return sp;
        case VALUE_UNDEFINED:
          VM_Error(ctx, "DoNeg :1: undefined value");
          return sp;
        default:
          VM_Error(ctx, "DoNeg :1: Malformed variable");
          return sp;
      }
      // The result now goes into the operand's own slot. Without this call the destructor would
      // release it and replace it with undefined.
      guard.done();
      WrV(sp, v);
      return sp;
    }
    default:
      return sp;
  }
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int mode = VM_Mode(word);
  const int t = VM_Type1(word);
  UnaryGuard guard(sp, t);
  if (mode == 1 || mode == 2) {
    RValue v;
    ReadEntryValue(&v, t, sp);
    const int s = StackEntrySize(t);
    if (mode == 1) {
      if (v.Kind() == VALUE_UNSET) ThrowReferenceError("could not find lhs variable in logical not");
      bool b = JS_ToBoolean(&v);
      guard.release();
      // Logical not gives a bare 4-byte bool that ends where the operand ended, whatever the
      // operand's size was. Mode 2 below gives a value instead.
      uint8_t* out = sp + s - 4;
      Wr<int32_t>(out, b ? 0 : 1);
      return out;
    }
    if (v.Kind() == VALUE_UNSET) ThrowReferenceError("could not find lhs variable in binary not");
    int32_t i = LibInt32(&v, "Unary ~ could not convert expr to a number");
    guard.release();
    uint8_t* out = EnsureRoom(sp + s - 16, ctx, 0);
    // The operand is converted to int32 first, so the complement of 5 is -6, stored as a real.
    WrV(out, RValue_Real(static_cast<double>(~i)));
    return out;
  }
  const char* strErr = "DoNot :: Execution Engine - Cannot operate on string type";
  switch (t) {
    case VMT_DOUBLE:
      // The complement works on the whole part: 5.7 is cut to 5 and gives -6. Doubles go through
      // int64, floats through int32.
      Wr<double>(sp, static_cast<double>(~TruncI64(Rd<double>(sp))));
      return sp;
    case VMT_FLOAT:
      Wr<float>(sp, static_cast<float>(~TruncI32(Rd<float>(sp))));
      return sp;
    case VMT_INT:
      Wr<int32_t>(sp, ~Rd<int32_t>(sp));
      return sp;
    case VMT_BOOL:
      // A plain bool entry is flipped logically, not bit by bit, so that it stays 0 or 1.
      Wr<int32_t>(sp, Rd<int32_t>(sp) == 0 ? 1 : 0);
      return sp;
    case VMT_LONG:
      Wr<int64_t>(sp, ~Rd<int64_t>(sp));
      return sp;
    case VMT_STRING: {
      CountedString* s = Rd<CountedString*>(sp);
      double d = ParseUnary(ctx, TextOf(s), strErr);
      // As in DoNeg, the string is released before the larger value result is written over its
      // slot.
      guard.release();
      uint8_t* out = sp - 8;
      WrV(out, RValue_Real(static_cast<double>(~TruncI64(d))));
      return out;
    }
    case VMT_VAR: {
      RValue v = RdV(sp);
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          v.real = static_cast<double>(~TruncI64(v.real));
          break;
        case VALUE_INT32:
          v.i32 = ~v.i32;
          break;
        case VALUE_INT64:
          v.i64 = ~v.i64;
          break;
        case VALUE_STRING: {
          double d = ParseUnary(ctx, TextOf(v.str), strErr);
          guard.release();
          v = RValue_Real(static_cast<double>(~TruncI64(d)));
          break;
        }
        case VALUE_ARRAY:
          VM_Error(ctx, "DoNot :: illegal array use");
          return sp;
        default:
          VM_Error(ctx, "DoNot :: Malformed variable");
          return sp;
      }
      // Needed for the same reason as in DoNeg: the slot now holds the result.
      guard.done();
      WrV(sp, v);
      return sp;
    }
    default:
      return sp;
  }
}

// ---- comparison ----------------------------------------------------------------------------

namespace {

// An operand of the typed comparison. Unlike Operand, it keeps int32, int64 and bool together in
// l. The text is borrowed from the stack entry, so the comparison has to be finished before the
// guard releases it.
struct CmpOperand {
  int eff = E_V;
  double d = 0;
  float f = 0;
  int64_t l = 0;  // i, b and l
  const char* s = nullptr;
  bool isArray = false;
  bool malformed = false;
};

// Strings stay text here, because how they are parsed depends on the type of the other side, which
// TypedCompare knows.
CmpOperand ReadCmp(BytecodeContext* ctx, int type, const uint8_t* p, bool right) {
  CmpOperand o;
  switch (type) {
    case VMT_DOUBLE:
      o.eff = E_D;
      o.d = Rd<double>(p);
      break;
    case VMT_FLOAT:
      o.eff = E_F;
      o.f = Rd<float>(p);
      break;
    case VMT_INT:
      o.eff = E_I;
      o.l = Rd<int32_t>(p);
      break;
    case VMT_BOOL:
      o.eff = E_B;
      o.l = Rd<int32_t>(p);
      break;
    case VMT_LONG:
      o.eff = E_L;
      o.l = Rd<int64_t>(p);
      break;
    case VMT_STRING:
      o.eff = E_S;
      o.s = TextOf(Rd<CountedString*>(p));
      break;
    case VMT_VAR: {
      RValue v = RdV(p);
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          o.eff = E_D;
          o.d = v.real;
          break;
        case VALUE_STRING:
          o.eff = E_S;
          o.s = TextOf(v.str);
          break;
        case VALUE_ARRAY:
          // Arrays go on as E_I, and the flag lets TypedCompare check first whether the comparison
          // is allowed for them.
          o.isArray = true;
          [[fallthrough]];
        case VALUE_INT32:
        case VALUE_PTR:
        case VALUE_OBJECT:
          o.eff = E_I;
          o.l = v.i32;
          break;
        case VALUE_INT64:
          o.eff = E_L;
          o.l = v.i64;
          break;
        case VALUE_UNDEFINED:
          // Undefined has its own letter, so it is comparable only with another undefined; against
          // anything else the final branch decides.
          o.eff = E_U;
          o.l = v.i32;
          break;
        default:
          o.malformed = true;
          VM_Error(ctx, right ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
          break;
      }
      break;
    }
    default:
      break;
  }
  return o;
}

// The typed kinds are 1 less, 2 less or equal, 3 equal, 4 not equal, 5 greater or equal, 6
// greater. c is a three-way result like that of strcmp.
bool TestExact(int kind, int c) {
  switch (kind) {
    case 1:
      return c < 0;
    case 2:
      return c <= 0;
    case 3:
      return c == 0;
    case 4:
      return c != 0;
    case 5:
      return c >= 0;
    case 6:
      return c > 0;
    default:
      return false;
  }
}

// A text parsed for a comparison; with an equality kind a failure decides the result.
bool ParseCmpReal(const char* text, int kind, double* out, int* decided) {
  char* end = nullptr;
  double d = std::strtod(text, &end);
  if (end == text) {
    // Text that is no number is simply unequal to a number: against 0, "abc" gives false for equal
    // and true for not equal, with no error. The ordering kinds report it and go on with 0.
    if (kind == 3 || kind == 4) {
      *decided = kind == 4 ? 1 : 0;
      return false;
    }
    Runtime_FatalError("unable to convert string \"%s\" to float", text);
    d = 0;
  }
  *out = d;
  return true;
}
bool ParseCmpInt(const char* text, int kind, int64_t* out, int* decided) {
  char* end = nullptr;
  // Against an integer only the leading whole number is read, so "2.7" counts as 2 here, while
  // ParseCmpReal would read 2.7.
  long long v = std::strtoll(text, &end, 10);
  if (end == text) {
    if (kind == 3 || kind == 4) {
      *decided = kind == 4 ? 1 : 0;
      return false;
    }
    Runtime_FatalError("unable to convert string \"%s\" to int64", text);
    v = 0;
  }
  *out = v;
  return true;
}
bool ParseCmpBool(const char* text, int kind, int64_t* out, int* decided) {
  bool failed = false;
  bool b = RValue_ParseBool(text, !(kind == 3 || kind == 4), &failed);
  // Only the equality kinds are decided by a failure; for an ordering kind the parsed flag is used
  // as it comes back.
  if (failed && (kind == 3 || kind == 4)) {
    *decided = kind == 4 ? 1 : 0;
    return false;
  }
  *out = b ? 1 : 0;
  return true;
}

// The typed comparison: 1 true, 0 false.
int TypedCompare(BytecodeContext* ctx, int kind, const CmpOperand& l, const CmpOperand& r) {
  // Each branch below either returns at once or leaves a difference, left minus right, in d, which
  // is then tested against the kind with the tolerance.
  const double eps = Math_Epsilon;
  if (l.isArray || r.isArray) {
    // An array may be ordered only against another array or undefined, but it may be tested for
    // equality with anything.
    bool ok = (l.isArray && (r.isArray || r.eff == E_U)) || (r.isArray && (l.isArray || l.eff == E_U)) ||
              kind == 3 || kind == 4;
    if (!ok) {
      VM_Error(ctx, "illegal array use");
      return 0;
    }
  }
  // A malformed side has already been reported; it counts as unequal, so only "not equal" is true.
  if (l.malformed || r.malformed) return kind == 4 ? 1 : 0;
  const int le = l.eff, re = r.eff;
  int decided = -1;
  auto numeric = [](int e) { return e == E_I || e == E_L || e == E_B; };
  double d;
  if (le == E_D && re == E_D) {
    d = InfRule(l.d, r.d);
  } else if ((le == E_D && (re == E_I || re == E_L)) || ((le == E_I || le == E_L) && re == E_D)) {
    d = (le == E_D ? l.d : static_cast<double>(l.l)) - (re == E_D ? r.d : static_cast<double>(r.l));
  } else if ((le == E_D && re == E_B) || (le == E_B && re == E_D)) {
    double x = (le == E_D ? l.d : static_cast<double>(l.l)) - (re == E_D ? r.d : static_cast<double>(r.l));
    // With a bool the difference is cut to a whole number: 1.9 against true gives 0.9, which
    // becomes 0.
    d = static_cast<double>(TruncI32(x));
  } else if (numeric(le) && numeric(re)) {
    // Integers and bools are subtracted as 64-bit numbers that wrap, so the subtraction itself
    // can't overflow; only the difference is turned into a double.
    d = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(l.l) - static_cast<uint64_t>(r.l)));
  } else if (le == E_D && re == E_S) {
    double x;
    // When the text decides the result by itself, the helper has set decided and there is no
    // difference to compute.
    if (!ParseCmpReal(r.s, kind, &x, &decided)) return decided;
    d = InfRule(l.d, x);
  } else if (le == E_S && re == E_D) {
    double x;
    if (!ParseCmpReal(l.s, kind, &x, &decided)) return decided;
    d = InfRule(x, r.d);
  } else if (le == E_F && re == E_S) {
    double x;
    if (!ParseCmpReal(r.s, kind, &x, &decided)) return decided;
    d = l.f - x;
  } else if (le == E_S && re == E_F) {
    double x;
    if (!ParseCmpReal(l.s, kind, &x, &decided)) return decided;
    d = x - r.f;
  } else if ((le == E_I || le == E_L) && re == E_S) {
    int64_t x;
    if (!ParseCmpInt(r.s, kind, &x, &decided)) return decided;
    d = static_cast<double>(l.l - x);
  } else if (le == E_S && (re == E_I || re == E_L)) {
    int64_t x;
    if (!ParseCmpInt(l.s, kind, &x, &decided)) return decided;
    d = static_cast<double>(x - r.l);
  } else if (le == E_B && re == E_S) {
    int64_t x;
    if (!ParseCmpBool(r.s, kind, &x, &decided)) return decided;
    d = static_cast<double>(l.l - x);
  } else if (le == E_S && re == E_B) {
    int64_t x;
    if (!ParseCmpBool(l.s, kind, &x, &decided)) return decided;
    d = static_cast<double>(x - r.l);
  } else if (le == E_S && re == E_S) {
    // Two strings are compared byte by byte and never parsed, so "10" sorts before "9". The
    // tolerance plays no part here.
    int c = std::strcmp(l.s, r.s);
    return TestExact(kind, c) ? 1 : 0;
  } else if (le == E_U && re == E_U) {
    d = static_cast<double>(static_cast<int32_t>(l.l) - static_cast<int64_t>(static_cast<int32_t>(r.l)));
  } else {
    // Pairs without a branch, such as a float against a double, count as unequal: true for "not
    // equal" and false for the rest.
    return kind == 4 ? 1 : 0;
  }
  return TestDiff(kind, d, eps) ? 1 : 0;
}

}  // namespace

// The mode field holds the kind of comparison here: up to 6 typed, 7 to 10 library ordering, 11
// the in operator, 12 and 13 loose equality, and the rest strict equality.
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, BytecodeContext* ctx) {
  const int kind = VM_Mode(word);
  const int t1 = VM_Type1(word), t2 = VM_Type2(word);
  const int s1 = StackEntrySize(t1), s2 = StackEntrySize(t2);
  int result = 0;
  EntryGuard guard(sp, word);
  if (kind <= 6) {
    CmpOperand r = ReadCmp(ctx, t1, sp, true);
    CmpOperand l = ReadCmp(ctx, t2, sp + s1, false);
    result = kind == 0 ? (Rd<int32_t>(sp + s1 + s2 - 4) != 0 ? 1 : 0) : TypedCompare(ctx, kind, l, r);
  } else {
    RValue right, left;
    ReadEntryValue(&right, t1, sp);
    ReadEntryValue(&left, t2, sp + s1);
    if (kind <= 10) {
      if (left.Kind() == VALUE_UNSET || right.Kind() == VALUE_UNSET)
        ThrowReferenceError("could not find lhs variable on assignment");
      RValue r = RValue_Unset();
      // One comparison serves four kinds. Kinds 7 and 10 compare left with right, 8 and 9 swap the
      // two sides; the last argument records whether the left operand comes first.
      int st = (kind == 7 || kind == 10) ? JS_Compare(&r, &left, &right, true) : JS_Compare(&r, &right, &left, false);
      if (st == 0) {
        // Kinds 9 and 10 take the opposite of the comparison's answer. An undefined answer makes
        // all four false, which is why it is tested apart and not simply negated.
        bool undef = r.Kind() == VALUE_UNDEFINED;
        double v = RValue_ToReal(&r);
        if (kind == 7 || kind == 8)
          result = (!undef && v != 0) ? 1 : 0;
        else
          result = (!undef && v != 1) ? 1 : 0;
      }
      RValue_Release(&r);
    } else if (kind == 11) {
      if (left.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable before 'in'");
      if (right.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable after 'in'");
      // The right side has to be a real object; the left side is turned into a property name.
      if (right.Kind() != VALUE_OBJECT || right.obj == nullptr)
        ThrowTypeError("right-hand side of in operator must be an object");
      RValue name = RValue_Unset();
      if (JS_ToString(&name, &left) == 1) ThrowTypeError("could not convert left-hand side of in operator to a string");
      RValue found = RValue_Unset();
      JS_GetProperty(right.obj, &found, RValue_StringText(&name));
      // A property that exists but holds undefined counts as found; only unset means that it isn't
      // there.
      result = found.Kind() != VALUE_UNSET ? 1 : 0;
      RValue_Release(&found);
      RValue_Release(&name);
    } else if (kind <= 13) {
      if (left.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable before comparison");
      if (right.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable after comparison");
      RValue out = RValue_Unset();
      if (JS_Equals(&out, &left, &right) == 0) {
        bool eq = RValue_ToReal(&out) != 0;
        // Kind 12 asks for equal and 13 for not equal. If the comparison itself fails, result
        // stays 0 for both.
        result = (kind == 12) == eq ? 1 : 0;
      }
      RValue_Release(&out);
    } else {
      if (left.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable before '==='/'!=='");
      if (right.Kind() == VALUE_UNSET) ThrowReferenceError("could not find variable after '==='/'!=='");
      bool eq = JS_StrictEquals(&left, &right);
      // Kind 14 asks for strictly equal; the kinds above it take the opposite.
      result = (kind == 14) == eq ? 1 : 0;
    }
  }
  guard.release();
  // The result is a bare 4-byte bool in every mode, placed where the left operand ended.
  uint8_t* out = sp + s1 + s2 - 4;
  Wr<int32_t>(out, result);
  return out;
}

// Tells which stack type a handler leaves, without running the handler. It has to be kept in step
// with the handlers above: -1 means there is no answer for the pair, and -2 is for an unsuitable
// operand type of neg or not.
int VM_ArithResultType(uint32_t word) {
  const int index = VM_HandlerIndex(word), mode = VM_Mode(word), t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (index == 21) return VMT_BOOL;
  if (index == 17 || index == 18) {
    // Only the logical not, index 18 in mode 1, leaves a bool; the other library forms leave a
    // value.
    if (mode == 1 || mode == 2) return index == 18 && mode == 1 ? VMT_BOOL : VMT_VAR;
    if (t1 <= VMT_BOOL) return t1;
    // Negating a string gives a value, because the handler replaces the string entry with a real
    // in a value.
    if (t1 == VMT_STRING || t1 == VMT_VAR) return VMT_VAR;
    return -2;
  }
  bool lib;
  TypedOp op;
  bool keepStrings = false;
  // The indexes, library modes and keepStrings flags repeat what the handlers pass on, so a change
  // in a handler has to be made here as well.
  switch (index) {
    case 8: lib = mode == 1; op = MulTyped; keepStrings = true; break;
    case 9: lib = mode == 1; op = DivTyped; break;
    case 10: lib = false; op = RemTyped; break;
    case 11: lib = mode == 1; op = ModTyped; break;
    case 12: lib = mode == 1 || mode == 2; op = AddTyped; keepStrings = true; break;
    case 13: lib = mode == 1; op = SubTyped; break;
    case 14: lib = mode != 0; op = BitTyped<0>; break;
    case 15: lib = mode != 0; op = BitTyped<1>; break;
    case 16: lib = mode != 0; op = BitTyped<2>; break;
    case 19: lib = mode != 0; op = ShiftTyped<false>; break;
    case 20: lib = mode != 0; op = ShiftTyped<true>; break;
    default: return -1;
  }
  if (lib) return VMT_VAR;
  if (t1 > VMT_STRING || t2 > VMT_STRING) return -1;
  // With a value on either side, TypedBinary writes a value whatever the operation returns, so
  // there is nothing to try out.
  if (t1 == VMT_VAR || t2 == VMT_VAR) return VMT_VAR;
  // Two typed entries: the tables' answer for operands of those types (ones, so nothing divides
  // by zero; a string is the text "0", or the number it parses to).
  CountedString* zero = RValue_StringCopy("0");
  auto operand = [keepStrings, zero](int t) {
    Operand o;
    switch (t) {
      case VMT_DOUBLE: o.eff = E_D; o.d = 1; break;
      case VMT_FLOAT: o.eff = E_F; o.f = 1; break;
      case VMT_INT: o.eff = E_I; o.i = 1; break;
      case VMT_LONG: o.eff = E_L; o.l = 1; break;
      case VMT_BOOL: o.eff = E_B; o.i = 1; break;
      default:
        if (keepStrings) {
          // The text parses as a number, so trying the sum of a number and a string raises no
          // conversion error.
          o.eff = E_S;
          o.s = zero;
        } else {
          o.eff = E_D;
          o.d = 1;
        }
        break;
    }
    return o;
  };
  Result r;
  try {
    // The operation itself is run on sample operands, so the answer comes from the same table the
    // handler uses. Type 2 is the left operand and type 1 the right, as on the stack.
    r = op(nullptr, operand(t2), operand(t1), word);
  } catch (...) {
    // An operation that throws counts as one without a result and gives -1.
    r = Result{};
  }
  RValue_StringRelease(zero);
  // A sample join or repeat makes a real string, which is owned here and has to be released along
  // with the sample operand.
  if (r.t == RT_S && r.s != nullptr) RValue_StringRelease(r.s);
  switch (r.t) {
    case RT_D: return VMT_DOUBLE;
    case RT_I: return VMT_INT;
    case RT_L: return VMT_LONG;
    case RT_B: return VMT_BOOL;
    case RT_S: return VMT_STRING;
    default: return -1;
  }
}

}  // namespace vm

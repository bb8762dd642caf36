/*
 * Pins down how an RValue turns into text, bools, numbers and pointers, how built-in arguments are
 * read, and what copying and releasing do to the things a cell refers to. Most conversion cases
 * sit in tables and run through ScriptErrorOf, which turns a raised script error into its message,
 * or under SuppressErrors, where the same call returns a fallback value instead. Strings made with
 * Str belong to the test, which releases them by hand at its end. Arrays are different: releasing
 * their cells does not free them, and the fixture's teardown finds them in the object registry.
 */
#include <atomic>
#include <clocale>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "core/object_library_hooks.h"
#include "value_test_util.h"

namespace {

using ValueOps = ValueTest;

// A cell of a kind with an empty text form and no bool conversion, used in the tables as an
// example of a kind the converters have no rule for.
RValue Vec3() {
  return RValue_OfKind(VALUE_VEC3);
}

// ---- text form ----------------------------------------------------------------------------------

TEST_F(ValueOps, TextFormOfScalars) {
  // Whole numbers print without decimals and others with exactly two, so 2.5 gives "2.50" and 1/3
  // gives "0.33". 1e20 is whole but too large for a 64-bit integer, and it keeps the ".00".
  // Negative zero loses its sign, pointers are padded to 16 upper-case hex digits, and a null
  // object prints "null" while the null kind prints nothing.
  struct Case {
    RValue value;
    const char* text;
  } cases[] = {
      {RValue_Real(3), "3"},
      {RValue_Real(3.25), "3.25"},
      {RValue_Real(1.0 / 3.0), "0.33"},
      {RValue_Real(-0.0), "0"},
      {RValue_Real(std::nan("")), "NaN"},
      {RValue_Real(2.5), "2.50"},
      {RValue_Real(-7), "-7"},
      {RValue_Real(1e20), "100000000000000000000.00"},
      {RValue_Real(std::numeric_limits<double>::infinity()), "inf"},
      {RValue_Bool(true), "1"},
      {RValue_Bool(false), "0"},
      {RValue_Int32(-12), "-12"},
      {RValue_Int64(1234567890123LL), "1234567890123"},
      {RValue_Undefined(), "undefined"},
      {RValue_Pointer(reinterpret_cast<void*>(0xABCDEFull)), "0000000000ABCDEF"},
      {RValue_Object(nullptr), "null"},
      {RValue_Null(), ""},
      {Vec3(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.value), c.text) << c.text;
}

TEST_F(ValueOps, TextFormIgnoresProcessLocale) {
  // Passing nullptr only queries the locale. The result is copied into a string because a later
  // setlocale call may overwrite the buffer it points to.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The second locale is tried only if the first is refused. When both fail the process locale is
  // unchanged, so the skip has nothing to restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(TextOf(RValue_Real(3.25)), "3.25");
  double d = 0;
  EXPECT_TRUE(RValue_TextToReal("1.5", &d));
  EXPECT_EQ(d, 1.5);
  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached
  // and later tests do not inherit the decimal comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(ValueOps, TextFormOfStringsQuotesOnlyInsideContainers) {
  RValue s = Str("ab");
  EXPECT_EQ(TextOf(s), "ab");
  RValue inner = ArrayOf({RValue_Real(2)});
  // ArrayOf copies its items, so s and inner keep their own references and still have to be
  // released below.
  RValue outer = ArrayOf({RValue_Real(1), s, inner});
  EXPECT_EQ(TextOf(outer), "[ 1,\"ab\",[ 2 ] ]");
  RValue empty = ArrayOf({});
  // The opening "[ " and the closing " ]" each bring their own space, which leaves two spaces
  // between the brackets when there are no elements.
  EXPECT_EQ(TextOf(empty), "[  ]");
  RValue_Release(&s);
  RValue_Release(&inner);
  RValue_Release(&outer);
  RValue_Release(&empty);
}

TEST_F(ValueOps, TextFormGuardsRecursionButRepeatsSiblings) {
  // [1, itself]
  RValue self = ArrayOf({RValue_Real(1)});
  // Element 1 now refers to the array that contains it. Releasing self does not undo that loop;
  // teardown does, by releasing the cells of all new arrays before freeing any of them.
  RValue_ArraySetElement(&self, &self, nullptr, 1);
  EXPECT_EQ(TextOf(self), "[ 1,\"Warning: recursive array found\" ]");

  // The same inner array twice side by side is written in full both times.
  RValue inner = ArrayOf({RValue_Real(2)});
  // The guard may only object to an array that is still being written further up, not to one
  // already finished, or the second [ 2 ] would become a warning.
  RValue twice = ArrayOf({inner, inner});
  EXPECT_EQ(TextOf(twice), "[ [ 2 ],[ 2 ] ]");

  // A = [1, 2, B], B = [A]: the repeat is found one level down, as the third element.
  RValue a = ArrayOf({RValue_Real(1), RValue_Real(2)});
  // b refers to the same array as a, not to a snapshot of it, so the element added to a on the
  // next line closes the loop through b.
  RValue b = ArrayOf({a});
  RValue_ArraySetElement(&a, &b, nullptr, 2);
  EXPECT_EQ(TextOf(a), "[ 1,2,[ \"Warning: recursive array found\" ] ]");
  // And again: the guard left no stale stamps behind.
  EXPECT_EQ(TextOf(a), "[ 1,2,[ \"Warning: recursive array found\" ] ]");
  EXPECT_EQ(TextOf(twice), "[ [ 2 ],[ 2 ] ]");

  for (RValue* v : {&self, &inner, &twice, &a, &b}) RValue_Release(v);
}

TEST_F(ValueOps, TextFormOfUnsetRaises) {
  RValue u = RValue_Unset();
  EXPECT_EQ(ScriptErrorOf([&] { TextOf(u); }), "STRING argument is unset");
}

TEST_F(ValueOps, KindNames) {
  struct Case {
    uint32_t kind;
    const char* name;
  } cases[] = {{VALUE_REAL, "number"},   {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},
               {VALUE_PTR, "ptr"},       {VALUE_VEC3, "vec3"},     {VALUE_UNDEFINED, "undefined"},
               {VALUE_OBJECT, "struct"}, {VALUE_INT32, "int32"},   {VALUE_VEC4, "vec4"},
               {VALUE_VEC44, "vec44"},   {VALUE_INT64, "int64"},   {VALUE_ACCESSOR, "accessor"},
               {VALUE_NULL, "null"},     {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"},
               {VALUE_UNSET, "unknown"}, {15, "unknown"}};
  for (const Case& c : cases) {
    // Only the kind is set here, with no object or string behind it, so the name has to come from
    // the kind number alone. Numbers without a name, such as 15, give "unknown".
    const RValue v = RValue_OfKind(c.kind);
    EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
  }
  // Container flag bits in the high byte do not change the kind.
  const RValue flagged = RValue_OfKind(VALUE_INT32 | 0x01000000u);
  // The name lookup has to mask the high byte, otherwise a flagged int32 would fall through to
  // "unknown".
  EXPECT_STREQ(RValue_KindName(&flagged), "int32");
}

// ---- conversions --------------------------------------------------------------------------------

struct BoolCase {
  RValue value;
  bool expected;
  const char* error;  // "" when none
};

TEST_F(ValueOps, ToBool) {
  RValue yes = Str("yes"), upper = Str("TRUE"), falseText = Str("False"), num = Str("0.75");
  // A string cell without a record counts as false and raises nothing, unlike text that cannot be
  // parsed, such as "yes".
  RValue nullText = RValue_OfKind(VALUE_STRING);  // null record
  // A number is true only above 0.5: 0.6 passes and 0.5 does not. Numeric text follows the number
  // rule, so "0.75" is true, and the words true and false are matched in either case.
  BoolCase cases[] = {
      {RValue_Real(0.6), true, ""},
      {RValue_Real(0.5), false, ""},
      {RValue_Bool(true), true, ""},
      {upper, true, ""},
      {falseText, false, ""},
      {num, true, ""},
      {nullText, false, ""},
      {RValue_Int32(1), true, ""},
      {RValue_Int64(0), false, ""},
      {RValue_Undefined(), false, ""},
      {yes, false, "unable to convert string \"yes\" to bool"},
      {RValue_Pointer(nullptr), false, "bool argument is ptr"},
      {RValue_Unset(), false, "bool argument is unset"},
      {Vec3(), false, "bool argument incorrect type 4"},
  };
  for (const BoolCase& c : cases) {
    // Every case runs twice, because ScriptErrorOf drops the return value. This pass checks the
    // message, and the pass under SuppressErrors checks the value returned and whether an error
    // was flagged.
    EXPECT_EQ(ScriptErrorOf([&] { RValue_ToBool(&c.value); }), c.error) << TextOf(c.value);
    SuppressErrors quiet;
    EXPECT_EQ(RValue_ToBool(&c.value), c.expected) << c.error;
    EXPECT_EQ(quiet.pending(), *c.error != '\0');
  }
  RValue arr = ArrayOf({});
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToBool(&arr); }), "bool argument is array");
  for (RValue* v : {&yes, &upper, &falseText, &num, &arr}) RValue_Release(v);
}

TEST_F(ValueOps, ToInt32) {
  RValue digits = Str("42abc"), letters = Str("abc"), big = Str("99999999999"), blank = Str("  -17");
  struct Case {
    RValue value;
    int32_t expected;
    const char* error;
  } cases[] = {
      {RValue_Real(3.9), 3, ""},
      {RValue_Real(-3.9), -3, ""},
      {RValue_Real(1e10), INT32_MIN, ""},
      {RValue_Real(std::nan("")), INT32_MIN, ""},
      {RValue_Int64(0x100000005LL), 5, ""},
      {digits, 42, ""},
      {big, INT32_MAX, ""},
      {blank, -17, ""},
      {letters, 0, "unable to convert string \"abc\" to integer"},
      {RValue_Undefined(), 0, "I32 argument is undefined"},
      {RValue_Unset(), 0, "I32 argument is unset"},
      {RValue_Null(), 0, "I32 argument incorrect type 12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptErrorOf([&] { RValue_ToInt32(&c.value); }), c.error);
    SuppressErrors quiet;
    EXPECT_EQ(RValue_ToInt32(&c.value), c.expected) << TextOf(c.value);
  }
  for (RValue* v : {&digits, &letters, &big, &blank}) RValue_Release(v);
}

TEST_F(ValueOps, ToRealInt64AndPointer) {
  // The reals and integers are read from the front of the text, so "2.5e1x" is 25. Pointers are
  // read as hex without needing a prefix, so "ff" is 0xff.
  RValue num = Str("2.5e1x"), bad = Str("x"), hex = Str("ff"), huge = Str("99999999999999999999");
  RValue arr = ArrayOf({});
  EXPECT_EQ(RValue_ToReal(&num), 25.0);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToReal(&bad); }), "unable to convert string \"x\" to number");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToReal(&arr); }), "REAL argument is array");
  // The label in the message varies with the failure: an array is reported as INT64, while
  // undefined, a few lines down, is reported as I64.
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToInt64(&arr); }), "INT64 argument is array");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToInt64(&bad); }), "unable to convert string \"x\" to int64");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToPointer(&arr); }), "PTR argument is array");
  const RValue undef = RValue_Undefined();
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToReal(&undef); }), "REAL argument is undefined");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToInt64(&undef); }), "I64 argument is undefined");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ToPointer(&undef); }), "PTR argument is undefined");
  EXPECT_EQ(RValue_ToInt64(&huge), INT64_MAX);
  EXPECT_EQ(RValue_ToPointer(&hex), reinterpret_cast<void*>(0xff));
  const RValue neg = RValue_Int32(-2);
  EXPECT_EQ(RValue_ToInt64(&neg), -2);
  // The 32-bit value is sign-extended to pointer width, so -2 becomes an address with all the
  // upper bits set, not 0xFFFFFFFE.
  EXPECT_EQ(RValue_ToPointer(&neg), reinterpret_cast<void*>(intptr_t(-2)));
  const RValue p = RValue_Pointer(reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(RValue_ToReal(&p), double(0x1234));
  for (RValue* v : {&num, &bad, &hex, &huge, &arr}) RValue_Release(v);
}

// ---- argument getters ---------------------------------------------------------------------------

TEST_F(ValueOps, ArgumentGettersAcceptAndReject) {
  // The getters take the name at the front of their messages from CurrentBuiltin, which this sets
  // until the end of the test.
  ScopedBuiltin running("test_builtin");
  // The getters take a zero-based index into this array but report a one-based position, so a
  // failure at index 0 reads "argument 1".
  RValue args[] = {Str("abc"),        Str("-5"),       Str("12"),
                   RValue_Bool(true), RValue_Real(-1), RValue_Real(4294967295.0),
                   Str("5abc"),       RValue_Real(3.5)};
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgInt32(args, 0); }),
            "test_builtin argument 1 incorrect type (string) expecting a Number (VXGI32)");
  // RValue_ArgReal refuses "-5" as the wrong type, although RValue_ArgFloat below reads the same
  // cell as -5 and RValue_ArgReal itself accepts "12".
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgReal(args, 1); }),
            "test_builtin argument 2 incorrect type (string) expecting a Number (DUZA)");
  EXPECT_EQ(RValue_ArgFloat(args, 1), -5.0f);
  EXPECT_EQ(RValue_ArgReal(args, 2), 12.0);
  EXPECT_EQ(RValue_ArgInt64(args, 2), 12);
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgNumberOrPointer(args, 3); }),
            "test_builtin argument 4 incorrect type (bool) expecting a Number or Pointer");
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgBool(args, 0); }),
            "test_builtin argument 1 incorrect type (string) expecting a Boolean (VXGB)");
  // "5abc" gets past the type check that stops "abc" and then fails as a whole, so the message
  // differs. RValue_ToInt32 is more lenient and would take the leading digits.
  EXPECT_EQ(
      ScriptErrorOf([&] { RValue_ArgInt32(args, 6); }),
      "test_builtin argument 7 unable to convert to integer from provided string (5abc), result is nan");
  // -1 wraps around to 0xFFFFFFFF, and 4294967295.0, which is too large for an int32, has to give
  // the same bits without being clamped.
  EXPECT_EQ(RValue_ArgUInt32(args, 4), 0xFFFFFFFFu);
  EXPECT_EQ(RValue_ArgUInt32(args, 5), 0xFFFFFFFFu);
  EXPECT_EQ(RValue_ArgInt32(args, 3), 1);
  EXPECT_STREQ(RValue_ArgString(args, 0), "abc");
  EXPECT_STREQ(RValue_ArgString(args, 7), "3.50");
  {
    SuppressErrors quiet;
    // With errors suppressed, each getter returns its own fallback: -1 for a number or pointer, 0
    // for an int32 and false for a bool.
    EXPECT_EQ(RValue_ArgNumberOrPointer(args, 3), -1);
    EXPECT_EQ(RValue_ArgInt32(args, 0), 0);
    EXPECT_FALSE(RValue_ArgBool(args, 0));
    EXPECT_TRUE(quiet.pending());
  }
  const RValue undef[] = {RValue_Undefined()};
  // Undefined reads as false without an error, whereas RValue_ArgString refuses it and, when
  // suppressed, returns an empty string that callers can read, not a null pointer.
  EXPECT_FALSE(RValue_ArgBool(undef, 0));
  EXPECT_EQ(ScriptErrorOf([&] { RValue_ArgString(undef, 0); }),
            "test_builtin argument 1 incorrect type (undefined) expecting a String (VXGS)");
  {
    SuppressErrors quiet;
    EXPECT_STREQ(RValue_ArgString(undef, 0), "");
  }
  for (RValue& v : args) RValue_Release(&v);
}

TEST_F(ValueOps, ArgBoolTreatsNaNBoolAsTrue) {
  const RValue args[] = {RValue_Bool(false), RValue_Real(0.5), RValue_Int32(2)};
  RValue nanBool = args[0];
  // The kind stays bool and only the payload becomes NaN. NaN fails every ordered comparison, so a
  // plain test for above 0.5 would answer false here.
  nanBool.real = std::nan("");
  EXPECT_TRUE(RValue_ArgBool(&nanBool, 0));
  EXPECT_FALSE(RValue_ArgBool(args, 1));
  EXPECT_TRUE(RValue_ArgBool(args, 2));
}

TEST_F(ValueOps, ArgStringTextsSurviveUntilScratchReset) {
  const RValue args[] = {RValue_Real(1), RValue_Int32(2)};
  const char* a = RValue_ArgString(args, 0);
  const char* b = RValue_ArgString(args, 1);
  // The earlier pointers must stay valid while the scratch storage grows, so growth may add blocks
  // but must not move existing text. The storage is given back by RValue_ScratchReset in teardown.
  for (int i = 0; i < 5000; ++i) RValue_ArgString(args, 1);  // spills into further blocks
  EXPECT_STREQ(a, "1");
  EXPECT_STREQ(b, "2");
}

// ---- storage rules ------------------------------------------------------------------------------

TEST_F(ValueOps, StringReferencesAreSharedAndFreedWithTheLast) {
  RValue a = Str("shared");
  RValue b;
  RValueOp_CopyInit(&b, &a);
  // Comparing the pointers shows that the copy shares the record and does not duplicate the text.
  // The holder count goes from 1 to 2, then back to 1 once a is released.
  EXPECT_EQ(a.str, b.str);
  EXPECT_EQ(RValue_StringHolders(a.str), 2);
  RValue_Release(&a);
  // Release also resets the cell to undefined with a zero payload, so no stale record pointer
  // stays behind.
  EXPECT_EQ(a.kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(a.i64, 0);
  EXPECT_STREQ(RValue_StringText(&b), "shared");
  EXPECT_EQ(RValue_StringHolders(b.str), 1);
  RValue_Release(&b);  // frees the record: the leak checker sees nothing left
}

TEST_F(ValueOps, AssigningAValueToItselfKeepsIt) {
  RValue s = Str("solo");
  // The string has a single holder. If assignment let go of the old value before taking the new
  // one, the record would be freed while it was still being copied.
  RValue_Assign(&s, &s);
  // An ASSERT, because the lines below follow s.str and would read a bad pointer if the kind had
  // changed.
  ASSERT_EQ(s.Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(RValue_StringHolders(s.str), 1);
  EXPECT_STREQ(RValue_StringText(&s), "solo");
  // The source text lies inside the record being replaced, so it has to be copied before that
  // record is released.
  RValue_SetCString(&s, RValue_StringText(&s));  // its own text
  EXPECT_STREQ(RValue_StringText(&s), "solo");
  RValue_SetCountedString(&s, s.str);  // the same record again
  EXPECT_STREQ(RValue_StringText(&s), "solo");
  EXPECT_EQ(RValue_StringHolders(s.str), 1);
  RValue_Release(&s);
}

// Counts its own destruction through a pointer to the test's counter, which must outlive the
// object.
struct Counted : OwnedObject {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};

TEST_F(ValueOps, OwnedPointerIsDestroyedOnceByItsOwningCell) {
  int deaths = 0;
  RValue owner = RValue_Pointer(new Counted(&deaths));
  // The flag makes this one cell responsible for deleting the object. Copying drops the flag, so
  // releasing the copy leaves deaths at 0 and only the owner's release brings it to 1; if both
  // cells carried it, the object would be deleted twice.
  owner.flags = RVF_OWNED_POINTER;
  RValue copy;
  RValueOp_CopyInit(&copy, &owner);
  EXPECT_EQ(copy.flags & RVF_OWNED_POINTER, 0u);
  RValue_Release(&copy);
  EXPECT_EQ(deaths, 0);
  RValue_Release(&owner);
  EXPECT_EQ(deaths, 1);
}

TEST_F(ValueOps, CopyCarriesNoPayloadForPayloadFreeKinds) {
  RValue v3 = RValue_OfKind(VALUE_VEC3);
  // A leftover payload on a kind that has no use for one. The copy keeps the kind but must come
  // out with zero.
  v3.i64 = 77;
  RValue c;
  RValueOp_CopyInit(&c, &v3);
  EXPECT_EQ(c.i64, 0);
  EXPECT_EQ(c.kind, uint32_t(VALUE_VEC3));
}

TEST_F(ValueOps, LibraryNumberOfTexts) {
  // The whole text must be a number here, so "5abc" fails although RValue_ToInt32 would take its
  // digits. Blank text is 0, hex needs at least one digit after 0x, and infinity is accepted only
  // when spelled "Infinity", not "inf".
  struct Case {
    const char* text;
    double expected;  // NaN: the library's not-a-number
  } cases[] = {{"12", 12},
               {" 12\t", 12},
               {"", 0},
               {"   ", 0},
               {"Infinity", HUGE_VAL},
               {"+Infinity", HUGE_VAL},
               {"-Infinity", -HUGE_VAL},
               {"0x1F", 31},
               {"1e3", 1000},
               {"+5", 5},
               {".5", 0.5},
               {"5abc", NAN},
               {"inf", NAN},
               {"nan", NAN},
               {"0x", NAN},
               {"1e", NAN},
               {"0x1G", NAN}};
  for (const Case& c : cases) {
    RValue text = Str(c.text);
    RValue n = RValue_Undefined();
    JS_ToNumber(&n, &text, 0);
    EXPECT_EQ(n.kind, uint32_t(VALUE_REAL));
    // NaN never equals itself, so these cases need their own check, which also asks for the
    // library's particular NaN.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(JS_IsLibraryNaN(n.real)) << c.text;
    } else {
      EXPECT_EQ(n.real, c.expected) << c.text;
    }
    RValue_Release(&text);
  }
}

TEST_F(ValueOps, TextBuilderAppendsItsOwnText) {
  TextBuilder b;
  TextBuilder_AppendText(&b, "abc");
  // The source lies in the buffer that is growing, so the append must not read through the old
  // pointer after the text has moved. Six doublings of 3 characters give 3 * 64 = 192.
  for (int i = 0; i < 6; ++i) TextBuilder_Append(&b, b.text, size_t(b.length));  // grows every time
  EXPECT_EQ(b.length, 3 * 64);
  EXPECT_EQ(std::string(b.text, 6), "abcabc");
  TextBuilder_Appendf(&b, "%s|%d", "x", 5);
  EXPECT_EQ(std::string(TextBuilder_Text(&b) + b.length - 3), "x|5");
  TextBuilder_Free(&b);
  // A freed builder still yields an empty string, not a null pointer.
  EXPECT_STREQ(TextBuilder_Text(&b), "");
}

TEST_F(ValueOps, ParseBool) {
  bool failed = false;
  EXPECT_TRUE(RValue_ParseBool("tRuE", false, &failed));
  EXPECT_FALSE(failed);
  // "0.4" is a valid number that is simply not above 0.5, so it is false without failing. For
  // "maybe" the returned false looks the same, and only the flag tells them apart.
  EXPECT_FALSE(RValue_ParseBool("0.4", false, &failed));
  EXPECT_FALSE(failed);
  EXPECT_FALSE(RValue_ParseBool("maybe", false, &failed));
  EXPECT_TRUE(failed);
  // With the second argument true the failure is raised as a script error, and no flag has to be
  // supplied.
  EXPECT_EQ(ScriptErrorOf([] { RValue_ParseBool("maybe", true, nullptr); }),
            "unable to convert string \"maybe\" to bool");
}

}  // namespace

namespace {

// Threads that copy and let go of values sharing one string record, as the collector's worker and
// asynchronous workers do: the count ends where it began and the last holder frees the record.
TEST_F(ValueOps, SharedStringCountsHoldAcrossThreads) {
  RValue shared;
  RValue_InitCString(&shared, "shared between threads");
  // Kept aside because releasing shared clears its cell, while the holder count is still read
  // through this pointer at the end.
  CountedString* record = shared.str;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      // These cells are local to each thread, and every round releases all eight copies before the
      // next round fills them again.
      RValue held[8];
      for (int round = 0; round < 20000; ++round) {
        for (RValue& h : held) RValueOp_CopyInit(&h, &shared);
        for (RValue& h : held) RValue_Release(&h);
      }
    });
  // The last holder may be a worker: the record outlives the main thread's value.
  RValue last;
  RValueOp_CopyInit(&last, &shared);
  RValue_Release(&shared);
  go = true;
  // The count is read only after every worker has finished, when last is the one holder that
  // remains.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(RValue_StringHolders(record), 1);
  EXPECT_STREQ(RValue_StringText(&last), "shared between threads");
  RValue_Release(&last);
}

}  // namespace

/*
 * Drives the array built-ins through their registration rather than by direct C++ calls.
 * Array_RegisterBuiltins hands each row to Capture, which fills g_rows, and Call looks a routine
 * up there by name and runs it with an argument vector. Results and kept values gather in owned_,
 * which holds the one reference that teardown gives back, so plain RValue copies in the tests are
 * not counted holders. Expected contents are compared as the text that TextOf prints, and script
 * errors as their exact message. The last tests replay random edits against a vector of strings
 * and check the owner setter.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/object_library_hooks.h"
#include "value_test_util.h"

namespace {

struct Registered {
  std::string name;
  BuiltinFunction fn;
  int32_t argc;
};
std::vector<Registered> g_rows;

// Returns the row's index, taken after the push: the first registration yields 0. The bool
// parameter is ignored.
int32_t Capture(const char* name, BuiltinFunction fn, int32_t argc, bool) {
  g_rows.push_back({name, fn, argc});
  return int32_t(g_rows.size()) - 1;
}

class ArrayBuiltins : public ValueTest {
 protected:
  void SetUp() override {
    ValueTest::SetUp();
    // g_rows is global and outlives each fixture, so without this the rows of an earlier test
    // would remain and the count check in RegisteredInOrderWithTheirCounts would fail.
    g_rows.clear();
    Array_RegisterBuiltins(Capture);
  }
  void TearDown() override {
    // The references go before the base teardown, while the state set up by ValueTest::SetUp is
    // still in place.
    for (RValue& v : owned_) RValue_Release(&v);
    owned_.clear();
    ValueTest::TearDown();
  }

  // Calls the built-in as the function table would; the result is kept and released at teardown.
  RValue& Call(const char* name, std::vector<RValue> args) {
    BuiltinFunction fn = nullptr;
    // The scan runs to the end, so if a name were registered twice the later row would be the one
    // called.
    for (const Registered& r : g_rows)
      if (r.name == name) fn = r.fn;
    EXPECT_NE(fn, nullptr) << name;
    // The slot joins owned_ before the routine runs, so whatever is written into it is released at
    // teardown, even when the call ends in a script error.
    owned_.push_back(RValue_Undefined());
    RValue& result = owned_.back();
    ScopedBuiltin running(name);
    // args is this function's own vector, but its RValues are plain copies: they point at the
    // caller's arrays and strings, which is why edits show up in the test's variables.
    fn(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
  }
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    return ScriptErrorOf([&] { Call(name, args); });
  }
  // A value kept until teardown.
  RValue Keep(RValue v) {
    // Both copies stand for a single reference, the one owned_ releases. A test that released the
    // returned value as well would drop it twice.
    owned_.push_back(v);
    return v;
  }
  RValue Text(const char* t) { return Keep(Str(t)); }
  // The new array takes its own reference to each item, so items made with Text or a nested Arr
  // stay listed in owned_ and are still released separately.
  RValue Arr(std::initializer_list<RValue> items) { return Keep(ArrayOf(items)); }

  std::vector<RValue> owned_ = std::vector<RValue>();

 public:
  // Growing past 256 entries would move the vector and leave earlier RValue& results dangling.
  // RandomEditsAgreeWithAModel can make up to 2000 calls, but it reads a popped result before the
  // next Call.
  ArrayBuiltins() { owned_.reserve(256); }  // results are handed out by reference
};

RValue R(double d) {
  return RValue_Real(d);
}

TEST_F(ArrayBuiltins, RegisteredInOrderWithTheirCounts) {
  // Position matters, as rows are compared index by index. array_create and array_push, both
  // listed with -1, are called further down with differing numbers of arguments.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"array_length", 1}, {"array_length_1d", 1},    {"array_length_2d", 2},  {"array_height_2d", 1},
      {"array_get", 2},    {"array_set", 3},          {"array_set_pre", 3},    {"array_set_post", 3},
      {"array_get_2D", 3}, {"array_set_2D", 4},       {"array_set_2D_pre", 4}, {"array_set_2D_post", 4},
      {"array_equals", 2}, {"array_create", -1},      {"array_copy", 5},       {"array_resize", 2},
      {"array_push", -1},  {"array_pop", 1},          {"array_insert", -1},    {"array_delete", 3},
      {"array_sort", 2},   {"@@array_set_owner@@", 1}};
  // A fatal check, because the loop below indexes g_rows by the size of expected.
  ASSERT_EQ(g_rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_rows[i].name, expected[i].first);
    EXPECT_EQ(g_rows[i].argc, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(g_rows[0].fn, g_rows[1].fn);  // array_length and array_length_1d share one routine
}

TEST_F(ArrayBuiltins, Lengths) {
  RValue a = Arr({R(1), Arr({R(1), R(2)}), R(3)});
  EXPECT_EQ(Call("array_length", {a}).real, 3);
  EXPECT_EQ(Call("array_length", {R(5)}).real, 0);
  // Has the array kind but was given no array; it counts as length 0 instead of failing.
  EXPECT_EQ(Call("array_length", {RValue_OfKind(VALUE_ARRAY)}).real, 0);
  EXPECT_EQ(Call("array_length_2d", {a, R(1)}).real, 2);
  // Element 0 is a plain number and 7 lies past the end; both read as length 0 without an error.
  EXPECT_EQ(Call("array_length_2d", {a, R(0)}).real, 0);
  EXPECT_EQ(Call("array_length_2d", {a, R(7)}).real, 0);
  EXPECT_EQ(Call("array_height_2d", {a}).real, 3);
  // One argument too many gives 0, although the same array alone has height 3.
  EXPECT_EQ(Call("array_height_2d", {a, R(0)}).real, 0);
  // A plain copy, so the extra kind bit does not disturb a.
  RValue flagged = a;
  flagged.kind |= 0x01000000u;  // the whole kind word must be 2
  EXPECT_EQ(Call("array_length", {flagged}).real, 0);
}

TEST_F(ArrayBuiltins, GetAndSetWithTheirMessages) {
  RValue a = Arr({R(10), R(20)});
  EXPECT_EQ(Call("array_get", {a, R(1)}).real, 20);
  // A pointer to an array variable is accepted in place of the array, here and by array_set_post
  // below.
  RValue ref = RValue_Pointer(&a);
  EXPECT_EQ(Call("array_get", {ref, R(0)}).real, 10);
  EXPECT_EQ(ErrorOf("array_get", {R(1), R(0)}), "array_get :: argument 0 is not an array 0(00000000)");
  EXPECT_EQ(ErrorOf("array_get", {a, R(5)}), "array_get :: Index [5] out of range [2]");
  EXPECT_EQ(ErrorOf("array_get", {RValue_OfKind(VALUE_ARRAY), R(0)}), "array_get :: takes 2 arguments");

  // Writing index 3 into length 2 grows the array to 4, and the skipped cell 2 becomes 0.
  Call("array_set", {a, R(3), R(7)});
  EXPECT_EQ(TextOf(a), "[ 10,20,0,7 ]");
  EXPECT_EQ(ErrorOf("array_set", {a, R(-1), R(7)}), "array_set :: variable Index [-1] out of range [4]");
  EXPECT_EQ(ErrorOf("array_set", {a, R(0)}), "array_set :: takes 3 arguments");
  EXPECT_EQ(ErrorOf("array_set", {R(0), R(0), R(0)}), "array_set :: argument 0 is not an array");

  // The pre form returns the value just written, 8, where the post form below returns what the
  // cell held before, 20.
  EXPECT_EQ(Call("array_set_pre", {a, R(0), R(8)}).real, 8);
  EXPECT_EQ(ErrorOf("array_set_pre", {R(0), R(0), R(0)}), "array_set_pre :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_set_pre", {a, R(0)}), "array_set_pre :: takes 3 arguments");
  EXPECT_EQ(Call("array_set_post", {ref, R(1), R(9)}).real, 20);
  // Index 6 lies past length 4, so the array grows to 7. The new cell had no earlier value, and 0
  // is returned for it.
  EXPECT_EQ(Call("array_set_post", {a, R(6), R(1)}).real, 0);
  EXPECT_EQ(TextOf(a), "[ 8,9,0,7,0,0,1 ]");
  EXPECT_EQ(ErrorOf("array_set_post", {a, R(-2), R(1)}),
            "array_set_post :: variable Index [-2] out of range [7]");
  // Unlike array_set and array_set_pre, this one reports a non-array with the general indexing
  // message, without its own name.
  EXPECT_EQ(ErrorOf("array_set_post", {R(3), R(0), R(1)}),
            "trying to index a variable which is not an array");
}

TEST_F(ArrayBuiltins, BuiltinWritesAreSeenThroughEverySharer) {
  int owner;
  CurrentArrayOwner = &owner;
  RValue a = Arr({R(1)});
  RValue sharer = Keep(RValue_Undefined());
  RValueOp_CopyInit(&sharer, &a);
  // Two holders and a different current owner are the conditions under which RValue_AssignIndexed
  // makes a clone (see array_test.cpp). The built-ins must write into the shared array instead, so
  // both the changed 5 and the pushed 6 show through sharer.
  CurrentArrayOwner = nullptr;  // someone else runs the built-in
  Call("array_set", {a, R(0), R(5)});
  Call("array_push", {a, R(6)});
  EXPECT_EQ(TextOf(sharer), "[ 5,6 ]");
}

TEST_F(ArrayBuiltins, TwoDimensionalAccess) {
  RValue a = Arr({});
  // Row 1 does not exist yet: row 0 is filled with 0, row 1 becomes an array, and that array grows
  // to three cells to take column 2.
  Call("array_set_2D", {a, R(1), R(2), R(5)});
  EXPECT_EQ(TextOf(a), "[ 0,[ 0,0,5 ] ]");
  EXPECT_EQ(Call("array_get_2D", {a, R(1), R(2)}).real, 5);
  EXPECT_EQ(Call("array_set_2D_pre", {a, R(1), R(0), R(4)}).real, 4);
  EXPECT_EQ(Call("array_set_2D_post", {a, R(1), R(0), R(3)}).real, 4);
  // Row 3 is past the two existing rows, so row 2 is filled with 0 and row 3 is made. The previous
  // value of the new cell is reported as 0.
  EXPECT_EQ(Call("array_set_2D_post", {a, R(3), R(0), R(1)}).real, 0);
  EXPECT_EQ(TextOf(a), "[ 0,[ 3,0,5 ],0,[ 1 ] ]");

  EXPECT_EQ(ErrorOf("array_get_2D", {a, R(0), R(0)}),
            "array_get_2D :: first referenced entry is not an array");
  // The spelling differs between messages of one built-in, 2d here and 2D above. The texts are
  // matched exactly, so that difference is part of what is checked.
  EXPECT_EQ(ErrorOf("array_get_2D", {a, R(1), R(9)}), "array_get_2d :: variable Index [9] out of range [3]");
  EXPECT_EQ(ErrorOf("array_get_2D", {a, R(1)}), "array_get_2D :: takes 3 arguments");
  EXPECT_EQ(ErrorOf("array_get_2D", {R(1), R(1), R(1)}), "array_get_2D :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_set_2D", {a, R(1), R(1)}), "array_set_2d :: takes 4 arguments");
  EXPECT_EQ(ErrorOf("array_set_2D", {R(0), R(1), R(1), R(1)}), "array_set_2d :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_set_2D", {a, R(1), R(-1), R(1)}),
            "array_set_2d :: variable Index [-1] out of range [3]");
  // A negative row is reported as an entry that is not an array, while a negative column, as
  // above, is reported as out of range with the row's length.
  EXPECT_EQ(ErrorOf("array_set_2D", {a, R(-1), R(0), R(1)}),
            "array_set_2D :: first referenced entry is not an array");
  EXPECT_EQ(ErrorOf("array_set_2D_pre", {R(0), R(1), R(1), R(1)}),
            "array_set_2d_pre :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_set_2D_pre", {a, R(1), R(1)}), "array_set_2d_pre :: takes 4 arguments");
  // A pointer to an array is refused here, although array_set_post takes one.
  EXPECT_EQ(ErrorOf("array_set_2D_post", {RValue_Pointer(&a), R(1), R(1), R(1)}),
            "array_set_2d_post :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_set_2D_post", {a, R(1), R(-3), R(1)}),
            "array_set_2d_post :: variable Index [-3] out of range [3]");
}

TEST_F(ArrayBuiltins, Equals) {
  RValue one = Text("1");
  // Numbers match within a small tolerance (1 and 1.000001), a number matches a string that spells
  // it, undefined does not match 1, lengths must agree, and nested arrays are compared by content.
  struct Case {
    RValue a, b;
    bool equal;
  } cases[] = {
      {Arr({R(1), R(2)}), Arr({R(1.000001), R(2)}), true}, {Arr({R(1)}), Arr({one}), true},
      {Arr({R(1)}), Arr({RValue_Undefined()}), false},     {Arr({R(1)}), Arr({R(1), R(2)}), false},
      {Arr({Arr({R(1)})}), Arr({Arr({R(1)})}), true},      {Arr({Arr({R(1)})}), Arr({Arr({R(2)})}), false},
  };
  for (const Case& c : cases) {
    const RValue& r = Call("array_equals", {c.a, c.b});
    EXPECT_EQ(r.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(r.real != 0, c.equal) << TextOf(c.a) << " vs " << TextOf(c.b);
  }
  // Arrays that contain themselves compare without end.
  RValue x = Arr({R(1)}), y = Arr({R(1)});
  // Each array becomes [1, itself]. The call must still return, and it reports the two as equal.
  RValue_ArraySetElement(&x, &x, nullptr, 1);
  RValue_ArraySetElement(&y, &y, nullptr, 1);
  EXPECT_NE(Call("array_equals", {x, y}).real, 0);
  EXPECT_EQ(ErrorOf("array_equals", {x}), "array_equals :: takes 2 arguments");
  EXPECT_EQ(ErrorOf("array_equals", {x, R(1)}), "array_equals :: argument 1 is not an array");
  EXPECT_EQ(ErrorOf("array_equals", {R(1), x}), "array_equals :: argument 0 is not an array");
}

TEST_F(ArrayBuiltins, CreateAndResize) {
  RValue v = Text("v");
  RValue& filled = Call("array_create", {R(3), v});
  EXPECT_EQ(TextOf(filled), "[ \"v\",\"v\",\"v\" ]");
  // Four holders: the reference in owned_ and one for each of the three cells.
  EXPECT_EQ(RValue_StringHolders(v.str), 4);
  EXPECT_EQ(TextOf(Call("array_create", {R(2)})), "[ 0,0 ]");
  EXPECT_EQ(TextOf(Call("array_create", {R(0)})), "[  ]");
  EXPECT_EQ(TextOf(Call("array_create", {R(-4)})), "[  ]");
  EXPECT_EQ(TextOf(Call("array_create", {})), "[  ]");

  Call("array_resize", {filled, R(1)});
  // Cutting two cells drops their references, leaving owned_ and cell 0.
  EXPECT_EQ(RValue_StringHolders(v.str), 2);
  Call("array_resize", {filled, R(3)});
  // Cells reopened by growing read as 0, not as the strings that were there before.
  EXPECT_EQ(TextOf(filled), "[ \"v\",0,0 ]");
  Call("array_resize", {filled, R(-1)});
  EXPECT_EQ(filled.arr->length, 0);
  EXPECT_EQ(ErrorOf("array_resize", {R(1), R(1)}), "array_resize :: argument 0 is not an array");
  RValue frozen = Arr({R(1)});
  frozen.arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
  EXPECT_EQ(ErrorOf("array_resize", {frozen, R(0)}), "Unable to resize an immutable array");
}

TEST_F(ArrayBuiltins, CopyFromTheLastToTheFirst) {
  RValue a = Text("a"), b = Text("b"), c = Text("c"), d = Text("d"), e = Text("e");
  RValue five = Arr({a, b, c, d, e});
  // Traced from the last cell: e goes from 4 to 2, d from 3 to 1, then cell 2, which is already e,
  // goes to 0. A copy running forwards would have put c in cell 0.
  Call("array_copy", {five, R(0), five, R(2), R(3)});
  EXPECT_EQ(TextOf(five), "[ \"e\",\"d\",\"e\",\"d\",\"e\" ]");

  RValue three = Arr({a, b, c});
  // Moving up by one within the same array works because the last cell goes first: c lands in the
  // new cell 3 before b overwrites cell 2.
  Call("array_copy", {three, R(1), three, R(0), R(3)});
  EXPECT_EQ(TextOf(three), "[ \"a\",\"a\",\"b\",\"c\" ]");

  // Source positions outside the source are skipped; the destination grows.
  RValue dest = Arr({R(9)});
  // Positions 5 and 4 are outside the four-cell source and are skipped; only position 3 is copied,
  // to cell 2, and cell 1 is filled with 0.
  Call("array_copy", {dest, R(2), three, R(3), R(3)});
  EXPECT_EQ(TextOf(dest), "[ 9,0,\"c\" ]");
  // A length far past the source's end stops there (one step per source cell, not per length).
  RValue wide = Arr({});
  Call("array_copy", {wide, R(0), three, R(0), R(2147483647)});
  EXPECT_EQ(TextOf(wide), "[ \"a\",\"a\",\"b\",\"c\" ]");
  RValue shifted = Arr({});
  // Source positions -2 and -1 are skipped but still count for the offset, so the first real cell
  // lands at 2 and the cells before it are 0.
  Call("array_copy", {shifted, R(0), three, R(-2), R(2147483647)});
  EXPECT_EQ(TextOf(shifted), "[ 0,0,\"a\",\"a\",\"b\",\"c\" ]");
  EXPECT_EQ(ErrorOf("array_copy", {dest, R(0), three, R(0)}), "array_copy :: takes 5 arguments");
  EXPECT_EQ(ErrorOf("array_copy", {dest, R(0), R(1), R(0), R(1)}),
            "array_copy :: argument 2 is not an array");
  EXPECT_EQ(ErrorOf("array_copy", {R(1), R(0), dest, R(0), R(1)}),
            "array_copy :: argument 0 is not an array");
}

TEST_F(ArrayBuiltins, PushPopInsertDelete) {
  RValue a = Text("a"), b = Text("b"), c = Text("c"), x = Text("x");
  RValue arr = Arr({a, b, c});
  RefDynamicArrayOfRValue* rec = arr.arr;
  // The raw record is remembered to show that the shift moves b's cell as it is, without making a
  // new string.
  CountedString* bRecord = rec->elements[1].str;
  Call("array_insert", {arr, R(1), x});
  EXPECT_EQ(TextOf(arr), "[ \"a\",\"x\",\"b\",\"c\" ]");
  EXPECT_EQ(rec->elements[2].str, bRecord);  // b kept its reference
  EXPECT_EQ(RValue_StringHolders(b.str), 2);

  RValue small = Arr({R(1), R(2), R(3)});
  // An index past the end pads first: length 3 gets zeros at 3 and 4, then 9 at 5.
  Call("array_insert", {small, R(5), R(9)});
  EXPECT_EQ(TextOf(small), "[ 1,2,3,0,0,9 ]");
  // Both arguments are bad here, and the index message wins, so the index is checked before the
  // array.
  EXPECT_EQ(ErrorOf("array_insert", {R(1), R(-1), R(2)}), "array_insert :: base index cannot be negative");
  EXPECT_EQ(ErrorOf("array_insert", {R(1), R(0), R(2)}), "array_insert :: argument 0 is not an array");

  Call("array_delete", {small, R(6), R(1)});  // at the length: nothing
  EXPECT_EQ(small.arr->length, 6);
  Call("array_delete", {small, R(1), R(2)});
  EXPECT_EQ(TextOf(small), "[ 1,0,0,9 ]");
  // The count is clipped to the cells that remain, here two. A count below zero, as in the next
  // call, removes nothing.
  Call("array_delete", {small, R(2), R(100)});
  EXPECT_EQ(TextOf(small), "[ 1,0 ]");
  Call("array_delete", {small, R(0), R(-5)});
  EXPECT_EQ(TextOf(small), "[ 1,0 ]");
  // An index equal to the length is accepted above, but one beyond it, 3 for length 2, is an
  // error.
  EXPECT_EQ(ErrorOf("array_delete", {small, R(3), R(1)}),
            "array_delete :: index is not within the array bounds");
  EXPECT_EQ(ErrorOf("array_delete", {small, R(-1), R(1)}), "array_delete :: base index cannot be negative");
  EXPECT_EQ(ErrorOf("array_delete", {R(0), R(0), R(1)}), "array_delete :: argument 0 is not an array");

  RValue stack = Arr({});
  Call("array_push", {stack, R(1), x, R(3)});
  EXPECT_EQ(TextOf(stack), "[ 1,\"x\",3 ]");
  EXPECT_EQ(Call("array_pop", {stack}).real, 3);
  RValue& popped = Call("array_pop", {stack});
  EXPECT_STREQ(RValue_StringText(&popped), "x");
  Call("array_pop", {stack});
  // The three pushed values are gone by now; popping an empty array gives undefined and raises no
  // error.
  EXPECT_EQ(Call("array_pop", {stack}).kind, uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(ErrorOf("array_push", {R(0), R(1)}), "array_push :: argument 0 is not an array");
  EXPECT_EQ(ErrorOf("array_pop", {R(0)}), "array_pop :: argument 0 is not an array");
}

TEST_F(ArrayBuiltins, SortByValueOrder) {
  RValue a = Arr({R(3), R(1), R(2), R(1.000001)});
  Call("array_sort", {a, RValue_Bool(true)});
  // The element 1.000001 prints as 1.00, which tells it apart from 1. The two count as equal, so
  // they keep their relative order in both directions.
  EXPECT_EQ(TextOf(a), "[ 1,1.00,2,3 ]");
  Call("array_sort", {a, RValue_Bool(false)});
  EXPECT_EQ(TextOf(a), "[ 3,2,1,1.00 ]");
  RValue s = Arr({Text("b"), Text("a"), Text("c")});
  Call("array_sort", {s, R(1)});
  EXPECT_EQ(TextOf(s), "[ \"a\",\"b\",\"c\" ]");
  EXPECT_EQ(ErrorOf("array_sort", {R(0), R(1)}), "array_sort :: argument 0 is not an array");
}

// Random edits through the built-ins against a plain vector model; strings make every lost or
// doubled reference visible to the sanitizers.
TEST_F(ArrayBuiltins, RandomEditsAgreeWithAModel) {
  // Holds the text TextOf gives for each cell, so a cell filled by growth is modelled as "0".
  std::vector<std::string> model;
  RValue arr = Arr({});
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // The fixed seed and the unsigned wrap-around make each run repeat the same edits. The low
    // bits of this kind of generator repeat quickly, so the result drops eight of them.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 2000; ++step) {
    const int32_t len = int32_t(model.size());
    const std::string tag = "s" + std::to_string(step);
    // This local reference is released at the end of the step whether or not the chosen edit used
    // the string; the array holds its own.
    RValue text = Str(tag.c_str());
    switch (next(6)) {
      case 0:
        Call("array_push", {arr, text});
        model.push_back(tag);
        break;
      case 1: {
        // Ranges up to len + 2, so some inserts land past the end and need the padding below.
        const int32_t at = int32_t(next(uint32_t(len + 3)));
        Call("array_insert", {arr, R(at), text});
        if (at > len) model.resize(size_t(at), "0");
        model.insert(model.begin() + at, tag);
        break;
      }
      case 2: {
        // Stops at len, the last index array_delete accepts without an error.
        const int32_t at = int32_t(next(uint32_t(len + 1)));
        const int32_t n = int32_t(next(4));
        Call("array_delete", {arr, R(at), R(n)});
        model.erase(model.begin() + at, model.begin() + std::min(len, at + n));
        break;
      }
      case 3:
        if (len > 0) {
          RValue& popped = Call("array_pop", {arr});
          EXPECT_EQ(TextOf(popped), model.back());
          model.pop_back();
        }
        break;
      case 4: {
        const int32_t n = int32_t(next(uint32_t(len + 2)));
        Call("array_resize", {arr, R(n)});
        model.resize(size_t(n), "0");
        break;
      }
      default: {
        const int32_t from = int32_t(next(uint32_t(len + 1))), to = int32_t(next(uint32_t(len + 1)));
        const int32_t n = int32_t(next(4));
        Call("array_copy", {arr, R(to), arr, R(from), R(n)});
        // Mirrors the built-in's order, last cell first; with overlapping ranges the other
        // direction would give different contents.
        for (int32_t k = n - 1; k >= 0; --k) {
          if (from + k >= int32_t(model.size())) continue;
          if (size_t(to + k) >= model.size()) model.resize(size_t(to + k) + 1, "0");
          model[size_t(to + k)] = model[size_t(from + k)];
        }
        break;
      }
    }
    RValue_Release(&text);
    // Fatal, because the positions for later steps are drawn from the model's length and mean
    // nothing once the two disagree.
    ASSERT_EQ(arr.arr->length, int32_t(model.size())) << "step " << step;
  }
  for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(TextOf(arr.arr->elements[i]), model[i]) << i;
}

TEST_F(ArrayBuiltins, SetOwner) {
  // The integer is taken as the pointer value itself; the test only compares it and does not read
  // from that address.
  Call("@@array_set_owner@@", {RValue_Int64(0x1234)});
  EXPECT_EQ(CurrentArrayOwner, reinterpret_cast<void*>(0x1234));
}

}  // namespace

/*
 * Drives the ds_ built-ins the way a script does, by name and with script values, and checks their
 * results, error texts and console lines. Containers are named by slot index, so the literal
 * indices in the tests hold only because the fixture empties the tables after each test and the
 * first container of a kind then gets index 0. A nested container is a number with a mark in the
 * upper bits of its kind; several tests check that these marks stay inside the containers, since
 * destroying a container also destroys what its marked values name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data_test_support.h"
#include "script/function_table.h"

namespace {

using datatest::Arg;
using datatest::Call;
using datatest::CallSuppressed;

class DSBuiltins : public ::testing::Test {
 protected:
  void SetUp() override { datatest::EnsureBuiltins(); }
  void TearDown() override { datatest::ResetDataState(); }
};

const std::string kNoSuch = "Data structure with index does not exist.";

TEST_F(DSBuiltins, FamilyHas136RowsInOrder) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(FunctionId_Resolve("ds_set_precision", &first));
  ASSERT_TRUE(FunctionId_Resolve("ds_grid_sort", &last));
  EXPECT_EQ(last - first, 135);
  // Offsets count from ds_set_precision, so an inserted, dropped or moved row shows up as a shift
  // in the rows after it. An argc of -1 stands for a variable number of arguments.
  struct {
    const char* name;
    int offset;
    int argc;
  } rows[] = {
      {"ds_exists", 1, 2},           {"ds_stack_create", 2, 0},        {"ds_stack_push", 8, -1},
      {"ds_queue_create", 13, 0},    {"ds_list_create", 25, 0},        {"ds_list_set_pre", 47, 3},
      {"ds_map_create", 48, 0},      {"ds_map_keys_to_array", 65, -1}, {"ds_map_secure_save_buffer", 79, 2},
      {"ds_priority_create", 80, 0}, {"ds_grid_create", 96, 2},        {"ds_grid_get", 117, 3}};
  for (auto r : rows) {
    int32_t id = -1;
    ASSERT_TRUE(FunctionId_Resolve(r.name, &id)) << r.name;
    EXPECT_EQ(id - first, r.offset) << r.name;
    const BuiltinFunctionEntry* row = nullptr;
    FunctionTable_Get(id, &row, nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->argumentCount, r.argc) << r.name;
  }
}

// With maps 0, 1 and 2 alive, destroying 1 frees its slot. The next create fills that hole and
// returns 1, and the one after finds no hole and returns 3. A type code that names no container
// kind, such as 7, gives 0 and no match.
TEST_F(DSBuiltins, ExistsAndSlotReuse) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call("ds_map_create").Real(), i);
  Call("ds_map_destroy", {1});
  EXPECT_EQ(Call("ds_exists", {1, 1}).Real(), 0);
  EXPECT_EQ(Call("ds_map_create").Real(), 1);
  EXPECT_EQ(Call("ds_map_create").Real(), 3);
  EXPECT_EQ(Call("ds_exists", {0, 7}).Real(), 0);
  EXPECT_EQ(Call("ds_exists", {-1, 1}).Real(), 0);
  EXPECT_EQ(Call("ds_exists", {0, 1}).Real(), 1);
}

// Lists 2 and 3 get different sizes so that the result tells which one was reached: 2.9 must be
// cut to 2 and give size 1, where rounding to 3 would give size 2. The text "3" converts to a
// number, but undefined raises an error.
TEST_F(DSBuiltins, IndexArgumentsConvert) {
  for (int i = 0; i < 4; ++i) Call("ds_list_create");
  Call("ds_list_add", {2, 10});
  Call("ds_list_add", {3, 10});
  Call("ds_list_add", {3, 11});
  EXPECT_EQ(Call("ds_list_size", {2.9}).Real(), 1);
  EXPECT_EQ(Call("ds_list_size", {"3"}).Real(), 2);
  RValue undef = RValue_OfKind(VALUE_UNDEFINED);
  datatest::Result r = Call("ds_list_size", {undef});
  EXPECT_NE(r.error.find("expecting a Number (VXGI32)"), std::string::npos) << r.error;
}

// A second destroy of list 0 passes silently because its slot still lies within the table, while
// index 5 was never handed out and is reported. Stacks are stricter and report the second destroy
// as well.
TEST_F(DSBuiltins, DestroyRules) {
  Call("ds_list_create");
  Call("ds_list_destroy", {0});
  EXPECT_TRUE(Call("ds_list_destroy", {0}).error.empty());
  EXPECT_EQ(Call("ds_list_destroy", {5}).error, kNoSuch);
  Call("ds_stack_create");
  Call("ds_stack_destroy", {0});
  EXPECT_EQ(Call("ds_stack_destroy", {0}).error, kNoSuch);
}

TEST_F(DSBuiltins, VariadicAdds) {
  Call("ds_queue_create");
  Call("ds_list_create");
  Call("ds_stack_create");
  // With an index but no values, the queue accepts the call and does nothing visible, while the
  // list and the stack answer with the missing-container error even though container 0 exists.
  EXPECT_TRUE(Call("ds_queue_enqueue", {0}).error.empty());
  EXPECT_EQ(Call("ds_list_add", {0}).error, kNoSuch);
  EXPECT_EQ(Call("ds_stack_push", {0}).error, kNoSuch);
  Call("ds_stack_push", {0, 1, 2, 3});
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 3);
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 2);
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 1);
  // Popping an empty stack is no error; it gives undefined.
  EXPECT_EQ(Call("ds_stack_pop", {0}).Kind(), VALUE_UNDEFINED);
  Call("ds_queue_enqueue", {0, 1, 2, 3});
  EXPECT_EQ(Call("ds_queue_head", {0}).Real(), 1);
  EXPECT_EQ(Call("ds_queue_tail", {0}).Real(), 3);
  EXPECT_EQ(Call("ds_queue_dequeue", {0}).Real(), 1);
}

TEST_F(DSBuiltins, PrecisionAndSuppressedResults) {
  // The sign is dropped, so -0.5 becomes a tolerance of 0.5. The search for 1.3 then finds the
  // stored 1.0, which is 0.3 away.
  Call("ds_set_precision", {-0.5});
  EXPECT_EQ(DS_Precision, 0.5);
  Call("ds_list_create");
  Call("ds_list_add", {0, 1.0});
  EXPECT_EQ(Call("ds_list_find_index", {0, 1.3}).Real(), 0);
  // Map 9 does not exist. With errors suppressed the built-in carries on after the message and
  // must still leave a defined result, the real number 0.
  datatest::Result r = CallSuppressed("ds_map_add", {9, "k", 1});
  EXPECT_EQ(r.error, "(suppressed)");
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Real(), 0);
  EXPECT_EQ(CallSuppressed("ds_exists", {0, 9}).Real(), 0);
}

// The return values tell new keys from old ones. Add gives 1 for a new key and 0 for a taken one,
// whose value stays. Replace stores in both cases and gives 1 only if the key was there. The post
// form gives the value from before the write, or the new value when there was none: 7 for the
// first write of "c", and 7 again when 8 is stored.
TEST_F(DSBuiltins, MapMembers) {
  Call("ds_map_create");
  EXPECT_EQ(Call("ds_map_add", {0, "a", 1}).Real(), 1);
  EXPECT_EQ(Call("ds_map_add", {0, "a", 2}).Real(), 0);
  EXPECT_EQ(Call("ds_map_find_value", {0, "a"}).Real(), 1);
  EXPECT_EQ(Call("ds_map_replace", {0, "b", 5}).Real(), 0);
  EXPECT_EQ(Call("ds_map_replace", {0, "b", 6}).Real(), 1);
  EXPECT_EQ(Call("ds_map_set_post", {0, "c", 7}).Real(), 7);
  EXPECT_EQ(Call("ds_map_set_post", {0, "c", 8}).Real(), 7);
  EXPECT_EQ(Call("ds_map_set_pre", {0, "c", 9}).Real(), 9);
  EXPECT_EQ(Call("ds_map_find_value", {0, "zz"}).Kind(), VALUE_UNDEFINED);
  RValue vec = RValue_OfKind(VALUE_VEC3);
  EXPECT_EQ(Call("ds_map_set", {0, vec, 1}).error, "Illegal key type for ds_map");
  datatest::Result last = Call("ds_map_find_last", {0});
  EXPECT_EQ(Call("ds_map_find_next", {0, last.value}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_map_find_next", {0, "missing"}).Kind(), VALUE_UNDEFINED);
  // Keys a, b and c remain: the refused vector key and the failed lookups added nothing.
  EXPECT_EQ(Call("ds_map_size", {0}).Real(), 3);
}

TEST_F(DSBuiltins, MapMarking) {
  Call("ds_map_create");
  Call("ds_list_create");
  Call("ds_list_create");
  Call("ds_list_create");
  // List 2 exists, but an index passed as a 32-bit integer value is refused here, while the real
  // number 2.7 is accepted.
  EXPECT_EQ(Call("ds_map_add_list", {0, "l", RValue_Int32(2)}).error, "Invalid list index for value");
  EXPECT_EQ(Call("ds_map_add_list", {0, "l", 2.7}).Real(), 1);
  CDS_HashMap* m = DS_Maps.At(0);
  RValue key;
  RValue_InitCString(&key, "l");
  DSMapElement* e = m->FindElement(&key);
  // Released ahead of the assertion, which would return from the test and leak the string.
  RValue_Release(&key);
  ASSERT_NE(e, nullptr);
  // The real kind is 0, so a marked real has exactly the mark as its kind. The number is stored as
  // given, 2.7, and not cut to the index 2.
  EXPECT_EQ(e->value.kind, DS_MARK_LIST);
  EXPECT_EQ(e->value.real, 2.7);
  datatest::Result isList = Call("ds_map_is_list", {0, "l"});
  EXPECT_EQ(isList.Kind(), VALUE_BOOL);
  EXPECT_EQ(isList.Real(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {0, "l"}).value.kind, VALUE_REAL);  // marks never reach scripts
  // Replacing refuses to nest a map in itself, but adding allows it. Map 0 therefore holds itself
  // when the fixture cleans up, which relies on cycles being freed once.
  EXPECT_EQ(Call("ds_map_replace_map", {0, "m", 0}).error, "Unable to use same map for replace");
  EXPECT_TRUE(Call("ds_map_add_map", {0, "self", 0}).error.empty());
  EXPECT_EQ(Call("ds_map_replace_map", {0, "m", 7}).error, "Invalid map index for value");
}

TEST_F(DSBuiltins, KeysToArray) {
  Call("ds_map_create");
  EXPECT_EQ(Call("ds_map_keys_to_array", {0}).Kind(), VALUE_UNDEFINED);
  Call("ds_map_add", {0, "x", 1});
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  // The array passed in is extended, not overwritten: its three numbers keep indices 0 to 2 and
  // the key "x" lands at index 3, making the length 4.
  for (int i = 0; i < 3; ++i) {
    RValue v = RValue_Real(i);
    RValue_AssignIndexed(&arr, &v, nullptr, i);
  }
  datatest::Result r = Call("ds_map_keys_to_array", {0, arr});
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  EXPECT_EQ(r.value.arr->length, 4);
  EXPECT_STREQ(RValue_StringText(&r.value.arr->elements[3]), "x");
  RValue_Release(&arr);
  EXPECT_EQ(Call("ds_map_values_to_array", {0, 5}).error, "expected array got number\n");
}

// Marks never reach a script. A script that stores a value it read into a list of its own and
// destroys that list must not destroy the container the value names, which the map still holds
// (the freed slot would be handed to the next container made).
void ExpectValuesToArrayLeavesNestedContainersAlive(int32_t map) {
  datatest::Result keys = Call("ds_map_keys_to_array", {map});
  ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
  struct Nested {
    double index;
    int kind;
  };
  std::vector<Nested> nested;
  for (int32_t i = 0; i < keys.value.arr->length; ++i) {
    const RValue& key = keys.value.arr->elements[i];
    // Bits outside KIND_MASK are where the marks live, so this must be 0 for a value a script
    // receives.
    EXPECT_EQ(key.kind & ~KIND_MASK, 0u);
    const bool isList = Call("ds_map_is_list", {map, key}).Real() != 0;
    const bool isMap = Call("ds_map_is_map", {map, key}).Real() != 0;
    // The kind numbers are the type codes that ds_exists takes: 1 for a map and 2 for a list.
    if (isList || isMap) nested.push_back({Call("ds_map_find_value", {map, key}).Real(), isList ? 2 : 1});
  }
  // Without a nested container the final loop would have nothing to check and the helper would
  // pass for no reason.
  ASSERT_FALSE(nested.empty());
  datatest::Result values = Call("ds_map_values_to_array", {map});
  ASSERT_EQ(values.Kind(), VALUE_ARRAY);
  ASSERT_EQ(values.value.arr->length, keys.value.arr->length);
  const int32_t own = static_cast<int32_t>(Call("ds_list_create").Real());
  for (int32_t i = 0; i < values.value.arr->length; ++i) {
    EXPECT_EQ(values.value.arr->elements[i].kind & ~KIND_MASK, 0u) << "element " << i << " carries a mark";
    Call("ds_list_add", {own, values.value.arr->elements[i]});
  }
  // This is the step that does the damage if a mark got through: the list would take the marked
  // entry for a container of its own and destroy it.
  Call("ds_list_destroy", {own});
  for (const Nested& n : nested) {
    EXPECT_EQ(Call("ds_exists", {n.index, n.kind}).Real(), 1)
        << "nested container " << n.index << " was destroyed";
  }
}

// The map mixes a marked list, a marked map and a plain number. Lists and maps have separate
// tables, so map and list both get index 0 and inner gets index 1; the type code is needed to tell
// them apart.
TEST_F(DSBuiltins, ValuesToArrayOfAMapWithNestedContainersHandsOutNoMarks) {
  const int32_t map = static_cast<int32_t>(Call("ds_map_create").Real());
  const int32_t list = static_cast<int32_t>(Call("ds_list_create").Real());
  const int32_t inner = static_cast<int32_t>(Call("ds_map_create").Real());
  Call("ds_list_add", {list, 5});
  Call("ds_map_add_list", {map, "l", list});
  Call("ds_map_add_map", {map, "m", inner});
  Call("ds_map_add", {map, "n", 3});
  ExpectValuesToArrayLeavesNestedContainersAlive(map);
  EXPECT_EQ(Call("ds_list_size", {list}).Real(), 1);
  // The slot is still the map's: a new list takes another.
  EXPECT_NE(Call("ds_list_create").Real(), list);
}

// Here the decoder builds the nesting, a list under "a" and a map under "b", so marks that were
// not set by the ds_map_add_ calls are covered too.
TEST_F(DSBuiltins, ValuesToArrayOfADecodedJsonMapHandsOutNoMarks) {
  const double map = Call("json_decode", {"{ \"a\": [ 1, 2 ], \"b\": { \"c\": 3 }, \"d\": 4 }"}).Real();
  ASSERT_GE(map, 0);
  ExpectValuesToArrayLeavesNestedContainersAlive(static_cast<int32_t>(map));
}

// Every other read that copies a stored value to a script clears the marks too, also in the
// containers that have no marks of their own (a marked value stored there by a caller).
TEST_F(DSBuiltins, ReadsOfStoredValuesClearTheMarks) {
  // Seven is both the number each read must return and an index that no list has, since one list
  // at most is made per case.
  RValue marked = RValue_Real(7);
  marked.kind |= DS_MARK_LIST;
  struct Case {
    const char* store;  // stores the marked value into container 0 of its kind
    std::vector<datatest::Arg> storeArgs;
    const char* read;
    std::vector<datatest::Arg> readArgs;
  };
  // The grid is missing here because its create call needs a size.
  const char* create[] = {"ds_stack_create", "ds_queue_create", "ds_priority_create", "ds_list_create",
                          "ds_map_create"};
  // Reads that remove or overwrite the value are included, as they hand the old value out too. The
  // ds_list_mark_as_list row stores a plain 7, because that call sets the mark itself and must
  // return the value without it.
  const Case cases[] = {
      {"ds_stack_push", {0, marked}, "ds_stack_top", {0}},
      {"ds_stack_push", {0, marked}, "ds_stack_pop", {0}},
      {"ds_queue_enqueue", {0, marked}, "ds_queue_head", {0}},
      {"ds_queue_enqueue", {0, marked}, "ds_queue_tail", {0}},
      {"ds_queue_enqueue", {0, marked}, "ds_queue_dequeue", {0}},
      {"ds_priority_add", {0, marked, 1}, "ds_priority_find_min", {0}},
      {"ds_priority_add", {0, marked, 1}, "ds_priority_find_max", {0}},
      {"ds_priority_add", {0, marked, 1}, "ds_priority_delete_min", {0}},
      {"ds_priority_add", {0, marked, 1}, "ds_priority_delete_max", {0}},
      {"ds_list_add", {0, marked}, "ds_list_find_value", {0, 0}},
      {"ds_list_add", {0, 7}, "ds_list_mark_as_list", {0, 0}},
      {"ds_list_add", {0, marked}, "ds_list_set_post", {0, 0, 1}},
      {"ds_map_add", {0, "k", marked}, "ds_map_find_value", {0, "k"}},
      {"ds_map_add", {0, "k", marked}, "ds_map_set_post", {0, "k", 1}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_get", {0, 0, 0}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_set_post", {0, 0, 0, 1}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_get_max", {0, 0, 0, 0, 0}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_get_min", {0, 0, 0, 0, 0}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_get_disk_max", {0, 0, 0, 1}},
      {"ds_grid_set", {0, 0, 0, marked}, "ds_grid_get_disk_min", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    for (const char* name : create) Call(name);
    Call("ds_grid_create", {1, 1});
    ASSERT_TRUE(Call(c.store, c.storeArgs).error.empty());
    datatest::Result r = Call(c.read, c.readArgs);
    EXPECT_TRUE(r.error.empty()) << r.error;
    // The whole kind is compared, since Kind() masks the upper bits and would hide a mark.
    EXPECT_EQ(r.value.kind, VALUE_REAL);
    EXPECT_EQ(r.Real(), 7);
    // Nothing nested is destroyed here: the marked number names no list.
    datatest::ResetDataState();
  }
}

TEST_F(DSBuiltins, MapReadWrite) {
  Call("ds_map_create");
  Call("ds_map_add", {0, "k", 2});
  datatest::Result text = Call("ds_map_write", {0});
  // The exact text is pinned because a changed layout would make texts written earlier unreadable,
  // which a round trip alone would not reveal.
  EXPECT_EQ(text.Text(), "930100000100000001000000010000006B000000000000000000000040");
  Call("ds_map_create");
  Call("ds_map_read", {1, text.value});
  EXPECT_EQ(Call("ds_map_find_value", {1, "k"}).Real(), 2);
  EXPECT_TRUE(Call("ds_map_read", {1, ""}).error.empty());
  EXPECT_EQ(Call("ds_map_size", {1}).Real(), 0);
}

TEST_F(DSBuiltins, ListMembers) {
  Call("ds_list_create");
  Call("ds_list_add", {0, 3});
  // Marking gives back the stored value, here 3, or -1 when the position is past the end. The
  // entry is not checked against the live maps: no map 3 exists.
  EXPECT_EQ(Call("ds_list_mark_as_map", {0, 5}).Real(), -1);
  EXPECT_EQ(Call("ds_list_mark_as_map", {0, 0}).Real(), 3);
  EXPECT_EQ(Call("ds_list_is_map", {0, 0}).Real(), 1);
  EXPECT_EQ(Call("ds_list_is_map", {0, 4}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_value", {0, -1}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_index", {0, 77}).Real(), -1);
  Call("ds_list_create");
  // Setting position 5 of an empty list fills 0 to 4 as well, so the size becomes 6. The filled
  // cells hold 0, which is what the post form below returns as the old value.
  Call("ds_list_set", {1, 5, 1});
  EXPECT_EQ(Call("ds_list_size", {1}).Real(), 6);
  datatest::ConsoleCapture release(&ReleaseConsole);
  // A negative position writes a console line and lets the script go on in the plain form, but
  // raises a script error in the pre form.
  Call("ds_list_set", {1, -1, 1});
  EXPECT_EQ(release.Text(), "LIST 1 index is negative (-1)\n");
  EXPECT_EQ(Call("ds_list_set_pre", {1, -1, 1}).error, "DS_LIST index is negative (-1)\n");
  EXPECT_EQ(Call("ds_list_set_post", {1, 0, 9}).Real(), 0);
  EXPECT_EQ(Call("ds_list_set_pre", {1, 0, 4}).Real(), 4);
}

TEST_F(DSBuiltins, GridMembersAndReleaseMode) {
  Call("ds_grid_create", {4, 4});
  datatest::ConsoleCapture release(&ReleaseConsole);
  EXPECT_EQ(Call("ds_grid_get", {0, 4, 0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(release.Text(), "Grid 0, index out of bounds writing [4,0] - size is [4,4]\n");
  // The corners may come in either order and may lie outside. The region from 5,5 to -3,-3 is cut
  // to all 16 cells, so the sum is 16 times 2, or 32.
  Call("ds_grid_set_region", {0, 5, 5, -3, -3, 2});
  EXPECT_EQ(Call("ds_grid_get_sum", {0, 0, 0, 3, 3}).Real(), 32);
  EXPECT_EQ(Call("ds_grid_set_post", {0, 1, 1, 9}).Real(), 2);
  // Switches the grid accessors for the whole program, so the call with true further down must be
  // reached or later tests would run without the bounds messages.
  DS_SelectGridAccessors(false);
  EXPECT_EQ(Call("ds_grid_get", {0, 40, 0}).Kind(), VALUE_UNDEFINED);  // no line, no access
  EXPECT_EQ(Call("ds_grid_get", {3, 0, 0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_grid_get", {0, 1, 1}).Real(), 9);
  DS_SelectGridAccessors(true);
  // The capture still holds the first message, so growth of the text is what proves that messages
  // are back.
  std::string before = release.Text();
  Call("ds_grid_get", {0, 4, 0});
  EXPECT_GT(release.Text().size(), before.size());
}

TEST_F(DSBuiltins, StackQueuePriorityMembers) {
  Call("ds_priority_create");
  Call("ds_priority_add", {0, "a", 5});
  Call("ds_priority_add", {0, "b", 7});
  EXPECT_EQ(Call("ds_priority_find_max", {0}).Text(), "b");
  EXPECT_EQ(Call("ds_priority_delete_min", {0}).Text(), "a");
  EXPECT_EQ(Call("ds_priority_find_priority", {0, "zz"}).Kind(), VALUE_UNDEFINED);
  Call("ds_priority_create");
  // Deleting from an empty priority queue gives undefined to a script, although the container's
  // own DeleteMin yields 0.
  EXPECT_EQ(Call("ds_priority_delete_max", {1}).Kind(), VALUE_UNDEFINED);
  datatest::Result text = Call("ds_priority_write", {0});
  Call("ds_priority_read", {1, text.value, 0.7});
  // Queue 0 lost "a" before it was written, so a single entry arrives.
  EXPECT_EQ(Call("ds_priority_size", {1}).Real(), 1);
  Call("ds_queue_create");
  Call("ds_queue_create");
  Call("ds_queue_destroy", {0});
  EXPECT_EQ(Call("ds_queue_create").Real(), 0);
}

}  // namespace

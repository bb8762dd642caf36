#include <gtest/gtest.h>

#include <string>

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
  EXPECT_TRUE(Call("ds_queue_enqueue", {0}).error.empty());
  EXPECT_EQ(Call("ds_list_add", {0}).error, kNoSuch);
  EXPECT_EQ(Call("ds_stack_push", {0}).error, kNoSuch);
  Call("ds_stack_push", {0, 1, 2, 3});
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 3);
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 2);
  EXPECT_EQ(Call("ds_stack_pop", {0}).Real(), 1);
  EXPECT_EQ(Call("ds_stack_pop", {0}).Kind(), VALUE_UNDEFINED);
  Call("ds_queue_enqueue", {0, 1, 2, 3});
  EXPECT_EQ(Call("ds_queue_head", {0}).Real(), 1);
  EXPECT_EQ(Call("ds_queue_tail", {0}).Real(), 3);
  EXPECT_EQ(Call("ds_queue_dequeue", {0}).Real(), 1);
}

TEST_F(DSBuiltins, PrecisionAndSuppressedResults) {
  Call("ds_set_precision", {-0.5});
  EXPECT_EQ(DS_Precision, 0.5);
  Call("ds_list_create");
  Call("ds_list_add", {0, 1.0});
  EXPECT_EQ(Call("ds_list_find_index", {0, 1.3}).Real(), 0);
  datatest::Result r = CallSuppressed("ds_map_add", {9, "k", 1});
  EXPECT_EQ(r.error, "(suppressed)");
  EXPECT_EQ(r.Kind(), VALUE_REAL);
  EXPECT_EQ(r.Real(), 0);
  EXPECT_EQ(CallSuppressed("ds_exists", {0, 9}).Real(), 0);
}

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
  EXPECT_EQ(Call("ds_map_size", {0}).Real(), 3);
}

TEST_F(DSBuiltins, MapMarking) {
  Call("ds_map_create");
  Call("ds_list_create");
  Call("ds_list_create");
  Call("ds_list_create");
  EXPECT_EQ(Call("ds_map_add_list", {0, "l", RValue_Int32(2)}).error, "Invalid list index for value");
  EXPECT_EQ(Call("ds_map_add_list", {0, "l", 2.7}).Real(), 1);
  CDS_HashMap* m = DS_Maps.At(0);
  RValue key;
  RValue_InitCString(&key, "l");
  DSMapElement* e = m->FindElement(&key);
  RValue_Release(&key);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.kind, DS_MARK_LIST);
  EXPECT_EQ(e->value.real, 2.7);
  datatest::Result isList = Call("ds_map_is_list", {0, "l"});
  EXPECT_EQ(isList.Kind(), VALUE_BOOL);
  EXPECT_EQ(isList.Real(), 1);
  EXPECT_EQ(Call("ds_map_find_value", {0, "l"}).value.kind, VALUE_REAL);  // marks never reach scripts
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

TEST_F(DSBuiltins, MapReadWrite) {
  Call("ds_map_create");
  Call("ds_map_add", {0, "k", 2});
  datatest::Result text = Call("ds_map_write", {0});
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
  EXPECT_EQ(Call("ds_list_mark_as_map", {0, 5}).Real(), -1);
  EXPECT_EQ(Call("ds_list_mark_as_map", {0, 0}).Real(), 3);
  EXPECT_EQ(Call("ds_list_is_map", {0, 0}).Real(), 1);
  EXPECT_EQ(Call("ds_list_is_map", {0, 4}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_value", {0, -1}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_index", {0, 77}).Real(), -1);
  Call("ds_list_create");
  Call("ds_list_set", {1, 5, 1});
  EXPECT_EQ(Call("ds_list_size", {1}).Real(), 6);
  datatest::ConsoleCapture release(&ReleaseConsole);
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
  Call("ds_grid_set_region", {0, 5, 5, -3, -3, 2});
  EXPECT_EQ(Call("ds_grid_get_sum", {0, 0, 0, 3, 3}).Real(), 32);
  EXPECT_EQ(Call("ds_grid_set_post", {0, 1, 1, 9}).Real(), 2);
  DS_SelectGridAccessors(false);
  EXPECT_EQ(Call("ds_grid_get", {0, 40, 0}).Kind(), VALUE_UNDEFINED);  // no line, no access
  EXPECT_EQ(Call("ds_grid_get", {3, 0, 0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_grid_get", {0, 1, 1}).Real(), 9);
  DS_SelectGridAccessors(true);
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
  EXPECT_EQ(Call("ds_priority_delete_max", {1}).Kind(), VALUE_UNDEFINED);
  datatest::Result text = Call("ds_priority_write", {0});
  Call("ds_priority_read", {1, text.value, 0.7});
  EXPECT_EQ(Call("ds_priority_size", {1}).Real(), 1);
  Call("ds_queue_create");
  Call("ds_queue_create");
  Call("ds_queue_destroy", {0});
  EXPECT_EQ(Call("ds_queue_create").Real(), 0);
}

}  // namespace

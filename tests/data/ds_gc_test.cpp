#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_debug.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data_test_support.h"
#include "script/function_table.h"

namespace {

GCObjectContainer* g_container = nullptr;

int Roots(VXObjectBase** out, int max) {
  if (max < 1 || !g_container) return 0;
  out[0] = g_container;
  return 1;
}

// A collector with the global object container as its one root, as the runner sets it up.
class ContainerCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    g_container = new GCObjectContainer(0);
    GC_SetGlobalContainer(g_container);
    GC_SetExtraRootsHook(Roots);
  }
  void TearDown() override {
    datatest::ResetDataState();
    // The container is a collected object: deleting it by hand would leave it in the registry
    // for the next case's collection to sweep.
    GC_SetExtraRootsHook(nullptr);
    GC_SetGlobalContainer(nullptr);
    GC_CollectAll();
    g_container = nullptr;
  }
};

TEST_F(ContainerCollection, ArraysHeldByContainersSurviveCollections) {
  int32_t l = DSList_New();
  int32_t m = DSMap_New();
  RValue arr;
  RValue_InitArray(&arr, RValue_ArrayCreate());
  RValue seven = RValue_Real(7);
  RValue_AssignIndexed(&arr, &seven, nullptr, 0);
  DS_Lists.At(l)->Append(&arr);
  RValue key = RValue_Real(1);
  DS_Maps.At(m)->Add(&key, &arr);
  RValue_Release(&arr);
  ASSERT_NE(DS_Lists.At(l)->proxy, nullptr);
  EXPECT_TRUE(g_container->Contains(DS_Lists.At(l)->proxy));
  GC_CollectAll();
  GC_CollectAll();
  const RValue& held = DS_Lists.At(l)->entries[0];
  ASSERT_EQ(held.kind, VALUE_ARRAY);
  EXPECT_EQ(held.arr->elements[0].real, 7);
  EXPECT_EQ(DS_Maps.At(m)->FindElement(&key)->value.arr->elements[0].real, 7);
  DS_GCProxy* proxy = DS_Lists.At(l)->proxy;
  DS_Lists.At(l)->Clear();
  EXPECT_FALSE(g_container->Contains(proxy));
  EXPECT_EQ(proxy->containerKind, -1);
  GC_CollectAll();
}

bool Registered(const VXObjectBase* obj) {
  return obj->registryIndex >= 0 && obj->registryIndex < ObjectRegistry.capacity &&
         ObjectRegistry.objects[obj->registryIndex] == obj;
}

// A young struct stored into an old container while a collection is under way: the store's
// barrier keeps it, through a young collection and through the rest of the incremental one.
TEST_F(ContainerCollection, AYoungStructStoredInAnOldListOutlivesTheCollections) {
  GC_SetEnabled(true);
  GC_SetBirthGeneration(4);
  int32_t l = DSList_New();
  VXObjectBase* first = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  RValue v = RValue_Object(first);
  DS_Lists.At(l)->Append(&v);
  GC_SetBirthGeneration(0);
  GC_CollectAll();
  for (bool young : {true, false}) {
    SCOPED_TRACE(young ? "young collection" : "incremental collection");
    GC_SetFrameBudget(0);
    GC_Step(young ? 0 : -1);
    VXObjectBase* fresh = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue f = RValue_Object(fresh);
    DS_Lists.At(l)->Append(&f);
    for (int i = 0; i < 100000 && (i == 0 || GC_CollectionInProgress()); ++i) GC_Step(young ? 0 : -1);
    GC_CollectAll();
    EXPECT_TRUE(Registered(fresh));
    std::string report;
    EXPECT_TRUE(GC_CheckHeap(&report)) << report;
  }
  GC_SetFrameBudget(100);
}

// What a container hands out it holds no more: a popped array the script drops is the collector's
// to free, and the stack's next pop, clear or destroy must not let go of it again.
TEST_F(ContainerCollection, APoppedArrayIsHeldOnlyByWhoPoppedIt) {
  datatest::EnsureBuiltins();
  for (const char* after : {"ds_stack_pop", "ds_stack_clear", "ds_stack_destroy"}) {
    SCOPED_TRACE(after);
    const double s = datatest::Call("ds_stack_create").Real();
    RValue arr;
    RValue_InitArray(&arr, RValue_ArrayCreate());
    VXObjectBase* array = arr.arr;
    datatest::Call("ds_stack_push", {s, arr});
    RValue_Release(&arr);
    {
      datatest::Result popped = datatest::Call("ds_stack_pop", {s});
      ASSERT_EQ(popped.Kind(), VALUE_ARRAY);
      EXPECT_EQ(popped.value.arr, array);
    }
    GC_CollectAll();
    bool live = false;  // looked up by address: the array itself may be freed memory
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) live = live || ObjectRegistry.objects[i] == array;
    EXPECT_FALSE(live) << "nothing holds the popped array";
    datatest::Call(after, {s});
    if (std::string(after) != "ds_stack_destroy") datatest::Call("ds_stack_destroy", {s});
  }
}

// A copied map or list holds the source's nested containers without owning them: destroying the
// copy leaves them, destroying the source destroys them once, and a container made meanwhile in a
// freed index is never touched.
TEST_F(ContainerCollection, ACopyHoldsNestedContainersWithoutOwningThem) {
  datatest::EnsureBuiltins();
  struct Row {
    const char* kind;
    const char* create;
    const char* destroy;
    const char* copy;
  };
  for (const Row& r : {Row{"map", "ds_map_create", "ds_map_destroy", "ds_map_copy"},
                       Row{"list", "ds_list_create", "ds_list_destroy", "ds_list_copy"}}) {
    SCOPED_TRACE(r.kind);
    const double source = datatest::Call(r.create).Real();
    const double nested = datatest::Call("ds_list_create").Real();
    if (std::string(r.kind) == "map") {
      datatest::Call("ds_map_add_list", {source, "k", nested});
    } else {
      datatest::Call("ds_list_add", {source, nested});
      datatest::Call("ds_list_mark_as_list", {source, 0});
    }
    const double copy = datatest::Call(r.create).Real();
    datatest::Call(r.copy, {copy, source});
    datatest::Call(r.destroy, {copy});
    EXPECT_EQ(datatest::Call("ds_exists", {nested, 2}).Real(), 1) << "the copy destroyed a list it never owned";
    datatest::Call(r.destroy, {source});
    EXPECT_EQ(datatest::Call("ds_exists", {nested, 2}).Real(), 0) << "the source owns its nested list";
    // The nested list's index is free again: a new list there outlives another copy's destroy.
    const double again = datatest::Call(r.create).Real();
    const double fresh = datatest::Call("ds_list_create").Real();
    if (std::string(r.kind) == "map") {
      datatest::Call("ds_map_add_list", {again, "k", fresh});
    } else {
      datatest::Call("ds_list_add", {again, fresh});
      datatest::Call("ds_list_mark_as_list", {again, 0});
    }
    const double second = datatest::Call(r.create).Real();
    datatest::Call(r.copy, {second, again});
    datatest::Call(r.destroy, {again});
    const double unrelated = datatest::Call("ds_list_create").Real();
    datatest::Call("ds_list_add", {unrelated, 5});
    datatest::Call(r.destroy, {second});
    EXPECT_EQ(datatest::Call("ds_exists", {unrelated, 2}).Real(), 1) << "an unrelated list in a reused index";
    EXPECT_EQ(datatest::Call("ds_list_size", {unrelated}).Real(), 1);
    datatest::Call("ds_list_destroy", {unrelated});
  }
}

}  // namespace

#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data_test_support.h"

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
    GC_CollectAll();
    GC_SetExtraRootsHook(nullptr);
    GC_SetGlobalContainer(nullptr);
    delete g_container;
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

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_debug.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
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

// A container's values are marked in slices from a place the proxy keeps. Changes made while a
// slice waits (deletes below the place, a node the scan waits at unlinked, reorderings, a removal
// moving the last entry into a hole) must leave no value unmarked: the survivors stay registered.
struct SliceRow {
  const char* name;
  void (*fill)(int32_t n);                  // n fresh structs into the container
  void (*change)();                         // done while the scan waits part way
  DS_GCProxy* (*proxy)();
  std::vector<VXObjectBase*> (*held)();     // what the container holds afterwards
  int32_t waitAt = 1000;                    // the place (a map's is a bucket) to change things at
  bool atNode = false;                      // a map's scan waits at a node inside its bucket
};

int32_t g_index = -1;
CDS_Priority* g_priority = nullptr;
RValue Fresh() { return RValue_Object(VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false)); }
std::vector<VXObjectBase*> Objects(const RValue* v, int64_t n) {
  std::vector<VXObjectBase*> out;
  for (int64_t i = 0; i < n; ++i)
    if ((v[i].kind & KIND_MASK) == VALUE_OBJECT) out.push_back(v[i].obj);
  return out;
}

const SliceRow kSliceRows[] = {
    {"list: deletes below the place",
     [](int32_t n) {
       g_index = DSList_New();
       for (int32_t i = 0; i < n; ++i) {
         RValue v = Fresh();
         DS_Lists.At(g_index)->Append(&v);
       }
     },
     [] {
       for (int i = 0; i < 300; ++i) DS_Lists.At(g_index)->Delete(0);
     },
     [] { return DS_Lists.At(g_index)->proxy; },
     [] { return Objects(DS_Lists.At(g_index)->entries, DS_Lists.At(g_index)->count); }},
    {"list: shuffled",
     [](int32_t n) {
       g_index = DSList_New();
       for (int32_t i = 0; i < n; ++i) {
         RValue v = Fresh();
         DS_Lists.At(g_index)->Append(&v);
       }
     },
     [] { DS_Lists.At(g_index)->Shuffle(); },
     [] { return DS_Lists.At(g_index)->proxy; },
     [] { return Objects(DS_Lists.At(g_index)->entries, DS_Lists.At(g_index)->count); }},
    {"map: every other key deleted",
     [](int32_t n) {
       g_index = DSMap_New();
       for (int32_t i = 0; i < n; ++i) {
         RValue k = RValue_Real(i), v = Fresh();
         DS_Maps.At(g_index)->Add(&k, &v);
       }
     },
     [] {
       CDS_HashMap* m = DS_Maps.At(g_index);
       // The node the scan waits at goes first (when it waits inside a bucket).
       if (const auto* n = static_cast<const DSMapNode*>(m->proxy->heldNode)) {
         RValue k = n->element->key;
         m->Delete(&k);
       }
       for (int32_t i = 0; i < 4000; i += 2) {
         RValue k = RValue_Real(i);
         m->Delete(&k);
       }
     },
     [] { return DS_Maps.At(g_index)->proxy; },
     [] {
       std::vector<VXObjectBase*> out;
       CDS_HashMap* m = DS_Maps.At(g_index);
       for (DSMapNode* n = m->FirstNode(); n; n = m->NextNode(n)) out.push_back(n->element->value.obj);
       return out;
     },
     100,
     true},
    {"grid: shuffled",
     [](int32_t n) {
       g_index = DSGrid_New(n / 50, 50);
       for (int32_t i = 0; i < n; ++i) {
         RValue v = Fresh();
         DS_Grids.At(g_index)->Set(i % (n / 50), i / (n / 50), &v);
       }
     },
     [] { DS_Grids.At(g_index)->Shuffle(); },
     [] { return DS_Grids.At(g_index)->proxy; },
     [] {
       CDS_Grid2D* g = DS_Grids.At(g_index);
       return Objects(g->cells, int64_t(g->width) * g->height);
     }},
    {"priority: the lowest taken out, the last entries moving into the holes",
     [](int32_t n) {
       auto* p = new CDS_Priority;
       for (int32_t i = 0; i < n; ++i) {
         RValue v = Fresh(), pr = RValue_Real(i);
         p->Add(&v, &pr);
       }
       g_priority = p;
     },
     [] {
       for (int i = 0; i < 300; ++i) {
         RValue out = RValue_Undefined();
         g_priority->DeleteMin(&out);
       }
     },
     [] { return g_priority->proxy; },
     [] { return Objects(g_priority->values, g_priority->count); }},
};

TEST_F(ContainerCollection, ChangesWhileAContainersMarkWaitsLeaveNothingUnmarked) {
  GC_SetEnabled(true);
  for (const SliceRow& r : kSliceRows) {
    SCOPED_TRACE(r.name);
    r.fill(4000);
    DS_GCProxy* proxy = r.proxy();
    ASSERT_NE(proxy, nullptr);
    GC_CollectAll();
    // One gray entry a step: a slice of the container's values each.
    GC_SetStepEntryLimit(1);
    GC_SetNextGeneration(3);
    bool waiting = false;
    for (int i = 0; i < 100000 && !waiting; ++i) {
      GC_Step(-1);
      waiting = (proxy->flags & OBJ_SLICED) != 0 && proxy->heldAt > r.waitAt &&
                (!r.atNode || proxy->heldNode != nullptr);
    }
    ASSERT_TRUE(waiting) << "the scan never waited part way";
    r.change();
    for (int i = 0; i < 1000000 && GC_CollectionInProgress(); ++i) GC_Step(-1);
    GC_SetStepEntryLimit(0);
    std::unordered_set<const VXObjectBase*> registered;
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
      if (ObjectRegistry.objects[i] != nullptr) registered.insert(ObjectRegistry.objects[i]);
    int missing = 0;
    for (VXObjectBase* o : r.held()) missing += registered.count(o) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0) << "values the container still holds were freed";
    std::string report;
    EXPECT_TRUE(GC_CheckHeap(&report)) << report;
  }
  delete g_priority;
  g_priority = nullptr;
}

}  // namespace

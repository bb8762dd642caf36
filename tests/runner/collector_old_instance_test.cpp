// Young collections in a running room leave old pinned instances unscanned: a young struct that a
// program stores into an instance promotion has made old is kept only through the write barrier's
// remembered entries. Pooling is off, so a use of a freed object is reported by the sanitizer.
#include <string>

#include "core/gc.h"
#include "core/gc_container.h"
#include "core/gc_debug.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "runner/runner_fixture.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

// Whether the registry lists the object; never reads the object, which may be freed.
bool Listed(const void* obj) {
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
    if (ObjectRegistry.objects[i] == obj) return true;
  return false;
}

VXObjectBase* NewStruct() {
  return VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
}

int32_t Id(const char* name) {
  return VarName_FindOrAdd(name);
}

void SetObject(VXObjectBase* target, const char* name, int32_t index, VXObjectBase* value) {
  const RValue v = RValue_Object(value);
  ASSERT_TRUE(Var_Set(target, Id(name), index, &v));
}

VXObjectBase* HeldStruct(CInstance* inst) {
  RValue v{};
  if (!Var_Get(inst, Id("s"), ARRAY_INDEX_NONE, &v, false, false) || (v.kind & KIND_MASK) != VALUE_OBJECT)
    return nullptr;
  return v.obj;
}

int32_t g_list = -1;

// How a young struct gets into an old instance; prepare runs before the promotion, so that what
// holds the struct later (an array member, a list, a struct member) is old too.
struct StoreCase {
  const char* name;
  void (*prepare)(CInstance* inst);
  // Stores into its own place k (0, 1, ...), leaving what earlier stores put elsewhere.
  void (*store)(CInstance* inst, VXObjectBase* fresh, int k);
};

const char* Place(int k) {
  return k == 0 ? "held0" : "held1";
}

const StoreCase kStoreCases[] = {
    {"InstanceVariable", [](CInstance*) {},
     [](CInstance* inst, VXObjectBase* fresh, int k) { SetObject(inst, Place(k), ARRAY_INDEX_NONE, fresh); }},
    {"ArrayElement",
     [](CInstance* inst) {
       const RValue one = RValue_Real(1);
       ASSERT_TRUE(Var_Set(inst, Id("arr"), 0, &one));
     },
     [](CInstance* inst, VXObjectBase* fresh, int k) { SetObject(inst, "arr", 3 + k, fresh); }},
    {"DsListEntry",
     [](CInstance* inst) {
       g_list = DSList_New();
       const RValue first = RValue_Object(NewStruct());  // makes the list's collector proxy
       DS_Lists.At(g_list)->Append(&first);
       const RValue index = RValue_Real(g_list);
       ASSERT_TRUE(Var_Set(inst, Id("list"), ARRAY_INDEX_NONE, &index));
     },
     [](CInstance*, VXObjectBase* fresh, int) {
       const RValue v = RValue_Object(fresh);
       DS_Lists.At(g_list)->Append(&v);
     }},
    {"MemberOfAHeldStruct", [](CInstance* inst) { SetObject(inst, "s", ARRAY_INDEX_NONE, NewStruct()); },
     [](CInstance* inst, VXObjectBase* fresh, int k) {
       SetObject(HeldStruct(inst), Place(k), ARRAY_INDEX_NONE, fresh);
     }},
};

class CollectorOldInstances : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    ObjectPool_SetEnabled(false);
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, DefaultHeader());
    ASSERT_TRUE(load(b.build()));
    GC_SetBirthGeneration(0);  // where the load leaves it once its chunks are read
    GC_SetWorkerSetting(false);
    GC_SetEnabled(true);
    room = new CGameRoom;
    SetCurrentRoom(room);
  }
  void TearDown() override {
    GC_SetStepEntryLimit(0);
    GC_SetFrameBudget(100);
    SetCurrentRoom(nullptr);
    delete room;
    GC_CollectAll();
    GC_SetWorkerSetting(true);
    ObjectPool_SetEnabled(true);
    RunnerTest::TearDown();
    VarName_Reset();  // the names the stores added
  }
  void ExpectHeapOk() {
    std::string report;
    EXPECT_TRUE(GC_CheckHeap(&report)) << report;
  }
  // An instance promoted to generation 2 by the collections that climb.
  CInstance* OldInstance(void (*prepare)(CInstance*) = nullptr) {
    CInstance* inst = room->AddInstance(1, 2, 0, -1);
    if (prepare != nullptr) prepare(inst);
    GC_Step(2);
    GC_Step(3);
    EXPECT_EQ(inst->generation, 2);
    GC_Step(0);
    return inst;
  }
  // A collection of generation g over many steps, one gray entry each, with mid() run once it is
  // under way.
  template <typename Mid>
  void IncrementalCollection(int g, Mid mid) {
    GC_SetFrameBudget(0);
    GC_SetStepEntryLimit(1);
    GC_SetNextGeneration(g);
    GC_Step(-1);
    ASSERT_TRUE(GC_CollectionInProgress());
    for (int i = 0; i < 3; ++i) GC_Step(-1);
    mid();
    for (int i = 0; i < 100000 && GC_CollectionInProgress(); ++i) GC_Step(-1);
    ASSERT_FALSE(GC_CollectionInProgress());
    GC_SetStepEntryLimit(0);
    GC_SetFrameBudget(100);
  }

  CGameRoom* room = nullptr;
};

TEST_F(CollectorOldInstances, AYoungStructStoredIntoAnOldInstanceSurvivesYoungCollections) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.name);
    CInstance* inst = OldInstance(c.prepare);
    VXObjectBase* between = NewStruct();
    c.store(inst, between, 0);
    for (int g : {0, 1, 0, 1}) GC_Step(g);
    EXPECT_TRUE(Listed(between)) << "stored between young collections";
    ExpectHeapOk();

    VXObjectBase* during = nullptr;
    IncrementalCollection(1, [&] {
      during = NewStruct();
      c.store(inst, during, 1);
    });
    GC_Step(0);
    GC_Step(1);
    EXPECT_TRUE(Listed(between));
    EXPECT_TRUE(Listed(during)) << "stored while a young collection was under way";
    ExpectHeapOk();
    room->RemoveInstance(inst, true);
  }
}

// The instance is in the remembered set of generation 1 for the struct it holds. Destroyed, it
// leaves that set; the struct is garbage to the next collection that does not root it.
TEST_F(CollectorOldInstances, AnInstanceDestroyedWhileRememberedLeavesNoTrace) {
  for (bool midCollection : {false, true}) {
    SCOPED_TRACE(midCollection ? "destroyed while a collection of generation 1 runs" : "destroyed between");
    CInstance* inst = OldInstance();
    VXObjectBase* fresh = NewStruct();
    SetObject(inst, "held", ARRAY_INDEX_NONE, fresh);
    if (midCollection) {
      IncrementalCollection(1, [&] { room->RemoveInstance(inst, true); });
    } else {
      room->RemoveInstance(inst, true);
    }
    ExpectHeapOk();
    GC_Step(1);
    EXPECT_FALSE(Listed(fresh));
    ExpectHeapOk();
  }
}

// Promotion carries the remembered entry up with the struct; once the struct has caught up with
// its instance no entry is needed, and when the instance drops it a collection of both frees it.
TEST_F(CollectorOldInstances, ARememberedStructKeepsItsEntryAcrossPromotion) {
  CInstance* inst = OldInstance();
  VXObjectBase* fresh = NewStruct();
  SetObject(inst, "held", ARRAY_INDEX_NONE, fresh);
  GC_Step(2);
  ASSERT_TRUE(Listed(fresh));
  EXPECT_EQ(fresh->generation, 1);
  EXPECT_EQ(inst->generation, 2);
  ExpectHeapOk();
  for (int g : {1, 0, 1}) GC_Step(g);
  ASSERT_TRUE(Listed(fresh));
  GC_Step(3);
  ASSERT_TRUE(Listed(fresh));
  EXPECT_EQ(fresh->generation, 2);
  ExpectHeapOk();
  IncrementalCollection(2, [] {});
  ASSERT_TRUE(Listed(fresh));
  const RValue zero = RValue_Real(0);
  ASSERT_TRUE(Var_Set(inst, Id("held"), ARRAY_INDEX_NONE, &zero));
  GC_Step(3);
  EXPECT_FALSE(Listed(fresh));
  EXPECT_TRUE(Listed(inst));
  ExpectHeapOk();
  room->RemoveInstance(inst, true);
}

}  // namespace

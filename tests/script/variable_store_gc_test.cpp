// Stores through the variable path while the collector runs: a young struct written into an old
// struct's member, or into an element of its array member, must outlive a young collection and
// an incremental one that was under way when the store happened.
#include <gtest/gtest.h>

#include "core/array.h"
#include "core/gc_fixture.h"
#include "core/value_ops.h"
#include "script/variable_access.h"

namespace {

struct StoreCase {
  const char* name;
  bool young;          // a young collection, else an incremental one at a zero budget
  int32_t arrayIndex;  // ARRAY_INDEX_NONE: the member itself
};

class VariableStoreGC : public gctest::GCTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(VariableStoreGC, AYoungStructStoredInAnOldStructSurvives) {
  const StoreCase& c = GetParam();
  GC_SetBirthGeneration(4);
  VXObjectBase* old = gctest::NewStruct();
  GC_SetBirthGeneration(0);
  gctest::Store(root, "old", old);

  GC_SetFrameBudget(0);
  GC_Step(c.young ? 0 : -1);  // under way, old perhaps already traced
  VXObjectBase* fresh = gctest::NewStruct();
  const RValue value = RValue_Object(fresh);
  ASSERT_TRUE(Var_Set(old, gctest::FindOrAdd("held"), c.arrayIndex, &value));
  for (int i = 0; i < 100000 && GC_CollectionInProgress(); ++i) GC_Step(c.young ? 0 : -1);
  GC_SetFrameBudget(100);
  GC_Step(0);  // and one young collection after it
  if (GC_CollectionInProgress()) FinishCollection();

  EXPECT_TRUE(gctest::IsRegistered(old));
  EXPECT_TRUE(gctest::IsRegistered(fresh));
  ExpectHeapOk();
  gctest::Drop(root, "old");
}

const StoreCase kStoreCases[] = {
    {"MemberYoung", true, ARRAY_INDEX_NONE},
    {"MemberIncremental", false, ARRAY_INDEX_NONE},
    {"ArrayElementYoung", true, 2},
    {"ArrayElementIncremental", false, 2},
};

INSTANTIATE_TEST_SUITE_P(Stores, VariableStoreGC, ::testing::ValuesIn(kStoreCases),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return info.param.name; });

}  // namespace

// The language helpers' new arrays under the collector: elements are charged to the array.
#include <gtest/gtest.h>

#include "core/gc_fixture.h"
#include "script/function_table.h"
#include "script/language_helpers.h"

namespace {

using gctest::GCTest;

struct HelperGCTest : GCTest {
  void SetUp() override {
    GCTest::SetUp();
    FunctionTable_Free();
    RegisterLanguageHelpers();
  }
  void TearDown() override {
    FunctionTable_Free();
    GCTest::TearDown();
  }
};

TEST_F(HelperGCTest, YoungElementOfAnOldNewArraySurvivesAYoungCollection) {
  VXObjectBase* young = gctest::NewStruct();  // generation 0
  int32_t id = -1;
  ASSERT_TRUE(FunctionId_Resolve("@@NewARSArray@@", &id));
  RValue arg = RValue_Object(young);
  RValue* args[] = {&arg};
  RValue array = RValue_Undefined();
  GC_SetBirthGeneration(4);  // as while the data file loads
  FunctionTable_Call(nullptr, nullptr, &array, 1, id, args);
  GC_SetBirthGeneration(0);
  ASSERT_EQ(array.Kind(), VALUE_ARRAY);
  // Only the old array refers to the young struct.
  RValue* cell = root->GetOrAddMember("list");
  *cell = array;
  GC_WriteBarrier(root, array.arr);

  GC_Step(0);  // a young collection: the array is old, so only its remembered entry keeps young
  if (GC_CollectionInProgress()) FinishCollection();
  EXPECT_TRUE(gctest::IsRegistered(young));
  ExpectHeapOk();
}

}  // namespace

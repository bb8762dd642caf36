#include "script/variable_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/ibuffer.h"
#include "core/object.h"
#include "core/value_ops.h"
#include "fake_world.h"
#include "script/builtin_variables.h"
#include "script/global_vars.h"
#include "script/variable_names.h"
#include "test_support.h"

namespace {

bool GetX(VXObjectBase* self, int32_t, RValue* out) {
  *out = RValue_Real(static_cast<FakeInstance*>(self)->id + 0.5);
  return true;
}
double lastXSet = 0;
bool SetX(VXObjectBase*, int32_t, const RValue* v) {
  lastXSet = RValue_ToReal(v);
  return true;
}
bool GetRoom(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(3);
  return true;
}

// Vector-backed buffer with the typed access the serial form uses.
class TestBuffer : public IBuffer {
 public:
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  int Write(BufferDataType type, RValue* v) override {
    switch (type) {
      case eBuffer_S32: {
        int32_t i = static_cast<int32_t>(RValue_ToReal(v));
        Put(&i, 4);
        return 0;
      }
      case eBuffer_F64: {
        double d = RValue_ToReal(v);
        Put(&d, 8);
        return 0;
      }
      case eBuffer_U64: {
        uint64_t u = v->Kind() == VALUE_REAL ? static_cast<uint64_t>(v->real) : static_cast<uint64_t>(v->i64);
        Put(&u, 8);
        return 0;
      }
      case eBuffer_String: {
        const char* t = RValue_StringText(v);
        Put(t, std::strlen(t) + 1);
        return 0;
      }
      default:
        return -1;
    }
  }
  int Read(BufferDataType type, RValue* v) override {
    switch (type) {
      case eBuffer_S32: {
        int32_t i = 0;
        if (!Get(&i, 4)) return -1;
        *v = RValue_Real(i);
        return 0;
      }
      case eBuffer_F64: {
        double d = 0;
        if (!Get(&d, 8)) return -1;
        *v = RValue_Real(d);
        return 0;
      }
      case eBuffer_U64: {
        uint64_t u = 0;
        if (!Get(&u, 8)) return -1;
        *v = RValue_Int64(static_cast<int64_t>(u));
        return 0;
      }
      case eBuffer_String: {
        const char* start = reinterpret_cast<const char*>(bytes.data() + pos);
        size_t n = strnlen(start, bytes.size() - pos);
        RValue_InitStringN(v, start, n);
        pos += n + 1;
        return 0;
      }
      default:
        return -1;
    }
  }

 private:
  void Put(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  bool Get(void* p, size_t n) {
    if (pos + n > bytes.size()) return false;
    std::memcpy(p, bytes.data() + pos, n);
    pos += n;
    return true;
  }
};

struct VarAccessTest : ::testing::Test {
  FakeWorld world;
  int32_t idX = 0, idRoom = 0, idScore = 0, idHp = 0;
  void SetUp() override {
    VarName_Reset();
    BuiltinVar_InitTable();
    BuiltinVar_Register("x", GetX, SetX);
    BuiltinVar_Register("image_number", GetX, nullptr);
    BuiltinVar_FirstGlobalId = BuiltinVar_Count();
    BuiltinVar_Register("room", GetRoom, nullptr);
    idX = 0;
    idRoom = 2;
    VarName_Init(2, 2);
    idScore = VarName_Register("score_total", -1, 0);
    idHp = VarName_Register("hp", -1, 1);
    VarName_FindOrAdd("x");  // the struct member named like the built-in
    GlobalObject_Create(2);
    GlobalVars_SetCount(2);
    GlobalVars_ResetFlags();
  }
  void TearDown() override {
    GlobalObject_Destroy();
    BuiltinVar_ClearAll();
    BuiltinVar_FirstGlobalId = 89;
    VarName_Reset();
  }
  double Real(VXObjectBase* obj, int32_t id) {
    RValue out;
    EXPECT_TRUE(Var_Get(obj, id, ARRAY_INDEX_NONE, &out, false, false));
    double d = RValue_ToReal(&out);
    RValue_Release(&out);
    return d;
  }
};

}  // namespace

TEST_F(VarAccessTest, PrototypeReadsAndOwnWrites) {
  VXObjectBase proto(0, VALUE_UNSET), st(0, VALUE_UNSET);
  st.prototype = &proto;
  RValue seven = RValue_Real(7), eight = RValue_Real(8);
  ASSERT_TRUE(Var_Set(&proto, idHp, ARRAY_INDEX_NONE, &seven));
  EXPECT_EQ(Real(&st, idHp), 7);
  ASSERT_TRUE(Var_Set(&st, idHp, ARRAY_INDEX_NONE, &eight));
  EXPECT_EQ(Real(&st, idHp), 8);
  EXPECT_EQ(Real(&proto, idHp), 7);
  RValue out;
  EXPECT_FALSE(Var_Get(&st, idScore, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_EQ(out.kind, VALUE_UNSET);
  // The for-write flag creates the member holding an empty array.
  EXPECT_TRUE(Var_Get(&st, idScore, ARRAY_INDEX_NONE, &out, true, false));
  EXPECT_EQ(st.FindMemberById(idScore)->Kind(), VALUE_ARRAY);
  RValue_Release(&out);
}

TEST_F(VarAccessTest, BuiltinRoutingByScopeAndObjectKind) {
  FakeInstance* inst = world.Add(100007, 0);
  VXObjectBase st(0, VALUE_UNSET);
  EXPECT_EQ(Real(inst, idX), 100007.5);  // instance: the getter
  RValue five = RValue_Real(5);
  ASSERT_TRUE(Var_Set(&st, idX, ARRAY_INDEX_NONE, &five));  // struct: an ordinary member
  EXPECT_EQ(Real(&st, idX), 5);
  EXPECT_EQ(Real(&st, idRoom), 3);  // global scope: the getter whatever self is
  ASSERT_TRUE(Var_Set(inst, idX, ARRAY_INDEX_NONE, &five));
  EXPECT_EQ(lastXSet, 5);
  EXPECT_EQ(ScriptErrorOf([&] { Var_Set(inst, 1, ARRAY_INDEX_NONE, &five); }),
            "unable to set built in variable image_number\n");
}

TEST_F(VarAccessTest, NumericTargets) {
  FakeInstance* a = world.Add(100001, 4);
  FakeInstance* asleep = world.Add(100002, 4);
  asleep->instFlags = INSTANCE_DEACTIVATED;
  RValue nine = RValue_Real(9), out;
  // A deactivated instance is read and written by its id, but not through -3 or its object.
  EXPECT_TRUE(Var_SetOnId(100002, idHp, ARRAY_INDEX_NONE, &nine));
  EXPECT_TRUE(Var_GetOnId(100002, idHp, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_EQ(out.real, 9);
  EXPECT_TRUE(Var_SetOnId(4, idHp, ARRAY_INDEX_NONE, &nine));
  EXPECT_EQ(Real(a, idHp), 9);
  EXPECT_FALSE(Var_GetOnId(-1, idHp, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_TRUE(InstanceNotFound);
  EXPECT_TRUE(Var_GetSlotOnId(-4, idHp, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_EQ(out.kind, VALUE_UNDEFINED);
  world.names[8] = "obj_empty";
  EXPECT_EQ(ScriptErrorOf([&] { Var_SetOnId(8, idHp, ARRAY_INDEX_NONE, &nine); }),
            "Unable to find any instance for object index '8' name 'obj_empty'");
  EXPECT_TRUE(Var_SetSlotOnId(8, idHp, ARRAY_INDEX_NONE, &nine));
  EXPECT_EQ(ScriptErrorOf([&] { Var_GetOnIdChecked(100099, idHp, ARRAY_INDEX_NONE, &out); }),
            "Unable to find any instance for object index '100099' name '<undefined>'");
  EXPECT_EQ(ScriptErrorOf([&] { Var_GetOnIdChecked(4, idScore, ARRAY_INDEX_NONE, &out); }),
            "Variable Get 4 (100000, -2147483648)");
}

TEST_F(VarAccessTest, SlotReadsOverAllTakeTheLastHolder) {
  FakeInstance* a = world.Add(100001, 1);
  FakeInstance* b = world.Add(100002, 1);
  world.Add(100003, 1);  // lacks the member: skipped, not created
  RValue one = RValue_Real(1), two = RValue_Real(2), out;
  Var_Set(a, idHp, ARRAY_INDEX_NONE, &one);
  Var_Set(b, idHp, ARRAY_INDEX_NONE, &two);
  ASSERT_TRUE(Var_GetSlotOnId(-3, idHp, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_EQ(out.real, 2);
  EXPECT_EQ(world.active[2]->FindMemberById(idHp), nullptr);
  RValue target = RValue_Real(-3);
  Var_SetSlotOnTarget(&target, idScore, ARRAY_INDEX_NONE, &one);
  for (FakeInstance* i : world.active) EXPECT_EQ(Real(i, idScore), 1);
}

TEST_F(VarAccessTest, GlobalsSetDeleteAndFlags) {
  RValue v = RValue_Real(4), out;
  GlobalVar_Set(idHp, ARRAY_INDEX_NONE, &v);
  EXPECT_EQ(GlobalObject->FindMemberById(idHp)->flags, 7u);
  ASSERT_TRUE(GlobalVar_Get(idHp, ARRAY_INDEX_NONE, &out, false, false));
  EXPECT_EQ(out.real, 4);
  EXPECT_TRUE(GlobalVar_Delete(idHp, ARRAY_INDEX_NONE));
  EXPECT_FALSE(GlobalVar_GetScoped(idHp, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.kind, VALUE_UNSET);
  GlobalVar_Set(idScore, ARRAY_INDEX_NONE, &v);
  GlobalObject->FindMemberById(idScore)->flags = RVF_WRITABLE;
  EXPECT_FALSE(GlobalVar_Delete(idScore, ARRAY_INDEX_NONE));
  EXPECT_EQ(GlobalVar_Flag(100000), 0);
  EXPECT_EQ(GlobalVar_Flag(99999), 0);
  EXPECT_EQ(GlobalVar_Flag(100000 + 20000), 0);
}

// A scope behind GlobalObject in the global-scope chain: reads that miss go on to it, writes and
// deletes go to the first scope holding the variable, and a scope without slots is passed over.
TEST_F(VarAccessTest, GlobalScopeChainReadsWritesAndDeletesThroughTheHolder) {
  VXObjectBase* empty = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  VXObjectBase* behind = VXObjectBase::CreatePooled(2, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  GC_PinObject(empty);
  GC_PinObject(behind);
  GlobalObject->poolLink2 = empty;
  empty->poolLink2 = behind;
  RValue seven = RValue_Real(7), nine = RValue_Real(9), out;
  *behind->GetOrAddMemberById(idHp) = seven;
  behind->GetOrAddMemberById(idHp)->flags = RVF_WRITABLE;  // not configurable

  ASSERT_TRUE(GlobalVar_GetScoped(idHp, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 7);
  GlobalVar_SetScoped(idHp, ARRAY_INDEX_NONE, &nine);
  EXPECT_EQ(behind->FindMemberById(idHp)->real, 9);
  EXPECT_EQ(GlobalObject->FindMemberById(idHp) == nullptr || GlobalObject->FindMemberById(idHp)->Kind() == VALUE_UNSET,
            true);
  EXPECT_FALSE(GlobalVar_Delete(idHp, ARRAY_INDEX_NONE));  // the holder's flags decide

  // A variable no scope holds is written into GlobalObject, which then shadows the one behind.
  GlobalVar_SetScoped(idScore, ARRAY_INDEX_NONE, &seven);
  EXPECT_EQ(GlobalObject->FindMemberById(idScore)->real, 7);
  *behind->GetOrAddMemberById(idScore) = nine;
  ASSERT_TRUE(GlobalVar_GetScoped(idScore, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 7);
  EXPECT_TRUE(GlobalVar_Delete(idScore, ARRAY_INDEX_NONE));
  ASSERT_TRUE(GlobalVar_GetScoped(idScore, ARRAY_INDEX_NONE, &out));
  EXPECT_EQ(out.real, 9);

  GlobalObject->poolLink2 = nullptr;
  empty->poolLink2 = nullptr;
  GC_UnpinObject(empty);
  GC_UnpinObject(behind);
}

TEST_F(VarAccessTest, SaveBlockKeepsTheCompiledGlobals) {
  RValue score = RValue_Real(1234);
  RValue name;
  RValue_InitCString(&name, "ann");
  GlobalVar_Set(idScore, ARRAY_INDEX_NONE, &score);
  GlobalVar_Set(idHp, ARRAY_INDEX_NONE, &name);
  GlobalFlagTable[3] = 1;
  TestBuffer buf;
  ASSERT_TRUE(GlobalVars_WriteSave(&buf));
  RValue zero = RValue_Real(0);
  GlobalVar_Set(idScore, ARRAY_INDEX_NONE, &zero);
  GlobalVar_Set(idHp, ARRAY_INDEX_NONE, &zero);
  GlobalVars_ResetFlags();
  ASSERT_TRUE(GlobalVars_ReadSave(&buf));
  RValue out;
  GlobalVar_Get(idScore, ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_EQ(out.real, 1234);
  GlobalVar_Get(idHp, ARRAY_INDEX_NONE, &out, false, false);
  EXPECT_STREQ(RValue_StringText(&out), "ann");
  RValue_Release(&out);
  EXPECT_EQ(GlobalFlagTable.size(), 10000u);
  EXPECT_EQ(GlobalFlagTable[3], 1);
  // A data file with a different global count refuses the block.
  buf.pos = 0;
  GlobalVars_SetCount(3);
  EXPECT_EQ(ScriptErrorOf([&] { GlobalVars_ReadSave(&buf); }), "Save game format has changed");
  RValue_Release(&name);
}

TEST_F(VarAccessTest, DamagedFlagCountTakesOnlyTheFlagsPresent) {
  GlobalVars_ResetFlags();
  TestBuffer buf;
  ASSERT_TRUE(GlobalVars_WriteSave(&buf));
  // Keep the values, then claim two billion flags of which only two follow.
  buf.bytes.resize(buf.bytes.size() - (4 + 4 * 10000));
  for (int32_t v : {0x7fffffff, 1, 0}) {
    buf.m_Scratch = RValue_Real(v);
    buf.Write(eBuffer_S32, &buf.m_Scratch);
  }
  buf.pos = 0;
  ASSERT_TRUE(GlobalVars_ReadSave(&buf));
  ASSERT_EQ(GlobalFlagTable.size(), 2u);
  EXPECT_EQ(GlobalFlagTable[0], 1);
  EXPECT_EQ(GlobalFlagTable[1], 0);
}

TEST_F(VarAccessTest, ObjectNamesForMessages) {
  world.names[4] = "obj_fish";
  FakeInstance* fish = world.Add(100001, 4);
  VXObjectBase st(0, VALUE_UNSET), anon(0, VALUE_UNSET);
  st.className = "ars_Script_Vector2";
  anon.className = "___struct___12";
  EXPECT_STREQ(Var_ObjectNameForMessage(fish, nullptr, -1), "obj_fish");
  EXPECT_STREQ(Var_ObjectNameForMessage(&st, nullptr, -1), "Vector2");
  EXPECT_STREQ(Var_ObjectNameForMessage(nullptr, &anon, -2), "struct");
  EXPECT_STREQ(Var_ObjectNameForMessage(nullptr, nullptr, 4), "obj_fish");
  InstanceNotFound = false;
  EXPECT_STREQ(Var_ObjectNameForMessage(nullptr, nullptr, 100050), "<unknown_object>");
  EXPECT_TRUE(InstanceNotFound);
}

TEST_F(VarAccessTest, ValueTargetsAndTheirMessages) {
  FakeInstance* a = world.Add(100001, 4);
  RValue one = RValue_Real(1), out;
  RValue byId = RValue_Real(100001), byObj = RValue_Object(a), bad = RValue_Undefined();
  EXPECT_TRUE(Var_SetOnTarget(&byId, idHp, ARRAY_INDEX_NONE, &one));
  Var_GetOnTarget(&byObj, idHp, ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(out.real, 1);
  EXPECT_FALSE(Var_SetOnTarget(&bad, idHp, ARRAY_INDEX_NONE, &one));
  VXObjectBase st(0, VALUE_UNSET);
  RValue stValue = RValue_Object(&st);
  std::string msg =
      ScriptErrorOf([&] { Var_GetSlotOnTarget(&stValue, idScore, ARRAY_INDEX_NONE, &out, false, false); });
  EXPECT_EQ(msg.rfind("Unable to get variable score_total from object ", 0), 0u) << msg;
  world.active.clear();
  EXPECT_EQ(ScriptErrorOf([&] { Var_SetOnId(-3, idHp, ARRAY_INDEX_NONE, &one); }),
            "Unable to find any instance for object index '-3'");
  world.room = false;
  EXPECT_FALSE(Var_SetOnId(-3, idHp, ARRAY_INDEX_NONE, &one));
  EXPECT_FALSE(Var_SetOnId(-7, idHp, ARRAY_INDEX_NONE, &one));
}

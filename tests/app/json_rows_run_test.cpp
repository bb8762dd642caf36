// In a whole start-up, with every area installed as the runner does it, the four JSON built-ins
// are registered once, in the file family's rows between the HTTP rows and zip_unzip, and code
// linked by name finds each at that id.
#include <cstring>
#include <vector>

#include "script/function_table.h"
#include "support/whole_run.h"

namespace {

using namespace wadbuild;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_jsonRefs[] = {
    {"json_encode", -1}, {"json_decode", -1}, {"json_stringify", -1}, {"json_parse", -1}};
const char* const kJsonNames[] = {"json_encode", "json_decode", "json_stringify", "json_parse"};

struct Seen {
  std::vector<int32_t> rowsOf[4];  // every table row holding each name
  int32_t linked[4] = {-2, -2, -2, -2};
  int32_t before = -1, after = -1;  // http_set_request_crossorigin, zip_unzip
};
Seen g_seen;

RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  for (int32_t i = 0; i < FunctionTable_Count; ++i) {
    const char* n = FunctionTable[i].longName ? FunctionTable[i].longName : FunctionTable[i].name;
    for (int k = 0; k < 4; ++k)
      if (std::strcmp(n, kJsonNames[k]) == 0) g_seen.rowsOf[k].push_back(i);
  }
  for (int k = 0; k < 4; ++k) g_seen.linked[k] = g_jsonRefs[k].id;
  FunctionId_Resolve("http_set_request_crossorigin", &g_seen.before);
  FunctionId_Resolve("zip_unzip", &g_seen.after);
  Builtin_Do(g_gameEnd, self);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Step_0", fish_step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd,     &g_jsonRefs[0], &g_jsonRefs[1],
                              &g_jsonRefs[2], &g_jsonRefs[3], nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

class JsonRows : public WholeRunTest {
 protected:
  JsonRows() : WholeRunTest(&g_tables) {}
};

TEST_F(JsonRows, RegisterOnceInTheFileFamilyAndLinkToThoseIds) {
  g_seen = Seen{};
  writeGame(WholeRun_OneObjectGame("obj_fish", {{3, 0, 0}}, 10, 10, g_tables, Gen8Fields{}, RoomDesc{}));
  run();
  ASSERT_GE(g_seen.before, 0);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kJsonNames[k]);
    EXPECT_EQ(g_seen.rowsOf[k], std::vector<int32_t>{g_seen.before + 1 + k});
    EXPECT_EQ(g_seen.linked[k], g_seen.before + 1 + k);
  }
  EXPECT_EQ(g_seen.after, g_seen.before + 5);
}

}  // namespace

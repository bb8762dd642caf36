// A room with object types and a fake sprite table, for the collision, query and command tests.
#pragma once

#include <string>
#include <vector>

#include "runner/runner_fixture.h"
#include "runner/sprite_table_fixture.h"
#include "script/code_entry.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"

namespace collision_fixture {

using sprite_fixture::lookupSprite;
using sprite_fixture::Sprites;

// Every handler appends "<kind>/<sub>@<id>" (other's id after a colon for collisions).
inline std::vector<std::string>& Seen() {
  // The static of an inline function is one object for the whole program, so the handler and the
  // tests share this log. It outlives a test, which is why Build clears it.
  static std::vector<std::string> s;
  return s;
}

// Serves all objects alike, so it tells events apart through CurrentEvent alone. A collision (kind
// 4) with object type 1, run for instance 7 against instance 9, logs "4/1@7:9". Both pointers must
// be instances, since the casts are unchecked.
inline RValue* recordEvent(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) {
  std::string e = std::to_string(CurrentEvent.kind) + "/" + std::to_string(CurrentEvent.subKind) + "@" +
                  std::to_string(static_cast<CInstance*>(self)->id);
  if (CurrentEvent.kind == EV_COLLISION && other)
    e += ":" + std::to_string(static_cast<CInstance*>(other)->id);
  Seen().push_back(e);
  return result;
}

inline FunctionRef g_ids[1];
inline CompiledEntry g_table[] = {{"ars_Object_any_Handler", recordEvent, &g_ids[0]}};
inline VariableRef* g_vars[] = {nullptr};
inline FunctionRef* g_fns[] = {nullptr};
inline CompiledTables g_tables{0, 0, 1, g_vars, g_fns, g_table};

}  // namespace collision_fixture

class CollisionRoomTest : public RunnerTest {
 protected:
  // Objects: the records to write; sprites: index -> info.
  void Build(const std::vector<wadbuild::ObjectDesc>& objects) {
    using namespace wadbuild;
    collision_fixture::Seen().clear();
    // Starting from default hooks drops a masksOverlap that an earlier test may have installed.
    CollisionSprite_Hooks = CollisionSpriteHooks{};
    CollisionSprite_Hooks.lookup = collision_fixture::lookupSprite;
    CompiledCode_SetTables(&collision_fixture::g_tables);
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    writeObjt(b, 17, objects);
    // A failed load returns from Build only, leaving room null; TearDown copes, as deleting null
    // does nothing.
    ASSERT_TRUE(load(b.build()));
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    RTree_Reset();
    CollisionTree_AllInstancesKept = false;
  }
  void TearDown() override {
    // Cleared before the delete so that the current room never points at freed memory.
    SetCurrentRoom(nullptr);
    delete room;
    RTree_Reset();
    collision_fixture::Sprites().clear();
    CollisionSprite_Hooks = CollisionSpriteHooks{};
    RunnerTest::TearDown();
  }
  static void Sprite(int32_t index, int32_t w, int32_t h, int32_t ox = 0, int32_t oy = 0) {
    sprite_fixture::Sprite(index, w, h, 1, ox, oy);
  }
  // Needs Build to have made the room. RTree_Ensure does not force the instance into the tree: one
  // that is not solid and whose type takes no part in collision events stays out.
  CInstance* Add(int32_t obj, float x, float y) {
    CInstance* i = room->AddInstance(x, y, 0, obj);
    RTree_Ensure(i);
    return i;
  }
  CGameRoom* room = nullptr;
};

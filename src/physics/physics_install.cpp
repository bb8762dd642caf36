/*
 * Connects physics to the rest of the runner by filling tables of function pointers and
 * registering stage hooks. Through them the movement stage steps the current world, and rooms
 * create, copy and free the world they own.
 */
#include "physics/physics_install.h"

#include "core/float_int.h"
#include "physics/physics.h"
#include "runner/neighbours.h"
#include "world/frame_timer.h"
#include "world/game_header.h"
#include "world/physics_hooks.h"
#include "world/room.h"

namespace {

// False tells the caller that there was no current world and nothing was stepped.
bool stepWorld(bool anyPath) {
  PhysicsWorld* w = Physics_CurrentWorld();
  if (!w) return false;
  w->Step(Physics_FrameRate(), anyPath);
  return true;
}

void roomLoaded(CGameRoom* room) {
  // A room that already has a world keeps it, with its bodies.
  if (room->physics) return;
  // The game speed in a version-2 game, else the room's own speed.
  const int32_t rate = GameHeader().layered() ? Float_ToInt32(FrameTimer().GetFps()) : room->speed;
  room->physics = PhysicsWorld::Create(room->pixelsToMetres, rate);
  room->physics->SetGravity(static_cast<float>(room->gravityX), static_cast<float>(room->gravityY));
}

void roomCopied(CGameRoom* room, const CGameRoom* from) {
  if (room->physics) {
    // Destroy runs while the object is still alive; the delete then frees the object itself.
    room->physics->Destroy(room);
    delete room->physics;
  }
  room->physics = PhysicsWorld::CreateCopy(from->physics);
}

void roomFreed(CGameRoom* room) {
  PhysicsWorld* w = room->physics;
  // Detached first, so code reached from Destroy finds a room without a world.
  room->physics = nullptr;
  if (!w) return;
  w->Destroy(room);
  delete w;
}

void beforeChunks() {
  Physics_ForgetCollisionPairs();
}

void shutdown() {
  Physics_ForgetCollisionPairs();
}

void processExit() {
  // Fixture and joint records sit in tables outside the worlds, so they are freed separately here.
  PhysicsFixture_FreeAll();
  PhysicsJoint_FreeAll();
}

}  // namespace

void Physics_Install() {
  Physics_InstallChainContacts();
  PhysicsLayer layer;
  layer.stepWorld = stepWorld;
  Neighbours_SetPhysicsLayer(layer);
  PhysicsHooks hooks;
  hooks.roomLoaded = roomLoaded;
  hooks.roomCopied = roomCopied;
  hooks.roomFreed = roomFreed;
  hooks.createFixture = Physics_CreateInstanceFixture;
  hooks.destroyBody = Physics_DestroyInstanceBody;
  hooks.rebind = Physics_RebindInstance;
  Physics_Hooks = hooks;
  Neighbours_AddFamily(FamilyStep::Physics, Physics_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, Physics_ProvideVariables);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);
  Neighbours_AddStageHook(RunnerStage::ProcessExit, processExit);
}

// What rooms and instances need of the physics area above the loop (it fills these at start-up;
// null: no physics). A room owns its world; an instance owns its body.
#pragma once

class CGameRoom;
class CInstance;

struct PhysicsHooks {
  // A room asset whose entry enables physics: make its world.
  void (*roomLoaded)(CGameRoom* room) = nullptr;
  // A live room built from a room with a world: a world with the same settings.
  void (*roomCopied)(CGameRoom* room, const CGameRoom* from) = nullptr;
  // The room's world goes (the room is reset or freed).
  void (*roomFreed)(CGameRoom* room) = nullptr;
  // A new instance of the room: the body its object's physics properties describe.
  void (*createFixture)(CInstance* inst, CGameRoom* room) = nullptr;
  // The instance's body and its joints go; the link is cleared.
  void (*destroyBody)(CInstance* inst) = nullptr;
  // An instance entering a room (kept room, carried in, object changed): its old body goes and
  // one is made in the room's world.
  void (*rebind)(CInstance* inst, CGameRoom* room) = nullptr;
};
extern PhysicsHooks Physics_Hooks;

inline void Physics_DestroyBody(CInstance* inst) {
  if (Physics_Hooks.destroyBody) Physics_Hooks.destroyBody(inst);
}
inline void Physics_Rebind(CInstance* inst, CGameRoom* room) {
  if (Physics_Hooks.rebind) Physics_Hooks.rebind(inst, room);
}

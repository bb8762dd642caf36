// A walk over a room's active instances that does not wait on each instance's link to reach the
// next one: passes over every instance each frame are bound by that chain of loads.
#pragma once

#include "world/room.h"

// Visits exactly the instances that following nextInRoom would, taking each successor before its
// instance is visited (so a visit may unlink or add instances as with the plain loop). While the
// list is the one the room's order array copied, the successor comes from the array; once a visit
// changed the list, the rest of the walk follows the links from the successor already taken.
template <class Visit>
inline void Room_ForEachActive(CGameRoom* room, Visit&& visit) {
  const InstanceList& list = room->activeInstances;
  CInstance* const* at = room->ActiveOrder();
  const uint64_t changes = list.changes;
  for (CInstance* inst = *at; inst;) {
    CInstance* next = *++at;
    visit(inst);
    if (list.changes != changes) [[unlikely]] {
      // A nested walk may have rebuilt the array; it is not read again.
      for (inst = next; inst;) {
        CInstance* after = inst->nextInRoom;
        visit(inst);
        inst = after;
      }
      return;
    }
    inst = next;
  }
}

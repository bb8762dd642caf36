// A walk over a room's active instances that does not wait on each instance's link to reach the
// next one: passes over every instance each frame are bound by that chain of loads.
#pragma once

#include <type_traits>

#include "world/room.h"

// Visits exactly the instances that following nextInRoom would, taking each successor before its
// instance is visited (so a visit may unlink or add instances as with the plain loop).
// While the list is the one the room's order copy holds, successors come from the copy; once a
// visit changed the list, the rest of the walk follows the links from the successor already taken.
// Without a current copy the walk follows the links and copies the order as it goes, for the walks
// after it.
// A visit may return a bool: false says it ran no code, so the list is as it was and the walk
// does not look at it.
template <class Visit>
inline void Room_ForEachActive(CGameRoom* room, Visit&& visit) {
  constexpr bool tells = std::is_same_v<std::invoke_result_t<Visit&, CInstance*>, bool>;
  const InstanceList& list = room->activeInstances;
  CGameRoom::ActiveOrderCopy& copy = room->activeOrder;
  const uint64_t changes = list.changes;
  if (copy.changes == changes) {
    CInstance* const* at = copy.order.data();
    for (CInstance* inst = *at; inst;) {
      CInstance* next = *++at;
      if constexpr (tells) {
        if (!visit(inst)) [[likely]] {
          inst = next;
          continue;
        }
      } else {
        visit(inst);
      }
      if (list.changes != changes) [[unlikely]] {
        // A walk inside the visit may have copied the order again; the copy is not read again.
        for (inst = next; inst;) {
          CInstance* after = inst->nextInRoom;
          visit(inst);
          inst = after;
        }
        return;
      }
      inst = next;
    }
    return;
  }
  // Copied as visited: a list that no visit changed is the one visited. A walk inside a visit may
  // copy it again first; it can only copy the same list, and what this walk adds after its end
  // is never read.
  copy.order.clear();
  for (CInstance* inst = list.first; inst;) {
    CInstance* next = inst->nextInRoom;
    copy.order.push_back(inst);
    visit(inst);
    inst = next;
  }
  copy.order.push_back(nullptr);
  // Current only if no visit changed the list.
  copy.changes = changes;
}

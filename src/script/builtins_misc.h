// The misc family's registration: events, externals, window handles, debug output, GIF, alarms,
// variable reflection, the collector, the clipboard, dates, game speed and extensions.
#pragma once

#include <cstdint>

class VXObjectBase;

// Adds the family's rows (90 in a version-2 game without Steam; the external rows need Steam off,
// the GIF and collector rows a version-2 game).
void Misc_RegisterBuiltins();

// Event entry points of compiled code: the running event's handler of the parent object, and
// user event n (kind 7, sub-kind n + 10), both for self and other. They do nothing until the
// event dispatcher installs its cores below (or when self is no instance).
void event_inherited_Direct(VXObjectBase* self, VXObjectBase* other);
void event_user_Direct(VXObjectBase* self, VXObjectBase* other, int32_t n);

struct MiscEventHooks {
  // The running event's object, kind and sub-kind (false when no event runs).
  bool (*currentEvent)(int32_t* object, int32_t* kind, int32_t* subKind) = nullptr;
  // The parent index of an object type (negative for none or for a missing type).
  int32_t (*parentOf)(int32_t object) = nullptr;
  void (*performEventOfObject)(VXObjectBase* self, VXObjectBase* other, int32_t object, int32_t kind,
                               int32_t subKind) = nullptr;
  void (*performInstanceEvent)(VXObjectBase* self, VXObjectBase* other, int32_t kind,
                               int32_t subKind) = nullptr;
};
extern MiscEventHooks Misc_EventHooks;

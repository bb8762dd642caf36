// Event dispatch: the primitives every event source uses, the gate that limits events while a
// room change is pending, the nesting limit, and the per-kind lists of objects that have an
// event, so that a stage visits only instances that respond.
#pragma once

#include <cstdint>
#include <vector>

#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "world/game_state.h"

class CInstance;
class VXObjectBase;
struct CObjectEvent;

inline int32_t& EventDepth = CurrentEvent.depth;
constexpr int32_t kMaxEventDepth = 32;

// The running event and the error context as they were, put back on every way out.
struct SavedEventState {
  RunningEvent event = CurrentEvent;
  EventContext context = CurrentEventContext;
  SavedEventState() = default;
  ~SavedEventState() {
    CurrentEvent = event;
    CurrentEventContext = context;
  }
  SavedEventState(const SavedEventState&) = delete;
  SavedEventState& operator=(const SavedEventState&) = delete;
};

// Names what runs outside a handler (room creation code, a timeline moment) as the running event
// and the error context's event, keeping the nesting depth.
struct RunningEventScope : SavedEventState {
  RunningEventScope(int32_t kind, int32_t subKind, int32_t object) {
    CurrentEvent = RunningEvent{kind, subKind, object, EventDepth};
    CurrentEventContext.Name(kind, subKind, object);
  }
};

// For a script that a layer or a camera runs: the caller changes what event_type, event_number
// and event_object read, while error reports go on naming what ran before.
struct ScriptEventScope : SavedEventState {
  ScriptEventScope() { CurrentEventContext = RuntimeError_Context(); }
};

// Kinds that still run while a room change is pending: create, destroy, alarm, other, pre-create.
constexpr uint32_t EventGateMask = 0x4087;

// Runs the event's code for self and other with argument_relative cleared.
bool CObjectEvent_Execute(CObjectEvent* event, VXObjectBase* self, VXObjectBase* other);

int32_t PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t kind,
                     int32_t subKind);
int32_t PerformInstanceEvent(CInstance* inst, VXObjectBase* other, int32_t kind, int32_t subKind);
int32_t PerformEventOfObject(CInstance* inst, VXObjectBase* other, int32_t objectIndex, int32_t kind,
                             int32_t subKind);
void PerformEventAllInstances(int32_t kind, int32_t subKind);
bool Event_GatePassesPending(const CInstance* inst, int32_t kind);
// Inline for the common case, no room change pending.
inline bool Event_GatePasses(const CInstance* inst, int32_t kind) {
  return Run_RoomChange == kRoomChangeNone || Event_GatePassesPending(inst, kind);
}

void HandleStep(int32_t subKind);
void HandleAlarm();
void HandleOther();
void DispatchAsyncEvent(int32_t subKind);
// The playing sequences' methods of an asynchronous event, run before the instances' (filled by
// the sequence area; null: none).
extern void (*Events_SequenceBroadcast)(int32_t kind, int32_t subKind);

// Objects that have (kind, sub-kind), with inherited handlers.
const std::vector<int32_t>& EventObjectLists_Get(int32_t kind, int32_t subKind);
void EventObjectLists_Build();
void EventObjectLists_Free();

// Built-ins of the event family.
void F_EventInherited(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_EventPerform(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_EventPerformObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_EventUser(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AlarmGet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void F_AlarmSet(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

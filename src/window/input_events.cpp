/*
 * Turns the input flags of the frame into instance events. forEligible does the walking for both
 * dispatch functions, and the key and mouse stages choose the sub-kinds to send. HandleMouse
 * stores the room position of device 0 first, because the point test behind Event_DispatchAtMouse
 * and Mouse_UpdateEnterLeave reads it from there. The input flags are read here and not refreshed,
 * so the input state must be updated before these stages run.
 */
#include "window/input_events.h"

#include <cstdint>
#include <cstring>

#include "core/profile_regions.h"

#include "world/bbox.h"
#include "world/events.h"
#include "world/pending_lists.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "window/input_state.h"
#include "window/viewport.h"

void (*Gesture_StepHook)() = nullptr;

namespace {

float g_mouseX = 0, g_mouseY = 0;

// Takes one stamp for the walk and skips instances that carry a later one. The next node is read
// before fn runs, so fn may unlink the current instance.
template <typename F>
void forEligible(int32_t kind, int32_t subKind, F&& fn) {
  const std::vector<int32_t>& objects = EventObjectLists_Get(kind, subKind);
  if (objects.empty()) return;
  const int64_t stamp = DispatchPass_Take();
  for (int32_t objIndex : objects) {
    CObjectType* t = ObjectTable_Get(objIndex);
    if (!t) continue;
    for (SLinkedList::Node* n = t->ownInstances.head; n;) {
      SLinkedList::Node* next = n->next;
      CInstance* inst = n->item;
      if (inst->IsLive() && inst->eventPassStamp <= stamp) fn(inst);
      n = next;
    }
  }
}

bool underMouse(CInstance* inst) { return Instance_CollidesPoint(inst, g_mouseX, g_mouseY, true); }

// Held or just pressed button b sends b - 1 under the mouse and 49 + b to all: button 1 gives 0
// and 50. A frame with nothing but a release counts as no button and sends 3.
void buttonEvents() {
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_MouseHeld(b, 0) || IO_MousePressed(b, 0)) {
      any = true;
      Event_DispatchAtMouse(b - 1);
      Event_DispatchToAll(EV_MOUSE, 49 + b);
    }
  }
  if (!any) Event_DispatchAtMouse(3);
}

}  // namespace

void Event_DispatchToAll(int32_t kind, int32_t subKind) {
  forEligible(kind, subKind, [&](CInstance* inst) { PerformInstanceEvent(inst, inst, kind, subKind); });
}

void Event_DispatchAtMouse(int32_t subKind) {
  forEligible(EV_MOUSE, subKind, [&](CInstance* inst) {
    if (underMouse(inst)) PerformInstanceEvent(inst, inst, EV_MOUSE, subKind);
  });
}

void IO_DispatchKeyEventsNow() {
  bool anyHeld = false, anyPressed = false, anyReleased = false;
  for (int32_t k = 8; k < kKeyCount; ++k) {
    // Read in place, eight keys at a time past a run with nothing to report: three calls a key
    // for every key, every frame, were most of an idle frame's input cost.
    if ((k & 7) == 0 && k + 8 <= kKeyCount) {
      uint64_t held8, pressed8, released8;
      std::memcpy(&held8, Input.keyHeld + k, 8);
      std::memcpy(&pressed8, Input.keyPressed + k, 8);
      std::memcpy(&released8, Input.keyReleased + k, 8);
      if (!(held8 | pressed8 | released8)) {
        // The loop's own ++k adds the eighth step, so an idle run at 8 goes on at 16.
        k += 7;
        continue;
      }
    }
    // The three flags are copied before dispatch, so an event that clears this key does not cancel
    // its remaining events.
    const bool held = Input.keyHeld[k] != 0, pressed = Input.keyPressed[k] != 0, released = Input.keyReleased[k] != 0;
    if (!(held || pressed || released)) continue;
    if (held || pressed) Event_DispatchToAll(EV_KEYBOARD, k);
    if (pressed) Event_DispatchToAll(EV_KEYPRESS, k);
    if (released) Event_DispatchToAll(EV_KEYRELEASE, k);
    anyHeld |= held || pressed;
    anyPressed |= pressed;
    anyReleased |= released;
  }
  Event_DispatchToAll(EV_KEYBOARD, anyHeld ? 1 : 0);
  Event_DispatchToAll(EV_KEYPRESS, anyPressed ? 1 : 0);
  Event_DispatchToAll(EV_KEYRELEASE, anyReleased ? 1 : 0);
}

void Mouse_UpdateEnterLeave() {
  const int64_t s = DispatchPass_Take();
  for (int32_t sub : {10, 11}) {
    for (int32_t objIndex : EventObjectLists_Get(EV_MOUSE, sub)) {
      CObjectType* t = ObjectTable_Get(objIndex);
      if (!t) continue;
      for (SLinkedList::Node* n = t->ownInstances.head; n; n = n->next) {
        CInstance* inst = n->item;
        // An instance whose object has both events is visited once.
        if (!inst->IsLive() || inst->eventPassStamp >= s) continue;
        // The stamp keeps the second list from visiting the instance again, which would compare
        // the new state with itself and lose the change.
        inst->eventPassStamp = s;
        const uint16_t state = underMouse(inst) ? 1 : 2;
        // Bits 0-1 hold the present side (1 inside, 2 outside) and bits 2-3 what changed. Outside
        // to inside: (2 ^ 1) << 2 | 1 = 13, and 13 & 5 = 5 means enter. Staying inside gives 1, no
        // event.
        inst->mouseState = uint16_t((((inst->mouseState & 3) ^ state) << 2) | state);
      }
    }
  }
  forEligible(EV_MOUSE, 10, [](CInstance* inst) {
    if ((inst->mouseState & 5) == 5) PerformInstanceEvent(inst, inst, EV_MOUSE, 10);
  });
  forEligible(EV_MOUSE, 11, [](CInstance* inst) {
    if ((inst->mouseState & 10) == 10) PerformInstanceEvent(inst, inst, EV_MOUSE, 11);
  });
}

// Layered games run the gesture hook first and send held buttons after presses; others send them
// before.
void HandleMouse() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_MOUSE);
  const bool layered = GameHeader().layered();
  if (layered && Gesture_StepHook) Gesture_StepHook();
  g_mouseX = float(Device_MouseX(0));
  g_mouseY = float(Device_MouseY(0));
  if (!layered) buttonEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    // Flags are read again for each button, so an event can clear a later one. Two buttons pressed
    // in one frame send sub-kind 12 twice.
    if (!IO_MousePressed(b, 0)) continue;
    Event_DispatchAtMouse(3 + b);
    Event_DispatchToAll(EV_MOUSE, 12);
    Event_DispatchToAll(EV_MOUSE, 52 + b);
  }
  if (layered) buttonEvents();
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_MouseReleased(b, 0)) continue;
    Event_DispatchAtMouse(6 + b);
    Event_DispatchToAll(EV_MOUSE, 13);
    Event_DispatchToAll(EV_MOUSE, 55 + b);
  }
  Mouse_UpdateEnterLeave();
  if (IO_WheelUp(0)) Event_DispatchToAll(EV_MOUSE, 60);
  if (IO_WheelDown(0)) Event_DispatchToAll(EV_MOUSE, 61);
}

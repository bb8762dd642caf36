#include "core/value_ops.h"
#include "core/profile_regions.h"
#include "world/events.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/runtime_error.h"
#include "script/code_entry.h"
#include "world/bbox.h"
#include "platform/display_state.h"
#include "world/game_header.h"
#include "world/game_state.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

// Object lists per (kind, sub-kind); kinds 0 to 14, sub-kinds 0 to 255.
std::vector<int32_t> g_lists[kEventKindCount][256];
const std::vector<int32_t> kNoObjects;

// Built-ins read their numbers through the shared argument reader and its messages.
double argReal(const RValue& v) {
  return RValue_ArgReal(&v, 0);
}

int32_t argInt(const RValue& v) {
  double d = std::nearbyint(argReal(v));
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0;
  return static_cast<int32_t>(d);
}

void setReal(RValue& r, double d) {
  r.real = d;
  r.flags = 0;
  r.kind = VALUE_REAL;
}

CInstance* asInstance(VXObjectBase* o) {
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

// The running event with the depth is saved and put back as two 8-byte words held in general
// registers. Not as one vector: the next handler run reads the depth back with a scalar load,
// and on the EPYC this was measured on, a scalar load of a vector store's bytes stalled each
// handler run by more than the handler itself took. The error context is not written: its
// report reads the running event (RuntimeError_Context).
static_assert(sizeof(RunningEvent) == 16);
struct Piece {
  uint64_t low, high;
};
inline Piece loadPiece(const void* p) {
  Piece v;
  std::memcpy(&v.low, p, 8);
  std::memcpy(&v.high, static_cast<const char*>(p) + 8, 8);
  // Keeps the compiler from merging the two loads into one vector load.
  asm("" : "+r"(v.low), "+r"(v.high));
  return v;
}
inline void storePiece(void* p, Piece v) {
  std::memcpy(p, &v.low, 8);
  std::memcpy(static_cast<char*>(p) + 8, &v.high, 8);
}
inline uint64_t pairOf(int32_t low, int32_t high) {
  return static_cast<uint32_t>(low) | static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
}
// The depth of a saved running event, read from the word that was loaded whole: a separate 4-byte
// load of the depth, half of the 8-byte store that put the event back after the last handler,
// waited on that store on every handler run.
inline int32_t depthOf(Piece p) {
  static_assert(offsetof(RunningEvent, depth) == 12);
  return static_cast<int32_t>(p.high >> 32);
}

// The running event one level deeper than outer.
inline void setRunning(int32_t kind, int32_t subKind, int32_t object, Piece outer) {
  storePiece(&CurrentEvent, Piece{pairOf(kind, subKind), pairOf(object, depthOf(outer) + 1)});
}

// Stores only on a change: in most runs the flag is already what it is set to.
inline void setFlag(bool& flag, bool value) {
  if (flag != value) [[unlikely]]
    flag = value;
}

// What a handler run changes of the dispatcher's state, saved when it starts: the running event
// with the depth, argument_relative and the running code entry.
struct OuterState {
  Piece event;
  CCode* entry;
  bool relative;

  OuterState() : OuterState(loadPiece(&CurrentEvent)) {}
  explicit OuterState(Piece running)
      : event(running), entry(Code_RunningEntry), relative(CInstance::ArgumentRelative) {}
  void Restore() const {
    storePiece(&CurrentEvent, event);
    Code_RunningEntry = entry;
    setFlag(CInstance::ArgumentRelative, relative);
  }
};

// One handler run's state, put back on every way out, a thrown script error included.
struct HandlerFrame {
  OuterState outer;
  HandlerFrame(int32_t kind, int32_t subKind, int32_t object, CCode* entry, Piece running = loadPiece(&CurrentEvent))
      : outer(running) {
    setRunning(kind, subKind, object, running);
    setFlag(CInstance::ArgumentRelative, false);
    Code_RunningEntry = entry;
  }
  ~HandlerFrame() { outer.Restore(); }
  HandlerFrame(const HandlerFrame&) = delete;
  HandlerFrame& operator=(const HandlerFrame&) = delete;
};

inline RValue undefinedResult() {
  RValue result;
  result.real = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  return result;
}

// The event's compiled function for a direct call, resolved again when the call word moved (a
// switch turned on, code entries changed); null when the code must go through CodeEntry_Run.
CompiledFunction directFunction(CObjectEvent* ev) {
  if (ev->callKey == Code_CallKey()) return ev->function;
  if (Code_CallSwitchesOn()) return nullptr;
  ev->function = CodeEntry_CompiledFunction(ev->code);
  ev->callKey = ev->function != nullptr ? Code_CallKey() : kNoCallKey;
  return ev->function;
}

inline bool executeEvent(CObjectEvent* event, VXObjectBase* self, VXObjectBase* other) {
  bool saved = CInstance::ArgumentRelative;
  CInstance::ArgumentRelative = false;
  RValue result = undefinedResult();
  struct Restore {
    bool v;
    ~Restore() { CInstance::ArgumentRelative = v; }
  } restore{saved};
  return CodeEntry_RunInline(self, other, event->code, &result);
}

// A handler's code, once its direct call is resolved: the compiled function, or the full run
// when there is none to call directly.
inline void runResolved(CCode* code, CompiledFunction fn, VXObjectBase* self, VXObjectBase* other,
                        RValue* result) {
  if (fn != nullptr) {
    setFlag(ErrorPending, false);
    fn(self, other, result, 0, nullptr);
  } else {
    CodeEntry_Run(self, other, code, result, false);
  }
}

// runHandler for everything but a direct call of a cached function: the depth limit, the code
// switches, code that is not compiled, and the first run of a handler.
[[gnu::noinline, gnu::cold]] int32_t runHandlerSlow(CObjectEvent* ev, VXObjectBase* self, VXObjectBase* other,
                                                    int32_t kind, int32_t subKind) {
  if (EventDepth + 1 > kMaxEventDepth) {
    Runtime_FatalError(
        "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return 0;
  }
  HandlerFrame frame(kind, subKind, ev->owner, ev->code);
  RValue result = undefinedResult();
  runResolved(ev->code, directFunction(ev), self, other, &result);
  return 1;
}

// Runs one handler with the running event, the depth, argument_relative and
// the running code entry set for it and put back afterwards.
inline int32_t runHandler(CObjectEvent* ev, VXObjectBase* self, VXObjectBase* other, int32_t kind,
                          int32_t subKind) {
  const Piece running = loadPiece(&CurrentEvent);
  if (ev->callKey != Code_CallKey() || depthOf(running) >= kMaxEventDepth) [[unlikely]]
    return runHandlerSlow(ev, self, other, kind, subKind);
  HandlerFrame frame(kind, subKind, ev->owner, ev->code, running);
  setFlag(ErrorPending, false);
  RValue result = undefinedResult();
  ev->function(self, other, &result, 0, nullptr);
  return 1;
}

// Walks the own instances of every object listed for (kind, sub) and runs fn on the live ones
// that existed when the pass began.
template <typename F>
void forListedInstances(int32_t kind, int32_t sub, F&& fn) {
  int64_t pass = DispatchPass_Take();
  // By index: a handler that reparents an object rebuilds the lists under this walk.
  const std::vector<int32_t>& objects = EventObjectLists_Get(kind, sub);
  for (size_t k = 0; k < objects.size(); ++k) {
    const int32_t objIndex = objects[k];
    CObjectType* t = ObjectTable_Get(objIndex);
    if (!t) continue;
    for (SLinkedList::Node* n = t->ownInstances.head; n;) {
      SLinkedList::Node* next = n->next;
      CInstance* inst = n->item;
      if (inst->IsLive() && inst->eventPassStamp <= pass) {
        fn(inst);
        // A handler deleted the object: its list and its instances' nodes went with it.
        if (ObjectTable_Get(objIndex) != t) [[unlikely]]
          break;
      }
      n = next;
    }
  }
}

[[gnu::noinline]] int32_t performEventOfType(const CObjectType* t, VXObjectBase* self, VXObjectBase* other,
                                             int32_t kind, int32_t subKind) {
  CObjectEvent* ev = t->events.Find(kind, subKind);
  return ev ? runHandler(ev, self, other, kind, subKind) : 0;
}

// The handlers of sub-kind 0 inline; the others (a probe of the map) out of line, so that the
// common path keeps nothing across a call but what the handler's run needs.
inline int32_t performEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t kind,
                            int32_t subKind) {
  const CObjectType* t = ObjectTable_Get(objectIndex);
  if (!t) return 0;
  if (static_cast<uint32_t>(kind) >= kEventKindCount || subKind != 0) [[unlikely]]
    return performEventOfType(t, self, other, kind, subKind);
  CObjectEvent* ev = t->events.FindSubZero(kind);
  return ev ? runHandler(ev, self, other, kind, subKind) : 0;
}

// One object's handler run over the object's instances in a pass. What running a handler sets
// and puts back is set once for the run and put back around anything else that runs between two
// of its handlers, so every handler and every nested event sees what it would see with each
// handler run on its own. argument_relative, which a handler may change, and the error flag are
// set for each handler.
class ObjectRun {
 public:
  ObjectRun(int32_t kind, int32_t subKind) : kind_(kind), subKind_(subKind) {}
  ObjectRun(const ObjectRun&) = delete;
  ObjectRun& operator=(const ObjectRun&) = delete;
  ~ObjectRun() { Leave(); }

  // False when the run cannot be held: no handler, or the depth limit, which the per-handler
  // path reports for each handler.
  bool Enter(CObjectEvent* ev) {
    if (!ev || EventDepth + 1 > kMaxEventDepth) return false;
    ev_ = ev;
    outer_ = OuterState();
    setRunning(kind_, subKind_, ev->owner, outer_.event);
    Code_RunningEntry = ev->code;
    Resolve();
    held_ = true;
    return true;
  }
  void Leave() {
    if (!held_) return;
    held_ = false;
    outer_.Restore();
  }
  bool Held() const { return held_; }

  // runHandler's work for one instance while the run is held.
  void Run(CInstance* inst) {
    setFlag(CInstance::ArgumentRelative, false);
    RValue result = undefinedResult();
    if (key_ == Code_CallKey()) [[likely]] {
      setFlag(ErrorPending, false);
      fn_(inst, inst, &result, 0, nullptr);
    } else {
      RunSlow(inst, &result);
    }
  }

 private:
  void Resolve() {
    fn_ = directFunction(ev_);
    key_ = fn_ != nullptr ? ev_->callKey : kNoCallKey;
  }
  [[gnu::noinline]] void RunSlow(CInstance* inst, RValue* result) {
    Resolve();
    Code_RunningEntry = ev_->code;
    runResolved(ev_->code, fn_, inst, inst, result);
  }

  int32_t kind_, subKind_;
  CObjectEvent* ev_ = nullptr;
  CompiledFunction fn_ = nullptr;
  uint64_t key_ = kNoCallKey;
  OuterState outer_;
  bool held_ = false;
};

// Runs the handler of (kind, sub) for the instances of forListedInstances for which ready says
// so, each as PerformInstanceEvent would.
template <typename Ready>
void runListedHandlers(int32_t kind, int32_t sub, Ready&& ready) {
  int64_t pass = DispatchPass_Take();
  const std::vector<int32_t>& objects = EventObjectLists_Get(kind, sub);
  for (size_t k = 0; k < objects.size(); ++k) {
    const int32_t objIndex = objects[k];
    CObjectType* t = ObjectTable_Get(objIndex);
    if (!t) continue;
    uint32_t version = t->events.Version();
    CObjectEvent* ev = t->events.Find(kind, sub);
    ObjectRun run(kind, sub);
    run.Enter(ev);
    for (SLinkedList::Node* n = t->ownInstances.head; n;) {
      SLinkedList::Node* next = n->next;
      CInstance* inst = n->item;
      if (inst->IsLive() && inst->eventPassStamp <= pass) {
        if (t->events.Version() != version) [[unlikely]] {
          version = t->events.Version();
          ev = t->events.Find(kind, sub);
          run.Leave();
          run.Enter(ev);
        }
        if (ready(inst)) {
          if (inst->objectIndex != objIndex || !run.Held()) [[unlikely]] {
            // Changed object in this pass, or no run to hold: the instance's own lookup.
            run.Leave();
            PerformInstanceEvent(inst, inst, kind, sub);
            run.Enter(ev);
          } else if (CurrentRoom && Event_GatePasses(inst, kind)) {
            run.Run(inst);
          }
        }
        if (ObjectTable_Get(objIndex) != t) [[unlikely]]
          break;
      }
      n = next;
    }
  }
}

}  // namespace

bool CObjectEvent_Execute(CObjectEvent* event, VXObjectBase* self, VXObjectBase* other) {
  return executeEvent(event, self, other);
}

bool Event_GatePassesPending(const CInstance* inst, int32_t kind) {
  if (kind == EV_CLEANUP || Run_RoomChange == kRoomChangeNone) return true;
  // Timeline moments use kind 100000: only kinds inside the mask can pass.
  if (kind < 0 || kind >= 32 || !((EventGateMask >> kind) & 1)) return false;
  return (inst && (inst->flags & INST_PERSISTENT)) || (CurrentRoom && CurrentRoom->persistent);
}

int32_t PerformEvent(VXObjectBase* self, VXObjectBase* other, int32_t objectIndex, int32_t kind,
                     int32_t subKind) {
  return performEvent(self, other, objectIndex, kind, subKind);
}

int32_t PerformInstanceEvent(CInstance* inst, VXObjectBase* other, int32_t kind, int32_t subKind) {
  if (!inst || !CurrentRoom || !Event_GatePasses(inst, kind)) return 0;
  return performEvent(inst, other, inst->objectIndex, kind, subKind);
}

int32_t PerformEventOfObject(CInstance* inst, VXObjectBase* other, int32_t objectIndex, int32_t kind,
                             int32_t subKind) {
  if (!CurrentRoom || !Event_GatePasses(inst, kind)) return 0;
  return performEvent(inst, other, objectIndex, kind, subKind);
}

void PerformEventAllInstances(int32_t kind, int32_t subKind) {
  if (Run_RoomChange != kRoomChangeNone || !CurrentRoom) return;
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst;) {
    CInstance* next = inst->nextInRoom;
    if (inst->IsLive() && Event_GatePasses(inst, kind))
      PerformEvent(inst, inst, inst->objectIndex, kind, subKind);
    inst = next;
  }
}

void HandleStep(int32_t subKind) {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_STEP);
  runListedHandlers(EV_STEP, subKind, [](CInstance*) { return true; });
}

void HandleAlarm() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_ALARM);
  for (int32_t n = 0; n < 12; ++n) {
    runListedHandlers(EV_ALARM, n, [&](CInstance* inst) { return inst->alarms[n] >= 0 && --inst->alarms[n] == 0; });
  }
}

namespace {

// A view's area in room space: its four corners in order round it, their bounds, and whether the
// corners are the bounds (an unturned view of an older file) or must be tested edge by edge.
struct ViewArea {
  float cx[4], cy[4];
  float left, top, right, bottom;
  bool edges = false;
  float winding = 1;  // the sign that puts the inside of every edge on the positive side

  void Finish() {
    left = std::min({cx[0], cx[1], cx[2], cx[3]}), right = std::max({cx[0], cx[1], cx[2], cx[3]});
    top = std::min({cy[0], cy[1], cy[2], cy[3]}), bottom = std::max({cy[0], cy[1], cy[2], cy[3]});
    double area = 0;
    for (int k = 0; k < 4; ++k) area += double(cx[k]) * cy[(k + 1) & 3] - double(cx[(k + 1) & 3]) * cy[k];
    winding = area < 0 ? -1.0f : 1.0f;
    // A view squeezed to a line or a point has no edges to speak of: its bounds alone.
    if (area == 0) edges = false;
  }
  // Positive inside edge k, negative outside, 0 on it.
  float Side(int k, float x, float y) const {
    const int j = (k + 1) & 3;
    return winding * ((cx[j] - cx[k]) * (y - cy[k]) - (cy[j] - cy[k]) * (x - cx[k]));
  }
  bool Overlaps(float l, float t, float r, float b) const {
    if (r < left || l > right || b < top || t > bottom) return false;
    if (!edges) return true;
    // The box's own axes are the bounds above; what is left is an edge of the view that has the
    // whole box on its outer side.
    const float bx[4] = {l, r, r, l}, by[4] = {t, t, b, b};
    for (int k = 0; k < 4; ++k) {
      bool allOut = true;
      for (int c = 0; c < 4 && allOut; ++c) allOut = Side(k, bx[c], by[c]) < 0;
      if (allOut) return false;
    }
    return true;
  }
  bool HoldsWithin(float l, float t, float r, float b) const {
    if (!edges) return l > left && r < right && t > top && b < bottom;
    const float bx[4] = {l, r, r, l}, by[4] = {t, t, b, b};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 4; ++c)
        if (!(Side(k, bx[c], by[c]) > 0)) return false;
    return true;
  }
};

// A point of the camera's clip space (depth 0 and 1) taken back to the room's plane z = 0.
void unprojectToRoom(const float m[16], float nx, float ny, float* x, float* y) {
  auto at = [&](float z, float out[3]) {
    const float w = m[3] * nx + m[7] * ny + m[11] * z + m[15];
    const float d = w != 0 ? w : 1.0f;
    out[0] = (m[0] * nx + m[4] * ny + m[8] * z + m[12]) / d;
    out[1] = (m[1] * nx + m[5] * ny + m[9] * z + m[13]) / d;
    out[2] = (m[2] * nx + m[6] * ny + m[10] * z + m[14]) / d;
  };
  float nearP[3], farP[3];
  at(0, nearP);
  at(1, farP);
  const float dz = farP[2] - nearP[2];
  const float t = std::fabs(dz) > 1e-6f ? -nearP[2] / dz : 0.0f;
  *x = nearP[0] + (farP[0] - nearP[0]) * t;
  *y = nearP[1] + (farP[1] - nearP[1]) * t;
}

bool viewArea(const CRoomView& v, ViewArea* a) {
  if (GameHeader().layered()) {
    // Layered rooms see through their cameras: the corners of clip space, taken back to the room.
    float m[16];
    if (!RoomView_Hooks.cameraInverseViewProjection || !RoomView_Hooks.cameraInverseViewProjection(v.cameraId, m))
      return false;
    const float nx[4] = {-1, 1, 1, -1}, ny[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) unprojectToRoom(m, nx[k], ny[k], &a->cx[k], &a->cy[k]);
    a->edges = true;
    a->Finish();
    return true;
  }
  // The view's rectangle, turned by its angle about its centre.
  float cx[4] = {v.viewX, v.viewX + v.viewW, v.viewX + v.viewW, v.viewX};
  float cy[4] = {v.viewY, v.viewY, v.viewY + v.viewH, v.viewY + v.viewH};
  a->edges = v.angle > 0.0001f;
  if (a->edges) {
    float mx = v.viewX + v.viewW / 2, my = v.viewY + v.viewH / 2;
    float r = v.angle * 3.14159265358979f / 180.0f, c = std::cos(r), s = std::sin(r);
    for (int k = 0; k < 4; ++k) {
      float dx = cx[k] - mx, dy = cy[k] - my;
      cx[k] = mx + dx * c + dy * s;
      cy[k] = my - dx * s + dy * c;
    }
  } else {
    for (int k = 0; k < 4; ++k) {
      cx[k] = std::nearbyint(cx[k]);
      cy[k] = std::nearbyint(cy[k]);
    }
  }
  std::copy(cx, cx + 4, a->cx);
  std::copy(cy, cy + 4, a->cy);
  a->Finish();
  return true;
}

}  // namespace

void HandleOther() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_OTHER);
  if (!CurrentRoom) return;
  const float w = static_cast<float>(CurrentRoom->width), h = static_cast<float>(CurrentRoom->height);
  // An instance with a sprite or a mask is placed by its box, one with neither by its position.
  struct Extent {
    float left, top, right, bottom;
  };
  auto extentOf = [](CInstance* inst) {
    CollisionSpriteInfo info;
    int32_t sprite = Instance_CollisionSprite(inst);
    if (sprite >= 0 && CollisionSprite_Get(sprite, &info)) {
      Instance_EnsureBox(inst, false);
      return Extent{float(inst->bboxLeft), float(inst->bboxTop), float(inst->bboxRight),
                    float(inst->bboxBottom)};
    }
    return Extent{inst->x, inst->y, inst->x, inst->y};
  };
  forListedInstances(EV_OTHER, EV_OTHER_OUTSIDE, [&](CInstance* inst) {
    Extent e = extentOf(inst);
    bool inside = e.right >= 0 && e.left <= w && e.bottom >= 0 && e.top <= h;
    if (inside) {
      inst->flags &= ~INST_OUTSIDE_ROOM;
    } else if (!(inst->flags & INST_OUTSIDE_ROOM)) {
      PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_OUTSIDE);
      inst->flags |= INST_OUTSIDE_ROOM;
    }
  });
  forListedInstances(EV_OTHER, EV_OTHER_BOUNDARY, [&](CInstance* inst) {
    Extent e = extentOf(inst);
    bool within = e.left >= 0 && e.right <= w && e.top >= 0 && e.bottom <= h;
    if (!within) PerformInstanceEvent(inst, inst, EV_OTHER, EV_OTHER_BOUNDARY);
  });
  if (!CurrentRoom->viewsEnabled) return;
  for (int32_t n = 0; n < 8; ++n) {
    const CRoomView& v = CurrentRoom->views[n];
    ViewArea area;
    if (!v.visible || !viewArea(v, &area)) continue;
    forListedInstances(EV_OTHER, 40 + n, [&](CInstance* inst) {
      Extent e = extentOf(inst);
      if (!area.Overlaps(e.left, e.top, e.right, e.bottom)) PerformInstanceEvent(inst, inst, EV_OTHER, 40 + n);
    });
    forListedInstances(EV_OTHER, 50 + n, [&](CInstance* inst) {
      Extent e = extentOf(inst);
      if (!area.HoldsWithin(e.left, e.top, e.right, e.bottom)) PerformInstanceEvent(inst, inst, EV_OTHER, 50 + n);
    });
  }
}

void (*Events_SequenceBroadcast)(int32_t kind, int32_t subKind) = nullptr;

void DispatchAsyncEvent(int32_t subKind) {
  if (subKind < 60 || subKind > 75 || subKind == 65) return;
  if (Events_SequenceBroadcast) Events_SequenceBroadcast(EV_OTHER, subKind);
  forListedInstances(EV_OTHER, subKind, [&](CInstance* inst) {
    PerformEvent(inst, inst, inst->objectIndex, EV_OTHER, subKind);
  });
}

const std::vector<int32_t>& EventObjectLists_Get(int32_t kind, int32_t subKind) {
  if (kind < 0 || kind >= kEventKindCount || subKind < 0 || subKind > 255) return kNoObjects;
  return g_lists[kind][subKind];
}

void EventObjectLists_Free() {
  for (auto& kind : g_lists)
    for (auto& l : kind) {
      l.clear();
      l.shrink_to_fit();
    }
}

void EventObjectLists_Build() {
  EventObjectLists_Free();
  const int32_t count = ObjectTable_Count();
  auto build = [&](int32_t kind, int32_t highest) {
    for (int32_t sub = 0; sub <= highest; ++sub)
      for (int32_t i = 0; i < count; ++i)
        if (CObjectType* t = ObjectTable_Get(i); t && t->HasEvent(kind, sub)) g_lists[kind][sub].push_back(i);
  };
  build(EV_CREATE, 0);
  build(EV_DESTROY, 0);
  build(EV_ALARM, 12);
  build(EV_STEP, 16);
  build(EV_KEYBOARD, 128);
  build(EV_MOUSE, 128);
  build(EV_OTHER, 128);
  build(EV_DRAW, 77);
  build(EV_KEYPRESS, 128);
  build(EV_KEYRELEASE, 128);
  build(EV_GESTURE, 128);
  build(EV_PRECREATE, 0);
  // Objects with a collision event with each other take part in collision passes.
  for (int32_t i = 0; i < count; ++i) {
    CObjectType* a = ObjectTable_Get(i);
    if (!a) continue;
    a->events.ForEach([&](uint64_t key, CObjectEvent*) {
      if ((key >> 32) != EV_COLLISION) return;
      if (CObjectType* b = ObjectTable_Get(static_cast<int32_t>(key & 0xFFFFFFFFu))) {
        a->flags |= OBJ_COLLISION_EVENTS;
        b->flags |= OBJ_COLLISION_EVENTS;
      }
    });
  }
}

void F_EventInherited(RValue& result, VXObjectBase* self, VXObjectBase* other, int, RValue*) {
  setReal(result, 0);
  CObjectType* t = ObjectTable_Get(CurrentEvent.object);
  if (!t || t->parentIndex < 0) return;
  PerformEventOfObject(asInstance(self), other, t->parentIndex, CurrentEvent.kind, CurrentEvent.subKind);
}

void F_EventPerform(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  setReal(result, 0);
  if (argc < 2) return;
  PerformInstanceEvent(asInstance(self), other, argInt(args[0]), argInt(args[1]));
}

void F_EventPerformObject(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  setReal(result, 0);
  if (argc < 3) return;
  PerformEventOfObject(asInstance(self), other, argInt(args[0]), argInt(args[1]), argInt(args[2]));
}

void F_EventUser(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
  setReal(result, 0);
  if (argc < 1) return;
  // In 64 bits: a number near the top of the range has no sub-kind to run.
  const int64_t sub = int64_t(argInt(args[0])) + EV_OTHER_USER0;
  if (sub > INT32_MAX) return;
  PerformInstanceEvent(asInstance(self), other, EV_OTHER, int32_t(sub));
}

void F_AlarmGet(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  CInstance* inst = asInstance(self);
  setReal(result, inst && argc >= 1 ? inst->GetAlarm(argInt(args[0])) : -1);
}

void F_AlarmSet(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
  setReal(result, 0);
  CInstance* inst = asInstance(self);
  if (inst && argc >= 2) inst->SetAlarm(argInt(args[0]), argInt(args[1]));
}

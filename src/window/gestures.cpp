#include "window/gestures.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "platform/display_state.h"
#include "platform/window_system.h"
#include "script/builtins_rows.h"
#include "world/bbox.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "window/builtins_common.h"
#include "window/input_state.h"
#include "window/viewport.h"

GestureSettings Gesture_Settings;
int64_t (*Gesture_Clock)() = Clock_Now;

namespace {

constexpr int32_t kEvGesture = 13;
constexpr int32_t kRing = 64;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kRadToDeg = 57.2957763671875;

enum GestureType : int32_t { kUnknown, kTap, kDoubleTap, kDrag, kPinch, kRotate };
enum EventType : int32_t {
  kEvTap, kEvDoubleTap, kEvDragStart, kEvDragging, kEvDragEnd, kEvFlick,
  kEvPinchStart, kEvPinchIn, kEvPinchOut, kEvPinchEnd, kEvRotateStart, kEvRotating, kEvRotateEnd,
};

float g_dpiX = 96, g_dpiY = 96;

float inchLength(double dx, double dy) {
  const double x = dx / g_dpiX, y = dy / g_dpiY;
  return float(std::sqrt(x * x + y * y));
}

// A difference of two angles folded into (-pi, pi]: a turn across the zero direction is a
// small step, not a whole turn.
double foldAngle(double d) {
  if (d > kPi) d -= kTwoPi;
  if (d < -kPi) d += kTwoPi;
  return d;
}

struct TouchSample {
  int64_t time = 0;
  int32_t x = 0, y = 0;
  float ix = 0, iy = 0;
  float vx = 0, vy = 0;
};

struct TouchHistory {
  int32_t device = 0;
  int32_t touchId = 0;
  TouchSample start;
  TouchSample samples[kRing];
  int32_t head = 0, tail = 0;
  bool released = false;
  int64_t releaseTime = -1;

  int32_t count() const { return (head - tail + kRing) % kRing; }
  const TouchSample& at(int32_t back) const { return samples[(head - 1 - back + 2 * kRing) % kRing]; }
  const TouchSample& latest() const { return at(0); }

  void add(int64_t now, int32_t x, int32_t y) {
    TouchSample& s = samples[head];
    s.time = now;
    s.x = x, s.y = y;
    s.ix = float(x) / g_dpiX, s.iy = float(y) / g_dpiY;
    s.vx = s.vy = 0;
    head = (head + 1) % kRing;
    if (head == tail) tail = (tail + 1) % kRing;
    if (count() >= 2) {
      const TouchSample& before = at(1);
      const double dt = double(now - before.time) / 1000000.0;
      if (dt != 0) {
        s.vx = float((s.ix - before.ix) / dt);
        s.vy = float((s.iy - before.iy) / dt);
      }
    }
  }
};

std::vector<std::unique_ptr<TouchHistory>> g_histories;
int32_t g_nextTouchId = 0;
int32_t g_nextGestureId = 0;
int32_t g_eventData = -1;

TouchHistory* historyOf(int32_t touchId) {
  for (auto& h : g_histories)
    if (h->touchId == touchId) return h.get();
  return nullptr;
}

bool fingerDown(int32_t device) { return IO_MouseHeld(1, device); }

class CGesture;
std::vector<std::unique_ptr<CGesture>> g_active;

struct GestureEvent {
  int32_t type = 0;
  int32_t map = -1;
  std::vector<int32_t> ids;
};
std::vector<GestureEvent> g_pending;

// Room position of a window point through a view (Window_ToRoom when the view is -1).
void toRoom(int32_t view, double x, double y, double* rx, double* ry) {
  int32_t ix = 0, iy = 0;
  if (view < 0 || !ViewPort_WindowToRoom(view, int32_t(x), int32_t(y), &ix, &iy))
    Window_ToRoom(int32_t(x), int32_t(y), &ix, &iy);
  *rx = ix, *ry = iy;
}

void toGui(double x, double y, double* gx, double* gy) {
  float fx = 0, fy = 0;
  GuiTransform_WindowToGui(float(x), float(y), &fx, &fy);
  *gx = fx, *gy = fy;
}

class CGesture {
 public:
  explicit CGesture(int32_t type) : id(g_nextGestureId++), type(type) {}
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t touchId) const = 0;
  virtual int32_t FingerCount() const = 0;

  int32_t id;
  int32_t type;
  std::vector<int32_t> ids;  // target instances
  int32_t state = -2;
  int64_t startTime = 0, lastUpdateTime = 0;

  // Instances at a window point that have gesture event subKind; the first search replaces the
  // list, later ones append ids not listed yet.
  void CollectInstancesAt(int32_t subKind, double wx, double wy, bool first) {
    if (first) ids.clear();
    const size_t before = ids.size();
    int32_t rx = 0, ry = 0;
    Window_ToRoom(int32_t(wx), int32_t(wy), &rx, &ry);
    const std::vector<int32_t>& objects = EventObjectLists_Get(kEvGesture, subKind);
    if (objects.empty()) return;
    const int64_t stamp = DispatchPass_Take();
    for (int32_t objIndex : objects) {
      CObjectType* t = ObjectTable_Get(objIndex);
      if (!t) continue;
      for (SLinkedList::Node* n = t->ownInstances.head; n; n = n->next) {
        CInstance* inst = n->item;
        if (!inst->IsLive() || inst->eventPassStamp > stamp) continue;
        if (!Instance_CollidesPoint(inst, float(rx), float(ry), true)) continue;
        if (std::find(ids.begin(), ids.begin() + long(before), inst->id) != ids.begin() + long(before)) continue;
        ids.push_back(inst->id);
      }
    }
  }

  void Post(int32_t eventType, int32_t map) {
    GestureEvent e;
    e.type = eventType;
    e.map = map;
    e.ids = ids;
    g_pending.push_back(std::move(e));
  }
};

class CSingleFingerGesture : public CGesture {
 public:
  CSingleFingerGesture(int32_t type, int32_t device, int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CGesture(type), device(device) {
    state = 0;
    startTime = lastUpdateTime = now;
    curX = prevX = x, curY = prevY = y;
    startX = sx, startY = sy;
  }
  bool UsesDevice(int32_t d) const override { return d == device; }
  bool UsesTouch(int32_t) const override { return false; }
  int32_t FingerCount() const override { return 1; }

  void Sample(int64_t now) {
    if (!fingerDown(device)) return;
    prevX = curX, prevY = curY;
    curX = Device_MouseWindowX(device);
    curY = Device_MouseWindowY(device);
    dx = curX - prevX, dy = curY - prevY;
    if (now > lastUpdateTime) speed = inchLength(dx, dy) / (float(now - lastUpdateTime) / 1000000.0f);
    if (viewIndex == -1) viewIndex = ViewPort_FindAt(curX, curY);
  }

  bool Still(int64_t now) const {
    return now - startTime <= Gesture_Settings.dragTime && inchLength(dx, dy) <= Gesture_Settings.dragDistance;
  }

  int32_t BuildEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    double rx, ry, rpx, rpy, gx, gy, gpx, gpy, gsx, gsy, vsx, vsy;
    toRoom(viewIndex, x, y, &rx, &ry);
    toRoom(viewIndex, px, py, &rpx, &rpy);
    toRoom(viewIndex, startX, startY, &vsx, &vsy);
    toGui(x, y, &gx, &gy);
    toGui(px, py, &gpx, &gpy);
    toGui(startX, startY, &gsx, &gsy);
    const DSMapEntry e[] = {
        {"gesture", double(id), nullptr},       {"touch", double(device), nullptr},
        {"posX", rx, nullptr},                  {"posY", ry, nullptr},
        {"rawposX", double(x), nullptr},        {"rawposY", double(y), nullptr},
        {"guiposX", gx, nullptr},               {"guiposY", gy, nullptr},
        {"diffX", rx - rpx, nullptr},           {"diffY", ry - rpy, nullptr},
        {"rawdiffX", double(x - px), nullptr},  {"rawdiffY", double(y - py), nullptr},
        {"guidiffX", gx - gpx, nullptr},        {"guidiffY", gy - gpy, nullptr},
        {"rawstartposX", double(startX), nullptr}, {"rawstartposY", double(startY), nullptr},
        {"guistartposX", gsx, nullptr},         {"guistartposY", gsy, nullptr},
        {"viewstartposX", vsx, nullptr},        {"viewstartposY", vsy, nullptr},
    };
    return DSMap_NewFromEntryList(e, int32_t(sizeof e / sizeof e[0]));
  }

  // Taps and double taps go to the instances under the gesture's start.
  void PostTap(int32_t eventType, int32_t x, int32_t y, int32_t px, int32_t py, const char* extraKey = nullptr,
               double extra = 0) {
    CollectInstancesAt(eventType, startX, startY, true);
    PostAt(eventType, x, y, px, py, extraKey, extra);
  }

  void PostAt(int32_t eventType, int32_t x, int32_t y, int32_t px, int32_t py, const char* extraKey = nullptr,
              double extra = 0) {
    const int32_t map = BuildEventMap(x, y, px, py);
    if (extraKey) DSMap_SafeInsertReal(map, extraKey, extra);
    Post(eventType, map);
  }

  int32_t device;
  int32_t viewIndex = -1;
  int32_t curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0;
  int32_t dx = 0, dy = 0;
  float speed = 0;
};

void append(CGesture* g) { g_active.emplace_back(g); }

class CGestureDrag final : public CSingleFingerGesture {
 public:
  CGestureDrag(int32_t device, int64_t now, int32_t sx, int32_t sy)
      : CSingleFingerGesture(kDrag, device, now, sx, sy, sx, sy) {}
  void Update(int64_t now) override {
    Sample(now);
    if (state == 0) {
      CollectInstancesAt(kEvDragStart, startX, startY, true);
      for (int32_t sub : {kEvDragging, kEvDragEnd, kEvFlick}) CollectInstancesAt(sub, startX, startY, false);
      PostAt(kEvDragStart, startX, startY, startX, startY);
      state = 1;
      return;
    }
    if (fingerDown(device)) {
      if (curX != prevX || curY != prevY) PostAt(kEvDragging, curX, curY, prevX, prevY);
      return;
    }
    const double elapsed = double(now - lastUpdateTime) / 1000000.0;
    const double flick = elapsed > 0 ? inchLength(dx / elapsed, dy / elapsed) : 0.0;
    const bool isFlick = flick > Gesture_Settings.flickSpeed;
    PostAt(kEvDragEnd, curX, curY, prevX, prevY, "isflick", isFlick ? 1 : 0);
    if (isFlick) {
      CollectInstancesAt(kEvFlick, curX, curY, false);
      PostAt(kEvFlick, curX, curY, prevX, prevY);
    }
    state = -1;
  }
};

CGesture* newDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y);

class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(int32_t type, int32_t device, int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CSingleFingerGesture(type, device, now, x, y, sx, sy) {}
  void Update(int64_t now) override {
    Sample(now);
    if (Gesture_Settings.tapCount)
      updateCounting(now);
    else
      updateSingle(now);
  }
  int32_t tapCount = 0;

 private:
  bool nearStart() const { return inchLength(curX - startX, curY - startY) < Gesture_Settings.doubleTapDistance; }

  void updateCounting(int64_t now) {
    const GestureSettings& s = Gesture_Settings;
    if (state == 0) {
      tapCount = 1;
      PostTap(kEvTap, curX, curY, prevX, prevY, "tapcount", 1);
      startTime = now;
      state = 1;
    } else if (state == 1) {
      if (now - startTime > s.doubleTapTime) {
        state = -1;
      } else if (fingerDown(device)) {
        if (!nearStart()) {
          state = -1;
          return;
        }
        startTime = now;
        state = 2;
        if (tapCount == 1) append(newDoubleTap(device, now, curX, curY));
      }
    } else if (state == 2) {
      if (!fingerDown(device)) {
        ++tapCount;
        PostTap(kEvTap, curX, curY, prevX, prevY, "tapcount", tapCount);
        startTime = now;
        state = 1;
      } else if (!Still(now)) {
        // The second touch belongs to the double-tap candidate made for it, which starts its
        // drag: a drag here too would post every drag event twice.
        if (tapCount > 1) append(new CGestureDrag(device, now, startX, startY));
        state = -1;
      }
    }
  }

  void updateSingle(int64_t now) {
    if (now - startTime > Gesture_Settings.doubleTapTime) {
      PostTap(kEvTap, curX, curY, prevX, prevY, "tapcount", 1);
      state = -1;
    } else if (fingerDown(device)) {
      if (!nearStart()) {
        PostTap(kEvTap, curX, curY, prevX, prevY, "tapcount", 1);
      } else {
        append(newDoubleTap(device, now, curX, curY));
      }
      state = -1;
    }
  }
};

// A second touch near a tap, waiting to be lifted (double tap) or to move (drag).
class CGestureDoubleTap final : public CGestureTap {
 public:
  CGestureDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y)
      : CGestureTap(kDoubleTap, device, now, x, y, x, y) {}
  void Update(int64_t now) override {
    Sample(now);
    if (fingerDown(device)) {
      if (Still(now)) return;
      append(new CGestureDrag(device, now, startX, startY));
      if (!Gesture_Settings.tapCount) PostTap(kEvTap, startX, startY, prevX, prevY, "tapcount", 1);
      state = -1;
      return;
    }
    PostTap(kEvDoubleTap, curX, curY, prevX, prevY);
    state = -1;
  }
};

class CGestureUnknown final : public CSingleFingerGesture {
 public:
  CGestureUnknown(int32_t device, int64_t now, int32_t x, int32_t y)
      : CSingleFingerGesture(kUnknown, device, now, x, y, x, y) {}
  void Update(int64_t now) override {
    Sample(now);
    if (fingerDown(device)) {
      if (Still(now)) return;
      append(new CGestureDrag(device, now, startX, startY));
    } else {
      append(makeTap(now));
    }
    state = -1;
  }

 private:
  CGesture* makeTap(int64_t now) const;
};

CGesture* newDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y) {
  return new CGestureDoubleTap(device, now, x, y);
}

CGesture* CGestureUnknown::makeTap(int64_t now) const {
  auto* t = new CGestureTap(kTap, device, now, curX, curY, startX, startY);
  t->prevX = prevX, t->prevY = prevY;
  return t;
}

class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int32_t type, int32_t t1, int32_t t2, int64_t now) : CGesture(type), touch1(t1), touch2(t2) {
    state = 0;
    startTime = lastUpdateTime = now;
  }
  bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
  bool UsesDevice(int32_t d) const override {
    const TouchHistory* a = historyOf(touch1);
    const TouchHistory* b = historyOf(touch2);
    return (a && a->device == d) || (b && b->device == d);
  }
  int32_t FingerCount() const override { return 2; }

  // Both histories present and down.
  bool Live(TouchHistory** a, TouchHistory** b) const {
    *a = historyOf(touch1);
    *b = historyOf(touch2);
    return *a && *b && !(*a)->released && !(*b)->released && (*a)->count() > 0 && (*b)->count() > 0;
  }

  int32_t BuildEventMap(const char* centre, double cx, double cy, const char* k1, double v1, const char* k2,
                        double v2) const {
    const TouchHistory* a = historyOf(touch1);
    const TouchHistory* b = historyOf(touch2);
    const int32_t map = DSMap_New();
    DSMap_InsertReal(map, "gesture", id);
    DSMap_InsertReal(map, "touch1", a ? a->device : -1);
    DSMap_InsertReal(map, "touch2", b ? b->device : -1);
    char key[32];
    const TouchHistory* hs[2] = {a, b};
    for (int32_t i = 0; i < 2; ++i) {
      const double x = hs[i] && hs[i]->count() ? hs[i]->latest().x : 0;
      const double y = hs[i] && hs[i]->count() ? hs[i]->latest().y : 0;
      double rx, ry, gx, gy;
      toRoom(viewIndex, x, y, &rx, &ry);
      toGui(x, y, &gx, &gy);
      const double values[6] = {rx, ry, x, y, gx, gy};
      const char* names[6] = {"posX", "posY", "rawposX", "rawposY", "guiposX", "guiposY"};
      for (int32_t k = 0; k < 6; ++k) {
        std::snprintf(key, sizeof key, "%s%d", names[k], i + 1);
        DSMap_InsertReal(map, key, values[k]);
      }
    }
    double rx, ry, gx, gy;
    toRoom(viewIndex, cx, cy, &rx, &ry);
    toGui(cx, cy, &gx, &gy);
    const char* prefixes[3] = {"", "raw", "gui"};
    const double xs[3] = {rx, cx, gx}, ys[3] = {ry, cy, gy};
    for (int32_t k = 0; k < 3; ++k) {
      std::snprintf(key, sizeof key, "%s%s%s", prefixes[k], centre, "X");
      DSMap_InsertReal(map, key, xs[k]);
      std::snprintf(key, sizeof key, "%s%s%s", prefixes[k], centre, "Y");
      DSMap_InsertReal(map, key, ys[k]);
    }
    DSMap_InsertReal(map, k1, v1);
    DSMap_InsertReal(map, k2, v2);
    return map;
  }

  int32_t touch1, touch2;
  int32_t viewIndex = -1;
};

// Angle of the vector from a to b in inches, 0 to 2 pi.
double pairAngle(const TouchSample& a, const TouchSample& b) {
  const double dx = double(b.ix) - a.ix, dy = double(b.iy) - a.iy;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0) return 0;
  double angle = std::acos(std::clamp(dy / len, -1.0, 1.0));
  if (dx < 0) angle = kTwoPi - angle;
  return angle;
}

double inchDistance(const TouchSample& a, const TouchSample& b) {
  const double dx = double(b.ix) - a.ix, dy = double(b.iy) - a.iy;
  return std::sqrt(dx * dx + dy * dy);
}

bool movedLast(const TouchHistory* h) {
  return h->count() >= 2 && (h->at(0).x != h->at(1).x || h->at(0).y != h->at(1).y);
}

class CGesturePinch final : public CTwoFingerGesture {
 public:
  CGesturePinch(int32_t t1, int32_t t2, int64_t now) : CTwoFingerGesture(kPinch, t1, t2, now) {}
  void Update(int64_t) override {
    TouchHistory *a, *b;
    const bool live = Live(&a, &b);
    if (state == 0) {
      if (!live) {
        state = -1;
        return;
      }
      midX = (float(a->latest().x) + float(b->latest().x)) / 2;
      midY = (float(a->latest().y) + float(b->latest().y)) / 2;
      CollectInstancesAt(kEvPinchIn, midX, midY, true);
      for (int32_t sub : {kEvPinchOut, kEvPinchStart, kEvPinchEnd}) CollectInstancesAt(sub, midX, midY, false);
      startDistance = lastDistance = float(inchDistance(a->latest(), b->latest()));
      viewIndex = ViewPort_FindAt(int32_t(midX), int32_t(midY));
      post(kEvPinchStart, 1, 1);
      state = 1;
      return;
    }
    if (!live) {
      post(kEvPinchEnd, 1, 1);
      state = -1;
      return;
    }
    if (!movedLast(a) && !movedLast(b)) return;
    if (!(lastDistance > 0)) return;
    const float d = float(inchDistance(a->latest(), b->latest()));
    const float relative = d / lastDistance;
    const float absolute = startDistance == 0 ? 1.0f : d / startDistance;
    lastDistance = d;
    if (relative > 1) post(kEvPinchOut, relative, absolute);
    if (relative < 1) post(kEvPinchIn, relative, absolute);
  }

 private:
  void post(int32_t eventType, double relative, double absolute) {
    Post(eventType, BuildEventMap("midpoint", midX, midY, "relativescale", relative, "absolutescale", absolute));
  }
  float midX = 0, midY = 0;
  float startDistance = 0, lastDistance = 0;
};

class CGestureRotate final : public CTwoFingerGesture {
 public:
  CGestureRotate(int32_t t1, int32_t t2, int64_t now) : CTwoFingerGesture(kRotate, t1, t2, now) {}
  void Update(int64_t) override {
    TouchHistory *a, *b;
    const bool live = Live(&a, &b);
    if (state == 0) {
      if (!live) {
        state = -1;
        return;
      }
      pivotX = (float(a->latest().x) + float(b->latest().x)) / 2;
      pivotY = (float(a->latest().y) + float(b->latest().y)) / 2;
      CollectInstancesAt(kEvRotating, pivotX, pivotY, true);
      for (int32_t sub : {kEvRotateStart, kEvRotateEnd}) CollectInstancesAt(sub, pivotX, pivotY, false);
      startAngle = lastAngle = float(pairAngle(a->latest(), b->latest()));
      viewIndex = ViewPort_FindAt(int32_t(pivotX), int32_t(pivotY));
      post(kEvRotateStart, 0, 0);
      state = 1;
      return;
    }
    if (!live) {
      post(kEvRotateEnd, 0, accumulated * kRadToDeg);
      state = -1;
      return;
    }
    if (inchDistance(a->latest(), b->latest()) == 0) return;
    const float n = float(pairAngle(a->latest(), b->latest()));
    if (n == lastAngle) return;
    const float delta = float(foldAngle(double(n) - lastAngle));
    accumulated += delta;
    lastAngle = n;
    post(kEvRotating, delta * kRadToDeg, accumulated * kRadToDeg);
  }

 private:
  void post(int32_t eventType, double relative, double absolute) {
    Post(eventType, BuildEventMap("pivot", pivotX, pivotY, "relativeangle", relative, "absoluteangle", absolute));
  }
  float pivotX = 0, pivotY = 0;
  float startAngle = 0, lastAngle = 0, accumulated = 0;
};

void destroyPending() {
  if (g_pending.empty()) return;
  DsLock lock;
  for (GestureEvent& e : g_pending)
    if (e.map >= 0 && DSMap_FromIndex(e.map)) DSMap_Destroy(e.map);
  g_pending.clear();
}

void updateHistories(int64_t now) {
  g_histories.erase(std::remove_if(g_histories.begin(), g_histories.end(),
                                   [](const std::unique_ptr<TouchHistory>& h) { return h->released; }),
                    g_histories.end());
  for (auto& h : g_histories) {
    if (fingerDown(h->device)) {
      h->add(now, Device_MouseWindowX(h->device), Device_MouseWindowY(h->device));
    } else {
      h->released = true;
      h->releaseTime = now;
    }
  }
  for (int32_t d = 0; d < kMouseDevices; ++d) {
    if (!fingerDown(d)) continue;
    bool has = false;
    for (auto& h : g_histories) has |= h->device == d;
    if (has) continue;
    auto h = std::make_unique<TouchHistory>();
    h->device = d;
    h->touchId = g_nextTouchId++;
    h->add(now, Device_MouseWindowX(d), Device_MouseWindowY(d));
    h->start = h->latest();
    g_histories.push_back(std::move(h));
  }
}

void dispatchPending() {
  for (size_t i = 0; i < g_pending.size(); ++i) {
    const GestureEvent& e = g_pending[i];
    g_eventData = e.map;
    const int64_t stamp = DispatchPass_Take();
    for (int32_t id : e.ids) {
      CInstance* inst = InstanceIdMap::Find(id);
      if (!inst || !inst->IsLive() || inst->eventPassStamp > stamp) continue;
      if (!inst->objectType || !inst->objectType->HasEvent(kEvGesture, e.type)) continue;
      PerformInstanceEvent(inst, inst, kEvGesture, e.type);
    }
    const std::vector<int32_t>& objects = EventObjectLists_Get(kEvGesture, e.type + 64);
    if (!objects.empty()) {
      const int64_t globalStamp = DispatchPass_Take();
      for (int32_t objIndex : objects) {
        CObjectType* t = ObjectTable_Get(objIndex);
        if (!t) continue;
        for (SLinkedList::Node* n = t->ownInstances.head; n;) {
          SLinkedList::Node* next = n->next;
          CInstance* inst = n->item;
          if (inst->IsLive() && inst->eventPassStamp <= globalStamp)
            PerformInstanceEvent(inst, inst, kEvGesture, e.type + 64);
          n = next;
        }
      }
    }
    g_eventData = -1;
  }
}

// Pairs of live histories (A listed before B) that no gesture of `type` carries yet and that no
// two-finger gesture shares a single finger with.
template <typename F>
void forFreePairs(int32_t type, F&& fn) {
  const size_t n = g_histories.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      TouchHistory* a = g_histories[i].get();
      TouchHistory* b = g_histories[j].get();
      if (a->released || b->released || a->count() == 0 || b->count() == 0) continue;
      bool skip = false;
      for (auto& g : g_active) {
        if (g->state == -1 || g->FingerCount() != 2) continue;
        const bool ua = g->UsesTouch(a->touchId), ub = g->UsesTouch(b->touchId);
        if ((ua && ub && g->type == type) || (ua != ub)) skip = true;
      }
      if (!skip) fn(a, b);
    }
  }
}

void detectPinches(int64_t now) {
  const GestureSettings& s = Gesture_Settings;
  const double degToRad = kPi / 180.0;
  const double towards = std::cos(s.pinchAngleTowards * degToRad);
  const double away = -std::cos(s.pinchAngleAway * degToRad);
  const double opposed = -std::cos(s.pinchOppositionAngle * degToRad);
  forFreePairs(kPinch, [&](TouchHistory* a, TouchHistory* b) {
    const double d1x = double(a->latest().ix) - a->start.ix, d1y = double(a->latest().iy) - a->start.iy;
    const double d2x = double(b->latest().ix) - b->start.ix, d2y = double(b->latest().iy) - b->start.iy;
    const double l1 = std::sqrt(d1x * d1x + d1y * d1y), l2 = std::sqrt(d2x * d2x + d2y * d2y);
    if (!(l1 > s.pinchDistance || l2 > s.pinchDistance)) return;
    double ux = double(b->latest().ix) - a->latest().ix, uy = double(b->latest().iy) - a->latest().iy;
    const double ul = std::sqrt(ux * ux + uy * uy);
    if (ul > 0) ux /= ul, uy /= ul;
    else ux = uy = 0;
    const double n1x = l1 > 0 ? d1x / l1 : 0, n1y = l1 > 0 ? d1y / l1 : 0;
    const double n2x = l2 > 0 ? d2x / l2 : 0, n2y = l2 > 0 ? d2y / l2 : 0;
    const double da = n1x * ux + n1y * uy, db = -(n2x * ux + n2y * uy);
    const bool aMoves = da > towards || away > da;
    const bool bMoves = db > towards || away > db;
    bool start;
    if (l1 < 0.001)
      start = l2 < 0.001 ? aMoves : bMoves;
    else if (l2 < 0.001)
      start = aMoves;
    else
      start = (n1x * n2x + n1y * n2y) < opposed && (aMoves || bMoves);
    if (start) append(new CGesturePinch(a->touchId, b->touchId, now));
  });
}

void detectRotations(int64_t now) {
  const GestureSettings& s = Gesture_Settings;
  const int64_t horizon = now - s.rotateTime;
  const double needed = double(s.rotateAngle) * 0.017453292;
  forFreePairs(kRotate, [&](TouchHistory* a, TouchHistory* b) {
    int32_t ia = 0, ib = 0;
    const int32_t na = a->count(), nb = b->count();
    double accumulated = 0, previous = 0;
    bool first = true;
    int64_t older = INT64_MAX;
    // Each pair is compared before the test, so the walk ends on the first pair past the
    // horizon when the histories reach that far back.
    while (ia < na && ib < nb) {
      const TouchSample& sa = a->at(ia);
      const TouchSample& sb = b->at(ib);
      const double angle = pairAngle(sa, sb);
      if (!first) {
        const double delta = foldAngle(previous - angle);
        const double sum = accumulated + delta;
        if ((accumulated > 0 && sum < 0) || (accumulated < 0 && sum > 0)) break;
        accumulated = sum;
      }
      first = false;
      previous = angle;
      older = std::min(sa.time, sb.time);
      if (sa.time < horizon && sb.time < horizon) break;
      if (sa.time > sb.time)
        ++ia;
      else if (sb.time > sa.time)
        ++ib;
      else
        ++ia, ++ib;
    }
    if (older <= horizon && std::fabs(accumulated) > needed) append(new CGestureRotate(a->touchId, b->touchId, now));
  });
}

void startSingleFingers(int64_t now) {
  for (int32_t d = 0; d < kMouseDevices; ++d) {
    if (!fingerDown(d)) continue;
    bool used = false;
    for (auto& g : g_active) used |= g->UsesDevice(d);
    if (!used) append(new CGestureUnknown(d, now, Device_MouseWindowX(d), Device_MouseWindowY(d)));
  }
}

void readDpi() {
  float h = 96, v = 96;
  WinSys_Dpi(&h, &v);
  g_dpiX = h > 0 ? h : 96;
  g_dpiY = v > 0 ? v : 96;
}

}  // namespace

void GuiTransform_WindowToGui(float x, float y, float* gx, float* gy) {
  const GuiLayoutData& g = GuiLayout;
  *gx = x * g.m00 + y * g.m10 + g.tx;
  *gy = x * g.m01 + y * g.m11 + g.ty;
}
int32_t Device_MouseWindowX(int32_t device) {
  return device >= 0 && device < kMouseDevices ? Input.mouseX[device] : 0;
}
int32_t Device_MouseWindowY(int32_t device) {
  return device >= 0 && device < kMouseDevices ? Input.mouseY[device] : 0;
}

void Gesture_Step() { Gesture_StepAt(Gesture_Clock()); }

void Gesture_StepAt(int64_t now) {
  readDpi();
  destroyPending();
  updateHistories(now);
  std::vector<CGesture*> finished;
  for (size_t i = 0; i < g_active.size(); ++i) {
    CGesture* g = g_active[i].get();  // the list may grow inside Update
    g->Update(now);
    g->lastUpdateTime = now;
    if (g->state == -1) finished.push_back(g);
  }
  dispatchPending();
  if (!finished.empty()) {
    g_active.erase(std::remove_if(g_active.begin(), g_active.end(),
                                  [&](const std::unique_ptr<CGesture>& g) {
                                    return std::find(finished.begin(), finished.end(), g.get()) != finished.end();
                                  }),
                   g_active.end());
  }
  startSingleFingers(now);
  detectPinches(now);
  detectRotations(now);
}

void Gesture_Shutdown() {
  g_active.clear();
  destroyPending();
  g_eventData = -1;
}

void Gesture_Reset() {
  Gesture_Shutdown();
  g_histories.clear();
  g_nextTouchId = 0;
  g_nextGestureId = 0;
  Gesture_Settings = GestureSettings{};
}

int32_t Gesture_EventData() { return g_eventData; }
int32_t Gesture_ActiveCount() { return int32_t(g_active.size()); }
int32_t Gesture_HistoryCount() { return int32_t(g_histories.size()); }
int32_t Gesture_PendingCount() { return int32_t(g_pending.size()); }
int32_t Gesture_PendingAt(int32_t index, int32_t* type) {
  if (index < 0 || size_t(index) >= g_pending.size()) return -1;
  *type = g_pending[size_t(index)].type;
  return g_pending[size_t(index)].map;
}

namespace {

int64_t micros(RValue* args) { return int64_t(RValue_ArgReal(args, 0) * 1000000.0); }

VX_BUILTIN(F_GestureDragTime) { Gesture_Settings.dragTime = micros(args); }
VX_BUILTIN(F_GestureDragDistance) { Gesture_Settings.dragDistance = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GestureFlickSpeed) { Gesture_Settings.flickSpeed = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GestureDoubleTapTime) { Gesture_Settings.doubleTapTime = micros(args); }
VX_BUILTIN(F_GestureDoubleTapDistance) { Gesture_Settings.doubleTapDistance = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GesturePinchDistance) { Gesture_Settings.pinchDistance = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GesturePinchAngleTowards) { Gesture_Settings.pinchAngleTowards = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GesturePinchAngleAway) { Gesture_Settings.pinchAngleAway = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GestureRotateTime) { Gesture_Settings.rotateTime = micros(args); }
VX_BUILTIN(F_GestureRotateAngle) { Gesture_Settings.rotateAngle = RValue_ArgFloat(args, 0); }
VX_BUILTIN(F_GestureTapCount) { Gesture_Settings.tapCount = RValue_ArgBool(args, 0); }
VX_BUILTIN(F_GestureGetDragTime) { Builtin_SetReal(result, double(Gesture_Settings.dragTime) / 1000000.0); }
VX_BUILTIN(F_GestureGetDragDistance) { Builtin_SetReal(result, Gesture_Settings.dragDistance); }
VX_BUILTIN(F_GestureGetFlickSpeed) { Builtin_SetReal(result, Gesture_Settings.flickSpeed); }
VX_BUILTIN(F_GestureGetDoubleTapTime) { Builtin_SetReal(result, double(Gesture_Settings.doubleTapTime) / 1000000.0); }
VX_BUILTIN(F_GestureGetDoubleTapDistance) { Builtin_SetReal(result, Gesture_Settings.doubleTapDistance); }
VX_BUILTIN(F_GestureGetPinchDistance) { Builtin_SetReal(result, Gesture_Settings.pinchDistance); }
VX_BUILTIN(F_GestureGetPinchAngleTowards) { Builtin_SetReal(result, Gesture_Settings.pinchAngleTowards); }
VX_BUILTIN(F_GestureGetPinchAngleAway) { Builtin_SetReal(result, Gesture_Settings.pinchAngleAway); }
VX_BUILTIN(F_GestureGetRotateTime) { Builtin_SetReal(result, double(Gesture_Settings.rotateTime) / 1000000.0); }
VX_BUILTIN(F_GestureGetRotateAngle) { Builtin_SetReal(result, Gesture_Settings.rotateAngle); }
VX_BUILTIN(F_GestureGetTapCount) { Builtin_SetReal(result, Gesture_Settings.tapCount ? 1 : 0); }

const BuiltinRow kGestureRows[] = {
    {"gesture_drag_time", F_GestureDragTime, 1},
    {"gesture_drag_distance", F_GestureDragDistance, 1},
    {"gesture_flick_speed", F_GestureFlickSpeed, 1},
    {"gesture_double_tap_time", F_GestureDoubleTapTime, 1},
    {"gesture_double_tap_distance", F_GestureDoubleTapDistance, 1},
    {"gesture_pinch_distance", F_GesturePinchDistance, 1},
    {"gesture_pinch_angle_towards", F_GesturePinchAngleTowards, 1},
    {"gesture_pinch_angle_away", F_GesturePinchAngleAway, 1},
    {"gesture_rotate_time", F_GestureRotateTime, 1},
    {"gesture_rotate_angle", F_GestureRotateAngle, 1},
    {"gesture_tap_count", F_GestureTapCount, 1},
    {"gesture_get_drag_time", F_GestureGetDragTime, 0},
    {"gesture_get_drag_distance", F_GestureGetDragDistance, 0},
    {"gesture_get_flick_speed", F_GestureGetFlickSpeed, 0},
    {"gesture_get_double_tap_time", F_GestureGetDoubleTapTime, 0},
    {"gesture_get_double_tap_distance", F_GestureGetDoubleTapDistance, 0},
    {"gesture_get_pinch_distance", F_GestureGetPinchDistance, 0},
    {"gesture_get_pinch_angle_towards", F_GestureGetPinchAngleTowards, 0},
    {"gesture_get_pinch_angle_away", F_GestureGetPinchAngleAway, 0},
    {"gesture_get_rotate_time", F_GestureGetRotateTime, 0},
    {"gesture_get_rotate_angle", F_GestureGetRotateAngle, 0},
    {"gesture_get_tap_count", F_GestureGetTapCount, 0},
};

}  // namespace

// Older data files have no gestures: their rows are not registered, so the ids after them stay.
void InitGestureFunctions() {
  if (GameHeader().layered()) Builtin_AddRows(kGestureRows);
}

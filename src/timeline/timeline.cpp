/*
 * Holds the table of timelines and runs their moments for the instances of the current room.
 * TimeLine_Load builds the table from the data file, and scripts can add to it or change it later.
 * In a frame step, TimeLine_HandleInstances collects the times an instance's position passes over,
 * runMoments looks each one up again, and PerformTimelineMoment runs the code behind it. A
 * moment's code can alter the timeline, the position or the table itself, so little is kept across
 * such a call.
 */
#include "timeline/timeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/runtime_error.h"
#include "script/code_entry.h"
#include "script/runtime_flags.h"
#include "script/script_table.h"
#include "world/events.h"
#include "world/game_state.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {

// A null timeline marks an empty slot, left by a zero offset in the data or by a delete.
struct Slot {
  CTimeLine* timeline = nullptr;
  std::string name;
};
std::vector<Slot> g_timelines;

// The caller owns the result. The event gets code when it lists an action and one of the code
// flags is set; otherwise it is a moment that runs nothing. Just the first action is read.
CObjectEvent* loadEvent(const GameWad& w, uint32_t entry) {
  auto event = std::make_unique<CObjectEvent>();
  uint32_t actions = w.ListCount(entry + 4);
  if (actions > 0 && (Code_CompiledCode || Code_ChunkRead)) {
    uint32_t action = w.U32(entry + 8);
    // The code index is the four bytes at offset 32, so 36 bytes must be readable.
    w.need(action, 36);
    event->code = new CCode(w.I32(action + 32), false);
  }
  return event.release();
}

// A moment runs as event kind 100000, its time as the sub-kind and the timeline as the object.
struct MomentScope : RunningEventScope {
  MomentScope(int32_t timeline, int32_t time) : RunningEventScope(EventContext::kTimelineMoment, time, timeline) {}
};

}  // namespace

// ---- moments ----

CTimeLine::~CTimeLine() {
  Clear();
}

void CTimeLine::Release(Entry e) {
  // Script entries are numbers, not pointers, and must not be deleted. Script 7 is stored as 15,
  // with the low bit set; an event's address is aligned and has that bit clear.
  if (e && !IsScript(e)) delete reinterpret_cast<CObjectEvent*>(e);
}

void CTimeLine::LoadFromData(uint32_t record) {
  Clear();
  const GameWad& w = TheGameWad();
  uint32_t m = w.U32(record + 4);
  // Multiplied in 64 bits, so a huge count cannot wrap to a small size, and checked before memory
  // is reserved for it.
  w.need(record + 8, uint64_t(m) * 8);
  momentTimes_.reserve(m);
  momentEvents_.reserve(m);
  for (uint32_t k = 0; k < m; ++k) {
    uint64_t at = uint64_t(record) + 8 + 8ull * k;
    int32_t time = w.I32(at);
    uint32_t entry = w.U32(at + 4);
    if (!entry) w.Fail(at + 4, "timeline moment without an event");
    CObjectEvent* event = loadEvent(w, entry);
    // The two vectors run in parallel: index k means the same moment in both, so an insert or
    // erase has to touch both.
    momentTimes_.push_back(time);
    momentEvents_.push_back(reinterpret_cast<Entry>(event));
  }
}

int32_t CTimeLine::MomentTime(int32_t k) const {
  return k >= 0 && k < MomentCount() ? momentTimes_[k] : 0;
}

CTimeLine::Entry CTimeLine::MomentEvent(int32_t k) const {
  return k >= 0 && k < MomentCount() ? momentEvents_[k] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
  auto it = std::find(momentTimes_.begin(), momentTimes_.end(), time);
  return it == momentTimes_.end() ? -1 : static_cast<int32_t>(it - momentTimes_.begin());
}

// A binary search, so the times must ascend. With times 0, 10 and 20, x = 10 gives 1, 10.5 gives
// 2, and 25 gives 3, the count.
int32_t CTimeLine::FirstMomentAtOrAfter(double x) const {
  auto it = std::lower_bound(momentTimes_.begin(), momentTimes_.end(), x,
                             [](int32_t t, double v) { return static_cast<double>(t) < v; });
  return static_cast<int32_t>(it - momentTimes_.begin());
}

// With times 0, 10 and 20, x = 10.5 gives 1, and x = -1 gives -1 because no moment lies that
// early.
int32_t CTimeLine::LastMomentAtOrBefore(double x) const {
  auto it = std::upper_bound(momentTimes_.begin(), momentTimes_.end(), x,
                             [](double v, int32_t t) { return v < static_cast<double>(t); });
  return static_cast<int32_t>(it - momentTimes_.begin()) - 1;
}

// Does nothing when the time is taken; SetMomentScript replaces an existing entry. Inserting at
// the lower bound keeps the times ascending for the searches above.
void CTimeLine::AddMomentScript(int32_t time, int32_t script) {
  if (FindMoment(time) >= 0) return;
  auto it = std::lower_bound(momentTimes_.begin(), momentTimes_.end(), time);
  auto k = it - momentTimes_.begin();
  momentTimes_.insert(it, time);
  momentEvents_.insert(momentEvents_.begin() + k, FromScript(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
  int32_t k = FindMoment(time);
  if (k < 0) return;
  Release(momentEvents_[k]);
  momentEvents_[k] = FromScript(script);
}

void CTimeLine::RemoveMoment(int32_t time) {
  if (momentTimes_.empty()) return;
  // For a time past the last moment the search returns the count; the clamp keeps the index valid
  // and the comparison below then rejects it.
  int32_t k = std::min(FirstMomentAtOrAfter(time), MomentCount() - 1);
  if (momentTimes_[k] != time) return;
  Release(momentEvents_[k]);
  momentEvents_.erase(momentEvents_.begin() + k);
  momentTimes_.erase(momentTimes_.begin() + k);
}

void CTimeLine::Clear() {
  for (Entry e : momentEvents_) Release(e);
  momentEvents_.clear();
  momentTimes_.clear();
}

// ---- tables ----

void TimeLine_Free() {
  for (Slot& s : g_timelines) delete s.timeline;
  // Swapping with an empty vector also gives up its memory, which clear() need not do.
  std::vector<Slot>().swap(g_timelines);
}

void TimeLine_Init() {
  TimeLine_Free();
}

bool TimeLine_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  // The count is held against the chunk's length, in 64 bits, before the old table is dropped and
  // the new one is sized by it.
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "timeline list longer than its chunk");
  TimeLine_Free();
  g_timelines.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t record = w.U32(body + 4 + 4ull * i);
    if (!record) continue;
    w.need(record, 8);
    Slot& s = g_timelines[i];
    s.name = w.TextOr(w.U32(record), "");
    s.timeline = new CTimeLine;
    s.timeline->LoadFromData(record);
  }
  return true;
}

bool TimeLine_Prepare() {
  // Compiled moments need no preparation; the walk sets the context a moment runs under, as
  // an interpreter's preparation would see it.
  for (size_t i = 0; i < g_timelines.size(); ++i) {
    const CTimeLine* t = g_timelines[i].timeline;
    if (!t) continue;
    for (int32_t k = 0; k < t->MomentCount(); ++k) MomentScope scope(static_cast<int32_t>(i), t->MomentTime(k));
  }
  return true;
}

// Always appends, so a deleted slot is not reused. With 3 slots in the table the new timeline gets
// index 3 and the name __newtimeline3.
int32_t TimeLine_Add() {
  auto index = static_cast<int32_t>(g_timelines.size());
  Slot s;
  s.name = "__newtimeline" + std::to_string(index);
  s.timeline = new CTimeLine;
  g_timelines.push_back(std::move(s));
  return index;
}

CTimeLine* TimeLine_Get(int32_t index) {
  return index >= 0 && index < TimeLine_CountAll() ? g_timelines[index].timeline : nullptr;
}

bool TimeLine_Exists(int32_t index) {
  return TimeLine_Get(index) != nullptr;
}

int32_t TimeLine_FindByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_timelines.size(); ++i)
    if (g_timelines[i].timeline && g_timelines[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Exists(index) ? g_timelines[index].name.c_str() : "<undefined>";
}

int32_t TimeLine_CountAll() {
  return static_cast<int32_t>(g_timelines.size());
}

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  // Later timelines keep their indices: instances and code address them by index.
  delete g_timelines[index].timeline;
  g_timelines[index] = Slot{};
  return true;
}

// ---- running ----

void PerformTimelineMoment(VXObjectBase* self, VXObjectBase* other, int32_t timeline, int32_t moment) {
  if (Run_RoomChange != kRoomChangeNone) return;
  CTimeLine* t = TimeLine_Get(timeline);
  if (!t || moment < 0 || moment >= t->MomentCount()) return;
  CTimeLine::Entry e = t->MomentEvent(moment);
  MomentScope scope(timeline, t->MomentTime(moment));
  if (CTimeLine::IsScript(e)) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Script_Run(CTimeLine::ScriptOf(e), self, other, 0, &result, nullptr);
    // The script's return value is not used, but it may hold a reference that has to be let go.
    RValue_Release(&result);
  } else if (auto* event = reinterpret_cast<CObjectEvent*>(e); event && event->code) {
    CObjectEvent_Execute(event, self, other);
  }
}

namespace {

// Moments of one instance's step, by time; a moment may change or delete the timeline, so
// each is looked up again by time before it runs.
void runMoments(CInstance* inst, int32_t index, const std::vector<int32_t>& times) {
  for (int32_t time : times) {
    CTimeLine* t = TimeLine_Get(index);
    if (!t) return;
    int32_t k = t->FindMoment(time);
    if (k >= 0) PerformTimelineMoment(inst, inst, index, k);
  }
}

}  // namespace

void TimeLine_HandleInstances() {
  if (!CurrentRoom) return;
  int64_t pass = DispatchPass_Take();
  // Kept between frames: the stage never nests (moments cannot run it).
  static std::vector<int32_t> times;
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst;) {
    // Taken before the moments run, since their code may take this instance out of the list.
    CInstance* next = inst->nextInRoom;
    CInstancePathTimeline* pt = inst->pathTimeline;
    if (!inst->IsLive() || inst->eventPassStamp > pass || !(inst->flags & INST_TIMELINE_RUNNING) || !pt) {
      inst = next;
      continue;
    }
    const int32_t index = pt->timelineIndex;
    CTimeLine* t = TimeLine_Get(index);
    if (!t || t->MomentCount() == 0) {
      inst = next;
      continue;
    }
    const float p = pt->timelinePosition, s = pt->timelineSpeed;
    const double ps = static_cast<double>(p) + static_cast<double>(s);
    // The times are gathered before any moment runs, because a moment may change the timeline
    // being walked.
    times.clear();
    // Standing still, the moments from the previous position up to the current one run: if the
    // position was moved from 5 to 10, those at 5 to 9 do. The previous position then becomes 10,
    // so they do not run again.
    if (s == 0) {
      for (int32_t k = t->FirstMomentAtOrAfter(pt->timelinePrevious), end = t->FirstMomentAtOrAfter(p); k < end; ++k)
        times.push_back(t->MomentTime(k));
    } else if (s > 0) {
      // Forwards the step covers [p, p + s): from 10 at speed 1 it runs the moment at 10 and
      // leaves 11 to the next step.
      for (int32_t k = t->FirstMomentAtOrAfter(p), end = t->FirstMomentAtOrAfter(ps); k < end; ++k)
        times.push_back(t->MomentTime(k));
    } else {
      // Backwards the step covers (p + s, p]: the moments after p + s down from p.
      for (int32_t k = t->LastMomentAtOrBefore(p), end = t->LastMomentAtOrBefore(ps); k > end; --k)
        times.push_back(t->MomentTime(k));
    }
    runMoments(inst, index, times);
    pt = inst->pathTimeline;
    // An unchanged position means the step can be applied. If a moment moved it, the new position
    // stands and just the previous one is recorded.
    if (pt && pt->timelinePosition == p) {
      pt->timelinePosition = static_cast<float>(ps);
      pt->timelinePrevious = p;
      if (inst->flags & INST_TIMELINE_LOOP) {
        if (CTimeLine* now = TimeLine_Get(pt->timelineIndex); now && now->MomentCount() > 0) {
          const auto last = static_cast<float>(now->MomentTime(now->MomentCount() - 1));
          // With the last moment at 30, position 30 is kept so that its moment runs in the next
          // step, while 30.5 goes back to 0.
          if (s >= 0 && pt->timelinePosition > last) pt->timelinePosition = 0;
          // Backwards, a position such as -0.5 goes to the last moment's time, while 0 is kept for
          // the next step.
          if (s < 0 && pt->timelinePosition < 0) pt->timelinePosition = last;
        }
      }
    } else if (pt) {
      pt->timelinePrevious = p;
    }
    inst = next;
  }
}

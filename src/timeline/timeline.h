// Timelines: assets that map integer moment times to code, run by instances through their
// timeline_index / timeline_position / timeline_speed variables.
//
// TMLN: uint32 count N, N offsets of timeline records (0 leaves an empty slot). Record: name
// offset, moment count M, then M pairs of (int32 time, offset of an event entry in the object
// event format: sub-kind, action count, action offsets; word 8 of the first action is the code
// index).
#pragma once

#include <cstdint>
#include <vector>

struct CObjectEvent;

class CTimeLine {
 public:
  // A moment's entry: an event (owned) or a script index stored as index * 2 + 1.
  using Entry = uintptr_t;
  static bool IsScript(Entry e) { return (e & 1) != 0; }
  static int32_t ScriptOf(Entry e) { return static_cast<int32_t>(static_cast<intptr_t>(e) >> 1); }
  static Entry FromScript(int32_t script) {
    return (static_cast<uintptr_t>(static_cast<intptr_t>(script)) << 1) | 1;
  }

  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  void LoadFromData(uint32_t record);

  int32_t MomentCount() const { return static_cast<int32_t>(momentTimes_.size()); }
  int32_t MomentTime(int32_t k) const;
  Entry MomentEvent(int32_t k) const;
  int32_t FindMoment(int32_t time) const;
  int32_t FirstMomentAtOrAfter(double x) const;
  int32_t LastMomentAtOrBefore(double x) const;
  void AddMomentScript(int32_t time, int32_t script);
  void SetMomentScript(int32_t time, int32_t script);
  void RemoveMoment(int32_t time);
  void Clear();

 private:
  static void Release(Entry e);
  std::vector<Entry> momentEvents_;
  std::vector<int32_t> momentTimes_;
};

void TimeLine_Init();
bool TimeLine_Load(uint32_t body, uint32_t length);
bool TimeLine_Prepare();
void TimeLine_Free();
int32_t TimeLine_Add();
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
int32_t TimeLine_FindByName(const char* name);
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_CountAll();
bool TimeLine_Delete(int32_t index);

// Runs moment k of a timeline as the instance's event (kind 100000, the moment's time as
// sub-kind); nothing while a room change is pending or when the moment does not exist.
void PerformTimelineMoment(class VXObjectBase* self, VXObjectBase* other, int32_t timeline, int32_t moment);
// The frame step's stage: advances every running timeline of the room's active instances.
void TimeLine_HandleInstances();

// Provides the timeline built-ins by name.
void TimeLine_ProvideBuiltins();

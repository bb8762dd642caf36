// Timed regions of the frame profiler. Code anywhere opens and closes regions through these
// hooks; the profiler (in the interpreter's area) fills them. ProfilerActive is true only while
// a frame is being measured, so the regions cost one test when profiling is off.
#pragma once

#include <cstdint>

#include "core/code_call_word.h"

enum ProfileRegionKind : int {
  PROFILE_BUILTIN = 0,  // id: built-in function index
  PROFILE_CODE = 1,     // id: code index
  PROFILE_ENGINE = 6,   // id: engine region label
};

// Engine region labels (ids of kind 6).
enum ProfileEngineRegion : int32_t {
  PROF_HANDLE_COLLISION = 0,
  PROF_COLLISION_INSTANCE = 1,
  PROF_COMPUTE_BOUNDING_BOX = 2,
  PROF_PRECISE_COLLISION = 3,
  PROF_HANDLE_STEP = 4,
  PROF_HANDLE_INSTANCE_MOVEMENT = 5,
  PROF_PHYSICS_WORLD_UPDATE = 6,
  PROF_UPDATE_ACTIVE_LISTS = 7,
  PROF_HANDLE_ALARM = 8,
  PROF_HANDLE_MOUSE = 9,
  PROF_HANDLE_OTHER = 10,
  PROF_PARTICLES_UPDATE = 11,
  PROF_DRAW_ROOM = 12,
  PROF_DRAW_THE_ROOM = 13,
  PROF_SPRITE_DRAW = 15,
  PROF_SPRITE_DRAW_SIMPLE = 16,
  PROF_ROOM_SPEED_SYNC = 20,
  PROF_DO_A_STEP = 21,
  PROF_START_FRAME = 25,
  PROF_END_FRAME = 26,
};

// Kept in the call word, which the event dispatcher tests as a whole.
inline constexpr bool& ProfilerActive = Code_CallWord.profilerActive;

struct ProfilerHooks {
  void (*enter)(int kind, int32_t id) = nullptr;
  void (*leave)() = nullptr;
  void (*beginFrame)() = nullptr;
  void (*endFrame)() = nullptr;
  void (*beginStep)() = nullptr;
  void (*endStep)() = nullptr;
  // Microseconds the profiler spent on itself in the last measured frame.
  int64_t (*lastOverhead)() = nullptr;
};
extern ProfilerHooks Profiler_Hooks;

inline void Profiler_BeginFrame() {
  if (Profiler_Hooks.beginFrame) Profiler_Hooks.beginFrame();
}
inline void Profiler_EndFrame() {
  if (Profiler_Hooks.endFrame) Profiler_Hooks.endFrame();
}
inline int64_t Profiler_LastOverhead() {
  return Profiler_Hooks.lastOverhead ? Profiler_Hooks.lastOverhead() : 0;
}
inline void Profiler_BeginStep() {
  if (ProfilerActive && Profiler_Hooks.beginStep) Profiler_Hooks.beginStep();
}
inline void Profiler_EndStep() {
  if (ProfilerActive && Profiler_Hooks.endStep) Profiler_Hooks.endStep();
}

// Opens a region for the scope's length when profiling.
struct ProfileRegionScope {
  bool on;
  ProfileRegionScope(int kind, int32_t id) : on(ProfilerActive && Profiler_Hooks.enter != nullptr) {
    if (on) Profiler_Hooks.enter(kind, id);
  }
  ~ProfileRegionScope() {
    if (on && Profiler_Hooks.leave) Profiler_Hooks.leave();
  }
  ProfileRegionScope(const ProfileRegionScope&) = delete;
  ProfileRegionScope& operator=(const ProfileRegionScope&) = delete;
};

// The linear and potential-field step planners: move the calling instance a step toward a goal,
// or record the steps into a path. Obstacles are tested with the placement cores (see
// motion_planning_hooks.h): the instances of a target, every instance, or only solid ones.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

struct PotentialSettings {
  float maxrot = 30;   // largest turn per step away from the current direction, degrees
  float rotstep = 10;  // increment between tried directions
  float ahead = 3;     // look-ahead distance in step lengths
  bool onspot = true;  // turn on the spot by maxrot when no direction works
};
extern PotentialSettings Potential_Settings;

float Motion_PointDirection(float x1, float y1, float x2, float y2);
float Motion_AngleDifference(float a, float b);

// target -3 with checkall: no instance at all may meet; -3 without: no solid one; any other
// target: none of its instances.
bool MotionPlan_LinearStep(CInstance* inst, float x, float y, float stepsize, int32_t target, bool checkall);
bool MotionPlan_PotentialStep(CInstance* inst, float x, float y, float stepsize, int32_t target,
                              bool checkall);
bool MotionPlan_TryPotentialDirection(CInstance* inst, float angle, float stepsize, int32_t target,
                                      bool checkall);
// The path forms record into the path and put the instance back where it started. A potential
// route of more steps than this fails like one that grew too long: a huge factor, or a goal that
// cannot be reached, would otherwise let it grow for ever.
inline constexpr int32_t kMotionPlanMaxSteps = 100000;
bool MotionPlan_LinearPath(CInstance* inst, int32_t path, float xgoal, float ygoal, float stepsize,
                           int32_t target, bool checkall);
bool MotionPlan_PotentialPath(CInstance* inst, int32_t path, float xgoal, float ygoal, float stepsize,
                              float factor, int32_t target, bool checkall);

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

VX_BUILTIN(F_MpLinearStep);
VX_BUILTIN(F_MpLinearStepObject);
VX_BUILTIN(F_MpLinearPath);
VX_BUILTIN(F_MpLinearPathObject);
VX_BUILTIN(F_MpPotentialStep);
VX_BUILTIN(F_MpPotentialStepObject);
VX_BUILTIN(F_MpPotentialPath);
VX_BUILTIN(F_MpPotentialPathObject);
VX_BUILTIN(F_MpPotentialSettings);

// Hands the grid and planner built-ins over by name to the family that registers their rows.
void MotionPlanning_ProvideBuiltins();

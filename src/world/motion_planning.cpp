/*
 * Steers instances towards a goal, either straight or around obstacles, and plans whole routes the
 * same way. The path functions repeat the matching step function on the real instance, record
 * where it goes in a Recorder, then let Finish put the instance back and hand the points to the
 * path. Collision tests and path access go through MotionPlanning_Hooks, and the obstacle-avoiding
 * steps share Potential_Settings. The built-ins at the end only unpack arguments, call these
 * functions and store the answer as 1 or 0.
 */
#include "world/motion_planning.h"

#include <cmath>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "world/grid_path.h"
#include "world/instance.h"
#include "world/motion_planning_hooks.h"

// One set of values for all instances: a change affects every later potential step, whoever makes
// it.
PotentialSettings Potential_Settings;

namespace {

constexpr float kPiF = 3.1415927f;

// A target other than -3 decides alone and checkall is ignored. A collision hook that is not set
// counts as free.
bool FreeAt(CInstance* inst, float px, float py, int32_t target, bool checkall) {
  const MotionPlanningHooks& h = MotionPlanning_Hooks;
  if (target != -3) return !(h.placeMeeting && h.placeMeeting(inst, px, py, target));
  if (checkall) return !h.placeEmpty || h.placeEmpty(inst, px, py, -3);
  return !h.placeFree || h.placeFree(inst, px, py);
}

// Moves to (tx, ty) when it is free, facing the way it moves.
void StepTo(CInstance* inst, float tx, float ty, int32_t target, bool checkall) {
  if (!FreeAt(inst, tx, ty, target, checkall)) return;
  // The direction has to be taken before the move; afterwards both points would be the same and
  // give 0.
  inst->SetDirection(Motion_PointDirection(inst->x, inst->y, tx, ty));
  inst->SetPosition(tx, ty);
}

float Distance(float x1, float y1, float x2, float y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// Brings an angle near the range the wrapping loops expect, so huge values cannot spin them.
float Near360(float a) {
  // fmod keeps the sign, so -1000 becomes -280 and the loops do the rest. At 1e20 a float is too
  // coarse for a step of 360 to change it, and those loops would never end.
  return std::fabs(a) >= 720.0f ? std::fmod(a, 360.0f) : a;
}

// Records planner positions and measures the route as a straight open path.
struct Recorder {
  std::vector<MotionPoint> points;
  // Grows only when the position changes: a step that merely turns adds a point but no length,
  // which MotionPlan_PotentialPath uses to notice standing still.
  double length = 0;
  void Add(float x, float y) {
    if (!points.empty()) length += Distance(points.back().x, points.back().y, x, y);
    points.push_back({x, y, 100.0f});
  }
};

// Puts the instance back and hands the route to the path, also when planning failed.
bool Finish(CInstance* inst, int32_t path, const Recorder& rec, float x, float y, float dir, bool ok) {
  // Planning moved the real instance for its collision tests, so position and direction both go
  // back to their starting values.
  inst->SetPosition(x, y);
  inst->SetDirection(dir);
  if (MotionPlanning_Hooks.pathAssign)
    MotionPlanning_Hooks.pathAssign(path, rec.points.data(), int32_t(rec.points.size()));
  return ok;
}

// Without the hook no path exists, so the planners refuse to start.
bool PathExists(int32_t path) {
  return MotionPlanning_Hooks.pathExists && MotionPlanning_Hooks.pathExists(path);
}

}  // namespace

// Degrees counted anticlockwise as seen on a screen whose y grows downwards; equal points give 0.
float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0f) {
    if (dy > 0) return 270.0f;
    if (dy < 0) return 90.0f;
    return 0.0f;
  }
  const float a = std::atan2(dy, dx) * 180.0f / kPiF;
  // atan2 counts the other way round because of the downward y, so the angle is flipped: from (0,
  // 0) to (10, 10) it is 45, which becomes 315.
  return a <= 0 ? -a : 360.0f - a;
}

float Motion_AngleDifference(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return NAN;
  a = Near360(a);
  b = Near360(b);
  while (a <= 0) a += 360.0f;
  while (a >= 360.0f) a -= 360.0f;
  while (b < 0) b += 360.0f;
  while (b >= 360.0f) b -= 360.0f;
  // Takes the shorter way round, so the result lies from 0 to 180: 350 and 10 differ by 340, which
  // becomes 20.
  const float d = std::fabs(b - a);
  return d > 180.0f ? 360.0f - d : d;
}

// True means that the goal lay within one step, or that the instance was already there; StepTo can
// still refuse the move when the goal is blocked.
bool MotionPlan_LinearStep(CInstance* inst, float x, float y, float stepsize, int32_t target, bool checkall) {
  if (inst->x == x && inst->y == y) return true;
  const float d = Distance(inst->x, inst->y, x, y);
  // A NaN distance or step passes no comparison and would count as arrived.
  if (std::isnan(d) || std::isnan(stepsize)) return false;
  float tx = x, ty = y;
  bool arrived = true;
  if (d > stepsize) {
    // Goes the fraction stepsize / d of the way: from (0, 0) to (30, 40) with a step of 5, d is 50
    // and the spot is (3, 4).
    tx = inst->x + (x - inst->x) * stepsize / d;
    ty = inst->y + (y - inst->y) * stepsize / d;
    arrived = false;
  }
  // An infinite goal ends here, since infinity divided by infinity is NaN.
  if (!std::isfinite(tx) || !std::isfinite(ty)) return false;
  StepTo(inst, tx, ty, target, checkall);
  return arrived;
}

// Tries one heading and changes the instance only when every test passes, so the caller can go on
// to the next angle from an unchanged state.
bool MotionPlan_TryPotentialDirection(CInstance* inst, float angle, float stepsize, int32_t target,
                                      bool checkall) {
  const PotentialSettings& s = Potential_Settings;
  // A NaN difference (a direction that is no number) passes no test either.
  if (!(Motion_AngleDifference(angle, inst->direction) <= s.maxrot)) return false;
  const float r = angle * kPiF / 180.0f;
  const float c = std::cos(r), sn = std::sin(r);
  // Looks further ahead before testing the step itself, to turn away early. With ahead 3 and a
  // step of 4 it tests the spot 12 away, then the one 4 away; nothing in between is tested.
  if (!FreeAt(inst, inst->x + c * s.ahead * stepsize, inst->y - sn * s.ahead * stepsize, target, checkall))
    return false;
  const float sx = inst->x + c * stepsize, sy = inst->y - sn * stepsize;
  if (!std::isfinite(sx) || !std::isfinite(sy) || !FreeAt(inst, sx, sy, target, checkall)) return false;
  inst->SetDirection(angle);
  inst->SetPosition(sx, sy);
  return true;
}

// Returns true only at the goal or within one step of it. A successful sidestep, a turn on the
// spot and no move at all give false alike.
bool MotionPlan_PotentialStep(CInstance* inst, float x, float y, float stepsize, int32_t target,
                              bool checkall) {
  if (inst->x == x && inst->y == y) return true;
  const float d = Distance(inst->x, inst->y, x, y);
  if (std::isnan(d) || std::isnan(stepsize)) return false;
  // The last step goes straight to the goal, without the turn limit or the look ahead.
  if (stepsize >= d) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    StepTo(inst, x, y, target, checkall);
    return true;
  }
  const PotentialSettings& s = Potential_Settings;
  const float g = Motion_PointDirection(inst->x, inst->y, x, y);
  // The loop needs a step of at least 1 to end in reasonable time; written this way the test also
  // replaces NaN by 1.
  const float step = s.rotstep >= 1.0f ? s.rotstep : 1.0f;
  // Fans out from the goal's direction to both sides and takes the first heading that works, so
  // the smallest detour wins. With a step of 10 it tries g, g - 10, g + 10, g - 20 and so on up to
  // 170 away.
  for (float k = 0; k < 180.0f; k += step) {
    if (MotionPlan_TryPotentialDirection(inst, g - k, stepsize, target, checkall)) return false;
    if (MotionPlan_TryPotentialDirection(inst, g + k, stepsize, target, checkall)) return false;
  }
  // Every heading failed: turning by maxrot brings other headings within the turn limit at the
  // next call.
  if (s.onspot) inst->SetDirection(inst->direction + s.maxrot);
  return false;
}

bool MotionPlan_LinearPath(CInstance* inst, int32_t path, float xgoal, float ygoal, float stepsize,
                           int32_t target, bool checkall) {
  // Written as a negation so that a NaN step size is refused along with zero and negative ones.
  if (!PathExists(path) || !(stepsize > 0)) return false;
  const float x0 = inst->x, y0 = inst->y, dir0 = inst->direction;
  Recorder rec;
  for (;;) {
    // Records the spot before each step; a goal 10 away with a step of 4 gives points at 0, 4 and
    // 8, then the goal.
    rec.Add(inst->x, inst->y);
    const float px = inst->x, py = inst->y;
    if (MotionPlan_LinearStep(inst, xgoal, ygoal, stepsize, target, checkall)) {
      rec.Add(xgoal, ygoal);
      return Finish(inst, path, rec, x0, y0, dir0, true);
    }
    // No movement means the way is blocked, or the step is too small to change the float
    // coordinates. Repeating it would give the same result forever.
    if (inst->x == px && inst->y == py) return Finish(inst, path, rec, x0, y0, dir0, false);
  }
}

bool MotionPlan_PotentialPath(CInstance* inst, int32_t path, float xgoal, float ygoal, float stepsize,
                              float factor, int32_t target, bool checkall) {
  // A factor below 1 would allow less than the straight distance, so it is refused, as is NaN.
  if (!PathExists(path) || !(factor >= 1) || !(stepsize > 0)) return false;
  const float x0 = inst->x, y0 = inst->y, dir0 = inst->direction;
  // The longest detour accepted: a goal 100 away with factor 2 fails once the route exceeds 200.
  const double limit = double(Distance(x0, y0, xgoal, ygoal)) * factor;
  Recorder rec;
  rec.Add(x0, y0);
  double last = 0;
  int same = 0;
  for (int32_t steps = 0; !MotionPlan_PotentialStep(inst, xgoal, ygoal, stepsize, target, checkall);) {
    rec.Add(inst->x, inst->y);
    const double len = rec.length;
    // A NaN length or limit (a NaN position or goal) never compares greater: it fails too.
    if (!(len <= limit) || ++steps >= kMotionPlanMaxSteps)
      return Finish(inst, path, rec, x0, y0, dir0, false);
    // An unchanged length means the instance only turned or stood still. Up to 100 such steps in a
    // row are accepted, since a turn may open a way; the next one ends the search.
    if (len != last) {
      same = 0;
      last = len;
    } else if (++same > 100) {
      return Finish(inst, path, rec, x0, y0, dir0, false);
    }
  }
  rec.Add(xgoal, ygoal);
  return Finish(inst, path, rec, x0, y0, dir0, true);
}

// ---- built-ins ----

namespace {

CInstance* SelfInstance(VXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

void SetBool(RValue& result, bool b) {
  Builtin_SetReal(result, b ? 1 : 0);
}

// The plain forms test every instance (or every solid one); the _object forms one target.
template <bool kObject>
void StepBuiltin(RValue& result, VXObjectBase* self, RValue* args, bool potential) {
  // Set first so that a caller that is no instance gets 0; it also makes the result a number, so
  // that later only result.real is written.
  SetBool(result, false);
  const float x = RValue_ArgFloat(args, 0), y = RValue_ArgFloat(args, 1), step = RValue_ArgFloat(args, 2);
  const int32_t target = kObject ? RValue_ArgInt32(args, 3) : -3;
  // Matters only if a script passes -3 as the object: FreeAt then tests every instance.
  const bool checkall = kObject ? true : RValue_ArgBool(args, 3);
  CInstance* inst = SelfInstance(self);
  if (!inst) return;
  result.real = (potential ? MotionPlan_PotentialStep(inst, x, y, step, target, checkall)
                           : MotionPlan_LinearStep(inst, x, y, step, target, checkall))
                    ? 1
                    : 0;
}

template <bool kObject>
void PathBuiltin(RValue& result, VXObjectBase* self, RValue* args, bool potential) {
  RValue_Release(&result);
  const int32_t path = RValue_ArgInt32(args, 0);
  // The planners would just return false for a missing path; here it is a script error, raised
  // before any other argument is read.
  if (!PathExists(path)) return Runtime_FatalError("Trying to assign to a non-existing path.");
  SetBool(result, false);
  const float xg = RValue_ArgFloat(args, 1), yg = RValue_ArgFloat(args, 2), step = RValue_ArgFloat(args, 3);
  // The potential forms carry the factor as argument 4, which pushes the object or checkall
  // argument to 5.
  const int last = potential ? 5 : 4;
  const float factor = potential ? RValue_ArgFloat(args, 4) : 0;
  const int32_t target = kObject ? RValue_ArgInt32(args, last) : -3;
  const bool checkall = kObject ? true : RValue_ArgBool(args, last);
  CInstance* inst = SelfInstance(self);
  if (!inst) return;
  result.real = (potential ? MotionPlan_PotentialPath(inst, path, xg, yg, step, factor, target, checkall)
                           : MotionPlan_LinearPath(inst, path, xg, yg, step, target, checkall))
                    ? 1
                    : 0;
}

}  // namespace

VX_BUILTIN(F_MpLinearStep) {
  StepBuiltin<false>(result, self, args, false);
}
VX_BUILTIN(F_MpLinearStepObject) {
  StepBuiltin<true>(result, self, args, false);
}
VX_BUILTIN(F_MpPotentialStep) {
  StepBuiltin<false>(result, self, args, true);
}
VX_BUILTIN(F_MpPotentialStepObject) {
  StepBuiltin<true>(result, self, args, true);
}
VX_BUILTIN(F_MpLinearPath) {
  PathBuiltin<false>(result, self, args, false);
}
VX_BUILTIN(F_MpLinearPathObject) {
  PathBuiltin<true>(result, self, args, false);
}
VX_BUILTIN(F_MpPotentialPath) {
  PathBuiltin<false>(result, self, args, true);
}
VX_BUILTIN(F_MpPotentialPathObject) {
  PathBuiltin<true>(result, self, args, true);
}

VX_BUILTIN(F_MpPotentialSettings) {
  RValue_Release(&result);
  PotentialSettings& s = Potential_Settings;
  const float maxrot = RValue_ArgFloat(args, 0), rotstep = RValue_ArgFloat(args, 1),
              ahead = RValue_ArgFloat(args, 2);
  // Values below 1 are raised to 1, so a rotstep of 0 becomes 1. No instance is needed, as the
  // settings are global.
  s.maxrot = maxrot < 1 ? 1 : maxrot;
  s.rotstep = rotstep < 1 ? 1 : rotstep;
  s.ahead = ahead < 1 ? 1 : ahead;
  s.onspot = RValue_ArgBool(args, 3);
}

// Gives the functions their script names; the grid built-ins are registered here together with the
// step and path ones.
void MotionPlanning_ProvideBuiltins() {
  static constexpr struct {
    const char* name;
    BuiltinFunction fn;
  } kRows[] = {
      {"mp_grid_create", F_MpGridCreate},
      {"mp_grid_destroy", F_MpGridDestroy},
      {"mp_grid_clear_all", F_MpGridClearAll},
      {"mp_grid_add_cell", F_MpGridAddCell},
      {"mp_grid_clear_cell", F_MpGridClearCell},
      {"mp_grid_get_cell", F_MpGridGetCell},
      {"mp_grid_add_rectangle", F_MpGridAddRectangle},
      {"mp_grid_clear_rectangle", F_MpGridClearRectangle},
      {"mp_grid_add_instances", F_MpGridAddInstances},
      {"mp_grid_path", F_MpGridPath},
      {"mp_grid_draw", F_MpGridDraw},
      {"mp_grid_to_ds_grid", F_MpGridToDsGrid},
      {"mp_linear_step", F_MpLinearStep},
      {"mp_linear_step_object", F_MpLinearStepObject},
      {"mp_linear_path", F_MpLinearPath},
      {"mp_linear_path_object", F_MpLinearPathObject},
      {"mp_potential_step", F_MpPotentialStep},
      {"mp_potential_step_object", F_MpPotentialStepObject},
      {"mp_potential_path", F_MpPotentialPath},
      {"mp_potential_path_object", F_MpPotentialPathObject},
      {"mp_potential_settings", F_MpPotentialSettings},
  };
  for (const auto& r : kRows) Builtin_Provide(r.name, r.fn);
}

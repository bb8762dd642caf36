/*
 * Carries out arithmetic, comparison, calls and variable access for the game's compiled functions
 * by handing each to the engine's own routines. Results come back in a raw cell that a Val owns or
 * adopts, and the Val's destructor releases it, so callers do no release of their own. Calls pass
 * pointers into the caller's argument list instead of copies. The ordering helpers in the header
 * rest on compare and unordered, while built-ins and variables are reached through linked
 * references.
 */
#include "game/runtime.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "draw/draw_builtins.h"
#include "world/instance.h"
#include "script/builtins_misc.h"
#include "script/global_vars.h"
#include "script/method_values.h"
#include "script/variable_access.h"

namespace game {

namespace {

Val binary(RValue* (*op)(RValue*, const RValue*, const RValue*), const Val& a, const Val& b) {
  Val out;
  op(&out.r, &a.r, &b.r);
  return out;
}

}  // namespace

Val operator+(const Val& a, const Val& b) {
  return binary(RValueOp_Add_VV, a, b);
}
Val operator-(const Val& a, const Val& b) {
  return binary(RValueOp_Sub_VV, a, b);
}
Val operator*(const Val& a, const Val& b) {
  return binary(RValueOp_Mul_VV, a, b);
}
Val operator/(const Val& a, const Val& b) {
  return binary(RValueOp_Div_VV, a, b);
}

bool unordered(const Val& a, const Val& b) {
  const uint32_t ka = a.r.kind & KIND_MASK, kb = b.r.kind & KIND_MASK;
  return (ka == VALUE_UNDEFINED) != (kb == VALUE_UNDEFINED);
}

int compare(const Val& a, const Val& b) {
  // -2 is a result that lt, gt, le and ge all reject, so an ordering test between undefined and a
  // number is false either way round. Two undefined values go on to RValue_Compare.
  if (unordered(a, b)) return -2;
  return RValue_Compare(&a.r, &b.r, Math_Epsilon, true);
}

bool eq(const Val& a, const Val& b) {
  return RValue_Compare(&a.r, &b.r, Math_Epsilon, false) == 0;
}

Val call(const Ctx& c, FunctionRef& f, std::initializer_list<Val> args) {
  Val out;
  if (f.id < 0) {
    static std::set<std::string> told;
    // insert reports true once per name, so a missing built-in that is called every frame still
    // logs a single line.
    if (told.insert(f.name).second && DebugConsole)
      DebugConsole->WriteFormatted("game: the engine has no %s; the call answers undefined\n", f.name);
    return out;
  }
  // Holds pointers to the caller's values, which live until the call returns. A call must pass at
  // most 16 arguments, as later ones are left out.
  RValue* ptrs[16];
  int32_t n = 0;
  for (const Val& v : args)
    if (n < 16) ptrs[n++] = const_cast<RValue*>(&v.r);
  Code_CallFunction(c.self, c.other, &out.r, n, f.id, ptrs);
  return out;
}

Val callScript(const Ctx& c, CompiledFunction fn, std::initializer_list<Val> args) {
  Val out;
  RValue* ptrs[16];
  int32_t n = 0;
  for (const Val& v : args)
    if (n < 16) ptrs[n++] = const_cast<RValue*>(&v.r);
  fn(c.self, c.other, &out.r, n, ptrs);
  return out;
}

Val get(VXObjectBase* self, const VariableRef& v, int32_t index) {
  Val out;
  RValue cell = RValue_Unset();
  // Only a successful read is adopted. Otherwise the cell is released here and the answer stays
  // undefined.
  if (Var_Get(self, v.id, index, &cell, false, false))
    out = Val::Adopt(cell);  // the read is a copy we own
  else
    RValue_Release(&cell);
  return out;
}

void set(VXObjectBase* self, const VariableRef& v, const Val& value, int32_t index) {
  Var_Set(self, v.id, index, &value.r);
}

void setOn(double target, const VariableRef& v, const Val& value) {
  Var_SetOnId(static_cast<int32_t>(target), v.id, ARRAY_INDEX_NONE, &value.r);
}

Val gget(const VariableRef& v) {
  Val out;
  RValue cell = RValue_Unset();
  if (GlobalVar_Get(v.id, ARRAY_INDEX_NONE, &cell, false, false))
    out = Val::Adopt(cell);
  else
    RValue_Release(&cell);
  return out;
}

void gset(const VariableRef& v, const Val& value) {
  GlobalVar_Set(v.id, ARRAY_INDEX_NONE, &value.r);
}

namespace {
void drawSpritePartDirect(VXObjectBase* self, int32_t sprite, int32_t frame, float left, float top, float width,
                          float height, float x, float y) {
  draw_sprite_part_Direct(dynamic_cast<CInstance*>(self), sprite, frame, left, top, width, height, x, y);
}
}  // namespace

void (*drawSpritePart)(VXObjectBase*, int32_t, int32_t, float, float, float, float, float,
                       float) = drawSpritePartDirect;

void inherited(const Ctx& c) {
  event_inherited_Direct(c.self, c.other);
}

void debugLine(const char* text) {
  if (DebugConsole) DebugConsole->WriteFormatted("%s\n", text);
}

}  // namespace game

namespace game {
Val getOn(const Val& target, const VariableRef& v) {
  Val out;
  RValue cell = RValue_Unset();
  // No success flag is tested here, unlike in get: whatever the cell holds is adopted, and
  // isUndefined also accepts a cell left unset.
  Var_GetOnTarget(&target.r, v.id, ARRAY_INDEX_NONE, &cell);
  out = Val::Adopt(cell);
  return out;
}
}  // namespace game

namespace game {
void setOn(const Val& target, const VariableRef& v, const Val& value) {
  Var_SetSlotOnTarget(&target.r, v.id, ARRAY_INDEX_NONE, &value.r);
}
int32_t stateNumber(const Val& state) {
  return RValue_ToInt32(&state.r);
}
}  // namespace game

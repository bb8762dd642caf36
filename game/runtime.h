// The small layer the game's compiled functions are written on: a value that owns its cell, calls
// of built-ins by id, variables by id, with-statements over an object index and the runtime's
// comparisons. Everything forwards to the compiled-code interface.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/value_compare.h"
#include "core/value_ops.h"
#include "script/compiled_code.h"

namespace game {

class Val {
 public:
  RValue r;
  Val() : r(RValue_Undefined()) {}
  Val(double d) : r(RValue_Real(d)) {}  // NOLINT: reals are the game's numbers
  Val(int d) : r(RValue_Real(d)) {}     // NOLINT
  Val(const char* text) : r(RValue_Undefined()) { RValue_InitCString(&r, text); }  // NOLINT
  static Val Int64(int64_t i) { return Val(RValue_Int64(i)); }
  static Val Adopt(const RValue& v) { return Val(v); }
  static Val Copy(const RValue& v) {
    Val out;
    RValueOp_CopyInit(&out.r, &v);
    return out;
  }
  Val(const Val& o) : r(RValue_Undefined()) { RValueOp_CopyInit(&r, &o.r); }
  Val(Val&& o) noexcept : r(o.r) { o.r = RValue_Undefined(); }
  Val& operator=(const Val& o) {
    if (this != &o) {
      RValue_Release(&r);
      RValueOp_CopyInit(&r, &o.r);
    }
    return *this;
  }
  Val& operator=(Val&& o) noexcept {
    if (this != &o) {
      RValue_Release(&r);
      r = o.r;
      o.r = RValue_Undefined();
    }
    return *this;
  }
  ~Val() { RValue_Release(&r); }
  double real() const { return RValue_ToReal(&r); }
  bool truthy() const { return RValue_ToBool(&r); }
  bool isUndefined() const {
    return (r.kind & KIND_MASK) == VALUE_UNDEFINED || (r.kind & KIND_MASK) == VALUE_UNSET;
  }
  bool isString() const { return (r.kind & KIND_MASK) == VALUE_STRING; }
  const char* text() const { return RValue_StringText(&r); }

 private:
  explicit Val(RValue v) : r(v) {}
};

// The runtime's operators (integer arithmetic stays integer, errors as the runtime raises them).
Val operator+(const Val& a, const Val& b);
Val operator-(const Val& a, const Val& b);
Val operator*(const Val& a, const Val& b);
Val operator/(const Val& a, const Val& b);

// The runtime's comparison with the comparison epsilon: a number and undefined are unordered.
int compare(const Val& a, const Val& b);
bool unordered(const Val& a, const Val& b);
inline bool lt(const Val& a, const Val& b) {
  return compare(a, b) == -1;
}
inline bool gt(const Val& a, const Val& b) {
  return compare(a, b) == 1 && !unordered(a, b);
}
inline bool le(const Val& a, const Val& b) {
  const int c = compare(a, b);
  return c == 0 || c == -1;
}
inline bool ge(const Val& a, const Val& b) {
  const int c = compare(a, b);
  return c == 0 || (c == 1 && !unordered(a, b));
}
// Equality reports no conversion: a text that reads as no number is simply not equal to one.
bool eq(const Val& a, const Val& b);

// The running function's self and other, and its arguments.
struct Ctx {
  VXObjectBase* self;
  VXObjectBase* other;
  int32_t argc = 0;
  RValue** args = nullptr;
  Val arg(int32_t i) const { return i < argc && args && args[i] ? Val::Copy(*args[i]) : Val(); }
};

// A call of a built-in or script by its linked id. A built-in this engine lacks (id -1) answers
// undefined, with one log line, so the game runs on without it.
Val call(const Ctx& c, FunctionRef& f, std::initializer_list<Val> args = {});

// A direct call of one of the game's own compiled functions, with the caller's self and other.
Val callScript(const Ctx& c, CompiledFunction fn, std::initializer_list<Val> args = {});

Val get(VXObjectBase* self, const VariableRef& v, int32_t index = ARRAY_INDEX_NONE);
void set(VXObjectBase* self, const VariableRef& v, const Val& value, int32_t index = ARRAY_INDEX_NONE);
// target.variable = value for a number target: every active instance of an object index, or one id.
void setOn(double target, const VariableRef& v, const Val& value);
Val gget(const VariableRef& v);
void gset(const VariableRef& v, const Val& value);

// with (objectIndex) { body(self) }: body sees each instance as self, the caller as other.
template <typename Body>
void withObject(const Ctx& c, double objectIndex, Body body) {
  VXObjectBase* self = c.self;
  VXObjectBase* other = c.other;
  RValue target = RValue_Real(objectIndex);
  WithScope scope(&self, &other);
  if (With_Begin(&scope.it, &self, &other, &target) > 0) do {
      body(Ctx{self, other});
    } while (With_Next(&scope.it, &self));
}

void inherited(const Ctx& c);

// draw_sprite_part's direct form (sprite and frame as integers, the rest in single precision),
// the call every nine-slice piece makes; a pointer so that tests can see the pieces.
extern void (*drawSpritePart)(VXObjectBase* self, int32_t sprite, int32_t frame, float left, float top, float width,
                              float height, float x, float y);

// Tests only: the game's defaults seed the random generator with this value instead of the
// clock, so that a played-back round draws the same numbers on every run.
void fixRandomSeed(bool fixed, uint32_t seed = 0);
void debugLine(const char* text);

constexpr double kNoone = -4;

}  // namespace game

// The compiled entry's signature and its trace frame.
#define GAME_ENTRY(name) \
  RValue* name(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t argc, RValue** args)
#define GAME_BEGIN(name)                \
  ScriptTraceScope trace_(#name);       \
  game::Ctx c{self, other, argc, args}; \
  (void)c
#define GAME_RETURN(value)     \
  do {                         \
    game::Val v_ = (value);    \
    RValue_Release(result);    \
    *result = v_.r;            \
    v_.r = RValue_Undefined(); \
    return result;             \
  } while (0)

namespace game {
// target.variable, for a target that is an instance id or an object index.
Val getOn(const Val& target, const VariableRef& v);
// target.variable = value: every active instance the target names; nothing when it names none.
void setOn(const Val& target, const VariableRef& v, const Val& value);
// The state machines run user event n of self for a state held as an int64.
int32_t stateNumber(const Val& state);
}  // namespace game

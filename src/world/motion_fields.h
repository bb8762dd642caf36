// The instance fields that the motion pass tests, as types whose every write says whether it can
// give an instance something to move, so that the pass can skip its walk while nothing can.
#pragma once

#include <bit>
#include <cstdint>

// Set by whatever can give an instance something to move: a speed, friction or gravity written
// with anything but +-0, an x or y written NaN, a path index set (Instance_SetPathIndex), an
// instance joining a room's instance list with something to move, another room made current. Cleared
// by the motion pass when its walk found nothing to move. Invariant: while it is clear, no
// instance on the current room's active list has anything to move.
extern bool Motion_MayMove;

// A float field whose every write sets Motion_MayMove when Rule::Starts says the value can give
// the instance something to move. Rule::Moves is the same test on the bits, for a walk that reads
// them from memory.
template <class Rule>
class MotionField {
 public:
  explicit MotionField(float v) : v_(v) { Note(v); }
  MotionField(const MotionField& o) : MotionField(o.v_) {}
  MotionField& operator=(const MotionField& o) { return *this = o.v_; }
  MotionField& operator=(float v) {
    v_ = v;
    Note(v);
    return *this;
  }
  MotionField& operator+=(float d) { return *this = v_ + d; }
  MotionField& operator-=(float d) { return *this = v_ - d; }
  MotionField& operator*=(float d) { return *this = v_ * d; }
  MotionField& operator/=(float d) { return *this = v_ / d; }
  operator float() const { return v_; }

  static bool Moves(float v) { return Rule::Moves(v); }

 private:
  static void Note(float v) {
    if (Rule::Starts(v)) [[unlikely]]
      Motion_MayMove = true;
  }
  float v_;
};

// hspeed, vspeed, friction and gravity: any value but +-0 moves the instance.
struct MotionRateRule {
  // The shift drops the sign bit, so -0 counts as zero.
  static bool Moves(float v) { return (std::bit_cast<uint32_t>(v) << 1) != 0; }
  static bool Starts(float v) { return Moves(v); }
};
using MotionRate = MotionField<MotionRateRule>;

// x and y: adding a zero speed leaves a position as it is, unless it is NaN.
struct MotionCoordRule {
  static bool Moves(float v) { return (std::bit_cast<uint32_t>(v) << 1) > 0xFF000000u; }
  // The same test on a value in a register, as a write has it: one compare of it with itself.
  static bool Starts(float v) { return v != v; }
};
using MotionCoord = MotionField<MotionCoordRule>;

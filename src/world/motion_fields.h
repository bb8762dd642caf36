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

// hspeed, vspeed, friction and gravity: any value but +-0 moves the instance.
class MotionRate {
 public:
  explicit MotionRate(float v) : v_(v) { Note(v); }
  MotionRate(const MotionRate& o) : MotionRate(o.v_) {}
  MotionRate& operator=(const MotionRate& o) { return *this = o.v_; }
  MotionRate& operator=(float v) {
    v_ = v;
    Note(v);
    return *this;
  }
  MotionRate& operator+=(float d) { return *this = v_ + d; }
  MotionRate& operator-=(float d) { return *this = v_ - d; }
  MotionRate& operator*=(float d) { return *this = v_ * d; }
  MotionRate& operator/=(float d) { return *this = v_ / d; }
  operator float() const { return v_; }

  // The shift drops the sign bit, so -0 counts as zero.
  static bool Moves(float v) { return (std::bit_cast<uint32_t>(v) << 1) != 0; }

 private:
  static void Note(float v) {
    if (Moves(v)) [[unlikely]]
      Motion_MayMove = true;
  }
  float v_;
};

// x and y: adding a zero speed leaves a position as it is, unless it is NaN.
class MotionCoord {
 public:
  explicit MotionCoord(float v) : v_(v) { Note(v); }
  MotionCoord(const MotionCoord& o) : MotionCoord(o.v_) {}
  MotionCoord& operator=(const MotionCoord& o) { return *this = o.v_; }
  MotionCoord& operator=(float v) {
    v_ = v;
    Note(v);
    return *this;
  }
  MotionCoord& operator+=(float d) { return *this = v_ + d; }
  MotionCoord& operator-=(float d) { return *this = v_ - d; }
  MotionCoord& operator*=(float d) { return *this = v_ * d; }
  MotionCoord& operator/=(float d) { return *this = v_ / d; }
  operator float() const { return v_; }

  // On the bits, for a walk that reads them from memory.
  static bool Moves(float v) { return (std::bit_cast<uint32_t>(v) << 1) > 0xFF000000u; }

 private:
  // The same test on a value in a register, as a write has it: one compare of it with itself.
  static void Note(float v) {
    if (v != v) [[unlikely]]
      Motion_MayMove = true;
  }
  float v_;
};

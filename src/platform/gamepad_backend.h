// What a gamepad back end supplies to the pad layer (window/gamepad.h). The base class is the null
// back end: pads that exist only in memory, plugged, moved and unplugged by their owner (tests).
// The SDL back end (platform/sdl/sdl_gamepad.cpp) reads SDL's joysticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One attached device. id stays the same while the device stays attached (the instance identity);
// standard devices (the four fixed-layout slots) are read in that layout: 16 buttons (bit order
// d-pad up, down, left, right, start, back, left stick, right stick, left shoulder, right
// shoulder, left trigger, right trigger, A, B, X, Y), 4 axes (left x, left y up positive, right
// x, right y up positive); raw devices give their own buttons, axes and hats.
struct PadDeviceInfo {
  int32_t id = -1;
  bool standard = false;
  // Capability sub-type of a standard device: 1 gamepad, 2 wheel, 3 arcade stick, 4 flight
  // stick, 5 dance pad, 6 guitar, 8 drum kit, 19 arcade pad, 0 unknown.
  int32_t subType = 1;
  uint16_t vendor = 0, product = 0;
  std::string name;
};

struct PadReading {
  std::vector<float> buttons;  // 0..1
  std::vector<float> axes;     // -1..1
  // Point-of-view values: hundredths of a degree clockwise from up; low 16 bits 0xFFFF centred.
  std::vector<int32_t> hats;
};

class GamepadBackEnd {
 public:
  virtual ~GamepadBackEnd() = default;
  virtual const char* name() const { return "null"; }
  // Once at the start of each frame's poll (brings device state up to date).
  virtual void beginPoll() {}
  // Attached devices, oldest first.
  virtual void devices(std::vector<PadDeviceInfo>* out);
  // False when the device is gone or cannot be read.
  virtual bool read(int32_t id, PadReading* out);
  // Motor strengths 0..65535, sent every frame a standard pad is polled.
  virtual void rumble(int32_t id, uint16_t low, uint16_t high);

  // The null back end's own pads.
  int32_t plug(const PadDeviceInfo& info, const PadReading& initial);
  void unplug(int32_t id);
  void set(int32_t id, const PadReading& reading);
  // A plugged pad that stops answering reads (lost, still listed).
  void setFailing(int32_t id, bool failing);
  uint16_t lastRumbleLow(int32_t id) const;
  uint16_t lastRumbleHigh(int32_t id) const;

 private:
  struct Fake {
    PadDeviceInfo info;
    PadReading reading;
    bool failing = false;
    uint16_t low = 0, high = 0;
  };
  Fake* find(int32_t id);
  const Fake* find(int32_t id) const;
  std::vector<Fake> fakes_;
  int32_t nextId_ = 100;
};

// The SDL back end (joystick and game-controller subsystems), or null when SDL cannot start them.
GamepadBackEnd* SdlGamepad_Create();

// The pad table. Slots 0-3 take standard pads (fixed 16-button, 4-axis layout, up positive on the
// sticks' vertical axes as the device reports them); slots 4-11 take any other joystick as a raw
// device, presented in the standard 17-button layout when the mapping database knows its GUID.
// Every change of a slot between connected and lost is posted as an asynchronous system event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gamepad_backend.h"

struct GamepadMapping;

constexpr int32_t kStandardSlots = 4;
constexpr int32_t kRawSlots = 8;
constexpr int32_t kRawMaxButtons = 128, kRawMaxAxes = 8, kRawMaxHats = 4;
constexpr int32_t kGamepadCodeFirst = 32769;  // gp_face1
constexpr int32_t kAsyncSystemEvent = 75;

class GamepadDevice {
 public:
  GamepadDevice(int32_t buttons, int32_t axes);
  ~GamepadDevice();
  GamepadDevice(const GamepadDevice&) = delete;
  GamepadDevice& operator=(const GamepadDevice&) = delete;

  bool connected() const { return connected_; }
  int32_t ButtonCount() const { return connected_ ? buttonCount_ : 0; }
  int32_t AxisCount() const { return connected_ ? axisCount_ : 0; }
  int32_t HatCount() const { return connected_ ? hatCount_ : 0; }
  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  float HalfAxisValue(int32_t code, const std::vector<float>& axes) const;
  int32_t HatValue(int32_t index) const;

  // A null array leaves its kind unchanged.
  void Update(const std::vector<float>* buttons, const std::vector<float>* axes,
              const std::vector<int32_t>* hats);
  void Resize(int32_t buttons, int32_t axes, int32_t hats = -1);
  void SetConnected(bool connected);
  void SetDescription(const char* text);
  const std::string& description() const { return description_; }
  void SetGuid(const uint8_t guid[16]);
  void TestMapping(const char* text);
  void RemoveMapping();
  const GamepadMapping* mapping() const { return mapping_; }
  const std::string& Guid() const { return guid_; }
  void SetVibration(float left, float right);
  float leftMotor() const { return leftMotor_; }
  float rightMotor() const { return rightMotor_; }
  void SetColour(uint32_t) {}
  void Reset();

  float threshold = 0.5f;
  float deadZone = 0.0f;

 private:
  void dropMapping();
  bool connected_ = false;
  int32_t buttonCount_, axisCount_, hatCount_ = 0;
  std::vector<float> buttons_, previousButtons_, axes_, previousAxes_;
  std::vector<int32_t> hats_, previousHats_;
  GamepadMapping* mapping_ = nullptr;
  std::string guid_;
  float leftMotor_ = 0, rightMotor_ = 0;
  std::string description_;
};

// Seams: the event sink (default: the io request list) and whether the game window is active.
struct GamepadHooks {
  void (*postEvent)(int32_t map) = nullptr;
  bool (*windowActive)() = nullptr;
};
extern GamepadHooks Gamepad_Hooks;

// Life cycle. The back end is taken when the built-ins register (null: no device source, the
// layer is unsupported); Start says whether raw devices are used: 12 slots, or 4 without them.
void Gamepad_SetBackEnd(GamepadBackEnd* backEnd);
void Gamepad_AllocateDevices();
void Gamepad_Start(bool rawDevices);
void Gamepad_Poll();
void Gamepad_RescanStandard();
void Gamepad_RescanRaw();
void Gamepad_PostDiscoveredEvents();
void Gamepad_Shutdown();

int32_t Gamepad_Count();
GamepadDevice* Gamepad_Slot(int32_t index);  // null outside the table
// A point-of-view value (hundredths of a degree) as a hat mask: 1 up, 2 right, 4 down, 8 left,
// 0 when its low 16 bits are 0xFFFF (centred).
int32_t Gamepad_PovToMask(int32_t value);
// The description of a standard pad by its capability sub-type.
const char* Gamepad_StandardDescription(int32_t subType);
int32_t Gamepad_MapButton(int32_t slot, int32_t code);
int32_t Gamepad_MapAxis(int32_t slot, int32_t code);
bool Gamepad_IsSupported();
void Gamepad_WarnNoSupport();
// Standard pads are read only when the game header enables them (set at start).
void Gamepad_SetStandardEnabled(bool enabled);

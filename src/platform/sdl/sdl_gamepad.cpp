// Gamepads on SDL: pads SDL knows as game controllers of the fixed 16-button layout are read
// through its game-controller API in that layout; every other joystick is read raw.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/gamepad_backend.h"

namespace {

// Only these two types get the fixed layout. For any other, devices() leaves standard false and
// openDevice() opens a raw joystick, even if SDL has a controller mapping for it.
bool isStandardType(SDL_GameControllerType t) {
  return t == SDL_CONTROLLER_TYPE_XBOX360 || t == SDL_CONTROLLER_TYPE_XBOXONE;
}

// Each half is scaled by its own limit because Sint16 is lopsided: -32768 gives -1.0, 32767 gives
// 1.0 and 0 stays exactly 0.
float axisOf(Sint16 v) { return v < 0 ? float(v) / 32768.0f : float(v) / 32767.0f; }

// The results follow neither SDL's enum order nor an unbroken run (drum kit 8, arcade pad 19), so
// they have to be listed. Types without a case give 0.
int32_t subTypeOf(SDL_JoystickType t) {
  switch (t) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
    case SDL_JOYSTICK_TYPE_WHEEL: return 2;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
    case SDL_JOYSTICK_TYPE_GUITAR: return 6;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return 19;
    default: return 0;
  }
}

// SDL's hat positions as the point-of-view values the pad layer reads.
int32_t povOf(Uint8 hat) {
  // The mask keeps the four direction bits. A diagonal is two of them together: right 2 and down 4
  // make 6, which gives 13500, in hundredths of a degree clockwise from up. Opposite directions
  // together match no case and count as centred.
  switch (hat & 15) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;  // centred
  }
}

// Keeps one open_ entry for each listed device, keyed by SDL's instance ID. devices() alone adds
// and removes entries, so read() and rumble() do nothing for an ID it has not reported yet.
class SdlGamepadBackEnd final : public GamepadBackEnd {
 public:
  ~SdlGamepadBackEnd() override {
    for (Open& o : open_) close(o);
    // Comes after the handles are closed, since they belong to these subsystems. After a failed
    // start() the mask is still 0 and nothing is released.
    SDL_QuitSubSystem(subsystems_);
  }
  bool start() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    subsystems_ = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    // Haptics are optional. If they fail, start() still succeeds and the bit stays out of the
    // mask, so the destructor gives back only what was taken.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) subsystems_ |= SDL_INIT_HAPTIC;
    // The event pump updates joysticks only with both the hint and joystick events on. This is
    // sampled once, so a later change to either goes unnoticed by beginPoll().
    pumpUpdates_ = SDL_GetHintBoolean(SDL_HINT_AUTO_UPDATE_JOYSTICKS, SDL_TRUE) &&
                   SDL_JoystickEventState(SDL_QUERY) == SDL_ENABLE;
    return true;
  }
  const char* name() const override { return "sdl"; }

  // The readings of open devices need an update each frame. With none open there is nothing to
  // read, and finding new ones is left to the event pump, which updates the joysticks itself
  // unless that is turned off: updating here too only polled the device monitors again.
  void beginPoll() override {
    if (!open_.empty() || !pumpUpdates_) SDL_JoystickUpdate();
  }

  void devices(std::vector<PadDeviceInfo>* out) override {
    out->clear();
    SDL_JoystickUpdate();
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      PadDeviceInfo info;
      // The index is just a place in the current list and shifts as devices come and go. The
      // instance ID stays with a device while it is connected, so handles are looked up by it.
      info.id = SDL_JoystickGetDeviceInstanceID(i);
      if (info.id < 0) continue;
      info.vendor = SDL_JoystickGetDeviceVendor(i);
      info.product = SDL_JoystickGetDeviceProduct(i);
      const char* name = SDL_JoystickNameForIndex(i);
      info.name = name ? name : "";
      info.standard = SDL_IsGameController(i) && isStandardType(SDL_GameControllerTypeForIndex(i));
      info.subType = subTypeOf(SDL_JoystickGetDeviceType(i));
      if (!find(info.id)) openDevice(i, info);
      out->push_back(info);
    }
    // Handles of devices no longer listed are closed.
    for (size_t k = 0; k < open_.size();) {
      // Erasing moves the next entry into slot k, so k advances only when an entry is kept. The
      // handle is closed first because Open has no destructor to do it.
      const int32_t id = open_[k].id;
      if (std::none_of(out->begin(), out->end(), [id](const PadDeviceInfo& d) { return d.id == id; })) {
        close(open_[k]);
        open_.erase(open_.begin() + long(k));
      } else {
        ++k;
      }
    }
  }

  bool read(int32_t id, PadReading* out) override {
    Open* o = find(id);
    // An unplugged device fails here until the next devices() call drops its entry.
    if (!o || !o->joystick || !SDL_JoystickGetAttached(o->joystick)) return false;
    if (o->controller) {
      // The position in this table is the button index of the fixed layout: A, for instance, lands
      // at 12. Slots 10 and 11 are the triggers, which SDL reports as axes, so they are filled
      // separately below.
      static const SDL_GameControllerButton kOrder[16] = {
          SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          SDL_CONTROLLER_BUTTON_DPAD_LEFT,     SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
          SDL_CONTROLLER_BUTTON_START,         SDL_CONTROLLER_BUTTON_BACK,
          SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK,
          SDL_CONTROLLER_BUTTON_LEFTSHOULDER,  SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
          SDL_CONTROLLER_BUTTON_INVALID,       SDL_CONTROLLER_BUTTON_INVALID,
          SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,
          SDL_CONTROLLER_BUTTON_X,             SDL_CONTROLLER_BUTTON_Y};
      out->buttons.assign(16, 0.0f);
      for (int b = 0; b < 16; ++b)
        if (kOrder[b] != SDL_CONTROLLER_BUTTON_INVALID)
          out->buttons[size_t(b)] = SDL_GameControllerGetButton(o->controller, kOrder[b]) ? 1.0f : 0.0f;
      out->buttons[10] = std::max(0.0f, axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
      out->buttons[11] = std::max(0.0f, axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
      // The fixed layout has up positive on both sticks; SDL reports down positive.
      out->axes = {axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_LEFTX)),
                   -axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_LEFTY)),
                   axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_RIGHTX)),
                   -axisOf(SDL_GameControllerGetAxis(o->controller, SDL_CONTROLLER_AXIS_RIGHTY))};
      // The directional pad is already in buttons 0 to 3. Clearing removes hats left in a reused
      // reading.
      out->hats.clear();
      return true;
    }
    // SDL returns a negative count on error. Without the clamp, -1 cast to size_t would ask for an
    // enormous vector.
    const int nb = std::max(0, SDL_JoystickNumButtons(o->joystick));
    const int na = std::max(0, SDL_JoystickNumAxes(o->joystick));
    const int nh = std::max(0, SDL_JoystickNumHats(o->joystick));
    out->buttons.resize(size_t(nb));
    for (int b = 0; b < nb; ++b) out->buttons[size_t(b)] = SDL_JoystickGetButton(o->joystick, b) ? 1.0f : 0.0f;
    out->axes.resize(size_t(na));
    for (int a = 0; a < na; ++a) out->axes[size_t(a)] = axisOf(SDL_JoystickGetAxis(o->joystick, a));
    out->hats.resize(size_t(nh));
    for (int h = 0; h < nh; ++h) out->hats[size_t(h)] = povOf(SDL_JoystickGetHat(o->joystick, h));
    return true;
  }

  void rumble(int32_t id, uint16_t low, uint16_t high) override {
    Open* o = find(id);
    if (!o || !o->joystick) return;
    // The unsigned difference stays right when the tick counter wraps: sent at 0xFFFFFFF0 and now
    // 0x10 gives 32 ms. Renewal happens only inside this call, so a steady rumble lasts beyond 60
    // seconds only if the caller keeps repeating it.
    const uint32_t now = SDL_GetTicks();
    // Sent on change, and renewed before SDL's longest effect runs out.
    if (low == o->low && high == o->high && now - o->sentAt < 30000) return;
    o->low = low, o->high = high, o->sentAt = now;
    SDL_JoystickRumble(o->joystick, low, high, 60000);
  }

 private:
  // When controller is set, joystick is borrowed from it and must not be closed separately. The
  // last three fields describe the latest rumble sent.
  struct Open {
    int32_t id;
    SDL_Joystick* joystick;
    SDL_GameController* controller;
    uint16_t low, high;
    uint32_t sentAt;
  };
  // The pointer leads into open_, so it is good only until devices() adds or erases an entry.
  Open* find(int32_t id) {
    for (Open& o : open_)
      if (o.id == id) return &o;
    return nullptr;
  }
  void openDevice(int index, const PadDeviceInfo& info) {
    Open o{info.id, nullptr, nullptr, 0, 0, 0};
    if (info.standard) {
      o.controller = SDL_GameControllerOpen(index);
      o.joystick = o.controller ? SDL_GameControllerGetJoystick(o.controller) : nullptr;
    } else {
      o.joystick = SDL_JoystickOpen(index);
    }
    // Stored even if opening failed. The null joystick makes read() and rumble() turn it down, and
    // devices() does not try again while the device stays listed.
    open_.push_back(o);
  }
  static void close(Open& o) {
    if (o.controller) SDL_GameControllerClose(o.controller);
    else if (o.joystick) SDL_JoystickClose(o.joystick);
    o.controller = nullptr, o.joystick = nullptr;
  }
  std::vector<Open> open_;
  uint32_t subsystems_ = 0;
  bool pumpUpdates_ = false;  // the event pump updates the joysticks itself
};

}  // namespace

// The caller owns the result, which is null if SDL's joystick or controller support does not
// start.
GamepadBackEnd* SdlGamepad_Create() {
  auto* b = new SdlGamepadBackEnd;
  if (b->start()) return b;
  delete b;
  return nullptr;
}

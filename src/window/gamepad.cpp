/*
 * Keeps one table of pads fed from two kinds of device, and answers button, axis and hat queries
 * from the last two readings of each. Start builds the table, the rescans tie devices to slots,
 * and Poll copies fresh readings into connected standard pads and bound raw ones. Raw readings
 * pass through a mapping when the pad has one. Connection changes go through SetConnected, which
 * posts the event, so a pad must be in the table before its state changes. The scratch reading and
 * device lists are shared by these paths, and each call to the back end refills them.
 */
#include "window/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "window/gamepad_mapping.h"

GamepadHooks Gamepad_Hooks;

namespace {

// Ties a back end device id to a pad. The pad is borrowed from g_rawPads and is null while the
// device waits for a free slot.
struct RawDevice {
  int32_t id;
  uint8_t guid[16];
  std::string name;
  GamepadDevice* pad;
};

GamepadBackEnd* g_backEnd = nullptr;
bool g_rawEnabled = true;
bool g_standardEnabled = true;
bool g_warned = false;
// Slots 0-3 own their pads; the later slots only alias g_rawPads, which owns the raw ones.
std::vector<GamepadDevice*> g_pads;         // the table
GamepadDevice* g_rawPads[kRawSlots] = {};   // creation order
std::vector<GamepadDevice*> g_freeStack;    // top is back()
std::vector<RawDevice> g_raw;               // newest first
// Indexed by slot; -1 marks a free slot.
int32_t g_standardIds[kStandardSlots] = {-1, -1, -1, -1};
std::vector<PadDeviceInfo> g_scratchDevices;
PadReading g_reading;
std::vector<float> g_mappedButtons, g_mappedAxes;
std::vector<uint8_t> g_usedButtons, g_usedAxes;

constexpr uint32_t kLostDeviceCode = 0x8007001E;

int32_t slotOf(const GamepadDevice* pad) {
  for (size_t i = 0; i < g_pads.size(); ++i)
    if (g_pads[i] == pad) return static_cast<int32_t>(i);
  return -1;
}

void postConnection(int32_t slot, bool connected) {
  const int32_t map = DSMap_New();
  DSMap_InsertText(map, "event_type", connected ? "gamepad discovered" : "gamepad lost");
  DSMap_InsertReal(map, "pad_index", slot);
  if (Gamepad_Hooks.postEvent) Gamepad_Hooks.postEvent(map);
  else AsyncEvent_Post(map, kAsyncSystemEvent);
}

void setPadCount(int32_t n) {
  ReleaseConsole->WriteFormatted("Attempting to set gamepadcount to %d\n", n);
  // Only pointers are overwritten here, so pads must be freed before this is called.
  g_pads.assign(static_cast<size_t>(n), nullptr);
}

void productGuid(uint16_t vendor, uint16_t product, uint8_t out[16]) {
  static const uint8_t kTail[12] = {0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
  // Both ids are stored low byte first: vendor 0x1234 and product 0xABCD begin the GUID with 34 12
  // CD AB.
  out[0] = uint8_t(vendor & 0xFF), out[1] = uint8_t(vendor >> 8);
  out[2] = uint8_t(product & 0xFF), out[3] = uint8_t(product >> 8);
  std::memcpy(out + 4, kTail, sizeof kTail);
}

bool standardUsable() { return g_backEnd && g_standardEnabled; }

void bindRaw(RawDevice& d) {
  if (g_freeStack.empty()) return;  // more raw devices than slots: the extra one waits
  d.pad = g_freeStack.back();
  g_freeStack.pop_back();
  // SetGuid comes first because it looks up the mapping, whose name is preferred to the device's
  // own for the description.
  d.pad->SetGuid(d.guid);
  d.pad->SetDescription(d.pad->mapping() ? d.pad->mapping()->name.c_str() : d.name.c_str());
}

void enumerateRaw(std::vector<RawDevice>* out) {
  out->clear();
  g_backEnd->devices(&g_scratchDevices);
  for (const PadDeviceInfo& info : g_scratchDevices) {
    if (info.standard) continue;
    RawDevice d{info.id, {}, info.name, nullptr};
    productGuid(info.vendor, info.product, d.guid);
    // Inserting at the front reverses the order in which the back end lists the devices.
    out->insert(out->begin(), d);
  }
}

// The raw hats of the reading being applied, as masks.
std::vector<int32_t> g_hatMasks;

float mappedSource(const MappingTarget& t, const PadReading& raw, bool forButton) {
  const int32_t nb = static_cast<int32_t>(raw.buttons.size()), na = static_cast<int32_t>(raw.axes.size()),
                nh = static_cast<int32_t>(g_hatMasks.size());
  switch (t.kind) {
    case kSourceAxis:
      if (t.index < 0 || t.index >= na) return 0;
      // Only an axis target takes the axis from the pad's list; a button fed by it leaves it there.
      if (!forButton) g_usedAxes[size_t(t.index)] = 1;
      // For a button the axis range -1..1 becomes 0..1, so a trigger resting at -1 reads 0 and a
      // centred axis reads 0.5.
      return forButton ? (raw.axes[size_t(t.index)] + 1) / 2 : raw.axes[size_t(t.index)];
    case kSourceButton:
      if (t.index < 0 || t.index >= nb) return 0;
      if (forButton) g_usedButtons[size_t(t.index)] = 1;
      return raw.buttons[size_t(t.index)];
    case kSourceHat:
      if (t.index < 0 || t.index >= nh) return 0;
      return (g_hatMasks[size_t(t.index)] & t.mask) ? 1.0f : 0.0f;
    default:
      return 0;
  }
}

// Rebuilds a raw reading in the standard layout: 17 buttons and 4 axes first, then the inputs no
// target claimed, in their raw order. With 12 raw buttons of which 10 feed button targets, the pad
// ends up with 17 + 2 = 19 buttons.
void applyMapping(GamepadDevice* pad, const GamepadMapping& m, const PadReading& raw) {
  g_usedButtons.assign(raw.buttons.size(), 0);
  g_usedAxes.assign(raw.axes.size(), 0);
  g_mappedButtons.assign(17, 0.0f);
  g_mappedAxes.assign(4, 0.0f);
  for (int32_t b = 0; b < 16; ++b) g_mappedButtons[size_t(b)] = mappedSource(m.targets[b], raw, true);
  // Targets 16-19 are the axes, so the seventeenth button is taken from target 20.
  g_mappedButtons[16] = mappedSource(m.targets[20], raw, true);
  for (int32_t a = 0; a < 4; ++a) g_mappedAxes[size_t(a)] = mappedSource(m.targets[16 + a], raw, false);
  for (size_t b = 0; b < raw.buttons.size(); ++b)
    if (!g_usedButtons[b]) g_mappedButtons.push_back(raw.buttons[b]);
  for (size_t a = 0; a < raw.axes.size(); ++a)
    if (!g_usedAxes[a]) g_mappedAxes.push_back(raw.axes[a]);
  // Resize must precede Update, which cuts its input to the pad's current counts.
  pad->Resize(static_cast<int32_t>(g_mappedButtons.size()), static_cast<int32_t>(g_mappedAxes.size()));
  pad->Update(&g_mappedButtons, &g_mappedAxes, nullptr);
}

void pollRaw() {
  for (RawDevice& d : g_raw) {
    if (!d.pad) continue;
    // One read per frame: a device that stays lost costs one failed read, never a retry loop.
    if (!g_backEnd->read(d.id, &g_reading)) {
      // The device keeps its pad and its entry in g_raw, so a later successful read reconnects it
      // in the same slot.
      d.pad->SetConnected(false);
      ReleaseConsole->WriteFormatted("Lost device -> %s - %08x\n", d.name.c_str(), kLostDeviceCode);
      continue;
    }
    if (g_reading.buttons.size() > size_t(kRawMaxButtons)) g_reading.buttons.resize(kRawMaxButtons);
    if (g_reading.axes.size() > size_t(kRawMaxAxes)) g_reading.axes.resize(kRawMaxAxes);
    if (g_reading.hats.size() > size_t(kRawMaxHats)) g_reading.hats.resize(kRawMaxHats);
    g_hatMasks.resize(g_reading.hats.size());
    for (size_t h = 0; h < g_reading.hats.size(); ++h) g_hatMasks[h] = Gamepad_PovToMask(g_reading.hats[h]);
    if (const GamepadMapping* m = d.pad->mapping()) {
      applyMapping(d.pad, *m, g_reading);
    } else {
      d.pad->Resize(static_cast<int32_t>(g_reading.buttons.size()), static_cast<int32_t>(g_reading.axes.size()),
                    static_cast<int32_t>(g_reading.hats.size()));
      d.pad->Update(&g_reading.buttons, &g_reading.axes, &g_hatMasks);
    }
    // Connecting after the update means the pad already holds this reading when the discovery
    // event is posted.
    d.pad->SetConnected(true);
  }
}

void loseStandard(int32_t slot) {
  GamepadDevice* pad = g_pads[size_t(slot)];
  if (pad->connected()) pad->SetDescription("");
  pad->SetConnected(false);
  // Freeing the id lets the next standard rescan give this slot to another device.
  g_standardIds[slot] = -1;
}

// Expects g_reading to hold this slot's reading, just made by the caller; short readings are
// padded with zeros to the fixed 16 and 4.
void updateStandard(int32_t slot) {
  GamepadDevice* pad = g_pads[size_t(slot)];
  g_reading.buttons.resize(16, 0.0f);
  g_reading.axes.resize(4, 0.0f);
  pad->Update(&g_reading.buttons, &g_reading.axes, nullptr);
  // SetVibration keeps motors within 0..1, so the product fits 16 bits; 0.5 becomes 32767 after
  // truncation.
  const auto motor = [](float v) { return static_cast<uint16_t>(v * 65535.0f); };
  g_backEnd->rumble(g_standardIds[slot], motor(pad->leftMotor()), motor(pad->rightMotor()));
}

}  // namespace

// ---- GamepadDevice ----

GamepadDevice::GamepadDevice(int32_t buttons, int32_t axes) : buttonCount_(buttons), axisCount_(axes) {
  // Current and previous arrays keep the same length as the count, which lets the edge tests index
  // both after one bounds check.
  buttons_.assign(size_t(buttons), 0.0f), previousButtons_ = buttons_;
  axes_.assign(size_t(axes), 0.0f), previousAxes_ = axes_;
}

GamepadDevice::~GamepadDevice() { dropMapping(); }

void GamepadDevice::dropMapping() {
  // A mapping outside the database, such as one parsed by TestMapping, belongs to the pad;
  // database entries are shared and must not be deleted.
  if (mapping_ && !mapping_->inDatabase) delete mapping_;
  mapping_ = nullptr;
}

// Reads half an axis as a button. Bit 0x2000 picks the negative half and the low bits give the
// axis: code 0x3001 with axis 1 at -0.8 returns 0.8, and at 0.3 returns 0. Values beyond the dead
// zone are not rescaled. The array is a parameter so that the same test can run on the previous
// reading.
float GamepadDevice::HalfAxisValue(int32_t code, const std::vector<float>& axes) const {
  if (code < 0) return 0;
  const bool negative = (code & 0x2000) != 0;
  const int32_t index = code & ~(0x1000 | 0x2000 | 0x4000);
  if (index >= axisCount_ || size_t(index) >= axes.size()) return 0;
  const float v = axes[size_t(index)];
  if (negative) return v < -deadZone ? std::fabs(v) : 0.0f;
  return v > deadZone ? v : 0.0f;
}

float GamepadDevice::ButtonValue(int32_t code) const {
  if (code < 0) return 0;
  if (code & 0x1000) return HalfAxisValue(code, axes_);
  return code < buttonCount_ ? buttons_[size_t(code)] : 0.0f;
}

bool GamepadDevice::ButtonDown(int32_t code) const {
  if (code < 0) return false;
  if (code & 0x1000) return HalfAxisValue(code, axes_) >= threshold;
  return code < buttonCount_ && buttons_[size_t(code)] >= threshold;
}

// True when the input crossed the threshold upward between the last two updates, so the answer
// stays the same until the next Update. Both readings are compared with the present threshold and
// dead zone.
bool GamepadDevice::ButtonPressed(int32_t code) const {
  if (code < 0) return false;
  if (code & 0x1000)
    return HalfAxisValue(code, axes_) >= threshold && HalfAxisValue(code, previousAxes_) < threshold;
  return code < buttonCount_ && buttons_[size_t(code)] >= threshold && previousButtons_[size_t(code)] < threshold;
}

bool GamepadDevice::ButtonReleased(int32_t code) const {
  if (code < 0) return false;
  if (code & 0x1000)
    return HalfAxisValue(code, axes_) < threshold && HalfAxisValue(code, previousAxes_) >= threshold;
  return code < buttonCount_ && buttons_[size_t(code)] < threshold && previousButtons_[size_t(code)] >= threshold;
}

float GamepadDevice::AxisValue(int32_t code) const {
  if (code < 0) return 0;
  // Bit 0x1000 reverses the roles: the rest of the code is a button index, and its value is
  // returned as the axis.
  if (code & 0x1000) {
    const int32_t b = code & ~0x1000;
    return b < buttonCount_ ? buttons_[size_t(b)] : 0.0f;
  }
  float sign = 1;
  // Bit 0x8000 asks for the axis with its sign flipped.
  if (code & 0x8000) code &= ~0x8000, sign = -1;
  if (code >= axisCount_) return 0;
  const float v = axes_[size_t(code)], d = deadZone;
  if (d <= 0) return sign * v;
  const float a = std::fabs(v), s = v < 0 ? -1.0f : 1.0f;
  if (a < d) return 0;
  // Avoids dividing by zero below when the dead zone is 1.
  if (d >= 1.0f) return sign * s;
  // Rescales so that output starts from 0 at the edge of the dead zone: with d 0.2, a value of
  // -0.6 gives -(0.4 / 0.8) = -0.5.
  return sign * s * (a - d) / (1 - d);
}

int32_t GamepadDevice::HatValue(int32_t index) const {
  return index >= 0 && index < hatCount_ ? hats_[size_t(index)] : 0;
}

void GamepadDevice::Update(const std::vector<float>* buttons, const std::vector<float>* axes,
                           const std::vector<int32_t>* hats) {
  if (buttons) {
    // The swap turns the current values into the previous ones without a copy; the older array is
    // then overwritten. Calling Update twice for one reading would therefore erase its edges.
    previousButtons_.swap(buttons_);
    buttons_.assign(buttons->begin(), buttons->begin() + std::min<long>(buttonCount_, long(buttons->size())));
    buttons_.resize(size_t(buttonCount_), 0.0f);
    previousButtons_.resize(size_t(buttonCount_), 0.0f);
  }
  if (axes) {
    previousAxes_.swap(axes_);
    axes_.assign(axes->begin(), axes->begin() + std::min<long>(axisCount_, long(axes->size())));
    axes_.resize(size_t(axisCount_), 0.0f);
    previousAxes_.resize(size_t(axisCount_), 0.0f);
  }
  if (hats) {
    previousHats_.swap(hats_);
    hats_.assign(hats->begin(), hats->begin() + std::min<long>(hatCount_, long(hats->size())));
    hats_.resize(size_t(hatCount_), 0);
    previousHats_.resize(size_t(hatCount_), 0);
  }
}

void GamepadDevice::Resize(int32_t buttons, int32_t axes, int32_t hats) {
  if (buttons != buttonCount_) {
    buttonCount_ = buttons;
    // New entries are zero in both arrays, so an added button starts as released. Existing values
    // survive, and equal counts change nothing.
    buttons_.resize(size_t(buttons), 0.0f), previousButtons_.resize(size_t(buttons), 0.0f);
  }
  if (axes != axisCount_) {
    axisCount_ = axes;
    axes_.resize(size_t(axes), 0.0f), previousAxes_.resize(size_t(axes), 0.0f);
  }
  if (hats >= 0 && hats != hatCount_) {
    hatCount_ = hats;
    hats_.resize(size_t(hats), 0), previousHats_.resize(size_t(hats), 0);
  }
}

void GamepadDevice::SetConnected(bool connected) {
  // Repeated reports of the same state stop here, so each change posts a single event.
  if (connected == connected_) return;
  connected_ = connected;
  postConnection(slotOf(this), connected);
  // Clearing both readings means a lost pad shows no held buttons and no release edge either.
  if (!connected) Reset();
}

void GamepadDevice::SetDescription(const char* text) {
  if (!text) return;
  const std::string s(text, strnlen(text, 511));
  if (s != description_) description_ = s;
}

void GamepadDevice::SetGuid(const uint8_t guid[16]) {
  // Any test mapping goes too, so a pad handed to another device starts with that device's own
  // lookup.
  dropMapping();
  guid_ = GamepadMapping_GuidText(guid);
  mapping_ = GamepadMapping_Find(guid);
}

void GamepadDevice::TestMapping(const char* text) {
  dropMapping();
  // Null text just leaves the pad without a mapping.
  if (text) mapping_ = GamepadMapping_ParseLine(text);
}

void GamepadDevice::RemoveMapping() { dropMapping(); }

void GamepadDevice::SetVibration(float left, float right) {
  leftMotor_ = std::clamp(left, 0.0f, 1.0f);
  rightMotor_ = std::clamp(right, 0.0f, 1.0f);
}

void GamepadDevice::Reset() {
  std::fill(buttons_.begin(), buttons_.end(), 0.0f);
  std::fill(previousButtons_.begin(), previousButtons_.end(), 0.0f);
  std::fill(axes_.begin(), axes_.end(), 0.0f);
  std::fill(previousAxes_.begin(), previousAxes_.end(), 0.0f);
  std::fill(hats_.begin(), hats_.end(), 0);
  std::fill(previousHats_.begin(), previousHats_.end(), 0);
}

// ---- the table ----

void Gamepad_AllocateDevices() {
  for (GamepadDevice*& p : g_rawPads)
    if (!p) p = new GamepadDevice(kRawMaxButtons, 40);
  g_freeStack.clear();
  // Pushed last to first, so the first pad is on top and the first device bound gets table slot 4.
  for (int32_t i = kRawSlots - 1; i >= 0; --i) g_freeStack.push_back(g_rawPads[i]);
}

void Gamepad_SetBackEnd(GamepadBackEnd* backEnd) {
  g_backEnd = backEnd;
}

void Gamepad_Start(bool rawDevices) {
  if (!g_pads.empty()) Gamepad_Shutdown();
  g_rawEnabled = rawDevices;
  // The pads and free stack must exist before binding, which pops from that stack.
  if (!g_rawPads[0]) Gamepad_AllocateDevices();
  g_raw.clear();
  if (rawDevices && g_backEnd) enumerateRaw(&g_raw);
  const int32_t n = rawDevices ? kRawSlots : 0;
  setPadCount(n + kStandardSlots);
  for (int32_t i = 0; i < kStandardSlots; ++i) g_pads[size_t(i)] = new GamepadDevice(16, 4);
  for (int32_t& id : g_standardIds) id = -1;
  if (rawDevices) {
    int32_t bound = 0;
    for (RawDevice& d : g_raw) {
      // Devices past the slot count stay in g_raw without a pad and can be bound by a later
      // rescan.
      if (bound++ >= n) break;
      bindRaw(d);
    }
    for (int32_t i = 0; i < n; ++i) g_pads[size_t(kStandardSlots + i)] = g_rawPads[i];
  }
  // Runs last because connecting a pad looks up its slot in the finished table.
  Gamepad_RescanStandard();
}

void Gamepad_RescanStandard() {
  if (!standardUsable() || g_pads.size() < size_t(kStandardSlots)) return;
  g_backEnd->devices(&g_scratchDevices);
  for (int32_t s = 0; s < kStandardSlots; ++s) {
    const int32_t id = g_standardIds[s];
    const bool present = id >= 0 && std::any_of(g_scratchDevices.begin(), g_scratchDevices.end(),
                                                [id](const PadDeviceInfo& i) { return i.id == id; });
    // A slot survives only if its device is still listed and can be read; the id test comes first,
    // so -1 is never read. Surviving pads keep their slots.
    if (!present || !g_backEnd->read(id, &g_reading)) {
      if (g_pads[size_t(s)]->connected() || id >= 0) loseStandard(s);
    }
  }
  for (const PadDeviceInfo& info : g_scratchDevices) {
    if (!info.standard || std::find(std::begin(g_standardIds), std::end(g_standardIds), info.id) != std::end(g_standardIds))
      continue;
    // The lowest free slot is used: with 0 and 2 taken, a new pad goes to 1.
    const auto freeSlot = std::find(std::begin(g_standardIds), std::end(g_standardIds), -1);
    if (freeSlot == std::end(g_standardIds)) break;
    // An unreadable device takes no slot and is tried again at the next rescan.
    if (!g_backEnd->read(info.id, &g_reading)) continue;
    const int32_t s = static_cast<int32_t>(freeSlot - std::begin(g_standardIds));
    *freeSlot = info.id;
    g_pads[size_t(s)]->SetConnected(true);
    g_pads[size_t(s)]->SetDescription(Gamepad_StandardDescription(info.subType));
  }
}

void Gamepad_RescanRaw() {
  if (!g_backEnd || !g_rawEnabled) return;
  std::vector<RawDevice> fresh;
  enumerateRaw(&fresh);
  // Losses first, so a device plugged in at the same time takes the slot just freed.
  for (RawDevice& old : g_raw) {
    const bool found = std::any_of(fresh.begin(), fresh.end(), [&](const RawDevice& f) { return f.id == old.id; });
    if (found || !old.pad) continue;
    old.pad->SetConnected(false);
    old.pad->SetDescription("");
    g_freeStack.push_back(old.pad);
    old.pad = nullptr;
  }
  std::vector<RawDevice> next;
  for (RawDevice& f : fresh) {
    auto old = std::find_if(g_raw.begin(), g_raw.end(), [&](const RawDevice& o) { return o.id == f.id; });
    if (old != g_raw.end() && old->pad) {
      // The old entry is kept with its pad, so a device that is still present does not change
      // slot.
      next.push_back(*old);
    } else {
      next.push_back(f);
    }
  }
  // Bind the new ones oldest first, so plug order gives slot order.
  for (auto it = next.rbegin(); it != next.rend(); ++it)
    if (!it->pad) bindRaw(*it);
  g_raw.swap(next);
}

void Gamepad_Poll() {
  if (g_backEnd) g_backEnd->beginPoll();
  if (g_rawEnabled && g_backEnd) pollRaw();
  if (!standardUsable() || g_pads.size() < size_t(kStandardSlots)) return;
  // While the window is inactive standard pads keep their last values; raw pads were already
  // polled above.
  if (Gamepad_Hooks.windowActive && !Gamepad_Hooks.windowActive()) return;
  for (int32_t s = 0; s < kStandardSlots; ++s) {
    if (!g_pads[size_t(s)]->connected()) continue;
    if (!g_backEnd->read(g_standardIds[s], &g_reading)) {
      // Unlike a raw device, a standard pad gives up its slot on one failed read, and only a
      // rescan brings it back.
      loseStandard(s);
      continue;
    }
    updateStandard(s);
  }
}

void Gamepad_PostDiscoveredEvents() {
  // Repeats the discovery event for pads already connected, without changing their state.
  for (size_t i = 0; i < g_pads.size(); ++i)
    if (g_pads[i] && g_pads[i]->connected()) postConnection(static_cast<int32_t>(i), true);
}

void Gamepad_Shutdown() {
  // Only the standard slots are deleted through the table; the raw pads are deleted through
  // g_rawPads, since doing both would free them twice. No lost events are posted.
  for (int32_t i = 0; i < kStandardSlots && size_t(i) < g_pads.size(); ++i) delete g_pads[size_t(i)];
  for (GamepadDevice*& p : g_rawPads) delete p, p = nullptr;
  g_freeStack.clear();
  g_raw.clear();
  if (!g_pads.empty()) setPadCount(0);
  for (int32_t& id : g_standardIds) id = -1;
}

int32_t Gamepad_Count() { return static_cast<int32_t>(g_pads.size()); }

GamepadDevice* Gamepad_Slot(int32_t index) {
  return index >= 0 && size_t(index) < g_pads.size() ? g_pads[size_t(index)] : nullptr;
}

int32_t Gamepad_PovToMask(int32_t value) {
  if ((uint32_t(value) & 0xFFFF) == 0xFFFF) return 0;
  static const int32_t kMasks[8] = {1, 3, 2, 6, 4, 12, 8, 9};
  // Adding half a sector rounds to the nearest of eight directions: 9000 gives 11250 / 4500 = 2,
  // mask 2 (right), and 35000 wraps to 1250, mask 1 (up).
  return kMasks[((uint32_t(value) + 2250) % 36000) / 4500];
}

const char* Gamepad_StandardDescription(int32_t subType) {
  switch (subType) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

// Turns a button constant into an index for the pad in that slot. Code 32769 gives 12 in slot 0
// but 0 in slot 4, since mapped raw pads already follow the order of the constants. Smaller codes
// pass through as direct indices.
int32_t Gamepad_MapButton(int32_t slot, int32_t code) {
  static const int32_t kStandardButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
  const bool standard = slot < kStandardSlots;
  const int32_t k = code - kGamepadCodeFirst;
  if (k >= 0 && k < 16) return standard ? kStandardButtons[k] : k;
  return standard && code >= 32768 ? 0 : code;
}

// Axis constants start 16 after the first button: 32786 gives 0x8001 in slot 0, which AxisValue
// reads as axis 1 negated, and plain 1 in slot 4.
int32_t Gamepad_MapAxis(int32_t slot, int32_t code) {
  static const int32_t kStandardAxes[4] = {0, 0x8001, 2, 0x8003};
  const bool standard = slot < kStandardSlots;
  const int32_t k = code - kGamepadCodeFirst - 16;
  if (k >= 0 && k < 4) return standard ? kStandardAxes[k] : k;
  return standard && code >= 32768 ? 0 : code;
}

bool Gamepad_IsSupported() { return g_backEnd != nullptr; }

void Gamepad_WarnNoSupport() {
  if (g_warned) return;
  g_warned = true;
  DebugConsole->WriteFormatted("!!!!! %s not found. Gamepad support disabled", "SDL joystick subsystem");
}

// Takes effect at the next poll or rescan; pads already connected stay marked as connected.
void Gamepad_SetStandardEnabled(bool enabled) { g_standardEnabled = enabled; }

#include "platform/gamepad_backend.h"

void GamepadBackEnd::devices(std::vector<PadDeviceInfo>* out) {
  out->clear();
  for (const Fake& f : fakes_) out->push_back(f.info);
}

bool GamepadBackEnd::read(int32_t id, PadReading* out) {
  const Fake* f = find(id);
  if (!f || f->failing) return false;
  *out = f->reading;
  return true;
}

void GamepadBackEnd::rumble(int32_t id, uint16_t low, uint16_t high) {
  if (Fake* f = find(id)) f->low = low, f->high = high;
}

int32_t GamepadBackEnd::plug(const PadDeviceInfo& info, const PadReading& initial) {
  Fake f;
  f.info = info;
  f.info.id = nextId_++;
  f.reading = initial;
  fakes_.push_back(f);
  return f.info.id;
}

void GamepadBackEnd::unplug(int32_t id) {
  for (size_t i = 0; i < fakes_.size(); ++i)
    if (fakes_[i].info.id == id) {
      fakes_.erase(fakes_.begin() + static_cast<long>(i));
      return;
    }
}

void GamepadBackEnd::set(int32_t id, const PadReading& reading) {
  if (Fake* f = find(id)) f->reading = reading;
}

void GamepadBackEnd::setFailing(int32_t id, bool failing) {
  if (Fake* f = find(id)) f->failing = failing;
}

uint16_t GamepadBackEnd::lastRumbleLow(int32_t id) const {
  const Fake* f = find(id);
  return f ? f->low : 0;
}
uint16_t GamepadBackEnd::lastRumbleHigh(int32_t id) const {
  const Fake* f = find(id);
  return f ? f->high : 0;
}

GamepadBackEnd::Fake* GamepadBackEnd::find(int32_t id) {
  for (Fake& f : fakes_)
    if (f.info.id == id) return &f;
  return nullptr;
}
const GamepadBackEnd::Fake* GamepadBackEnd::find(int32_t id) const {
  for (const Fake& f : fakes_)
    if (f.info.id == id) return &f;
  return nullptr;
}

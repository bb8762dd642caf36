// The animation stage of one instance, inline for the frame step's loop over every instance.
#pragma once

#include <cmath>

#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

inline void CInstance::UpdateAnimation() {
  if (SpriteSequence_Hooks.animate && SpriteSequence_Hooks.animate(this)) return;
  // Sprite speeds are not part of this build: other instances advance by image_speed a step.
  int32_t frames = GetImageNumber();
  imageIndex += imageSpeed;
  float n = static_cast<float>(frames);
  if (imageIndex >= n && std::floor(imageIndex) >= n) {
    imageIndex -= n;
    PerformInstanceEvent(this, this, EV_OTHER, EV_OTHER_ANIMATION_END);
  }
}

// The runner's copy of the game registers its compiled tables before main runs, so the link step
// of the first data-file load finds them.
#include "game/refs.h"

namespace {
const bool registered = (Game_Register(), true);
}  // namespace

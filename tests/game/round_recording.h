// The recorded round that the end-to-end test plays back and the round benchmark measures.
#pragma once

#include <cstdint>

// The seed the game's defaults use while the recording is made and played (instead of the clock).
constexpr uint32_t kRoundSeed = 24601;
// Under tests/fixtures: the input of every frame, gzip-compressed.
constexpr const char* kRoundRecording = "game/round.rec.gz";

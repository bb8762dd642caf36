// IEEE 754 binary16 conversions of the buffer type f16.
#pragma once

#include <cstdint>

// Float bits to half bits, rounding half away from zero; magnitudes from 65520 on give infinity.
uint16_t Half_FromFloat(uint32_t floatBits);
// Exact conversion of half bits to float bits.
uint32_t Half_ToFloat(uint16_t halfBits);

float Half_ToFloatValue(uint16_t halfBits);
uint16_t Half_FromFloatValue(float f);

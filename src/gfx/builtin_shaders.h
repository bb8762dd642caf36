// GLSL of the four built-in shader pairs (colour, textured, unlit 3-D, lit 3-D) that stand in
// for the fixed-function pipeline: vertex colour, one texture modulated by it, linear fog, the
// alpha test (a pixel passes only with alpha above the reference) and eight directional plus
// eight point lights with no attenuation.
#pragma once

#include <string>

extern const char* const kBuiltinColourVS;
extern const char* const kBuiltinTexturedVS;
extern const char* const kBuiltinUnlit3DVS;
extern const char* const kBuiltinLit3DVS;
extern const char* const kBuiltinColourPS;
extern const char* const kBuiltinTexturedPS;

// A pixel shader source with the fog and the alpha test compiled in only where asked: a software
// rasteriser pays for their per-pixel branches even while the constants turn them off.
std::string BuiltinPixelShaderSource(const char* source, bool fog, bool alphaTest);

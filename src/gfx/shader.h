// Shader assets of the data file and their native programs. A shader blob is GLSL source per
// stage plus reflection tables (constant buffers, variables, samplers, vertex inputs).
#pragma once

#include <cstdint>

#include "gfx/gpu.h"

struct NativeShader;

struct ShaderAsset {
  const char* name = "";
  NativeShader* native = nullptr;
  // The sampler register of the base texture, -1 when the program has none.
  int32_t baseTextureStage = -1;
};

// The shader drawing uses now, or null for the built-in programs.
ShaderAsset* Shader_Current();
// Makes a shader current (null: the built-in programs); flushes the batch and sets
// BaseTextureStage.
void Shader_SetCurrent(ShaderAsset* shader);

GpuVertexShader* NativeShader_VertexShader(NativeShader* n);
GpuPixelShader* NativeShader_PixelShader(NativeShader* n);
// Uploads the program's dirty constant buffers and binds them.
void NativeShader_Bind(NativeShader* n);
// The program's input layout for a format word (cached per word); null when the format's
// elements do not feed the program's inputs.
GpuInputLayout* NativeShader_InputLayoutForFormat(NativeShader* n, uint32_t format);
void NativeShader_SetMatrices(ShaderAsset* s, const float* view, const float* projection, const float* world,
                              const float* worldView, const float* worldViewProjection);
// Frees every native program's device objects (device loss) and makes them again.
void NativeShader_ReleaseAll();
void NativeShader_CreateAll();

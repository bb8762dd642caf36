// Shader assets (the SHDR chunk) and their native programs.
//
// SHDR body: uint32 count, count offsets of entries (0: passed over). Entry words: w0 name,
// w1 kind (bit 31: extension words follow), w2-w7 other targets' entries (kept, unread), w8 the
// vertex blob, w9 the pixel blob (when only one is present it is that stage's error text), w10
// n attribute names, w11.. their offsets, then (with bit 31) the extension version and words.
//
// Blob (the builder's shader container; table offsets relative to the blob): 0 stage kind,
// 4 buffers, 8 variables, 12 samplers, 16 textures, 20 inputs, 24 code size, 28 buffer table
// {name, register, -, -, size}, 32 variable table {name, buffer, offset, size, type, columns,
// rows, elements}, 36 sampler table {name, register, -}, 40 texture table, 44 input table
// {semantic, index, -, -, -}, 48 code: GLSL source of the stage. The program's uniform blocks
// take binding = register (vertex) or 8 + register (pixel), samplers binding = register, vertex
// inputs the location of their semantic (GpuSemanticLocation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "gfx/gpu.h"

struct NativeShader;

struct ShaderAsset {
  int32_t index = 0;
  const char* name = "";
  int32_t kind = 0;
  uint32_t targets[6] = {};
  const uint8_t* vertexBlob = nullptr;
  const uint8_t* pixelBlob = nullptr;
  uint32_t vertexBlobSize = 0, pixelBlobSize = 0;
  std::string errorText;
  bool hasError = false;
  uint8_t failedStage = 0;
  std::vector<const char*> attributes;
  int32_t nativeIndex = -1;
  NativeShader* native = nullptr;
  int32_t baseTextureStage = -1;
  int32_t uMatrices = -1, uLightsDirection = -1, uLightsPosRange = -1, uLightsColour = -1, uAmbient = -1,
          uLightingEnabled = -1;
};

// The table.
bool Shader_LoadChunk(uint32_t body, uint32_t length);
void Shader_FreeAll();
int32_t Shader_Count();
ShaderAsset* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
int32_t Shader_FindByName(const char* name);
// -1: none. An index outside the table raises "Illegal shader handle".
void Shader_SetPending(int32_t index);
void Shader_SetCurrentForDraw(ShaderAsset* shader);
void Shader_Apply();
ShaderAsset* Shader_Pending();
void Shader_RegisterBuiltins();

// The shader draws use now (null: the built-in programs).
ShaderAsset* Shader_Current();
// A script texture value (a texture id, -1 none, or a texture-page entry) as a device texture;
// *usable is false when the value names nothing the device knows.
struct DeviceTexture;
DeviceTexture* Gfx_TextureFromValue(const RValue& v, bool* usable);
// Makes a shader pending and applies it (null: none).
void Shader_SetCurrent(ShaderAsset* shader);

// Native programs.
int32_t NativeShader_Create(const uint8_t* vertexBlob, uint32_t vertexSize, const uint8_t* pixelBlob,
                            uint32_t pixelSize);
NativeShader* NativeShader_Get(int32_t index);
int32_t NativeShader_FindUniform(const ShaderAsset* s, const char* name);
int32_t NativeShader_FindSampler(const ShaderAsset* s, const char* name);
bool NativeShader_SetIntValues(int32_t uniform, int32_t count, const double values[4]);
bool NativeShader_SetFloatValues(int32_t uniform, int32_t count, const double values[4]);
bool NativeShader_SetFloats(int32_t uniform, int32_t count, const float* values);
bool NativeShader_SetInts(int32_t uniform, int32_t count, const int32_t* values);
bool NativeShader_SetMatrixValues(int32_t uniform, int32_t count, const float* matrices);
void NativeShader_WriteUniform(NativeShader* n, int32_t uniform, const void* data, int32_t bytes);
// The shadow bytes of a uniform (tests, debugging); null for a bad index.
const uint8_t* NativeShader_UniformShadow(NativeShader* n, int32_t uniform);
GpuVertexShader* NativeShader_VertexShader(NativeShader* n);
GpuPixelShader* NativeShader_PixelShader(NativeShader* n);
void NativeShader_Bind(NativeShader* n);
GpuInputLayout* NativeShader_InputLayoutForFormat(NativeShader* n, uint32_t format);
void NativeShader_ReportError(const ShaderAsset* s);
// The pipeline matrices into ad_Matrices of the current shader.
void NativeShader_SetMatrices(ShaderAsset* s, const float* view, const float* projection, const float* world,
                              const float* worldView, const float* worldViewProjection);
void NativeShader_ReleaseAll();
void NativeShader_CreateAll();
// Empties the shader table and then the program table (the end of a run that loads no game again).
void NativeShader_FreeAll();

// Whether a pointer value names a texture-page entry (the drawing area knows run-time entries;
// without a hook only entries inside the data file count).
void Shader_SetPageRectCheck(bool (*isPageRect)(const void* p));

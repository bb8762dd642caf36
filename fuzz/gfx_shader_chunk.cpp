// Feeds arbitrary bytes as the body of a shader chunk (wrapped in a container of its own, so
// offsets count from the file's start as in a data file) through the chunk reader, then makes
// every shader current and writes its uniforms with short and long data. A malformed chunk must
// end in WadError or in shaders refused as unusable, never in a read or write outside the bytes,
// and never cost more memory than its bytes justify. No device: the tables and shadows only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/runtime_error.h"
#include "gfx/shader.h"
#include "world/game_wad.h"

namespace {

void put32(std::vector<uint8_t>& v, size_t at, uint32_t w) {
  std::memcpy(v.data() + at, &w, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file(16 + size);
  std::memcpy(file.data(), "FORM", 4);
  put32(file, 4, uint32_t(8 + size));
  std::memcpy(file.data() + 8, "SHDR", 4);
  put32(file, 12, uint32_t(size));
  if (size) std::memcpy(file.data() + 16, data, size);
  GameWad_SetData(std::move(file));
  try {
    Shader_LoadChunk(16, uint32_t(size));
  } catch (const WadError&) {
  }
  static const float kValues[80] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const int32_t kInts[20] = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10};
  const double four[4] = {0.5, 1, 2, 4};
  for (int32_t i = 0; i < Shader_Count() && i < 64; ++i) {
    ShaderAsset* s = Shader_Get(i);
    if (!s) continue;
    NativeShader_FindSampler(s, "ad_BaseTexture");
    NativeShader_FindUniform(s, "ad_Matrices");
    Shader_SetPending(i);  // uploads the built-in uniforms, or records the shader's error
    for (int32_t u = 0; u < 16; ++u) {
      for (int32_t n : {1, 3, 4, 9, 20}) {
        NativeShader_SetFloats(u, n, kValues);
        NativeShader_SetInts(u, n, kInts);
      }
      NativeShader_SetFloats(u, 80, kValues);
      NativeShader_SetFloatValues(u, 4, four);
      NativeShader_SetIntValues(u, 2, four);
      NativeShader_SetMatrixValues(u, 1, kValues);
      NativeShader_SetMatrixValues(u, 5, kValues);
    }
    Shader_SetPending(-1);
  }
  ErrorPending = false;
  // Programs otherwise live for the run: each input starts from empty tables.
  NativeShader_FreeAll();
  return 0;
}

#include "gfx/shader.h"

#include "gfx/vertex_batch.h"

namespace {
ShaderAsset* g_current = nullptr;
}

ShaderAsset* Shader_Current() {
  return g_current;
}

void Shader_SetCurrent(ShaderAsset* shader) {
  if (shader == g_current) return;
  VertexBatch_Flush();
  g_current = shader;
  BaseTextureStage = shader ? shader->baseTextureStage : 0;
}

GpuVertexShader* NativeShader_VertexShader(NativeShader*) {
  return nullptr;
}
GpuPixelShader* NativeShader_PixelShader(NativeShader*) {
  return nullptr;
}
void NativeShader_Bind(NativeShader*) {}
GpuInputLayout* NativeShader_InputLayoutForFormat(NativeShader*, uint32_t) {
  return nullptr;
}
void NativeShader_SetMatrices(ShaderAsset*, const float*, const float*, const float*, const float*, const float*) {}
void NativeShader_ReleaseAll() {}
void NativeShader_CreateAll() {}

// The shader family's built-ins, texture_set_stage and the texel-size queries.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/array_record.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtins_rows.h"
#include "world/game_wad.h"

// Script built-ins that choose a shader, look up and write its uniforms, bind stage textures and
// report texel sizes. Choosing a shader only marks it pending. The uniform writers go through
// prepareUniformWrite, which flushes the vertex batch and applies a pending shader that is not yet
// current, so values land in the program the script last chose. Texture arguments are resolved by
// textureOf, which also serves Gfx_TextureFromValue; while the hook below is null it accepts only
// page entries lying inside the data file. Shader_RegisterBuiltins must run for scripts to reach
// the rows.
bool (*g_ShaderPageRectCheck)(const void*) = nullptr;

namespace {

#define BI(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// The error call can return, so callers store their fallback result first and leave at once on
// false. The index is written even then.
bool validShaderArg(const RValue* args, int i, int32_t* index) {
  *index = RValue_ArgInt32(args, i);
  if (!Shader_Exists(*index)) {
    Runtime_FatalError("Illegal shader handle");
    return false;
  }
  return true;
}

bool wholeEntryInFile(const void* p) {
  const GameWad& w = TheGameWad();
  const auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(w.base());
  // The size test comes first because the unsigned subtraction would wrap for a file smaller than
  // one entry. Comparing offsets also avoids overflow in address plus size: with 100 bytes and a
  // 20-byte entry, offset 80 passes and 81 fails.
  return w.size() >= sizeof(TexturePageRect) && at >= start && at - start <= w.size() - sizeof(TexturePageRect);
}

// A script texture value: a texture id, -1 / any value below the table's size (none), or a
// texture-page entry whose texture must be valid. *named is false when the value names nothing.
DeviceTexture* textureOf(const RValue& v, bool* usable) {
  *usable = true;
  if (v.Kind() == VALUE_PTR) {
    const void* p = v.ptr;
    // The drawing area's check knows its run-time entries as well as the file's.
    bool known = p && (g_ShaderPageRectCheck ? g_ShaderPageRectCheck(p) : wholeEntryInFile(p));
    if (!known) {
      *usable = false;
      return nullptr;
    }
    // Any address inside the file may be named: the entry is copied, never read in place.
    TexturePageRect r;
    std::memcpy(&r, p, sizeof r);
    if (!TextureTable_IsValid(r.texture)) {
      *usable = false;
      return nullptr;
    }
    return TextureTable_GetDeviceTexture(r.texture);
  }
  // Unlike a bad page entry, a number that matches no texture still counts as usable and yields
  // null, meaning no texture.
  double d = RValue_ToReal(&v);
  if (std::isnan(d)) return nullptr;
  auto id = static_cast<int64_t>(d);
  // The range test precedes the narrowing cast; without it 4294967296 would turn into id 0 and
  // could name a real texture.
  if (id >= INT32_MIN && id <= INT32_MAX && TextureTable_IsValid(int32_t(id)))
    return TextureTable_GetDeviceTexture(int32_t(id));
  return nullptr;
}

// Flushing must come first: vertices already queued belong to the old shader and uniform values,
// and would otherwise be drawn with the new ones.
void prepareUniformWrite() {
  VertexBatch_Flush();
  if (Shader_Pending() != Shader_Current()) Shader_Apply();
}

RefDynamicArrayOfRValue* arrayArg(const RValue* args, int i) {
  if (args[i].Kind() != VALUE_ARRAY || !args[i].arr) {
    Runtime_FatalError("Illegal argument type");
    return nullptr;
  }
  return args[i].arr;
}

BI(F_ShaderSet) {
  real(result, 0);
  int32_t i = RValue_ArgInt32(args, 0);
  // -1 is let through as "no shader", which is why validShaderArg is not used here.
  if (i != -1 && !Shader_Exists(i)) {
    Runtime_FatalError("Illegal shader handle");
    return;
  }
  Shader_SetPending(i);
}

BI(F_ShaderReset) {
  real(result, 0);
  VertexBatch_Flush();
  // Read before the shader is cleared, since afterwards it could no longer tell whether a program
  // has to be replaced.
  bool wasCurrent = Shader_Current() != nullptr;
  Shader_SetCurrentForDraw(nullptr);
  if (wasCurrent) Shader_Apply();
}

BI(F_ShaderCurrent) {
  // Reports the pending shader, so a script sees its shader_set choice even before anything has
  // applied it.
  real(result, Shader_Pending() ? Shader_Pending()->index : -1);
}

BI(F_ShaderGetName) {
  int32_t i = RValue_ArgInt32(args, 0);
  if (!Shader_Exists(i)) {
    real(result, 0);
    Runtime_FatalError("Illegal shader index %d", i);
    return;
  }
  Builtin_SetString(result, Shader_GetName(i));
}

BI(F_ShaderGetUniform) {
  real(result, -1);
  int32_t i;
  if (!validShaderArg(args, 0, &i)) return;
  real(result, NativeShader_FindUniform(Shader_Get(i), RValue_ArgString(args, 1)));
}

BI(F_ShaderGetSamplerIndex) {
  real(result, -1);
  int32_t i;
  if (!validShaderArg(args, 0, &i)) return;
  real(result, NativeShader_FindSampler(Shader_Get(i), RValue_ArgString(args, 1)));
}

void setValues(int argc, RValue* args, bool ints) {
  prepareUniformWrite();
  int32_t handle = RValue_ArgInt32(args, 0);
  double v[4] = {};
  // The first argument is the handle, the rest are values: argc 4 gives count 3, and the unused
  // fourth slot stays 0.
  int32_t count = argc - 1;
  for (int i = 0; i < 4 && i < count; ++i) v[i] = RValue_ArgReal(args, i + 1);
  // More than four values: the fifth on are not read.
  if (count > 4) count = 4;
  if (count < 0) count = 0;
  if (ints) NativeShader_SetIntValues(handle, count, v);
  else NativeShader_SetFloatValues(handle, count, v);
}

BI(F_ShaderSetUniformI) {
  real(result, 0);
  setValues(argc, args, true);
}
BI(F_ShaderSetUniformF) {
  real(result, 0);
  setValues(argc, args, false);
}

// The array is checked before prepareUniformWrite, so a rejected call neither flushes the batch
// nor applies a shader.
void setArray(RValue* args, bool ints) {
  RefDynamicArrayOfRValue* a = arrayArg(args, 1);
  if (!a) return;
  if (a->length <= 0) {
    Runtime_FatalError("Illegal array count");
    return;
  }
  prepareUniformWrite();
  int32_t handle = RValue_ArgInt32(args, 0);
  if (ints) {
    std::vector<int32_t> v(size_t(a->length));
    // Goes through int64 so that values above the int32 range keep their low 32 bits: 4294967295
    // becomes -1. An array without element storage is sent as zeros.
    for (int32_t i = 0; i < a->length; ++i) v[size_t(i)] = a->elements ? int32_t(int64_t(RValue_ToReal(&a->elements[i]))) : 0;
    NativeShader_SetInts(handle, a->length, v.data());
  } else {
    std::vector<float> v(size_t(a->length));
    for (int32_t i = 0; i < a->length; ++i) v[size_t(i)] = a->elements ? float(RValue_ToReal(&a->elements[i])) : 0.0f;
    NativeShader_SetFloats(handle, a->length, v.data());
  }
}

BI(F_ShaderSetUniformIArray) {
  real(result, 0);
  setArray(args, true);
}
BI(F_ShaderSetUniformFArray) {
  real(result, 0);
  setArray(args, false);
}

BI(F_ShaderSetUniformMatrix) {
  real(result, 0);
  prepareUniformWrite();
  float m[16];
  // The matrix is copied at the time of the call; a later matrix change does not reach the uniform
  // until the script calls again.
  Gfx_GetMatrix(2, m);
  NativeShader_SetMatrixValues(RValue_ArgInt32(args, 0), 1, m);
}

BI(F_ShaderSetUniformMatrixArray) {
  real(result, 0);
  RefDynamicArrayOfRValue* a = arrayArg(args, 1);
  if (!a) return;
  if (a->length < 16) {
    Runtime_FatalError("Illegal array count");
    return;
  }
  prepareUniformWrite();
  // Only whole matrices are sent: 40 elements give count 2, and the last 8 are ignored.
  int32_t count = a->length / 16;
  std::vector<float> v(size_t(count) * 16);
  for (size_t i = 0; i < v.size(); ++i) v[i] = a->elements ? float(RValue_ToReal(&a->elements[i])) : 0.0f;
  NativeShader_SetMatrixValues(RValue_ArgInt32(args, 0), count, v.data());
}

BI(F_ShaderIsCompiled) {
  real(result, 0);
  int32_t i;
  if (!validShaderArg(args, 0, &i)) return;
  real(result, Shader_Get(i)->hasError ? 0 : 1);
}

BI(F_ShadersAreSupported) {
  real(result, Gfx_ShadersSupported() ? 1 : 0);
}

BI(F_TextureSetStage) {
  real(result, 0);
  VertexBatch_Flush();
  bool usable;
  DeviceTexture* t = textureOf(args[1], &usable);
  // An unusable value leaves the stage as it was, whereas "no texture" is usable and passes null
  // on to the stage.
  if (!usable) return;
  DeviceTexture_SetStage(RValue_ArgInt32(args, 0), t);
}

BI(F_TextureGetTexelWidth) {
  bool usable;
  DeviceTexture* t = textureOf(args[0], &usable);
  // No need to test usable, as an unusable value also returns null. A width of 256 gives
  // 0.00390625; without a texture the result is 1, which also avoids dividing by zero.
  real(result, (t && t->width > 0) ? 1.0 / t->width : 1.0);
}

BI(F_TextureGetTexelHeight) {
  bool usable;
  DeviceTexture* t = textureOf(args[0], &usable);
  real(result, (t && t->height > 0) ? 1.0 / t->height : 1.0);
}

// The number is the argument count; -1 marks the two setters that take a varying count and read
// argc.
const BuiltinRow kShaderRows[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};
// Adding or removing a row means changing this number too.
static_assert(sizeof kShaderRows / sizeof kShaderRows[0] == 17);

}  // namespace

DeviceTexture* Gfx_TextureFromValue(const RValue& v, bool* usable) {
  return textureOf(v, usable);
}

void Shader_RegisterBuiltins() {
  Builtin_AddRows(kShaderRows);
}

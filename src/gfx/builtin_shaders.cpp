/*
 * Holds the GLSL text of the built-in shaders, glued together at compile time from a shared vertex
 * or pixel head and a short main. A vertex shader transforms the position, passes the colour on
 * and computes a fog factor; the pixel shader multiplies in the texture if it has one and hands
 * the result to finish for the alpha test and fog. The uniform blocks mirror, byte for byte, the
 * buffers that device_state.cpp fills, so a layout change has to be made on both sides.
 * BuiltinPixelShaderSource then picks which parts of finish get compiled.
 */
#include "gfx/builtin_shaders.h"

// Fog is linear in view-space z and leaves here unclamped, because finish clamps it per pixel
// after interpolation. With fog from 100 to 300, rcpfogrange is 0.005 and a vertex at z 150 gives
// 0.25.
#define VX_VS_HEAD                                                                         \
  "#version 450 core\n"                                                                    \
  "out gl_PerVertex { vec4 gl_Position; };\n"                                              \
  "layout(std140, binding = 0) uniform ModelViewProjectionConstantBuffer {\n"              \
  "  mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };\n"                        \
  "layout(std140, binding = 1) uniform MaterialConstantBuffer {\n"                         \
  "  int lightingenable; int fogenable; float fogstart; float rcpfogrange; };\n"           \
  "float fogFactor(vec4 p) {\n"                                                            \
  "  return fogenable != 0 ? ((worldviewmat * p).z - fogstart) * rcpfogrange : 0.0; }\n"

// Matrices are stored as rows for row vectors; GLSL reads each stored row as a column, so
// M * p here is the row vector p times the stored matrix.
const char* const kBuiltinColourVS =
    VX_VS_HEAD
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "layout(location = 1) out float v_Fog;\n"
    "void main() {\n"
    "  vec4 p = vec4(in_Position, 1.0);\n"
    "  gl_Position = worldviewprojmat * p;\n"
    "  v_Colour = in_Colour;\n"
    "  v_Fog = fogFactor(p);\n"
    "}\n";

// The fog factor travels as the z of v_TexFog, where the textured pixel shader looks for it, so
// this output does not fit the colour pixel shader, which reads a lone float at location 1.
// Location 2 is skipped because the 3-D shaders use it for the normal; the other inputs keep the
// same locations throughout.
const char* const kBuiltinTexturedVS =
    VX_VS_HEAD
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 3) in vec2 in_TexCoord;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "layout(location = 1) out vec3 v_TexFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(in_Position, 1.0);\n"
    "  gl_Position = worldviewprojmat * p;\n"
    "  v_Colour = in_Colour;\n"
    "  v_TexFog = vec3(in_TexCoord, fogFactor(p));\n"
    "}\n";

// The normal is read but scaled by zero, so for finite normals the vertex colour comes through
// unchanged, whatever lightingenable says.
const char* const kBuiltinUnlit3DVS =
    VX_VS_HEAD
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 2) in vec3 in_Normal;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 3) in vec2 in_TexCoord;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "layout(location = 1) out vec3 v_TexFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(in_Position, 1.0);\n"
    "  gl_Position = worldviewprojmat * p;\n"
    "  v_Colour = in_Colour + vec4(in_Normal * 0.0, 0.0);\n"
    "  v_TexFog = vec3(in_TexCoord, fogFactor(p));\n"
    "}\n";

// Directional vectors point the way the light travels, hence the minus: light (0, 0, 1) on normal
// (0, 0, -1) gives 1. The loop runs over all sixteen entries, so unused ones need a zero colour to
// add nothing. A vertex exactly at a point light takes a zero direction instead of dividing by
// zero, and one at a distance equal to the range is already unlit. Ambient is added after the
// vertex colour is multiplied in, so it is not tinted by it; alpha stays the vertex's own.
const char* const kBuiltinLit3DVS =
    VX_VS_HEAD
    "struct Light { vec3 posdir; float range; vec4 diffusecol; };\n"
    "layout(std140, binding = 2) uniform LightingConstantBuffer {\n"
    "  vec4 ambientcol; Light m_dirlights[8]; Light m_pointlights[8]; };\n"
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 2) in vec3 in_Normal;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 3) in vec2 in_TexCoord;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "layout(location = 1) out vec3 v_TexFog;\n"
    "void main() {\n"
    "  vec4 p = vec4(in_Position, 1.0);\n"
    "  gl_Position = worldviewprojmat * p;\n"
    "  vec4 c = in_Colour;\n"
    "  if (lightingenable != 0) {\n"
    "    vec3 N = normalize(mat3(worldmat) * in_Normal);\n"
    "    vec3 P = (worldmat * p).xyz;\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "      sum += max(0.0, -dot(N, m_dirlights[i].posdir)) * m_dirlights[i].diffusecol.rgb;\n"
    "      vec3 d = P - m_pointlights[i].posdir;\n"
    "      float len = length(d);\n"
    "      vec3 L = len > 0.0 ? d / len : vec3(0.0);\n"
    "      float s = len < m_pointlights[i].range ? 1.0 : 0.0;\n"
    "      sum += s * max(0.0, -dot(N, L)) * m_pointlights[i].diffusecol.rgb;\n"
    "    }\n"
    "    c.rgb = min(sum * c.rgb + ambientcol.rgb, vec3(1.0));\n"
    "  }\n"
    "  v_Colour = c;\n"
    "  v_TexFog = vec3(in_TexCoord, fogFactor(p));\n"
    "}\n";

// The #ifdef lines are part of the string, so the GLSL compiler resolves them, not the C++ one.
// The alpha test discards on equality too: with a reference of 128 / 255, alpha 128 fails and 129
// passes. Fog blends only rgb, so alpha reaches the render target unfogged.
#define VX_PS_HEAD                                                                          \
  "#version 450 core\n"                                                                     \
  "layout(std140, binding = 8) uniform MaterialConstantBuffer {\n"                          \
  "  int fogenable; float fogcol_r; float fogcol_g; float fogcol_b;\n"                      \
  "  int alphatestenable; float alpharef; vec2 pad; };\n"                                   \
  "layout(location = 0) out vec4 o_Colour;\n"                                               \
  "vec4 finish(vec4 c, float f) {\n"                                                        \
  "#ifdef VX_ALPHA_TEST\n"                                                                  \
  "  if (alphatestenable != 0 && c.a <= alpharef) discard;\n"                               \
  "#endif\n"                                                                                \
  "#ifdef VX_FOG\n"                                                                         \
  "  if (fogenable != 0) c.rgb = c.rgb + clamp(f, 0.0, 1.0) * (vec3(fogcol_r, fogcol_g, fogcol_b) - c.rgb);\n" \
  "#endif\n"                                                                                \
  "  return c; }\n"

// The pixel constants put a float3 right after an int, which std140 cannot express as a vec3:
// the three channels are separate floats at the same offsets.
const char* const kBuiltinColourPS =
    VX_PS_HEAD
    "layout(location = 0) in vec4 v_Colour;\n"
    "layout(location = 1) in float v_Fog;\n"
    "void main() { o_Colour = finish(v_Colour, v_Fog); }\n";

// The product of texel and vertex colour goes into finish, so the alpha test judges both together:
// 0.5 from each gives 0.25.
const char* const kBuiltinTexturedPS =
    VX_PS_HEAD
    "layout(binding = 0) uniform sampler2D simpleTexture;\n"
    "layout(location = 0) in vec4 v_Colour;\n"
    "layout(location = 1) in vec3 v_TexFog;\n"
    "void main() { o_Colour = finish(texture(simpleTexture, v_TexFog.xy) * v_Colour, v_TexFog.z); }\n";

// The uniform switches still count for whatever is compiled in; a part left out cannot be turned
// on by constants.
std::string BuiltinPixelShaderSource(const char* source, bool fog, bool alphaTest) {
  std::string out(source);
  // GLSL wants #version ahead of everything but comments and white space, so the defines go after
  // the first newline, which still puts them before the #ifdefs they control.
  const size_t afterVersion = out.find('\n') + 1;
  std::string defines;
  if (fog) defines += "#define VX_FOG 1\n";
  if (alphaTest) defines += "#define VX_ALPHA_TEST 1\n";
  out.insert(afterVersion, defines);
  return out;
}

/*
 * Loads shaders from the game data, turns their compiled blobs into device programs and tracks
 * which one drawing uses. Shader_LoadChunk makes an asset per record, and buildProgram has
 * NativeShader_Create parse both blobs, build lookup tables and create device objects. A shader is
 * pending first and becomes current in Shader_Apply, which flushes the vertex batch before the
 * switch. Uniform writes go to a memory shadow of each constant buffer, and NativeShader_Bind
 * uploads the changed ones. Assets and programs live in separate lists, so device objects can be
 * released and rebuilt while the assets stay loaded.
 */
#include "gfx/shader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/runtime_error.h"
#include "gfx/device_state.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "world/game_wad.h"

namespace {

// What readBlob takes from one stage's blob. Names and code are copied, so nothing here points
// back into the blob.
struct Reflection {
  uint32_t kind = 0;
  struct Buffer {
    std::string name;
    uint32_t reg, size;
  };
  struct Variable {
    std::string name;
    // Here buffer is an index into this stage's own buffer list, not a register; buildTables turns
    // it into an index into the merged list.
    uint32_t buffer, offset, size, type, columns, rows, elements;
  };
  struct Sampler {
    std::string name;
    uint32_t reg;
  };
  struct Input {
    std::string semantic;
    uint32_t index;
  };
  std::vector<Buffer> buffers;
  std::vector<Variable> variables;
  std::vector<Sampler> samplers;
  std::vector<Input> inputs;
  std::string code;
};

struct ConstantBuffer {
  uint32_t reg;
  int32_t size;
  int32_t stage;
  // Holds the current values for the whole device buffer and outlives it, so a recreated buffer
  // can be filled again.
  std::vector<uint8_t> shadow;
  GpuBuffer* buffer = nullptr;
  // Starts true so that the first bind uploads the zero-filled shadow.
  bool dirty = true;
};

struct Uniform {
  std::string name;
  // Index into NativeShader::buffers, where vertex buffers come before pixel buffers.
  int32_t buffer;
  uint32_t offset, size, type, columns, rows, elements;
};

}  // namespace

struct NativeShader {
  GpuVertexShader* vs = nullptr;
  GpuPixelShader* ps = nullptr;
  Reflection vertex, pixel;
  std::vector<ConstantBuffer> buffers;
  struct SamplerEntry {
    std::string name;
    int32_t reg, stage;
  };
  std::vector<SamplerEntry> samplers;
  std::vector<Uniform> uniforms;
  struct SignatureItem {
    int32_t usage;
    uint32_t index;
  };
  std::vector<SignatureItem> signature;
  // Keyed by vertex format word. A null layout is a remembered failure, not an empty slot.
  std::vector<std::pair<uint32_t, GpuInputLayout*>> layouts;
  int32_t lastHit = -1;
};

namespace {

// The unique_ptr keeps each object at a fixed address while the vectors grow; g_pending, g_current
// and ShaderAsset::native rely on that.
std::vector<std::unique_ptr<ShaderAsset>> g_shaders;
std::vector<std::unique_ptr<NativeShader>> g_native;
ShaderAsset* g_pending = nullptr;
ShaderAsset* g_current = nullptr;
// True while g_pending differs from g_current and Shader_Apply has not run yet.
bool g_changed = false;

// Indexed by usage number. Entries 1 to 12 must keep the order of kNames in usageOf, or layouts
// would be built with the wrong semantic.
const char* const kUsageNames[] = {"INVALID",  "POSITION", "COLOR",      "NORMAL",    "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                   "TESSFACTOR", "POSITIONT", "FOG", "DEPTH", "SAMPLE"};

int32_t usageOf(const std::string& semantic) {
  static const char* const kNames[] = {"POSITION", "COLOR",      "NORMAL",    "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                       "PSIZE",    "TANGENT",    "BINORMAL",  "TESSFACTOR", "POSITIONT", "FOG"};
  for (int i = 0; i < 12; ++i)
    if (strcasecmp(semantic.c_str(), kNames[i]) == 0) return i + 1;
  // An unknown semantic is treated as usage 4, TEXCOORD.
  return 4;
}

// The device's limit for one constant buffer: 4096 registers of 16 bytes.
constexpr uint32_t kMaxConstantBufferBytes = 4096 * 16;

// What one chunk load may still keep for its programs (shadows and code copies); a load starts
// it from the chunk's own length, so shaders that share tables cannot multiply what they cost.
uint64_t g_loadBudget = UINT64_MAX;

uint64_t loadBudgetFor(uint32_t chunkLength) {
  // A chunk of 1000 bytes may keep 65536 + 64000 = 129536 bytes, so even a tiny chunk has room for
  // one full-size constant buffer.
  return uint64_t(kMaxConstantBufferBytes) + 64 * uint64_t(chunkLength);
}

// A variable is one to four columns by one to four rows, times its elements, and its size holds
// at least that many 4-byte values.
bool shapeFits(const Reflection::Variable& v) {
  if (v.columns < 1 || v.columns > 4 || v.rows < 1 || v.rows > 4) return false;
  // Zero elements means the variable is not an array and counts as one: a 4 by 4 variable then
  // needs 64 bytes, and 128 with two elements.
  const uint64_t elements = v.elements ? v.elements : 1;
  return elements * v.columns * v.rows * 4 <= v.size;
}

// Reads a blob with every offset checked against its size; false for a malformed one.
bool readBlob(const uint8_t* b, uint32_t size, Reflection* out) {
  // The header is 13 words of 4 bytes, 52 in all.
  if (!b || size < 52) return false;
  auto word = [&](uint32_t at, uint32_t* v) {
    // The sum is done in 64 bits: in 32 bits an offset of 0xFFFFFFFE would wrap to 2 and pass the
    // check.
    if (uint64_t(at) + 4 > size) return false;
    std::memcpy(v, b + at, 4);
    return true;
  };
  auto text = [&](uint32_t at, std::string* s) {
    if (at >= size) return false;
    // A string must end with a zero byte inside the blob; one that runs to the end is refused.
    const void* end = std::memchr(b + at, 0, size - at);
    if (!end) return false;
    s->assign(reinterpret_cast<const char*>(b + at), static_cast<const uint8_t*>(end) - (b + at));
    return true;
  };
  uint32_t h[13];
  for (uint32_t i = 0; i < 13; ++i)
    if (!word(i * 4, &h[i])) return false;
  out->kind = h[0];
  auto tableOk = [&](uint32_t off, uint32_t count, uint32_t entry) {
    // An empty table may carry any offset. For others the whole table must fit, which also limits
    // the loops below to entries the blob can really hold.
    return count == 0 || (off != 0 && uint64_t(off) + uint64_t(count) * entry <= size);
  };
  // Header words 1, 2, 3 and 5 are the entry counts of buffers, variables, samplers and inputs;
  // words 7, 8, 9 and 11 are the matching offsets.
  if (!tableOk(h[7], h[1], 20) || !tableOk(h[8], h[2], 32) || !tableOk(h[9], h[3], 12) || !tableOk(h[11], h[5], 20))
    return false;
  // Word 12 is the offset of the code and word 6 its length.
  if (uint64_t(h[12]) + h[6] > size) return false;
  for (uint32_t i = 0; i < h[1]; ++i) {
    Reflection::Buffer x;
    uint32_t name, unused;
    if (!word(h[7] + i * 20, &name) || !text(name, &x.name) || !word(h[7] + i * 20 + 4, &x.reg) ||
        !word(h[7] + i * 20 + 8, &unused) || !word(h[7] + i * 20 + 16, &x.size))
      return false;
    if (x.size > kMaxConstantBufferBytes) return false;
    out->buffers.push_back(x);
  }
  for (uint32_t i = 0; i < h[2]; ++i) {
    Reflection::Variable v;
    uint32_t at = h[8] + i * 32, name;
    if (!word(at, &name) || !text(name, &v.name)) return false;
    uint32_t* f[7] = {&v.buffer, &v.offset, &v.size, &v.type, &v.columns, &v.rows, &v.elements};
    for (uint32_t k = 0; k < 7; ++k)
      if (!word(at + 4 + 4 * k, f[k])) return false;
    if (!shapeFits(v)) return false;
    out->variables.push_back(v);
  }
  for (uint32_t i = 0; i < h[3]; ++i) {
    Reflection::Sampler s;
    uint32_t name;
    if (!word(h[9] + i * 12, &name) || !text(name, &s.name) || !word(h[9] + i * 12 + 4, &s.reg)) return false;
    out->samplers.push_back(s);
  }
  for (uint32_t i = 0; i < h[5]; ++i) {
    Reflection::Input in;
    uint32_t name;
    if (!word(h[11] + i * 20, &name) || !text(name, &in.semantic) || !word(h[11] + i * 20 + 4, &in.index))
      return false;
    out->inputs.push_back(in);
  }
  // The code is kept because NativeShader_CreateAll builds the device shaders from it again.
  out->code.assign(reinterpret_cast<const char*>(b + h[12]), h[6]);
  return true;
}

// Drops only device objects. Tables, code and shadows stay for a later createObjects, while the
// layout cache is emptied because its entries were just released.
void releaseObjects(NativeShader* n) {
  Gpu_SafeRelease(n->vs);
  Gpu_SafeRelease(n->ps);
  for (auto& c : n->buffers) Gpu_SafeRelease(c.buffer);
  for (auto& l : n->layouts) Gpu_SafeRelease(l.second);
  n->layouts.clear();
  n->lastHit = -1;
}

// Device objects and the tables built from the reflections; -1 / -2 when a stage fails.
int32_t createObjects(NativeShader* n) {
  // No device counts as success: the tables are ready, and NativeShader_CreateAll can make the
  // objects later.
  if (!GR_D3D_Device) return 0;
  if (GfxFailed(GR_D3D_Device->CreateVertexShader(n->vertex.code.data(), n->vertex.code.size(), &n->vs))) {
    DebugConsole->WriteFormatted("%s\n", GR_D3D_Device->LastShaderLog());
    return -1;
  }
  if (GfxFailed(GR_D3D_Device->CreatePixelShader(n->pixel.code.data(), n->pixel.code.size(), &n->ps))) {
    DebugConsole->WriteFormatted("%s\n", GR_D3D_Device->LastShaderLog());
    Gpu_SafeRelease(n->vs);
    return -2;
  }
  for (auto& c : n->buffers) {
    GpuBufferDesc d;
    d.byteWidth = uint32_t(c.shadow.size());
    d.bindFlags = GPU_BIND_CONSTANT_BUFFER;
    GFX_CHECK(GR_D3D_Device->CreateBuffer(d, nullptr, &c.buffer), "GR_D3D_Device->CreateBuffer");
    // The new buffer was created without data, so the shadow has to be uploaded even if it did not
    // change.
    c.dirty = true;
  }
  return 0;
}

// Merges the tables of both stages with the vertex stage first. A search by name therefore finds
// the vertex entry when both stages use the same name.
void buildTables(NativeShader* n) {
  n->buffers.clear();
  for (int stage = 0; stage < 2; ++stage)
    for (const auto& b : (stage ? n->pixel : n->vertex).buffers)
      // The shadow covers the whole device buffer, which is never empty.
      n->buffers.push_back(
          {b.reg, int32_t(b.size), stage, std::vector<uint8_t>(std::max<uint32_t>(b.size, 16), 0), nullptr, true});
  n->samplers.clear();
  for (int stage = 0; stage < 2; ++stage)
    for (const auto& s : (stage ? n->pixel : n->vertex).samplers) n->samplers.push_back({s.name, int32_t(s.reg), stage});
  n->uniforms.clear();
  int32_t vertexBuffers = int32_t(n->vertex.buffers.size());
  for (int stage = 0; stage < 2; ++stage)
    for (const auto& v : (stage ? n->pixel : n->vertex).variables) {
      // Pixel variables shift past the vertex buffers: with two vertex buffers, a pixel variable
      // naming buffer 1 refers to merged entry 3.
      int32_t idx = int32_t(v.buffer) + (stage ? vertexBuffers : 0);
      if (idx < 0 || size_t(idx) >= n->buffers.size()) continue;
      // A variable outside its buffer is dropped like one naming no buffer.
      if (uint64_t(v.offset) + v.size > uint64_t(n->buffers[size_t(idx)].size)) continue;
      n->uniforms.push_back({v.name, idx, v.offset, v.size, v.type, v.columns, v.rows, v.elements});
    }
  n->signature.clear();
  for (const auto& in : n->vertex.inputs) n->signature.push_back({usageOf(in.semantic), in.index});
}

NativeShader* currentNative() {
  return g_current ? g_current->native : nullptr;
}

// Fills the uniforms whose indices buildProgram looked up; an index of -1 means the shader does
// not have that uniform. Values are a snapshot taken when the shader is applied.
void applyBuiltinUniforms(ShaderAsset* s) {
  float m[5][16];
  Gfx_GetMatrix(0, m[0]);
  Gfx_GetMatrix(1, m[1]);
  Gfx_GetMatrix(2, m[2]);
  Gfx_GetMatrix(3, m[3]);
  Gfx_GetMatrix(4, m[4]);
  // Five matrices of 16 floats go out as one block of 320 bytes.
  if (s->uMatrices >= 0) NativeShader_WriteUniform(s->native, s->uMatrices, m, sizeof m);
  const DeviceStateBlock& b = g_DeviceState;
  if (s->uAmbient >= 0) NativeShader_WriteUniform(s->native, s->uAmbient, b.ambient, 16);
  float dir[8][4] = {}, pos[8][4] = {}, col[8][4] = {};
  for (int i = 0; i < 8; ++i) {
    const DeviceLight& l = b.lights[i];
    float on = l.enabled ? 1.0f : 0.0f;
    // Kind 0 fills the direction array and other kinds fill position and range. The array not used
    // for a light stays zero at its index.
    if (l.kind == 0) dir[i][0] = l.vector[0], dir[i][1] = l.vector[1], dir[i][2] = l.vector[2];
    else pos[i][0] = l.vector[0], pos[i][1] = l.vector[1], pos[i][2] = l.vector[2], pos[i][3] = l.range;
    // A disabled light keeps its index but gets colour zero in all four channels.
    for (int k = 0; k < 4; ++k) col[i][k] = l.colour[k] * on;
  }
  if (s->uLightsDirection >= 0) NativeShader_WriteUniform(s->native, s->uLightsDirection, dir, sizeof dir);
  if (s->uLightsColour >= 0) NativeShader_WriteUniform(s->native, s->uLightsColour, col, sizeof col);
  if (s->uLightsPosRange >= 0) NativeShader_WriteUniform(s->native, s->uLightsPosRange, pos, sizeof pos);
  int32_t lit = b.v.lighting ? 1 : 0;
  if (s->uLightingEnabled >= 0) NativeShader_WriteUniform(s->native, s->uLightingEnabled, &lit, 4);
}

// Two blobs are compiled code; a single one is read as error text for its stage. Returning false
// without setting hasError leaves the message to Shader_LoadChunk.
bool buildProgram(ShaderAsset* s) {
  if (s->vertexBlob && s->pixelBlob) {
    int32_t r = NativeShader_Create(s->vertexBlob, s->vertexBlobSize, s->pixelBlob, s->pixelBlobSize);
    // This result covers a malformed vertex blob as well as one the device refuses; -2 does the
    // same for the pixel stage.
    if (r == -1) {
      s->errorText = "Vertex shader not compatible with this device", s->hasError = true, s->failedStage = 0;
      return false;
    }
    if (r == -2) {
      s->errorText = "Pixel shader not compatible with this device", s->hasError = true, s->failedStage = 1;
      return false;
    }
    // Reached with -3, when the load budget is used up.
    if (r < 0) return false;
    s->nativeIndex = r;
    // Must be set before the lookups below, which return -1 for a shader without a native program.
    s->native = g_native[size_t(r)].get();
    s->baseTextureStage = NativeShader_FindSampler(s, "ad_BaseTexture");
    s->uMatrices = NativeShader_FindUniform(s, "ad_Matrices");
    s->uLightsDirection = NativeShader_FindUniform(s, "ad_Lights_Direction");
    s->uLightsPosRange = NativeShader_FindUniform(s, "ad_Lights_PosRange");
    s->uLightsColour = NativeShader_FindUniform(s, "ad_Lights_Colour");
    s->uAmbient = NativeShader_FindUniform(s, "ad_AmbientColour");
    s->uLightingEnabled = NativeShader_FindUniform(s, "ad_LightingEnabled");
    return true;
  }
  const uint8_t* text = s->vertexBlob ? s->vertexBlob : s->pixelBlob;
  uint32_t size = s->vertexBlob ? s->vertexBlobSize : s->pixelBlobSize;
  if (text) {
    // Without a zero byte, the text takes the whole size given.
    const void* end = std::memchr(text, 0, size);
    s->errorText.assign(reinterpret_cast<const char*>(text),
                        end ? static_cast<const uint8_t*>(end) - text : size);
    s->hasError = true;
    s->failedStage = s->vertexBlob ? 0 : 1;
  }
  return false;
}

}  // namespace

extern bool (*g_ShaderPageRectCheck)(const void*);
void Shader_SetPageRectCheck(bool (*isPageRect)(const void*)) {
  g_ShaderPageRectCheck = isPageRect;
}

// ---- table ----

void Shader_FreeAll() {
  // Both pointers refer to assets in g_shaders, so they are cleared before the list destroys them.
  if (g_current || g_pending) {
    g_pending = g_current = nullptr;
    BaseTextureStage = 0;
  }
  g_changed = false;
  g_shaders.clear();
}

bool Shader_LoadChunk(uint32_t body, uint32_t length) {
  Shader_FreeAll();
  // The budget holds for this load only; the destructor lifts the limit again when the function is
  // left.
  struct BudgetScope {
    explicit BudgetScope(uint64_t b) { g_loadBudget = b; }
    ~BudgetScope() { g_loadBudget = UINT64_MAX; }
  } budget(loadBudgetFor(length));
  GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "shader list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t e = w.U32(body + 4 + 4ull * i);
    // A zero offset is an empty slot and takes no index: a list of A, 0, B gives A index 0 and B
    // index 1.
    if (!e) continue;
    // The fixed part of a record is 44 bytes, ending with the attribute count; the attribute name
    // offsets follow it.
    w.need(e, 44);
    auto s = std::make_unique<ShaderAsset>();
    s->index = int32_t(g_shaders.size());
    s->name = w.Text(w.U32(e));
    if (!s->name) s->name = "";
    uint32_t kind = w.U32(e + 4);
    s->kind = int32_t(kind & 0x7FFFFFFFu);
    for (int k = 0; k < 6; ++k) s->targets[k] = w.U32(e + 8 + 4 * uint32_t(k));
    uint32_t vb = w.U32(e + 32), pb = w.U32(e + 36);
    // The blob pointer refers to the file's memory and is not a copy. The record gives no blob
    // length, so the size runs to the end of the file and is only an upper bound.
    if (vb) w.need(vb, 1), s->vertexBlob = w.base() + vb, s->vertexBlobSize = uint32_t(w.size() - vb);
    if (pb) w.need(pb, 1), s->pixelBlob = w.base() + pb, s->pixelBlobSize = uint32_t(w.size() - pb);
    uint32_t count = w.U32(e + 40);
    if (uint64_t(count) * 4 > w.size()) w.Fail(e + 40, "attribute count larger than the file");
    w.need(e + 44, uint64_t(count) * 4);
    for (uint32_t k = 0; k < count; ++k) s->attributes.push_back(w.Text(w.U32(e + 44 + 4 * k)));
    ShaderAsset* rec = s.get();
    g_shaders.push_back(std::move(s));
    // A shader that fails stays in the list, so the indices of later ones do not shift. Its error
    // is raised when it is applied.
    if (!buildProgram(rec) && !rec->hasError) {
      DebugConsole->WriteFormatted("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   rec->name);
      rec->errorText = "Invalid shader";
      rec->hasError = true;
    }
  }
  return true;
}

int32_t Shader_Count() {
  return int32_t(g_shaders.size());
}
ShaderAsset* Shader_Get(int32_t i) {
  return (i >= 0 && size_t(i) < g_shaders.size()) ? g_shaders[size_t(i)].get() : nullptr;
}
bool Shader_Exists(int32_t i) {
  return Shader_Get(i) != nullptr;
}
const char* Shader_GetName(int32_t i) {
  ShaderAsset* s = Shader_Get(i);
  return (s && s->name && *s->name) ? s->name : "<undefined>";
}
int32_t Shader_FindByName(const char* name) {
  if (!name) return -1;
  for (const auto& s : g_shaders)
    if (std::strcmp(s->name, name) == 0) return s->index;
  return -1;
}
ShaderAsset* Shader_Pending() {
  return g_pending;
}
ShaderAsset* Shader_Current() {
  return g_current;
}

// Selects by index, with -1 for no shader, and applies at once. An unknown index raises an error
// and leaves the selection as it was.
void Shader_SetPending(int32_t index) {
  ShaderAsset* s = nullptr;
  if (index != -1) {
    s = Shader_Get(index);
    if (!s) {
      Runtime_FatalError("Illegal shader handle");
      return;
    }
  }
  if (s != g_pending) {
    g_pending = s;
    g_changed = s != g_current;
  }
  // Also completes a change that Shader_SetCurrentForDraw left waiting, even if the pending shader
  // is the same.
  if (g_changed) Shader_Apply();
}

// Only notes the change. Going from A to B and back to A before Shader_Apply clears g_changed, so
// no flush is needed.
void Shader_SetCurrentForDraw(ShaderAsset* s) {
  if (s == g_pending) return;
  g_pending = s;
  g_changed = s != g_current;
}

void Shader_Apply() {
  // Vertices already queued belong to the old shader, so they must go out before g_current
  // changes.
  VertexBatch_Flush();
  g_current = g_pending;
  g_changed = false;
  if (g_current && g_current->hasError) NativeShader_ReportError(g_current);
  if (!g_current) {
    BaseTextureStage = 0;
    return;
  }
  // Moves the base texture to the register the shader gave its sampler; without a shader it is
  // stage 0.
  BaseTextureStage = g_current->baseTextureStage;
  if (g_current->native) applyBuiltinUniforms(g_current);
}

void Shader_SetCurrent(ShaderAsset* s) {
  Shader_SetCurrentForDraw(s);
  if (g_changed) Shader_Apply();
}

// ---- native programs ----

int32_t NativeShader_Create(const uint8_t* vb, uint32_t vsize, const uint8_t* pb, uint32_t psize) {
  auto n = std::make_unique<NativeShader>();
  if (!readBlob(vb, vsize, &n->vertex)) return -1;
  if (!readBlob(pb, psize, &n->pixel)) return -2;
  // Counts the code and the shadows, with the same 16-byte minimum as buildTables, before the
  // shadows are allocated.
  uint64_t cost = n->vertex.code.size() + n->pixel.code.size();
  for (const Reflection* r : {&n->vertex, &n->pixel})
    for (const auto& b : r->buffers) cost += std::max<uint32_t>(b.size, 16);
  if (cost > g_loadBudget) return -3;
  g_loadBudget -= cost;
  buildTables(n.get());
  int32_t r = createObjects(n.get());
  if (r < 0) {
    releaseObjects(n.get());
    return r;
  }
  g_native.push_back(std::move(n));
  // The index stays good because programs are only appended until NativeShader_FreeAll clears the
  // list.
  return int32_t(g_native.size() - 1);
}

NativeShader* NativeShader_Get(int32_t i) {
  return (i >= 0 && size_t(i) < g_native.size()) ? g_native[size_t(i)].get() : nullptr;
}

int32_t NativeShader_FindUniform(const ShaderAsset* s, const char* name) {
  if (!s || !name || !s->native) return -1;
  for (size_t i = 0; i < s->native->uniforms.size(); ++i) {
    const std::string& u = s->native->uniforms[i].name;
    // A uniform stored with one leading underscore also matches the plain name: _tint is found as
    // tint.
    if (u == name || (u.size() > 1 && u[0] == '_' && u.compare(1, std::string::npos, name) == 0)) return int32_t(i);
  }
  return -1;
}

int32_t NativeShader_FindSampler(const ShaderAsset* s, const char* name) {
  if (!s || !name || !s->native) return -1;
  // A name with the nine-character prefix matches without it, so sampler__mask is found as mask.
  // The result is the register, not a position in the table.
  for (const auto& sm : s->native->samplers)
    if (sm.name == name || (sm.name.rfind("sampler__", 0) == 0 && sm.name.compare(9, std::string::npos, name) == 0))
      return sm.reg;
  return -1;
}

// Copies values into the shadow and marks the buffer dirty; the device sees them at the next
// NativeShader_Bind. The three branches handle padded arrays, transposed matrices and plain data.
void NativeShader_WriteUniform(NativeShader* n, int32_t index, const void* data, int32_t bytes) {
  if (!n || index < 0 || size_t(index) >= n->uniforms.size() || bytes <= 0) return;
  const Uniform& u = n->uniforms[size_t(index)];
  if (u.size == 0) return;
  ConstantBuffer& cb = n->buffers[size_t(u.buffer)];
  uint8_t* at = cb.shadow.data() + u.offset;
  const auto* src = static_cast<const uint8_t*>(data);
  uint32_t c = u.columns, s = u.size;
  // Array elements narrower than four columns each start on a 16-byte boundary, while the caller's
  // data is tightly packed, so they are copied one by one.
  if (c != 4 && u.elements != 0 && u.rows == 1 && c > 0) {
    uint32_t k = uint32_t(bytes) / (c * 4);
    if (k == 0) {
      ReleaseConsole->WriteFormatted("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    // The last element needs no padding: three elements of two columns need 48 + 8 - 16 = 40
    // bytes, and a fourth would need 56.
    if (int64_t(s) < int64_t(k) * 16 + c * 4 - 16) {
      ReleaseConsole->WriteFormatted("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    for (uint32_t i = 0; i < k; ++i) std::memcpy(at + 16 * i, src + i * c * 4, c * 4);
    // Bytes left over after the whole elements fill the start of the next element, as far as the
    // uniform reaches.
    uint32_t rest = uint32_t(bytes) - k * c * 4;
    if (rest && 16 * k < s) std::memcpy(at + 16 * k, src + k * c * 4, rest < s - 16 * k ? rest : s - 16 * k);
  } else if (g_current && g_current->kind == 1 && c == 4 && u.rows == 4 && u.type == 5) {
    // Only whole matrices of 64 bytes are written, and no more than the uniform holds; a partial
    // one at the end is ignored.
    uint32_t count = uint32_t(bytes) / 64;
    if (count > s / 64) count = s / 64;
    for (uint32_t m = 0; m < count; ++m) {
      float in[16], out[16];
      std::memcpy(in, src + m * 64, 64);
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[j * 4 + i] = in[i * 4 + j];
      std::memcpy(at + m * 64, out, 64);
    }
  } else {
    // Extra bytes are cut off silently here, unlike in the padded array case.
    std::memcpy(at, src, uint32_t(bytes) < s ? uint32_t(bytes) : s);
  }
  cb.dirty = true;
}

const uint8_t* NativeShader_UniformShadow(NativeShader* n, int32_t index) {
  if (!n || index < 0 || size_t(index) >= n->uniforms.size()) return nullptr;
  const Uniform& u = n->uniforms[size_t(index)];
  // Points at the stored form: narrow array elements are 16 bytes apart and matrices may be
  // transposed. Writing through another path would not mark the buffer dirty.
  return n->buffers[size_t(u.buffer)].shadow.data() + u.offset;
}

namespace {
// The setters below act on the applied shader, not a pending one. They return true when the index
// is valid, even if NativeShader_WriteUniform then refuses the data.
bool writable(int32_t uniform) {
  NativeShader* n = currentNative();
  return uniform >= 0 && n && size_t(uniform) < n->uniforms.size();
}
}  // namespace

bool NativeShader_SetIntValues(int32_t uniform, int32_t count, const double values[4]) {
  if (!writable(uniform)) return false;
  int32_t v[4] = {};
  // Going through 64 bits keeps the low 32 bits of a large value: 4294967297.0 becomes 1.
  for (int i = 0; i < 4 && i < count; ++i) v[i] = static_cast<int32_t>(static_cast<int64_t>(values[i]));
  // At most four values are written. A count of zero or less gives no bytes, which
  // NativeShader_WriteUniform ignores.
  NativeShader_WriteUniform(currentNative(), uniform, v, (count < 4 ? count : 4) * 4);
  return true;
}

bool NativeShader_SetFloatValues(int32_t uniform, int32_t count, const double values[4]) {
  if (!writable(uniform)) return false;
  float v[4] = {};
  for (int i = 0; i < 4 && i < count; ++i) v[i] = static_cast<float>(values[i]);
  NativeShader_WriteUniform(currentNative(), uniform, v, (count < 4 ? count : 4) * 4);
  return true;
}

bool NativeShader_SetFloats(int32_t uniform, int32_t count, const float* values) {
  if (!writable(uniform)) return false;
  NativeShader_WriteUniform(currentNative(), uniform, values, count * 4);
  return true;
}

bool NativeShader_SetInts(int32_t uniform, int32_t count, const int32_t* values) {
  if (!writable(uniform)) return false;
  NativeShader_WriteUniform(currentNative(), uniform, values, count * 4);
  return true;
}

bool NativeShader_SetMatrixValues(int32_t uniform, int32_t count, const float* m) {
  if (!writable(uniform)) return false;
  // The count is in matrices of 64 bytes, not in floats.
  NativeShader_WriteUniform(currentNative(), uniform, m, count * 64);
  return true;
}

void NativeShader_SetMatrices(ShaderAsset* s, const float* view, const float* projection, const float* world,
                              const float* worldView, const float* wvp) {
  if (!s || !s->native || s->uMatrices < 0) return;
  // Room for five matrices of 16 floats, the same 320-byte block that applyBuiltinUniforms writes.
  float m[80];
  std::memcpy(m, view, 64);
  std::memcpy(m + 16, projection, 64);
  std::memcpy(m + 32, world, 64);
  std::memcpy(m + 48, worldView, 64);
  std::memcpy(m + 64, wvp, 64);
  NativeShader_WriteUniform(s->native, s->uMatrices, m, sizeof m);
}

GpuVertexShader* NativeShader_VertexShader(NativeShader* n) {
  return n ? n->vs : nullptr;
}
GpuPixelShader* NativeShader_PixelShader(NativeShader* n) {
  return n ? n->ps : nullptr;
}

void NativeShader_Bind(NativeShader* n) {
  if (!n || !GR_D3D_Context) return;
  for (auto& c : n->buffers) {
    if (!c.buffer) continue;
    // The null box means the whole buffer is replaced, so the shadow must be as long as the
    // buffer; createObjects sizes one from the other.
    if (c.dirty) GR_D3D_Context->UpdateSubresource(c.buffer, nullptr, c.shadow.data()), c.dirty = false;
    // Binding happens even for a clean buffer, since another program may have used the same
    // register.
    if (c.stage == 0) GR_D3D_Context->VSSetConstantBuffers(c.reg, 1, &c.buffer);
    else GR_D3D_Context->PSSetConstantBuffers(c.reg, 1, &c.buffer);
  }
}

// Matches the vertex shader's inputs to a vertex format and caches the result per format. The last
// hit is tried first, because consecutive draws often share a format.
GpuInputLayout* NativeShader_InputLayoutForFormat(NativeShader* n, uint32_t word) {
  if (!n || !n->vs || !GR_D3D_Device) return nullptr;
  if (n->lastHit >= 0 && size_t(n->lastHit) < n->layouts.size() && n->layouts[size_t(n->lastHit)].first == word)
    return n->layouts[size_t(n->lastHit)].second;
  for (size_t i = 0; i < n->layouts.size(); ++i)
    if (n->layouts[i].first == word) {
      n->lastHit = int32_t(i);
      return n->layouts[i].second;
    }
  std::vector<GpuInputElement> elements;
  auto add = [&](int32_t usage, uint32_t index, GpuFormat f, uint32_t offset) {
    elements.push_back({kUsageNames[usage], index, f, offset});
  };
  bool known = true;
  for (const auto& item : n->signature) {
    int32_t u = item.usage;
    if (word & kUserFormatBit) {
      VertexFormatInfo info;
      if (!VertexBatch_LookupFormat(word, &info)) {
        known = false;
        break;
      }
      for (uint32_t k = 0; k < info.elementCount; ++k) {
        const GpuInputElement& e = info.elements[k];
        // User formats match on both usage and index. An input the format lacks gets no element.
        if (usageOf(e.semantic) == u && e.index == item.index) {
          add(u, item.index, e.format, e.offset);
          break;
        }
      }
    } else if (word == 16) {
      // The fixed formats ignore the semantic index, so TEXCOORD0 and TEXCOORD1 both read the same
      // coordinates.
      if (u == 1) add(u, item.index, GpuFormat::R32G32B32_FLOAT, 0);
      else if (u == 2) add(u, item.index, GpuFormat::R8G8B8A8_UNORM, 12);
    } else if (word == 24) {
      // Follows the 24-byte quad vertex: texture coordinates at 0, colour at 8, position at 12.
      if (u == 1) add(u, item.index, GpuFormat::R32G32B32_FLOAT, 12);
      else if (u == 2) add(u, item.index, GpuFormat::R8G8B8A8_UNORM, 8);
      else if (u == 4) add(u, item.index, GpuFormat::R32G32_FLOAT, 0);
    } else if (word == 36) {
      if (u == 1) add(u, item.index, GpuFormat::R32G32B32_FLOAT, 0);
      else if (u == 3) add(u, item.index, GpuFormat::R32G32B32_FLOAT, 12);
      else if (u == 2) add(u, item.index, GpuFormat::R8G8B8A8_UNORM, 24);
      else if (u == 4) add(u, item.index, GpuFormat::R32G32_FLOAT, 28);
    } else {
      known = false;
      break;
    }
  }
  GpuInputLayout* layout = nullptr;
  if (known && !elements.empty()) {
    if (GfxFailed(GR_D3D_Device->CreateInputLayout(elements.data(), uint32_t(elements.size()), n->vs, &layout)))
      DebugConsole->WriteFormatted(
          "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
  }
  // A failed layout is stored as null too, so a mismatch is logged once for the format and not at
  // each draw.
  n->layouts.emplace_back(word, layout);
  n->lastHit = int32_t(n->layouts.size() - 1);
  return layout;
}

void NativeShader_ReportError(const ShaderAsset* s) {
  if (!s || !s->hasError) return;
  // The report names the shader and its stage; the event that was running is put back after.
  struct ContextScope {
    // The destructor puts the saved context back on every way out, including an exception.
    EventContext saved = CurrentEventContext;
    ~ContextScope() { CurrentEventContext = saved; }
  } scope;
  CurrentEventContext.Name(EventContext::kShaderCompilation, CurrentEventContext.subKind,
                           CurrentEventContext.objectIndex);
  CurrentEventContext.fragmentStage = s->failedStage != 0;
  CurrentEventContext.shaderName = s->name;
  Runtime_FatalError(s->errorText.c_str());
}

void NativeShader_ReleaseAll() {
  for (auto& n : g_native) releaseObjects(n.get());
}

// Rebuilds device objects after NativeShader_ReleaseAll. A program that fails is left without
// objects but keeps its place, so stored indices still fit.
void NativeShader_CreateAll() {
  for (auto& n : g_native) {
    std::vector<std::vector<uint8_t>> kept;
    for (auto& c : n->buffers) kept.push_back(c.shadow);
    if (createObjects(n.get()) < 0) {
      releaseObjects(n.get());
      continue;
    }
    // Values written before the device went away are uploaded at the next bind.
    for (size_t i = 0; i < n->buffers.size() && i < kept.size(); ++i) n->buffers[i].shadow = kept[i];
  }
}

void NativeShader_FreeAll() {
  // The assets go first because they hold raw pointers to the programs destroyed below.
  Shader_FreeAll();
  NativeShader_ReleaseAll();
  g_native.clear();
}

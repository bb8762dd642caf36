/*
 * Gathers the vertices of successive draws in system memory and sends them to the device together.
 * VertexBatch_Alloc hands out room in the pending batch, ending that batch first when texture,
 * type, format or render state differ. VertexBatch_Flush copies the batch into a ring of dynamic
 * vertex buffers and calls drawVertices, which picks shaders and input layout from the format
 * word. The pending batch is one global, g_batch, so calls must come in drawing order.
 * VertexBatch_CreateBuiltinShaders has to run before built-in formats can be drawn, and
 * VertexBatch_EndFrame makes the ring reusable for the next frame.
 */
#include "gfx/vertex_batch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "gfx/builtin_shaders.h"
#include "gfx/device_state.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"

// The stage that the batch's texture, or that of a frozen buffer, is bound to just before its
// draw.
int32_t BaseTextureStage = 0;

namespace {

// Indexes the vertex shaders and the layout caches, so the order must match the source list in
// VertexBatch_CreateBuiltinShaders.
enum Pair { kColour, kTextured, kUnlit3D, kLit3D, kPairs };

// Input layouts made for user formats, searched by format word. lastHit is tried first because
// successive draws often share a format; -1 means no hit yet.
struct LayoutCache {
  int32_t lastHit = -1;
  std::vector<std::pair<uint32_t, GpuInputLayout*>> entries;
};

// The pixel shaders come from two sources (colour, textured), each in four forms: fog and alpha
// test compiled in or out (bit 0 fog, bit 1 alpha test), made at first use.
enum PixelSource { kColourPixels, kTexturedPixels, kPixelSources };

struct Builtins {
  GpuVertexShader* vs[kPairs] = {};
  GpuPixelShader* ps[kPixelSources][4] = {};
  GpuInputLayout* layout16 = nullptr;
  GpuInputLayout* layout24 = nullptr;
  GpuInputLayout* layout36 = nullptr;
  LayoutCache caches[kPairs];
  // 0 1 2 2 3 0 for every quad: the two triangles the quad emitters write, from four vertices.
  GpuBuffer* quadIndices = nullptr;
};

// Quads the index buffer holds (16-bit indices reach vertex 65535).
constexpr int32_t kIndexedQuads = 16384;

// The pending vertices and the ring they are sent through. A type of -1 means no batch is open;
// memory and capacity outlive a flush, so later batches reuse the allocation.
struct Batch {
  int32_t type = -1;
  DeviceTexture* texture = nullptr;
  uint32_t format = 0;
  int32_t stride = 0;
  int32_t count = 0;
  uint8_t* memory = nullptr;
  size_t size = 0;
  // Counted in vertices of the current stride, so it is worked out again from size whenever the
  // stride may have changed.
  int32_t capacity = 0;
  // Set for strips and fans, whose vertices would connect to those of the next draw if joined, and
  // after a flush. Either way the next VertexBatch_Alloc starts a new batch.
  bool stripPending = false;
  DeviceVertexBuffer* ring = nullptr;
  DeviceVertexBuffer* current = nullptr;
  // A ring buffer may be refilled from its start once its lastUsedFrame is below this number.
  uint64_t frame = 1;
  std::vector<uint8_t> fan;
};

Batch g_batch;
Builtins g_builtins;
VertexBatchCounters g_counters;
bool (*g_formatLookup)(uint32_t, VertexFormatInfo*) = nullptr;

// A built-in format word is also its vertex size: 12 bytes of position and 4 of colour make 16.
const GpuInputElement kLayout16[] = {{"POSITION", 0, GpuFormat::R32G32B32_FLOAT, 0},
                                     {"COLOR", 0, GpuFormat::R8G8B8A8_UNORM, 12}};
// The position comes last here, at byte 12, which is why positionOffset and writeQuads treat
// format 24 apart.
const GpuInputElement kLayout24[] = {{"TEXCOORD", 0, GpuFormat::R32G32_FLOAT, 0},
                                     {"COLOR", 0, GpuFormat::R8G8B8A8_UNORM, 8},
                                     {"POSITION", 0, GpuFormat::R32G32B32_FLOAT, 12}};
const GpuInputElement kLayout36[] = {{"POSITION", 0, GpuFormat::R32G32B32_FLOAT, 0},
                                     {"NORMAL", 0, GpuFormat::R32G32B32_FLOAT, 12},
                                     {"COLOR", 0, GpuFormat::R8G8B8A8_UNORM, 24},
                                     {"TEXCOORD", 0, GpuFormat::R32G32_FLOAT, 28}};

bool lookupFormat(uint32_t word, VertexFormatInfo* info) {
  return g_formatLookup && g_formatLookup(word, info);
}

// Where a vertex of the format keeps its position (three floats), or -1 when unknown.
int32_t positionOffset(uint32_t word) {
  if (word == 24) return 12;
  if (!(word & kUserFormatBit)) return 0;
  VertexFormatInfo info;
  if (!lookupFormat(word, &info) || !info.elements) return -1;
  for (uint32_t i = 0; i < info.elementCount; ++i)
    if (std::strcmp(info.elements[i].semantic, "POSITION") == 0 &&
        info.elements[i].format == GpuFormat::R32G32B32_FLOAT)
      return int32_t(info.elements[i].offset);
  return -1;
}

// A triangle whose corners lie on one line covers nothing, and some rasterisers drop the whole
// draw when one comes last; a fan turned into a list leaves such triangles out.
bool zeroArea(const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t at) {
  // With no known position the triangle is kept, since leaving out a visible one would be worse
  // than drawing an empty one.
  if (at < 0) return false;
  float p[3], q[3], r[3];
  std::memcpy(p, a + at, sizeof p);
  std::memcpy(q, b + at, sizeof q);
  std::memcpy(r, c + at, sizeof r);
  const float u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  // The cross product of two edges is zero in all three parts exactly when the corners lie on one
  // line. The test is exact, so very thin triangles stay.
  return u[1] * v[2] - u[2] * v[1] == 0 && u[2] * v[0] - u[0] * v[2] == 0 && u[0] * v[1] - u[1] * v[0] == 0;
}

// Each pair has its own cache because a layout is made against one vertex shader: the same format
// can be drawn lit and unlit and then needs two layouts. A null result is stored too, so a layout
// that could not be made is not tried again until releaseBuiltins empties the caches.
GpuInputLayout* cachedLayout(Pair pair, uint32_t word, const VertexFormatInfo& info) {
  LayoutCache& c = g_builtins.caches[pair];
  if (c.lastHit >= 0 && size_t(c.lastHit) < c.entries.size() && c.entries[size_t(c.lastHit)].first == word)
    return c.entries[size_t(c.lastHit)].second;
  for (size_t i = 0; i < c.entries.size(); ++i)
    if (c.entries[i].first == word) {
      c.lastHit = int32_t(i);
      return c.entries[i].second;
    }
  GpuInputLayout* layout = nullptr;
  if (GR_D3D_Device && g_builtins.vs[pair])
    GR_D3D_Device->CreateInputLayout(info.elements, info.elementCount, g_builtins.vs[pair], &layout);
  c.entries.emplace_back(word, layout);
  c.lastHit = int32_t(c.entries.size() - 1);
  return layout;
}

// Finds room for need bytes: first behind the last write in the current buffer, then in a ring
// buffer not used this frame, and last in a new buffer added at the end of the ring. Sets the
// buffer's writeOffset to where the data goes; the caller makes it current and advances the
// offset. The batch stride must be above zero.
DeviceVertexBuffer* chooseBuffer(int32_t need) {
  Batch& b = g_batch;
  if (b.current) {
    int32_t s = b.current->stride > 0 ? b.current->stride : 1;
    // Rounds up to a whole vertex of the new stride: offset 100 with stride 24 becomes 120.
    int32_t off = (b.current->writeOffset + b.stride - 1) / b.stride * b.stride;
    (void)s;
    if (off + need <= b.current->size) {
      b.current->writeOffset = off;
      return b.current;
    }
    DeviceVertexBuffer* start = b.current->next ? b.current->next : b.ring;
    DeviceVertexBuffer* p = start;
    while (true) {
      // A buffer already used this frame is passed over, as draws already issued may still read
      // it. The walk wraps from the tail to the head and ends after testing the current buffer
      // itself.
      if (p->size >= need && p->lastUsedFrame < b.frame) {
        p->writeOffset = 0;
        return p;
      }
      if (p == b.current) break;
      p = p->next ? p->next : b.ring;
    }
  }
  auto* fresh = new DeviceVertexBuffer;
  // A batch larger than the usual size gets a buffer of its own length. The division below drops a
  // partial vertex, and need is a whole number of vertices, so it still fits.
  int32_t bytes = need > kBatchMaxBytes ? need : kBatchMaxBytes;
  DeviceVertexBuffer_Create(fresh, b.format, bytes / b.stride, 2);
  if (!b.ring) {
    b.ring = fresh;
  } else {
    DeviceVertexBuffer* tail = b.ring;
    while (tail->next) tail = tail->next;
    tail->next = fresh;
  }
  fresh->writeOffset = 0;
  return fresh;
}

void releaseBuiltins() {
  Builtins& s = g_builtins;
  for (auto& v : s.vs) Gpu_SafeRelease(v);
  for (auto& forms : s.ps)
    for (auto& p : forms) Gpu_SafeRelease(p);
  Gpu_SafeRelease(s.layout16);
  Gpu_SafeRelease(s.layout24);
  Gpu_SafeRelease(s.layout36);
  Gpu_SafeRelease(s.quadIndices);
  for (auto& c : s.caches) {
    for (auto& e : c.entries) Gpu_SafeRelease(e.second);
    c.entries.clear();
    c.lastHit = -1;
  }
}

// Twice the signed area of the triangle (a, b, c) whose x and y floats start at position.
float doubleArea(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t position) {
  float p[3][2];
  std::memcpy(p[0], a + position, 8);
  std::memcpy(p[1], b + position, 8);
  std::memcpy(p[2], c + position, 8);
  // For (0,0), (4,0), (0,2) this gives 4 * 2 - 0 * 0 = 8, twice the area of 4. Only zero or not
  // matters to writeQuads, so winding plays no part.
  return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
}

// Writes a triangle list of n vertices as quads of four when every six vertices are a quad as
// the emitters write one (v0 v1 v2, v2 v3 v0) in a built-in format and neither of its triangles
// has zero area (a list with one goes the plain way, like any other list); false, having written
// nothing, when that is not so.
bool writeQuads(uint8_t* dst, const uint8_t* src, int32_t n, size_t s, uint32_t format) {
  if (n % 6 != 0 || n / 6 > kIndexedQuads || !g_builtins.quadIndices) return false;
  if (format != 16 && format != 24 && format != 36) return false;
  const size_t position = format == 24 ? 12 : 0;
  // The whole list is checked before the first byte is written, so a false result leaves dst
  // untouched for the plain copy.
  for (int32_t q = 0; q < n; q += 6) {
    const uint8_t* v = src + size_t(q) * s;
    // Compares whole vertices, colour and texture coordinates included: a corner shared in
    // position alone must stay two vertices.
    if (std::memcmp(v + 3 * s, v + 2 * s, s) != 0 || std::memcmp(v + 5 * s, v, s) != 0) return false;
    if (doubleArea(v, v + s, v + 2 * s, position) == 0.0f || doubleArea(v + 2 * s, v + 4 * s, v, position) == 0.0f)
      return false;
  }
  for (int32_t q = 0; q < n; q += 6, dst += 4 * s) {
    const uint8_t* v = src + size_t(q) * s;
    std::memcpy(dst, v, 3 * s);
    // The fourth corner is the list's fifth vertex; vertices 3 and 5 repeat 2 and 0 and are left
    // out, so six become four.
    std::memcpy(dst + 3 * s, v + 4 * s, s);
  }
  return true;
}

void drawVertices(int32_t type, int32_t count, int32_t offset, uint32_t word, GpuBuffer* buffer,
                  bool indexed);

}  // namespace

void VertexBatch_SetFormatLookup(bool (*lookup)(uint32_t, VertexFormatInfo*)) {
  g_formatLookup = lookup;
}

bool VertexBatch_LookupFormat(uint32_t id, VertexFormatInfo* out) {
  return lookupFormat(id, out);
}

VertexBatchCounters& VertexBatch_Counters() {
  return g_counters;
}

VertexBatchInfo VertexBatch_Info() {
  int32_t rings = 0;
  for (auto* p = g_batch.ring; p; p = p->next) ++rings;
  return {g_batch.type,   g_batch.count,   g_batch.stride,       g_batch.capacity, g_batch.format,
          g_batch.texture, g_batch.stripPending, g_batch.frame, rings};
}

const DeviceVertexBuffer* VertexBatch_Ring() {
  return g_batch.ring;
}

// A built-in word is its own stride. An unknown user format gives 1, never 0, because chooseBuffer
// divides by the stride.
int32_t VertexBatch_Stride(uint32_t word) {
  if (!(word & kUserFormatBit)) return static_cast<int32_t>(word);
  VertexFormatInfo info;
  if (lookupFormat(word, &info) && info.stride > 0) return info.stride;
  DebugConsole->WriteFormatted("Invalid vertex format: 0x%x\n", word);
  return 1;
}

// Reserves n vertices and returns where the caller writes them. The pointer holds only until the
// next call, which may move the memory or start the batch over.
void* VertexBatch_Alloc(int32_t type, DeviceTexture* texture, uint32_t format, int32_t n) {
  Batch& b = g_batch;
  ++g_counters.reservations;
  // -1 marks the empty batch; any type outside the list draws as a point list.
  if (type < 1 || type > 6) type = 1;
  int32_t m;
  // A batch that outgrows its memory grows it and goes on: ending it there would split the same
  // draws differently in the frames before and after the growth, and frames compared with the one
  // before them would differ for nothing.
  if (texture == b.texture && type == b.type && format == b.format && g_RenderStates.anyDirty == 0 &&
      !b.stripPending && b.count + n <= kBatchMaxVertices) {
    // A pending render state change also ends the batch, because the vertices already gathered
    // belong to the old state.
    m = b.count;
  } else {
    int32_t c = b.count;
    VertexBatch_Flush();
    b.type = type;
    b.texture = texture;
    b.format = format;
    b.stride = VertexBatch_Stride(format);
    b.stripPending = type == 3 || type == 5 || type == 6;
    // Only adds headroom; writing starts at b.count, which the flush set to 0. With 100 vertices
    // pending, 50 asked and a capacity of 120, memory is sized for 150, so a similar run next time
    // may fit without growing.
    m = (c + n > b.capacity) ? c : 0;
    if (m + n > kBatchMaxVertices) m = 0;
  }
  size_t want = size_t(m + n) * size_t(b.stride);
  if (want > b.size) {
    // Grows to the next power of two: 100 vertices of 36 bytes need 3600 and get 4096, a capacity
    // of 113.
    size_t grown = 1;
    while (grown < want) grown <<= 1;
    auto* mem = static_cast<uint8_t*>(std::realloc(b.memory, grown));
    if (!mem) std::abort();
    b.memory = mem;
    b.size = grown;
  }
  if (b.stride > 0) b.capacity = int32_t(b.size / size_t(b.stride));
  void* at = b.memory + size_t(b.count) * size_t(b.stride);
  b.count += n;
  return at;
}

// Gives back the last n reserved vertices, for a caller that reserved more than it wrote. The
// count stops at 0.
int32_t VertexBatch_Unreserve(int32_t n) {
  g_batch.count -= n;
  if (g_batch.count < 0) g_batch.count = 0;
  return 0;
}

void VertexBatch_ForgetTexture(DeviceTexture* t) {
  if (g_batch.texture == t) {
    // Pending vertices are drawn while their texture still exists.
    if (g_batch.count) VertexBatch_Flush();
    // Cleared even with nothing pending, so a later texture at the same address is not taken for
    // this one.
    g_batch.texture = nullptr;
  }
}

// Draws the pending batch, empties it, and then applies the pending render states. That order
// matters: the vertices go out under the state they were reserved with, and the new state holds
// from the next batch on.
void VertexBatch_Flush() {
  Batch& b = g_batch;
  if (b.type == -1) {
    b.count = 0;
    RenderState_Flush(g_RenderStates);
    return;
  }
  int32_t n = b.count;
  int32_t drawn = n;
  int32_t type = b.type;
  if (type == 6) {
    // A fan of 5 vertices becomes 3 triangles, 9 list vertices. This is the upper bound used to
    // find room; triangles without area lower it later.
    drawn = n >= 3 ? (n - 2) * 3 : 0;
    type = 4;
  }
  if (drawn > 0 && GR_D3D_Device && b.stride > 0) {
    int32_t need = drawn * b.stride;
    DeviceVertexBuffer* buf = chooseBuffer(need);
    b.current = buf;
    void* mapped = nullptr;
    // Data behind earlier writes must leave those bytes alone, as the device may still be reading
    // them. At offset 0 the old contents are not needed and can be discarded.
    GpuMap mode = buf->writeOffset ? GpuMap::WriteNoOverwrite : GpuMap::WriteDiscard;
    if (buf->buffer && !GfxFailed(GR_D3D_Context->Map(buf->buffer, mode, &mapped)) && mapped) {
      buf->lastUsedFrame = b.frame;
      uint8_t* dst = static_cast<uint8_t*>(mapped) + buf->writeOffset;
      // Tests b.type, not type, so a fan turned into a list does not come here. When it succeeds,
      // drawn stays at n and now counts indices.
      const bool indexed = b.type == 4 && writeQuads(dst, b.memory, n, size_t(b.stride), b.format);
      if (indexed) {
        // Four vertices a quad went; the index buffer makes the six.
      } else if (b.type == 6) {
        size_t s = size_t(b.stride);
        int32_t at = positionOffset(b.format);
        // A position that would reach past the vertex is treated as unknown, which keeps zeroArea
        // from reading beyond the batch memory.
        if (at >= 0 && size_t(at) + 12 > s) at = -1;
        drawn = 0;
        for (int32_t i = 1; i + 1 < n; ++i) {
          const uint8_t* corner = b.memory + size_t(i) * s;
          if (zeroArea(b.memory, corner, corner + s, at)) continue;
          std::memcpy(dst, b.memory, s);
          // Copies two neighbouring corners at once: triangle i is vertex 0, i, i + 1.
          std::memcpy(dst + s, corner, 2 * s);
          dst += 3 * s;
          drawn += 3;
        }
        need = drawn * b.stride;
      } else {
        std::memcpy(dst, b.memory, size_t(need));
      }
      GR_D3D_Context->Unmap(buf->buffer, uint32_t(buf->writeOffset), uint32_t(buf->writeOffset + need));
      // The texture is bound here, not when the vertices were reserved, so it must still exist at
      // the flush; VertexBatch_ForgetTexture sees to that.
      DeviceTexture_SetStage(BaseTextureStage, b.texture);
      if (drawn > 0) drawVertices(type, drawn, buf->writeOffset, b.format, buf->buffer, indexed);
      // The whole list's room is taken even when it went as quads, so the ring fills the same.
      buf->writeOffset += need;
    }
  }
  ++g_counters.drawCalls;
  // An empty batch matches no type, so the next reservation takes up texture, format and stride
  // afresh.
  b.type = -1;
  b.stripPending = true;
  b.count = 0;
  RenderState_Flush(g_RenderStates);
}

void VertexBatch_Draw(int32_t type, int32_t count, int32_t offset, uint32_t word, GpuBuffer* buffer) {
  drawVertices(type, count, offset, word, buffer, false);
}

namespace {
GpuPixelShader* builtinPixelShader(Pair pair) {
  const int source = pair == kColour ? kColourPixels : kTexturedPixels;
  // Fog adds 1 and alpha test 2, so both together pick form 3. All pairs except kColour share the
  // textured source.
  const int form = (g_DeviceState.v.fogEnable ? 1 : 0) | (g_DeviceState.v.alphaTest ? 2 : 0);
  // A reference into the table, so the shader made below is kept for later draws.
  GpuPixelShader*& ps = g_builtins.ps[source][form];
  if (!ps && GR_D3D_Device) {
    const std::string text =
        BuiltinPixelShaderSource(source == kColourPixels ? kBuiltinColourPS : kBuiltinTexturedPS, form & 1, form & 2);
    GfxResult r = GR_D3D_Device->CreatePixelShader(text.c_str(), text.size(), &ps);
    if (GfxFailed(r)) DebugConsole->WriteFormatted("%s\n", GR_D3D_Device->LastShaderLog());
    GFX_CHECK(r, "");
    Gpu_MarkStandardSampling(ps, source != kColourPixels);
  }
  return ps;
}

// Chooses layout and shaders, binds them with the buffer and issues the draw. A current shader
// asset comes before the format word; without one, the word decides. With indexed set, count is
// the number of indices, not of vertices.
void drawVertices(int32_t type, int32_t count, int32_t offset, uint32_t word, GpuBuffer* buffer,
                  bool indexed) {
  if (!GR_D3D_Device) return;
  int32_t stride = VertexBatch_Stride(word);
  GpuInputLayout* layout = nullptr;
  GpuVertexShader* vs = nullptr;
  GpuPixelShader* ps = nullptr;
  bool engineConstants = true;
  ShaderAsset* shader = Shader_Current();
  Builtins& s = g_builtins;
  bool lit = g_DeviceState.batcherLighting;
  if (shader && shader->native) {
    vs = NativeShader_VertexShader(shader->native);
    ps = NativeShader_PixelShader(shader->native);
    NativeShader_Bind(shader->native);
    layout = NativeShader_InputLayoutForFormat(shader->native, word);
    DeviceState_MarkDirty(0x7001);
    engineConstants = false;
  } else if (shader) {
    layout = s.layout36;
    vs = s.vs[kColour], ps = builtinPixelShader(kColour);
    engineConstants = false;
  } else if (word & kUserFormatBit) {
    VertexFormatInfo info;
    Pair pair = kColour;
    bool cached = false;
    if (lookupFormat(word, &info)) {
      // Other usage bits are ignored, and the remaining set must match one of the three
      // combinations exactly. Lighting only matters when the format has a normal.
      uint32_t u = info.usageMask & (kUsagePosition | kUsageColour | kUsageNormal | kUsageTexcoord);
      if (u == (kUsagePosition | kUsageColour)) pair = kColour, cached = true;
      else if (u == (kUsagePosition | kUsageColour | kUsageTexcoord)) pair = kTextured, cached = true;
      else if (u == (kUsagePosition | kUsageColour | kUsageNormal | kUsageTexcoord))
        pair = lit ? kLit3D : kUnlit3D, cached = true;
    }
    layout = cached ? cachedLayout(pair, word, info) : s.layout36;
    vs = s.vs[pair], ps = builtinPixelShader(pair);
  } else if (word == 16) {
    layout = s.layout16, vs = s.vs[kColour], ps = builtinPixelShader(kColour);
  } else if (word == 24) {
    layout = s.layout24, vs = s.vs[kTextured], ps = builtinPixelShader(kTextured);
  } else if (word == 36) {
    Pair pair = lit ? kLit3D : kUnlit3D;
    layout = s.layout36, vs = s.vs[pair], ps = builtinPixelShader(pair);
  } else {
    layout = s.layout36, vs = s.vs[kColour], ps = builtinPixelShader(kColour);
  }
  if (!layout) {
    DebugConsole->WriteFormatted("Draw failed due to invalid input layout\n");
    return;
  }
  // The byte offset is given here, so the draws start at vertex 0 and the shared quad indices fit
  // wherever the data lies in the buffer.
  GR_D3D_Context->IASetVertexBuffers(0, buffer, uint32_t(stride), uint32_t(offset));
  GR_D3D_Context->IASetPrimitiveTopology((type >= 1 && type <= 5) ? type : 1);
  GR_D3D_Context->IASetInputLayout(layout);
  GR_D3D_Context->VSSetShader(vs);
  GR_D3D_Context->PSSetShader(ps);
  // Comes after the shaders are set and before the draw, so state changes marked dirty above reach
  // the device in time.
  DeviceState_Flush(g_DeviceState, engineConstants);
  if (indexed) {
    GR_D3D_Context->IASetIndexBuffer(s.quadIndices);
    GR_D3D_Context->DrawIndexed(uint32_t(count), 0);
  } else {
    GR_D3D_Context->Draw(uint32_t(count), 0);
  }
}
}  // namespace

// Draws straight from a buffer filled earlier, without copying through the batch.
void VertexBatch_DrawBuffer(int32_t type, int32_t count, int32_t offset, uint32_t format, DeviceTexture* texture,
                            DeviceVertexBuffer* buffer) {
  // A record without a device buffer (nothing was frozen into it), or one whose format no longer
  // resolves to the stride it was made with, has nothing the draw could read.
  if (!buffer || !buffer->buffer || VertexBatch_Stride(format) != buffer->stride) return;
  // Pending vertices were asked for first and must appear first. The flush also applies pending
  // render states, even when the batch is empty, and it may bind another texture, so the stage is
  // set after it.
  VertexBatch_Flush();
  DeviceTexture_SetStage(BaseTextureStage, texture);
  VertexBatch_Draw(type, count, offset, format, buffer->buffer);
  ++g_counters.drawCalls;
}

// Without a device, or with nothing to hold, the record keeps its sizes but gets no device buffer,
// and that still counts as success. Usage bit 2 makes the buffer dynamic and writable by the CPU,
// as the ring needs for mapping.
bool DeviceVertexBuffer_Create(DeviceVertexBuffer* b, uint32_t format, int32_t count, int32_t usage) {
  b->format = format;
  b->stride = VertexBatch_Stride(format);
  b->usage = usage;
  b->size = b->stride * count;
  if (!GR_D3D_Device || b->size <= 0) return true;
  GpuBufferDesc d;
  d.byteWidth = uint32_t(b->size);
  d.bindFlags = GPU_BIND_VERTEX_BUFFER;
  d.usage = (usage & 2) ? GpuUsage::Dynamic : GpuUsage::Default;
  d.cpuWrite = (usage & 2) != 0;
  GFX_CHECK(GR_D3D_Device->CreateBuffer(d, nullptr, &b->buffer), "GR_D3D_Device->CreateBuffer");
  return true;
}

void DeviceVertexBuffer_Upload(DeviceVertexBuffer* b, const void* bytes, int32_t size) {
  if (!b || !b->buffer || !GR_D3D_Context) return;
  GpuBox box;
  // Cut to the buffer's size, so a longer source does not write past its end.
  box.right = uint32_t(size < b->size ? size : b->size);
  GR_D3D_Context->UpdateSubresource(b->buffer, &box, bytes);
}

void DeviceVertexBuffer_Release(DeviceVertexBuffer* b) {
  if (b) Gpu_SafeRelease(b->buffer);
}

// Frees the ring, its records and the built-in device objects. Vertices still pending stay in
// system memory.
void VertexBatch_ReleaseBuffers() {
  Batch& b = g_batch;
  for (DeviceVertexBuffer* p = b.ring; p;) {
    DeviceVertexBuffer* next = p->next;
    DeviceVertexBuffer_Release(p);
    delete p;
    p = next;
  }
  // Both are cleared together: chooseBuffer starts from current and would otherwise follow a
  // deleted record.
  b.ring = b.current = nullptr;
  releaseBuiltins();
}

void VertexBatch_CreateBuiltinShaders() {
  // Releasing first lets this run again on a new device without keeping objects of the old one.
  VertexBatch_ReleaseBuffers();
  if (!GR_D3D_Device) return;
  Builtins& s = g_builtins;
  const char* vsSource[kPairs] = {kBuiltinColourVS, kBuiltinTexturedVS, kBuiltinUnlit3DVS, kBuiltinLit3DVS};
  for (int i = 0; i < kPairs; ++i) {
    GfxResult r = GR_D3D_Device->CreateVertexShader(vsSource[i], std::strlen(vsSource[i]), &s.vs[i]);
    if (GfxFailed(r)) DebugConsole->WriteFormatted("%s\n", GR_D3D_Device->LastShaderLog());
    GFX_CHECK(r, "");
    Gpu_MarkStandardPosition(s.vs[i]);
  }
  // Layouts are made against the compiled vertex shaders, so they have to follow the loop above.
  // The lit pair shares the 36-byte layout made with the unlit shader.
  GFX_CHECK(GR_D3D_Device->CreateInputLayout(kLayout16, 2, s.vs[kColour], &s.layout16),
            "GR_D3D_Device->CreateInputLayout");
  GFX_CHECK(GR_D3D_Device->CreateInputLayout(kLayout24, 3, s.vs[kTextured], &s.layout24),
            "GR_D3D_Device->CreateInputLayout");
  GFX_CHECK(GR_D3D_Device->CreateInputLayout(kLayout36, 4, s.vs[kUnlit3D], &s.layout36),
            "GR_D3D_Device->CreateInputLayout");
  std::vector<uint16_t> indices(size_t(kIndexedQuads) * 6);
  static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
  for (size_t q = 0; q < size_t(kIndexedQuads); ++q)
    for (size_t k = 0; k < 6; ++k) indices[q * 6 + k] = uint16_t(q * 4 + kQuad[k]);
  // The last quad, 16383, uses vertices 65532 to 65535, the highest a 16-bit index can name.
  GpuBufferDesc d;
  d.byteWidth = uint32_t(indices.size() * sizeof(uint16_t));
  d.bindFlags = GPU_BIND_INDEX_BUFFER;
  GFX_CHECK(GR_D3D_Device->CreateBuffer(d, indices.data(), &s.quadIndices), "GR_D3D_Device->CreateBuffer");
}

// Vertices still pending are dropped, not drawn, so the last VertexBatch_Flush of a frame has to
// come before this.
void VertexBatch_EndFrame() {
  // Each frame fills its buffer from the start, so a frame that draws what the last one drew
  // writes the same bytes to the same place.
  if (g_batch.current) g_batch.current->writeOffset = 0;
  // From here on the buffers used in the finished frame count as free in chooseBuffer.
  ++g_batch.frame;
  g_batch.type = -1;
  g_batch.count = 0;
}

#include "gfx/vertex_format.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "gfx/vertex_batch.h"
#include "script/builtins_rows.h"

namespace {

const char* const kSemantics[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                  "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                  "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};

std::unordered_map<int32_t, std::unique_ptr<VertexFormat>> g_formats;
VertexFormat* g_cached = nullptr;
// The builder: the format being made, its next usage bit, and the id counter (kept across games).
std::unique_ptr<VertexFormat> g_building;
uint32_t g_nextBit = 0;
int32_t g_counter = 0;

int32_t components(int32_t type) {
  return type >= 1 && type <= 4 ? type : (type == 5 || type == 6 ? 1 : 0);
}

GpuFormat gpuFormat(int32_t type) {
  switch (type) {
    case 1: return GpuFormat::R32_FLOAT;
    case 2: return GpuFormat::R32G32_FLOAT;
    case 3: return GpuFormat::R32G32B32_FLOAT;
    case 4: return GpuFormat::R32G32B32A32_FLOAT;
    case 5: return GpuFormat::R8G8B8A8_UNORM;
    case 6: return GpuFormat::R8G8B8A8_UINT;
    default: return GpuFormat::Unknown;
  }
}

// What the batcher needs: its own usage bits (position 1, colour 2, normal 4, texcoord 8).
bool lookupForBatch(uint32_t id, VertexFormatInfo* out) {
  VertexFormat* f = VertexFormat_Find(int32_t(id));
  if (!f) return false;
  uint32_t u = 0;
  if (f->usageMask & (1u << 1)) u |= kUsagePosition;
  if (f->usageMask & (1u << 2)) u |= kUsageColour;
  if (f->usageMask & (1u << 3)) u |= kUsageNormal;
  if (f->usageMask & (1u << 4)) u |= kUsageTexcoord;
  out->stride = f->stride;
  out->usageMask = u;
  out->elements = f->inputs.data();
  out->elementCount = uint32_t(f->inputs.size());
  return true;
}

#define BI(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// The adders other than custom: the message names the built-in.
void add(const char* name, int32_t type, int32_t usage) {
  if (!g_building) {
    Runtime_FatalError("%s(): haven't started a new format.", name);
    return;
  }
  if (g_nextBit == 0) {
    Runtime_FatalError("%s(): Too many elements", name);
    return;
  }
  VertexFormat_AddElement(g_building.get(), type, usage, g_nextBit);
  g_nextBit <<= 1;
}

BI(F_VertexFormatBegin) {
  (void)args;
  Builtin_SetReal(result, -1);
  if (argc != 0) {
    Runtime_FatalError("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (g_building) {
    Runtime_FatalError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  g_building = std::make_unique<VertexFormat>();
  g_nextBit = 1;
}
BI(F_VertexFormatAddPosition) { add("vertex_format_add_position", 2, 1); }
BI(F_VertexFormatAddPosition3d) { add("vertex_format_add_position_3d", 3, 1); }
BI(F_VertexFormatAddColour) { add("vertex_format_add_colour", 5, 2); }
BI(F_VertexFormatAddNormal) { add("vertex_format_add_normal", 3, 3); }
BI(F_VertexFormatAddTexcoord) { add("vertex_format_add_textcoord", 2, 4); }
BI(F_VertexFormatAddCustom) {
  int32_t type = RValue_ArgInt32(args, 0), usage = RValue_ArgInt32(args, 1);
  if (type < 1 || type > 6) {
    Runtime_FatalError("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < 1 || usage > 14) {
    Runtime_FatalError("vertex_format_add_custom(): illegal usage");
    return;
  }
  if (usage == 5 || usage == 6) usage = 4;
  // The same refusals as the other adders: no open format, or all 32 usage bits handed out.
  add("vertex_format_add_custom", type, usage);
}
BI(F_VertexFormatEnd) {
  if (!g_building) {
    Runtime_FatalError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  int32_t id = int32_t(kUserFormatBit) | g_counter++;
  g_building->id = id;
  VertexFormat_BuildInputElements(g_building.get());
  g_formats[id] = std::move(g_building);
  g_nextBit = 0;
  Builtin_SetReal(result, id);
}
BI(F_VertexFormatDelete) {
  VertexBatch_Flush();
  if (VertexFormat* f = VertexFormat_Find(RValue_ArgInt32(args, 0))) VertexFormat_Remove(f);
}

#undef BI

const BuiltinRow kRows[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3d, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_color", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
  return components(type) * 4;
}

uint32_t VertexFormat_AddElement(VertexFormat* f, int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  for (const VertexElement& e : f->elements) offset += VertexFormat_TypeSize(e.type);
  f->elements.push_back(VertexElement{offset, type, usage, bit});
  f->usageBits |= bit;
  f->stride = offset + VertexFormat_TypeSize(type);
  uint32_t u = 1u << (uint32_t(usage) % 32);
  f->usageMask |= u;
  return u;
}

VertexFormat* VertexFormat_Find(int32_t id) {
  if (g_cached && g_cached->id == id) return g_cached;
  auto it = g_formats.find(id);
  g_cached = it == g_formats.end() ? nullptr : it->second.get();
  return g_cached;
}

void VertexFormat_BuildInputElements(VertexFormat* f) {
  f->inputs.clear();
  for (size_t i = 0; i < f->elements.size(); ++i) {
    const VertexElement& e = f->elements[i];
    uint32_t index = 0;
    for (size_t j = 0; j < i; ++j) index += f->elements[j].usage == e.usage ? 1 : 0;
    const char* semantic = e.usage >= 0 && e.usage < int32_t(std::size(kSemantics)) ? kSemantics[e.usage] : "INVALID";
    f->inputs.push_back(GpuInputElement{semantic, index, gpuFormat(e.type), uint32_t(e.offset)});
  }
}

void VertexFormat_ByteSwapVertices(const VertexFormat* f, uint8_t* bytes, uint32_t n, uint32_t offset, int32_t size,
                                   bool wrap) {
  if (!f || !bytes || f->stride <= 0 || (size < 0 && wrap)) return;
  const uint32_t stride = uint32_t(f->stride);
  bool modulo = false;
  if (size >= 0) {
    if (wrap) {
      n = std::min<uint32_t>(n, uint32_t(size) / stride);
      if (uint64_t(offset) + uint64_t(stride) * n > uint64_t(size)) {
        modulo = true;
        offset %= uint32_t(size);
      }
    } else if (uint64_t(offset) + uint64_t(stride) * n > uint64_t(size)) {
      n = offset > uint32_t(size) ? 0 : (uint32_t(size) - offset) / stride;
    }
  }
  auto at = [&](uint64_t p) -> uint8_t& { return bytes[modulo ? p % uint32_t(size) : p]; };
  for (uint32_t v = 0; v < n; ++v) {
    uint64_t base = uint64_t(offset) + uint64_t(v) * stride;
    for (const VertexElement& e : f->elements)
      for (int32_t c = 0; c < components(e.type); ++c) {
        uint64_t p = base + uint64_t(e.offset) + uint64_t(c) * 4;
        std::swap(at(p), at(p + 3));
        std::swap(at(p + 1), at(p + 2));
      }
  }
}

void VertexFormat_Remove(VertexFormat* f) {
  if (!f) return;
  if (g_cached == f) g_cached = nullptr;
  g_formats.erase(f->id);
}

void VertexFormat_FreeAll() {
  VertexBatch_Flush();
  g_formats.clear();
  g_cached = nullptr;
  g_building.reset();
  g_nextBit = 0;
}

void VertexFormat_RegisterBuiltins() {
  VertexBatch_SetFormatLookup(lookupForBatch);
  Builtin_AddRows(kRows);
}

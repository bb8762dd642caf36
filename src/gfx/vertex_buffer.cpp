#include "gfx/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"

namespace {

std::vector<std::unique_ptr<VertexBuffer>> g_buffers;
// Every slot below it is taken: a create starts its search for the lowest free slot here.
size_t g_lowestFree = 0;

constexpr uint32_t kMaxBufferBytes = 0x7FFFFC00;

#define BI(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

VertexBuffer* usable(const RValue* args) {
  VertexBuffer* b = VertexBuffer_FromIndex(RValue_ArgInt32(args, 0));
  return b && !b->frozen ? b : nullptr;
}

// Room for one more vertex (or value) past the write offset; false when it cannot grow.
bool growFor(VertexBuffer* b, uint32_t need) {
  uint64_t end = uint64_t(b->writeOffset) + need;
  if (end <= b->capacity) return true;
  uint64_t cap = uint64_t(b->capacity) + b->capacity / 2 + need;
  cap = std::max(cap, end);
  if (cap > kMaxBufferBytes) return false;
  b->capacity = uint32_t(cap);
  b->bytes.resize(b->capacity, 0);
  return true;
}

void real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// ---- the writers ----

// What a writer writes: the element it looks for (usage 0: any usage) and its bytes.
struct Value {
  int32_t usage, type;
  uint8_t bytes[16];
  uint32_t size;
};

void putFloats(Value& v, const RValue* args, int first, int n) {
  for (int i = 0; i < n; ++i) {
    float f = RValue_ArgFloat(args, first + i);
    std::memcpy(v.bytes + 4 * i, &f, 4);
  }
  v.size = uint32_t(4 * n);
}

void putWord(Value& v, uint32_t w) {
  std::memcpy(v.bytes, &w, 4);
  v.size = 4;
}

uint32_t colourWord(const RValue* args) {
  uint32_t colour = uint32_t(RValue_ArgInt32(args, 1)) & 0xFFFFFF;
  float a = RValue_ArgFloat(args, 2) * 255.0f;
  uint32_t alpha = !(a > 0) ? 0 : (a > 255 ? 255 : uint32_t(a));
  return colour | (alpha << 24);
}

void checkedWrite(const char* name, int argc, int want, const RValue* args, const Value& v) {
  if (argc != want) {
    Runtime_FatalError("VERTEX BUILDER: Illegal argument count");
    return;
  }
  VertexBuffer* b = usable(args);
  if (!b) {
    Runtime_FatalError("VERTEX BUILDER: Illegal vertex buffer specified.");
    return;
  }
  if (b->buildingFormat == -1) {
    Runtime_FatalError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return;
  }
  const VertexFormat* f = VertexFormat_Find(b->buildingFormat);
  if (!f) {
    Runtime_FatalError("VERTEX BUILDER: vertex format invalid\n\n");
    return;
  }
  if (b->writtenMask == 0 && !growFor(b, uint32_t(f->stride))) return;
  const VertexElement* found = nullptr;
  bool any = false;
  for (const VertexElement& e : f->elements) {
    if (e.type != v.type || (v.usage != 0 && e.usage != v.usage)) continue;
    any = true;
    if (!(b->writtenMask & e.bit)) {
      found = &e;
      break;
    }
  }
  if (!found) {
    Runtime_FatalError(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                           : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return;
  }
  b->writtenMask |= found->bit;
  if (v.usage != 0)
    for (uint32_t bit = 1; bit && bit < found->bit; bit <<= 1)
      if ((f->usageBits & bit) && !(b->writtenMask & bit))
        ReleaseConsole->WriteFormatted(
            "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
            "declaration\n",
            name);
  // The vertex was given room when it started; an element is always inside it.
  uint64_t at = uint64_t(b->writeOffset) + uint64_t(found->offset);
  if (at + v.size <= b->bytes.size()) std::memcpy(b->bytes.data() + at, v.bytes, v.size);
  if (b->writtenMask == f->usageBits) {
    b->writtenMask = 0;
    b->vertexCount += 1;
    b->writeOffset += uint32_t(f->stride);
  }
}

void fastWrite(const RValue* args, const Value& v) {
  VertexBuffer* b = usable(args);
  if (!b) return;
  const VertexFormat* f = VertexFormat_Find(b->buildingFormat);
  uint32_t stride = f ? uint32_t(f->stride) : 0;
  if (!growFor(b, std::max(stride, v.size))) return;
  std::memcpy(b->bytes.data() + b->writeOffset, v.bytes, v.size);
  b->writeOffset += v.size;
  b->elementsWritten += 1;
  if (int32_t(b->elementsWritten) >= b->elementsPerVertex) {
    b->vertexCount += 1;
    b->elementsWritten = 0;
  }
}

Value position(const RValue* a) {
  Value v{1, 2, {}, 0};
  putFloats(v, a, 1, 2);
  return v;
}
Value position3d(const RValue* a) {
  Value v{1, 3, {}, 0};
  putFloats(v, a, 1, 3);
  return v;
}
Value colour(const RValue* a) {
  Value v{2, 5, {}, 0};
  putWord(v, colourWord(a));
  return v;
}
Value argb(const RValue* a) {
  Value v{2, 5, {}, 0};
  putWord(v, RValue_ArgUInt32(a, 1));
  return v;
}
Value texcoord(const RValue* a) {
  Value v{4, 2, {}, 0};
  putFloats(v, a, 1, 2);
  return v;
}
Value normal(const RValue* a) {
  Value v{3, 3, {}, 0};
  putFloats(v, a, 1, 3);
  return v;
}
template <int N>
Value floats(const RValue* a) {
  Value v{0, N, {}, 0};
  putFloats(v, a, 1, N);
  return v;
}
Value ubyte4(const RValue* a) {
  Value v{0, 6, {}, 0};
  for (int i = 0; i < 4; ++i) v.bytes[i] = uint8_t(RValue_ArgInt32(a, 1 + i) & 0xFF);
  v.size = 4;
  return v;
}

#define WRITER(NAME, BUILTIN, COUNT, MAKE)                                                      \
  BI(F_Checked##NAME) {                                                                         \
    (void)result;                                                                               \
    checkedWrite(BUILTIN, argc, COUNT, args, argc == COUNT ? MAKE(args) : Value{0, 0, {}, 0}); \
  }                                                                                             \
  BI(F_Fast##NAME) {                                                                            \
    (void)result;                                                                               \
    (void)argc;                                                                                 \
    fastWrite(args, MAKE(args));                                                                \
  }

WRITER(Position, "vertex_position", 3, position)
WRITER(Position3d, "vertex_position_3d", 4, position3d)
WRITER(Colour, "vertex_colour", 3, colour)
WRITER(Color, "vertex_color", 3, colour)
WRITER(Argb, "vertex_argb", 2, argb)
WRITER(Texcoord, "vertex_texcoord", 3, texcoord)
WRITER(Normal, "vertex_normal", 4, normal)
WRITER(Float1, "vertex_float1", 2, floats<1>)
WRITER(Float2, "vertex_float2", 3, floats<2>)
WRITER(Float3, "vertex_float3", 4, floats<3>)
WRITER(Float4, "vertex_float4", 5, floats<4>)
WRITER(Ubyte4, "vertex_ubyte4", 5, ubyte4)

#undef WRITER

// ---- submit and freeze ----

void submit(VertexBuffer* b, int32_t type, const RValue& textureValue) {
  bool known = true;
  DeviceTexture* tex = Gfx_TextureFromValue(textureValue, &known);
  if (b->frozen) {
    // A frozen buffer has only its GPU copy (a fan from the fast set draws nothing).
    if (type == 6 || !b->gpu || !b->gpu->buffer) return;
    VertexBatch_Flush();
    VertexBatch_DrawBuffer(type, b->vertexCount, 0, uint32_t(b->contentFormat), tex, b->gpu);
    return;
  }
  const VertexFormat* f = VertexFormat_Find(b->contentFormat);
  if (!f) {
    Runtime_FatalError("vertex_submit: vertex format invalid");
    return;
  }
  if (!Shader_Current() && (f->usageMask & 6) != 6) {
    Runtime_FatalError(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
        "colour)");
    return;
  }
  const uint32_t stride = uint32_t(f->stride);
  int64_t count = b->vertexCount;
  // Never more vertices than the bytes hold (the fast set may stop mid-vertex).
  if (stride > 0) count = std::min<int64_t>(count, b->writeOffset / stride);
  if (count <= 0 || stride == 0) return;
  if (int64_t(stride) * count < VertexBatch_MaxBytes() && count < VertexBatch_MaxVertices()) {
    void* dst = VertexBatch_Alloc(type, tex, uint32_t(b->contentFormat), int32_t(count));
    if (dst) std::memcpy(dst, b->bytes.data(), size_t(count) * stride);
    return;
  }
  int32_t unit = type == 1 ? 1 : type == 2 ? 2 : type == 4 ? 3 : 0;
  if (unit == 0) return;
  int64_t piece = std::min<int64_t>(VertexBatch_MaxBytes() / int64_t(stride), VertexBatch_MaxVertices());
  piece -= piece % unit;
  if (piece <= 0) return;
  for (int64_t first = 0; first < count; first += piece) {
    int64_t n = std::min(piece, count - first);
    void* dst = VertexBatch_Alloc(type, tex, uint32_t(b->contentFormat), int32_t(n));
    if (dst) std::memcpy(dst, b->bytes.data() + size_t(first) * stride, size_t(n) * stride);
  }
}

BI(F_CheckedSubmit) {
  real(result, -1);
  if (argc != 3) {
    Runtime_FatalError("vertex_submit: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_FromIndex(RValue_ArgInt32(args, 0));
  if (!b) {
    Runtime_FatalError("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  if (b->contentFormat == -1) {
    Runtime_FatalError("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  int32_t type = RValue_ArgInt32(args, 1);
  if (type < 1 || type > (b->frozen ? 5 : 6)) {
    Runtime_FatalError("vertex_submit: Primitive type error.");
    return;
  }
  submit(b, type, args[2]);
}

BI(F_FastSubmit) {
  (void)argc;
  real(result, -1);
  VertexBuffer* b = VertexBuffer_FromIndex(RValue_ArgInt32(args, 0));
  if (b) submit(b, RValue_ArgInt32(args, 1), args[2]);
}

BI(F_CheckedFreeze) {
  real(result, -1);
  if (argc != 1) {
    Runtime_FatalError("vertex_freeze: Illegal argument count");
    return;
  }
  VertexBuffer* b = usable(args);
  if (!b) {
    Runtime_FatalError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  if (b->buildingFormat != -1) {
    Runtime_FatalError("vertex_freeze: must end the vertex builder first");
    return;
  }
  VertexBuffer_Freeze(b);
}

BI(F_FastFreeze) {
  (void)argc;
  real(result, -1);
  if (VertexBuffer* b = usable(args)) VertexBuffer_Freeze(b);
}

// ---- buffers ----

BI(F_CreateBuffer) {
  (void)args;
  real(result, -1);
  if (argc != 0) {
    Runtime_FatalError("vertex_create_buffer: Illegal argument count");
    return;
  }
  real(result, VertexBuffer_Create(32768));
}

BI(F_CreateBufferExt) {
  (void)argc;
  real(result, VertexBuffer_Create(std::max<uint32_t>(RValue_ArgUInt32(args, 0), 256)));
}

void fromBuffer(RValue& result, int argc, const RValue* args, bool ext) {
  const char* p = ext ? "vertex_create_buffer_from_buffer_ext: " : "vertex_create_buffer_from_buffer: ";
  real(result, -1);
  if (argc != (ext ? 4 : 2)) {
    Runtime_FatalError("%sIllegal argument count", p);
    return;
  }
  BufferObject* src = Buffer_Get(RValue_ArgInt32(args, 0));
  if (!src) {
    Runtime_FatalError("%sspecified buffer doesn't exists", p);
    return;
  }
  const VertexFormat* f = VertexFormat_Find(RValue_ArgInt32(args, 1));
  if (!f || f->stride <= 0) {
    Runtime_FatalError("%sspecified vertex format doesn't exist", p);
    return;
  }
  const uint32_t stride = uint32_t(f->stride);
  int64_t bytes, count;
  int32_t offset = 0;
  if (ext) {
    offset = RValue_ArgInt32(args, 2);
    count = RValue_ArgInt32(args, 3);
    bytes = int64_t(stride) * count;
  } else {
    bytes = std::max(src->used, 0);
    count = bytes / stride;
  }
  // A negative count or a size past what a buffer may hold is refused.
  int32_t index = count < 0 || bytes > int64_t(kMaxBufferBytes)
                      ? -1
                      : VertexBuffer_Create(ext ? uint32_t(bytes) : std::max<uint32_t>(uint32_t(bytes), 256));
  VertexBuffer* b = VertexBuffer_FromIndex(index);
  if (!b) {
    Runtime_FatalError("%scould not create vertex buffer", p);
    return;
  }
  if (ext)
    Buffer_CopyMemory(b->bytes.data(), int32_t(b->bytes.size()), src->data, src->size, offset, int32_t(bytes), 0,
                      false, src->kind == eBuffer_Wrap);
  else if (bytes > 0)
    std::memcpy(b->bytes.data(), src->data, size_t(std::min<int64_t>(bytes, src->size)));
  b->vertexCount = int32_t(count);
  b->writeOffset = uint32_t(bytes);
  b->contentFormat = f->id;
  b->buildingFormat = -1;
  b->elementsPerVertex = int32_t(f->elements.size());
  real(result, index);
}

BI(F_CreateFromBuffer) { fromBuffer(result, argc, args, false); }
BI(F_CreateFromBufferExt) { fromBuffer(result, argc, args, true); }

BI(F_DeleteBuffer) {
  real(result, -1);
  if (argc != 1) {
    Runtime_FatalError("vertex_delete_buffer: Illegal argument count");
    return;
  }
  if (!VertexBuffer_Delete(RValue_ArgInt32(args, 0))) Runtime_FatalError("vertex_delete_buffer: Invalid vertex buffer specified");
}

BI(F_Begin) {
  (void)result;
  (void)argc;
  VertexBuffer* b = usable(args);
  if (!b) {
    Runtime_FatalError("Illegal vertex buffer specified");
    return;
  }
  const VertexFormat* f = VertexFormat_Find(RValue_ArgInt32(args, 1));
  if (!f) {
    Runtime_FatalError("Illegal vertex format specified");
    return;
  }
  b->buildingFormat = f->id;
  b->elementsPerVertex = int32_t(f->elements.size());
  b->writeOffset = b->writtenMask = b->elementsWritten = 0;
  b->vertexCount = 0;
}

BI(F_End) {
  (void)result;
  (void)argc;
  VertexBuffer* b = usable(args);
  if (!b) {
    Runtime_FatalError("Illegal vertex buffer specified.");
    return;
  }
  if (b->writtenMask != 0) {
    Runtime_FatalError("Must finish writing vertex before end.");
    return;
  }
  b->contentFormat = b->buildingFormat;
  b->buildingFormat = -1;
  b->writtenMask = 0;
}

BI(F_GetNumber) {
  real(result, 0);
  if (argc != 1) {
    Runtime_FatalError("vertex_get_number: Illegal argument count");
    return;
  }
  VertexBuffer* b = VertexBuffer_FromIndex(RValue_ArgInt32(args, 0));
  if (!b) {
    Runtime_FatalError("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  real(result, b->vertexCount);
}

BI(F_GetBufferSize) {
  (void)argc;
  real(result, -1);
  VertexBuffer* b = VertexBuffer_FromIndex(RValue_ArgInt32(args, 0));
  if (!b) {
    Runtime_FatalError("Vertex Buffer index is out of range");
    return;
  }
  real(result, b->capacity);
}

#undef BI

struct Switchable {
  const char* name;
  BuiltinFunction checked, fast;
};
const Switchable kSwitchable[] = {
    {"vertex_position", F_CheckedPosition, F_FastPosition},
    {"vertex_position_3d", F_CheckedPosition3d, F_FastPosition3d},
    {"vertex_colour", F_CheckedColour, F_FastColour},
    {"vertex_color", F_CheckedColor, F_FastColor},
    {"vertex_argb", F_CheckedArgb, F_FastArgb},
    {"vertex_texcoord", F_CheckedTexcoord, F_FastTexcoord},
    {"vertex_normal", F_CheckedNormal, F_FastNormal},
    {"vertex_float1", F_CheckedFloat1, F_FastFloat1},
    {"vertex_float2", F_CheckedFloat2, F_FastFloat2},
    {"vertex_float3", F_CheckedFloat3, F_FastFloat3},
    {"vertex_float4", F_CheckedFloat4, F_FastFloat4},
    {"vertex_ubyte4", F_CheckedUbyte4, F_FastUbyte4},
    {"vertex_submit", F_CheckedSubmit, F_FastSubmit},
    {"vertex_freeze", F_CheckedFreeze, F_FastFreeze},
};

const BuiltinRow kRows[] = {
    {"vertex_create_buffer", F_CreateBuffer, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4},
    {"vertex_delete_buffer", F_DeleteBuffer, 1},
    {"vertex_begin", F_Begin, 2},
    {"vertex_end", F_End, 1},
    {"vertex_position", F_CheckedPosition, 3},
    {"vertex_position_3d", F_CheckedPosition3d, 4},
    {"vertex_colour", F_CheckedColour, 3},
    {"vertex_color", F_CheckedColor, 3},
    {"vertex_argb", F_CheckedArgb, 2},
    {"vertex_texcoord", F_CheckedTexcoord, 3},
    {"vertex_normal", F_CheckedNormal, 4},
    {"vertex_float1", F_CheckedFloat1, 2},
    {"vertex_float2", F_CheckedFloat2, 3},
    {"vertex_float3", F_CheckedFloat3, 4},
    {"vertex_float4", F_CheckedFloat4, 5},
    {"vertex_ubyte4", F_CheckedUbyte4, 5},
    {"vertex_submit", F_CheckedSubmit, 3},
    {"vertex_freeze", F_CheckedFreeze, 1},
    {"vertex_get_number", F_GetNumber, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, 1},
};

bool viewOf(int32_t index, VertexBufferView* out) {
  VertexBuffer* b = VertexBuffer_FromIndex(index);
  if (!b) return false;
  const VertexFormat* f = VertexFormat_Find(b->contentFormat);
  out->bytes = b->bytes.empty() ? nullptr : b->bytes.data();
  out->vertexCount = b->vertexCount;
  out->frozen = b->frozen;
  out->formatId = b->contentFormat;
  out->stride = f ? f->stride : -1;
  return true;
}

// A format that no longer exists has no stride to read the vertices with: no device buffer.
void uploadFrozen(VertexBuffer* b) {
  if (!VertexFormat_Find(b->contentFormat)) return;
  DeviceVertexBuffer_Create(b->gpu, uint32_t(b->contentFormat), b->vertexCount, 0);
  DeviceVertexBuffer_Upload(b->gpu, b->frozenBytes.data(), int32_t(b->frozenBytes.size()));
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t size) {
  if (size > kMaxBufferBytes) return -1;
  size_t slot = std::min(g_lowestFree, g_buffers.size());
  while (slot < g_buffers.size() && g_buffers[slot]) ++slot;
  if (slot == g_buffers.size()) g_buffers.resize(g_buffers.empty() ? 32 : g_buffers.size() * 2);
  g_lowestFree = slot + 1;
  auto b = std::make_unique<VertexBuffer>();
  b->bytes.assign(size, 0);
  b->capacity = size;
  g_buffers[slot] = std::move(b);
  return int32_t(slot);
}

VertexBuffer* VertexBuffer_FromIndex(int32_t index) {
  if (index < 0 || index >= int32_t(g_buffers.size())) return nullptr;
  return g_buffers[size_t(index)].get();
}

bool VertexBuffer_Delete(int32_t index) {
  VertexBuffer* b = VertexBuffer_FromIndex(index);
  if (!b) return false;
  if (b->gpu) {
    DeviceVertexBuffer_Release(b->gpu);
    delete b->gpu;
  }
  g_buffers[size_t(index)].reset();
  g_lowestFree = std::min(g_lowestFree, size_t(index));
  return true;
}

void VertexBuffer_Freeze(VertexBuffer* b) {
  if (!b || b->frozen) return;
  b->gpu = new DeviceVertexBuffer;
  if (b->contentFormat != -1) {
    b->bytes.resize(std::min<uint64_t>(b->writeOffset, b->bytes.size()));
    b->frozenBytes = std::move(b->bytes);
    uploadFrozen(b);
  }
  b->frozen = true;
  b->bytes = {};
}

void VertexBuffer_ReleaseDeviceCopies() {
  for (auto& b : g_buffers)
    if (b && b->gpu) DeviceVertexBuffer_Release(b->gpu);
}

void VertexBuffer_RestoreDeviceCopies() {
  for (auto& b : g_buffers)
    if (b && b->gpu && !b->gpu->buffer && b->contentFormat != -1) uploadFrozen(b.get());
}

void VertexBuffer_ReleaseFrozen() {
  for (auto& b : g_buffers)
    if (b && b->gpu) {
      DeviceVertexBuffer_Release(b->gpu);
      delete b->gpu;
      b->gpu = nullptr;
    }
}

void VertexBuffer_FreeAll() {
  VertexBuffer_ReleaseFrozen();
  g_buffers.clear();
  g_lowestFree = 0;
}

void VertexBuffer_RegisterBuiltins() {
  static_assert(std::size(kRows) == 23 && std::size(kSwitchable) == 14);
  Buffer_SetVertexBufferLookup(viewOf);
  Builtin_AddRows(kRows);
}

void VertexBuffer_SelectWriters(bool checked) {
  for (const Switchable& s : kSwitchable) FunctionTable_Replace(s.name, checked ? s.checked : s.fast);
}

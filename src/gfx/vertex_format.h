// Vertex formats that scripts build element by element (vertex_format_begin ... _end).
//
// Element types: 1-4 float1..float4 (4-16 bytes), 5 colour (4 bytes R, G, B, A, normalised),
// 6 ubyte4 (4 unsigned bytes). Usages are the vertex usage numbers (1 position, 2 colour,
// 3 normal, 4 texcoord, ... 14). Each element gets the next usage bit of its builder (1, 2, 4,
// ...; 0 from the 33rd on); a vertex is complete once every bit of usageBits is written. usageMask
// is the OR of 1 << usage (6 position and colour, 22 with texcoord, 30 with normal as well).
// Ids are 0x1000000 | n, n counting the formats closed in this run; never reused.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gpu.h"

struct VertexElement {
  int32_t offset = 0;
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;
};

struct VertexFormat {
  int32_t id = -1;
  std::vector<VertexElement> elements;
  std::vector<GpuInputElement> inputs;  // built when the format is closed
  uint32_t usageBits = 0;
  int32_t stride = 0;
  uint32_t usageMask = 0;
};

int32_t VertexFormat_TypeSize(int32_t type);
// Appends an element; returns 1 << usage.
uint32_t VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
VertexFormat* VertexFormat_Find(int32_t id);
void VertexFormat_BuildInputElements(VertexFormat* format);
void VertexFormat_ByteSwapVertices(const VertexFormat* format, uint8_t* bytes, uint32_t count, uint32_t offset,
                                   int32_t size, bool wrap);
void VertexFormat_Remove(VertexFormat* format);
void VertexFormat_FreeAll();
void VertexFormat_RegisterBuiltins();

// Vertex buffers that scripts fill vertex by vertex and submit (header of the vertex built-ins).
//
// Life: created (empty) -> vertex_begin binds a format and empties it -> writers -> vertex_end
// (finished, submittable) -> optionally vertex_freeze (the vertices move into a static GPU
// buffer; the bytes are freed and the buffer is read-only). A frozen buffer keeps its vertices
// aside as well: its GPU copy belongs to one device, and a device made again gets it anew. Two writer sets: the checked set
// validates every call and tracks each element of the vertex being written by its usage bit;
// the fast set appends values in call order without checks (it still refuses a buffer it could
// not write safely). VertexBuffer_SelectWriters swaps them by name.
#pragma once

#include <cstdint>
#include <vector>

struct DeviceVertexBuffer;

struct VertexBuffer {
  std::vector<uint8_t> bytes;  // capacity bytes, zero-filled; empty once frozen
  std::vector<uint8_t> frozenBytes;  // what was uploaded into the GPU copy
  uint32_t capacity = 0;
  uint32_t writeOffset = 0;
  uint32_t elementsWritten = 0;
  int32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t buildingFormat = -1;
  int32_t contentFormat = -1;
  DeviceVertexBuffer* gpu = nullptr;
};

int32_t VertexBuffer_Create(uint32_t size);
VertexBuffer* VertexBuffer_FromIndex(int32_t index);
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_Freeze(VertexBuffer* buffer);
void VertexBuffer_ReleaseFrozen();
// Device loss: every GPU copy gives up its device buffer (the records stay); once the new device
// exists the copies are made and filled again.
void VertexBuffer_ReleaseDeviceCopies();
void VertexBuffer_RestoreDeviceCopies();
void VertexBuffer_FreeAll();
void VertexBuffer_RegisterBuiltins();
// checked: the validating writers (release mode off), else the fast ones.
void VertexBuffer_SelectWriters(bool checked);

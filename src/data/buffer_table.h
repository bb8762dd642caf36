// The buffer table: script-visible buffer indices to buffer objects. The lowest free entry is
// taken first; the array starts at 32 entries and doubles. "Buffer_Alloc" guards only the
// reservation of an entry and the growth of the array.
// Holders besides the script: buffer sounds, async saves and loads, HTTP downloads into a buffer
// and the engine's own buffers (Buffer_Hold) count themselves in pendingCount (buffer_delete refuses while it is above 0); holders that
// read the bytes in place on another thread follow a resize through the move hooks. An async
// event's own buffer goes at the event's end, or when its last holder lets go.
#pragma once

#include <cstdint>

#include "data/buffer.h"

int32_t Buffer_ReserveIndex();
// Stores a buffer in a reserved entry (or releases the reservation when buffer is null).
void Buffer_StoreAt(int32_t index, BufferObject* buffer);
// -1 after "Unknown buffer type, ..." for a kind outside 0..4 (no entry stays reserved).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
int32_t Buffer_CreateFromData(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Takes a table entry for a buffer made elsewhere; returns its index.
int32_t Buffer_Adopt(BufferObject* buffer);
BufferObject* Buffer_Get(int32_t index);
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
// An async event's buffer: marked when the event is posted; at the event's end it is freed unless a
// holder (pendingCount) still reads it, and then when that holder lets go (Buffer_NoteUnheld). A
// buffer the event's script deleted, or another made since at the same index, is left alone.
void Buffer_MarkEventOwned(int32_t index);
void Buffer_ReleaseEventOwned(int32_t index);
// After a holder's drop of pendingCount.
void Buffer_NoteUnheld(int32_t index);
// The engine's own holds on a buffer it reaches by index and a script never made (a GIF being
// written, a game load's file, a reliable datagram waiting for its acknowledgement): counted in
// pendingCount, so that buffer_delete refuses it and no script buffer takes its index.
void Buffer_Hold(int32_t index);
// Lets go of such a hold and frees the buffer, at once or, while another holder still reads it,
// when that holder lets go.
void Buffer_LetGoAndFree(int32_t index);
// Lets go of a hold without freeing: the buffer becomes the script's.
void Buffer_LetGo(int32_t index);
int32_t Buffer_CountLive();
int32_t Buffer_TableCapacity();
int32_t Buffer_AppendBytes(int32_t index, const void* data, int32_t size);
int32_t Buffer_WriteValue(int32_t index, int32_t type, RValue* value);
void Buffer_RegisterBuiltins();

// What the vertex-buffer copies read of a vertex buffer; the graphics work fills the hook.
struct VertexBufferView {
  const uint8_t* bytes;
  int32_t vertexCount;
  bool frozen;
  int32_t formatId;  // -1 when no vertex was ended
  int32_t stride;    // bytes per vertex of the format, -1 for an unknown format
};
using VertexBufferLookup = bool (*)(int32_t index, VertexBufferView* out);
void Buffer_SetVertexBufferLookup(VertexBufferLookup lookup);

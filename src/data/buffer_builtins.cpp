// The buffer built-in family, registered in its fixed order.
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_async.h"
#include "data/buffer_surface.h"
#include "data/buffer_table.h"
#include "script/function_table.h"

// Gives each built-in the signature the function table stores. The bodies read fixed positions of
// args and never look at argc, so they rely on the argument count given when they are registered.
#define BUFFER_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

namespace {

// Stays null until Buffer_SetVertexBufferLookup is called; until then VertexSource reports each
// vertex buffer as missing.
VertexBufferLookup g_vertexLookup = nullptr;

// Releases the old value before overwriting it, so a built-in can set its failure value first and
// replace it later; an early return then leaves the failure value in place.
void SetReal(RValue& result, double d) {
  RValue_Release(&result);
  result = RValue_Real(d);
}

// Raises the script error for a bad index itself, but control can come back here, so callers must
// still test for null.
BufferObject* ArgBuffer(const RValue* args, int index) {
  int32_t i = RValue_ArgInt32(args, index);
  BufferObject* b = Buffer_Get(i);
  if (!b) Runtime_FatalError("Illegal Buffer Index %d", i);
  return b;
}

// The index argument of the query built-ins: numbers and strings only, never an error.
BufferObject* QueryBuffer(const RValue* args) {
  // A kind outside this list, such as an array, is turned away before the conversion is tried.
  switch (args[0].kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      break;
    default:
      return nullptr;
  }
  // A string that is no number would raise an error in the conversion. Suppressing errors and then
  // restoring both flags drops that error, yet keeps one that was already pending before the call.
  bool suppressed = ErrorsSuppressed, pending = ErrorPending;
  ErrorsSuppressed = true;
  int32_t i = RValue_ArgInt32(args, 0);
  ErrorsSuppressed = suppressed;
  ErrorPending = pending;
  return Buffer_Get(i);
}

// The size and alignment are checked here, while an unknown kind is reported by Buffer_Create,
// which then returns -1. A size of 0 passes, and an alignment of 1024 is the largest accepted.
BUFFER_BUILTIN(F_BufferCreate) {
  SetReal(result, -1);
  int32_t size = RValue_ArgInt32(args, 0);
  int32_t kind = RValue_ArgInt32(args, 1);
  int32_t alignment = RValue_ArgInt32(args, 2);
  if (size < 0) {
    Runtime_FatalError("buffer_create: Illegal size %d", size);
    return;
  }
  if (alignment < 1 || alignment > 1024) {
    Runtime_FatalError("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  if (size > kBufferMaxSize) {
    Runtime_FatalError("buffer_create: Illegal size %d", size);
    return;
  }
  SetReal(result, Buffer_Create(size, kind, alignment));
}

BUFFER_BUILTIN(F_BufferDelete) {
  int32_t i = RValue_ArgInt32(args, 0);
  BufferObject* b = Buffer_Get(i);
  // Deleting an index that holds no buffer does nothing and raises no error, unlike most uses of a
  // bad index.
  if (!b) return;
  // A queued load still needs this buffer as its target, so the delete is refused and the buffer
  // stays in the table.
  if (b->pendingCount > 0) {
    Runtime_FatalError("Cannot delete buffer, it's in use by %d others", b->pendingCount);
    return;
  }
  Buffer_Free(i);
}

// The value goes on as a raw RValue, because the data type in argument 1 decides how it is
// converted. The script receives the code that Write returns.
BUFFER_BUILTIN(F_BufferWrite) {
  SetReal(result, -1);
  if (BufferObject* b = ArgBuffer(args, 0))
    SetReal(result, b->Write(BufferDataType(RValue_ArgInt32(args, 1)), &args[2]));
}

BUFFER_BUILTIN(F_BufferRead) {
  SetReal(result, 0);
  BufferObject* b = ArgBuffer(args, 0);
  if (!b) return;
  int r = b->Read(BufferDataType(RValue_ArgInt32(args, 1)), &result);
  // Read reports a range error by a nonzero return together with -3 in the result. Both are
  // tested, so a genuine -3 read with return 0 is passed on; the marker is replaced by 0 before
  // the error is raised.
  if (r != 0 && result.kind == VALUE_REAL && result.real == -3) {
    SetReal(result, 0);
    Runtime_FatalError("Attempting to read from outside the buffer, returning 0");
  }
}

BUFFER_BUILTIN(F_BufferPoke) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Poke(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), &args[3]);
}

// Peek stores straight into the result, and no default is set first, so after a bad index the
// result keeps what it held on entry.
BUFFER_BUILTIN(F_BufferPeek) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Peek(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), &result);
}

BUFFER_BUILTIN(F_BufferSeek) {
  SetReal(result, -1);
  if (BufferObject* b = ArgBuffer(args, 0))
    SetReal(result, b->Seek(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2)));
}

// The success flag of Save is dropped: the script gets 0 whether or not the file was written.
BUFFER_BUILTIN(F_BufferSave) {
  SetReal(result, 0);
  if (BufferObject* b = ArgBuffer(args, 0)) b->Save(RValue_ArgString(args, 1), 0, -1);
}

BUFFER_BUILTIN(F_BufferSaveExt) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Save(RValue_ArgString(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3));
}

// The buffer enters the table only after the file has loaded. On failure it is deleted here, since
// no index refers to it yet, and the script gets -1 and a console line instead of a script error.
BUFFER_BUILTIN(F_BufferLoad) {
  SetReal(result, -1);
  const char* name = RValue_ArgString(args, 0);
  auto* b = new Buffer_Standard();
  if (!b->Load(name, 0, -1, 0)) {
    delete b;
    DebugConsole->WriteFormatted("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
    return;
  }
  // Rewinds the buffer so that the first read starts at byte 0, and counts the whole content as
  // used.
  b->position = 0;
  b->used = b->size;
  SetReal(result, Buffer_Adopt(b));
}

// Argument 2 is the offset in the buffer; the file is read from its start.
BUFFER_BUILTIN(F_BufferLoadExt) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Load(RValue_ArgString(args, 1), 0, -1, RValue_ArgInt32(args, 2));
}

// The script order is name, offset in the file, size, then offset in the buffer, which matches the
// parameters of Load.
BUFFER_BUILTIN(F_BufferLoadPartial) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Load(RValue_ArgString(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
            RValue_ArgInt32(args, 4));
}

// Passes the buffer's index, not the object, and does no lookup of its own, so a bad index is left
// to BufferAsync_Save.
BUFFER_BUILTIN(F_BufferSaveAsync) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_Save(RValue_ArgInt32(args, 0), RValue_ArgString(args, 1),
                                   RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3)));
}

BUFFER_BUILTIN(F_BufferLoadAsync) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_Load(RValue_ArgInt32(args, 0), RValue_ArgString(args, 1),
                                   RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3)));
}

BUFFER_BUILTIN(F_BufferAsyncGroupBegin) {
  BufferAsync_GroupBegin(RValue_ArgString(args, 0));
}

BUFFER_BUILTIN(F_BufferAsyncGroupEnd) {
  SetReal(result, -1);
  SetReal(result, BufferAsync_GroupEnd());
}

// The option value is handed over as an RValue, so its kind is still known to
// BufferAsync_GroupOption.
BUFFER_BUILTIN(F_BufferAsyncGroupOption) {
  SetReal(result, 0);
  SetReal(result, BufferAsync_GroupOption(RValue_ArgString(args, 0), &args[1]));
}

// Argument 0 is the source and argument 3 the destination. Both are looked up before they are
// compared, so the same missing index given twice is reported as an illegal source.
BUFFER_BUILTIN(F_BufferCopy) {
  SetReal(result, 0);
  int32_t si = RValue_ArgInt32(args, 0), di = RValue_ArgInt32(args, 3);
  BufferObject* s = Buffer_Get(si);
  if (!s) {
    Runtime_FatalError("Illegal Source Buffer Index %d", si);
    return;
  }
  BufferObject* d = Buffer_Get(di);
  if (!d) {
    Runtime_FatalError("Illegal Destination Buffer Index %d", di);
    return;
  }
  if (si == di) {
    Runtime_FatalError("Source and Destination buffers can't be the same");
    return;
  }
  s->Copy(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), d, RValue_ArgInt32(args, 4));
}

// Answers with a bool, not a real. An entry that is reserved but not yet filled counts as not
// existing, because Buffer_Get returns null for it.
BUFFER_BUILTIN(F_BufferExists) {
  RValue_Release(&result);
  result = RValue_Bool(QueryBuffer(args) != nullptr);
}

BUFFER_BUILTIN(F_BufferGetType) {
  BufferObject* b = QueryBuffer(args);
  SetReal(result, b ? b->kind : -1);
}

BUFFER_BUILTIN(F_BufferGetAlignment) {
  BufferObject* b = QueryBuffer(args);
  SetReal(result, b ? b->alignment : -1);
}

// Fill takes the script's arguments in a different order: 1, 4, 2, and then the value, which is
// argument 3. Keep this mapping when changing either side.
BUFFER_BUILTIN(F_BufferFill) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Fill(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 4), RValue_ArgInt32(args, 2), &args[3], 0, true);
}

BUFFER_BUILTIN(F_BufferGetSize) {
  SetReal(result, -1);
  if (BufferObject* b = ArgBuffer(args, 0)) SetReal(result, b->size);
}

BUFFER_BUILTIN(F_BufferTell) {
  SetReal(result, -1);
  if (BufferObject* b = ArgBuffer(args, 0)) SetReal(result, b->position);
}

// A size above the limit is lowered to the limit instead of being refused as in buffer_create;
// small or negative sizes go to Resize as they are.
BUFFER_BUILTIN(F_BufferResize) {
  if (BufferObject* b = ArgBuffer(args, 0)) {
    int32_t n = RValue_ArgInt32(args, 1);
    if (n > kBufferMaxSize) n = kBufferMaxSize;
    b->Resize(n);
  }
}

// The digest is written into the result by the buffer's own method; after a bad index the result
// is left as it was. The SHA1, CRC32 and Base64 encode built-ins below work the same way.
BUFFER_BUILTIN(F_BufferMD5) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->MD5(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferSHA1) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->SHA1(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferCRC32) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->CRC32(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferBase64Encode) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Base64Encode(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2));
}

BUFFER_BUILTIN(F_BufferBase64Decode) {
  SetReal(result, -1);
  // The text first: a wrong argument raises a script error, which must not leave a buffer behind.
  const char* text = RValue_ArgString(args, 0);
  auto* b = new Buffer_Standard();
  // Fails for text that decodes to no bytes, the empty string included. The new buffer has no
  // index yet, so it must be deleted here, and the script gets -1.
  if (!b->Base64Decode(text, 0, -1)) {
    delete b;
    return;
  }
  SetReal(result, Buffer_Adopt(b));
}

// Decodes into an existing buffer, with argument 2 as the offset to write at. A grow buffer, or
// one of size 0, may be enlarged to take the bytes.
BUFFER_BUILTIN(F_BufferBase64DecodeExt) {
  if (BufferObject* b = ArgBuffer(args, 0))
    b->Base64Decode(RValue_ArgString(args, 1), RValue_ArgInt32(args, 2), -1);
}

// Needs no buffer: argument 0 is a data type.
BUFFER_BUILTIN(F_BufferSizeof) {
  SetReal(result, Buffer_DataTypeSize(RValue_ArgInt32(args, 0)));
}

// The pointer is to the buffer's own block, so it holds good only while the buffer keeps that
// block.
BUFFER_BUILTIN(F_BufferGetAddress) {
  if (BufferObject* b = ArgBuffer(args, 0)) {
    RValue_Release(&result);
    result = RValue_Pointer(b->data);
  }
}

// Shared by both surface built-ins. The buffer is checked before the surface, and callers may use
// the surface number only when the return is not null.
BufferObject* SurfaceArgs(const RValue* args, int32_t* surface) {
  BufferObject* b = ArgBuffer(args, 0);
  if (!b) return nullptr;
  *surface = RValue_ArgInt32(args, 1);
  if (!Buffer_SurfaceExists(*surface)) {
    Runtime_FatalError("surface does not exist %d", *surface);
    return nullptr;
  }
  return b;
}

BUFFER_BUILTIN(F_BufferGetSurface) {
  int32_t surface;
  if (BufferObject* b = SurfaceArgs(args, &surface)) {
    // GetSurface takes no offset, so the position is moved to argument 2 first. The script will
    // find the position changed afterwards. SetSurface is given its offset directly.
    b->Seek(eSeek_Start, RValue_ArgInt32(args, 2));
    b->GetSurface(surface);
  }
}

BUFFER_BUILTIN(F_BufferSetSurface) {
  int32_t surface;
  if (BufferObject* b = SurfaceArgs(args, &surface)) b->SetSurface(surface, RValue_ArgInt32(args, 2));
}

// The vertex buffer of the first argument with the checks every vertex built-in shares; texts
// are prefixed by the built-in's name. Null after an error.
bool VertexSource(const RValue* args, const char* prefix, const char* missing, const char* frozen,
                  const char* empty, VertexBufferView* view) {
  // The lookup fills the view that the later checks read, so this test has to come first. A lookup
  // that was never set counts as a missing vertex buffer.
  if (!g_vertexLookup || !g_vertexLookup(RValue_ArgInt32(args, 0), view)) {
    Runtime_FatalError("%s%s", prefix, missing);
    return false;
  }
  if (view->frozen) {
    Runtime_FatalError("%s%s", prefix, frozen);
    return false;
  }
  // A vertex buffer without a format is reported as empty too, since its vertices have no known
  // layout.
  if (view->vertexCount <= 0 || view->formatId < 0) {
    Runtime_FatalError("%s%s", prefix, empty);
    return false;
  }
  return true;
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBuffer) {
  SetReal(result, -1);
  const char* p = "buffer_create_from_vertex_buffer: ";
  VertexBufferView v{};
  if (!VertexSource(args, p, "Specified vertex buffer doesn't exist.",
                    "Can't create buffer from frozen vertex buffer.",
                    "Can't create buffer from empty vertex buffer.", &v))
    return;
  int32_t alignment = RValue_ArgInt32(args, 2);
  if (alignment < 1 || alignment > 1024) {
    Runtime_FatalError("buffer_create_from_vertex_buffer: Illegal alignment size");
    return;
  }
  // The product is taken in 64 bits: a stride of 65536 with 65536 vertices gives 4294967296, which
  // would wrap to 0 in 32 bits. A stride of 0 or less becomes 0 bytes and is refused below.
  int64_t bytes = v.stride > 0 ? int64_t(v.stride) * v.vertexCount : 0;
  if (bytes <= 0 || bytes > kBufferMaxSize) {
    Runtime_FatalError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  int32_t index = Buffer_Create(int32_t(bytes), RValue_ArgInt32(args, 1), alignment);
  // Buffer_Create returns -1 for an unknown kind, and Buffer_Get turns that into null, so the
  // failure ends up here.
  BufferObject* b = Buffer_Get(index);
  if (!b) {
    Runtime_FatalError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  // The new buffer has exactly the size of the copied data, so neither growing nor wrapping is
  // asked for.
  Buffer_CopyIn(b, v.bytes, int32_t(bytes), 0, int32_t(bytes), 0, false, false, false);
  SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferCreateFromVertexBufferExt) {
  SetReal(result, -1);
  const char* p = "buffer_create_from_vertex_buffer_ext: ";
  VertexBufferView v{};
  if (!VertexSource(args, p, "Specified vertex buffer doesn't exist.",
                    "Can't create buffer from frozen vertex buffer.",
                    "Can't create buffer from empty vertex buffer.", &v))
    return;
  int32_t alignment = RValue_ArgInt32(args, 2);
  int32_t first = RValue_ArgInt32(args, 3), count = RValue_ArgInt32(args, 4);
  if (alignment < 1 || alignment > 1024) {
    Runtime_FatalError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
    return;
  }
  if (count <= 0) {
    Runtime_FatalError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
    return;
  }
  // Requiring first to be below the vertex count keeps the subtraction below positive.
  if (first < 0 || first >= v.vertexCount) {
    Runtime_FatalError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    return;
  }
  // A count running past the end is shortened: with 100 vertices, first 90 and count 20, only 10
  // are copied. Comparing with the difference avoids overflow in first + count.
  if (count > v.vertexCount - first) count = v.vertexCount - first;
  if (v.stride <= 0) {
    Runtime_FatalError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
    return;
  }
  int64_t bytes = int64_t(count) * v.stride;
  // A size over the limit skips the creation and uses -1, so both kinds of failure meet in the
  // null check below.
  int32_t index =
      bytes <= kBufferMaxSize ? Buffer_Create(int32_t(bytes), RValue_ArgInt32(args, 1), alignment) : -1;
  BufferObject* b = Buffer_Get(index);
  if (!b) {
    Runtime_FatalError("buffer_create_from_vertex_buffer_ext: Error occurred creating buffer");
    return;
  }
  // The source pointer is moved to the first vertex, so the source offset stays 0. With first 90,
  // count 10 and stride 24, it skips 2160 bytes and copies 240.
  Buffer_CopyIn(b, v.bytes + int64_t(first) * v.stride, int32_t(bytes), 0, int32_t(bytes), 0, false, false,
                false);
  SetReal(result, index);
}

BUFFER_BUILTIN(F_BufferCopyFromVertexBuffer) {
  const char* p = "buffer_copy_from_vertex_buffer: ";
  VertexBufferView v{};
  if (!VertexSource(args, p, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                    "Can't copy from empty vertex buffer.", &v))
    return;
  int32_t first = RValue_ArgInt32(args, 1), count = RValue_ArgInt32(args, 2);
  if (count <= 0) {
    Runtime_FatalError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    return;
  }
  if (first < 0 || first >= v.vertexCount) {
    Runtime_FatalError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    return;
  }
  if (v.stride <= 0) {
    Runtime_FatalError("buffer_copy_from_vertex_buffer: vertex format is invalid.");
    return;
  }
  // The destination is looked up only after the vertex range has been accepted, so a bad range is
  // reported first.
  BufferObject* d = Buffer_Get(RValue_ArgInt32(args, 3));
  if (!d) {
    Runtime_FatalError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    return;
  }
  if (count > v.vertexCount - first) count = v.vertexCount - first;
  int64_t total = int64_t(v.vertexCount) * v.stride;
  // Bounds the whole vertex data, not just the part copied. The start and length in bytes are no
  // larger than this total, so their casts below keep their values. Over the limit, nothing is
  // copied and no error is raised.
  if (total > kBufferMaxSize) return;
  // Here the whole vertex block is the source and the first vertex becomes a byte offset into it.
  // Only a grow buffer may be enlarged, and only a wrap buffer continues at its start.
  Buffer_CopyIn(d, v.bytes, int32_t(total), int32_t(int64_t(first) * v.stride),
                int32_t(int64_t(count) * v.stride), RValue_ArgInt32(args, 4), d->kind == eBuffer_Grow,
                d->kind == eBuffer_Wrap, false);
}

BUFFER_BUILTIN(F_BufferCompress) {
  SetReal(result, -1);
  int32_t i = RValue_ArgInt32(args, 0);
  BufferObject* b = Buffer_Get(i);
  if (!b) {
    Runtime_FatalError("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  int32_t length = 0;
  uint8_t* block = b->Compress(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), &length);
  // A block of length 0 counts as failure but still has to be freed here, because no buffer has
  // taken it over.
  if (!block || length == 0) {
    if (block) MM_FREE(block);
    return;
  }
  // Ownership of the block passes to the new buffer, which takes its kind and alignment from the
  // source. For a fast buffer the bytes are copied and the block is freed at once.
  SetReal(result, Buffer_CreateFromData(block, length, true, b->kind, b->alignment));
}

BUFFER_BUILTIN(F_BufferDecompress) {
  SetReal(result, -1);
  int32_t i = RValue_ArgInt32(args, 0);
  BufferObject* b = Buffer_Get(i);
  if (!b) {
    Runtime_FatalError("Error in buffer_decompress(): Illegal Buffer Index %d", i);
    return;
  }
  int32_t length = 0;
  uint8_t* block = b->Decompress(&length);
  // Null means the data could not be decompressed, and the script gets -1. Otherwise the new
  // buffer takes over the block, as in buffer_compress.
  if (!block) return;
  SetReal(result, Buffer_CreateFromData(block, length, true, b->kind, b->alignment));
}

}  // namespace

// Passing null makes all vertex buffers read as missing again.
void Buffer_SetVertexBufferLookup(VertexBufferLookup lookup) {
  g_vertexLookup = lookup;
}

void Buffer_RegisterBuiltins() {
  // The same name that Buffer_ReserveIndex locks when it hands out an index.
  NamedMutex_Get("Buffer_Alloc");
  // The last number is the argument count and must cover the highest position the body reads:
  // buffer_fill reads args[4] and so has 5. The order of these calls is fixed, so don't sort them
  // or insert between them.
  FunctionTable_Add("buffer_create", F_BufferCreate, 3);
  FunctionTable_Add("buffer_delete", F_BufferDelete, 1);
  FunctionTable_Add("buffer_write", F_BufferWrite, 3);
  FunctionTable_Add("buffer_read", F_BufferRead, 2);
  FunctionTable_Add("buffer_poke", F_BufferPoke, 4);
  FunctionTable_Add("buffer_peek", F_BufferPeek, 3);
  FunctionTable_Add("buffer_seek", F_BufferSeek, 3);
  FunctionTable_Add("buffer_save", F_BufferSave, 2);
  FunctionTable_Add("buffer_save_ext", F_BufferSaveExt, 4);
  FunctionTable_Add("buffer_load", F_BufferLoad, 1);
  FunctionTable_Add("buffer_load_ext", F_BufferLoadExt, 3);
  FunctionTable_Add("buffer_load_partial", F_BufferLoadPartial, 5);
  FunctionTable_Add("buffer_save_async", F_BufferSaveAsync, 4);
  FunctionTable_Add("buffer_load_async", F_BufferLoadAsync, 4);
  FunctionTable_Add("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1);
  FunctionTable_Add("buffer_async_group_end", F_BufferAsyncGroupEnd, 0);
  FunctionTable_Add("buffer_async_group_option", F_BufferAsyncGroupOption, 2);
  FunctionTable_Add("buffer_copy", F_BufferCopy, 5);
  FunctionTable_Add("buffer_exists", F_BufferExists, 1);
  FunctionTable_Add("buffer_get_type", F_BufferGetType, 1);
  FunctionTable_Add("buffer_get_alignment", F_BufferGetAlignment, 1);
  FunctionTable_Add("buffer_fill", F_BufferFill, 5);
  FunctionTable_Add("buffer_get_size", F_BufferGetSize, 1);
  FunctionTable_Add("buffer_tell", F_BufferTell, 1);
  FunctionTable_Add("buffer_resize", F_BufferResize, 2);
  FunctionTable_Add("buffer_md5", F_BufferMD5, 3);
  FunctionTable_Add("buffer_sha1", F_BufferSHA1, 3);
  FunctionTable_Add("buffer_crc32", F_BufferCRC32, 3);
  FunctionTable_Add("buffer_base64_encode", F_BufferBase64Encode, 3);
  FunctionTable_Add("buffer_base64_decode", F_BufferBase64Decode, 1);
  FunctionTable_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
  FunctionTable_Add("buffer_sizeof", F_BufferSizeof, 1);
  FunctionTable_Add("buffer_get_address", F_BufferGetAddress, 1);
  FunctionTable_Add("buffer_get_surface", F_BufferGetSurface, 3);
  FunctionTable_Add("buffer_set_surface", F_BufferSetSurface, 3);
  FunctionTable_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
  FunctionTable_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
  FunctionTable_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
  FunctionTable_Add("buffer_compress", F_BufferCompress, 3);
  FunctionTable_Add("buffer_decompress", F_BufferDecompress, 1);
}

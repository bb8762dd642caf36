// The debugger's examination replies: the game-data dump, instances, structs, arrays, the
// execution state, data-structure windows and writes, buffer pages and image pixels. Request
// bodies are read with a checked reader; reply bodies are appended to the reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/debug_wire.h"

class VXObjectBase;
class CInstance;
struct BytecodeContext;

// The text of a runtime error waiting for the debugger (empty: none); the execution state
// carries it once.
extern std::string PendingErrorText;

// The whole game-data reply, header included (its length word patched).
void SendGameData(std::vector<uint8_t>* out);

// Read requests; false when the request was malformed.
bool ReadInstances(WireReader* r, std::vector<uint8_t>* out);
bool ReadStructs(WireReader* r, std::vector<uint8_t>* out);
bool ReadArrays(WireReader* r, std::vector<uint8_t>* out);
bool ReadExecState(WireReader* r, std::vector<uint8_t>* out);
bool ReadDataStructures(WireReader* r, std::vector<uint8_t>* out);
bool ReadWrites(WireReader* r, std::vector<uint8_t>* out);
bool ReadBuffers(WireReader* r, std::vector<uint8_t>* out);
// Pixels travel only while the reply stays within kDebugImageReplyMax bytes: an image past it is
// refused (-1 in its place), before its pixels are read.
bool ReadImages(WireReader* r, std::vector<uint8_t>* out);
constexpr size_t kDebugImageReplyMax = size_t(64) << 20;

void WriteInstanceDump(CInstance* inst, std::vector<uint8_t>* out);
void WriteCallStack(BytecodeContext* ctx, bool on, std::vector<uint8_t>* out);

// References the link handed out (objects and arrays); what the debugger sends back must be one
// of them and still live.
void DebugRefs_Note(const VXObjectBase* obj);
// The object behind a reference, or null when it was never handed out or is gone; kind -1 takes
// any object kind.
VXObjectBase* DebugRefs_Resolve(uint64_t reference, int32_t kind);
void DebugRefs_Clear();

// The memory figure of the status and execution-state replies (set by the link).
extern uint32_t (*DebugExamine_MemoryInUse)();

// Asynchronous buffer saves and loads, optionally collected into a named group. Each call outside
// a group, and each closed group, becomes one request; requests are carried out by the request
// pump, and each reports its outcome as an event of kind 72 with the map {"id", "status",
// "error"}. Saves copy their bytes when queued; a queued load keeps its buffer from being deleted
// (pendingCount) until the request completes.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

constexpr int32_t kAsyncEventSaveLoad = 72;

int32_t BufferAsync_Save(int32_t buffer, const char* name, int32_t offset, int32_t size);
int32_t BufferAsync_Load(int32_t buffer, const char* name, int32_t offset, int32_t size);
void BufferAsync_GroupBegin(const char* name);
int32_t BufferAsync_GroupEnd();
double BufferAsync_GroupOption(const char* option, RValue* value);

// Carries out every queued request in creation order and hands each event to post (kind 72 and
// the index of its map, which the receiver destroys after dispatch). Returns the events posted.
using BufferAsyncPost = void (*)(int32_t kind, int32_t mapIndex, void* user);
int32_t BufferAsync_ProcessAll(BufferAsyncPost post, void* user);
int32_t BufferAsync_PendingRequests();
// The request id source shared with the other asynchronous requests; a private counter until set.
void BufferAsync_SetIdSource(int32_t (*nextId)());
// Drops queued requests, open group and options (shutdown, tests).
void BufferAsync_Reset();

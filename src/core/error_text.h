// Names of events, keys, mouse events, other events and asynchronous events, for error
// reports. Formatted names are written into a buffer per thread (512 bytes for event names,
// 64 for key names) that the next call on that thread overwrites. Object
// names come from the report's object-name hook (core/runtime_error.h).
#pragma once

#include <cstdint>

const char* ErrorText_EventName(int32_t kind, int32_t subKind);
const char* ErrorText_KeyName(int32_t key);
const char* ErrorText_MouseEventName(int32_t subKind);
const char* ErrorText_OtherEventName(int32_t subKind);
const char* ErrorText_AsyncEventName(int32_t subKind);

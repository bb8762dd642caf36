// The event list the debugger's status reply carries, the console output capture, and the
// debug_event built-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum DebugLogCategory : int32_t {
  DEBUGLOG_SCRIPT = 1,
  DEBUGLOG_GAME = 2,
  DEBUGLOG_GRAPHICS = 4,
};

struct DebugLogEntry {
  int32_t category;
  std::string text;
};

// Adds one entry (a 511-character cut; dropped at 4096 entries until the next reply empties it).
void DebugLog_Add(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether callers add entries: a newer data file whose header leaves debugging on.
bool DebugLog_Enabled();
const std::vector<DebugLogEntry>& DebugLog_Entries();
// Writes u16 count and the entries (u16 category, reply string), then empties the list.
void DebugLog_WriteReply(std::vector<uint8_t>* out);

extern bool DebugOutput_CaptureOn;
// Appends console output while capturing; a text that would overflow the block is dropped.
void DebugOutput_Capture(const char* text);
// u32 (length + 1), the text and its zero byte (an empty text without a block), then empties it.
void DebugOutput_WriteReply(std::vector<uint8_t>* out);
int32_t DebugOutput_BlockSize();

// The interpreter trace flag that "VMTraceOn" sets (also -vmtrace).
extern bool VM_TraceFlag;

void DebugLog_Install();
void DebugLog_Reset();

// Debug output built-ins and the variable-reflection built-ins of the misc family.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

#ifndef VX_BUILTIN
#define VX_BUILTIN(name) \
  void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)
#endif

// The debug switches of the debugger link and overlay: 2 shows the timing overlay, 16 is the
// audio debug switch of the command line.
extern uint32_t DebugOverlayFlags;
constexpr uint32_t DEBUG_OVERLAY_TIMING = 2;
// Set by the header pass for a version-2 game whose debug-off byte is 0: debug messages then
// also go to the debugger's event list through the hook (null: no debugger link).
extern bool Debug_MessagesToDebugger;
extern void (*Debug_EventLogAdd)(const char* text, int32_t category);
// Formats one entry for the debugger's event list; nothing unless the data file leaves the
// debugger on and a link is installed.
void Debug_LogEvent(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the areas below the debugger link need of it (filled by the link; null: no link).
struct DebuggerHooks {
  bool (*connected)() = nullptr;
  // Keeps the link served while the main thread waits in a modal dialog.
  void (*threadStart)() = nullptr;
  void (*threadStop)() = nullptr;
  // A restart the debugger asked for has not happened yet.
  bool (*restartPending)() = nullptr;
};
extern DebuggerHooks Debugger_Hooks;
bool Debugger_IsConnected();

void show_debug_message_Direct(const RValue* value);

VX_BUILTIN(F_ShowDebugMessage);
VX_BUILTIN(F_ShowDebugOverlay);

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

void show_debug_message_Direct(const RValue* value);

VX_BUILTIN(F_ShowDebugMessage);
VX_BUILTIN(F_ShowDebugOverlay);

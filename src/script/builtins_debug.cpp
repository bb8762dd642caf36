/*
 * Sends debug text to two optional outputs, the release console and the debugger's event list, and
 * keeps the overlay flags. The event list needs both its switch and its hook, while the console
 * needs only its pointer. Values that are not strings are turned into text first.
 */
#include "script/builtins_debug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/value_ops.h"

uint32_t DebugOverlayFlags = 0;
bool Debug_MessagesToDebugger = false;
void (*Debug_EventLogAdd)(const char* text, int32_t category) = nullptr;
DebuggerHooks Debugger_Hooks;

void Debug_LogEvent(int32_t category, const char* format, ...) {
  if (!Debug_MessagesToDebugger || Debug_EventLogAdd == nullptr) return;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  // Entries over 511 bytes are cut, still with a terminating zero.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Debug_EventLogAdd(buf, category);
}

bool Debugger_IsConnected() { return Debugger_Hooks.connected != nullptr && Debugger_Hooks.connected(); }

namespace {

constexpr size_t kPiece = 1023;

void WriteLong(tagIConsole* console, const char* text, size_t length) {
  if (length <= 1024) {
    console->Write(text, length);
    console->Write("\n", 1);
    return;
  }
  // Long texts go out in pieces the console's formatter can take; only the last ends the line.
  const size_t pieces = (length - 1) / kPiece;
  // Taking length - 1 keeps the last piece from being empty: 2046 bytes make one full piece plus
  // 1023, and 2047 make two plus 1.
  for (size_t i = 0; i < pieces; ++i) console->Write(text + i * kPiece, kPiece);
  console->Write(text + pieces * kPiece, length - pieces * kPiece);
  console->Write("\n", 1);
}

}  // namespace

void show_debug_message_Direct(const RValue* value) {
  std::string owned;
  const char* text = "";
  size_t length = 0;
  if (value->kind == VALUE_STRING) {
    if (value->str && value->str->text) {
      // String text is borrowed, not copied; a string without text prints as an empty line.
      text = value->str->text;
      length = size_t(value->str->length);
    }
  } else {
    TextBuilder b;
    RValue_ToText(&b, value);
    // Copied out before the builder that holds the text is freed.
    owned.assign(TextBuilder_Text(&b), size_t(b.length));
    TextBuilder_Free(&b);
    text = owned.c_str();
    length = owned.size();
  }
  if (ReleaseConsole) WriteLong(ReleaseConsole, text, length);
  if (Debug_MessagesToDebugger && Debug_EventLogAdd) Debug_EventLogAdd(text, 1);
}

VX_BUILTIN(F_ShowDebugMessage) {
  RValue_Release(&result);
  show_debug_message_Direct(&args[0]);
}

VX_BUILTIN(F_ShowDebugOverlay) {
  RValue_Release(&result);
  if (RValue_ArgBool(args, 0)) {
    DebugOverlayFlags |= DEBUG_OVERLAY_TIMING;
  } else {
    DebugOverlayFlags &= ~DEBUG_OVERLAY_TIMING;
  }
}

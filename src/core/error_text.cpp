/*
 * Turns numeric event kinds and sub-codes into readable names for error texts. ErrorText_EventName
 * picks the wording by kind and asks the key, mouse, other or async function to name the sub-code.
 * Results are either constant strings or thread-local buffers, so callers free nothing but must
 * copy a built name they want to keep past the next call. Numbers without a name give a
 * placeholder, not null.
 */
#include "core/error_text.h"

#include <cstdio>
#include <cstring>

#include "core/runtime_error.h"

namespace {

// Each function that formats has its own buffer, because ErrorText_EventName prints a helper's
// result into t_eventName and snprintf must not read from the buffer it writes. Being per thread,
// they let two threads build names at once.
thread_local char t_eventName[512];
thread_local char t_keyName[64];
thread_local char t_mouseName[64];
thread_local char t_otherName[64];

// Gives a printable string even when no hook is installed or the hook answers null, as the result
// goes straight to %s.
const char* ObjectName(int32_t index) {
  auto hook = RuntimeError_Hooks().objectName;
  const char* name = hook ? hook(index) : nullptr;
  return name ? name : "<undefined>";
}

}  // namespace

// From 8 up the codes follow the Windows virtual-key numbers, so letters are matched by their
// upper-case codes: 65 is "A-key", while 97, a lower-case "a" in ASCII, is "Keypad-1".
const char* ErrorText_KeyName(int32_t key) {
  switch (key) {
    case 0:
      return "<no key>";
    case 1:
      return "<any key>";
    case 8:
      return "<Backspace>";
    case 9:
      return "<Tab>";
    case 13:
      return "<Enter>";
    case 16:
      return "<Shift>";
    case 17:
      return "<Ctrl>";
    case 18:
      return "<Alt>";
    case 27:
      return "<Escape>";
    case 32:
      return "<Space>";
    case 33:
      return "<Page Up>";
    case 34:
      return "<Page Down>";
    case 35:
      return "<End>";
    case 36:
      return "<Home>";
    case 37:
      return "<Left>";
    case 38:
      return "<Up>";
    case 39:
      return "<Right>";
    case 40:
      return "<Down>";
    case 45:
      return "<Insert>";
    case 46:
      return "<Delete>";
    case 106:
      return "Keypad *";
    case 107:
      return "Keypad +";
    case 109:
      return "Keypad -";
    case 110:
      return "Keypad .";
    case 111:
      return "Keypad /";
    default:
      break;
  }
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
    snprintf(t_keyName, sizeof t_keyName, "%c-key", static_cast<char>(key));
  } else if (key >= 96 && key <= 105) {
    snprintf(t_keyName, sizeof t_keyName, "Keypad-%d", key - 96);
  } else if (key >= 112 && key <= 123) {
    // Function keys count from 1: 112 gives "F1" and 123 gives "F12".
    snprintf(t_keyName, sizeof t_keyName, "F%d", key - 111);
  } else {
    return "<unknown>";
  }
  return t_keyName;
}

// Sub-codes come in blocks with gaps between them, and a code in a gap, such as 12 or 20, falls
// through to "<unknown>". Each table is indexed by the code less its block's first number, so a
// range test and its table must change together.
const char* ErrorText_MouseEventName(int32_t sub) {
  static const char* const kFixed[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                       "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                       "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
  if (sub >= 0 && sub <= 11) return kFixed[sub];
  static const char* const kJoy[] = {"Left", "Right", "Up", "Down"};
  if (sub >= 16 && sub <= 19) {
    snprintf(t_mouseName, sizeof t_mouseName, "Joystick 1 %s", kJoy[sub - 16]);
    return t_mouseName;
  }
  if (sub >= 21 && sub <= 28) {
    // Buttons are numbered from 1, so 21 is button 1 and 28 is button 8; the second joystick does
    // the same from 36.
    snprintf(t_mouseName, sizeof t_mouseName, "Joystick 1 Button %d", sub - 20);
    return t_mouseName;
  }
  if (sub >= 31 && sub <= 34) {
    snprintf(t_mouseName, sizeof t_mouseName, "Joystick 2 %s", kJoy[sub - 31]);
    return t_mouseName;
  }
  if (sub >= 36 && sub <= 43) {
    snprintf(t_mouseName, sizeof t_mouseName, "Joystick 2 Button %d", sub - 35);
    return t_mouseName;
  }
  static const char* const kGlob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                      "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                      "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
  if (sub >= 50 && sub <= 58) return kGlob[sub - 50];
  if (sub == 60) return "Mouse Wheel Up";
  if (sub == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

const char* ErrorText_OtherEventName(int32_t sub) {
  static const char* const kFixed[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                       "Room Start",   "Room End",           "No More Lives", "Animation End",
                                       "End Of Path",  "No More Health"};
  if (sub >= 0 && sub <= 9) return kFixed[sub];
  if (sub >= 10 && sub <= 25) {
    // User events and views count from 0, unlike joystick buttons: 10 is "User Defined 0" and 25
    // is "User Defined 15".
    snprintf(t_otherName, sizeof t_otherName, "User Defined %d", sub - 10);
    return t_otherName;
  }
  if (sub == 30) return "Close Button";
  if (sub >= 40 && sub <= 47) {
    snprintf(t_otherName, sizeof t_otherName, "Outside View %d", sub - 40);
    return t_otherName;
  }
  if (sub >= 50 && sub <= 57) {
    snprintf(t_otherName, sizeof t_otherName, "Boundary View %d", sub - 50);
    return t_otherName;
  }
  if (sub == 58) return "Animation Update";
  return "<unknown>";
}

// Returns constants throughout, so its results stay valid after later calls.
const char* ErrorText_AsyncEventName(int32_t sub) {
  switch (sub) {
    case 60:
      return "Image Loaded";
    case 61:
      return "Sound Loaded";
    case 62:
      return "HTTP";
    case 63:
      return "Dialog";
    case 66:
      return "IAP";
    case 67:
      return "Cloud";
    case 68:
      return "Networking";
    case 69:
      return "Steam";
    case 70:
      return "Social";
    case 71:
      return "Push";
    case 72:
      return "Save-Load";
    case 73:
      return "Audio Recording";
    case 74:
      return "Audio Playback";
    case 75:
      return "System Event";
    default:
      return "<unknown>";
  }
}

// Fixed names are returned directly; the others are formatted into the shared buffer and leave
// through the end of the function. Kind 9 with sub 13 gives "Key Press Event for <Enter> Key".
const char* ErrorText_EventName(int32_t kind, int32_t sub) {
  char* out = t_eventName;
  const size_t n = sizeof t_eventName;
  switch (kind) {
    case 0:
      return "Create Event";
    case 1:
      return "Destroy Event";
    case 2:
      snprintf(out, n, "Alarm Event for alarm %d", sub);
      break;
    case 3:
      snprintf(out, n, " Step Event%d", sub);
      break;
    case 4:
      // The object name can have any length; snprintf cuts the whole text to 511 bytes plus the
      // terminator.
      snprintf(out, n, " Step Event%s", ObjectName(sub));
      break;
    case 5:
      snprintf(out, n, "Keyboard Event for %s Key", ErrorText_KeyName(sub));
      break;
    case 6:
      snprintf(out, n, "Mouse Event for %s", ErrorText_MouseEventName(sub));
      break;
    case 7:
      // One kind carries two families of sub-codes, split after 59: 58 becomes "Other Event:
      // Animation Update" and 62 becomes "Async Event: HTTP".
      if (sub > 59) {
        snprintf(out, n, "Async Event: %s", ErrorText_AsyncEventName(sub));
      } else {
        snprintf(out, n, "Other Event: %s", ErrorText_OtherEventName(sub));
      }
      break;
    case 8:
      return "Draw Event";
    case 9:
      snprintf(out, n, "Key Press Event for %s Key", ErrorText_KeyName(sub));
      break;
    case 10:
      snprintf(out, n, "Key Release Event for %s Key", ErrorText_KeyName(sub));
      break;
    case 14:
      return "PreCreate Event";
    default:
      return "<Unknown Event>";
  }
  // Valid until this thread next formats an event name.
  return out;
}

#include "window/platform_builtins.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/base64.h"
#include "core/clock.h"
#include "core/console.h"
#include "gfx/vertex_buffer.h"
#include "core/digest.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "platform/display_state.h"
#include "platform/os_services.h"
#include "platform/sandbox.h"
#include "platform/window_system.h"
#include "script/builtin_vars_registry.h"
#include "script/constants.h"
#include "script/runtime_flags.h"
#include "script/function_table.h"
#include "world/events.h"
#include "world/game_header.h"
#include "world/object_type.h"
#include "world/runner_log.h"
#include "window/builtins_common.h"
#include "window/input_events.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/viewport.h"

bool Platform_CheckedMode = false;
bool (*Joystick_ReadHook)(int32_t index, LegacyJoystickState* out) = nullptr;

namespace {

bool g_pauseRequested = false, g_paused = false;
uint32_t g_joystickFlags = 0x00010000u;
int32_t g_joystickEventsKnown = -1;  // -1 not counted yet

int32_t argInt(RValue* args, int i) { return RValue_ArgInt32(args, i); }

// ---- operating-system information ----

struct LanguageCode {
  uint16_t id;
  const char* code;
};
const LanguageCode kLanguageCodeTable[] = {
    {0x36, "af"},  {0x1c, "sq"},  {0x84, "gsw"}, {0x5e, "am"},  {0x01, "ar"},  {0x2b, "hy"},  {0x4d, "as"},
    {0x2c, "az"},  {0x6d, "ba"},  {0x2d, "eu"},  {0x23, "be"},  {0x45, "bn"},  {0x7e, "br"},  {0x02, "bg"},
    {0x92, "ku"},  {0x5c, "chr"}, {0x03, "ca"},  {0x04, "zh"},  {0x83, "co"},  {0x1a, "hr"},  {0x05, "cs"},
    {0x06, "da"},  {0x8c, "prs"}, {0x65, "dv"},  {0x13, "nl"},  {0x09, "en"},  {0x25, "et"},  {0x38, "fo"},
    {0x64, "fil"}, {0x0b, "fi"},  {0x0c, "fr"},  {0x62, "fy"},  {0x56, "gl"},  {0x37, "ka"},  {0x07, "de"},
    {0x08, "el"},  {0x6f, "kl"},  {0x47, "gu"},  {0x68, "ha"},  {0x75, "haw"}, {0x0d, "he"},  {0x39, "hi"},
    {0x0e, "hu"},  {0x0f, "is"},  {0x70, "ig"},  {0x21, "id"},  {0x5d, "iu"},  {0x3c, "ga"},  {0x34, "xh"},
    {0x35, "zu"},  {0x10, "it"},  {0x11, "ja"},  {0x4b, "kn"},  {0x3f, "kk"},  {0x53, "kh"},  {0x86, "qut"},
    {0x87, "rw"},  {0x57, "kok"}, {0x12, "ko"},  {0x40, "ky"},  {0x54, "lo"},  {0x26, "lv"},  {0x27, "lt"},
    {0x2e, "dsb"}, {0x6e, "lb"},  {0x2f, "mk"},  {0x3e, "ms"},  {0x4c, "ml"},  {0x3a, "mt"},  {0x81, "mi"},
    {0x7a, "arn"}, {0x4e, "mr"},  {0x7c, "moh"}, {0x50, "mn"},  {0x61, "ne"},  {0x14, "no"},  {0x82, "oc"},
    {0x48, "or"},  {0x63, "ps"},  {0x15, "pl"},  {0x16, "pt"},  {0x67, "ff"},  {0x46, "pa"},  {0x6b, "quz"},
    {0x18, "ro"},  {0x17, "rm"},  {0x19, "ru"},  {0x85, "sah"}, {0x3b, "smn"}, {0x4f, "sa"},  {0x6c, "nso"},
    {0x32, "tn"},  {0x5b, "si"},  {0x1b, "sk"},  {0x24, "sl"},  {0x0a, "es"},  {0x41, "sw"},  {0x1d, "sv"},
    {0x5a, "syr"}, {0x28, "tg"},  {0x5f, "tzm"}, {0x49, "ta"},  {0x44, "tt"},  {0x4a, "te"},  {0x1e, "th"},
    {0x51, "bo"},  {0x73, "ti"},  {0x1f, "tr"},  {0x42, "tk"},  {0x22, "uk"},  {0x20, "ur"},  {0x80, "ug"},
    {0x43, "uz"},  {0x2a, "vi"},  {0x52, "cy"},  {0x88, "wo"},  {0x78, "ii"},  {0x6a, "yo"},
};
static_assert(sizeof kLanguageCodeTable / sizeof kLanguageCodeTable[0] == 118);

// Locale languages whose code the table spells otherwise (they share a language identifier).
struct LanguageAlias {
  const char* locale;
  uint16_t id;
};
const LanguageAlias kAliases[] = {{"hsb", 0x2e}, {"nb", 0x14}, {"nn", 0x14}, {"sr", 0x1a}, {"bs", 0x1a},
                                  {"tl", 0x64}, {"ckb", 0x92}, {"iw", 0x0d}, {"in", 0x21}, {"km", 0x53}};

VX_BUILTIN(F_OsGetInfo) {
  const int32_t map = DSMap_New();
  const char* description = Display_Hooks.adapterDescription ? Display_Hooks.adapterDescription() : "";
  DSMap_InsertText(map, "video_adapter_description", description ? description : "");
  for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                          "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                          "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
    DSMap_InsertReal(map, key, 0);
  struct PointerEntry {
    const char* key;
    void* (*get)();
  };
  for (const PointerEntry& e : {PointerEntry{"video_d3d11_device", Display_Hooks.device},
                                PointerEntry{"video_d3d11_context", Display_Hooks.context},
                                PointerEntry{"video_d3d11_swapchain", Display_Hooks.swapChain}}) {
    RValue key{}, value = RValue_Pointer(e.get ? e.get() : nullptr);
    RValue_InitStringN(&key, e.key, std::strlen(e.key));
    DSMap_AddDirect(map, &key, &value);
    RValue_Release(&key);
  }
  std::string udid;
  if (Os_AppSpecificMachineId(GameHeader().gameName, &udid)) DSMap_InsertText(map, "udid", udid.substr(0, 2047).c_str());
  DSMap_InsertReal(map, "is64bit", 1);
  Builtin_SetReal(result, map);
}

VX_BUILTIN(F_OsGetConfig) {
  const std::string& name = GameHeader().configName;
  Builtin_SetString(result, name.empty() ? "Default" : name);
}
VX_BUILTIN(F_OsGetLanguage) { Builtin_SetString(result, Os_LanguageCodeOf(Os_LocaleLanguage().c_str())); }
VX_BUILTIN(F_OsGetRegion) { Builtin_SetString(result, Os_LocaleCountry()); }
float dpi(bool x) {
  float h = 96, v = 96;
  WinSys_Dpi(&h, &v);
  return x ? h : v;
}
VX_BUILTIN(F_DisplayGetDpiX) { Builtin_SetReal(result, dpi(true)); }
VX_BUILTIN(F_DisplayGetDpiY) { Builtin_SetReal(result, dpi(false)); }
VX_BUILTIN(F_OsIsNetworkConnected) {
  if (argc > 0) RValue_ArgBool(args, 0);
  Builtin_SetReal(result, Truth(Os_IsNetworkConnected()));
}
VX_BUILTIN(F_GetTimer) { Builtin_SetReal(result, double(Clock_Now())); }
VX_BUILTIN(F_OsIsPaused) { Builtin_SetReal(result, Truth(g_paused)); }
VX_BUILTIN(F_WindowHasFocus) { Builtin_SetReal(result, Truth(Window_HasFocus())); }
VX_BUILTIN(F_Zero) { Builtin_SetReal(result, 0); }
VX_BUILTIN(F_One) { Builtin_SetReal(result, 1); }
VX_BUILTIN(F_MinusOne) { Builtin_SetReal(result, -1); }
VX_BUILTIN(F_EmptyText) { Builtin_SetString(result, ""); }
VX_BUILTIN(F_PowersaveEnable) { RValue_ArgBool(args, 0); }
VX_BUILTIN(F_LockOrientation) {
  argInt(args, 0);
  Builtin_SetReal(result, 0);
}

// ---- URLs, digests, Base64 ----

void openUrlBody(RValue& result, int argc, RValue* args) {
  Builtin_SetReal(result, 0);
  if (argc != 1) {
    Runtime_FatalError("Illegal argument count");
    return;
  }
  if (args[0].Kind() != VALUE_STRING) {
    Runtime_FatalError("Illegal argument type");
    return;
  }
  const std::string url(Builtin_ArgText(args, 0));
  if (Os_UrlHasControlCharacters(url)) {
    // A control character could split what the browser sees into more than one address.
    RUN_DEBUG("OpenURL: control characters in URL.\n");
    Builtin_SetReal(result, 1);
    Runtime_FatalError("Could not launch openUrl");
    return;
  }
  const size_t colon = url.find(':');
  std::string target = url;
  bool isFile = colon == std::string::npos || colon == 1;
  if (isFile) {
    std::string path;
    const LookupRoot root = LoadSave_Lookup(url.c_str(), &path, 1018);
    if (root == LookupRoot::None) {
      Runtime_FatalError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
      return;
    }
    if (path.empty()) isFile = false;  // the file layer refused the name: the URL rules below
    // A file URL of the whole path: "file://" and the absolute path, so no folder reads as a host.
    target = (path[0] == '/' ? "file://" : "file:/") + path;
  }
  if (!isFile) {
    if (url.size() >= 6 && strncasecmp(url.c_str(), "file:/", 6) == 0) {
      Runtime_FatalError("file URI protocol not support.");
      return;
    }
    target = url;
  }
  // Backslashes become '/', and runs of slashes shrink to one except right after a colon.
  for (char& c : target)
    if (c == '\\') c = '/';
  for (size_t pos = target.find("//"); pos != std::string::npos; pos = target.find("//", pos)) {
    if (pos == 0 || target[pos - 1] != ':')
      target.erase(pos, 1);
    else
      pos += 2;
  }
  const int32_t launched = Os_OpenUrl(target);
  if (launched == kOpenUrlNoOpener) {
    // A machine without any opener is no failure of the game's: the call answers 1 and play goes on.
    RUN_DEBUG("OpenURL: no program to open URLs was found.\n");
    Builtin_SetReal(result, 1);
  } else if (launched != kOpenUrlStarted) {
    RUN_DEBUG("OpenURL: ShellExecute failed.\n");
    Builtin_SetReal(result, 1);
    Runtime_FatalError("Could not launch openUrl");
  }
}
VX_BUILTIN(F_UrlOpen) { openUrlBody(result, argc, args); }
VX_BUILTIN(F_UrlOpenExt) { openUrlBody(result, argc == 0 ? 0 : 1, args); }
VX_BUILTIN(F_UrlGetDomain) { Builtin_SetString(result, "localhost"); }

// Each code point as one 16-bit unit, or for code points from 0x10000 its low 16 bits and then
// the rest.
std::string unicodeUnits(std::string_view utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t i = 0;
  auto put16 = [&](uint32_t u) {
    out += char(u & 0xFF);
    out += char((u >> 8) & 0xFF);
  };
  while (i < utf8.size()) {
    uint32_t c = p[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = len == 1 ? c : c & (0x7Fu >> len);
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      put16(cp & 0xFFFF);
      put16(cp >> 16);
    } else {
      put16(cp);
    }
  }
  return out;
}

std::string md5Of(const void* data, size_t n) {
  Md5Context ctx;
  Md5_Init(&ctx);
  Md5_Update(&ctx, data, n);
  Md5_Final(&ctx);
  return Md5_HexDigest(ctx);
}
std::string sha1Of(const void* data, size_t n) {
  Sha1Context ctx;
  Sha1_Reset(&ctx);
  Sha1_Add(&ctx, data, n);
  Sha1_Finish(&ctx);
  return Sha1_HexDigest(ctx);
}

// The file's bytes, save area first, then the bundle; false when it is in neither.
bool fileBytes(const char* name, std::string* out) {
  std::string path;
  const LookupRoot root = LoadSave_Lookup(name, &path);
  if (root == LookupRoot::None || path.empty()) return false;
  return LoadSave_ReadWholeFile(path, out);
}

VX_BUILTIN(F_Md5StringUtf8) {
  const std::string_view t = Builtin_ArgText(args, 0);
  Builtin_SetString(result, md5Of(t.data(), t.size()));
}
VX_BUILTIN(F_Md5StringUnicode) {
  const std::string u = unicodeUnits(Builtin_ArgText(args, 0));
  Builtin_SetString(result, md5Of(u.data(), u.size()));
}
VX_BUILTIN(F_Sha1StringUtf8) {
  const std::string_view t = Builtin_ArgText(args, 0);
  Builtin_SetString(result, sha1Of(t.data(), t.size()));
}
VX_BUILTIN(F_Sha1StringUnicode) {
  const std::string u = unicodeUnits(Builtin_ArgText(args, 0));
  Builtin_SetString(result, sha1Of(u.data(), u.size()));
}
VX_BUILTIN(F_Md5File) {
  const std::string name(Builtin_ArgText(args, 0));
  std::string bytes;
  Builtin_SetString(result, fileBytes(name.c_str(), &bytes) ? md5Of(bytes.data(), bytes.size()) : std::string());
}
VX_BUILTIN(F_Sha1File) {
  const std::string name(Builtin_ArgText(args, 0));
  std::string bytes;
  Builtin_SetString(result, fileBytes(name.c_str(), &bytes) ? sha1Of(bytes.data(), bytes.size()) : std::string());
}
VX_BUILTIN(F_Base64Encode) {
  const std::string_view t = Builtin_ArgText(args, 0);
  std::string out(size_t(Base64_EncodedSize(int64_t(t.size()))) + 4, '\0');
  Base64_Encode(t.data(), int64_t(t.size()), out.data());
  Builtin_SetString(result, out.c_str());
}
VX_BUILTIN(F_Base64Decode) {
  const std::string text(Builtin_ArgText(args, 0));
  std::string out(text.size() * 3 / 4 + 4, '\0');
  Base64_Decode(text.c_str(), int32_t(out.size()), out.data(), true);
  Builtin_SetString(result, out.c_str());
}

// ---- GUI size, application surface, pointers, virtual keys ----

void guiChanged() {
  if (GuiLayout.guiPass && Display_Hooks.applyGuiTransform) Display_Hooks.applyGuiTransform();
}
VX_BUILTIN(F_DisplaySetGuiSize) {
  GuiLayout.guiWidth = argInt(args, 0);
  GuiLayout.guiHeight = argInt(args, 1);
  GuiLayout.maximise = false;
  GuiLayout.maximiseOffsetX = GuiLayout.maximiseOffsetY = kGuiNoOffset;
  GuiLayout.maximiseScaleX = GuiLayout.maximiseScaleY = 1.0f;
  guiChanged();
  Builtin_SetReal(result, 0);
}
VX_BUILTIN(F_DisplaySetGuiMaximise) {
  GuiLayout.maximise = true;
  GuiLayout.maximiseOffsetX = GuiLayout.maximiseOffsetY = kGuiNoOffset;
  GuiLayout.maximiseScaleX = GuiLayout.maximiseScaleY = 1.0f;
  GuiLayout.guiWidth = GuiLayout.guiHeight = -1;
  if (argc >= 1) GuiLayout.maximiseScaleX = RValue_ArgFloat(args, 0);
  if (argc >= 2) GuiLayout.maximiseScaleY = RValue_ArgFloat(args, 1);
  if (argc >= 3) GuiLayout.maximiseOffsetX = RValue_ArgFloat(args, 2);
  if (argc >= 4) GuiLayout.maximiseOffsetY = RValue_ArgFloat(args, 3);
  guiChanged();
}
VX_BUILTIN(F_DisplayGetGuiWidth) {
  Builtin_SetReal(result, GuiLayout.guiWidth < 0 ? GuiLayout.surfaceWidth : GuiLayout.guiWidth);
}
VX_BUILTIN(F_DisplayGetGuiHeight) {
  Builtin_SetReal(result, GuiLayout.guiHeight < 0 ? GuiLayout.surfaceHeight : GuiLayout.guiHeight);
}
VX_BUILTIN(F_ApplicationSurfaceEnable) {
  const double v = RValue_ArgReal(args, 0);
  if (GuiLayout.surfaceEnabled) {
    GuiLayout.surfaceRequestedWidth = GuiLayout.surfaceWidth;
    GuiLayout.surfaceRequestedHeight = GuiLayout.surfaceHeight;
  }
  GuiLayout.surfaceEnabled = v > 0.5;
}
VX_BUILTIN(F_ApplicationSurfaceDrawEnable) { GuiLayout.surfaceAutoDraw = RValue_ArgReal(args, 0) > 0.5; }
VX_BUILTIN(F_ApplicationSurfaceIsEnabled) { Builtin_SetReal(result, Truth(GuiLayout.surfaceEnabled)); }
VX_BUILTIN(F_ApplicationGetPosition) {
  int32_t box[4];
  Window_GetLetterbox(&box[0], &box[1], &box[2], &box[3]);
  RValue_Release(&result);
  RValue_InitArray(&result, RValue_ArrayCreate());
  for (int32_t i = 0; i < 4; ++i) {
    const RValue v = RValue_Real(box[i]);
    RValue_ArraySetElement(&result, &v, self, i);
  }
}
void mouseToGui(RValue& result, RValue* args, bool wantX) {
  const uint32_t device = uint32_t(argInt(args, 0));
  if (device > 9) return;
  const float x = float(Input.mouseX[device]), y = float(Input.mouseY[device]);
  const GuiLayoutData& g = GuiLayout;
  const float v = wantX ? x * g.m00 + y * g.m10 + g.tx : x * g.m01 + y * g.m11 + g.ty;
  Builtin_SetReal(result, std::floor(double(v)));
}
VX_BUILTIN(F_DeviceMouseXToGui) { mouseToGui(result, args, true); }
VX_BUILTIN(F_DeviceMouseYToGui) { mouseToGui(result, args, false); }
VX_BUILTIN(F_DeviceMouseRawX) {
  const int32_t d = argInt(args, 0);
  Builtin_SetReal(result, d >= 0 && d < kMouseDevices ? Input.mouseX[d] : 0);
}
VX_BUILTIN(F_DeviceMouseRawY) {
  const int32_t d = argInt(args, 0);
  Builtin_SetReal(result, d >= 0 && d < kMouseDevices ? Input.mouseY[d] : 0);
}
VX_BUILTIN(F_DeviceMouseCheckButton) {
  const int32_t d = argInt(args, 0), b = argInt(args, 1);
  Builtin_SetReal(result, Truth(IO_MouseCheckButton(b, d)));
}
VX_BUILTIN(F_DeviceMouseCheckButtonPressed) {
  const int32_t d = argInt(args, 0), b = argInt(args, 1);
  Builtin_SetReal(result, Truth(IO_MouseCheckButtonPressed(b, d)));
}
VX_BUILTIN(F_DeviceMouseCheckButtonReleased) {
  const int32_t d = argInt(args, 0), b = argInt(args, 1);
  Builtin_SetReal(result, Truth(IO_MouseCheckButtonReleased(b, d)));
}
VX_BUILTIN(F_DeviceMouseX) { Builtin_SetReal(result, Device_MouseX(argInt(args, 0))); }
VX_BUILTIN(F_DeviceMouseY) { Builtin_SetReal(result, Device_MouseY(argInt(args, 0))); }

VX_BUILTIN(F_VirtualKeyAdd) {
  Builtin_SetReal(result, -1);
  VirtualButton* b = IO_AllocVirtualButton();
  if (!b) return;
  b->x = argInt(args, 0);
  b->y = argInt(args, 1);
  b->width = argInt(args, 2);
  b->height = argInt(args, 3);
  b->key = argInt(args, 4);
  b->right = b->x + b->width;
  b->bottom = b->y + b->height;
  b->flags = 1;
  b->u = b->v = b->mouseButton = 0;
  Builtin_SetReal(result, b->index + 1);
}
VirtualButton* virtualKey(RValue* args) {
  const int32_t index = argInt(args, 0) - 1;
  if (index < 0 || index >= kVirtualButtons || !Input.virtualButtons) {
    Runtime_FatalError("Illegal virtual key handle");
    return nullptr;
  }
  return &Input.virtualButtons[index];
}
VX_BUILTIN(F_VirtualKeyDelete) {
  if (VirtualButton* b = virtualKey(args)) IO_FreeVirtualButton(b->index);
}
VX_BUILTIN(F_VirtualKeyShow) {
  if (VirtualButton* b = virtualKey(args)) b->flags |= 2;
}
VX_BUILTIN(F_VirtualKeyHide) {
  if (VirtualButton* b = virtualKey(args)) b->flags = uint16_t(b->flags & ~2u);
}
VX_BUILTIN(F_ArsReleaseMode) {
  Platform_CheckedMode = RValue_ArgReal(args, 0) < 0.5;
  DS_SelectGridAccessors(Platform_CheckedMode);
  VertexBuffer_SelectWriters(Platform_CheckedMode);
}

// ---- variables ----

bool getOsType(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(GetOsType());
  return true;
}
bool getMinusOne(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(-1);
  return true;
}
bool getOsVersion(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(Os_KernelVersion());
  return true;
}
bool getBrowserWidth(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(DisplayState.backBufferWidth);
  return true;
}
bool getBrowserHeight(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(DisplayState.backBufferHeight);
  return true;
}

// ---- the family, in registration order ----

const BuiltinRow kVirtualKeys[] = {
    {"Vexa_AddVirtualKey", F_VirtualKeyAdd, 5},   {"Vexa_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Vexa_ShowVirtualKey", F_VirtualKeyShow, 1}, {"Vexa_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},      {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},    {"virtual_key_hide", F_VirtualKeyHide, 1},
};
// The social request queue's names: implemented by that module when it provides them.
const BuiltinRow kSocial[] = {
    {"Vexa_LoginAchievements", nullptr, 0},
    {"Vexa_LogoutAchievements", nullptr, 0},
    {"Vexa_PostAchievement", nullptr, 2},
    {"Vexa_PostScore", nullptr, 2},
    {"Vexa_AchievementsAvailable", nullptr, 0},
    {"achievement_available", nullptr, 0},
    {"achievement_post_score", nullptr, 2},
    {"achievement_post", nullptr, 2},
    {"achievement_increment", nullptr, 2},
    {"achievement_event", nullptr, 1},
    {"achievement_login", nullptr, 0},
    {"achievement_logout", nullptr, 0},
    {"achievement_reset", nullptr, 0},
    {"achievement_show_achievements", nullptr, 0},
    {"achievement_show", nullptr, 3},
    {"achievement_show_leaderboards", nullptr, 0},
    {"achievement_load_friends", nullptr, 0},
    {"achievement_load_leaderboard", nullptr, 4},
    {"achievement_get_pic", nullptr, 1},
    {"achievement_get_info", nullptr, 1},
    {"achievement_load_progress", nullptr, 0},
    {"achievement_send_challenge", nullptr, 5},
    {"achievement_get_challenges", nullptr, 0},
    {"achievement_show_challenge_notifications", nullptr, 3},
    {"cloud_file_save", nullptr, 2},
    {"cloud_string_save", nullptr, 2},
    {"cloud_synchronise", nullptr, 0},
};
const BuiltinRow kUrl[] = {
    {"Vexa_OpenURL", F_UrlOpen, 1},         {"Vexa_OpenURL_ext", F_UrlOpenExt, 2},
    {"Vexa_OpenURL_full", F_UrlOpenExt, 3}, {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},      {"url_open_full", F_UrlOpenExt, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
};
const BuiltinRow kInfo[] = {
    {"Vexa_GetTimer", F_GetTimer, 0},
    {"Vexa_GetPlatform", F_Zero, 0},
    {"Vexa_GetDevice", F_MinusOne, 0},
    {"Vexa_GetCPUDetails", F_Zero, 0},
    {"Vexa_GetConfig", F_OsGetConfig, 0},
    {"Vexa_GetSessionKey", F_Zero, 0},
    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_request_permission", F_Zero, 1},
    {"os_check_permission", F_Zero, 1},
    {"code_is_compiled", F_One, 0},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
};
const BuiltinRow kOpenFeint[] = {
    {"Vexa_OF_IsOnline", nullptr, 0},
    {"Vexa_OF_AddAchievement", nullptr, 2},
    {"Vexa_OF_AddLeaderboard", nullptr, -1},
    {"Vexa_OF_StartDashboard", nullptr, 0},
    {"Vexa_OF_SendChallenge", nullptr, 3},
    {"Vexa_OF_SendInvite", nullptr, 1},
    {"Vexa_OF_SendSocial", nullptr, 3},
    {"Vexa_OF_SetURL", nullptr, 1},
    {"Vexa_OF_SendChallengeResult", nullptr, 2},
    {"Vexa_OF_AcceptChallenge", nullptr, 0},
    {"openfeint_start", nullptr, 0},
    {"achievement_map_achievement", nullptr, 2},
    {"achievement_map_leaderboard", nullptr, -1},
    {"openfeint_send_challenge", nullptr, 3},
    {"openfeint_send_invite", nullptr, 1},
    {"openfeint_send_social", nullptr, 3},
    {"openfeint_set_url", nullptr, 1},
    {"openfeint_accept_challenge", nullptr, 0},
    {"achievement_login_status", nullptr, 0},
    {"openfeint_send_result", nullptr, 2},
};
const BuiltinRow kDevices[] = {
    {"Vexa_MouseCheckButton", F_DeviceMouseCheckButton, 2},
    {"Vexa_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2},
    {"Vexa_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2},
    {"Vexa_MouseX", F_DeviceMouseX, 1},
    {"Vexa_MouseY", F_DeviceMouseY, 1},
    {"Vexa_MouseXRaw", F_DeviceMouseRawX, 1},
    {"Vexa_MouseYRaw", F_DeviceMouseRawY, 1},
    {"Vexa_GetTiltX", F_Zero, 0},
    {"Vexa_GetTiltY", F_Zero, 0},
    {"Vexa_GetTiltZ", F_Zero, 0},
    {"Vexa_IsKeypadOpen", F_Zero, 0},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
    {"device_get_tilt_x", F_Zero, 0},
    {"device_get_tilt_y", F_Zero, 0},
    {"device_get_tilt_z", F_Zero, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_file", F_Sha1File, 1},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_PowersaveEnable, 1},
    {"os_lock_orientation", F_LockOrientation, 1},
};
const BuiltinRow kRunnerSwitches[] = {
    {"ars_release_mode", F_ArsReleaseMode, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyText, 0},
};

}  // namespace

const char* Os_LanguageCodeOf(const char* localeLanguage) {
  if (!localeLanguage || !*localeLanguage) return "--";
  for (const LanguageAlias& a : kAliases)
    if (std::strcmp(a.locale, localeLanguage) == 0)
      for (const LanguageCode& c : kLanguageCodeTable)
        if (c.id == a.id) return c.code;
  for (const LanguageCode& c : kLanguageCodeTable)
    if (std::strcmp(c.code, localeLanguage) == 0) return c.code;
  return "--";
}

void PlatformBuiltins_Provide() {
  BuiltinVar_Provide("os_type", getOsType, nullptr);
  BuiltinVar_Provide("os_device", getMinusOne, nullptr);
  BuiltinVar_Provide("os_version", getOsVersion, nullptr);
  BuiltinVar_Provide("os_browser", getMinusOne, nullptr);
  BuiltinVar_Provide("browser_width", getBrowserWidth, nullptr);
  BuiltinVar_Provide("browser_height", getBrowserHeight, nullptr);
}

void InitVexaFunctions() {
  Builtin_AddRows(kVirtualKeys);
  Builtin_AddRows(kSocial);
  Builtin_AddRows(kUrl);
  PlatformStubs_RegisterAdsAndTiles(0);
  PlatformStubs_RegisterAdsAndTiles(1);
  Builtin_AddRows(kInfo);
  Builtin_AddRows(kOpenFeint);
  Builtin_AddRows(kDevices);
  PlatformStubs_RegisterAdsAndTiles(2);
  PlatformStubs_RegisterAdsAndTiles(3);
  Builtin_AddRows(kRunnerSwitches);
  PlatformStubs_RegisterNotSupported();
}

void InitWin8Functions() { PlatformStubs_RegisterWin8(); }

void InitPushFunctions() {
  RUN_TRACE("InitPushFunctions...");
  PlatformStubs_RegisterPush();
}

void InitOsConstants() {
  struct C {
    const char* name;
    double value;
  };
  static const C kOs[] = {
      {"os_unknown", -1},         {"os_win32", 0},           {"os_windows", 0},          {"os_macosx", 1},
      {"os_psp", 2},              {"os_ios", 3},             {"os_android", 4},          {"os_symbian", 5},
      {"os_linux", 6},            {"os_winphone", 7},        {"os_tizen", 8},            {"os_win8native", 9},
      {"os_wiiu", 10},            {"os_3ds", 11},            {"os_psvita", 12},          {"os_bb10", 13},
      {"os_ps4", 14},             {"os_xboxone", 15},        {"os_ps3", 16},             {"os_xbox360", 17},
      {"os_uwp", 18},             {"os_amazon", 19},         {"os_llvm_win32", 65536},   {"os_llvm_macosx", 65537},
      {"os_llvm_psp", 65538},     {"os_llvm_ios", 65539},    {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541},
      {"os_llvm_linux", 65542},   {"os_llvm_winphone", 65543},
      {"device_ios_unknown", -1}, {"device_ios_iphone", 0},  {"device_ios_iphone_retina", 1},
      {"device_ios_ipad", 2},     {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4},
      {"device_emulator", 256},   {"device_tablet", 2},
      {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
      {"browser_chrome", 3},      {"browser_safari", 4},     {"browser_safari_mobile", 5}, {"browser_opera", 6},
      {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
      {"of_challenge_win", 0},    {"of_challenge_lose", 1},  {"of_challenge_tie", 2},
      {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
      {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
      {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
      {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
      {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
      {"achievement_challenge_launched", 1011}, {"achievement_stat_event", 1015},
      {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
      {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
      {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
      {"asset_unknown", -1},      {"asset_object", 0},       {"asset_sprite", 1},        {"asset_sound", 2},
      {"asset_room", 3},          {"asset_background", 4},   {"asset_path", 5},          {"asset_script", 6},
      {"asset_font", 7},          {"asset_timeline", 8},
      {"ds_type_map", 1},         {"ds_type_list", 2},       {"ds_type_stack", 3},       {"ds_type_queue", 4},
      {"ds_type_grid", 5},        {"ds_type_priority", 6},
  };
  static const C kKeyboard[] = {
      {"kbv_type_default", 0},        {"kbv_type_ascii", 1},          {"kbv_type_url", 2},
      {"kbv_type_email", 3},          {"kbv_type_numbers", 4},        {"kbv_type_phone", 5},
      {"kbv_type_phone_name", 6},     {"kbv_returnkey_default", 0},   {"kbv_returnkey_go", 1},
      {"kbv_returnkey_google", 2},    {"kbv_returnkey_join", 3},      {"kbv_returnkey_next", 4},
      {"kbv_returnkey_route", 5},     {"kbv_returnkey_search", 6},    {"kbv_returnkey_send", 7},
      {"kbv_returnkey_yahoo", 8},     {"kbv_returnkey_done", 9},      {"kbv_returnkey_continue", 10},
      {"kbv_returnkey_emergency", 11}, {"kbv_autocapitalize_none", 0}, {"kbv_autocapitalize_words", 1},
      {"kbv_autocapitalize_sentences", 2}, {"kbv_autocapitalize_characters", 3},
  };
  const bool layered = Game_Version2;
  for (const C& c : kOs) {
    if (layered && std::strcmp(c.name, "os_psp") == 0) continue;
    if (!Constant_Find(c.name)) Constant_AddReal(c.name, c.value);
  }
  if (layered)
    for (const C& c : kKeyboard)
      if (!Constant_Find(c.name)) Constant_AddReal(c.name, c.value);
}

void Platform_RequestPauseEvent() { g_pauseRequested = true; }

void (*PlatformServices_SocialHook)() = nullptr;

void PlatformServices_Tick() {
  if (PlatformServices_SocialHook) PlatformServices_SocialHook();
  if (g_pauseRequested) {
    RUN_DEBUG("Pause event has been registered for this frame\n");
    g_paused = true;
    g_pauseRequested = false;
  } else if (g_paused) {
    RUN_DEBUG("Pause event has been unregistered\n");
    g_paused = false;
  }
}

bool Platform_IsPaused() { return g_paused; }

void PlatformServices_Reset() { g_pauseRequested = g_paused = false; }

// ---- legacy joysticks ----

void Joystick_Reset() {
  g_joystickFlags = 0x00010000u;
  g_joystickEventsKnown = -1;
}

void Joystick_Enumerate() {
  if (g_joystickEventsKnown != 1) return;
  LegacyJoystickState s;
  for (int32_t j = 0; j < 2; ++j) {
    const bool present = Joystick_ReadHook && Joystick_ReadHook(j, &s);
    if (present)
      g_joystickFlags |= 1u << j;
    else
      g_joystickFlags &= ~(1u << j);
  }
}

void Joystick_Update() {
  if (Window_GameInfo().noDirectInput) return;
  if (g_joystickEventsKnown < 0) {
    size_t handlers = 0;
    for (int32_t base : {16, 31}) {
      for (int32_t sub = base; sub < base + 4; ++sub) handlers += EventObjectLists_Get(EV_MOUSE, sub).size();
      for (int32_t sub = base + 5; sub < base + 13; ++sub) handlers += EventObjectLists_Get(EV_MOUSE, sub).size();
    }
    g_joystickEventsKnown = handlers > 0 ? 1 : 0;
  }
  if (g_joystickEventsKnown == 0) return;
  if (g_joystickFlags & 0x00010000u) {
    g_joystickFlags &= ~0x00010000u;
    Joystick_Enumerate();
  }
  if (!(g_joystickFlags & 3u)) return;
  for (int32_t j = 0; j < 2; ++j) {
    if (!(g_joystickFlags & (1u << j))) continue;
    LegacyJoystickState s;
    if (!Joystick_ReadHook || !Joystick_ReadHook(j, &s)) continue;
    const int32_t base = j == 0 ? 16 : 31;
    if (s.x < 20000) Event_DispatchToAll(EV_MOUSE, base);
    if (s.x > 44000) Event_DispatchToAll(EV_MOUSE, base + 1);
    if (s.y < 20000) Event_DispatchToAll(EV_MOUSE, base + 2);
    if (s.y > 44000) Event_DispatchToAll(EV_MOUSE, base + 3);
    // Each button event follows its own bit.
    for (int32_t b = 0; b < 8; ++b)
      if (s.buttons & (1u << b)) Event_DispatchToAll(EV_MOUSE, base + 5 + b);
  }
}

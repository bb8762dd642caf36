#include "io/interaction_builtins.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "core/console.h"
#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "core/support.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/io_builtin_util.h"
#include "platform/dialogs.h"
#include "platform/sandbox.h"
#include "runner/neighbours.h"
#include "script/builtins_debug.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "script/object_kind.h"
#include "world/game_header.h"
#include "world/instance.h"

namespace {

std::string g_caption = "Made with Ardent: Studio";

struct DialogRecord : HTTP_REQ_CONTEXT {
  DialogRecord(AsyncCompleteFn complete, AsyncCleanupFn cleanup)
      : HTTP_REQ_CONTEXT(nullptr, 0, complete, cleanup, nullptr, false) {
    dialogFlag = 1;
  }
  DialogForm form;
  std::string answer, password;
  int32_t instanceId = -1;
  std::unique_ptr<ModelessDialog> shown;  // set while this one is on screen
};

std::deque<DialogRecord*> g_pending;  // oldest first; only the front one is ever on screen

// The message text of the dialog built-ins: '#' is a line break in games of major version 1.
std::string messageText(const RValue* v) {
  std::string s = Io_ValueText(v);
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back('\0');
  Text_HashToNewline(buf.data(), GameHeader().majorVersion >= 2);
  return buf.data();
}

void finish(DialogRecord* r, int32_t status) {
  NamedMutexLock lock(Http_Mutex());
  r->httpStatus = status;
  r->received = int32_t(r->answer.size());
  r->state = kAsyncFinished;
}

// The on-screen dialog, polled by the pump each frame; the answer finishes the request.
void pollDialog(HTTP_REQ_CONTEXT* base) {
  auto* r = static_cast<DialogRecord*>(base);
  DialogAnswer a;
  if (!r->shown || !r->shown->Poll(&a)) return;
  r->shown.reset();
  r->onFrame = nullptr;
  switch (r->form.kind) {
    case DialogKind::Input:
      r->answer = a.ok ? a.text : "";
      finish(r, a.ok ? 1 : 0);
      break;
    case DialogKind::Question:
      DebugConsole->WriteFormatted(a.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      r->answer = a.ok ? "1" : "";
      finish(r, a.ok ? 1 : 0);
      break;
    case DialogKind::Message:
      r->answer = "OK";
      finish(r, 1);
      break;
    case DialogKind::Login:
      r->answer = a.ok ? a.text : "";
      r->password = a.ok ? a.password : "";
      std::fill(a.password.begin(), a.password.end(), '\0');
      // The status is the user name's length + 1; no user name (or Cancel) is 0.
      finish(r, a.ok && !a.text.empty() ? int32_t(a.text.size()) + 1 : 0);
      break;
  }
}

void showNext() {
  if (g_pending.empty()) return;
  DialogRecord* r = g_pending.front();
  if (r->shown || r->state.load() == kAsyncFinished) return;
  r->shown = Dialogs_Backend().OpenModeless(r->form);
  r->onFrame = pollDialog;
}

// A record deleted without its event (shutdown): its dialog closes and nothing more is shown.
void forgetDialog(HTTP_REQ_CONTEXT* base) {
  auto* r = static_cast<DialogRecord*>(base);
  r->shown.reset();
  std::fill(r->password.begin(), r->password.end(), '\0');
  auto at = std::find(g_pending.begin(), g_pending.end(), r);
  if (at != g_pending.end()) g_pending.erase(at);
}

double answerValue(const std::string& s) {
  double v = 0;
  RValue_TextToReal(s.c_str(), &v);
  return v;
}

int32_t dialogComplete(HTTP_REQ_CONTEXT* base, void*, int32_t* load) {
  auto* r = static_cast<DialogRecord*>(base);
  if (!g_pending.empty() && g_pending.front() == r) g_pending.pop_front();
  int32_t kind = ev_dialog_async;
  if (r->form.kind == DialogKind::Message) {
    DSMapEntry e[] = {{"id", double(r->id), nullptr}, {"status", double(r->httpStatus), nullptr}};
    *load = DSMap_NewFromEntryList(e, 2);
  } else if (r->form.kind == DialogKind::Login) {
    const std::string user = r->httpStatus ? r->answer : "";
    DSMapEntry pub[] = {{"id", double(r->id), nullptr},
                        {"username", 0, user.c_str()},
                        {"password", 0, ""},
                        {"status", double(r->httpStatus), nullptr}};
    DSMapEntry priv[] = {{"id", double(r->id), nullptr},
                         {"username", 0, user.c_str()},
                         {"password", 0, r->httpStatus ? r->password.c_str() : ""},
                         {"status", double(r->httpStatus), nullptr}};
    Async_DispatchPrivate(ev_dialog_async, DSMap_NewFromEntryList(pub, 4), DSMap_NewFromEntryList(priv, 4),
                          r->instanceId);
    std::fill(r->password.begin(), r->password.end(), '\0');
    kind = 0;  // delivered above
  } else {
    DSMapEntry e[] = {{"id", double(r->id), nullptr},
                      {"result", 0, r->answer.c_str()},
                      {"value", answerValue(r->answer), nullptr},
                      {"status", double(r->httpStatus), nullptr}};
    *load = DSMap_NewFromEntryList(e, 4);
  }
  showNext();
  return kind;
}

int32_t startDialog(DialogKind kind, const std::string& message, const std::string& defaultText,
                    const std::string& defaultPassword, VXObjectBase* self) {
  auto* r = new DialogRecord(dialogComplete, forgetDialog);
  r->form.kind = kind;
  // The login form keeps its own caption.
  r->form.caption = kind == DialogKind::Login ? "Login" : g_caption;
  r->form.text = message;
  r->form.defaultText = defaultText;
  r->form.defaultPassword = defaultPassword;
  if (Object_IsInstance(self)) r->instanceId = static_cast<CInstance*>(self)->id;
  g_pending.push_back(r);
  if (g_pending.size() == 1) showNext();
  return r->id;
}

// Modal dialogs stop the main thread: a connected debugger is served from its own thread meanwhile.
struct ModalScope {
  explicit ModalScope(bool logged) : connected(Debugger_IsConnected()) {
    if (!connected) return;
    if (logged) Debug_LogEvent(1, "Show modal dialog");
    if (Debugger_Hooks.threadStart) Debugger_Hooks.threadStart();
  }
  ~ModalScope() {
    if (connected && Debugger_Hooks.threadStop) Debugger_Hooks.threadStop();
  }
  bool connected;
};

// ---- modal --------------------------------------------------------------------------------------

IO_BUILTIN(F_ShowMessage) {
  const std::string text = messageText(&args[0]);
  {
    ModalScope modal(true);
    Dialogs_Backend().Message(g_caption, text);
  }
  IO_Clear();
}

IO_BUILTIN(F_ShowQuestion) {
  const std::string text = messageText(&args[0]);
  bool yes;
  {
    ModalScope modal(true);
    yes = Dialogs_Backend().Question(g_caption, text);
  }
  IO_Clear();
  Io_SetReal(result, yes ? 1 : 0);
}

bool modalInput(RValue* args, std::string* text) {
  const std::string prompt = RValue_ArgString(args, 0), fallback = messageText(&args[1]);
  ModalScope modal(false);
  return Dialogs_Backend().Input(g_caption, prompt, fallback, text);
}

IO_BUILTIN(F_GetString) {
  std::string text;
  const bool ok = modalInput(args, &text);
  IO_Clear();
  Io_SetText(result, ok ? text : "");
}

IO_BUILTIN(F_GetInteger) {
  std::string text;
  const bool ok = modalInput(args, &text);
  IO_Clear();
  if (ok) Io_SetReal(result, answerValue(text));
}

IO_BUILTIN(F_ShowError) {
  (void)RValue_ArgBool(args, 1);
  const std::string text = RValue_ArgString(args, 0);
  Debug_LogEvent(1, "Show error");
  Runtime_FatalError(text.c_str());
}

IO_BUILTIN(F_ShowInfo) {
  DebugConsole->WriteFormatted("show_info(str) not supported\n");
}

IO_BUILTIN(F_LoadInfo) {
  DebugConsole->WriteFormatted("load_info(str) not supported\n");
  Io_SetReal(result, 0);
}

// ---- asynchronous -------------------------------------------------------------------------------

IO_BUILTIN(F_GetStringAsync) {
  Io_SetReal(result, startDialog(DialogKind::Input, RValue_ArgString(args, 0), messageText(&args[1]), "", self));
}

IO_BUILTIN(F_ShowQuestionAsync) {
  Io_SetReal(result, startDialog(DialogKind::Question, messageText(&args[0]), "", "", self));
}

IO_BUILTIN(F_ShowMessageAsync) {
  Io_SetReal(result, startDialog(DialogKind::Message, messageText(&args[0]), "", "", self));
}

IO_BUILTIN(F_GetLoginAsync) {
  const std::string user = RValue_ArgString(args, 0), pass = RValue_ArgString(args, 1);
  Io_SetReal(result, startDialog(DialogKind::Login, "", user, pass, self));
}

// ---- file pickers -------------------------------------------------------------------------------

void pick(RValue& result, RValue* args, bool save, bool ext) {
  const std::string filter = RValue_ArgString(args, 0), name = RValue_ArgString(args, 1);
  const std::string folder = ext ? RValue_ArgString(args, 2) : "", title = ext ? RValue_ArgString(args, 3) : "";
  // The working folder is the game's, whatever the dialog does.
  const std::string cwd = SysCurrentFolder();
  std::string chosen;
  const bool ok = Dialogs_Backend().PickFile(save, filter, name.substr(0, 260), folder, title, &chosen);
  if (chdir(cwd.c_str()) != 0) DebugConsole->WriteFormatted("could not restore the working folder\n");
  IO_Clear();
  if (!ok || chosen.empty()) {
    Io_SetText(result, "");
    return;
  }
  // The player chose this file: the sandbox lets the game use exactly it.
  SandboxWhitelist_Add(save ? WhitelistKind::Save : WhitelistKind::Bundle, chosen, false);
  Io_SetText(result, chosen);
}

IO_BUILTIN(F_GetOpenFilename) {
  pick(result, args, false, false);
}
IO_BUILTIN(F_GetSaveFilename) {
  pick(result, args, true, false);
}
IO_BUILTIN(F_GetOpenFilenameExt) {
  pick(result, args, false, true);
}
IO_BUILTIN(F_GetSaveFilenameExt) {
  pick(result, args, true, true);
}

// ---- splash settings ----------------------------------------------------------------------------

struct Splash {
  std::string caption;
  int32_t colour = 0, width = 0, height = 0;
  double scale = 1;
  bool adapt = false, border = false, cursor = false, fullscreen = false, interrupt = false, main = true,
       stopKey = false, stopMouse = false, top = false;
} g_splash;

IO_BUILTIN(F_SplashSetCaption) {
  g_splash.caption = RValue_ArgString(args, 0);
}
IO_BUILTIN(F_SplashSetColor) {
  g_splash.colour = RValue_ArgInt32(args, 0);
}
IO_BUILTIN(F_SplashSetSize) {
  g_splash.width = RValue_ArgInt32(args, 0);
  g_splash.height = RValue_ArgInt32(args, 1);
}
IO_BUILTIN(F_SplashSetScale) {
  g_splash.scale = RValue_ArgReal(args, 0);
}
#define SPLASH_BOOL(fn, field) \
  IO_BUILTIN(fn) { g_splash.field = RValue_ArgBool(args, 0); }
SPLASH_BOOL(F_SplashSetAdapt, adapt)
SPLASH_BOOL(F_SplashSetBorder, border)
SPLASH_BOOL(F_SplashSetCursor, cursor)
SPLASH_BOOL(F_SplashSetFullscreen, fullscreen)
SPLASH_BOOL(F_SplashSetInterrupt, interrupt)
SPLASH_BOOL(F_SplashSetMain, main)
SPLASH_BOOL(F_SplashSetStopKey, stopKey)
SPLASH_BOOL(F_SplashSetStopMouse, stopMouse)
SPLASH_BOOL(F_SplashSetTop, top)

// The splash displays show nothing and succeed.
IO_BUILTIN(F_ShowImage) {
  g_splash.fullscreen = RValue_ArgBool(args, 1);
  g_splash.main = !g_splash.fullscreen;
  IO_Clear();
}
IO_BUILTIN(F_ShowVideo) {
  g_splash.fullscreen = RValue_ArgBool(args, 1);
  g_splash.main = !g_splash.fullscreen;
  IO_Clear();
}
IO_BUILTIN(F_ShowText) {
  g_splash.fullscreen = RValue_ArgBool(args, 1);
  g_splash.main = !g_splash.fullscreen;
  g_splash.colour = RValue_ArgInt32(args, 2);
  IO_Clear();
}
IO_BUILTIN(F_SplashShow) {
  IO_Clear();
}

const BuiltinRow kDialogRows[] = {
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
    {"splash_set_border", F_SplashSetBorder, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetAdapt, 1},
    {"splash_set_top", F_SplashSetTop, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetMain, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetCursor, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1},
    {"splash_set_stop_key", F_SplashSetStopKey, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
    {"splash_show_video", F_SplashShow, 2},
    {"splash_show_image", F_SplashShow, 2},
    {"splash_show_text", F_SplashShow, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", nullptr, 0},
    {"highscore_add", nullptr, 2},
    {"highscore_value", nullptr, 1},
    {"highscore_name", nullptr, 1},
    {"draw_highscore", nullptr, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
};

// Implemented by the input layer, which provides them by name.
const BuiltinRow kInputRows[] = {
    {"keyboard_get_numlock", nullptr, 0},       {"keyboard_set_numlock", nullptr, 1},
    {"keyboard_key_press", nullptr, 1},         {"keyboard_key_release", nullptr, 1},
    {"keyboard_set_map", nullptr, 2},           {"keyboard_get_map", nullptr, 1},
    {"keyboard_unset_map", nullptr, 0},         {"keyboard_check", nullptr, 1},
    {"keyboard_check_pressed", nullptr, 1},     {"keyboard_check_released", nullptr, 1},
    {"keyboard_check_direct", nullptr, 1},      {"mouse_check_button", nullptr, 1},
    {"mouse_check_button_pressed", nullptr, 1}, {"mouse_check_button_released", nullptr, 1},
    {"mouse_wheel_up", nullptr, 0},             {"mouse_wheel_down", nullptr, 0},
};
const BuiltinRow kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", nullptr, 4},
    {"keyboard_virtual_hide", nullptr, 0},
    {"keyboard_virtual_status", nullptr, 0},
    {"keyboard_virtual_height", nullptr, 0},
};
const BuiltinRow kInputTailRows[] = {
    {"keyboard_clear", nullptr, 1},
    {"mouse_clear", nullptr, 1},
    {"io_clear", nullptr, 0},
    {"device_mouse_dbclick_enable", nullptr, 0},
    {"browser_input_capture", nullptr, 1},
};

}  // namespace

const std::string& Dialog_Caption() {
  return g_caption;
}

void DialogAsync_Reset() {
  for (DialogRecord* r : g_pending) {
    r->shown.reset();
    r->onFrame = nullptr;
  }
  g_pending.clear();
}

void InitInteractionFunctions() {
  const std::string& name = GameHeader().displayName;
  g_caption = name.empty() ? "Made with Ardent: Studio" : name;
  Builtin_AddRows(kDialogRows);
  Builtin_AddRows(kInputRows);
  if (GameHeader().majorVersion >= 2) Builtin_AddRows(kVirtualKeyboardRows);
  Builtin_AddRows(kInputTailRows);
}

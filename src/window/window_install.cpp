/*
 * Connects the window, input, dialog and gamepad code to the runner by filling its layer structs,
 * hook pointers and stage lists. Window_Install does the wiring; the local functions are adapters
 * called later, at window creation, input start, room end, shutdown and other stages. The room-end
 * and room-draw hooks are chained, not replaced, so the functions found at install time still run
 * before the button work. The options file is copied when it is loaded, used once the input table
 * is made, and freed at shutdown.
 */
#include "window/window_install.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/error_dialog.h"
#include "core/value_ops.h"
#include "draw/surface.h"
#include "platform/display_state.h"
#include "platform/crash_report.h"
#include "platform/error_presenter.h"
#include "platform/os_services.h"
#include "platform/save_area.h"
#include "platform/window_system.h"
#include "runner/command_line.h"
#include "world/game_header.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "world/room.h"
#include "script/builtin_vars_registry.h"
#include "script/constants.h"
#include "script/sys_message.h"
#include "window/builtins_input.h"
#include "window/display_bridge.h"
#include "window/gamepad.h"
#include "window/gamepad_builtins.h"
#include "window/gestures.h"
#include "window/module_services.h"
#include "core/console.h"
#include "window/virtual_buttons.h"
#include "io/game_save.h"
#include "io/interaction_builtins.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "runner/game_setup.h"
#include "window/builtins_window.h"
#include "window/input_events.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/platform_builtins.h"
#include "window/viewport.h"
#include "world/game_state.h"

namespace {

// The info record is filled before the window is made; startGamepads later reads noDirectInput
// from it too.
void createMain(int32_t width, int32_t height) {
  WindowGameInfo& info = Window_GameInfo();
  const GameHeaderInfo& h = GameHeader();
  info.infoFlags = h.optionFlags;
  info.defaultWidth = h.windowWidth;
  info.defaultHeight = h.windowHeight;
  info.showCursorOption = GameOptions().showCursor;
  info.altEnterOption = GameOptions().altEnterFullScreen;
  info.headless = Runner_Options().headless;
  info.noDirectInput = Runner_Options().noDirectInput;
  // A headless run keeps whatever presenter is already set.
  if (!Runner_Options().headless) ErrorForm_SetPresenter(&Platform_ErrorPresenter());
  Window_CreateMainWindow(width, height);
}

bool isActive() { return MainWindow.focus; }
void setColour(uint32_t colour) { Window_SetColourValue(colour); }
void setCursor(int32_t cursor) { Window_SetCursorConstant(cursor); }

// options.ini is read before the input table exists; its buttons are loaded once it does.
std::unique_ptr<IniFile>& optionsIni() {
  static std::unique_ptr<IniFile> ini;
  return ini;
}
// The hook receives only a reference, so a copy is kept for ioInit; a later load replaces it.
void keepOptionsIni(const IniFile& ini) { optionsIni() = std::make_unique<IniFile>(ini); }

// The order matters: the recording mode is set before the state is made, and the reset precedes
// the loading because it clears the texture name that loading stores.
void ioInit() {
  const CommandLineOptions& o = Runner_Options();
  InputState_SetRecording(o.record, o.playback, o.recordFile);
  IO_InitState();
  IO_ResetVirtualButtons();
  if (optionsIni()) IO_LoadVirtualButtons(*optionsIni());
}

void (*g_previousRoomEnd)() = nullptr;
// The displaced function runs first and still finds the buttons active; then all of them are
// switched off so that none carries over into the next room.
void roomEndWithButtons() {
  if (g_previousRoomEnd) g_previousRoomEnd();
  IO_ClearVirtualButtons();
}

void (*g_previousDrawRoom)() = nullptr;
// The buttons come last so that they lie over the finished room.
void drawRoomWithButtons() {
  if (g_previousDrawRoom) g_previousDrawRoom();
  IO_DrawVirtualButtons();
}

void ioUpdate() {
  IO_UpdateState();
  PlatformServices_Tick();
}

void dispatchMouse() {
  Joystick_Update();
  HandleMouse();
}

void quitLoop() {
  Run_Running = false;
  Run_QuitAsked = true;
}

void startGamepads() {
  // Value 4 in the feature mask decides whether the standard pads are enabled. The argument to
  // Gamepad_Start is inverted because the info record stores the option as a prohibition.
  Gamepad_SetStandardEnabled((GameHeader().featureMask & 4) != 0);
  Gamepad_Start(!Window_GameInfo().noDirectInput);
}
bool gameWindowActive() { return MainWindow.focus; }

// The room facts the mouse mapping needs, unless the room render supplies its own.
bool roomRunning() { return CurrentRoom != nullptr; }
void roomSize(int32_t* w, int32_t* h) {
  *w = CurrentRoom ? CurrentRoom->width : 0;
  *h = CurrentRoom ? CurrentRoom->height : 0;
}
bool viewVisible(int32_t i) {
  // The range check has to stand before views[i]: the index comes from the caller, and only 0 to 7
  // are accepted.
  return CurrentRoom && i >= 0 && i < 8 && CurrentRoom->viewsEnabled && CurrentRoom->views[i].visible;
}
bool usesCameras() { return GameHeader().layered(); }

bool readJoystick(int32_t index, LegacyJoystickState* out) {
  return WinSys_JoystickRead(index, &out->x, &out->y, &out->buttons);
}

// A box when a display shows one, else the runtime's console presenter.
void messageBox(const char* text) {
  // A negative result means that no box was shown, and the text then goes to the console
  // presenter.
  if (!Runner_Options().headless && WinSys_MessageBox(Dialog_Caption().c_str(), text ? text : "", {"OK"}) >= 0)
    return;
  SysMessage_Show(text);
}

// The start-up's question for a game file when none was given.
bool pickAnyFile(char* out, int32_t size) {
  std::string chosen;
  if (Runner_Options().headless) return false;  // nobody to ask
  if (size <= 0 || !Dialogs_Backend().PickFile(false, "All Files (*.*)|*.*", "", "", "", &chosen)) return false;
  // The buffer also needs room for the terminator: 260 bytes take at most 259 characters. A longer
  // path is refused, not cut, and out stays as it was.
  if (chosen.empty() || chosen.size() >= size_t(size)) return false;
  std::memcpy(out, chosen.c_str(), chosen.size() + 1);
  return true;
}

// The window-side state is reset on every call, since the stage can run again in one process. The
// crash handler and the file step at the end are done on the first call alone.
void initSubsystems() {
  static bool firstPass = true;
  Window_SetMainThread();
  ViewPort_ResetAll();
  Joystick_Reset();
  PlatformServices_Reset();
  if (!firstPass) return;
  firstPass = false;
  const CommandLineOptions& o = Runner_Options();
  // Either option installs the handler, and fullMinidump is also passed on to choose the kind of
  // dump. An empty folder option falls back to the save area.
  if (o.minidump || o.fullMinidump)
    CrashReport_Install(o.minidumpDir.empty() ? SaveArea_Root() : o.minidumpDir, o.fullMinidump,
                        CrashReportHooks{ModuleServices_ScriptFrame, ModuleServices_FailingFunction});
  Os_UnflattenFiles(".");
}

// The value comes from the gesture state, whatever the object and index.
bool getEventData(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(Gesture_EventData());
  return true;
}

void provideBuiltins() {
  BuiltinVar_Provide("event_data", getEventData, nullptr);
  InputBuiltins_Provide();
  WindowBuiltins_ProvideAll();
  PlatformBuiltins_Provide();
}

// draw_getpixel's room position through the view being drawn to the frame pixel showing it.
void roomToFrame(float x, float y, int32_t* wx, int32_t* wy) {
  // The current view is looked up at each call, so the mapping follows the view being drawn at
  // that moment.
  ViewPort_RoomToFrame(Run_GameValues().viewCurrent, x, y, wx, wy);
}

void afterHeader() { Console_SetNewerFormat(GameHeader().layered()); }

// The presenter is removed last, so an error raised while the window is being destroyed can still
// go through it. With the options copy dropped, a following start gets buttons only from a newly
// loaded file.
void shutdownPass() {
  ModuleServices_Reset();
  optionsIni().reset();
  Gesture_Shutdown();
  Window_Destroy();
  ErrorForm_SetPresenter(nullptr);
}

}  // namespace

void Window_Install() {
  WindowLayer w;
  w.createMain = createMain;
  w.setColour = setColour;
  w.setCursor = setCursor;
  w.isActive = isActive;
  w.pumpMessages = Window_PumpMessages;
  w.postQuit = Window_PostQuitMessage;
  w.getColour = Window_GetColour;
  Neighbours_SetWindowLayer(w);

  InputLayer in;
  in.init = ioInit;
  in.update = ioUpdate;
  in.clear = IO_ClearState;
  in.dispatchKeyEvents = IO_DispatchKeyEventsNow;
  in.dispatchMouseEvents = dispatchMouse;
  Neighbours_SetInputLayer(in);

  // These four are fallbacks: a hook that is already set is kept.
  if (!RoomView_Hooks.roomRunning) RoomView_Hooks.roomRunning = roomRunning;
  if (!RoomView_Hooks.roomSize) RoomView_Hooks.roomSize = roomSize;
  if (!RoomView_Hooks.viewVisible) RoomView_Hooks.viewVisible = viewVisible;
  if (!RoomView_Hooks.usesCameras) RoomView_Hooks.usesCameras = usesCameras;
  // The GUI, screen_save and draw_getpixel see the frame through the letterbox.
  Screen_Hooks.letterbox = Window_GetLetterbox;
  Screen_Hooks.roomToWindow = roomToFrame;

  Constant_OsConstantsHook = InitOsConstants;

  DialogLayer d;
  d.messageBox = messageBox;
  d.pickAnyFile = pickAnyFile;
  Neighbours_SetDialogLayer(d);

  Window_DeviceHooks.quit = quitLoop;
  Window_DeviceHooks.enumerateJoysticks = Joystick_Enumerate;
  // A joystick reader set earlier wins over the platform's.
  if (!Joystick_ReadHook) Joystick_ReadHook = readJoystick;
  Window_DeviceHooks.requestPauseEvent = Platform_RequestPauseEvent;
  Window_DeviceHooks.allocateDevices = Gamepad_AllocateDevices;
  Window_DeviceHooks.startDevices = startGamepads;
  Window_DeviceHooks.rescanXInput = Gamepad_RescanStandard;
  Window_DeviceHooks.rescanDirectInput = Gamepad_RescanRaw;
  Input_Hooks.updateGamepads = Gamepad_Poll;
  Input_Hooks.updateVirtualButtons = IO_UpdateVirtualButtons;
  // This has to be in place before the options file is read; otherwise ioInit finds no copy and
  // loads no buttons.
  Options_IniLoadedHook = keepOptionsIni;
  GameSave_Input.write = IO_WriteGameSave;
  GameSave_Input.read = IO_ReadGameSave;
  // The check guards against a second install. Without it g_previousRoomEnd would become
  // roomEndWithButtons itself, which would then call itself without end. The room-draw hook below
  // needs the same check.
  if (RoomCamera_Hooks.roomEnd != roomEndWithButtons) {
    g_previousRoomEnd = RoomCamera_Hooks.roomEnd;
    RoomCamera_Hooks.roomEnd = roomEndWithButtons;
  }
  if (Neighbours.roomDraw.drawRoom != drawRoomWithButtons) {
    g_previousDrawRoom = Neighbours.roomDraw.drawRoom;
    // The layer is copied and one member changed, so its other draw functions stay as they were.
    RoomDrawLayer draw = Neighbours.roomDraw;
    draw.drawRoom = drawRoomWithButtons;
    Neighbours_SetRoomDrawLayer(draw);
  }
  Input_Hooks.shutdownGamepads = Gamepad_Shutdown;
  Gamepad_Hooks.windowActive = gameWindowActive;
  Neighbours_AddStageHook(RunnerStage::GameRestart, Gamepad_PostDiscoveredEvents);
  Neighbours_AddFamily(FamilyStep::Gamepad, InitGamepadFunctions);

  Neighbours_AddStageHook(RunnerStage::InitSubsystems, initSubsystems);
  Neighbours_AddStageHook(RunnerStage::AfterHeader, afterHeader);
  Neighbours_AddStageHook(RunnerStage::Splash, Runner_Splash);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  DisplayBridge_Install();
  Neighbours_AddStageHook(RunnerStage::Frame, DisplayBridge_Frame);
  // Teardown is spread over three stages: the input state at the end of the game, the window and
  // presenter at shutdown, and gestures and the window system at process exit, so the window
  // system outlives the window.
  Neighbours_AddStageHook(RunnerStage::EndGame, IO_ShutdownState);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdownPass);
  Neighbours_AddStageHook(RunnerStage::ProcessExit, Gesture_Reset);
  Neighbours_AddStageHook(RunnerStage::ProcessExit, WinSys_Shutdown);

  // A family is queued under the step at which its built-ins are to be added; several may share
  // one step, as under Interaction and Vexa.
  Neighbours_AddFamily(FamilyStep::Graphic, WindowBuiltins_RegisterMissing);
  Neighbours_AddFamily(FamilyStep::Interaction, InputBuiltins_RegisterMissing);
  Neighbours_AddFamily(FamilyStep::Interaction, InitGestureFunctions);
  Gesture_StepHook = Gesture_Step;
  Neighbours_AddFamily(FamilyStep::Push, InitPushFunctions);
  Neighbours_AddFamily(FamilyStep::Vexa, InitVexaFunctions);
  Neighbours_AddFamily(FamilyStep::Vexa, InitWin8Functions);
}

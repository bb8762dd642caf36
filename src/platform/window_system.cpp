/*
 * Holds the single window-layer state (back end, message queue, window procedure and key table)
 * and passes most calls on to the back end. Posted messages and device events share one queue,
 * which WinSys_PeekMessage() empties and refills; translating a key message just taken from it
 * puts the matching character at the front. WinSys_SendMessage() skips the queue and calls the
 * window procedure directly, or the default handling if none is set. Calls made before
 * WinSys_Init() work on a null back end created on demand. No locks are taken, so callers must not
 * use it from several threads at once.
 */
#include "platform/window_system.h"

#include <cstring>
#include <memory>

#include "platform/window_backend.h"

namespace {

struct WinSysState {
  std::unique_ptr<WindowBackEnd> backEnd;
  WinMsgQueue queue;
  WinProc proc = nullptr;
  bool keys[256] = {};
  bool capture = false;
  bool quitPosted = false;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
WinSysState& S() {
  static WinSysState s;
  return s;
}

// Never returns a missing back end: before WinSys_Init() or after WinSys_Shutdown(), the first
// call through here creates a null one.
WindowBackEnd& B() {
  WinSysState& s = S();
  if (!s.backEnd) s.backEnd = std::make_unique<WindowBackEnd>();
  return *s.backEnd;
}

}  // namespace

bool WindowBackEnd::createWindow(const WinRect& outer, uint32_t, bool) {
  outer_ = outer;
  windowExists_ = true;
  return true;
}

bool WindowBackEnd::getWindowRect(WinRect* outer) const {
  if (!windowExists_) return false;
  *outer = outer_;
  return true;
}

// The null window has no frame or caption, so its client area is the whole outer rectangle. On
// false the outputs are left unwritten.
bool WindowBackEnd::getClientSize(int32_t* w, int32_t* h) const {
  if (!windowExists_) return false;
  *w = outer_.width();
  *h = outer_.height();
  return true;
}

bool WindowBackEnd::clientOrigin(int32_t* x, int32_t* y) const {
  if (!windowExists_) return false;
  *x = outer_.left;
  *y = outer_.top;
  return true;
}

// The right and bottom edges are exclusive: x 10 with width 640 gives right 650.
void WindowBackEnd::moveWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
  outer_ = WinRect{x, y, x + w, y + h};
}

// screenSize() is virtual, so a back end that overrides only that still reports one matching
// monitor at the origin.
std::vector<WinRect> WindowBackEnd::monitors() const {
  int32_t w, h;
  screenSize(&w, &h);
  return {WinRect{0, 0, w, h}};
}

void WinSys_NoteKey(int32_t vk, bool down) {
  // The code indexes a 256-entry array, so anything outside it is ignored.
  if (vk >= 0 && vk < 256) S().keys[vk] = down;
}

void WinSys_Init(bool headless) {
  WinSysState& s = S();
  // A null back end made by an early call gives way; a started device stays.
  if (s.backEnd && (s.backEnd->hasDevice() || s.backEnd->hasWindow())) return;
  // The new back end passes into the unique_ptr. A null result means no video driver opened, and
  // the program carries on with numbers only.
  if (WindowBackEnd* sdl = SdlBackEnd_Create(headless))
    s.backEnd.reset(sdl);
  else
    s.backEnd = std::make_unique<WindowBackEnd>();
}

void WinSys_Shutdown() {
  WinSysState& s = S();
  // Goes straight to the back end, so the window procedure gets no WM_DESTROY on this path.
  if (s.backEnd) s.backEnd->destroyWindow();
  s.backEnd.reset();
  s.queue.clear();
  s.capture = false;
  s.quitPosted = false;
  for (bool& k : s.keys) k = false;
}

bool WinSys_HasDevice() {
  return B().hasDevice();
}

const char* WinSys_DriverName() {
  return B().name();
}

bool WinSys_CreateWindow(const WinRect& outer, uint32_t style, bool wantGl) {
  S().quitPosted = false;
  return B().createWindow(outer, style, wantGl);
}

void WinSys_DestroyWindow() {
  // A repeated call with no window returns here, without a second WM_DESTROY.
  if (!B().hasWindow()) return;
  B().destroyWindow();
  WinSys_SendMessage(WM_DESTROY);
}

bool WinSys_HasWindow() {
  return B().hasWindow();
}

void WinSys_SetWindowProc(WinProc proc) {
  S().proc = proc;
}

bool WinSys_PeekMessage(WinMsg* msg) {
  WinSysState& s = S();
  // Devices are polled only once the queue is dry, so waiting messages come out before new events
  // are read. endOfEvents() runs only if polling added nothing, and may add messages itself, hence
  // the last emptiness test.
  if (s.queue.empty()) {
    B().pollEvents(s.queue);
    if (s.queue.empty()) B().endOfEvents(s.queue);
  }
  if (s.queue.empty()) return false;
  *msg = s.queue.front();
  s.queue.pop_front();
  return true;
}

void WinSys_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  S().queue.push_back(WinMsg{message, wParam, lParam});
}

void WinSys_PostQuitMessage() {
  WinSys_PostMessage(WM_QUIT);
}

// Runs at once and returns the procedure's result, overtaking whatever is still queued.
int64_t WinSys_SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  WinSysState& s = S();
  if (s.proc) return s.proc(message, wParam, lParam);
  return WinSys_DefWindowProc(message, wParam, lParam);
}

int64_t WinSys_DefWindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_CLOSE:
      WinSys_DestroyWindow();
      return 0;
    case WM_SYSKEYDOWN:
      // Sent rather than closing directly, so the window procedure can see WM_CLOSE and refuse it.
      if (wParam == uint64_t(VK_F4)) WinSys_SendMessage(WM_CLOSE);
      return 0;
    case WM_SYSCHAR:
      // Once per press: the repeats of a held key (Alt+Enter held) give no further menu command.
      if (!(lParam & kKeyRepeatBit)) WinSys_SendMessage(WM_SYSCOMMAND, SC_KEYMENU, int64_t(wParam));
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

// Call this after taking the key message and before the next peek, or the character will land in
// front of an unrelated message. Modifiers are read from the key table as it stands now.
void WinSys_TranslateMessage(const WinMsg& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
  const int32_t vk = int32_t(msg.wParam);
  const bool alt = WinSys_KeyDown(VK_MENU);
  const bool ctrl = WinSys_KeyDown(VK_CONTROL);
  // Stays -1 when there is no character, as for plain letters or Ctrl and Alt together. Ctrl+C
  // gives 67 - 65 + 1 = 3; Alt+F gives 70 + 32 = 102, a lower-case f; Alt with a digit keeps its
  // code.
  int32_t ch = -1;
  if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
    ch = vk;
  else if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
    ch = vk - 'A' + 1;
  else if (alt && !ctrl && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
    ch = vk + (vk >= 'A' ? 32 : 0);  // the menu shortcut character
  if (ch < 0) return;
  // Characters follow their key message at once, as the system's translation inserts them.
  S().queue.push_front(WinMsg{msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, uint64_t(ch),
                              msg.lParam & 0xFFFFFFFF});
}

bool WinSys_KeyDown(int32_t vk) {
  return vk >= 0 && vk < 256 && S().keys[vk];
}

bool WinSys_KeyToggled(int32_t vk) {
  if (vk == VK_NUMLOCK) return B().numLockOn();
  if (vk == VK_CAPITAL) return B().capsLockOn();
  return false;
}

void WinSys_InjectKey(int32_t vk, bool up) {
  if (vk < 0 || vk > 255) return;
  WinSys_NoteKey(vk, !up);
  // The table is already updated, so a released Alt no longer reads as down; naming VK_MENU here
  // keeps its release a system key message. Holding Ctrl makes the message an ordinary one.
  const bool sys = (vk == VK_MENU || vk == VK_F10 || WinSys_KeyDown(VK_MENU)) && !WinSys_KeyDown(VK_CONTROL);
  uint32_t message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
  // The 1 is the repeat count. A release also sets bits 30 and 31, giving 0xC0000001, shifted in
  // 64 bits so that it stays positive.
  int64_t lParam = 1 | (up ? (int64_t(3) << 30) : 0);
  if (vk == VK_NUMLOCK && !up) B().setNumLock(!B().numLockOn());
  WinSys_PostMessage(message, uint64_t(vk), lParam);
}

void WinSys_SetNumLock(bool on) {
  B().setNumLock(on);
}

void WinSys_ResetKeyState() {
  // No key-up messages are posted; only the table is cleared.
  for (bool& k : S().keys) k = false;
}

void WinSys_SetCapture() {
  S().capture = true;
  B().setCapture(true);
}

void WinSys_ReleaseCapture() {
  S().capture = false;
  B().setCapture(false);
}

bool WinSys_HasCapture() {
  return S().capture;
}

void WinSys_ScreenSize(int32_t* width, int32_t* height) {
  B().screenSize(width, height);
}

int32_t WinSys_DisplayIndex() {
  return B().displayIndex();
}
int32_t WinSys_RefreshRate() {
  return B().refreshRate();
}
int32_t WinSys_DesktopRefreshRate() {
  return B().desktopRefreshRate();
}

int32_t WinSys_CaptionHeight() {
  return B().captionHeight();
}

int32_t WinSys_FrameThickness() {
  return B().frameThickness();
}

// Grows a client rectangle to the outer one. With a frame of 8 and a caption of 30, (0, 0, 640,
// 480) becomes (-8, -38, 648, 488). Popup windows come back unchanged.
WinRect WinSys_AdjustRect(const WinRect& client, uint32_t style) {
  WinRect r = client;
  if (style & WS_POPUP) return r;
  const int32_t frame = B().frameThickness();
  r.left -= frame;
  r.right += frame;
  r.top -= frame + B().captionHeight();
  r.bottom += frame;
  return r;
}

bool WinSys_GetWindowRect(WinRect* outer) {
  return B().getWindowRect(outer);
}

bool WinSys_GetClientSize(int32_t* width, int32_t* height) {
  return B().getClientSize(width, height);
}

// Adds the client origin in place. Without a window it returns false and the coordinates keep
// their values.
bool WinSys_ClientToScreen(int32_t* x, int32_t* y) {
  int32_t ox, oy;
  if (!B().clientOrigin(&ox, &oy)) return false;
  *x += ox;
  *y += oy;
  return true;
}

void WinSys_MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  B().moveWindow(x, y, width, height);
}

void WinSys_SetTitle(const std::string& utf8) {
  B().setTitle(utf8);
}

void WinSys_SetSizeLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
  B().setSizeLimits(minW, minH, maxW, maxH);
}

void WinSys_Show(bool show) {
  B().show(show);
}

void WinSys_Minimise() {
  B().minimise();
}

void WinSys_Restore() {
  B().restore();
}

void WinSys_Raise() {
  B().raise();
}

void WinSys_SetFullscreen(bool on) {
  B().setFullscreen(on);
}

bool WinSys_HasFocus() {
  return B().hasFocus();
}

bool WinSys_Dpi(float* horizontal, float* vertical) {
  *horizontal = *vertical = 96.0f;
  return B().dpi(horizontal, vertical);
}

std::vector<WinRect> WinSys_Monitors() {
  return B().monitors();
}

void WinSys_GetCursorPos(int32_t* x, int32_t* y) {
  B().cursorPos(x, y);
}

void WinSys_SetCursorPos(int32_t x, int32_t y) {
  B().setCursorPos(x, y);
}

void WinSys_ShowCursor(bool show) {
  B().showCursor(show);
}

void WinSys_SetCursorShape(int32_t shape) {
  B().setCursorShape(shape);
}

bool WinSys_JoystickRead(int32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
  return B().joystickRead(index, x, y, buttons);
}

bool WinSys_ClipboardHasText() {
  return B().clipboardHasText();
}

std::string WinSys_ClipboardText() {
  return B().clipboardText();
}

bool WinSys_SetClipboardText(const std::string& utf8) {
  return B().setClipboardText(utf8);
}

int32_t WinSys_MessageBox(const char* title, const char* text, const std::vector<std::string>& buttons) {
  return B().messageBox(title, text, buttons);
}

SDL_Window* Platform_MainSdlWindow() {
  WinSysState& s = S();
  // Reads the state directly rather than through B(), so asking for the window does not create a
  // null back end.
  return s.backEnd ? s.backEnd->sdlWindow() : nullptr;
}

// Writes at most capacity units and returns how many were written, with no terminator. Units that
// do not fit are dropped.
size_t WinSys_Utf8ToUtf16Units(const char* utf8, uint16_t* out, size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  const size_t n = std::strlen(utf8);
  size_t i = 0, k = 0;
  auto put = [&](uint32_t u) {
    if (k < capacity) out[k++] = uint16_t(u);
  };
  while (i < n) {
    uint32_t c = p[i];
    // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. Zero marks a stray
    // continuation byte or an impossible lead; a sequence running past the end is treated the same
    // way.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      put(0xFFFD);
      ++i;
      continue;
    }
    // The mask strips the length bits. For E2 82 AC it leaves 2, and six bits from each following
    // byte make 0x82 and then 0x20AC.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    bool ok = true;
    for (size_t j = 1; j < len; ++j) {
      if ((p[i + j] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      put(0xFFFD);
      // Skips one byte rather than len, so a good character after a broken lead survives: C3 41
      // gives U+FFFD and then A.
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into D83D and
      // DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return k;
}

void WinSys_Utf8ToUtf16(const std::string& utf8, std::vector<uint16_t>* out) {
  // No byte yields more than one unit, so this is always enough room, and it is then cut to the
  // count written. Text after an embedded zero byte is not converted, because the length comes
  // from strlen.
  out->assign(utf8.size() * 2 + 1, 0);
  out->resize(WinSys_Utf8ToUtf16Units(utf8.c_str(), out->data(), out->size()));
}

// What a window back end supplies to the window layer (platform/window_system.h). The base class
// is the null back end: a window that exists only as numbers (its rectangle, title and focus), no
// device events, no cursor, an in-memory clipboard, and no message boxes. The SDL back end
// (platform/sdl/) overrides what a video driver can do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.h"

// The message queue: a ring that only grows, so steady pumping allocates nothing.
class WinMsgQueue {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void push_back(const WinMsg& m) {
    if (count_ == ring_.size()) grow();
    ring_[(head_ + count_) % ring_.size()] = m;
    ++count_;
  }
  void push_front(const WinMsg& m) {
    if (count_ == ring_.size()) grow();
    head_ = (head_ + ring_.size() - 1) % ring_.size();
    ring_[head_] = m;
    ++count_;
  }
  const WinMsg& front() const { return ring_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  void clear() { head_ = count_ = 0; }

 private:
  void grow() {
    std::vector<WinMsg> bigger(ring_.empty() ? 256 : ring_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) % ring_.size()];
    ring_.swap(bigger);
    head_ = 0;
  }
  std::vector<WinMsg> ring_;
  size_t head_ = 0, count_ = 0;
};

class WindowBackEnd {
 public:
  virtual ~WindowBackEnd() = default;
  virtual const char* name() const { return "null"; }
  virtual bool hasDevice() const { return false; }

  virtual bool createWindow(const WinRect& outer, uint32_t style, bool wantGl);
  virtual void destroyWindow() { windowExists_ = false; }
  bool hasWindow() const { return windowExists_; }

  // Appends the messages of every pending device event.
  virtual void pollEvents(WinMsgQueue& /*out*/) {}
  // Called when the queue ran dry after device events were read (ends a sizing drag).
  virtual void endOfEvents(WinMsgQueue& /*out*/) {}

  virtual void screenSize(int32_t* w, int32_t* h) const { *w = 1920, *h = 1080; }
  virtual int32_t captionHeight() const { return 0; }
  virtual int32_t frameThickness() const { return 0; }
  virtual bool getWindowRect(WinRect* outer) const;
  virtual bool getClientSize(int32_t* w, int32_t* h) const;
  virtual bool clientOrigin(int32_t* x, int32_t* y) const;
  virtual void moveWindow(int32_t x, int32_t y, int32_t w, int32_t h);
  virtual void setTitle(const std::string& utf8) { title_ = utf8; }
  virtual void setSizeLimits(int32_t, int32_t, int32_t, int32_t) {}
  virtual void show(bool) {}
  virtual void minimise() {}
  virtual void restore() {}
  virtual void raise() {}
  virtual void setFullscreen(bool) {}
  virtual bool hasFocus() const { return windowExists_; }
  virtual std::vector<WinRect> monitors() const;
  virtual bool dpi(float*, float*) const { return false; }
  // The display the window is on (-1 unknown), its current mode's refresh rate and the desktop
  // (compositor) rate in Hz, 0 when unknown.
  virtual int32_t displayIndex() const { return -1; }
  virtual int32_t refreshRate() const { return 0; }
  virtual int32_t desktopRefreshRate() const { return 0; }

  virtual void setCapture(bool) {}
  virtual void cursorPos(int32_t* x, int32_t* y) const { *x = cursorX_, *y = cursorY_; }
  virtual void setCursorPos(int32_t x, int32_t y) { cursorX_ = x, cursorY_ = y; }
  virtual void showCursor(bool) {}
  virtual void setCursorShape(int32_t) {}
  virtual bool numLockOn() const { return numLock_; }
  virtual void setNumLock(bool on) { numLock_ = on; }
  virtual bool capsLockOn() const { return false; }

  virtual bool joystickRead(int32_t, uint32_t*, uint32_t*, uint32_t*) { return false; }

  virtual bool clipboardHasText() const { return !clipboard_.empty(); }
  virtual std::string clipboardText() const { return clipboard_; }
  virtual bool setClipboardText(const std::string& utf8) {
    clipboard_ = utf8;
    return true;
  }
  virtual int32_t messageBox(const char*, const char*, const std::vector<std::string>&) { return -1; }
  virtual SDL_Window* sdlWindow() const { return nullptr; }

 protected:
  bool windowExists_ = false;
  WinRect outer_;
  std::string title_;
  std::string clipboard_;
  int32_t cursorX_ = 0, cursorY_ = 0;
  bool numLock_ = true;
};

// The SDL back end, or null when no SDL video driver opens (platform/sdl/sdl_backend.cpp).
WindowBackEnd* SdlBackEnd_Create(bool headless);

// Key table kept by the layer from the messages the back end produces (platform/window_system.cpp).
void WinSys_NoteKey(int32_t vk, bool down);

// One frame's input work with 100 queued events: the message pump (SDL events turned into
// window messages and handled by the window procedure) and IO_Update (the take-over into the
// game-side state), against draining the same SDL events with no translation at all.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "platform/window_system.h"
#include "window/input_state.h"
#include "window/main_window.h"

namespace {

struct Window {
  Window() {
    Window_GameInfo().headless = true;
    Window_CreateMainWindow(320, 240);
    IO_InitState();
    Window_PumpMessages();
    IO_UpdateState();
  }
  ~Window() {
    IO_ShutdownState();
    MainWindow_Reset();
    WinSys_Shutdown();
  }
};

// A frame's worth of input: keys down and up, motion, clicks, text and the wheel.
void queue100() {
  SDL_Event e{};
  for (int i = 0; i < 20; ++i) {
    e = SDL_Event{};
    e.type = (i & 1) ? SDL_KEYUP : SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (i / 2) % 26);
    e.key.keysym.sym = SDLK_a + (i / 2) % 26;
    SDL_PushEvent(&e);
  }
  for (int i = 0; i < 50; ++i) {
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = i;
    e.motion.y = 2 * i;
    SDL_PushEvent(&e);
  }
  for (int i = 0; i < 10; ++i) {
    e = SDL_Event{};
    e.type = (i & 1) ? SDL_MOUSEBUTTONUP : SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
  }
  for (int i = 0; i < 15; ++i) {
    e = SDL_Event{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = char('a' + i);
    SDL_PushEvent(&e);
  }
  for (int i = 0; i < 5; ++i) {
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
  }
}

void BM_PumpAndIoUpdate_100Events(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    queue100();
    Window_PumpMessages();
    IO_UpdateState();
  }
  benchmark::DoNotOptimize(Input.keyHeld);
}
BENCHMARK(BM_PumpAndIoUpdate_100Events);

// The peer: the same events queued and drained from SDL, nothing else.
void BM_SdlQueueAndDrainOnly_100Events(benchmark::State& state) {
  Window w;
  SDL_Event e;
  for (auto _ : state) {
    queue100();
    int n = 0;
    while (SDL_PollEvent(&e)) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_SdlQueueAndDrainOnly_100Events);

// IO_Update alone on a quiet frame.
void BM_IoUpdateQuietFrame(benchmark::State& state) {
  Window w;
  for (auto _ : state) IO_UpdateState();
  benchmark::DoNotOptimize(Input.keyHeld);
}
BENCHMARK(BM_IoUpdateQuietFrame);

}  // namespace

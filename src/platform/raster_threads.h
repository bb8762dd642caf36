// The rasteriser thread count of Mesa's software renderers (llvmpipe), chosen for the size of
// what is drawn before the first GL context exists: the renderer reads LP_NUM_THREADS once,
// when its screen is made (for a window, when SDL makes it; headless, when EGL starts), and by
// default starts a thread per core, every one woken for every scene it draws. A small window
// gains nothing from fifteen threads and pays for waking them. A value the user put in the
// environment is kept. Hardware drivers never read the variable, so it is set without knowing
// which driver will answer; GlContext logs the renderer and the count once a context exists.
#pragma once

#include <cstdint>

// The count for a drawing area of w x h pixels on a machine with cores cores: one thread per
// 384 x 384 pixels (a few dozen of the renderer's 64 x 64 tiles each), at least 1, at most 8
// and never more than cores.
int32_t RasterThreads_For(int32_t w, int32_t h, int32_t cores);

// Sets LP_NUM_THREADS for a w x h area unless the environment already has it; true when it set
// it. A count of 1 is set as 0: the renderer then draws on the calling thread. Later calls keep
// the first choice.
bool RasterThreads_Choose(int32_t w, int32_t h);

// The count in force: the environment's LP_NUM_THREADS, or -1 when it is unset or not a number.
int32_t RasterThreads_Current();

#include "core/profile_regions.h"

bool ProfilerActive = false;
ProfilerHooks Profiler_Hooks;

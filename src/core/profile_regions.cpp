#include "core/profile_regions.h"

ProfilerHooks Profiler_Hooks;

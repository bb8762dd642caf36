// Connects the standard built-in families to the runner: the event entry points of compiled
// code, the sprite box refresh, the asset tables the runner owns (objects, rooms, paths) and the
// motion planners' hooks. Start-up calls it once the instance hooks are in place.
#pragma once

void Stdlib_InstallRunnerHooks();

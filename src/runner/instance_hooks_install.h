// Installs the script runtime's hooks onto the runner's instances, rooms and object types.
#pragma once

void Runner_InstallInstanceHooks();

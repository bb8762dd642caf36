// Installs the platform periphery: extension packages and external calls, the social and cloud
// request queue, and the Steam layer.
#pragma once

void Ext_Install();

#include "app/app.h"

// One include and one call per area, in the declared area order.

void App_InstallAreas() {
}

// The sequence layer element's live part and drawer, installed into the layer side.
#pragma once

void SequenceLayer_Install();

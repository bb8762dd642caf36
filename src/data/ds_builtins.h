// Registration of the data-structure built-in family (136 rows in a fixed order; the row index is
// the function id) and the release-mode switch of the grid accessors.
#pragma once

void DS_RegisterBuiltins();

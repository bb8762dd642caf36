// The game's linked names: FN_<built-in> (function ids), VR_<variable> (variable ids), and the
// declarations of every compiled entry.
#pragma once

#include "game/runtime.h"

#define FN(n) extern FunctionRef FN_##n;
#include "game/functions.inc"
#undef FN
// The array literal's built-in, whose name is no identifier.
extern FunctionRef FN_NewARSArray;

#define UV(n) extern VariableRef VR_##n;
#define BV(n) extern VariableRef VR_##n;
#include "game/variables.inc"
#undef UV
#undef BV

// Each entry and its function id (linked at load; the id of a script or a code entry).
#define ENTRY(n) \
  GAME_ENTRY(n); \
  extern FunctionRef ID_##n;
#define STUB(n) ENTRY(n)
#define PRECREATE(n) ENTRY(n)
#include "game/entries.inc"
#undef ENTRY
#undef STUB
#undef PRECREATE

// The table the runner links (code-index order), and its registration.
const CompiledTables* Game_Tables();
void Game_Register();

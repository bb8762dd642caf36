/*
 * Builds the lookup tables that connect the game's names to its compiled code. The .inc lists are
 * expanded repeatedly under changing macros: first to define the reference objects and the plain
 * entry bodies, then to fill arrays pointing at them. Those arrays and their counts meet in
 * g_tables, which Game_Register passes to CompiledCode_SetTables.
 */
#include "game/refs.h"

#define FN(n) FunctionRef FN_##n{#n, -1};
#include "game/functions.inc"
#undef FN
// This name holds @ characters, which cannot be pasted into an identifier, so it is defined by
// hand and also added to g_functions by hand.
FunctionRef FN_NewARSArray{"@@NewARSArray@@", -1};

#define UV(n) VariableRef VR_##n{#n, 100000};
#define BV(n) VariableRef VR_##n{#n, -1};
#include "game/variables.inc"
#undef UV
#undef BV

// Events the game-play code fills: nothing yet.
#define STUB(n)                                      \
  GAME_ENTRY(n) {                                    \
    (void)self, (void)other, (void)argc, (void)args; \
    return result;                                   \
  }
#define PRECREATE(n)    \
  GAME_ENTRY(n) {       \
    GAME_BEGIN(n);      \
    game::inherited(c); \
    return result;      \
  }
#define ENTRY(n)
#include "game/entries.inc"
#undef ENTRY
#undef STUB
#undef PRECREATE

#define ENTRY(n) FunctionRef ID_##n{#n, -1};
#define STUB(n) ENTRY(n)
#define PRECREATE(n) ENTRY(n)
#include "game/entries.inc"
#undef ENTRY
#undef STUB
#undef PRECREATE

namespace {

CompiledEntry g_table[] = {
#define ENTRY(n) {#n, n, &ID_##n},
#define STUB(n) ENTRY(n)
#define PRECREATE(n) ENTRY(n)
#include "game/entries.inc"
#undef ENTRY
#undef STUB
#undef PRECREATE
};

// g_tables carries no count for this array, so the closing nullptr marks its end.
FunctionRef* g_functions[] = {
#define FN(n) &FN_##n,
#include "game/functions.inc"
#undef FN
    &FN_NewARSArray, nullptr};

// User names first (their ids follow this order), then the built-in names.
VariableRef* g_variables[] = {
#define UV(n) &VR_##n,
#define BV(n)
#include "game/variables.inc"
#undef UV
#undef BV
#define UV(n)
#define BV(n) &VR_##n,
#include "game/variables.inc"
#undef UV
#undef BV
    nullptr};

// Each UV line adds +1 and each BV line adds nothing: three user names give 0 +1 +1 +1 = 3.
constexpr int32_t kUserNames = 0
#define UV(n) +1
#define BV(n)
#include "game/variables.inc"
#undef UV
#undef BV
    ;

const CompiledTables g_tables{kUserNames,  kUserNames,  int32_t(sizeof g_table / sizeof g_table[0]),
                              g_variables, g_functions, g_table};

}  // namespace

const CompiledTables* Game_Tables() {
  return &g_tables;
}

void Game_Register() {
  CompiledCode_SetTables(&g_tables);
}

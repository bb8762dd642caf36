// Scripts that sequences call from their moment tracks, with the playing sequence as self.
#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

namespace {
// A value that is not an object reference, or whose object pointer is null, gives a default Val,
// so get never runs without an object.
Val elementOf(const Val& sequence) {
  if (sequence.r.kind != VALUE_OBJECT || !sequence.r.obj) return Val();
  return get(sequence.r.obj, VR_elementID);
}
}  // namespace

GAME_ENTRY(ars_GlobalScript_lib_sequence_functions) {
  GAME_BEGIN(ars_GlobalScript_lib_sequence_functions);
  struct Binding {
    const VariableRef* var;
    CompiledFunction fn;
  };
  const Binding bindings[] = {{&VR_sequence_destroy, ars_Script_sequence_destroy},
                              {&VR_intro_sequence_tidal_tug_end, ars_Script_intro_sequence_tidal_tug_end}};
  for (const Binding& b : bindings) {
    // Both functions are bound to the self running this entry and stored in its variables, so a
    // later call through them acts on that instance.
    Val m;
    Method_Bind(&m.r, b.fn, self);
    set(self, *b.var, m);
  }
  return result;
}

GAME_ENTRY(ars_Script_sequence_destroy) {
  GAME_BEGIN(ars_Script_sequence_destroy);
  const Val sequence = c.arg(0);
  // Only a missing argument falls back to self. A passed value that is not an object gives a
  // default Val instead.
  const Val element = sequence.isUndefined() ? get(self, VR_elementID) : elementOf(sequence);
  call(c, FN_layer_sequence_destroy, {element});
  return result;
}

GAME_ENTRY(ars_Script_intro_sequence_tidal_tug_end) {
  GAME_BEGIN(ars_Script_intro_sequence_tidal_tug_end);
  call(c, FN_instance_create_layer, {120, 32, "Instances", 16});
  call(c, FN_layer_sequence_destroy, {get(self, VR_elementID)});
  return result;
}

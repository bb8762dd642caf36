// The layer built-ins: layers, background, sprite, tile and sequence elements.
//
// Shared rules: the result is set first (most often the real -1); the argument count is tested
// before anything is read; the room is the target room at each call; a layer argument is a name
// (a string, ignoring case) or an id; element arguments are ids, and an element of another kind
// counts as missing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/array.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "script/instance_hooks.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/runner_log.h"

namespace {

// Gives a function the signature that the function table stores. The bodies, and the setter and
// getter macros further down, rely on the parameter names result, argc and args declared here.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// Releases the old value before overwriting it, so a built-in can set its default first and its
// real answer later, even when the result held a string or an array in between.
void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

// One line on the debug console.
void console(const char* text) {
  RunnerLog(RunLog::Debug, "%s", text);
}

// The count must equal want; otherwise the script error "<name>() - wrong number of arguments"
// (or the given text). False when the built-in must return.
bool countIs(int argc, int want, const char* name, const char* text = nullptr) {
  if (argc == want) return true;
  if (text)
    Runtime_FatalError(text);
  else
    Runtime_FatalError("%s() - wrong number of arguments", name);
  // Reached if the error call returns. The caller then leaves with the default result it set
  // beforehand.
  return false;
}

// A null room gives a null layer, so callers may pass Layer_GetTargetRoom() without a test. The
// reverse also holds: a layer found here proves that the room is not null, and several built-ins
// use the room after testing only the layer. A string is taken as a name even when it looks like a
// number, so "12" does not mean layer id 12.
CRoomLayer* layerArg(CGameRoom* room, const RValue* args, int i) {
  if (!room) return nullptr;
  // The kind word is masked before the comparison, so bits outside the mask do not hide a string.
  if ((args[i].kind & KIND_MASK) == VALUE_STRING) return Layer_FindByName(room, RValue_StringText(&args[i]));
  return Layer_Get(room, RValue_ArgInt32(args, i));
}

// Layer_As checks the kind before it casts, so callers need a single null test to cover both an
// unknown id and an element of another kind.
template <class T>
T* elementArg(CGameRoom* room, const RValue* args, int i) {
  return Layer_As<T>(Layer_FindElement(room, RValue_ArgInt32(args, i)));
}

// Replaces the result with an array of reals. The array is attached to the result before it is
// filled, and the local pointer is still used for the elements. It may be called twice on one
// result, the second call releasing the first array; an empty vector gives an array of length 0.
void realArray(RValue& result, const std::vector<double>& values) {
  RValue_Release(&result);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, static_cast<int32_t>(values.size()));
  RValue_InitArray(&result, a);
  for (size_t i = 0; i < values.size(); ++i) a->elements[i] = RValue_Real(values[i]);
}

// Scripts see the blend as a signed number: 0xFFFFFFFF reads as -1, not 4294967295. The setters
// store through the same 32 bits, so writing -1 back restores 0xFFFFFFFF.
int32_t signedBlend(uint32_t blend) {
  return static_cast<int32_t>(blend);
}

// A float truncated toward zero into an int32; NaN gives 0 and the range saturates.
int32_t truncInt32(float v) {
  // NaN must be caught first: both range tests below are false for it, and casting it to an
  // integer is undefined.
  if (std::isnan(v)) return 0;
  // As a float this constant rounds up to 2147483648, which is exactly the first value that does
  // not fit. The next smaller float, 2147483520, passes and casts without overflow.
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  // The lower bound is a power of two and so exact in a float; the value itself fits, and only
  // what lies below it is really clamped.
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Removes an element of any kind by id; its dynamic layer goes when left empty.
void destroyElement(const RValue* args) {
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* layer = nullptr;
  // The third argument receives the layer that holds the element, which both the removal and the
  // test for an empty layer need.
  CRoomLayerElement* e = Layer_FindElement(room, RValue_ArgInt32(args, 0), &layer);
  if (!e || !layer) return;
  Layer_RemoveElementFromLayer(room, layer, e, false);
  // Asked after the removal, when the last element has left the list. Layers that are not dynamic
  // stay, even empty.
  if (layer->dynamic && layer->elements.empty()) Layer_Destroy(room, layer->id);
}

// 1 when the first element of the layer with the id is of the kind, 0 otherwise.
void elementExists(RValue& result, const RValue* args, int32_t kind) {
  // A missing layer returns with the result untouched, which is why callers set 0 before they
  // call.
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  const int32_t id = RValue_ArgInt32(args, 1);
  for (const CRoomLayerElement* e : layer->elements)
    if (e->id == id) {
      // The first element with the id settles the answer. If its kind differs the result is 0 and
      // the search does not go on.
      setReal(result, e->type == kind ? 1 : 0);
      return;
    }
}

// ---- layers ---------------------------------------------------------------------------------------

BUILTIN(F_LayerX) {
  // For a setter -1 is the whole answer. It stays after a successful write too, so a script cannot
  // tell from it whether the layer was found.
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_x")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) l->xOffset = RValue_ArgFloat(args, 1);
}
BUILTIN(F_LayerY) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_y")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) l->yOffset = RValue_ArgFloat(args, 1);
}
BUILTIN(F_LayerHSpeed) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_hspeed")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) l->hSpeed = RValue_ArgFloat(args, 1);
}
BUILTIN(F_LayerVSpeed) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_vspeed")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) l->vSpeed = RValue_ArgFloat(args, 1);
}

// Builds a getter whose expr is written in terms of l, the layer found by the macro. A missing
// layer and a wrong count both give 0, the same number as a layer whose value really is 0.
#define LAYER_GET(fn, name, expr)                                          \
  BUILTIN(fn) {                                                            \
    setReal(result, 0);                                                    \
    if (!countIs(argc, 1, name)) return;                                   \
    if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) setReal(result, expr); \
  }
// The quoted name serves only the error message. The name that scripts call comes from kRows, so a
// rename has to be made in both places.
LAYER_GET(F_LayerGetX, "layer_get_x", l->xOffset)
LAYER_GET(F_LayerGetY, "layer_get_y", l->yOffset)
LAYER_GET(F_LayerGetHSpeed, "layer_get_hspeed", l->hSpeed)
LAYER_GET(F_LayerGetVSpeed, "layer_get_vspeed", l->vSpeed)

BUILTIN(F_SequenceInstanceExists) {
  // The answer is a bool from the start, so a wrong count or a missing room gives false and not
  // -1.
  RValue_Release(&result);
  result = RValue_Bool(false);
  if (!countIs(argc, 1, "sequence_instance_exists")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  // This number is matched with the sequenceIndex of the elements, not with their element ids.
  const int32_t sequence = RValue_ArgInt32(args, 0);
  for (int32_t id : room->sequenceElements) {
    // The list holds ids only, so each is looked up again; one that no longer leads to a sequence
    // element is passed over.
    auto* e = Layer_As<CRoomLayerSequence>(room->layerElements.Find(id));
    if (e && e->sequenceIndex == sequence) {
      // Assigned without a release, since the value being replaced is the plain bool set above.
      result = RValue_Bool(true);
      return;
    }
  }
}

BUILTIN(F_LayerCreate) {
  setReal(result, -1);
  // One argument is enough here, although the table row gives 2; the second one is the optional
  // name.
  if (argc < 1) {
    Runtime_FatalError("layer_create() - wrong number of arguments");
    return;
  }
  const int32_t depth = RValue_ArgInt32(args, 0);
  std::string name;
  if (argc > 1) name = RValue_ArgString(args, 1);
  // Without a name the layer is created with null and named afterwards, because the generated name
  // contains an id that exists only once the layer does.
  CRoomLayer* layer = Layer_Create(Layer_GetTargetRoom(), depth, argc > 1 ? name.c_str() : nullptr);
  if (!layer) {
    Runtime_FatalError("layer_create() - can't create layer");
    return;
  }
  if (argc < 2) {
    // Exactly large enough: 7 characters for "_layer_", at most 8 hex digits and the terminator
    // make 16.
    char generated[16];
    // The id is written in hexadecimal, so layer 26 becomes "_layer_1a".
    std::snprintf(generated, sizeof generated, "%s_%x", "_layer", static_cast<unsigned>(layer->id));
    Layer_SetName(layer, generated);
  }
  setReal(result, layer->id);
}

BUILTIN(F_LayerDestroy) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_destroy")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  // This test covers a missing room as well, so room can be used below. The failure is only a
  // console line and the script runs on.
  if (!layer) {
    console("layer_destroy() - layer not found in current room\n");
    return;
  }
  Layer_Destroy(room, layer->id);
}

BUILTIN(F_LayerExists) {
  setReal(result, 0);
  if (!countIs(argc, 1, "layer_exists")) return;
  if (layerArg(Layer_GetTargetRoom(), args, 0)) setReal(result, 1);
}

BUILTIN(F_LayerGetId) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_id")) return;
  // The argument is used as a name only. Unlike layerArg, this lookup has no branch that takes a
  // layer id.
  std::string name = RValue_ArgString(args, 0);
  if (CRoomLayer* l = Layer_FindByName(Layer_GetTargetRoom(), name.c_str())) setReal(result, l->id);
}

BUILTIN(F_LayerGetIdAtDepth) {
  // An array holding -1 is set before anything is tested, so a wrong count, a missing room or a
  // depth without layers all give the script an array to index.
  realArray(result, {-1});
  if (!countIs(argc, 1, "layer_get_id_at_depth", "layer_get_id_at_depth() - takes a single argument")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t depth = RValue_ArgInt32(args, 0);
  std::vector<double> ids;
  // Dynamic layers are left out, so a depth that holds nothing but those still answers with the
  // single -1.
  for (const CRoomLayer* l : room->layers)
    if (!l->dynamic && l->depth == depth) ids.push_back(l->id);
  if (!ids.empty()) realArray(result, ids);
}

BUILTIN(F_LayerGetName) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_name", "layer_get_name() - takes a layer name or ID")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) {
    // The -1 set above is released before the string is built in its place.
    RValue_Release(&result);
    RValue_InitCString(&result, l->name.c_str());
  }
}

BUILTIN(F_LayerGetAll) {
  setReal(result, -1);
  if (!countIs(argc, 0, "layer_get_all", "layer_get_all() - doesn't take any arguments")) return;
  // Without a room the answer stays the number -1. A room whose layers are all dynamic gives an
  // empty array instead.
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  std::vector<double> ids;
  for (const CRoomLayer* l : room->layers)
    if (!l->dynamic) ids.push_back(l->id);
  realArray(result, ids);
}

BUILTIN(F_LayerGetAllElements) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_all_elements", "layer_get_all_elements() - takes one argument")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    console("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  // Elements of every kind are listed together, in layer order; layer_get_element_type tells them
  // apart.
  std::vector<double> ids;
  ids.reserve(layer->elements.size());
  for (const CRoomLayerElement* e : layer->elements) ids.push_back(e->id);
  realArray(result, ids);
}

BUILTIN(F_LayerDepth) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_depth", "layer_depth() - wrong number of parameters")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    console("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = RValue_ArgInt32(args, 1);
  // Setting the depth that the layer already has changes nothing: the layer is not placed anew and
  // no instance is queued.
  if (depth == layer->depth) return;
  Layer_SetDepth(room, layer, depth, false);
  // Instances keep a depth of their own, so the bound ones follow the layer and are queued for the
  // pending depth pass, at most once each. Elements whose instance is still null have nothing to
  // update.
  for (CRoomLayerElement* e : layer->elements)
    if (auto* ie = Layer_As<CRoomLayerInstance>(e); ie && ie->instance) {
      ie->instance->depth = static_cast<float>(depth);
      PendingDepthList_AddUnique(ie->instance);
    }
}

BUILTIN(F_LayerGetDepth) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_depth")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) {
    console("layer_get_depth() - layer not found in current room\n");
    return;
  }
  setReal(result, layer->depth);
}

BUILTIN(F_LayerSetVisible) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_set_visible")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) {
    console("layer_set_visible() - could not find specified layer in current room\n");
    return;
  }
  layer->visible = RValue_ArgBool(args, 1);
}

BUILTIN(F_LayerGetVisible) {
  setReal(result, 0);
  if (!countIs(argc, 1, "layer_get_visible")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  // A missing layer answers 0 like a hidden one; only the console line tells them apart.
  if (!layer) {
    console("layer_get_visible() - could not find specified layer in current room\n");
    return;
  }
  setReal(result, layer->visible ? 1 : 0);
}

BUILTIN(F_LayerShader) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_shader")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) l->shaderId = RValue_ArgInt32(args, 1);
}

BUILTIN(F_LayerGetShader) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_shader")) return;
  if (CRoomLayer* l = layerArg(Layer_GetTargetRoom(), args, 0)) setReal(result, l->shaderId);
}

// Shared by the begin and end setters; begin chooses the slot of the layer and the name in the
// error message.
void setScript(RValue& result, int argc, RValue* args, bool begin) {
  setReal(result, -1);
  if (!countIs(argc, 2, begin ? "layer_script_begin" : "layer_script_end")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  // When the layer refuses the value, nothing more happens and the script instance is not created
  // on its account.
  if (!(begin ? layer->SetBeginScript(args[1]) : layer->SetEndScript(args[1]))) return;
  // Asked after the set, because an accepted value may still leave the layer without a script. The
  // script instance is wanted only when there is one to run.
  if (begin ? layer->HasBeginScript() : layer->HasEndScript()) Layer_EnsureScriptInstance();
}
BUILTIN(F_LayerScriptBegin) {
  setScript(result, argc, args, true);
}
BUILTIN(F_LayerScriptEnd) {
  setScript(result, argc, args, false);
}

// Counterpart of setScript. The result is released and then given a copy of the stored value, so
// the script receives it in the form in which the layer holds it.
void getScript(RValue& result, int argc, RValue* args, bool begin) {
  setReal(result, -1);
  if (!countIs(argc, 1, begin ? "layer_get_script_begin" : "layer_get_script_end")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  RValue_Release(&result);
  RValueOp_CopyInit(&result, begin ? &layer->beginScript : &layer->endScript);
}
BUILTIN(F_LayerGetScriptBegin) {
  getScript(result, argc, args, true);
}
BUILTIN(F_LayerGetScriptEnd) {
  getScript(result, argc, args, false);
}

// The target-room and forced-depth setters leave the result as it is.
BUILTIN(F_LayerSetTargetRoom) {
  if (argc < 1) return;
  // Only the number is stored. No room is looked up or checked here; later calls resolve it
  // through Layer_GetTargetRoom.
  LayerTargetRoom = RValue_ArgInt32(args, 0);
}
BUILTIN(F_LayerGetTargetRoom) {
  setReal(result, LayerTargetRoom);
}
BUILTIN(F_LayerResetTargetRoom) {
  // After this, layer_get_target_room reports -1.
  LayerTargetRoom = -1;
}

BUILTIN(F_LayerForceDrawDepth) {
  if (!countIs(argc, 2, "layer_force_draw_depth", "layer_force_draw_depth() - takes two parameters")) return;
  LayerForceDepth = RValue_ArgBool(args, 0);
  // The depth is stored even when the first argument switches forcing off. It is read as an
  // integer and then limited, so 20000 becomes 16000 and -20000 becomes -16000.
  LayerForcedDepth = std::clamp(static_cast<float>(RValue_ArgInt32(args, 1)), -16000.0f, 16000.0f);
}
BUILTIN(F_LayerIsDrawDepthForced) {
  setReal(result, LayerForceDepth ? 1 : 0);
}
BUILTIN(F_LayerGetForcedDepth) {
  setReal(result, LayerForcedDepth);
}

BUILTIN(F_LayerGetElementLayer) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_element_layer", "layer_get_element_layer() - takes a single parameter")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    console("layer_get_element_layer() - room is invalid\n");
    return;
  }
  CRoomLayerElement* e = Layer_FindElement(room, RValue_ArgInt32(args, 0));
  if (!e) {
    console("layer_get_element_layer() - can't find specified element\n");
    return;
  }
  // An element can be found by id and still have no layer, so the pointer is tested before its id
  // is read.
  if (!e->layer) {
    console("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  setReal(result, e->layer->id);
}

BUILTIN(F_LayerGetElementType) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_get_element_type", "layer_get_element_type() - takes a single parameter")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    console("layer_get_element_type() - room is invalid\n");
    return;
  }
  CRoomLayerElement* e = Layer_FindElement(room, RValue_ArgInt32(args, 0));
  if (!e) {
    console("layer_get_element_type() - can't find specified element\n");
    return;
  }
  // This is the raw kind number, the same one that elementExists compares with constants such as
  // kLayerSprite.
  setReal(result, e->type);
}

BUILTIN(F_LayerElementMove) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_element_move", "layer_element_move() - takes two parameters")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    console("layer_element_move() - room is invalid\n");
    return;
  }
  CRoomLayerElement* e = Layer_FindElement(room, RValue_ArgInt32(args, 0));
  if (!e) {
    console("layer_element_move() - can't find specified element\n");
    return;
  }
  // The target is taken by id only; a layer name is not accepted here, unlike in the built-ins
  // that use layerArg.
  CRoomLayer* target = Layer_Get(room, RValue_ArgInt32(args, 1));
  if (!target) {
    console("layer_element_move() - can't find target layer\n");
    return;
  }
  Layer_MoveElement(room, e, target);
}

// Turns an id into an instance, or null. Negative ids are refused before the lookup. The lookup
// returns a general object, so its kind is tested before the cast; an id that belongs to something
// else gives null.
CInstance* instanceById(int32_t id) {
  VXObjectBase* o = id < 0 ? nullptr : Instance_FindById(id);
  return o && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(o) : nullptr;
}

BUILTIN(F_LayerAddInstance) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_add_instance")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  // Covers a missing room too, so room may be dereferenced below. Here a missing layer is a script
  // error, where many of the other built-ins only write to the console.
  if (!layer) {
    Runtime_FatalError("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = RValue_ArgInt32(args, 1);
  // In the running room the id must belong to an existing instance. For another room the instance
  // need not exist yet, so the number is not checked there.
  if (room == CurrentRoom) {
    CInstance* inst = instanceById(id);
    if (!inst) {
      Runtime_FatalError("layer_add_instance() - could not find specified instance");
      return;
    }
    // Taken off its present layer first, so that the instance does not end up on two layers at
    // once.
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceTo(room, layer, inst);
    return;
  }
  // A room that is not running: an unbound element, bound when that room starts.
  if (CRoomLayerInstance* old = room->instanceElements.Find(id); old && old->layer)
    Layer_RemoveInstanceElementById(room, old->layer, id);
  // The element carries the instance id alone; nothing here sets its instance pointer.
  auto* e = new CRoomLayerInstance;
  e->instanceId = id;
  // The id is drawn from the shared counter by hand because the element goes in through
  // Layer_InsertElement. The create built-ins use Layer_AddElement, which returns the new id.
  e->id = LayerNextElementId++;
  Layer_InsertElement(room, layer, e, false);
}

BUILTIN(F_LayerHasInstance) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_has_instance")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) {
    console("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t which = RValue_ArgInt32(args, 1);
  // Numbers below 100000 are object indices and the rest are instance ids.
  if (which < 100000) {
    for (const CRoomLayerElement* e : layer->elements) {
      const auto* ie = Layer_As<CRoomLayerInstance>(e);
      CInstance* inst = ie ? ie->instance : nullptr;
      if (!inst) continue;
      // A descendant counts as well: asked for object 5, an instance of object 9 matches when 9
      // descends from 5. objectType may be null, hence the test before it is used.
      if (inst->objectIndex == which || (inst->objectType && inst->objectType->IsDescendantOf(which))) {
        setReal(result, 1);
        return;
      }
    }
    // No match leaves the result at -1, not 0.
    return;
  }
  CInstance* inst = instanceById(which);
  if (!inst) {
    console("layer_has_instance() - could not find specified instance\n");
    return;
  }
  // layerId means something only while the on-layer flag is set, so both are tested.
  if ((inst->flags & INST_ON_LAYER) && inst->layerId == layer->id) setReal(result, 1);
}

BUILTIN(F_LayerDestroyInstances) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_destroy_instances", "layer_destroy_instances() - takes one argument")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    console("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // The id is kept apart because the layer may be destroyed during the loop. Looking it up again
  // shows whether the pointer may still be used, without touching the layer.
  const int32_t layerId = layer->id;
  // Destroy events may change the list: take the next instance element afresh each time.
  for (size_t i = 0; Layer_Get(room, layerId) == layer && i < layer->elements.size();) {
    CRoomLayerElement* e = layer->elements[i];
    // Other kinds are stepped over and stay. With a background and then instances A and B, i moves
    // to 1, A and B are removed there in turn, and the background remains.
    if (e->type != kLayerInstance) {
      ++i;
      continue;
    }
    Layer_RemoveElementFromLayer(room, layer, e, true);
    // Tested before the list is touched again, since the removal may have taken the layer with it.
    if (Layer_Get(room, layerId) != layer) break;
    // i does not advance, because the next element has moved into the freed place. It is only
    // pulled back when the list has become shorter than i.
    i = std::min(i, layer->elements.size());
  }
}

BUILTIN(F_LayerInstanceGetInstance) {
  // A missing element answers -4, unlike the -1 of a wrong layer elsewhere; a wrong count gives -4
  // too.
  setReal(result, -4);
  if (!countIs(argc, 1, "layer_instance_get_instance")) return;
  // The id is read from the element and not from the instance, so an element that is not bound yet
  // answers as well.
  if (auto* e = elementArg<CRoomLayerInstance>(Layer_GetTargetRoom(), args, 0)) setReal(result, e->instanceId);
}

// Null for an element of another kind and also for an instance element that has no instance yet,
// so the two layer walks below skip both alike.
CInstance* bound(const CRoomLayerElement* e) {
  const auto* ie = Layer_As<CRoomLayerInstance>(e);
  return ie ? ie->instance : nullptr;
}

BUILTIN(F_InstanceDeactivateLayer) {
  setReal(result, 0);
  if (!countIs(argc, 1, "instance_deactivate_layer")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  for (CRoomLayerElement* e : layer->elements) {
    CInstance* inst = bound(e);
    if (!inst) continue;
    // Ends the walk instead of skipping: it counts on the active instances standing in front of
    // the deactivated ones in the layer's list.
    if (inst->flags & INST_DEACTIVATED) break;
    inst->SetDeactivated(true);
    // The flag changes at once; the instance is queued as well, for the pending activation pass.
    PendingActivationList.push_back(inst);
  }
}

BUILTIN(F_InstanceActivateLayer) {
  setReal(result, 0);
  if (!countIs(argc, 1, "instance_activate_layer")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  // Runs from the back, where the deactivated instances are expected, and ends at the first active
  // one. This mirrors the forward walk in instance_deactivate_layer, so the two depend on the same
  // order.
  for (size_t i = layer->elements.size(); i-- > 0;) {
    CInstance* inst = bound(layer->elements[i]);
    if (!inst) continue;
    if (!(inst->flags & INST_DEACTIVATED)) break;
    inst->SetDeactivated(false);
    PendingActivationList.push_back(inst);
  }
}

// ---- background elements ---------------------------------------------------------------------------

CLayerBackgroundData* backgroundArg(const RValue* args) {
  // The returned pointer is borrowed: the element keeps ownership of its data. An element without
  // data gives null and is treated like a missing one.
  auto* e = elementArg<CRoomLayerBackground>(Layer_GetTargetRoom(), args, 0);
  return e ? e->data.get() : nullptr;
}

// Builds a setter around stmt, which uses d, the background found by the macro. A missing element
// makes it do nothing, and the result is -1 either way.
#define BG_SET(fn, name, stmt)                                   \
  BUILTIN(fn) {                                                  \
    setReal(result, -1);                                         \
    if (!countIs(argc, 2, name)) return;                         \
    if (CLayerBackgroundData* d = backgroundArg(args)) { stmt; } \
  }
// Builds a getter with two fallbacks: -1 after a wrong count, and the row's own missing value when
// there is no such element. The order matters, since missing may be set only once the count is
// right.
#define BG_GET(fn, name, missing, expr)                                 \
  BUILTIN(fn) {                                                         \
    setReal(result, -1);                                                \
    if (!countIs(argc, 1, name)) return;                                \
    setReal(result, missing);                                           \
    if (const CLayerBackgroundData* d = backgroundArg(args)) setReal(result, expr); \
  }

// In the getter rows the third column is the answer for an element that does not exist. Thus a
// missing background reads as visible with scale 1 but with alpha 0 and sprite -1.
BG_SET(F_LayerBackgroundVisible, "layer_background_visible", d->visible = RValue_ArgBool(args, 1))
BG_SET(F_LayerBackgroundSprite, "layer_background_sprite", d->spriteIndex = RValue_ArgInt32(args, 1))
BG_SET(F_LayerBackgroundHTiled, "layer_background_htiled", d->hTiled = RValue_ArgBool(args, 1))
BG_SET(F_LayerBackgroundVTiled, "layer_background_vtiled", d->vTiled = RValue_ArgBool(args, 1))
BG_SET(F_LayerBackgroundXScale, "layer_background_xscale", d->xScale = RValue_ArgFloat(args, 1))
BG_SET(F_LayerBackgroundYScale, "layer_background_yscale", d->yScale = RValue_ArgFloat(args, 1))
BG_SET(F_LayerBackgroundStretch, "layer_background_stretch", d->stretch = RValue_ArgBool(args, 1))
BG_SET(F_LayerBackgroundBlend, "layer_background_blend", d->blend = static_cast<uint32_t>(RValue_ArgInt32(args, 1)))
BG_SET(F_LayerBackgroundAlpha, "layer_background_alpha", d->alpha = RValue_ArgFloat(args, 1))
BG_SET(F_LayerBackgroundIndex, "layer_background_index", d->imageIndex = RValue_ArgFloat(args, 1))
BG_SET(F_LayerBackgroundSpeed, "layer_background_speed", d->imageSpeed = RValue_ArgFloat(args, 1))

BG_GET(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1, d->visible ? 1 : 0)
BG_GET(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1, d->spriteIndex)
BG_GET(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", 0, d->hTiled ? 1 : 0)
BG_GET(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", 0, d->vTiled ? 1 : 0)
BG_GET(F_LayerBackgroundGetXScale, "layer_background_get_xscale", 1, d->xScale)
BG_GET(F_LayerBackgroundGetYScale, "layer_background_get_yscale", 1, d->yScale)
BG_GET(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0, d->stretch ? 1 : 0)
BG_GET(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0, signedBlend(d->blend))
BG_GET(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0, d->alpha)
BG_GET(F_LayerBackgroundGetIndex, "layer_background_get_index", -1, d->imageIndex)
BG_GET(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0, d->imageSpeed)

BUILTIN(F_LayerBackgroundCreate) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_background_create")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    Runtime_FatalError("layer_background_create() - could not find specified layer in current room");
    return;
  }
  // Made once its arguments are read (a wrong one raises an error): owned until the layer takes it.
  auto e = std::make_unique<CRoomLayerBackground>();
  auto d = std::make_unique<CLayerBackgroundData>();
  d->visible = true;
  // Reading this argument can raise an error, which is why the element and its data are still held
  // by owning pointers here.
  d->spriteIndex = RValue_ArgInt32(args, 1);
  // A script that reads this default blend back gets -1.
  d->blend = 0xFFFFFFFF;
  d->alpha = 1;
  d->imageSpeed = 1;
  e->data = std::move(d);
  // release() hands the element to the layer, and the id that comes back is the script's handle.
  // The last argument is true only when the layer belongs to the running room.
  setReal(result, Layer_AddElement(room, layer, e.release(), room == CurrentRoom));
}

BUILTIN(F_LayerBackgroundDestroy) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_background_destroy")) return;
  destroyElement(args);
}

BUILTIN(F_LayerBackgroundExists) {
  setReal(result, 0);
  if (!countIs(argc, 2, "layer_background_exists")) return;
  // The arguments are a layer and then an element id, whereas the getters take the element id
  // alone and search the room.
  elementExists(result, args, kLayerBackground);
}

BUILTIN(F_LayerBackgroundGetId) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_background_get_id")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  // Finds the background through the layer's own name: the element must be named like its layer. A
  // namesake of another kind leaves -1.
  if (CRoomLayerElement* e = Layer_FindElementByName(layer, layer->name.c_str()); e && e->type == kLayerBackground)
    setReal(result, e->id);
}

// ---- sprite elements -------------------------------------------------------------------------------

CRoomLayerSprite* spriteArg(const RValue* args) {
  return elementArg<CRoomLayerSprite>(Layer_GetTargetRoom(), args, 0);
}

// The same scheme as BG_SET, with s as the sprite element that stmt works on.
#define SP_SET(fn, name, stmt)                          \
  BUILTIN(fn) {                                         \
    setReal(result, -1);                                \
    if (!countIs(argc, 2, name)) return;                \
    if (CRoomLayerSprite* s = spriteArg(args)) { stmt; } \
  }
// The same two fallbacks as BG_GET: -1 for a wrong count, then the row's missing value.
#define SP_GET(fn, name, missing, expr)                               \
  BUILTIN(fn) {                                                       \
    setReal(result, -1);                                              \
    if (!countIs(argc, 1, name)) return;                              \
    setReal(result, missing);                                         \
    if (const CRoomLayerSprite* s = spriteArg(args)) setReal(result, expr); \
  }

// These rows write plain fields. The image index has a function of its own below, because setting
// it may also involve a sequence position.
SP_SET(F_LayerSpriteChange, "layer_sprite_change", s->spriteIndex = RValue_ArgInt32(args, 1))
SP_SET(F_LayerSpriteSpeed, "layer_sprite_speed", s->imageSpeed = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteXScale, "layer_sprite_xscale", s->xScale = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteYScale, "layer_sprite_yscale", s->yScale = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteAngle, "layer_sprite_angle", s->angle = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteBlend, "layer_sprite_blend", s->blend = static_cast<uint32_t>(RValue_ArgInt32(args, 1)))
SP_SET(F_LayerSpriteAlpha, "layer_sprite_alpha", s->alpha = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteX, "layer_sprite_x", s->x = RValue_ArgFloat(args, 1))
SP_SET(F_LayerSpriteY, "layer_sprite_y", s->y = RValue_ArgFloat(args, 1))

BUILTIN(F_LayerSpriteIndex) {
  // This setter answers 0 where the others answer -1.
  setReal(result, 0);
  if (!countIs(argc, 2, "layer_sprite_index")) return;
  // Goes through SetImageIndex, defined near the end, and not straight to the field, so that the
  // sequence hook gets its chance to translate the frame.
  if (CRoomLayerSprite* s = spriteArg(args)) s->SetImageIndex(RValue_ArgFloat(args, 1));
}

// layer_sprite_get_index reads the stored imageIndex. When the sequence hook has translated the
// frame, that can differ from the number the script set.
SP_GET(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1, s->spriteIndex)
SP_GET(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1, s->imageIndex)
SP_GET(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0, s->imageSpeed)
SP_GET(F_LayerSpriteGetXScale, "layer_sprite_get_xscale", 1, s->xScale)
SP_GET(F_LayerSpriteGetYScale, "layer_sprite_get_yscale", 1, s->yScale)
SP_GET(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0, s->angle)
SP_GET(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0, signedBlend(s->blend))
SP_GET(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0, s->alpha)
SP_GET(F_LayerSpriteGetX, "layer_sprite_get_x", 0, s->x)
SP_GET(F_LayerSpriteGetY, "layer_sprite_get_y", 0, s->y)

BUILTIN(F_LayerSpriteCreate) {
  setReal(result, -1);
  if (!countIs(argc, 4, "layer_sprite_create")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) {
    Runtime_FatalError("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  // Created only after the layer is found, and owned here while the arguments are read; fields not
  // assigned below keep their constructor values.
  auto e = std::make_unique<CRoomLayerSprite>();
  e->x = RValue_ArgFloat(args, 1);
  e->y = RValue_ArgFloat(args, 2);
  e->spriteIndex = RValue_ArgInt32(args, 3);
  setReal(result, Layer_AddElement(room, layer, e.release(), room == CurrentRoom));
}

BUILTIN(F_LayerSpriteDestroy) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_sprite_destroy")) return;
  destroyElement(args);
}

BUILTIN(F_LayerSpriteExists) {
  setReal(result, 0);
  if (!countIs(argc, 2, "layer_sprite_exists")) return;
  elementExists(result, args, kLayerSprite);
}

BUILTIN(F_LayerSpriteGetId) {
  setReal(result, -1);
  if (!countIs(argc, 2, "layer_sprite_get_id")) return;
  CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0);
  if (!layer) return;
  std::string name = RValue_ArgString(args, 1);
  // The name has to lead to a sprite element. If the element found under it is of another kind,
  // the result stays -1.
  if (CRoomLayerElement* e = Layer_FindElementByName(layer, name.c_str()); e && e->type == kLayerSprite)
    setReal(result, e->id);
}

// ---- legacy tile elements ----------------------------------------------------------------------------

CRoomLayerTile* tileArg(const RValue* args) {
  return elementArg<CRoomLayerTile>(Layer_GetTargetRoom(), args, 0);
}

// Tile setters and getters name themselves in double quotes in their count message.
#define TILE_SET(fn, name, stmt)                                                  \
  BUILTIN(fn) {                                                                   \
    setReal(result, -1);                                                          \
    if (!countIs(argc, 2, name, "\"" name "\"() - wrong number of arguments")) return; \
    if (CRoomLayerTile* t = tileArg(args)) { stmt; }                              \
  }
// The message is joined from adjacent string literals, so name must be a literal and not a
// variable. For the first getter it reads "layer_tile_get_x"() - wrong number of arguments, quotes
// included.
#define TILE_GET(fn, name, missing, expr)                                         \
  BUILTIN(fn) {                                                                   \
    setReal(result, -1);                                                          \
    if (!countIs(argc, 1, name, "\"" name "\"() - wrong number of arguments")) return; \
    setReal(result, missing);                                                     \
    if (const CRoomLayerTile* t = tileArg(args)) setReal(result, expr);           \
  }

// Tile blend is read as a float and truncated, where sprites and backgrounds read an integer. A
// float has 24 significant bits: 16777215 arrives exactly, but 16777217 becomes 16777216, and
// 4294967295 saturates at 2147483647. Visibility is a float as well, and a number other than 0,
// such as 0.3, means visible.
TILE_SET(F_LayerTileX, "layer_tile_x", t->x = RValue_ArgFloat(args, 1))
TILE_SET(F_LayerTileY, "layer_tile_y", t->y = RValue_ArgFloat(args, 1))
TILE_SET(F_LayerTileXScale, "layer_tile_xscale", t->xScale = RValue_ArgFloat(args, 1))
TILE_SET(F_LayerTileYScale, "layer_tile_yscale", t->yScale = RValue_ArgFloat(args, 1))
TILE_SET(F_LayerTileBlend, "layer_tile_blend", t->blend = static_cast<uint32_t>(truncInt32(RValue_ArgFloat(args, 1))))
TILE_SET(F_LayerTileAlpha, "layer_tile_alpha", t->alpha = RValue_ArgFloat(args, 1))
TILE_SET(F_LayerTileVisible, "layer_tile_visible", t->visible = RValue_ArgFloat(args, 1) != 0)
TILE_SET(F_LayerTileChange, "layer_tile_change", t->spriteIndex = RValue_ArgInt32(args, 1))

TILE_GET(F_LayerTileGetX, "layer_tile_get_x", 0, t->x)
TILE_GET(F_LayerTileGetY, "layer_tile_get_y", 0, t->y)
TILE_GET(F_LayerTileGetXScale, "layer_tile_get_xscale", 1, t->xScale)
TILE_GET(F_LayerTileGetYScale, "layer_tile_get_yscale", 1, t->yScale)
TILE_GET(F_LayerTileGetBlend, "layer_tile_get_blend", 0, signedBlend(t->blend))
TILE_GET(F_LayerTileGetAlpha, "layer_tile_get_alpha", 0, t->alpha)
TILE_GET(F_LayerTileGetVisible, "layer_tile_get_visible", 0, t->visible ? 1 : 0)
TILE_GET(F_LayerTileGetSprite, "layer_tile_get_sprite", -1, t->spriteIndex)

BUILTIN(F_LayerTileCreate) {
  setReal(result, -1);
  if (!countIs(argc, 8, "layer_tile_create")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  // A missing layer is a console line and a -1 here, while the sprite and background versions
  // raise a script error.
  if (!layer) {
    console("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  auto e = std::make_unique<CRoomLayerTile>();
  e->x = RValue_ArgFloat(args, 1);
  e->y = RValue_ArgFloat(args, 2);
  e->spriteIndex = RValue_ArgInt32(args, 3);
  // These four are the source rectangle as left, top, width and height, not as two corners;
  // layer_tile_region writes the same fields.
  e->sourceLeft = RValue_ArgInt32(args, 4);
  e->sourceTop = RValue_ArgInt32(args, 5);
  e->width = RValue_ArgInt32(args, 6);
  e->height = RValue_ArgInt32(args, 7);
  e->visible = true;
  setReal(result, Layer_AddElement(room, layer, e.release(), room == CurrentRoom));
}

BUILTIN(F_LayerTileDestroy) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_tile_destroy")) return;
  destroyElement(args);
}

BUILTIN(F_LayerTileExists) {
  setReal(result, 0);
  // Two forms exist: with a layer and an element id the kind is checked by elementExists, with an
  // element id alone the whole room is searched.
  if (argc != 1 && argc != 2) {
    Runtime_FatalError("layer_tile_exists() - takes one or two parameters");
    return;
  }
  if (argc == 2) {
    elementExists(result, args, kLayerTile);
    return;
  }
  // Here a found id is enough; the kind of the element is not looked at.
  if (Layer_FindElement(Layer_GetTargetRoom(), RValue_ArgInt32(args, 0))) setReal(result, 1);
}

BUILTIN(F_LayerTileRegion) {
  setReal(result, -1);
  if (!countIs(argc, 5, "layer_tile_region")) return;
  if (CRoomLayerTile* t = tileArg(args)) {
    // The values are stored as given, without a check against the sprite's size.
    t->sourceLeft = RValue_ArgInt32(args, 1);
    t->sourceTop = RValue_ArgInt32(args, 2);
    t->width = RValue_ArgInt32(args, 3);
    t->height = RValue_ArgInt32(args, 4);
  }
}

BUILTIN(F_LayerTileGetRegion) {
  setReal(result, -1);
  if (!countIs(argc, 1, "layer_tile_get_region")) return;
  // A missing tile leaves the number -1 and not an array, so a script has to test the result
  // before indexing it. The casts are needed because an int32 in a braced list of doubles would be
  // a narrowing conversion, which does not compile.
  if (const CRoomLayerTile* t = tileArg(args))
    realArray(result, {double(t->sourceLeft), double(t->sourceTop), double(t->width), double(t->height)});
}

// One entry for the function table. argc is only passed on at registration; the built-ins test the
// count they receive themselves, and layer_create and layer_tile_exists accept 1 although their
// rows say 2.
struct Row {
  const char* name;
  BuiltinFunction fn;
  int32_t argc;
};
// The built-ins are local to this source, so this table is their only way out: one that is not
// listed cannot be reached by a script. Two names may share a function, as layer_background_sprite
// and layer_background_change do.
const Row kRows[] = {
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_vspeed", F_LayerVSpeed, 2},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_hspeed", F_LayerHSpeed, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},

    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},
    {"layer_background_htiled", F_LayerBackgroundHTiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVTiled, 2},
    {"layer_background_xscale", F_LayerBackgroundXScale, 2},
    {"layer_background_yscale", F_LayerBackgroundYScale, 2},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXScale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYScale, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},

    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXScale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYScale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},

    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_xscale", F_LayerTileXScale, 2},
    {"layer_tile_yscale", F_LayerTileYScale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},

};

}  // namespace

// Optional hook that translates a frame for sprites driven by a sequence. It is null until
// something installs it. A true result means it has filled both the image index and the frame
// position.
bool (*Layer_SpriteSequenceFrame)(int32_t sprite, float frame, float* imageIndex, float* framePos) = nullptr;

// Offers the frame to the hook with the element's own fields as outputs, and stops when the hook
// accepts it. Otherwise the number is stored unchanged: without a hook, frame 2.5 gives an
// imageIndex of 2.5, not wrapped or rounded, and sequenceFramePos keeps its old value.
void CRoomLayerSprite::SetImageIndex(float frame) {
  if (Layer_SpriteSequenceFrame && Layer_SpriteSequenceFrame(spriteIndex, frame, &imageIndex, &sequenceFramePos))
    return;
  imageIndex = frame;
}

// Adds the rows in table order. Nothing here guards against a second call, which would hand every
// name to the function table again.
void Layer_RegisterBuiltins() {
  for (const Row& r : kRows) FunctionTable_Add(r.name, r.fn, r.argc);
}

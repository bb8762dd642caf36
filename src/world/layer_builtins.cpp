// The layer built-ins: layers, background, sprite and tile elements.
#include <cmath>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

// A layer argument: a name (ignoring case) or an id, in the target room.
CRoomLayer* layerArg(CGameRoom* room, const RValue* args, int i) {
  if (!room) return nullptr;
  if ((args[i].kind & KIND_MASK) == VALUE_STRING) return Layer_FindByName(room, RValue_StringText(&args[i]));
  return Layer_Get(room, RValue_ArgInt32(args, i));
}

template <float CRoomLayer::*Field>
void setLayerField(RValue& result, int argc, RValue* args, const char* message) {
  setReal(result, -1);
  if (argc != 2) {
    Runtime_FatalError("%s", message);
    return;
  }
  if (CRoomLayer* layer = layerArg(Layer_GetTargetRoom(), args, 0)) layer->*Field = RValue_ArgFloat(args, 1);
}

BUILTIN(F_LayerX) {
  setLayerField<&CRoomLayer::xOffset>(result, argc, args, "layer_x() - wrong number of arguments");
}
BUILTIN(F_LayerY) {
  setLayerField<&CRoomLayer::yOffset>(result, argc, args, "layer_y() - wrong number of arguments");
}
BUILTIN(F_LayerVSpeed) {
  setLayerField<&CRoomLayer::vSpeed>(result, argc, args, "layer_vspeed() - wrong number of arguments");
}

BUILTIN(F_SequenceInstanceExists) {
  RValue_Release(&result);
  result = RValue_Bool(false);
  if (argc != 1) {
    Runtime_FatalError("sequence_instance_exists() - wrong number of arguments");
    return;
  }
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t sequence = RValue_ArgInt32(args, 0);
  for (int32_t id : room->sequenceElements) {
    auto* e = Layer_As<CRoomLayerSequence>(room->layerElements.Find(id));
    if (e && e->sequenceIndex == sequence) {
      result = RValue_Bool(true);
      return;
    }
  }
}

}  // namespace

void Layer_RegisterBuiltins() {
  FunctionTable_Add("layer_x", F_LayerX, 2);
  FunctionTable_Add("layer_y", F_LayerY, 2);
  FunctionTable_Add("layer_vspeed", F_LayerVSpeed, 2);
  FunctionTable_Add("sequence_instance_exists", F_SequenceInstanceExists, 1);
}

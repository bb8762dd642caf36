// Script view of curves, channels and points, and the animcurve_* built-ins.
#include <string>
#include <unordered_set>

#include "core/array.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "timeline/anim_curve.h"

namespace {

// In a getter args[0] carries the array index. In a setter args[0] is the new value and args[1]
// the index, which is why setters hand args + 1 to SeqProperty_RefuseIndex.
#define MEMBER(name) void name(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

// The cast is right only if Kind is the tag of T, so keep the pairs as the three helpers below
// have them. Null or an object of another kind gives null.
template <typename T, int32_t Kind>
T* as(VXObjectBase* o) {
  return o && o->objectKind == Kind ? static_cast<T*>(o) : nullptr;
}
template <typename T, int32_t Kind>
T* asValue(const RValue& v) {
  return v.Kind() == VALUE_OBJECT ? as<T, Kind>(v.obj) : nullptr;
}
CAnimCurve* curveOf(VXObjectBase* o) { return as<CAnimCurve, OBJECT_KIND_ANIMCURVE>(o); }
CAnimCurveChannel* channelOf(VXObjectBase* o) { return as<CAnimCurveChannel, OBJECT_KIND_ANIMCURVE_CHANNEL>(o); }
CCurvePoint* pointOf(VXObjectBase* o) { return as<CCurvePoint, OBJECT_KIND_CURVE_POINT>(o); }

int32_t setterIndex(const RValue* args) {
  return static_cast<int32_t>(RValue_ToInt64(&args[1]));
}

// An array property read: a new array of the elements, or one element by index.
template <typename T>
void readArray(RValue& result, const std::vector<T*>& items, const RValue* args) {
  const int32_t index = SeqProperty_Index(args);
  const auto count = static_cast<int32_t>(items.size());
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index >= count)
      return Runtime_FatalError("Trying to access entry %d in an array with %d elements", index, count);
    result = RValue_Object(items[index]);
    return;
  }
  // The array is new at each read but holds the same objects. Changing a point in it changes the
  // channel's point, while adding an entry has no effect until the array is assigned back.
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, count);
  for (int32_t i = 0; i < count; ++i) {
    a->elements[i] = RValue_Object(items[i]);
    GC_WriteBarrier(a, items[i]);
  }
  RValue_InitArray(&result, a);
}

// The collection rule: the whole array or nothing; every entry checked before anything changes.
template <typename T, int32_t Kind>
bool takeArray(const RValue* args, const char* property, const char* notOne, std::vector<T*>* out) {
  if (setterIndex(args) != ARRAY_INDEX_NONE) {
    Runtime_FatalError("Can't currently set an individual element of the %s property", property);
    return false;
  }
  const RValue& v = args[0];
  // A value that is not an array is dropped without a message and the property keeps its list. An
  // empty array passes and empties the list.
  if (v.Kind() != VALUE_ARRAY || !v.arr) return false;
  if (v.arr->length > 0 && !v.arr->elements) {
    Runtime_FatalError("Invalid array passed to %s property", property);
    return false;
  }
  out->clear();
  for (int32_t i = 0; i < v.arr->length; ++i) {
    T* item = asValue<T, Kind>(v.arr->elements[i]);
    if (!item) {
      // notOne serves as the format string, so it must hold exactly one %d for the entry.
      Runtime_FatalError(notOne, i);
      return false;
    }
    out->push_back(item);
  }
  // One object twice would be freed twice with the collector off.
  std::unordered_set<T*> seen;
  // For the entries a, b, a the insert fails at position 2, which is the one reported.
  for (size_t i = 0; i < out->size(); ++i)
    if (!seen.insert((*out)[i]).second) {
      Runtime_FatalError("Entry %d in array passed to %s property is already in the array", static_cast<int32_t>(i),
                         property);
      return false;
    }
  return true;
}

MEMBER(curveName) {
  (void)argc;
  if (SeqProperty_RefuseIndex(args)) return;
  if (CAnimCurve* c = curveOf(self)) RValue_InitCString(&result, c->name.c_str());
}
MEMBER(setCurveName) {
  (void)argc;
  (void)result;
  CAnimCurve* c = curveOf(self);
  if (!c || setterIndex(args) != ARRAY_INDEX_NONE) return (void)SeqProperty_RefuseIndex(args + 1);
  c->name = RValue_ArgString(args, 0);
  c->IsChangedSince(c->changeStamp);
  c->MarkChanged();
}
MEMBER(curveChannels) {
  (void)argc;
  if (CAnimCurve* c = curveOf(self)) readArray(result, c->channels, args);
}
MEMBER(setCurveChannels) {
  (void)argc;
  (void)result;
  CAnimCurve* c = curveOf(self);
  std::vector<CAnimCurveChannel*> channels;
  if (!c || !takeArray<CAnimCurveChannel, OBJECT_KIND_ANIMCURVE_CHANNEL>(
                args, "channels", "Entry %d in array passed to channels property is not an animation curve channel",
                &channels))
    return;
  c->SetChannels(std::move(channels));
  c->IsChangedSince(c->changeStamp);
  c->MarkChanged();
}

MEMBER(channelName) {
  (void)argc;
  if (SeqProperty_RefuseIndex(args)) return;
  if (CAnimCurveChannel* c = channelOf(self)) RValue_InitCString(&result, c->name.c_str());
}
MEMBER(setChannelName) {
  (void)argc;
  (void)result;
  CAnimCurveChannel* c = channelOf(self);
  if (!c || SeqProperty_RefuseIndex(args + 1)) return;
  c->name = RValue_ArgString(args, 0);
  // Must come before MarkChanged, as the samples are kept here. If the channel has stamp 5, a
  // point has 8 and MarkChanged gives the channel 9, the point would no longer read as newer than
  // the channel, and samples made before its change would stay in use.
  if (c->NeedsResample()) c->Resample();
  c->MarkChanged();
}
template <int32_t CAnimCurveChannel::*Field>
MEMBER(channelInt) {
  (void)argc;
  if (SeqProperty_RefuseIndex(args)) return;
  if (CAnimCurveChannel* c = channelOf(self)) result = RValue_Real((c->*Field));
}
template <int32_t CAnimCurveChannel::*Field>
MEMBER(setChannelInt) {
  (void)argc;
  (void)result;
  CAnimCurveChannel* c = channelOf(self);
  if (!c || SeqProperty_RefuseIndex(args + 1)) return;
  c->*Field = RValue_ToInt32(&args[0]);
  // Runs for both fields and has an upper limit only: 5000 becomes 1024, while 0 or a negative
  // count stays and makes the curved types store just their last point.
  c->iterations = AnimCurve_BoundIterations(c->iterations);
  // NeedsResample looks at the stamps of the points and would miss a new type or count; empty
  // samples force the work.
  c->ClearSamples();
  c->MarkChanged();
}
MEMBER(channelPoints) {
  (void)argc;
  if (CAnimCurveChannel* c = channelOf(self)) readArray(result, c->points, args);
}
MEMBER(setChannelPoints) {
  (void)argc;
  (void)result;
  CAnimCurveChannel* c = channelOf(self);
  std::vector<CCurvePoint*> points;
  if (!c || !takeArray<CCurvePoint, OBJECT_KIND_CURVE_POINT>(
                args, "points", "Entry %d in array passed to points property is not a point", &points))
    return;
  c->SetPoints(std::move(points));
  // The new points may carry stamps older than the channel's, which NeedsResample would take for
  // unchanged.
  c->ClearSamples();
  c->MarkChanged();
}

template <float CCurvePoint::*Field>
MEMBER(pointFloat) {
  (void)argc;
  if (SeqProperty_RefuseIndex(args)) return;
  if (CCurvePoint* p = pointOf(self)) result = RValue_Real(p->*Field);
}
template <float CCurvePoint::*Field>
MEMBER(setPointFloat) {
  (void)argc;
  (void)result;
  CCurvePoint* p = pointOf(self);
  if (!p || SeqProperty_RefuseIndex(args + 1)) return;
  p->*Field = static_cast<float>(RValue_ToReal(&args[0]));
  // A point has no link to the channels that hold it. They notice the new stamp themselves at
  // their next NeedsResample, so samples need no clearing here.
  p->MarkChanged();
}

const SeqProperty kCurveProps[] = {{"name", curveName, setCurveName}, {"channels", curveChannels, setCurveChannels}};
const SeqProperty kChannelProps[] = {
    {"name", channelName, setChannelName},
    {"type", channelInt<&CAnimCurveChannel::type>, setChannelInt<&CAnimCurveChannel::type>},
    {"iterations", channelInt<&CAnimCurveChannel::iterations>, setChannelInt<&CAnimCurveChannel::iterations>},
    {"points", channelPoints, setChannelPoints}};
// The handles have no row, so a point made by animcurve_point_new starts with zero handles and
// these properties cannot change them. A Bezier segment between two such points has its control
// points on its ends and runs straight.
const SeqProperty kPointProps[] = {
    {"posx", pointFloat<&CCurvePoint::posx>, setPointFloat<&CCurvePoint::posx>},
    {"value", pointFloat<&CCurvePoint::value>, setPointFloat<&CCurvePoint::value>}};

// The closing number of each class is the row count of its property table and has to change with
// it.
SeqClass g_curveClass{"AnimationCurve", "AnimationCurvePrototype", kCurveProps, 2};
SeqClass g_channelClass{"AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelProps, 4};
SeqClass g_pointClass{"CurvePoint", "CurvePointPrototype", kPointProps, 2};

// ---- built-ins ----

#define BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// A curve argument: a curve struct or an index into the table. isStruct tells the two apart.
CAnimCurve* curveArg(const RValue* args, bool* isStruct) {
  *isStruct = args[0].Kind() == VALUE_OBJECT;
  // Null with isStruct set means a struct that is not a curve; null without it means an index that
  // has no curve.
  if (*isStruct) return asValue<CAnimCurve, OBJECT_KIND_ANIMCURVE>(args[0]);
  return AnimCurve_Get(RValue_ArgInt32(args, 0));
}

BUILTIN(F_AnimcurveCreate) {
  (void)argc;
  (void)args;
  // Set first, so that every error return below leaves a defined result; most of the built-ins
  // here do the same.
  result = RValue_Real(-1);
  CAnimCurve* c = AnimCurve_New();
  if (!c) return Runtime_FatalError("animcurve_create() - could not create new curve");
  result = RValue_Object(c);
}

BUILTIN(F_AnimcurveDestroy) {
  result = RValue_Real(-1);
  if (argc != 1) return Runtime_FatalError("animcurve_destroy() - requires a curve ID or object");
  bool isStruct = false;
  CAnimCurve* c = curveArg(args, &isStruct);
  if (!c) return Runtime_FatalError("animcurve_destroy() - specified curve not valid");
  // The flag is set by AnimCurve_Load and stops the removal whether the curve was given as an
  // index or as a struct.
  if (c->fromDataFile) return Runtime_FatalError("animcurve_destroy() - can't delete a curve created in the IDE");
  AnimCurve_Remove(c);
}

BUILTIN(F_AnimcurveExists) {
  result = RValue_Real(-1);
  if (argc != 1) return Runtime_FatalError("animcurve_exists() - requires an animcurve ID or struct");
  bool isStruct = false;
  CAnimCurve* c = curveArg(args, &isStruct);
  // A curve struct can be alive and yet not in the table, for example after animcurve_destroy, and
  // then gives 0. A struct of another kind also gives 0 rather than an error.
  result = RValue_Real(isStruct ? (AnimCurve_IsInTable(c) ? 1 : 0) : (c ? 1 : 0));
}

BUILTIN(F_AnimcurveGet) {
  result = RValue_Real(-1);
  if (argc != 1) return Runtime_FatalError("animcurve_get() - requires a curve ID");
  bool isStruct = false;
  CAnimCurve* c = curveArg(args, &isStruct);
  if (!c) return Runtime_FatalError("animcurve_get() - specified curve not valid");
  result = RValue_Object(c);
}

BUILTIN(F_AnimcurveGetChannel) {
  result = RValue_Real(-1);
  if (argc != 2) return Runtime_FatalError("animcurve_get_channel() - wrong number of arguments");
  bool isStruct = false;
  CAnimCurve* c = curveArg(args, &isStruct);
  // A wrong struct is an error, while an index without a curve falls through to the next test and
  // returns -1 quietly.
  if (isStruct && !c)
    return Runtime_FatalError(
        "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
  if (!c) return;
  if (args[1].Kind() == VALUE_STRING) {
    const char* name = RValue_ArgString(args, 1);
    // The first channel of that name wins; without a match the result stays -1.
    for (CAnimCurveChannel* ch : c->channels)
      if (ch && ch->name == name) {
        result = RValue_Object(ch);
        return;
      }
    return;
  }
  const int32_t index = RValue_ArgInt32(args, 1);
  if (index < 0 || index >= static_cast<int32_t>(c->channels.size()))
    return Runtime_FatalError("animcurve_get_channel() - specified channel index out of range");
  if (!c->channels[index]) return Runtime_FatalError("animcurve_get_channel() - specified channel is invalid");
  result = RValue_Object(c->channels[index]);
}

BUILTIN(F_AnimcurveGetChannelIndex) {
  result = RValue_Real(-1);
  if (argc != 2) return Runtime_FatalError("animcurve_get_channel_index() - wrong number of arguments");
  bool isStruct = false;
  CAnimCurve* c = curveArg(args, &isStruct);
  if (!c) return Runtime_FatalError("animcurve_get() - specified curve not valid");
  if (args[1].Kind() != VALUE_STRING)
    return Runtime_FatalError("animcurve_get_channel() - second parameter must be channel name");
  const char* name = RValue_ArgString(args, 1);
  // The position found can be passed to animcurve_get_channel as its channel index. With no match
  // the result stays -1.
  for (size_t i = 0; i < c->channels.size(); ++i)
    if (c->channels[i] && c->channels[i]->name == name) {
      result = RValue_Real(static_cast<double>(i));
      return;
    }
}

BUILTIN(F_AnimcurveChannelNew) {
  (void)argc;
  (void)args;
  // Unlike a curve from AnimCurve_New, the channel is neither pinned nor put in a table. It starts
  // linear, with 16 iterations and no points, and evaluates to 0 until it gets some.
  auto* ch = new CAnimCurveChannel;
  AnimCurveChannel_InitScript(ch);
  result = RValue_Object(ch);
}

BUILTIN(F_AnimcurvePointNew) {
  (void)argc;
  (void)args;
  auto* p = new CCurvePoint;
  CurvePoint_InitScript(p);
  result = RValue_Object(p);
}

BUILTIN(F_AnimcurveChannelEvaluate) {
  result = RValue_Real(0);
  if (argc != 2) return Runtime_FatalError("animcurvechannel_evaluate() - wrong number of arguments");
  CAnimCurveChannel* ch = asValue<CAnimCurveChannel, OBJECT_KIND_ANIMCURVE_CHANNEL>(args[0]);
  if (!ch) return Runtime_FatalError("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  // Evaluate clamps x to the range 0 to 1, so 1.5 reads the same value as 1. The call may resample
  // the channel first, which makes the first evaluation after a change the costly one.
  result = RValue_Real(ch->Evaluate(static_cast<float>(RValue_ArgReal(args, 1))));
}

}  // namespace

// The constructors do not do this step, so code that creates one of these objects with new has to
// call the matching function, as AnimCurve_New and the reader do.
void AnimCurve_InitScript(CAnimCurve* curve) { SeqClass_Init(curve, g_curveClass); }
void AnimCurveChannel_InitScript(CAnimCurveChannel* channel) { SeqClass_Init(channel, g_channelClass); }
void CurvePoint_InitScript(CCurvePoint* point) { SeqClass_Init(point, g_pointClass); }

void AnimCurve_ForgetPrototypes() {
  // The count passed below must match this list, so a further script class needs both changed.
  SeqClass* classes[] = {&g_curveClass, &g_channelClass, &g_pointClass};
  SeqClass_ForgetPrototypes(classes, 3);
}

void AnimCurve_ProvideBuiltins() {
  // The first argument is the name scripts call, and the function must have the parameter list
  // that BUILTIN spells out.
  Builtin_Provide("animcurve_create", F_AnimcurveCreate);
  Builtin_Provide("animcurve_destroy", F_AnimcurveDestroy);
  Builtin_Provide("animcurve_exists", F_AnimcurveExists);
  Builtin_Provide("animcurve_get", F_AnimcurveGet);
  Builtin_Provide("animcurve_get_channel", F_AnimcurveGetChannel);
  Builtin_Provide("animcurve_get_channel_index", F_AnimcurveGetChannelIndex);
  Builtin_Provide("animcurve_channel_new", F_AnimcurveChannelNew);
  Builtin_Provide("animcurve_point_new", F_AnimcurvePointNew);
  Builtin_Provide("animcurve_channel_evaluate", F_AnimcurveChannelEvaluate);
}

#include "runner/game_builtins_vars.h"

#include <cmath>
#include <cstring>

#include <unistd.h>

#include <ctime>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/error_display.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "platform/save_area.h"
#include "runner/frame_loop.h"
#include "runner/frame_step.h"
#include "runner/game_setup.h"
#include "runner/runner_state.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_date_time.h"
#include "world/skeleton_hooks.h"
#include "world/bbox.h"
#include "world/collision.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

int32_t FontTexturePageSize = 1024;

namespace {

using Num = double;

CInstance* I(VXObjectBase* self) {
  return static_cast<CInstance*>(self);
}
Num N(const RValue* v) {
  return BuiltinVar_Number(v);
}
float F(const RValue* v) {
  return static_cast<float>(BuiltinVar_Number(v));
}
bool real(RValue* out, double v) {
  BuiltinVar_SetReal(out, v);
  return true;
}

#define GET(name) bool name(VXObjectBase* self, int32_t index, RValue* out)
#define SET(name) bool name(VXObjectBase* self, int32_t index, const RValue* v)

// ---- instance position, motion and state ------------------------------------------------------
GET(getX) {
  return real(out, I(self)->x);
}
SET(setX) {
  I(self)->SetPosition(F(v), I(self)->y);
  return true;
}
GET(getY) {
  return real(out, I(self)->y);
}
SET(setY) {
  I(self)->SetPosition(I(self)->x, F(v));
  return true;
}

// Field: a float member, or a motion field (world/motion_fields.h) that reads and writes as one.
template <auto Field>
GET(getFloat) {
  return real(out, I(self)->*Field);
}
template <auto Field>
SET(setFloat) {
  I(self)->*Field = F(v);
  return true;
}

GET(getHSpeed) {
  return real(out, I(self)->hspeed);
}
SET(setHSpeed) {
  I(self)->SetHSpeed(F(v));
  return true;
}
GET(getVSpeed) {
  return real(out, I(self)->vspeed);
}
SET(setVSpeed) {
  I(self)->SetVSpeed(F(v));
  return true;
}
GET(getDirection) {
  return real(out, I(self)->direction);
}
SET(setDirection) {
  I(self)->SetDirection(F(v));
  return true;
}
GET(getSpeed) {
  return real(out, I(self)->speed);
}
SET(setSpeed) {
  I(self)->SetSpeed(F(v));
  return true;
}

template <uint32_t Bit>
GET(getFlag) {
  return real(out, (I(self)->flags & Bit) ? 1 : 0);
}

GET(getObjectIndex) {
  return real(out, I(self)->objectIndex);
}
GET(getId) {
  // A plain struct read through the table's direct getter call has no id.
  if (!self || self->objectKind != OBJECT_KIND_INSTANCE) return real(out, -1);
  return real(out, I(self)->id);
}
GET(getAlarm) {
  return real(out, I(self)->GetAlarm(BuiltinVar_Slot(index, 12)));
}
SET(setAlarm) {
  const double f = std::floor(static_cast<double>(F(v)));
  I(self)->SetAlarm(BuiltinVar_Slot(index, 12), BuiltinVar_Truncate(f));
  return true;
}
SET(setSolid) {
  CInstance* inst = I(self);
  if (BuiltinVar_FlagB(N(v))) {
    inst->flags |= INST_SOLID | INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
    return true;
  }
  inst->flags &= ~INST_SOLID;
  const CObjectType* t = inst->objectType;
  if (!CollisionTree_AllInstancesKept && !(t && (t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE))))
    RTree_RemoveInstance(inst);
  return true;
}
template <uint32_t Bit>
SET(setFlagB) {
  if (BuiltinVar_FlagB(N(v)))
    I(self)->flags |= Bit;
  else
    I(self)->flags &= ~Bit;
  return true;
}
template <uint32_t Bit>
SET(setFlagA) {
  if (BuiltinVar_FlagA(N(v)))
    I(self)->flags |= Bit;
  else
    I(self)->flags &= ~Bit;
  return true;
}
GET(getDepth) {
  return real(out, I(self)->depth);
}
SET(setDepth) {
  const float d = F(v);
  if (d == I(self)->depth) return true;
  I(self)->depth = d;
  PendingDepthList_AddUnique(I(self));
  return true;
}
template <int Side>
GET(getBox) {
  CInstance* inst = I(self);
  Instance_EnsureBox(inst, true);
  const int32_t sides[4] = {inst->bboxLeft, inst->bboxRight, inst->bboxTop, inst->bboxBottom};
  return real(out, sides[Side]);
}
GET(getLayer) {
  CInstance* inst = I(self);
  if ((inst->flags & INST_ON_LAYER) && CurrentRoom)
    if (CRoomLayer* l = Layer_Get(CurrentRoom, inst->layerId); l && !l->dynamic) return real(out, l->id);
  return real(out, -1);
}
SET(setLayer) {
  CInstance* inst = I(self);
  if (CurrentRoom) Layer_RemoveInstance(CurrentRoom, inst);
  inst->layerId = BuiltinVar_Truncate(N(v));
  if (CurrentRoom)
    if (CRoomLayer* l = Layer_Get(CurrentRoom, inst->layerId)) Layer_AddInstanceTo(CurrentRoom, l, inst);
  return true;
}

// ---- instance sprite and image ----------------------------------------------------------------
GET(getSpriteIndex) {
  return real(out, I(self)->spriteIndex);
}
SET(setSpriteIndex) {
  I(self)->SetSpriteIndex(RValue_ToInt32(v));
  return true;
}
GET(getImageIndex) {
  return real(out, I(self)->GetImageIndex());
}
SET(setImageIndex) {
  I(self)->SetImageIndex(F(v));
  if (SpriteSequence_Hooks.imageIndexWritten) SpriteSequence_Hooks.imageIndexWritten(I(self));
  return true;
}
GET(getImageSingle) {
  return real(out, I(self)->imageSpeed == 0 ? I(self)->GetImageIndex() : -1);
}
SET(setImageSingle) {
  const double n = N(v);
  if (n < 0) {
    I(self)->imageSpeed = 1;
  } else {
    I(self)->imageSpeed = 0;
    I(self)->imageIndex = static_cast<float>(n);
  }
  return true;
}
GET(getImageNumber) {
  return real(out, I(self)->GetImageNumber());
}
template <int What>
GET(getSpriteSize) {
  CollisionSpriteInfo s;
  CInstance* inst = I(self);
  if (!CollisionSprite_Get(inst->spriteIndex, &s)) return real(out, 0);
  const int32_t v[4] = {s.width, s.height, s.originX, s.originY};
  return real(out, static_cast<float>(v[What]) * (What % 2 == 0 ? inst->imageXScale : inst->imageYScale));
}
GET(getXScale) {
  return real(out, I(self)->imageXScale);
}
SET(setXScale) {
  I(self)->SetImageXScale(F(v));
  return true;
}
GET(getYScale) {
  return real(out, I(self)->imageYScale);
}
SET(setYScale) {
  I(self)->SetImageYScale(F(v));
  return true;
}
GET(getAngle) {
  return real(out, I(self)->imageAngle);
}
SET(setAngle) {
  I(self)->SetImageAngle(F(v));
  return true;
}
GET(getAlpha) {
  return real(out, I(self)->imageAlpha);
}
SET(setAlpha) {
  I(self)->imageAlpha = F(v);
  I(self)->UpdatePlainDrawFlag();
  return true;
}
GET(getBlend) {
  return real(out, I(self)->imageBlend);
}
SET(setBlend) {
  I(self)->imageBlend = RValue_ArgUInt32(v, 0);
  I(self)->UpdatePlainDrawFlag();
  return true;
}
GET(getMask) {
  return real(out, I(self)->maskIndex);
}
SET(setMask) {
  I(self)->SetMaskIndex(BuiltinVar_NearestIntOfFloat(N(v)));
  return true;
}
GET(getSequenceInstance) {
  VXObjectBase* s = I(self)->creatorSequence;
  *out = s ? RValue_Object(s) : RValue_Undefined();
  return true;
}

// ---- instance path and timeline ----------------------------------------------------------------
template <typename T, T CInstancePathTimeline::*Field, int Missing>
GET(getPath) {
  const CInstancePathTimeline* pt = I(self)->pathTimeline;
  return real(out, pt ? static_cast<double>(pt->*Field) : Missing);
}
template <void (*Setter)(CInstance*, float)>
SET(setPathFloat) {
  Setter(I(self), F(v));
  return true;
}
SET(setPathEndAction) {
  Instance_SetPathEndAction(I(self), BuiltinVar_NearestIntOfFloat(N(v)));
  return true;
}
SET(setTimelineIndex) {
  I(self)->SetTimelineIndex(BuiltinVar_NearestIntOfFloat(N(v)));
  return true;
}
SET(setTimelinePosition) {
  I(self)->SetTimelinePosition(F(v));
  return true;
}
SET(setTimelineSpeed) {
  I(self)->SetTimelineSpeed(F(v));
  return true;
}

// ---- room, game state and events ----------------------------------------------------------------
GET(getRoom) {
  return real(out, CurrentRoomIndex);
}
SET(setRoom) {
  RequestRoom(BuiltinVar_NearestInt(N(v)));
  return true;
}
GET(getRoomFirst) {
  return real(out, RoomOrder_First());
}
GET(getRoomLast) {
  return real(out, RoomOrder_Last());
}
GET(getTransitionKind) {
  return real(out, Run_GameValues().transitionKind);
}
SET(setTransitionKind) {
  Run_GameValues().transitionKind = BuiltinVar_NearestInt(N(v));
  RUN_DEBUG(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
      "SV_TransitionKind() .\n");
  Run_GameValues().transitionKind = 0;
  return true;
}
GET(getZero) {
  return real(out, 0);
}
SET(setNothing) {
  return true;
}
GET(getScore) {
  return real(out, Run_GameValues().score);
}
SET(setScore) {
  Run_GameValues().score = BuiltinVar_NearestInt(N(v));
  return true;
}
GET(getLives) {
  return real(out, Run_GameValues().lives);
}
SET(setLives) {
  const double before = Run_GameValues().lives;
  Run_GameValues().lives = BuiltinVar_NearestInt(N(v));
  if (before > 0 && Run_GameValues().lives <= 0) PerformEventAllInstances(EV_OTHER, 6);
  return true;
}
GET(getHealth) {
  return real(out, Run_GameValues().health);
}
SET(setHealth) {
  const double before = Run_GameValues().health;
  Run_GameValues().health = N(v);
  if (before > 0 && Run_GameValues().health <= 0) PerformEventAllInstances(EV_OTHER, 9);
  return true;
}
template <bool GameRunValues::*Field>
GET(getShow) {
  return real(out, Run_GameValues().*Field ? 1 : 0);
}
template <bool GameRunValues::*Field>
SET(setShow) {
  Run_GameValues().*Field = BuiltinVar_FlagA(N(v));
  if (Field == &GameRunValues::showScore) Run_GameValues().showScoreSet = true;
  return true;
}
GET(getCursorSprite) {
  return real(out, Run_GameValues().cursorSprite);
}
SET(setCursorSprite) {
  Run_GameValues().cursorSprite = BuiltinVar_NearestInt(N(v));
  return true;
}
GET(getInstanceCount) {
  return real(out, CurrentRoom ? CurrentRoom->activeInstances.count : -1);
}
GET(getInstanceId) {
  if (CurrentRoom && index >= 0) {
    int32_t k = 0;
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->nextInRoom, ++k)
      if (k == index) return real(out, i->id);
  }
  return real(out, -4);
}
GET(getEventType) {
  return real(out, CurrentEvent.kind);
}
GET(getEventNumber) {
  return real(out, CurrentEvent.subKind);
}
GET(getEventObject) {
  return real(out, CurrentEvent.object);
}
GET(getEventData) {
  return real(out, EventData_MapIndex);
}
GET(getMinusOne) {
  return real(out, -1);
}
GET(getOne) {
  return real(out, 1);
}
GET(getDeltaTime) {
  return real(out, static_cast<double>(Step_DeltaTime));
}

template <int32_t CGameRoom::*Field>
GET(getRoomInt) {
  return real(out, CurrentRoom ? CurrentRoom->*Field : -1);
}
template <int32_t CGameRoom::*Field>
SET(setRoomInt) {
  if (CurrentRoom) CurrentRoom->*Field = BuiltinVar_NearestInt(N(v));
  return true;
}
GET(getRoomSpeed) {
  if (GameHeader().layered()) return real(out, FrameTimer().GetFps());
  return real(out, CurrentRoom ? CurrentRoom->speed : -1);
}
SET(setRoomSpeed) {
  const double n = N(v);
  if (BuiltinVar_NearestInt(n) < 1) {
    Runtime_FatalError("Trying to set the room speed to a value <= 0.");
    return false;
  }
  if (GameHeader().layered())
    FrameTimer().SetTargetFps(n);
  else if (CurrentRoom)
    CurrentRoom->speed = BuiltinVar_Truncate(n);
  return true;
}
GET(getRoomCaption) {
  *out = RValue_Undefined();
  RValue_InitCString(out, CurrentRoom ? CurrentRoom->caption.c_str() : "");
  return true;
}
SET(setRoomCaption) {
  if (!CurrentRoom) return true;
  CurrentRoom->caption = v->Kind() == VALUE_STRING ? RValue_StringText(v) : "";
  return true;
}
GET(getRoomPersistent) {
  return real(out, CurrentRoom ? (CurrentRoom->persistent ? 1 : 0) : -1);
}
SET(setRoomPersistent) {
  if (CurrentRoom) CurrentRoom->persistent = BuiltinVar_FlagA(N(v));
  return true;
}
GET(getBackgroundColour) {
  return real(out, CurrentRoom ? static_cast<double>(CurrentRoom->colour) : -1);
}
SET(setBackgroundColour) {
  if (CurrentRoom) CurrentRoom->colour = static_cast<uint32_t>(BuiltinVar_NearestInt(N(v)));
  return true;
}
GET(getShowColour) {
  return real(out, CurrentRoom ? (CurrentRoom->showColour ? 1 : 0) : -1);
}
SET(setShowColour) {
  if (CurrentRoom) CurrentRoom->showColour = BuiltinVar_FlagA(N(v));
  return true;
}

// Views: eight slots of the current room.
CRoomView* view(int32_t index) {
  return CurrentRoom ? &CurrentRoom->views[BuiltinVar_Slot(index, 8)] : nullptr;
}
GET(getViewEnabled) {
  return real(out, CurrentRoom ? (CurrentRoom->viewsEnabled ? 1 : 0) : -1);
}
SET(setViewEnabled) {
  if (CurrentRoom) CurrentRoom->viewsEnabled = BuiltinVar_FlagA(N(v));
  return true;
}
GET(getViewCurrent) {
  return real(out, CurrentRoom ? Run_GameValues().viewCurrent : -1);
}
GET(getViewVisible) {
  CRoomView* w = view(index);
  return real(out, w ? (w->visible ? 1 : 0) : -1);
}
SET(setViewVisible) {
  if (CRoomView* w = view(index)) w->visible = BuiltinVar_FlagA(N(v));
  return true;
}
template <float CRoomView::*Field>
GET(getViewFloat) {
  CRoomView* w = view(index);
  return real(out, w ? w->*Field : -1);
}
template <float CRoomView::*Field>
SET(setViewFloat) {
  if (CRoomView* w = view(index)) w->*Field = F(v);
  return true;
}
template <int32_t CRoomView::*Field>
GET(getViewInt) {
  CRoomView* w = view(index);
  return real(out, w ? w->*Field : -1);
}
template <int32_t CRoomView::*Field>
SET(setViewInt) {
  if (CRoomView* w = view(index)) w->*Field = BuiltinVar_NearestInt(N(v));
  return true;
}

// Legacy background slots.
CRoomBackdrop* backdrop(int32_t index) {
  return CurrentRoom ? &CurrentRoom->backdrops[BuiltinVar_Slot(index, 8)] : nullptr;
}
template <bool CRoomBackdrop::*Field>
GET(getBackdropFlag) {
  CRoomBackdrop* b = backdrop(index);
  return real(out, b ? (b->*Field ? 1 : 0) : -1);
}
template <bool CRoomBackdrop::*Field>
SET(setBackdropFlag) {
  if (CRoomBackdrop* b = backdrop(index)) b->*Field = BuiltinVar_FlagA(N(v));
  return true;
}
template <float CRoomBackdrop::*Field>
GET(getBackdropFloat) {
  CRoomBackdrop* b = backdrop(index);
  return real(out, b ? b->*Field : -1);
}
template <float CRoomBackdrop::*Field>
SET(setBackdropFloat) {
  if (CRoomBackdrop* b = backdrop(index)) b->*Field = F(v);
  return true;
}
GET(getBackdropIndex) {
  CRoomBackdrop* b = backdrop(index);
  return real(out, b ? b->backgroundIndex : -1);
}
SET(setBackdropIndex) {
  if (CRoomBackdrop* b = backdrop(index)) b->backgroundIndex = BuiltinVar_NearestInt(N(v));
  return true;
}
GET(getBackdropBlend) {
  CRoomBackdrop* b = backdrop(index);
  return real(out, b ? static_cast<int32_t>(b->blend) : -1);
}
SET(setBackdropBlend) {
  if (CRoomBackdrop* b = backdrop(index)) b->blend = static_cast<uint32_t>(BuiltinVar_NearestInt(N(v)));
  return true;
}
// The size of the background asset a slot names; 0 without a room or an asset.
template <bool Height>
GET(getBackdropAssetSize) {
  CRoomBackdrop* b = backdrop(index);
  int32_t w = 0, h = 0;
  if (!b || !Room_BackgroundSize || !Room_BackgroundSize(b->backgroundIndex, &w, &h)) w = h = 0;
  return real(out, Height ? h : w);
}

// ---- game identity, folders, timing, clock, errors and system -----------------------------------
bool text(RValue* out, const std::string& t) {
  *out = RValue_Undefined();
  RValue_InitStringN(out, t.data(), t.size());
  return true;
}
// A folder text always ends in a separator; here the platform's own, so that scripts can append
// file names to it.
bool folder(RValue* out, std::string path) {
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return text(out, path);
}
std::string& workingDirectory() {
  static auto* s = new std::string;
  return *s;
}
GET(getGameId) {
  return real(out, GameHeader().gameId);
}
GET(getDisplayName) {
  return text(out, GameHeader().displayName.empty() ? std::string("Made with Ardent: Studio")
                                                    : GameHeader().displayName);
}
GET(getProjectName) {
  return text(out, GameHeader().gameName);
}
GET(getSaveId) {
  return folder(out, SaveArea_Root());
}
GET(getWorkingDirectory) {
  return folder(out, workingDirectory());
}
GET(getTempDirectory) {
  return folder(out, SaveArea_TempDir());
}
GET(getProgramDirectory) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  const size_t cut = path.find_last_of('/');
  return folder(out, cut == std::string::npos ? std::string() : path.substr(0, cut));
}
GET(getFps) {
  return real(out, FrameLoop().fps);
}
GET(getFpsReal) {
  return real(out, FrameLoop().realFps);
}
GET(getCurrentTime) {
  return real(out, static_cast<double>(Clock_Now() / 1000));
}
template <int Field>
GET(getCalendar) {
  struct tm t {};
  if (!Date_CurrentTime(&t)) return real(out, 0);
  const int v[7] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  return real(out, v[Field]);
}
GET(getErrorOccurred) {
  return real(out, RuntimeError_State().errorShown ? 1 : 0);
}
SET(setErrorOccurred) {
  RuntimeError_State().errorShown = N(v) >= 0.5;
  return true;
}
GET(getErrorLast) {
  return text(out, RuntimeError_State().lastError.value_or(""));
}
SET(setErrorLast) {
  if (v->Kind() == VALUE_STRING)
    RuntimeError_State().lastError = std::string(RValue_StringText(v));
  else
    RuntimeError_State().lastError.reset();
  return true;
}
GET(getDebugMode) {
  return real(out, (GameHeader().debugOff & 1) ? 0 : 1);
}
GET(getFontPageSize) {
  *out = RValue_Int64(FontTexturePageSize);
  return true;
}
SET(setFontPageSize) {
  FontTexturePageSize = RValue_ArgInt32(v, 0);
  return true;
}

// Captions: a held text each; the health caption starts as the run values give it.
std::string& caption(int which) {
  static auto* c = new std::string[3];
  if (which == 2 && c[2].empty() && !Run_GameValues().healthCaption.empty())
    c[2] = Run_GameValues().healthCaption;
  return c[which];
}
template <int Which>
GET(getCaption) {
  return text(out, caption(Which));
}
template <int Which>
SET(setCaption) {
  // A value that is not a string leaves no caption.
  caption(Which) = v->Kind() == VALUE_STRING ? std::string(RValue_StringText(v)) : std::string();
  if (Which == 2) Run_GameValues().healthCaption = caption(2);
  return true;
}

#undef GET
#undef SET

struct Row {
  const char* name;
  BuiltinVarGetter getter;
  BuiltinVarSetter setter;
};

const Row kRows[] = {
    {"x", getX, setX},
    {"y", getY, setY},
    {"xprevious", getFloat<&CInstance::xprevious>, setFloat<&CInstance::xprevious>},
    {"yprevious", getFloat<&CInstance::yprevious>, setFloat<&CInstance::yprevious>},
    {"xstart", getFloat<&CInstance::xstart>, setFloat<&CInstance::xstart>},
    {"ystart", getFloat<&CInstance::ystart>, setFloat<&CInstance::ystart>},
    {"hspeed", getHSpeed, setHSpeed},
    {"vspeed", getVSpeed, setVSpeed},
    {"direction", getDirection, setDirection},
    {"speed", getSpeed, setSpeed},
    {"friction", getFloat<&CInstance::friction>, setFloat<&CInstance::friction>},
    {"gravity", getFloat<&CInstance::gravity>, setFloat<&CInstance::gravity>},
    {"gravity_direction", getFloat<&CInstance::gravityDirection>, setFloat<&CInstance::gravityDirection>},
    {"in_collision_tree", getFlag<INST_IN_COLLISION_TREE>, nullptr},
    {"object_index", getObjectIndex, nullptr},
    {"id", getId, nullptr},
    {"alarm", getAlarm, setAlarm},
    {"solid", getFlag<INST_SOLID>, setSolid},
    {"visible", getFlag<INST_VISIBLE>, setFlagB<INST_VISIBLE>},
    {"persistent", getFlag<INST_PERSISTENT>, setFlagB<INST_PERSISTENT>},
    {"depth", getDepth, setDepth},
    {"bbox_left", getBox<0>, nullptr},
    {"bbox_right", getBox<1>, nullptr},
    {"bbox_top", getBox<2>, nullptr},
    {"bbox_bottom", getBox<3>, nullptr},
    {"sprite_index", getSpriteIndex, setSpriteIndex},
    {"image_index", getImageIndex, setImageIndex},
    {"image_single", getImageSingle, setImageSingle},
    {"image_number", getImageNumber, nullptr},
    {"sprite_width", getSpriteSize<0>, nullptr},
    {"sprite_height", getSpriteSize<1>, nullptr},
    {"sprite_xoffset", getSpriteSize<2>, nullptr},
    {"sprite_yoffset", getSpriteSize<3>, nullptr},
    {"image_xscale", getXScale, setXScale},
    {"image_yscale", getYScale, setYScale},
    {"image_angle", getAngle, setAngle},
    {"image_alpha", getAlpha, setAlpha},
    {"image_blend", getBlend, setBlend},
    {"image_speed", getFloat<&CInstance::imageSpeed>, setFloat<&CInstance::imageSpeed>},
    {"mask_index", getMask, setMask},
    {"path_index", getPath<int32_t, &CInstancePathTimeline::pathIndex, -1>, nullptr},
    {"path_position", getPath<float, &CInstancePathTimeline::pathPosition, 0>,
     setPathFloat<Instance_SetPathPosition>},
    {"path_positionprevious", getPath<float, &CInstancePathTimeline::pathPositionPrevious, 0>,
     setPathFloat<Instance_SetPathPositionPrevious>},
    {"path_speed", getPath<float, &CInstancePathTimeline::pathSpeed, 0>, setPathFloat<Instance_SetPathSpeed>},
    {"path_scale", getPath<float, &CInstancePathTimeline::pathScale, 0>, setPathFloat<Instance_SetPathScale>},
    {"path_orientation", getPath<float, &CInstancePathTimeline::pathOrientation, 0>,
     setPathFloat<Instance_SetPathOrientation>},
    {"path_endaction", getPath<int32_t, &CInstancePathTimeline::pathEndAction, 0>, setPathEndAction},
    {"timeline_index", getPath<int32_t, &CInstancePathTimeline::timelineIndex, -1>, setTimelineIndex},
    {"timeline_position", getPath<float, &CInstancePathTimeline::timelinePosition, -1>, setTimelinePosition},
    {"timeline_speed", getPath<float, &CInstancePathTimeline::timelineSpeed, -1>, setTimelineSpeed},
    {"timeline_running", getFlag<INST_TIMELINE_RUNNING>, setFlagA<INST_TIMELINE_RUNNING>},
    {"timeline_loop", getFlag<INST_TIMELINE_LOOP>, setFlagA<INST_TIMELINE_LOOP>},
    {"iap_data", getMinusOne, nullptr},
    {"delta_time", getDeltaTime, nullptr},
    {"webgl_enabled", getOne, nullptr},
    {"layer", getLayer, setLayer},
    {"in_sequence", getFlag<INST_IN_SEQUENCE>, nullptr},
    {"sequence_instance", getSequenceInstance, nullptr},
    {"room", getRoom, setRoom},
    {"room_first", getRoomFirst, nullptr},
    {"room_last", getRoomLast, nullptr},
    {"transition_kind", getTransitionKind, setTransitionKind},
    {"transition_steps", getZero, setNothing},
    {"score", getScore, setScore},
    {"lives", getLives, setLives},
    {"health", getHealth, setHealth},
    {"instance_count", getInstanceCount, nullptr},
    {"instance_id", getInstanceId, nullptr},
    {"room_width", getRoomInt<&CGameRoom::width>, setRoomInt<&CGameRoom::width>},
    {"room_height", getRoomInt<&CGameRoom::height>, setRoomInt<&CGameRoom::height>},
    {"room_caption", getRoomCaption, setRoomCaption},
    {"room_speed", getRoomSpeed, setRoomSpeed},
    {"room_persistent", getRoomPersistent, setRoomPersistent},
    {"background_color", getBackgroundColour, setBackgroundColour},
    {"background_showcolor", getShowColour, setShowColour},
    {"background_colour", getBackgroundColour, setBackgroundColour},
    {"background_showcolour", getShowColour, setShowColour},
    {"background_visible", getBackdropFlag<&CRoomBackdrop::visible>,
     setBackdropFlag<&CRoomBackdrop::visible>},
    {"background_foreground", getBackdropFlag<&CRoomBackdrop::foreground>,
     setBackdropFlag<&CRoomBackdrop::foreground>},
    {"background_index", getBackdropIndex, setBackdropIndex},
    {"background_x", getBackdropFloat<&CRoomBackdrop::x>, setBackdropFloat<&CRoomBackdrop::x>},
    {"background_y", getBackdropFloat<&CRoomBackdrop::y>, setBackdropFloat<&CRoomBackdrop::y>},
    {"background_htiled", getBackdropFlag<&CRoomBackdrop::tileH>, setBackdropFlag<&CRoomBackdrop::tileH>},
    {"background_vtiled", getBackdropFlag<&CRoomBackdrop::tileV>, setBackdropFlag<&CRoomBackdrop::tileV>},
    {"background_xscale", getBackdropFloat<&CRoomBackdrop::xscale>, setBackdropFloat<&CRoomBackdrop::xscale>},
    {"background_yscale", getBackdropFloat<&CRoomBackdrop::yscale>, setBackdropFloat<&CRoomBackdrop::yscale>},
    {"background_hspeed", getBackdropFloat<&CRoomBackdrop::hspeed>, setBackdropFloat<&CRoomBackdrop::hspeed>},
    {"background_vspeed", getBackdropFloat<&CRoomBackdrop::vspeed>, setBackdropFloat<&CRoomBackdrop::vspeed>},
    {"background_blend", getBackdropBlend, setBackdropBlend},
    {"background_alpha", getBackdropFloat<&CRoomBackdrop::alpha>, setBackdropFloat<&CRoomBackdrop::alpha>},
    {"view_enabled", getViewEnabled, setViewEnabled},
    {"view_current", getViewCurrent, nullptr},
    {"view_visible", getViewVisible, setViewVisible},
    {"view_xview", getViewFloat<&CRoomView::viewX>, setViewFloat<&CRoomView::viewX>},
    {"view_yview", getViewFloat<&CRoomView::viewY>, setViewFloat<&CRoomView::viewY>},
    {"view_wview", getViewFloat<&CRoomView::viewW>, setViewFloat<&CRoomView::viewW>},
    {"view_hview", getViewFloat<&CRoomView::viewH>, setViewFloat<&CRoomView::viewH>},
    {"view_xport", getViewInt<&CRoomView::portX>, setViewInt<&CRoomView::portX>},
    {"view_yport", getViewInt<&CRoomView::portY>, setViewInt<&CRoomView::portY>},
    {"view_wport", getViewInt<&CRoomView::portW>, setViewInt<&CRoomView::portW>},
    {"view_hport", getViewInt<&CRoomView::portH>, setViewInt<&CRoomView::portH>},
    {"view_angle", getViewFloat<&CRoomView::angle>, setViewFloat<&CRoomView::angle>},
    {"view_hborder", getViewInt<&CRoomView::hborder>, setViewInt<&CRoomView::hborder>},
    {"view_vborder", getViewInt<&CRoomView::vborder>, setViewInt<&CRoomView::vborder>},
    {"view_hspeed", getViewInt<&CRoomView::hspeed>, setViewInt<&CRoomView::hspeed>},
    {"view_vspeed", getViewInt<&CRoomView::vspeed>, setViewInt<&CRoomView::vspeed>},
    {"view_object", getViewInt<&CRoomView::followObject>, setViewInt<&CRoomView::followObject>},
    {"view_surface_id", getViewInt<&CRoomView::surfaceId>, setViewInt<&CRoomView::surfaceId>},
    {"view_camera", getViewInt<&CRoomView::cameraId>, setViewInt<&CRoomView::cameraId>},
    {"cursor_sprite", getCursorSprite, setCursorSprite},
    {"show_score", getShow<&GameRunValues::showScore>, setShow<&GameRunValues::showScore>},
    {"show_lives", getShow<&GameRunValues::showLives>, setShow<&GameRunValues::showLives>},
    {"show_health", getShow<&GameRunValues::showHealth>, setShow<&GameRunValues::showHealth>},
    {"event_type", getEventType, nullptr},
    {"event_number", getEventNumber, nullptr},
    {"event_object", getEventObject, nullptr},
    {"event_action", getZero, nullptr},
    {"game_id", getGameId, nullptr},
    {"game_display_name", getDisplayName, nullptr},
    {"game_project_name", getProjectName, nullptr},
    {"game_save_id", getSaveId, nullptr},
    {"working_directory", getWorkingDirectory, nullptr},
    {"temp_directory", getTempDirectory, nullptr},
    {"program_directory", getProgramDirectory, nullptr},
    {"fps", getFps, nullptr},
    {"fps_real", getFpsReal, nullptr},
    {"current_time", getCurrentTime, nullptr},
    {"current_year", getCalendar<0>, nullptr},
    {"current_month", getCalendar<1>, nullptr},
    {"current_day", getCalendar<2>, nullptr},
    {"current_weekday", getCalendar<3>, nullptr},
    {"current_hour", getCalendar<4>, nullptr},
    {"current_minute", getCalendar<5>, nullptr},
    {"current_second", getCalendar<6>, nullptr},
    {"error_occurred", getErrorOccurred, setErrorOccurred},
    {"error_last", getErrorLast, setErrorLast},
    {"debug_mode", getDebugMode, nullptr},
    {"caption_score", getCaption<0>, setCaption<0>},
    {"caption_lives", getCaption<1>, setCaption<1>},
    {"caption_health", getCaption<2>, setCaption<2>},
    {"background_width", getBackdropAssetSize<false>, nullptr},
    {"background_height", getBackdropAssetSize<true>, nullptr},
    {"async_load", getMinusOne, nullptr},
    {"event_data", getEventData, nullptr},
    {"font_texture_page_size", getFontPageSize, setFontPageSize},
};

}  // namespace

void WorkingDirectory_Init(const char* gameFile) {
  std::string& wd = workingDirectory();
  if (!wd.empty() || !gameFile) return;
  const std::string path(gameFile);
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  wd = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  if (wd.empty()) return;
  const std::string line(73, '#');
  RunnerLog(RunLog::Trace, "%s\n", line.c_str());
  RunnerLog(RunLog::Trace, "####!!!!$$$$$$ pwd - %s\n", wd.c_str());
  RunnerLog(RunLog::Trace, "%s\n", line.c_str());
}

void WorkingDirectory_Reset() {
  workingDirectory().clear();
}

void Runner_ProvideBuiltinVars() {
  for (const Row& r : kRows) BuiltinVar_Provide(r.name, r.getter, r.setter);
}

// Skeletal instances: their state's life, the image_index rescale, animation events as Other 59,
// and the skeleton built-ins called as scripts call them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/array_record.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "draw/draw_builtins.h"
#include "draw/sprite_runtime.h"
#include "world/bbox.h"
#include "script/code_entry.h"
#include "script/compiled_link.h"
#include "skeleton_fixture.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_save.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/skeleton_hooks.h"

namespace {

// Exercises skeletal instances through their state object, the instance's image and box functions,
// and the built-ins. SetUp loads the fixture sprite, makes a room running at 30 and an object type
// whose Other 58 and Other 59 events lead to the two handlers here, then makes one instance on
// sprite 0. Posing the state can fire those handlers, which record what they saw in the global
// g_seen for the test to check afterwards. TearDown takes everything down again, since the tables,
// hooks and current room are global and the next test fills them anew.
struct Seen {
  int updates = 0;
  int events = 0;
  // The index is kept after the event so that a test can look it up again and find the map gone;
  // -1 means that no event handler has run.
  int32_t map = -1;
  std::string name, string;
  // Starts at -1 because 0 is a real track and the value the test expects.
  double track = -1, integer = 0, real = 0;
  bool allFive = false;
} g_seen;

// Returns the text of a string entry, "<missing>" for an absent key, and "" for a number, which
// goes to *real if that is given. An absent key leaves *real alone, so the caller's starting value
// shows that nothing was read. An empty text also gives "", which still differs from a missing
// key.
std::string mapText(CDS_HashMap* m, const char* key, double* real) {
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  RValue_Release(&k);
  if (!e) return "<missing>";
  if (e->value.Kind() == VALUE_STRING) return RValue_ArgString(&e->value, 0);
  if (real) *real = RValue_ToReal(&e->value);
  return "";
}

RValue* onUpdate(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ++g_seen.updates;
  return r;
}
// The map exists only while the event runs, so its contents are copied into g_seen here rather
// than read by the test later.
RValue* onEvent(VXObjectBase*, VXObjectBase*, RValue* r, int32_t, RValue**) {
  ++g_seen.events;
  g_seen.map = EventData_MapIndex;
  if (CDS_HashMap* m = DSMap_FromIndex(EventData_MapIndex)) {
    // The five are name, string, track, integer and float; an extra or a lacking key makes this
    // false.
    g_seen.allFive = m->Count() == 5;
    g_seen.name = mapText(m, "name", nullptr);
    g_seen.string = mapText(m, "string", nullptr);
    mapText(m, "track", &g_seen.track);
    mapText(m, "integer", &g_seen.integer);
    mapText(m, "float", &g_seen.real);
  }
  return r;
}
FunctionRef g_ids[2];
// The order matters: SetUp ties entry k to Other 58 + k, so entry 0 is the update handler and
// entry 1 the event handler.
CompiledEntry g_entries[] = {{"ars_Object_obj_skel_Other_58", onUpdate, &g_ids[0]},
                             {"ars_Object_obj_skel_Other_59", onEvent, &g_ids[1]}};

class SkeletonInstances : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // The hooks are in place before the sprite is loaded and the instance made; TearDown replaces
    // both sets with empty ones.
    Skeleton_InstallHooks();
    Sprite_InstallHooks();
    g_seen = Seen{};
    ASSERT_NE(Skel_FixtureData(), nullptr);
    room = new CGameRoom;
    // The frame numbers in the tests rest on this speed: walk lasts 1 s and so has 30 frames, wave
    // lasts 0.5 s and has 15.
    room->speed = 30;
    SetCurrentRoom(room);
    auto* t = new CObjectType(0);
    t->name = "obj_skel";
    for (int k = 0; k < 2; ++k) {
      auto* e = new CObjectEvent;
      e->owner = 0;
      e->code = new CCode(k, false);
      // Points the code at a native handler, so the event runs a C++ function of this file.
      e->code->compiled = &g_entries[k];
      t->ownEvents.push_back(e);
      // The same event object is put in both the type's own list and its lookup map, under the key
      // for Other 58 or 59.
      t->events.Insert(CObjectEventMap::Key(EV_OTHER, 58 + k), e);
    }
    ObjectTable_Insert(t);
    inst = Make();
  }
  void TearDown() override {
    // Instances go first, while the sprite data that their skeleton states were built on is still
    // loaded.
    for (CInstance* i : made) Instance_Delete(i);
    CurrentDrawInstance = nullptr;
    // The current room is cleared before the room is deleted, so that the global never points at
    // freed memory.
    SetCurrentRoom(nullptr);
    delete room;
    ObjectTable_FreeAll();
    SpriteTable_Clear();
    TextureTable_Shutdown();
    Skeleton_Hooks = SkeletonHooks{};
    CollisionSprite_Hooks = CollisionSpriteHooks{};
    // The error tests raise runtime errors, so both flags are cleared to keep them from reaching
    // the next test.
    ErrorsSuppressed = false;
    ErrorPending = false;
    // Frees the lists and maps that tests leave behind; several never destroy theirs.
    DS_FreeAll();
  }
  // Ids count up from 100001 by the number already made, so the second instance gets 100002. The
  // instance is recorded in `made`, which TearDown deletes, so tests must not delete it
  // themselves.
  CInstance* Make() {
    auto* i = new CInstance(32, 40, 100001 + static_cast<int32_t>(made.size()), 0, false);
    i->SetSpriteIndex(0);
    made.push_back(i);
    return i;
  }
  // Without an argument this is the state of the instance made in SetUp.
  SkeletonInstance* State(CInstance* i = nullptr) { return Instance_GetSkeletonState(i ? i : inst); }

  // A built-in by name; the arguments are numbers or texts.
  RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    BuiltinFunction fn = Draw_OwnBuiltin(name);
    // EXPECT is used because ASSERT cannot return from a function that gives back a value. An
    // unknown name therefore fails the test and yields undefined instead of calling a null
    // pointer.
    EXPECT_NE(fn, nullptr) << name;
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    if (fn) fn(r, self ? self : inst, self ? self : inst, static_cast<int>(args.size()), args.data());
    // Call owns its arguments and releases them, so each call needs values made for it; the result
    // belongs to the caller.
    for (RValue& a : args) RValue_Release(&a);
    return r;
  }
  // A result that is not a real becomes NAN, which equals nothing, so a comparison with 0 or -1
  // fails instead of passing by chance.
  double Num(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    RValue r = Call(name, std::move(args), self);
    const double v = r.Kind() == VALUE_REAL ? r.real : NAN;
    RValue_Release(&r);
    return v;
  }
  std::string Str(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    // The marker text keeps a result of the wrong kind apart from a true empty text, which some
    // tests expect.
    std::string s = r.Kind() == VALUE_STRING ? RValue_ArgString(&r, 0) : "<not a string>";
    RValue_Release(&r);
    return s;
  }
  static RValue S(const char* t) {
    RValue v;
    RValue_InitCString(&v, t);
    return v;
  }
  static RValue N(double d) { return RValue_Real(d); }
  // Returns "" when nothing is thrown. Searching that for the expected message finds nothing, so a
  // missing error fails the test too.
  static std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }

  CGameRoom* room = nullptr;
  CInstance* inst = nullptr;
  std::vector<CInstance*> made;
};

TEST_F(SkeletonInstances, StateFollowsTheSprite) {
  SkeletonInstance* s = State();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(inst->skeletonState, s);
  EXPECT_EQ(inst->GetImageNumber(), 30);  // walk: 1 s at the room's 30
  // Another sprite that exists replaces the state; one that does not keeps it.
  inst->SetSpriteIndex(7);
  EXPECT_EQ(inst->skeletonState, s);
  // The new slot is a sprite that exists but has no skeleton, which is why the state becomes null
  // and is not replaced by another.
  const int32_t other = SpriteTable_NewSlot();
  inst->SetSpriteIndex(other);
  EXPECT_EQ(inst->skeletonState, nullptr);
  inst->SetSpriteIndex(0);
  EXPECT_NE(inst->skeletonState, nullptr);
}

TEST_F(SkeletonInstances, ImageIndexKeepsItsPlaceWhenTheLengthChanges) {
  SkeletonInstance* s = State();
  inst->SetImageIndex(12);
  EXPECT_EQ(inst->GetImageIndex(), 12.0f);  // the length (30) is cached
  s->lastFrame = 12.6f;
  s->SetMix("walk", "wave", 0.2f);
  s->Pose(12, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_TRUE(s->SetAnimation("wave"));  // 15 frames long
  // The new length over the old is 15 / 30 = 0.5, so index 12 becomes 6: still 40 % of the way
  // through.
  EXPECT_FLOAT_EQ(inst->GetImageIndex(), 6.0f);
  EXPECT_FLOAT_EQ(s->lastFrame, 6.0f);  // 12 x 0.5, truncated
}

TEST_F(SkeletonInstances, AnimationEventsReachTheCurrentInstanceAsOther59) {
  SkeletonInstance* s = State();
  // Making and destroying a map shows which index the next one will get. The last check of the
  // test expects that same index, which would differ if an event had left its map behind.
  const int32_t mapsBefore = DSMap_New();
  DSMap_Destroy(mapsBefore);
  {
    // Makes inst the current instance for this block only; the later poses run without one and so
    // give no event.
    CurrentDrawScope scope(inst);
    // One frame at a time from 1 to 16, so that the key at frame 15 (0.5 s x 30) is passed exactly
    // once.
    for (int f = 1; f <= 16; ++f) s->Pose(static_cast<float>(f), 32, 40, 1, 1, 0, inst, nullptr);
  }
  // The update event comes once per pose, unlike the animation event, which needs a key to be
  // passed.
  EXPECT_EQ(g_seen.updates, 16);
  ASSERT_EQ(g_seen.events, 1);  // the step at 0.5 s, frame 15
  EXPECT_TRUE(g_seen.allFive);
  EXPECT_EQ(g_seen.name, "step");
  EXPECT_EQ(g_seen.string, "tap");  // the event data's text
  EXPECT_EQ(g_seen.track, 0);
  EXPECT_EQ(g_seen.integer, 3);  // the key's own value
  EXPECT_FLOAT_EQ(g_seen.real, 0.5f);
  EXPECT_EQ(EventData_MapIndex, -1);
  EXPECT_EQ(DSMap_FromIndex(g_seen.map), nullptr);  // freed after the event
  // With no current instance no map is made.
  g_seen = Seen{};
  for (int f = 17; f <= 31; ++f) s->Pose(static_cast<float>(f), 32, 40, 1, 1, 0, nullptr, nullptr);
  EXPECT_EQ(g_seen.events, 0);
  EXPECT_EQ(EventData_MapIndex, -1);
  EXPECT_EQ(DSMap_New(), mapsBefore);  // no map slot left taken
}

TEST_F(SkeletonInstances, AnimationSetWithAndWithoutAMix) {
  inst->SetImageIndex(9);
  SkeletonInstance* s = State();
  s->Pose(9, 32, 40, 1, 1, 0, nullptr, nullptr);
  // No mix from walk to wave has been set, so the change starts at frame 0 and the index of 9 is
  // lost.
  EXPECT_EQ(Num("skeleton_animation_set", {S("wave")}), 1);
  EXPECT_EQ(inst->GetImageIndex(), 0.0f);
  EXPECT_EQ(Str("skeleton_animation_get", {}), "wave");
  // A mix keeps the frame.
  EXPECT_EQ(Num("skeleton_animation_mix", {S("wave"), S("walk"), N(0.25)}), 1);
  s->Pose(4, 32, 40, 1, 1, 0, nullptr, nullptr);
  inst->SetImageIndex(4);
  EXPECT_EQ(Num("skeleton_animation_set", {S("walk")}), 1);
  // Here the ratio is 30 / 15 = 2, so frame 4 becomes 8.
  EXPECT_EQ(inst->GetImageIndex(), 8.0f);  // wave (15) to walk (30): the place is kept
  // An unknown name keeps the animation but restarts it.
  spAnimationState_getCurrent(s->state, 0)->trackTime = 0.4f;
  // The result is 1 even for an unknown name, so it does not tell a script whether the animation
  // was found.
  EXPECT_EQ(Num("skeleton_animation_set", {S("nope")}), 1);
  EXPECT_EQ(Str("skeleton_animation_get", {}), "walk");
  EXPECT_EQ(inst->GetImageIndex(), 0.0f);
  EXPECT_EQ(spAnimationState_getCurrent(s->state, 0)->trackTime, 0.0f);
  // Tracks.
  EXPECT_EQ(Num("skeleton_animation_set_ext", {S("wave"), N(1)}), 1);
  EXPECT_EQ(Str("skeleton_animation_get_ext", {N(1)}), "wave");
  // A negative track is accepted and also answers 1.
  EXPECT_EQ(Num("skeleton_animation_set_ext", {S("wave"), N(-1)}), 1);
  // 0 is the answer for a track that was cleared, too; the empty name read next is what shows that
  // it worked.
  EXPECT_EQ(Num("skeleton_animation_clear", {N(1)}), 0);
  EXPECT_EQ(Str("skeleton_animation_get_ext", {N(1)}), "");
  EXPECT_EQ(Num("skeleton_animation_get_duration", {S("wave")}), 0.5);
  EXPECT_EQ(Num("skeleton_animation_get_frames", {S("walk")}), 30);
  EXPECT_EQ(Num("skeleton_animation_get_frames", {S("nope")}), 0);
  EXPECT_EQ(Num("skeleton_animation_set_frame", {N(0), N(33)}), 0);
  // 33 wraps past the end to 3, as it would for a length of 30 or of 15. The tolerance allows for
  // the trip from frames to seconds in floating point.
  EXPECT_NEAR(Num("skeleton_animation_get_frame", {N(0)}), 3, 1e-4);
}

TEST_F(SkeletonInstances, WithoutASkeletonEachBuiltinAnswersItsOwnValue) {
  CInstance* plain = Make();
  // An empty slot gives the instance a valid sprite without a skeleton, the case that every row
  // below is about.
  plain->SetSpriteIndex(SpriteTable_NewSlot());
  struct Case {
    const char* name;
    std::vector<double> args;
    double result;
  };
  // The answers are not uniform: some built-ins give 0 and others -1. The table pins each one
  // down, so a shared early return with a single value would break it.
  const Case cases[] = {
      {"skeleton_animation_set", {0}, 0},       {"skeleton_animation_set_ext", {0, 0}, -1},
      {"skeleton_animation_mix", {0, 0, 1}, -1}, {"skeleton_animation_clear", {0}, 0},
      {"skeleton_animation_get_frame", {0}, -1}, {"skeleton_skin_set", {0}, -1},
      {"skeleton_attachment_set", {0, 0}, -1},   {"skeleton_collision_draw_set", {1}, -1},
      {"skeleton_bone_data_get", {0, 0}, -1},    {"skeleton_slot_colour_get", {0}, -1},
      {"skeleton_slot_alpha_get", {0}, -1},      {"skeleton_slot_data_instance", {0}, -1},
      {"skeleton_get_num_bounds", {}, 0},        {"skeleton_animation_get_duration", {0}, 0},
      {"skeleton_attachment_create", {0, 0, 0, 0, 0, 1, 1, 0}, -1},
  };
  for (const Case& c : cases) {
    // Built anew for every case because Call releases what it is given.
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(N(d));
    EXPECT_EQ(Num(c.name, args, plain), c.result) << c.name;
  }
  // Kept out of the table because it answers with an array of two elements even without a
  // skeleton, not with a number.
  RValue r = Call("skeleton_get_bounds", {N(0)}, plain);
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  EXPECT_EQ(r.arr->length, 2);
  RValue_Release(&r);
}

TEST_F(SkeletonInstances, SlotColours) {
  // White and opaque reads the same as a slot that does not exist.
  EXPECT_EQ(Num("skeleton_slot_colour_get", {S("body")}), 4294967295.0);
  // 4294967295 is 0xFFFFFFFF, full alpha over white, so the colour alone cannot tell a missing
  // slot from an untouched one.
  EXPECT_EQ(Num("skeleton_slot_color_get", {S("nope")}), 4294967295.0);
  EXPECT_EQ(Num("skeleton_slot_colour_set", {S("body"), N(0x0000FF), N(0.25)}), 1);
  // The top byte stays FF although the alpha was just set to 0.25; the alpha has to be read
  // through its own built-in.
  EXPECT_EQ(Num("skeleton_slot_colour_get", {S("body")}), double(0xFF0000FFu));
  EXPECT_EQ(Num("skeleton_slot_alpha_get", {S("body")}), 0.25);
  EXPECT_EQ(Num("skeleton_slot_alpha_get", {S("nope")}), 1);
  EXPECT_EQ(Num("skeleton_slot_colour_set", {S("body"), N(0x808080), N(3)}), 1);  // clamped
  EXPECT_EQ(Num("skeleton_slot_alpha_get", {S("body")}), 1);
}

TEST_F(SkeletonInstances, BonesThroughMaps) {
  const int32_t m = DSMap_New();
  EXPECT_EQ(Num("skeleton_bone_data_get", {S("root"), N(m)}), 1);
  double v = -1;
  EXPECT_EQ(mapText(DSMap_FromIndex(m), "parent", nullptr), "");  // the root's parent is the empty text
  EXPECT_EQ(Num("skeleton_bone_data_get", {S("arm"), N(m)}), 1);
  // The map is reused, so the root's empty parent has to be replaced by the arm's.
  EXPECT_EQ(mapText(DSMap_FromIndex(m), "parent", nullptr), "body");
  mapText(DSMap_FromIndex(m), "x", &v);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(Num("skeleton_bone_state_get", {S("root"), N(m)}), 1);
  // The data call above left a parent key in this map. That it is gone, and that the count is
  // exactly 12, shows that the map is emptied before the state is written.
  EXPECT_EQ(mapText(DSMap_FromIndex(m), "parent", nullptr), "<missing>");  // no parent key in the state
  EXPECT_EQ(DSMap_FromIndex(m)->Count(), 12);
  EXPECT_EQ(Num("skeleton_bone_state_get", {S("nope"), N(m)}), 0);
  // An index with no map behind it gives 0, as an unknown bone does, and raises no error.
  EXPECT_EQ(Num("skeleton_bone_state_get", {S("root"), N(m + 50)}), 0);
  // Setting reads only the keys present.
  DSMap_EraseAll(m);
  DSMap_InsertReal(m, "angle", 33);
  EXPECT_EQ(Num("skeleton_bone_state_set", {S("arm"), N(m)}), 1);
  spBone* arm = spSkeleton_findBone(State()->skeleton, "arm");
  // Read from the bone itself: the angle came from the map, while x kept its 8 because the map had
  // no such key.
  EXPECT_EQ(arm->rotation, 33);
  EXPECT_EQ(arm->x, 8);
  DSMap_Destroy(m);
}

TEST_F(SkeletonInstances, BoundsAndTheirBox) {
  SkeletonInstance* s = State();
  int32_t box[4];
  EXPECT_FALSE(s->GetBoundingBox(box, 0, 18.4f, 40, 1, 1, 0));  // never posed: no polygon yet
  s->Pose(0, 18.4f, 40, 1, 1, 0, nullptr, nullptr);
  ASSERT_TRUE(s->GetBoundingBox(box, 0, 18.4f, 40, 1, 1, 0));
  // Edges are rounded by adding 0.5 and cutting off the fraction: 10.4 gives 10.9, then 10. Below
  // zero the cut goes towards zero, so -3.7 gives -3.2, then -3, where rounding to nearest would
  // give -4.
  EXPECT_EQ(box[0], 10);   // minX 10.4
  EXPECT_EQ(box[2], 26);   // maxX 26.4
  EXPECT_EQ(box[1], 24);   // the hitbox spans 16 up from y
  EXPECT_EQ(box[3], 40);
  ASSERT_TRUE(s->GetBoundingBox(box, 0, 4.3f, 40, 1, 1, 0));
  EXPECT_EQ(box[0], -3);  // minX -3.7: (int)(-3.2)
  RValue r = Call("skeleton_get_bounds", {N(0)});
  ASSERT_EQ(r.Kind(), VALUE_ARRAY);
  // Two leading elements, the corner count and the name, then an x and y for each of the 4
  // corners: 2 + 4 x 2 = 10.
  ASSERT_EQ(r.arr->length, 10);
  EXPECT_EQ(r.arr->elements[0].real, 4);
  EXPECT_EQ(std::string(RValue_ArgString(&r.arr->elements[1], 0)), "hitbox");
  // The box query at x 4.3 moved the polygon, and the built-in reads it there: 4.3 - 8 = -3.7.
  EXPECT_NEAR(r.arr->elements[2].real, -3.7, 1e-4);
  EXPECT_NEAR(r.arr->elements[3].real, 40, 1e-4);
  RValue_Release(&r);
  EXPECT_EQ(Num("skeleton_get_num_bounds", {}), 1);
  r = Call("skeleton_get_minmax", {});
  ASSERT_EQ(r.arr->length, 4);
  EXPECT_NEAR(r.arr->elements[2].real, 12.3, 1e-4);
  RValue_Release(&r);
  // There is one bound, so index 1 is out of range and gives the same two-element array as an
  // instance without a skeleton.
  r = Call("skeleton_get_bounds", {N(1)});
  EXPECT_EQ(r.arr->length, 2);
  RValue_Release(&r);
  // The instance's box comes from the posed skeleton.
  inst->SetPosition(100, 50);
  Compute_BoundingBox(inst, false);
  // The hitbox is 8 to either side of x and 16 up from y: 100 - 8, 100 + 8, 50 - 16 and 50.
  EXPECT_EQ(inst->bboxLeft, 92);
  EXPECT_EQ(inst->bboxRight, 108);
  EXPECT_EQ(inst->bboxTop, 34);
  EXPECT_EQ(inst->bboxBottom, 50);
}

TEST_F(SkeletonInstances, ListBuiltinsAndTheirErrors) {
  const int32_t list = DSList_New();
  // This built-in answers -1 even when it has filled the list, so success is judged by the count.
  EXPECT_EQ(Num("skeleton_animation_list", {N(0), N(list)}), -1);
  EXPECT_EQ(DSList_FromIndex(list)->Count(), 2);
  // Emptied between the calls so that each count belongs to one built-in alone.
  DSList_EraseAll(list);
  EXPECT_EQ(Num("skeleton_bone_list", {N(0), N(list)}), -1);
  EXPECT_EQ(DSList_FromIndex(list)->Count(), 3);
  DSList_EraseAll(list);
  EXPECT_EQ(Num("skeleton_slot_data", {N(0), N(list)}), 1);
  ASSERT_EQ(DSList_FromIndex(list)->Count(), 5);
  // The list holds one map index per slot, stored as a number; item 1 is the clipping slot.
  CDS_HashMap* clip = DSMap_FromIndex(static_cast<int32_t>(RValue_ToReal(DSList_FromIndex(list)->ItemAt(1))));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(mapText(clip, "attachment", nullptr), "clipper");
  EXPECT_EQ(mapText(clip, "bone", nullptr), "root");
  DSList_EraseAll(list);
  // Changes only this instance's slot, so the entry "(none)" shows that the next built-in reads
  // the instance.
  State()->SetSlotAttachment("glow", nullptr, false);
  EXPECT_EQ(Num("skeleton_slot_data_instance", {N(list)}), 1);
  CDS_HashMap* glow = DSMap_FromIndex(static_cast<int32_t>(RValue_ToReal(DSList_FromIndex(list)->ItemAt(4))));
  EXPECT_EQ(mapText(glow, "attachment", nullptr), "(none)");
  const int32_t bitmap = SpriteTable_NewSlot();
  struct Case {
    const char* name;
    double sprite, list;
    const char* error;
  };
  const Case cases[] = {
      {"skeleton_slot_data", double(bitmap), double(list), "skeleton_slot_map: Sprite is not a Skeleton"},
      {"skeleton_animation_list", 99, double(list), "skeleton_animation_list: Sprite is not a Skeleton"},
      {"skeleton_skin_list", 0, 999, "Data structure with index does not exist."},
  };
  for (const Case& c : cases)
    EXPECT_NE(ErrorOf([&] { Call(c.name, {N(c.sprite), N(c.list)}); }).find(c.error), std::string::npos) << c.name;
  EXPECT_NE(ErrorOf([&] { Call("skeleton_slot_data_instance", {N(999)}); }).find("does not exist"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { Call("skeleton_find_slot", {N(0), N(0), N(999)}); }).find("does not exist"),
            std::string::npos);
}

TEST_F(SkeletonInstances, AttachmentsFromSprites) {
  // A bitmap sprite of one 8 x 8 frame on a page.
  const int32_t bitmap = SpriteTable_NewSlot();
  SpriteBitmap b;
  b.width = b.height = 8;
  // One value for each of the 8 x 8 pixels.
  b.pixels.assign(64, 0xFF00FFFFu);
  CSprite* sp = SpriteTable_At(bitmap);
  // Sprite loading gets its textures through this global hook, so it must be set before the call
  // below. The size passed on is in bytes, four to a pixel.
  Sprite_TextureFromPixels = [](int32_t w, int32_t h, const uint32_t* px) {
    return TextureTable_AddFromPixels(w, h, px, w * h * 4);
  };
  Sprite_LoadFromPixels(*sp, b, 1, true, false, false, 4, 4, true);
  // The attachment made from the sprite takes this name, which is how the second call finds it
  // again.
  SpriteTable_SetName(bitmap, "spr_gem");
  SkeletonInstance* s = State();
  EXPECT_EQ(Num("skeleton_attachment_set", {S("glow"), N(bitmap)}), 1);
  EXPECT_EQ(s->createdCount, 1);
  EXPECT_EQ(Str("skeleton_attachment_get", {S("glow")}), "spr_gem");
  EXPECT_EQ(Num("skeleton_attachment_set", {S("glow"), N(bitmap)}), 1);
  EXPECT_EQ(s->createdCount, 1);  // made once, then only selected
  // A text selects an attachment by name, while a number is taken as a sprite index.
  EXPECT_EQ(Num("skeleton_attachment_set", {S("glow"), S("gem")}), 1);
  EXPECT_EQ(Str("skeleton_attachment_get", {S("glow")}), "gem");
  EXPECT_EQ(Num("skeleton_attachment_set", {S("glow"), N(12345)}), 1);  // no such sprite: nothing shown
  EXPECT_EQ(Str("skeleton_attachment_get", {S("glow")}), "");
  // A negative frame is refused with -1, while the next call passes frame 3 of a one-frame sprite
  // and is accepted.
  EXPECT_EQ(Num("skeleton_attachment_create_colour",
                {S("tinted"), N(bitmap), N(-1), N(0), N(0), N(1), N(1), N(0), N(0x00FF00), N(0.5)}), -1);
  EXPECT_EQ(Num("skeleton_attachment_create_colour",
                {S("tinted"), N(bitmap), N(3), N(0), N(0), N(2), N(1), N(45), N(0x00FF00), N(0.5)}), 1);
  EXPECT_EQ(s->createdCount, 2);
  // Entry 0 is the attachment made for spr_gem, so the tinted one is entry 1.
  auto* r = static_cast<spRegionAttachment*>(s->createdAttachments[1]);
  EXPECT_EQ(r->color.g, 1.0f);
  EXPECT_EQ(r->color.r, 0.0f);
  EXPECT_EQ(r->color.a, 0.5f);
  EXPECT_EQ(r->scaleX, 2.0f);
  EXPECT_EQ(r->rotation, 45.0f);
  // A skeletal sprite is not a bitmap.
  EXPECT_EQ(Num("skeleton_attachment_create", {S("bad"), N(0), N(0), N(0), N(0), N(1), N(1), N(0)}), -1);
  // A copy of the instance carries the created attachments, the skin and the animation.
  Num("skeleton_skin_set", {S("alt")});
  Num("skeleton_attachment_set", {S("glow"), S("tinted")});
  CInstance* copy = Make();
  Instance_CopyFrom(copy, inst, false);
  SkeletonInstance* c = State(copy);
  ASSERT_NE(c, nullptr);
  // The copy must have a state of its own, or a later change to one instance would show on the
  // other.
  ASSERT_NE(c, s);
  EXPECT_EQ(c->createdCount, 2);
  EXPECT_STREQ(c->GetSkinName(), "alt");
  EXPECT_STREQ(c->GetSlotAttachmentName("glow"), "tinted");
  // Same name but a different object, so neither instance depends on an attachment that the other
  // one created.
  EXPECT_NE(spSkeleton_findSlot(c->skeleton, "glow")->attachment, spSkeleton_findSlot(s->skeleton, "glow")->attachment);
  // Cleared here because TearDown does not reset this hook.
  Sprite_TextureFromPixels = nullptr;
}

TEST_F(SkeletonInstances, SlotsUnderAPoint) {
  const int32_t list = DSList_New();
  // With the instance at (32, 40) the hitbox spans 24 to 40 both ways, so (32, 32) is its centre.
  Num("skeleton_find_slot", {N(32), N(32), N(list)});
  CDS_List* l = DSList_FromIndex(list);
  std::vector<std::string> names;
  for (int32_t i = 0; i < l->Count(); ++i) names.push_back(RValue_ArgString(l->ItemAt(i), 0));
  // Topmost first: the gem, the hitbox, the body.
  EXPECT_EQ(names, (std::vector<std::string>{"glow", "hitbox", "body"}));
  Num("skeleton_find_slot", {N(0), N(0), N(list)});
  // The list still held the three names, so a count of 0 shows that the built-in empties it first,
  // even when nothing is hit.
  EXPECT_EQ(DSList_FromIndex(list)->Count(), 0);
}

}  // namespace

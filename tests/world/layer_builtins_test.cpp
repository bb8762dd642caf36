// The layer built-ins through the function table: layers, background, sprite and tile elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using namespace wadbuild;

// Makes a string value that somebody must release; as an argument of call() it is released there.
RValue text(const char* t) {
  RValue v;
  RValue_InitCString(&v, t);
  return v;
}
RValue num(double d) {
  return RValue_Real(d);
}

// Loads a small game and makes an empty room the current one, then reaches the built-ins by name,
// as a script would. The helpers differ in what they expect back: a number, an array of numbers,
// or the message of a script error.
class LayerBuiltins : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    WadBuilder b;
    writeGen8(b, DefaultHeader());
    // The tests use these objects by index: 0 is the parent, 1 its child and 2 is related to
    // neither.
    std::vector<ObjectDesc> o(3);
    o[0].name = "parent";
    o[1].name = "child";
    o[1].parent = 0;
    o[2].name = "other";
    writeObjt(b, 17, o);
    ASSERT_TRUE(load(b.build()));
    // The room is made by hand and belongs to the fixture, which deletes it in TearDown.
    room = new CGameRoom;
    SetCurrentRoom(room);
    // -1 means that no other room is the target, so the built-ins work on the current one.
    LayerTargetRoom = -1;
  }
  void TearDown() override {
    // The target room and the forced depth are globals that a test may leave set, so they go back
    // to their resting values here for the next one.
    LayerTargetRoom = -1;
    LayerForceDepth = false;
    LayerForcedDepth = 0;
    // The current room is let go before the delete, so nothing is left pointing at a freed room.
    SetCurrentRoom(nullptr);
    delete room;
    RunnerTest::TearDown();
  }
  // Calls a built-in by name; the caller owns the result.
  RValue call(const char* name, std::vector<RValue> args) {
    int32_t fn = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &fn)) << name;
    // The built-in wants an array of pointers. They point into args, which does not grow from here
    // on, so they stay valid through the call.
    std::vector<RValue*> ptrs;
    for (RValue& v : args) ptrs.push_back(&v);
    // The arguments go also when the built-in raises a script error.
    struct Release {
      std::vector<RValue>& a;
      ~Release() {
        for (RValue& v : a) RValue_Release(&v);
      }
    } release{args};
    RValue r = RValue_Undefined();
    // The two null pointers mean that no instance is making the call. The result goes into r,
    // which starts as undefined in case the built-in sets nothing.
    FunctionTable_Call(nullptr, nullptr, &r, int32_t(args.size()), fn, ptrs.data());
    return r;
  }
  // Reads the number without looking at the kind of the result, so it suits only built-ins that
  // answer with a real.
  double real(const char* name, std::vector<RValue> args) {
    RValue r = call(name, std::move(args));
    double d = r.real;
    RValue_Release(&r);
    return d;
  }
  std::vector<double> reals(const char* name, std::vector<RValue> args) {
    RValue r = call(name, std::move(args));
    std::vector<double> out;
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_ARRAY)) << name;
    // A result that is no array has already failed the check above; the second test keeps its
    // contents from being read as one. The numbers are copied out before the array is released.
    if (r.Kind() == VALUE_ARRAY)
      for (int32_t i = 0; i < r.arr->length; ++i) out.push_back(RValue_ArrayElementPtr(&r, i)->real);
    RValue_Release(&r);
    return out;
  }
  // Gives the message of the script error that was raised, or an empty string when the call went
  // through, in which case its result is released here.
  std::string error(const char* name, std::vector<RValue> args) {
    try {
      RValue r = call(name, std::move(args));
      RValue_Release(&r);
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }
  CGameRoom* room = nullptr;
};

TEST_F(LayerBuiltins, CreatedLayersAreNamedAndFoundByNameOrDepth) {
  const double a = real("layer_create", {num(100)});
  const double b = real("layer_create", {num(100)});
  char expected[32];
  // A layer made without a name gets one from its id in hexadecimal: id 26 would give "_layer_1a".
  std::snprintf(expected, sizeof expected, "_layer_%x", unsigned(a));
  RValue name = call("layer_get_name", {num(a)});
  EXPECT_EQ(std::string(RValue_StringText(&name)), expected);
  RValue_Release(&name);
  // The name is looked up in capitals, hexadecimal digits included, which shows that case does not
  // matter.
  std::string upper = expected;
  for (char& c : upper) c = char(toupper(c));
  EXPECT_EQ(real("layer_get_id", {text(upper.c_str())}), a);
  EXPECT_EQ(room->layers.back()->id, b) << "a new layer goes after those of its depth";
  // A number as a name is its text.
  const double n = real("layer_create", {num(5), num(42)});
  EXPECT_EQ(real("layer_get_id", {num(42)}), n);
  EXPECT_EQ(real("layer_get_id", {text("nothing")}), -1);

  // Dynamic layers are left out of the lists; a depth with no layer gives [-1].
  room->AddInstance(0, 0, 100, 2);
  EXPECT_EQ(reals("layer_get_id_at_depth", {num(100)}), (std::vector<double>{a, b}));
  EXPECT_EQ(reals("layer_get_id_at_depth", {num(7)}), (std::vector<double>{-1}));
  // The list follows the depth, lowest first: n at 5, then a and b at 100 in the order they were
  // made.
  EXPECT_EQ(reals("layer_get_all", {}), (std::vector<double>{n, a, b}));
  EXPECT_EQ(real("layer_exists", {text(expected)}), 1);
  EXPECT_EQ(real("layer_destroy", {num(a)}), -1);
  EXPECT_EQ(real("layer_exists", {num(a)}), 0);
  // The answer is -1 whether or not the layer was there, so only the log tells the two apart.
  EXPECT_EQ(real("layer_destroy", {num(a)}), -1);
  EXPECT_TRUE(logHas("layer_destroy() - layer not found in current room\n"));
}

TEST_F(LayerBuiltins, EmptyRoomsAndWrongCounts) {
  // No layers at all gives an empty array here, unlike the query by depth, which answers [-1].
  EXPECT_TRUE(reals("layer_get_all", {}).empty());
  struct Case {
    const char* name;
    int argc;
    const char* message;
  };
  const Case cases[] = {
      {"layer_get_all", 1, "layer_get_all() - doesn't take any arguments"},
      {"layer_get_id_at_depth", 2, "layer_get_id_at_depth() - takes a single argument"},
      {"layer_get_name", 0, "layer_get_name() - takes a layer name or ID"},
      {"layer_depth", 1, "layer_depth() - wrong number of parameters"},
      {"layer_force_draw_depth", 1, "layer_force_draw_depth() - takes two parameters"},
      {"layer_element_move", 1, "layer_element_move() - takes two parameters"},
      {"layer_destroy_instances", 0, "layer_destroy_instances() - takes one argument"},
      {"layer_get_element_type", 2, "layer_get_element_type() - takes a single parameter"},
      {"layer_hspeed", 1, "layer_hspeed() - wrong number of arguments"},
      {"layer_create", 0, "layer_create() - wrong number of arguments"},
      {"layer_sprite_create", 3, "layer_sprite_create() - wrong number of arguments"},
      {"layer_tile_x", 1, "\"layer_tile_x\"() - wrong number of arguments"},
      {"layer_tile_get_sprite", 0, "\"layer_tile_get_sprite\"() - wrong number of arguments"},
      {"layer_tile_exists", 3, "layer_tile_exists() - takes one or two parameters"},
  };
  // Each case passes as many zeros as its argc says. The whole message is compared, down to the
  // quotation marks that two of the tile built-ins put around their own name.
  for (const Case& c : cases) EXPECT_EQ(error(c.name, std::vector<RValue>(size_t(c.argc), num(0))), c.message);
}

TEST_F(LayerBuiltins, SettingsScriptsTargetRoomAndForcedDepth) {
  const double l = real("layer_create", {num(0), text("L")});
  // The layer is called "L" and found as "l"; a layer can be given by name or by id throughout.
  real("layer_hspeed", {text("l"), num(1.5)});
  real("layer_x", {num(l), num(3)});
  EXPECT_EQ(real("layer_get_hspeed", {num(l)}), 1.5);
  EXPECT_EQ(real("layer_get_x", {num(l)}), 3);
  // A getter for a layer that does not exist answers a plain value, here 0, and raises nothing.
  EXPECT_EQ(real("layer_get_y", {text("missing")}), 0);
  real("layer_set_visible", {num(l), num(0)});
  EXPECT_EQ(real("layer_get_visible", {num(l)}), 0);
  EXPECT_EQ(real("layer_get_shader", {num(l)}), -1);
  real("layer_shader", {num(l), num(4)});
  EXPECT_EQ(real("layer_get_shader", {num(l)}), 4);

  EXPECT_EQ(real("layer_get_script_begin", {num(l)}), -1);
  // A string is no script reference, so the call fails, and it must do so before the instance that
  // runs layer scripts is made: the pointer is still null afterwards.
  EXPECT_EQ(error("layer_script_begin", {num(l), text("scr")}), "layer_script_begin :: invalid script reference");
  EXPECT_EQ(LayerScriptInstance, nullptr);
  real("layer_script_end", {num(l), num(2)});
  EXPECT_EQ(real("layer_get_script_end", {num(l)}), 2);
  EXPECT_NE(LayerScriptInstance, nullptr) << "a layer script makes the instance that runs it";

  // A room index the table does not hold: the current room, while the index is kept.
  real("layer_set_target_room", {num(77)});
  // Index 77 names no room, yet the layer of the current room is found and gives its depth of 0.
  EXPECT_EQ(real("layer_get_depth", {num(l)}), 0);
  EXPECT_EQ(real("layer_get_target_room", {}), 77);
  real("layer_reset_target_room", {});
  EXPECT_EQ(real("layer_get_target_room", {}), -1);

  // The forced depth is held between -16000 and 16000 and loses its fraction, so 12.7 becomes 12.
  for (auto [in, out] : {std::pair{20000.0, 16000.0}, {-20000.0, -16000.0}, {12.7, 12.0}}) {
    real("layer_force_draw_depth", {num(1), num(in)});
    EXPECT_EQ(real("layer_get_forced_depth", {}), out);
  }
  EXPECT_EQ(real("layer_is_draw_depth_forced", {}), 1);
  Layer_RoomEnd(room);
}

TEST_F(LayerBuiltins, DepthChangesQueueTheLayersInstances) {
  const double l = real("layer_create", {num(10), text("L")});
  CInstance* a = room->AddInstanceOnLayer(0, 0, Layer_Get(room, int32_t(l)), 2);
  // Adding the instance may have queued it already. The list is emptied so that its size counts
  // only what layer_depth adds.
  PendingDepthList.clear();
  real("layer_depth", {num(l), num(10)});
  EXPECT_TRUE(PendingDepthList.empty()) << "the same depth changes nothing";
  real("layer_depth", {num(l), num(-5)});
  // The instance has its new depth at once, while the queued entry waits for UpdateActiveLists.
  EXPECT_EQ(a->depth, -5);
  ASSERT_EQ(PendingDepthList.size(), 1u);
  UpdateActiveLists();
  // Working through the queue must leave the instance on its own layer, which moved with it, and
  // not put it on another layer for depth -5.
  EXPECT_EQ(a->layerId, int32_t(l));
  EXPECT_EQ(real("layer_get_depth", {num(l)}), -5);
}

TEST_F(LayerBuiltins, InstancesOnLayers) {
  const double l = real("layer_create", {num(0), text("L")});
  const double other = real("layer_create", {num(0), text("O")});
  CRoomLayer* layer = Layer_Get(room, int32_t(l));
  CInstance* child = room->AddInstanceOnLayer(0, 0, layer, 1);
  // This one is added by depth, not to a named layer, so it can be moved onto one below.
  CInstance* loose = room->AddInstance(0, 0, 3, 2);
  EXPECT_EQ(real("layer_has_instance", {num(l), num(0)}), 1) << "an instance of a child object";
  EXPECT_EQ(real("layer_has_instance", {num(l), num(2)}), -1) << "no match is -1, not 0";
  // The second argument may be an object index, as in the two checks above, or the id of one
  // instance.
  EXPECT_EQ(real("layer_has_instance", {num(l), num(child->id)}), 1);
  EXPECT_EQ(real("layer_has_instance", {num(l), num(999999)}), -1);
  EXPECT_TRUE(logHas("layer_has_instance() - could not find specified instance\n"));

  // Adding an instance to a layer takes it off the one it was on: its layerId now names the new
  // layer.
  real("layer_add_instance", {num(other), num(loose->id)});
  EXPECT_EQ(loose->layerId, int32_t(other));
  // Here an unknown instance raises an error, while layer_has_instance only logs it and answers
  // -1.
  EXPECT_EQ(error("layer_add_instance", {num(other), num(123456)}),
            "layer_add_instance() - could not find specified instance");
  EXPECT_EQ(error("layer_add_instance", {text("none"), num(loose->id)}),
            "layer_add_instance() - could not find specified layer in current room");

  // Element queries.
  const double ie = Layer_As<CRoomLayerInstance>(layer->elements[0])->id;
  EXPECT_EQ(real("layer_instance_get_instance", {num(ie)}), child->id);
  // Type 2 is an element that holds an instance.
  EXPECT_EQ(real("layer_get_element_type", {num(ie)}), 2);
  EXPECT_EQ(real("layer_get_element_layer", {num(ie)}), l);
  EXPECT_EQ(reals("layer_get_all_elements", {num(l)}), (std::vector<double>{ie}));
  // Moving the element takes its instance along, so child->layerId changes too.
  real("layer_element_move", {num(ie), num(other)});
  EXPECT_EQ(child->layerId, int32_t(other));
  real("layer_element_move", {num(ie), num(424242)});
  EXPECT_TRUE(logHas("layer_element_move() - can't find target layer\n"));

  // Deactivation by layer stops at the first instance already deactivated.
  real("instance_deactivate_layer", {num(other)});
  // The flags change at once; the move between the active lists is queued.
  EXPECT_TRUE(child->flags & INST_DEACTIVATED);
  EXPECT_TRUE(loose->flags & INST_DEACTIVATED);
  const size_t queued = PendingActivationList.size();
  real("instance_deactivate_layer", {num(other)});
  // Both instances are already off, so a second call must not queue them again.
  EXPECT_EQ(PendingActivationList.size(), queued);
  // The queue is worked off before the opposite request, so each change is complete before the
  // next one starts.
  UpdateActiveLists();
  real("instance_activate_layer", {num(other)});
  EXPECT_FALSE(child->flags & INST_DEACTIVATED);
  EXPECT_FALSE(loose->flags & INST_DEACTIVATED);
  UpdateActiveLists();

  real("layer_destroy_instances", {num(other)});
  EXPECT_FALSE(child->IsLive());
  EXPECT_FALSE(loose->IsLive());
  EXPECT_EQ(real("layer_exists", {num(other)}), 1) << "the layer stays";
}

// Elements made while another room is the target wait, unbound, for that room to start.
TEST_F(LayerBuiltins, AnotherRoomTakesUnboundElements) {
  // This room belongs to the room table, unlike the fixture's own, so the test does not delete it.
  const int32_t index = RoomTable_Add();
  CGameRoom* stored = RoomTable_Get(index);
  ASSERT_NE(stored, nullptr);
  real("layer_set_target_room", {num(index)});
  const double l = real("layer_create", {num(3), text("Far")});
  // The layer must land in the stored room alone and not show up in the current one.
  EXPECT_EQ(Layer_Get(room, int32_t(l)), nullptr);
  ASSERT_NE(Layer_Get(stored, int32_t(l)), nullptr);
  // In the current room an unknown id raises an error, as in the test above. A stored room accepts
  // it, because its instances need not exist yet.
  real("layer_add_instance", {num(l), num(555555)});  // no instance needed
  const double s = real("layer_sprite_create", {num(l), num(1), num(2), num(0)});
  EXPECT_GE(s, 0);
  CRoomLayerElement* e = Layer_FindElement(stored, int32_t(s));
  ASSERT_NE(e, nullptr);
  // An element is set up only when its room runs, so this one is stored but not initialised.
  EXPECT_FALSE(e->initialised);
  // The element is filed under the instance's id and holds a null instance until there is one to
  // bind.
  auto* ie = stored->instanceElements.Find(555555);
  ASSERT_NE(ie, nullptr);
  EXPECT_EQ(ie->instance, nullptr);
  real("layer_reset_target_room", {});
}

TEST_F(LayerBuiltins, BackgroundElements) {
  const double l = real("layer_create", {num(0), text("Back")});
  const double bg = real("layer_background_create", {num(l), num(3)});
  ASSERT_GE(bg, 0);
  struct Get {
    const char* name;
    double value;
  };
  // These are the values a new background starts with; only the sprite, 3, comes from the
  // arguments.
  for (const Get& g : {Get{"layer_background_get_blend", -1}, {"layer_background_get_alpha", 1},
                       {"layer_background_get_xscale", 1}, {"layer_background_get_index", 0},
                       {"layer_background_get_speed", 1}, {"layer_background_get_visible", 1},
                       {"layer_background_get_sprite", 3}, {"layer_background_get_stretch", 0}})
    EXPECT_EQ(real(g.name, {num(bg)}), g.value) << g.name;
  real("layer_background_change", {num(bg), num(9)});
  EXPECT_EQ(real("layer_background_get_sprite", {num(bg)}), 9);
  // Switches are read as true or false, so 0.7 is kept as 1 and not as a fraction.
  real("layer_background_htiled", {num(bg), num(0.7)});
  EXPECT_EQ(real("layer_background_get_htiled", {num(bg)}), 1);
  real("layer_background_blend", {num(bg), num(0x123456)});
  EXPECT_EQ(real("layer_background_get_blend", {num(bg)}), 0x123456);
  EXPECT_EQ(real("layer_background_exists", {num(l), num(bg)}), 1);
  EXPECT_EQ(real("layer_background_get_id", {num(l)}), -1) << "made elements have no name";

  // A getter given an element of another kind answers its missing value, silently.
  const double sp = real("layer_sprite_create", {num(l), num(0), num(0), num(1)});
  EXPECT_EQ(real("layer_background_get_xscale", {num(sp)}), 1);
  // The scale of 1 above is also what a new background has, so it proves little. The index does: a
  // background would answer 0, and -1 shows that the sprite element was turned away.
  EXPECT_EQ(real("layer_background_get_index", {num(sp)}), -1);
  EXPECT_EQ(real("layer_background_exists", {num(l), num(sp)}), 0);
  // The destroy built-ins take an element of any kind.
  real("layer_sprite_destroy", {num(bg)});
  EXPECT_EQ(Layer_FindElement(room, int32_t(bg)), nullptr);
}

TEST_F(LayerBuiltins, SpriteElementsAndTheirDynamicLayer) {
  const double l = real("layer_create", {num(0), text("S")});
  const double other = real("layer_create", {num(1), text("T")});
  const double sp = real("layer_sprite_create", {num(l), num(4.5), num(6), num(2)});
  EXPECT_EQ(real("layer_sprite_get_blend", {num(sp)}), -1);
  // The setters do not agree on their result: the one for the index answers 0, the one for x
  // answers -1.
  EXPECT_EQ(real("layer_sprite_index", {num(sp), num(3)}), 0);
  EXPECT_EQ(real("layer_sprite_get_index", {num(sp)}), 3);
  EXPECT_EQ(real("layer_sprite_x", {num(sp), num(8)}), -1);
  EXPECT_EQ(real("layer_sprite_get_x", {num(sp)}), 8);
  // y still has the value given at creation, so setting x left it alone.
  EXPECT_EQ(real("layer_sprite_get_y", {num(sp)}), 6);
  // 16777215 is 0xFFFFFF. It must come back as that number and not be confused with the -1 that
  // stands for a blend never set.
  real("layer_sprite_blend", {num(sp), num(16777215)});
  EXPECT_EQ(real("layer_sprite_get_blend", {num(sp)}), 16777215);
  EXPECT_EQ(real("layer_sprite_exists", {num(l), num(sp)}), 1);
  // With two arguments the question is about one layer, so the same sprite does not exist on the
  // other.
  EXPECT_EQ(real("layer_sprite_exists", {num(other), num(sp)}), 0);
  EXPECT_EQ(error("layer_sprite_create", {text("nope"), num(0), num(0), num(0)}),
            "layer_sprite_create() - could not find specified layer in current room\n");

  // A named sprite (as the room data gives) is found by name.
  auto* named = new CRoomLayerSprite;
  named->name = "Shell";
  // The element is handed over to the layer here, and the test never deletes it.
  const int32_t namedId = Layer_AddElement(room, Layer_Get(room, int32_t(l)), named, true);
  EXPECT_EQ(real("layer_sprite_get_id", {num(l), text("shell")}), namedId);

  // The last element of a dynamic layer takes the layer with it.
  auto* e = new CRoomLayerSprite;
  const int32_t dynElement = Layer_AddElementAtDepth(room, 50, e, true, true);
  // The layer's id is noted now, because the destroy below removes both the element and its layer,
  // and e may not be used after it.
  const int32_t dynLayer = e->layer->id;
  real("layer_sprite_destroy", {num(dynElement)});
  EXPECT_EQ(Layer_Get(room, dynLayer), nullptr);
}

// A create whose argument cannot be read raises the error and keeps no element: each was made
// before its arguments were read, and a wrong one left it to nobody (the leak checker's find).
TEST_F(LayerBuiltins, ACreateWithAWrongArgumentKeepsNothing) {
  const double l = real("layer_create", {num(0), text("W")});
  struct Case {
    const char* name;
    std::vector<RValue> args;
  };
  // Undefined cannot be read as a number, which is what makes each call below fail.
  const RValue none = RValue_Undefined();
  // The bad argument never comes first: the layer before it is valid, so each call gets past
  // finding its layer and fails on a later value.
  const Case cases[] = {
      {"layer_sprite_create", {num(l), num(0), none, num(0)}},
      {"layer_background_create", {num(l), none}},
      {"layer_tile_create", {num(l), num(0), num(0), num(0), num(0), num(0), none, num(1)}},
  };
  CRoomLayer* layer = Layer_Get(room, int32_t(l));
  ASSERT_NE(layer, nullptr);
  // c.args is passed as a copy and released by call(). That is harmless to the table, since
  // numbers and undefined own no memory.
  for (const Case& c : cases) {
    EXPECT_NE(error(c.name, c.args), "") << c.name;
    // The layer must still be empty after the error, with no half-made element on it.
    EXPECT_TRUE(layer->elements.empty()) << c.name;
  }
}

TEST_F(LayerBuiltins, TileElements) {
  const double l = real("layer_create", {num(0), text("T")});
  const double t = real("layer_tile_create", {num(l), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
  // The region is the last four arguments of the create call, in the same order.
  EXPECT_EQ(reals("layer_tile_get_region", {num(t)}), (std::vector<double>{4, 5, 6, 7}));
  EXPECT_EQ(real("layer_tile_get_visible", {num(t)}), 1);
  real("layer_tile_visible", {num(t), num(0)});
  EXPECT_EQ(real("layer_tile_get_visible", {num(t)}), 0);
  // 0.5 counts as true; cutting it down to a whole number would have given 0.
  real("layer_tile_visible", {num(t), num(0.5)});
  EXPECT_EQ(real("layer_tile_get_visible", {num(t)}), 1);
  // The blend does lose its fraction: 255.9 becomes 255, not 256.
  real("layer_tile_blend", {num(t), num(255.9)});
  EXPECT_EQ(real("layer_tile_get_blend", {num(t)}), 255);
  real("layer_tile_region", {num(t), num(9), num(8), num(7), num(6)});
  EXPECT_EQ(reals("layer_tile_get_region", {num(t)}), (std::vector<double>{9, 8, 7, 6}));
  // For a missing element the answer is the plain number -1 and no array, so reals() would fail
  // here. A real owns nothing and needs no release.
  RValue missing = call("layer_tile_get_region", {num(98765)});
  EXPECT_EQ(missing.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(missing.real, -1);
  // A missing element has a scale of 1, not -1 or 0, like the background getter given the wrong
  // kind.
  EXPECT_EQ(real("layer_tile_get_xscale", {num(98765)}), 1);

  const double sp = real("layer_sprite_create", {num(l), num(0), num(0), num(0)});
  EXPECT_EQ(real("layer_tile_exists", {num(sp)}), 1) << "one argument: any kind";
  // With a layer as first argument the kind counts as well: the sprite is on this layer, yet it is
  // no tile.
  EXPECT_EQ(real("layer_tile_exists", {num(l), num(sp)}), 0);
  EXPECT_EQ(real("layer_tile_exists", {num(l), num(t)}), 1);
  real("layer_tile_destroy", {num(t)});
  EXPECT_EQ(real("layer_tile_exists", {num(t)}), 0);
  // An unknown layer gives -1 and a line in the log, where layer_sprite_create raises an error.
  EXPECT_EQ(real("layer_tile_create", {text("none"), num(0), num(0), num(0), num(0), num(0), num(0), num(0)}), -1);
  EXPECT_TRUE(logHas("layer_tile_create() - could not find specified layer in current room\n"));
}

}  // namespace

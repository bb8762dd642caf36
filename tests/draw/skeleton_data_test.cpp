// Skeletal sprite data: blobs in the data file, the readers' refusals, page textures, posing and
// the frame rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "draw/skeleton_kit/kit.h"
#include "skeleton_fixture.h"
#include "world/frame_timer.h"
#include "world/game_header.h"

namespace {

// Clears what a test leaves in the shared sprite and texture tables and puts the global frame
// timer's target back to 0. The tests load sprites and read them back at index 0, or drive the
// atlas and JSON readers directly.
class SkeletonData : public DrawTest {
 protected:
  void TearDown() override {
    SpriteTable_Clear();
    TextureTable_Shutdown();
    FrameTimer().SetTargetFps(0);
  }
};

TEST_F(SkeletonData, BlobOfEachVersionLoadsTheFixture) {
  // The same fixture is packed in each blob layout, so every expectation below must hold whichever
  // version was read.
  for (int32_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Skel_LoadSprite(Skel_FixtureBlob(version)), 0);
    CSprite* s = SpriteTable_At(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SPRITE_SKELETAL);
    // The largest int32: a skeletal sprite's frame count is not taken from its animations' length.
    EXPECT_EQ(s->frameCount, 2147483647);
    ASSERT_NE(s->skeleton, nullptr);
    ASSERT_TRUE(s->skeleton->IsValid());
    const spSkeletonData* d = s->skeleton->skeletonData;
    ASSERT_EQ(d->bones.size(), 3u);
    EXPECT_EQ(d->bones[2]->parent, d->bones[1].get());
    EXPECT_EQ(d->slots.size(), 5u);
    EXPECT_EQ(d->skins.size(), 2u);
    ASSERT_NE(d->defaultSkin, nullptr);
    EXPECT_EQ(d->animations.size(), 2u);
    EXPECT_FLOAT_EQ(d->animations[0]->duration, 1.0f);
    EXPECT_FLOAT_EQ(d->animations[1]->duration, 0.5f);
    EXPECT_EQ(d->slots[4]->blendMode, SP_BLEND_MODE_ADDITIVE);
    EXPECT_TRUE(d->slots[4]->hasDarkColor);
    EXPECT_EQ(SkeletonAtlas_PageCount(s->skeleton), 1);
    EXPECT_GE(SkeletonAtlas_PageTexture(s->skeleton, 0), 0);
  }
}

// The atlas text of n pages, one 8 x 8 region on each.
std::string pagesAtlas(int n) {
  // Every page begins with a blank line and its text depends only on its own number, so the text
  // for one page is an exact prefix of the text for two. The length test further down relies on
  // that.
  std::string a;
  for (int i = 0; i < n; ++i)
    a += "\np" + std::to_string(i) + ".png\nsize: 8,8\nr" + std::to_string(i) + "\n  xy: 0, 0\n  size: 8, 8\n";
  return a;
}
// It names only region r0, which is on the first page, so it resolves against an atlas of one page
// or more.
const char* kTinyJson = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r0"}],
  "skins":{"default":{"s":{"r0":{"width":8,"height":8}}}}})";

TEST_F(SkeletonData, PageTexturesAreBoundByOrder) {
  wadbuild::SkeletonPage png;
  png.width = png.height = 32;
  png.bytes = Skel_Bytes(Skel_ReadFixture("fixture_skel.png"));
  // One page in the blob, two in the atlas: both are made from the one picture.
  ASSERT_EQ(Skel_LoadSprite(wadbuild::skeletonBlob(1, kTinyJson, pagesAtlas(2), {png})), 0);
  SkeletonSpriteData* d = SpriteTable_At(0)->skeleton;
  ASSERT_TRUE(d->IsValid());
  ASSERT_EQ(SkeletonAtlas_PageCount(d), 2);
  for (int32_t n : {0, 1}) {
    EXPECT_TRUE(TextureTable_IsValid(SkeletonAtlas_PageTexture(d, n)));
    // The atlas text says 8 x 8, yet the page takes the 32 x 32 of the picture bound to it.
    EXPECT_EQ(d->atlas->pages->width, 32);
    EXPECT_EQ(d->atlas->pages->next->width, 32);
  }
  // Three records, three pages: three textures in order; past the end gives the first page's.
  ASSERT_EQ(Skel_LoadSprite(wadbuild::skeletonBlob(2, kTinyJson, pagesAtlas(3), {png, png, png})), 0);
  // Fetched again, because the earlier pointer belongs to the sprite data this load replaced.
  d = SpriteTable_At(0)->skeleton;
  ASSERT_TRUE(d->IsValid());
  const int32_t t0 = SkeletonAtlas_PageTexture(d, 0), t1 = SkeletonAtlas_PageTexture(d, 1),
                t2 = SkeletonAtlas_PageTexture(d, 2);
  EXPECT_NE(t0, t1);
  EXPECT_NE(t1, t2);
  EXPECT_LT(t0, t1);
  EXPECT_LT(t1, t2);
  // An index past the last page falls back to page 0 and not to an invalid texture.
  EXPECT_EQ(SkeletonAtlas_PageTexture(d, 7), t0);
  EXPECT_EQ(d->atlas->pages->width, 32);
  // Freed only with the sprite's own data.
  EXPECT_TRUE(TextureTable_IsValid(t2));
  SpriteTable_Clear();
  EXPECT_FALSE(TextureTable_IsValid(t2));
}

TEST_F(SkeletonData, ShortOrMalformedBlobsGiveNoSkeleton) {
  const std::vector<uint8_t> good = Skel_FixtureBlob(2);
  // Takes the blob by value, so good stays intact and each case differs from it in one 32-bit
  // word.
  auto word = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
  };
  // The words patched are the version at 0, the JSON length at 4, the atlas length at 8, and at 12
  // the page count, or in version 1 the page size. The values are chosen to upset careless
  // arithmetic: 0xFFFFFFF0 is -16 when read as signed, and 0x40000000 times 4 wraps to 0 in 32
  // bits.
  const Case cases[] = {
      {"version 3", word(good, 0, 3)},
      {"json length past the record", word(good, 4, 0x7FFFFFF0)},
      {"atlas length past the record", word(good, 8, 0xFFFFFFF0)},
      {"page count past the record", word(good, 12, 0x40000000)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"cut inside the page", std::vector<uint8_t>(good.begin(), good.end() - 40)},
      {"version 1 page size past the record", word(Skel_FixtureBlob(1), 12, 0x7FFFFFFF)},
  };
  // A bad blob does not fail the load: the sprite still exists and is still skeletal, so code
  // using it has to check its skeleton before touching it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Skel_LoadSprite(c.blob), 0);
    CSprite* s = SpriteTable_At(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SPRITE_SKELETAL);
    // Either a null skeleton or one that reports itself invalid is accepted.
    EXPECT_FALSE(s->skeleton && s->skeleton->IsValid());
    EXPECT_NE(std::string(spKit_lastError()).find("Spine Error Detected: spr_skel - "), std::string::npos);
  }
}

TEST_F(SkeletonData, ReferencesThatDoNotResolveFailTheRead) {
  const std::string atlas = Skel_ReadFixture("fixture_skel.atlas");
  spBone_setYDown(true);
  struct Case {
    const char* json;
    const char* error;
  };
  // Each text breaks one reference or length, so the message shows which check caught it. The mesh
  // has three vertices, so index 3 is one too far. A box of 3 vertices needs 6 plain numbers;
  // given 3 it is read as weighted, where each vertex starts with a bone count: 0, 0, then 1, with
  // nothing left for that bone's values.
  const Case cases[] = {
      {R"({"bones":[{"name":"root"},{"name":"b","parent":"nope"}]})", "Parent bone not found: nope"},
      {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"x"}]})", "Slot bone not found: x"},
      {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
          "skins":{"default":{"s":{"a":{"path":"missing"}}}}})", "Region not found: missing"},
      {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
          "skins":{"default":{"s":{"m":{"type":"mesh","path":"arm","uvs":[0,0,1,0,1,1],
          "triangles":[0,1,3],"vertices":[0,0,1,0,1,1]}}}}})", "Mesh index past the vertex count"},
      {R"({"bones":[{"name":"root"}],"skins":{"default":{"ghost":{}}}})", "Skin slot not found: ghost"},
      {R"({"bones":[{"name":"root"}],"animations":{"a":{"events":[{"time":0,"name":"e"}]}}})", "Event not found: e"},
      {R"({"bones":[{"name":"root"}],"animations":{"a":{"bones":{"zz":{"rotate":[{"time":0}]}}}}})",
       "Animation bone not found: zz"},
      {R"({"bones":[]})", "Skeleton has no bones"},
      {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
          "skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1]}}}}})",
       "Weighted vertices end early"},
      // A bone count that saturates to INT32_MAX: four times it must not wrap past the check.
      {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
          "skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":4,"vertices":[4444444444]}}}}})",
       "Weighted vertices end early"},
      {R"({"bones":[{"name":"root")", "Invalid skeleton JSON"},
  };
  // One atlas serves every case and is disposed of last, after the readers that were created on
  // it.
  spAtlas* a = spAtlas_create(atlas.data(), static_cast<int32_t>(atlas.size()), "", nullptr);
  ASSERT_NE(a, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A new reader for each case, so its error text cannot come from an earlier one.
    spSkeletonJson* j = spSkeletonJson_create(a);
    spSkeletonData* d = spSkeletonJson_readSkeletonData(j, c.json, static_cast<int32_t>(std::strlen(c.json)));
    // A failed expectation here does not end the test, so the disposal below still runs; in the
    // normal case it is handed null.
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(j->error.find(c.error), std::string::npos) << j->error;
    spSkeletonData_dispose(d);
    spSkeletonJson_dispose(j);
  }
  spAtlas_dispose(a);
}

TEST_F(SkeletonData, AMeshHullIsHeldToItsVertices) {
  const std::string atlas = Skel_ReadFixture("fixture_skel.atlas");
  spAtlas* a = spAtlas_create(atlas.data(), static_cast<int32_t>(atlas.size()), "", nullptr);
  ASSERT_NE(a, nullptr);
  const struct {
    const char* hull;
    // The hull is given in vertices but stored as a count of coordinates, twice as many, and held
    // to 0..6 for these three vertices: 2 gives 4 and -5 gives 0. Doubling 2147483520 would
    // overflow an int32, yet the result must be 6.
    int32_t length;
  } cases[] = {{"2", 4}, {"2147483520", 6}, {"-5", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hull);
    const std::string json = std::string(R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],
        "skins":{"default":{"s":{"m":{"type":"mesh","path":"arm","uvs":[0,0,1,0,1,1],
        "triangles":[0,1,2],"vertices":[0,0,1,0,1,1],"hull":)") + c.hull + "}}}}}";
    spSkeletonJson* j = spSkeletonJson_create(a);
    spSkeletonData* d = spSkeletonJson_readSkeletonData(j, json.c_str(), static_cast<int32_t>(json.size()));
    ASSERT_NE(d, nullptr) << j->error;
    // The cast rests on the JSON declaring m as a mesh; slot 0 is its only slot.
    const auto* m = static_cast<const spMeshAttachment*>(spSkin_getAttachment(d->defaultSkin, 0, "m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->hullLength, c.length);
    spSkeletonData_dispose(d);
    spSkeletonJson_dispose(j);
  }
  spAtlas_dispose(a);
}

TEST_F(SkeletonData, AtlasTextsThatDoNotParseAreRefused) {
  const char* bad[] = {
      "\nsize: 8,8\n",                             // a field before any page
      "\np.png\nsize: 8,8\nr\n  xy: a, b\n",       // numbers that are not
      "\np.png\nsize: 8,8\nr\n  size: -4, 8\n",    // a negative size
  };
  for (const char* t : bad) {
    SCOPED_TRACE(t);
    EXPECT_EQ(spAtlas_create(t, static_cast<int32_t>(std::strlen(t)), "", nullptr), nullptr);
    EXPECT_NE(std::string(spKit_lastError()).find("Atlas line"), std::string::npos);
  }
  // A text is read only up to its length: what follows is not part of it.
  const std::string two = pagesAtlas(2);
  // The buffer holds two pages but the length covers just the first, so a reader that ran on to
  // the terminator would find a second page.
  spAtlas* a = spAtlas_create(two.data(), static_cast<int32_t>(pagesAtlas(1).size()), "", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pages->next, nullptr);
  // The region is 8 wide at x = 0 on a page 8 wide, so its right edge is 8 / 8 = 1.
  EXPECT_EQ(a->regions->u2, 1.0f);
  spAtlas_dispose(a);
}

TEST_F(SkeletonData, AtlasPageNamesStayInTheirFolder) {
  // Three ways out of the folder: a leading parent step, an absolute path, and a path that goes
  // down one level and then up two.
  for (const char* t : {"\n../up.png\nsize: 8,8\n", "\n/etc/abs.png\nsize: 8,8\n", "\na/../../b.png\nsize: 8,8\n"}) {
    spAtlas* a = spAtlas_create(t, static_cast<int32_t>(std::strlen(t)), "skel/", nullptr);
    ASSERT_NE(a, nullptr) << t;
    // The atlas itself is still accepted; only the page goes without a texture, shown by -1.
    EXPECT_EQ(a->pages->rendererObject, -1) << t;
    spAtlas_dispose(a);
  }
}

// ---- Pose: image_index to animation time ----

class SkeletonPose : public SkeletonData {
 protected:
  // Sets the global file format and game speed that turn image_index into seconds: at 10 frames a
  // second a frame is 0.1 s, walk is 10 frames and wave, at 0.5 s, is 5. TearDown puts the format
  // back to 1 and leaves the timer to the base class.
  void SetUp() override {
    SkeletonData::SetUp();
    data = Skel_FixtureData();
    ASSERT_NE(data, nullptr);
    // A format-2 file at 10 frames a second: walk (1 s) is F = 10 frames.
    GameHeader_Mutable().majorVersion = 2;
    FrameTimer().SetTargetFps(10);
  }
  void TearDown() override {
    GameHeader_Mutable().majorVersion = 1;
    SkeletonData::TearDown();
  }
  // Needs something playing on track 0. A new SkeletonInstance already has walk there, so this
  // works before the first Pose.
  float trackTime(SkeletonInstance& s) { return spAnimationState_getCurrent(s.state, 0)->trackTime; }
  SkeletonSpriteData* data = nullptr;
};

TEST_F(SkeletonPose, FramesMapToTimeWithBothWrapRules) {
  struct Case {
    const char* what;
    float lastFrame;
    int32_t lastDirection;
    float frame;
    float delta;  // seconds the track moves
    int32_t direction;
  };
  // Frames are wrapped into 0..10 before they are compared. From 0 to -1 the new frame is 9, so
  // with no direction set the track moves 0.9 s forward and not 0.1 s back. From 9.5 to 0.2 the
  // drop of 9.3 is at least 9, so it counts as passing the end: 0.5 + 0.2 frames, or 0.07 s.
  const Case cases[] = {
      {"one frame on", 3, 1, 4, 0.1f, 1},
      {"a jump of 7 is at least F / 2", 2, 0, 9, 0.7f, 0},
      {"backwards across 0: G = 9", 0, 0, -1, 0.9f, 0},
      {"across the end going forward", 9.5f, 1, 10.3f, 0.08f, 0},
      {"last to first frame", 9, 1, 10, 0.1f, 0},
      {"one frame back", 5, -1, 4, -0.1f, -1},
      {"H - G >= F - 1 without a direction", 9.5f, 0, 0.2f, 0.07f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkeletonInstance s(data);
    ASSERT_NE(s.state, nullptr);
    s.Pose(c.lastFrame, 0, 0, 1, 1, 0, nullptr, nullptr);
    // The first Pose brings the track to the starting frame but also sets these two fields by its
    // own rules, so they are overwritten to give the measured step exactly the history the case
    // asks for.
    s.lastFrame = c.lastFrame;
    s.lastDirection = c.lastDirection;
    const float before = trackTime(s);
    s.Pose(c.frame, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(trackTime(s) - before, c.delta, 1e-4f);
    EXPECT_EQ(s.lastDirection, c.direction);
    // The frame is remembered as passed in, not wrapped: -1 stays -1 and 10.3 stays 10.3.
    EXPECT_FLOAT_EQ(s.lastFrame, c.frame);
  }
}

TEST_F(SkeletonPose, StepsThroughTheWholeAnimationEvenly) {
  SkeletonInstance s(data);
  for (int f = 0; f <= 10; ++f) {
    const float before = trackTime(s);
    s.Pose(static_cast<float>(f), 0, 0, 1, 1, 0, nullptr, nullptr);
    // The pose at frame 0 has no earlier step to measure, so checking starts at frame 1.
    if (f > 0) {
      EXPECT_NEAR(trackTime(s) - before, 0.1f, 1e-5f) << f;
    }
  }
  EXPECT_EQ(s.lastDirection, 0);  // the step from 9 to 10 (frame 0 again)
}

TEST_F(SkeletonPose, AnUnchangedPoseDoesNoAnimationWork) {
  SkeletonInstance s(data);
  s.Pose(3, 10, 20, 2, 1, 30, nullptr, nullptr);
  const float t = trackTime(s);
  s.Pose(3, 10, 20, 2, 1, 30, nullptr, nullptr);
  EXPECT_EQ(trackTime(s), t);
  // Each pose value on its own makes it a new pose; the dirty flag does too.
  s.Pose(3, 10, 20, 2, 1, 31, nullptr, nullptr);
  // The root turns by the negative of the instance angle.
  EXPECT_EQ(s.skeleton->root->rotation, -31.0f);
  // Changing a track marks the state dirty. Without that the next Pose, whose arguments are the
  // same as last time, would be skipped and the new track time would not reach the bones.
  s.SetTrackFrame(0, 2);
  EXPECT_EQ(s.dirty, 1);
  s.Pose(3, 10, 20, 2, 1, 31, nullptr, nullptr);
  EXPECT_EQ(s.dirty, 0);
  // The instance scale goes to the root, its sign to the skeleton.
  s.Pose(3, 10, 20, -2, 0.5f, 31, nullptr, nullptr);
  // A scale of -2 is split: the skeleton gets -1 and the root gets the size, 2.
  EXPECT_EQ(s.skeleton->scaleX, -1.0f);
  EXPECT_EQ(s.skeleton->root->scaleX, 2.0f);
  EXPECT_EQ(s.skeleton->root->scaleY, 0.5f);
}

TEST_F(SkeletonPose, RatesFollowTheDataFileFormat) {
  SkeletonInstance s(data);
  // Format 2: the game speed, whole for the frame built-ins.
  FrameTimer().SetTargetFps(59.94);
  EXPECT_NEAR(s.GetAnimationFrameCount(nullptr, 0), 59.94f, 1e-3f);
  // The rate is cut to 59 first, then 59 x 1 + 0.5 = 59.5 is cut to 59.
  EXPECT_EQ(s.GetAnimationFrames("walk"), 59);
  EXPECT_EQ(s.GetAnimationFrames("wave"), 30);  // 59 x 0.5 + 0.5
  // A sprite with a speed in frames per second uses its own rate; per game frame the game's.
  CSprite* sprite = SpriteTable_At(0);
  // Type 0 reads the speed as frames per second, so 24 is the rate itself; type 1 is per game
  // frame and leaves the game's rate in force.
  sprite->playbackSpeed = 24, sprite->playbackSpeedType = 0;
  EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(sprite, 0), 24.0f);
  sprite->playbackSpeedType = 1;
  EXPECT_NEAR(s.GetAnimationFrameCount(sprite, 0), 59.94f, 1e-3f);
  // Format 1 without a room: 30.
  GameHeader_Mutable().majorVersion = 1;
  EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(sprite, 0), 30.0f);
  // Event times are multiplied by the rate in force, now 30, so frames 15 and 30 are events at 0.5
  // s and 1 s.
  EXPECT_EQ(s.GetEventFrames("walk", "step"), (std::vector<float>{15, 30}));
  EXPECT_TRUE(s.GetEventFrames("walk", "nothing").empty());
  EXPECT_TRUE(s.GetEventFrames("wave", "step").empty());
  EXPECT_TRUE(s.GetEventFrames("missing", "step").empty());
  // A track with nothing on it and a negative track both give a rate of 0, so a caller must not
  // divide by the result unchecked.
  EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(nullptr, 3), 0.0f);
  EXPECT_FLOAT_EQ(s.GetAnimationFrameCount(nullptr, -1), 0.0f);
}

TEST_F(SkeletonPose, TrackFramesWrapIntoTheAnimation) {
  SkeletonInstance s(data);
  s.SetTrackFrame(0, 23);  // Ri = 10: 23 frames of a 10-frame animation is 0.3 s
  EXPECT_NEAR(trackTime(s), 0.3f, 1e-5f);
  EXPECT_NEAR(s.GetTrackFrame(0), 3.0f, 1e-4f);
  // Negative frames wrap from the end: -2 in a 10-frame animation is frame 8.
  s.SetTrackFrame(0, -2);
  EXPECT_NEAR(s.GetTrackFrame(0), 8.0f, 1e-4f);
  EXPECT_FLOAT_EQ(s.GetTrackFrame(5), 0.0f);
}

TEST_F(SkeletonPose, MixesAndAnimationSelection) {
  SkeletonInstance s(data);
  EXPECT_STREQ(s.GetTrackAnimationName(0), "walk");
  // No mix: false and the frame back to 0.
  s.lastFrame = 4;
  EXPECT_FALSE(s.SetAnimation("wave"));
  EXPECT_EQ(s.lastFrame, 0.0f);
  EXPECT_STREQ(s.currentAnimation->name.c_str(), "wave");
  // With a mix for the pair: true, the frame kept.
  s.SetMix("wave", "wave", 0.2f);
  s.Pose(1, 0, 0, 1, 1, 0, nullptr, nullptr);
  s.lastFrame = 4;
  EXPECT_TRUE(s.SetAnimation("wave"));
  EXPECT_EQ(s.lastFrame, 4.0f);
  // An unknown name returns false and leaves the playing animation as it was.
  EXPECT_FALSE(s.SetAnimation("unknown"));
  EXPECT_STREQ(s.GetTrackAnimationName(0), "wave");
  // Other tracks: never true, the current animation untouched; negative tracks ignored.
  EXPECT_FALSE(s.SetAnimationOnTrack("walk", 2));
  EXPECT_STREQ(s.GetTrackAnimationName(2), "walk");
  EXPECT_STREQ(s.currentAnimation->name.c_str(), "wave");
  EXPECT_FALSE(s.SetAnimationOnTrack("walk", -1));
  // Clearing a negative track or one that was never used does nothing; only track 2 holds an
  // animation here.
  s.ClearTrack(-1);
  s.ClearTrack(9);
  s.ClearTrack(2);
  EXPECT_STREQ(s.GetTrackAnimationName(2), "");
}

TEST_F(SkeletonPose, CrossFadeBlendsTheBones) {
  SkeletonInstance s(data);
  spBone* arm = spSkeleton_findBone(s.skeleton, "arm");
  // walk at 0.5 s: the arm at 90
  s.Pose(5, 0, 0, 1, 1, 0, nullptr, nullptr);
  EXPECT_NEAR(arm->rotation, 90.0f, 1e-3f);
  s.SetMix("walk", "wave", 0.5f);
  EXPECT_TRUE(s.SetAnimation("wave"));
  // wave is 5 frames long: 1.25 frames on is 0.125 s, a quarter of the fade.
  s.Pose(6.25f, 0, 0, 1, 1, 0, nullptr, nullptr);
  // Walk keeps running while it fades out. At 0.625 s it is a quarter of the way down from 90 to
  // 0, so 67.5, and wave at 0.125 s is at -22.5. A quarter of the way between them is 45.
  const float walk = 90.0f - 90.0f * 0.25f, wave = -45.0f * 0.5f;
  EXPECT_NEAR(arm->rotation, walk + (wave - walk) * 0.25f, 0.5f);
  // Past the fade only wave is left.
  s.Pose(11, 0, 0, 1, 1, 0, nullptr, nullptr);
  // The outgoing entry is dropped from the track once the fade has run its full 0.5 s.
  EXPECT_EQ(spAnimationState_getCurrent(s.state, 0)->mixingFrom, nullptr);
}

TEST_F(SkeletonPose, SkinsAndAttachments) {
  SkeletonInstance s(data);
  EXPECT_STREQ(s.GetSkinName(), "default");
  EXPECT_STREQ(s.GetSlotAttachmentName("glow"), "gem");
  spSlot* glow = spSkeleton_findSlot(s.skeleton, "glow");
  const spAttachment* before = glow->attachment;
  s.SetSkin("alt");
  EXPECT_STREQ(s.GetSkinName(), "alt");
  EXPECT_NE(glow->attachment, before);  // the alt skin's gem (the tip region)
  // The attachment still goes by the name gem, so the skin change shows only in the atlas region
  // behind it.
  EXPECT_EQ(static_cast<spRegionAttachment*>(glow->attachment)->rendererObject->name, "tip");
  s.SetSkin("nope");  // unknown: skin kept, slots back to the setup pose
  EXPECT_STREQ(s.GetSkinName(), "alt");
  // A null name empties the slot.
  s.SetSlotAttachment("glow", nullptr, false);
  EXPECT_STREQ(s.GetSlotAttachmentName("glow"), "");
  // This asks whether the attachment exists for the slot, not whether it is being shown, so it
  // holds although the slot was just emptied.
  EXPECT_TRUE(s.HasAttachment("glow", "gem"));
  EXPECT_FALSE(s.HasAttachment("glow", "body"));
  s.SetSlotAttachment("glow", "gem", false);
  EXPECT_STREQ(s.GetSlotAttachmentName("glow"), "gem");
  // An unknown slot name is ignored.
  s.SetSlotAttachment("nope", "gem", false);
  EXPECT_STREQ(s.GetSlotAttachmentName("nope"), "");
}

}  // namespace

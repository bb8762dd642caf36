#include <gtest/gtest.h>

#include "draw/sprite.h"
#include "draw/sprite_runtime.h"

namespace {

// A run-time sprite of frames whose pixels are opaque where the pattern has '#'.
void makeSprite(CSprite& s, const std::vector<std::vector<std::string>>& frames, bool precise = true) {
  s.Clear();
  s.height = static_cast<int32_t>(frames[0].size());
  s.width = static_cast<int32_t>(frames[0][0].size());
  for (const auto& rows : frames) {
    SpriteBitmap b;
    b.width = s.width, b.height = s.height;
    for (const auto& r : rows)
      for (char ch : r) b.pixels.push_back(ch == '#' ? 0xFFFFFFFFu : ch == '+' ? 0x80FFFFFFu : 0);
    s.bitmaps.push_back(b);
  }
  s.frameCount = static_cast<int32_t>(frames.size());
  s.precise = precise;
  s.FramesToPageEntries();
  s.ComputeBoundingBox();
  s.RebuildMasks();
}

const std::vector<std::string> kFull4 = {"####", "####", "####", "####"};

TEST(SpriteMask, FourByFourOverlapAtThreeThree) {
  CSprite a, b;
  makeSprite(a, {kFull4});
  makeSprite(b, {kFull4});
  int32_t boxA[4] = {0, 0, 3, 3}, boxB[4] = {3, 3, 6, 6};
  EXPECT_TRUE(a.MasksOverlap(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB, 3, 3, 1, 1, 0));
  // Overlap pixel (3, 3) empty in the second sprite: no hit.
  CSprite c;
  makeSprite(c, {{".###", "####", "####", "####"}});
  EXPECT_FALSE(a.MasksOverlap(0, boxA, 0, 0, 1, 1, 0, &c, 0, boxB, 3, 3, 1, 1, 0));
  // Boxes that no longer overlap look at no pixel.
  int32_t boxB2[4] = {4, 4, 7, 7};
  EXPECT_FALSE(a.MasksOverlap(0, boxA, 0, 0, 1, 1, 0, &b, 0, boxB2, 4, 4, 1, 1, 0));
  // A zero scale never collides; a missing second sprite neither.
  EXPECT_FALSE(a.MasksOverlap(0, boxA, 0, 0, 0, 1, 0, &b, 0, boxB, 3, 3, 1, 1, 0));
  EXPECT_FALSE(a.MasksOverlap(0, boxA, 0, 0, 1, 1, 0, nullptr, 0, boxB, 3, 3, 1, 1, 0));
}

TEST(SpriteMask, ScaledAndRotatedPlacements) {
  CSprite row;  // the top row's first two pixels are solid
  makeSprite(row, {{"##..", "....", "....", "...."}});
  CSprite full;
  makeSprite(full, {{"#"}});
  struct Case {
    const char* what;
    float xs, ys, angle;
    int32_t px, py;  // the world pixel the one-pixel sprite covers
    bool hit;
  } cases[] = {
      {"plain (1, 0)", 1, 1, 0, 1, 0, true},
      {"plain (0, -1)", 1, 1, 0, 0, -1, false},
      {"scale 2 stretches the row to x = 3", 2, 2, 0, 3, 1, true},
      {"scale 2 leaves x = 4", 2, 2, 0, 4, 0, false},
      {"mirrored x: the row runs left of the position", -1, 1, 0, -2, 0, true},
      {"mirrored x: nothing right of it", -1, 1, 0, 1, 0, false},
      {"turned 90 counter-clockwise: the row runs upward", 1, 1, 90, 0, -1, true},
      {"turned 90: nothing to the right", 1, 1, 90, 1, 0, false},
  };
  for (const Case& c : cases) {
    int32_t box[4] = {-8, -8, 8, 8};
    int32_t pbox[4] = {c.px, c.py, c.px, c.py};
    bool hit = row.MasksOverlap(0, box, 0, 0, c.xs, c.ys, c.angle, &full, 0, pbox, c.px, c.py, 1, 1, 0);
    EXPECT_EQ(hit, c.hit) << c.what;
  }
}

TEST(SpriteMask, PointRectangleEllipseAndLineTests) {
  CSprite s;
  makeSprite(s, {{"....", ".##.", ".##.", "...."}});
  int32_t box[4] = {10, 10, 13, 13};
  // Placed at (10, 10) with origin (0, 0): solid pixels are world (11..12, 11..12).
  EXPECT_TRUE(s.MaskContainsPoint(0, 10, 10, 1, 1, 0, 11, 11));
  EXPECT_FALSE(s.MaskContainsPoint(0, 10, 10, 1, 1, 0, 10, 10));
  const int32_t inside[4] = {12, 12, 20, 20}, outside[4] = {13, 10, 20, 20};
  EXPECT_TRUE(s.MaskOverlapsRectangle(0, box, 10, 10, 1, 1, 0, inside));
  EXPECT_FALSE(s.MaskOverlapsRectangle(0, box, 10, 10, 1, 1, 0, outside));
  const int32_t ell[4] = {11, 11, 13, 13};
  EXPECT_TRUE(s.MaskOverlapsEllipse(0, box, 10, 10, 1, 1, 0, ell));
  // A horizontal line hits the same pixels in both directions.
  EXPECT_EQ(s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, 2, 11, 30, 11),
            s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, 30, 11, 2, 11));
  EXPECT_TRUE(s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, 2, 11, 30, 11));
  EXPECT_FALSE(s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, 2, 10, 30, 10));
  EXPECT_TRUE(s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, 9, 9, 14, 14));  // the diagonal
  // Without masks the tests answer true; without frames false.
  CSprite bare;
  bare.frameCount = 1;
  bare.width = bare.height = 4;
  EXPECT_TRUE(bare.MaskContainsPoint(0, 0, 0, 1, 1, 0, 100, 100));
  CSprite empty;
  empty.masksUnpacked = true;
  EXPECT_FALSE(empty.MaskContainsPoint(0, 0, 0, 1, 1, 0, 0, 0));
}

// Lines through (12, 12), the solid block's corner, from end points far apart: up to the whole
// integer range, where the differences pass 32 bits and a float loses whole pixels; and the same
// lines moved 28 pixels right, which miss.
TEST(SpriteMask, LinesWithFarEndPointsHitWhereTheyCross) {
  CSprite s;
  makeSprite(s, {{"....", ".##.", ".##.", "...."}});
  int32_t box[4] = {10, 10, 13, 13};
  struct Case {
    int64_t x1, y1, x2, y2;
  };
  const Case cases[] = {
      {-500000000, -1000000000, 500000000, 1000000000},    // steep, differences fit 32 bits
      {-1000000000, -2000000000, 1000000000, 2000000000},  // steep, rise past 32 bits
      {-1000000000, -500000000, 1000000000, 500000000},    // shallow
      {-2000000000, -1000000000, 2000000000, 1000000000},  // shallow, run past 32 bits
      {1000000000, -2000000000, -1000000000, 2000000000},  // the other diagonal, reversed
  };
  for (const Case& c : cases)
    for (int64_t shift : {0, 28}) {
      SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " +" << shift);
      auto at = [&](int64_t v, int64_t by) { return static_cast<int32_t>(12 + v + by); };
      EXPECT_EQ(s.MaskOverlapsLine(0, box, 10, 10, 1, 1, 0, at(c.x1, shift), at(c.y1, 0), at(c.x2, shift), at(c.y2, 0)),
                shift == 0);
    }
}

TEST(SpriteMask, BoxesFromPixels) {
  CSprite s;
  std::vector<std::string> rows(10, "..........");
  rows[7][5] = '#';
  makeSprite(s, {rows});
  EXPECT_EQ(s.bboxLeft, 5);
  EXPECT_EQ(s.bboxTop, 7);
  EXPECT_EQ(s.bboxRight, 5);
  EXPECT_EQ(s.bboxBottom, 7);
  // Fully transparent frames keep the starting box, left greater than right.
  CSprite t;
  makeSprite(t, {std::vector<std::string>(10, "..........")});
  EXPECT_EQ(t.bboxLeft, 9);
  EXPECT_EQ(t.bboxRight, 0);
  // Manual mode keeps what it is given; other modes ignore SetBBox.
  t.SetBBox(1, 1, 2, 2);
  EXPECT_EQ(t.bboxLeft, 9);
  t.SetBBoxMode(BBOX_MANUAL);
  t.SetBBox(1, 1, 2, 2);
  EXPECT_EQ(t.bboxLeft, 1);
  t.SetBBoxMode(BBOX_FULL);
  EXPECT_EQ(t.bboxRight, 9);
}

TEST(SpriteMask, CollisionMaskKinds) {
  CSprite s;
  makeSprite(s, {std::vector<std::string>(11, "+++++++++++")});
  // Ellipse inside the manual box (0, 0, 10, 10): centre (5, 5), half sizes 5.5.
  s.SetCollisionMask(true, BBOX_MANUAL, 0, 0, 10, 10, MASK_ELLIPSE, 0);
  ASSERT_EQ(s.masks.size(), 1u);
  EXPECT_EQ(s.masks[0][5 * 11 + 0], 1);
  EXPECT_EQ(s.masks[0][0], 0);
  s.SetCollisionMask(true, BBOX_MANUAL, 0, 0, 10, 10, MASK_DIAMOND, 0);
  EXPECT_EQ(s.masks[0][5 * 11 + 0], 1);
  EXPECT_EQ(s.masks[0][1 * 11 + 1], 0);
  s.SetCollisionMask(true, BBOX_MANUAL, -3, 2, 99, 4, MASK_RECTANGLE, 0);  // clamped to the frame
  EXPECT_EQ(s.bboxRight, 10);
  EXPECT_EQ(s.masks[0][2 * 11 + 10], 1);
  EXPECT_EQ(s.masks[0][5 * 11 + 10], 0);
  // Precise with a tolerance: alpha 0x80 is solid above 127 and not at 255.
  s.SetCollisionMask(true, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 127);
  EXPECT_EQ(s.masks[0][0], 1);
  s.SetCollisionMask(true, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 255);
  EXPECT_EQ(s.masks[0][0], 0);
  EXPECT_EQ(s.bboxLeft, 0);
  EXPECT_EQ(s.bboxRight, 0);
  EXPECT_EQ(s.bboxBottom, 0);
}

TEST(SpriteMask, SharedMasksUniteWithFrameZero) {
  CSprite s;
  makeSprite(s, {{"#.", ".."}, {"..", ".#"}});
  s.SetCollisionMask(false, BBOX_FULL, 0, 0, 0, 0, MASK_PRECISE, 0);
  EXPECT_EQ(s.masks[1][0], 1);  // frame 0's pixel
  EXPECT_EQ(s.masks[1][3], 1);
  EXPECT_EQ(s.masks[0][3], 0);
}

TEST(SpriteMask, StripsCutIntoFrames) {
  SpriteBitmap strip;
  strip.width = 96, strip.height = 32;
  strip.pixels.assign(96 * 32, 0xFFFFFFFF);
  CSprite s;
  Sprite_LoadFromPixels(s, strip, 3, true, false, false, 0, 0, true);
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.frameCount, 3);
  Sprite_LoadFromPixels(s, strip, 5, true, false, false, 0, 0, true);
  EXPECT_EQ(s.width, 19);
  EXPECT_EQ(s.height, 32);
}

}  // namespace

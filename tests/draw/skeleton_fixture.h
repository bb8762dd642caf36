// The hand-made test skeleton (tests/fixtures/draw/skeleton): a root with two bones; region,
// clipping, mesh, bounding-box and additive slots; skins "default" and "alt"; animations "walk"
// (1 s, two "step" events) and "wave" (0.5 s, attachment and deform keys). Loaded as a sprite
// of a data file built with the builder, or straight into the layer.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw/skeleton_sprite.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw_fixture.h"
#include "gfx/texture_table.h"
#include "wadbuild/draw_chunks.h"

inline std::string Skel_ReadFixture(const std::string& name) {
  std::ifstream f(std::string(VX_FIXTURES_DIR) + "/draw/skeleton/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> Skel_Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Loads a data file of one type-2 sprite "spr_skel" with the given blob; returns its index.
inline int32_t Skel_LoadSprite(const std::vector<uint8_t>& blob, int32_t major = 1, float speed = 30.0f,
                               int32_t speedType = 0) {
  wadbuild::WadBuilder b;
  wadbuild::Gen8Fields h;
  h.majorVersion = major;
  wadbuild::writeGen8(b, h);
  wadbuild::SpriteDesc s;
  s.name = "spr_skel";
  s.type = 2;
  s.speed = speed;
  s.speedType = speedType;
  s.skeletonBlob = blob;
  wadbuild::writeSprt(b, {s}, major >= 2);
  Wad_Load(b.build());
  uint32_t body, length;
  if (!Wad_Chunk("SPRT", &body, &length)) return -1;
  SpriteTable_Load(body, length);
  return 0;
}

inline std::vector<uint8_t> Skel_FixtureBlob(int32_t version = 1) {
  wadbuild::SkeletonPage page;
  page.width = page.height = 32;
  page.bytes = Skel_Bytes(Skel_ReadFixture("fixture_skel.png"));
  return wadbuild::skeletonBlob(version, Skel_ReadFixture("fixture_skel.json"), Skel_ReadFixture("fixture_skel.atlas"),
                                {page});
}

// The sprite data of the fixture sprite loaded from a version-1 blob.
inline SkeletonSpriteData* Skel_FixtureData() {
  if (Skel_LoadSprite(Skel_FixtureBlob()) != 0) return nullptr;
  CSprite* s = SpriteTable_At(0);
  return s ? s->skeleton : nullptr;
}

/*
 * Connects the drawing code to the runner by handing over callbacks: readers for data chunks,
 * built-in families and functions for the runner's stages. The functions in the unnamed namespace
 * are the bodies of such callbacks, so they do their work when a stage or chunk comes up, not
 * during Draw_Install. They share DrawState and the sprite, font and texture group tables, which
 * beforeChunks prepares, the chunk readers fill and shutdown releases.
 */
#include "draw/draw_install.h"

#include <string>
#include <vector>

#include "draw/draw2d.h"
#include "draw/draw_builtins.h"
#include "draw/skeleton_sprite.h"
#include "draw/draw_state.h"
#include "draw/embedded_images.h"
#include "draw/font_table.h"
#include "draw/gfx_bridge.h"
#include "draw/gif_record.h"
#include "draw/gpu_builtins.h"
#include "draw/particle_install.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "draw/texture_groups.h"
#include "gfx/texture_table.h"
#include "platform/sandbox.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"
#include "script/runtime_flags.h"
#include "world/game_header.h"
#include "world/motion_planning_hooks.h"

namespace {

void readEmbi(uint32_t body, uint32_t length) {
  EmbeddedImage_LoadChunk(body, length);
}
void readTgin(uint32_t body, uint32_t length) {
  TextureGroup_LoadChunk(body, length);
}

void initSubsystems() {
  EmbeddedImage_RegisterTable(EmbeddedImages_ProgramBlock());
  // DrawState starts with circlePrecision 24 but with zeros in its sine and cosine tables, so they
  // need this fill before the first circle is drawn.
  Draw2D_InitCircleTable();
  DrawState.drawEventEnabled = true;
}

void beforeChunks() {
  SpriteTable_Clear();
  FontTable_Init();
  TextureGroups_Clear();
}

void afterChunks() {
  // The texture pages are loaded by now: group page numbers become texture ids.
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < TexturePages_Count(); ++i) pages.push_back(TexturePages_TextureId(i));
  // The vector is indexed by page number, so pages[i] must be the id of page i; the loop ensures
  // this by pushing in page order without gaps.
  TextureGroup_RemapPages(pages);
  const GameOptionsInfo& o = GameOptions();
  // Both words are set, so the copy from defaultColour in prepareGraphics keeps this choice
  // instead of bringing back white.
  if (o.drawColourSet) DrawState.colour = DrawState.defaultColour = o.drawColour;
}

void prepareGraphics() {
  Sprite_InitTextures();
  if (Game_Version2) DrawState.colour = DrawState.defaultColour;
}

void shutdown() {
  Gif_FreeAll();
  SpriteTable_FreeAll();
  FontTable_ReleaseTextures();
  Text_Shutdown();
  TextureGroups_Clear();
}

// Image files of sprite_add and sprite_replace: the save area first, then the program bundle.
bool readImageFile(const char* name, std::vector<uint8_t>* out) {
  std::string bytes;
  // A save file hides a bundle file of the same name even when reading it fails: the bundle is
  // tried when no save file exists. On failure out is left as it was.
  bool ok = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &bytes)
                                          : LoadSave_BundleFileExists(name) && LoadSave_ReadBundleFile(name, &bytes);
  if (!ok) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

void gridRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
  auto c = static_cast<int32_t>(colour);
  Draw2D_RectangleColours(x1, y1, x2, y2, c, c, c, c, false);
}

}  // namespace

void Draw_Install() {
  Neighbours_AddChunkReader("SPRT", SpriteTable_Load);
  Neighbours_AddChunkReader("FONT", FontTable_Load);
  Neighbours_AddChunkReader("EMBI", readEmbi);
  Neighbours_AddChunkReader("TGIN", readTgin);
  Neighbours_AddFamily(FamilyStep::Graphic, Graphic_RegisterBuiltins);
  Neighbours_AddFamily(FamilyStep::Gpu, Gpu_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::InitSubsystems, initSubsystems);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, Draw_ProvideResourceBuiltins);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, Gif_ProvideBuiltins);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, Draw_ProvideHighscoreBuiltin);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::AfterChunks, afterChunks);
  Neighbours_AddStageHook(RunnerStage::PrepareGraphics, prepareGraphics);
  Neighbours_AddStageHook(RunnerStage::EndGame, DrawState_Reset);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);
  Sprite_InstallHooks();
  Skeleton_InstallHooks();
  Asset_SetTable(ASSET_FONT, FontTable_Find, FontTable_NameOf);
  Asset_SetCount(ASSET_FONT, FontTable_Count);
  Draw_InstallDevice();
  Particles_Install();
  Sprite_ReadFile = readImageFile;
  MotionPlanning_Hooks.drawRectangle = gridRectangle;
}

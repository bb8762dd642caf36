// Chunk writers of the builder, one per chunk reader of the runner. Each takes a plain
// description and appends its chunk to a WadBuilder; the layouts are those the runner's readers
// document beside their code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct Gen8Fields {
  std::string tag = "GEN8";  // GEN7 and GENL carry the same body
  uint8_t debugOff = 1;
  uint8_t version = 17;
  std::string configName = "Default";
  int32_t lastInstanceId = 100000;
  int32_t lastTileId = 10000000;
  int32_t gameId = 0;
  std::string gameName = "game";
  int32_t majorVersion = 2;
  int32_t windowWidth = 160, windowHeight = 128;
  uint32_t optionFlags = 0;
  std::string displayName = "game";
  uint64_t featureMask = ~0ull;
  int32_t steamId = 0;
  std::vector<int32_t> roomOrder;
  float gameSpeed = 60;
};
void writeGen8(WadBuilder& b, const Gen8Fields& s);

struct OptnDesc {
  bool newForm = true;
  uint32_t flags = 0x10 | 0x200;  // new form: show cursor, Alt+Enter
  uint32_t windowColour = 0xffffff;
  int32_t colourDepth = 0, resolution = 0, frequency = 0;
  // Old form only: the fields by their word index (0 full screen, 2 audio, 4 show cursor,
  // 8 window colour, 9 display-mode change, 15 Alt+Enter, 22 pause while inactive, 32 all errors
  // fatal); unset words are 0.
  std::vector<std::pair<int, uint32_t>> oldWords;
  std::vector<std::pair<std::string, std::string>> constants;
};
void writeOptn(WadBuilder& b, const OptnDesc& s);

struct LangDesc {
  std::vector<std::string> keys;
  struct Language {
    std::string name, region;
    std::vector<std::string> strings;
  };
  std::vector<Language> languages;
};
void writeLang(WadBuilder& b, const LangDesc& s);

// GLOB and ADEN: a count and that many code indices.
void writeCodeIndexList(WadBuilder& b, const std::string& tag, const std::vector<int32_t>& codes);

struct ScriptDesc {
  std::string name;
  int32_t codeIndex;
};
// SCPT; an empty name leaves that slot empty.
void writeScpt(WadBuilder& b, const std::vector<ScriptDesc>& scripts);

// CODE with the FUNC and VARI chunks that bind the names its bytecode uses.
struct CodeEntryDesc {
  std::string name;
  std::vector<uint32_t> words;  // bytecode
  // Instruction word indices whose operand (the next word) names a function or a variable.
  std::vector<std::pair<size_t, std::string>> calls;
  std::vector<std::pair<size_t, std::string>> variables;
  // Written in the newer form only: the locals count and the argument word (count, flags << 13).
  uint16_t locals = 0;
  uint16_t arguments = 0;
  // The code's local names by their slot (the VARI id), for FUNC's code-locals table (newer form).
  std::vector<std::pair<int32_t, std::string>> localNames = {};
};
struct VariableDesc {
  std::string name;
  int32_t scope = -1;
  int32_t id = -1;
};
class CodeSection {
 public:
  explicit CodeSection(uint8_t version) : version_(version) {}
  void writeCode(WadBuilder& b, const std::vector<CodeEntryDesc>& entries);
  void writeFunc(WadBuilder& b);
  // V>=15: counts header, then one entry per variable (ids and scopes as given).
  void writeVari(WadBuilder& b, const std::vector<VariableDesc>& variables, int32_t globals,
                 int32_t instances, int32_t locals);

 private:
  struct Occurrence {
    Label label;   // the occurrence offset the entry names
    size_t patch;  // body position of the word the chain runs through
  };
  void chain(Chunk& code, std::vector<Occurrence>& occ, bool variable);
  uint8_t version_;
  Chunk* code_ = nullptr;
  std::vector<std::pair<std::string, std::vector<Occurrence>>> functions_;
  std::vector<std::pair<std::string, std::vector<Occurrence>>> variables_;
  std::vector<std::pair<std::string, std::vector<std::pair<int32_t, std::string>>>> localNames_;
};

struct ObjectEventDesc {
  int32_t kind, subKind, codeIndex;
};
struct ObjectDesc {
  std::string name;  // empty: a hole at this index
  int32_t sprite = -1;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0, parent = -1, mask = -1;
  bool physics = false;
  std::vector<std::pair<float, float>> points;
  std::vector<ObjectEventDesc> events;
  // Physics properties (written from version 6; friction, awake and kinematic from 9).
  bool sensor = false;
  int32_t shape = 1;  // 0 circle, 1 box, 2 polygon
  float density = 0.5f, restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  bool awake = true, kinematic = false;
};
void writeObjt(WadBuilder& b, uint8_t version, const std::vector<ObjectDesc>& objects);

struct RoomInstanceDesc {
  int32_t x = 0, y = 0, objectIndex = 0, id = 0;
  int32_t creationCode = -1;
  float xscale = 1, yscale = 1, imageSpeed = 1;
  int32_t imageIndex = 0;
  uint32_t colour = 0xFFFFFFFF;
  float angle = 0;
  int32_t preCreateCode = -1;
};
// Layer elements: the background of a background layer, and the sprites and tiles of an asset
// layer (a tile's index names a sprite here). Colours carry the alpha in the top byte.
struct RoomLayerBackgroundDesc {
  bool visible = true, foreground = false;
  int32_t sprite = -1;
  bool hTiled = false, vTiled = false, stretch = false;
  uint32_t colour = 0xFFFFFFFF;
  float imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
};
struct RoomLayerSpriteDesc {
  std::string name;
  int32_t sprite = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float imageSpeed = 1;
  int32_t speedType = 0;
  float imageIndex = 0, angle = 0;
};
// A sequence element of an assets layer (the sprite element's record with the sequence index,
// the speed scale and the head position in its places).
struct RoomLayerSequenceDesc {
  std::string name;
  int32_t sequence = -1, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float speedScale = 1;
  int32_t speedType = 0;
  float headPosition = 0, angle = 0;
};
struct RoomTileDesc {
  int32_t x = 0, y = 0, index = -1, sourceX = 0, sourceY = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct RoomLayerDesc {
  std::string name;
  int32_t id = 0;
  int32_t type = 2;  // 2 instances; others are written without type data
  int32_t depth = 0;
  std::vector<int32_t> instanceIds;
};
// A background (type 1), assets (3) or tiles (4) layer, written after the instance layers.
struct RoomDrawLayerDesc {
  std::string name;
  int32_t id = 0;
  int32_t type = 1;
  int32_t depth = 0;
  float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
  bool visible = true;
  RoomLayerBackgroundDesc background;
  std::vector<RoomTileDesc> tiles;
  std::vector<RoomLayerSpriteDesc> sprites;
  std::vector<RoomLayerSequenceDesc> sequences;
  // Tiles layer: a tile set and width x height tile words, row after row.
  int32_t tileset = -1, width = 0, height = 0;
  std::vector<uint32_t> cells;
};
// A legacy background slot of a room.
struct RoomBackdropDesc {
  bool visible = true, foreground = false;
  int32_t background = -1, x = 0, y = 0;
  bool tileH = true, tileV = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};
struct RoomViewDesc {
  bool visible = true;
  int32_t x = 0, y = 0, w = 160, h = 128;
  int32_t portX = 0, portY = 0, portW = 160, portH = 128;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, follow = -1;
};
struct RoomDesc {
  std::string name;  // empty: a hole at this index
  std::string caption;
  int32_t width = 160, height = 128, speed = 60;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint32_t flags = 0;  // bit 0 views enabled
  int16_t entryVersion = 2;
  // A physics world: gravity and metres per room unit.
  bool physicsWorld = false;
  float gravityX = 0, gravityY = 0, pixelsToMetres = 0;
  std::vector<RoomInstanceDesc> instances;
  std::vector<RoomLayerDesc> layers;
  std::vector<RoomViewDesc> views;
  std::vector<RoomBackdropDesc> backdrops;
  std::vector<RoomDrawLayerDesc> drawLayers;
  // Entry version 3: sequence indices the room shows on a layer of their own.
  std::vector<int32_t> sequences;
};
void writeRoom(WadBuilder& b, const std::vector<RoomDesc>& rooms);

}  // namespace wadbuild

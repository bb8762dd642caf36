// Manifest form (JSON):
//   { "chunks": [ { "tag": "GEN8", "items": [ ITEM, ... ] }, { "tag": "STRG" }, ... ] }
// where "STRG" places the string pool and each ITEM is one object with one key:
//   {"u8"|"u16"|"u32"|"i16"|"i32"|"u64"|"i64": n}, {"f32"|"f64": x}, {"text": "pooled"},
//   {"text": null} (offset 0), {"cstr": "inline"}, {"hex": "00ff"}, {"zeros": n}, {"align": n},
//   {"label": "name"} (binds here), {"ref": "name"} (absolute offset of a label, null for 0),
//   {"file": "path"} (the file's bytes, relative to the manifest).
// Typed sections beside "chunks" are written first, in this order, through the chunk writers:
//   "header" {version, major, name, displayName, width, height, flags, lastInstanceId,
//             roomOrder: [..], gameSpeed}   -> GEN8
//   "options" {flags, windowColour, constants: {name: value}}                -> OPTN
//   "scripts" [{name, code}]                -> SCPT
//   "globalScripts" [code...]               -> GLOB
//   "objects" [{name, sprite, visible, solid, persistent, depth, parent, mask,
//               events: [{kind, sub, code}]}]                               -> OBJT
//   "rooms" [{name, width, height, speed, persistent, creationCode,
//             instances: [{x, y, object, id, creationCode, preCreateCode}],
//             layers: [{name, id, depth, instances: [id...]}
//                      | {name, id, depth, visible, xOffset, yOffset,
//                         tilemap: {tileset, width, height, cells: [..]}}],
//             drawLayers: [{name, type 1|3, depth, background: {sprite, hTiled, ..},
//                           sprites: [{sprite, x, y, ..}]}]}]                -> ROOM
//   "sprites", "fonts" (wadbuild/draw_manifest.h) -> TPAG, SPRT, FONT, TXTR
//   "sounds" (wadbuild/sounds.h)            -> SOND, AUDO
//   "code" [name...]                        -> CODE (compiled entries: no bytecode)
//   "sequences" [{name, length, speed, speedType, loopmode, xorigin, yorigin, volume,
//                 tracks: [TRACK], moments: [{frame, function}],
//                 messages: [{frame, events: [..]}], eventFunctions: [{event, function}]}] -> SEQN
//     TRACK: {type, name, subType, interpolation, tracks: [TRACK],
//             keys: [{frame, length, stretch, channels: [{channel, sprite|object|sound|index,
//                     value, colour, bool, text}]}]}
//     and drawLayers of type 3 list their elements as sequences: [{sequence, name, x, y, ..}].
#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "wadbuild/chunks.h"
#include "wadbuild/draw_manifest.h"
#include "wadbuild/sounds.h"
#include "wadbuild/timeline_chunks.h"
#include "wadbuild/wad_writer.h"

namespace wadbuild {

namespace {

using nlohmann::json;

// Returns -1 for anything that is not a hex digit, which writeHex must test before it combines two
// digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// nlohmann converts out-of-range numbers silently; a manifest typo must not wrap.
template <typename T>
T integer(const json& v, const std::string& key) {
  // The parser stores non-negative integers as unsigned, so this branch takes most values: 300 for
  // a uint8_t is above 255 and falls through to the throw. Fractions and strings match neither
  // branch and throw as well, even 1.0.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
  } else if (v.is_number_integer()) {
    // Reached by negative numbers and by signed defaults such as json(0). For an unsigned T the
    // minimum is 0, so -1 is refused. The i < 0 test keeps a negative value out of the unsigned
    // comparison, where it would look huge.
    auto i = v.get<int64_t>();
    if (i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
        (i < 0 || static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max())))
      return static_cast<T>(i);
  }
  throw BuildError("manifest: \"" + key + "\" needs an integer in range, got " + v.dump());
}

// Turns one parsed manifest into calls on the builder. The name tables and code list it keeps are
// filled during readTyped and shared by the sections, so a reader serves a single read.
class ManifestReader {
 public:
  ManifestReader(WadBuilder& b, std::string baseDir) : b_(b), baseDir_(std::move(baseDir)) {}

  // Typed sections come first, then the raw chunks in the order listed, with the string pool
  // placed wherever "STRG" appears. A chunk without "tag" makes at() throw a json exception, which
  // buildFromManifest turns into a BuildError.
  void read(const json& root) {
    if (!root.is_object()) throw BuildError("manifest: the top level must be an object");
    readTyped(root);
    const json& chunks = root.value("chunks", json::array());
    if (!chunks.is_array()) throw BuildError("manifest: \"chunks\" must be an array");
    for (const json& c : chunks) {
      std::string tag = c.at("tag").get<std::string>();
      if (tag == "STRG") {
        b_.placeStrings();
        continue;
      }
      Chunk& chunk = b_.add(tag);
      for (const json& item : c.value("items", json::array())) writeItem(chunk, item);
    }
  }

 private:
  template <typename T>
  static T get(const json& o, const char* key, T fallback) {
    // Only a missing key gives the fallback; a key that is present with null goes on to the
    // conversion and fails there.
    if (!o.contains(key)) return fallback;
    // bool counts as an integral type, but integer() would refuse true and false, so it takes the
    // plain conversion with the strings and floats.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
      return integer<T>(o.at(key), key);
    else
      return o.at(key).get<T>();
  }

  // The order matters here: the header supplies the version and the first free instance id, the
  // name tables must exist before any section looks a name up, and the code list is complete only
  // after scripts and objects have been read.
  void readTyped(const json& root) {
    // Stands when there is no header; the object and code writers depend on it.
    uint8_t version = 17;
    if (root.contains("header")) {
      const json& h = root.at("header");
      Gen8Fields g;
      g.version = get<uint8_t>(h, "version", g.version);
      g.majorVersion = get<int32_t>(h, "major", g.majorVersion);
      g.gameName = get<std::string>(h, "name", g.gameName);
      // Falls back to the game name read just above, so the two lines must keep their order.
      g.displayName = get<std::string>(h, "displayName", g.gameName);
      g.windowWidth = get<int32_t>(h, "width", g.windowWidth);
      g.windowHeight = get<int32_t>(h, "height", g.windowHeight);
      g.optionFlags = get<uint32_t>(h, "flags", g.optionFlags);
      g.lastInstanceId = get<int32_t>(h, "lastInstanceId", g.lastInstanceId);
      g.gameSpeed = get<float>(h, "gameSpeed", g.gameSpeed);
      // The field has the opposite sense to the manifest key: with "debug" missing or false it is
      // 1.
      g.debugOff = get<bool>(h, "debug", false) ? 0 : 1;
      std::map<std::string, int32_t> roomIds;
      const json roomList = root.value("rooms", json::array());
      // If two rooms share a name, the later index replaces the earlier one. Unnamed rooms all
      // land on the empty name.
      for (size_t i = 0; i < roomList.size(); ++i) roomIds[roomList[i].value("name", "")] = int32_t(i);
      for (const json& r : h.value("roomOrder", json::array())) {
        // A number is taken as a room index and checked only for the range of the type, while a
        // name must match a room.
        if (!r.is_string()) {
          g.roomOrder.push_back(integer<int32_t>(r, "roomOrder"));
          continue;
        }
        auto it = roomIds.find(r.get<std::string>());
        if (it == roomIds.end())
          throw BuildError("manifest: roomOrder names no room \"" + r.get<std::string>() + "\"");
        g.roomOrder.push_back(it->second);
      }
      // Must be saved before the unnamed instances are added below, because the rooms section
      // counts up from this value. With a last id of 100 and three unnamed instances, the header
      // stores 103 and the rooms hand out 101, 102 and 103.
      lastInstanceId_ = g.lastInstanceId;
      // Room instances without an id take the ids after it; the header's last id then counts
      // them, so the instances a game creates at run time never reuse one.
      int32_t unnamed = 0;
      // Counts an instance when its id is missing or 0, the same condition under which the rooms
      // section draws a new id; change one and the other must follow. In a layer, a plain number
      // is a reference to an existing instance and is not counted.
      for (const json& r : roomList) {
        for (const json& i : r.value("instances", json::array())) unnamed += get<int32_t>(i, "id", 0) == 0;
        for (const json& l : r.value("layers", json::array()))
          for (const json& i : l.value("instances", json::array()))
            unnamed += i.is_object() && get<int32_t>(i, "id", 0) == 0;
      }
      g.lastInstanceId += unnamed;
      version = g.version;
      writeGen8(b_, g);
    }
    if (root.contains("options")) {
      const json& o = root.at("options");
      OptnDesc s;
      s.flags = get<uint32_t>(o, "flags", s.flags);
      s.windowColour = get<uint32_t>(o, "windowColour", s.windowColour);
      const json constants = o.value("constants", json::object());
      for (const auto& [k, v] : constants.items()) s.constants.emplace_back(k, v.get<std::string>());
      writeOptn(b_, s);
    }
    // Names listed here take the first code indexes in their own order. A script or event that
    // later uses one of them gets the same index, not a second entry.
    for (const json& n : root.value("code", json::array())) codeIndex(n.get<std::string>());
    const json spriteList = root.value("sprites", json::array()),
               objectList = root.value("objects", json::array());
    // The tables are filled from the whole lists before a section uses them, so an object may name
    // a parent that comes later in the list.
    for (size_t i = 0; i < spriteList.size(); ++i) spriteIds_[spriteList[i].value("name", "")] = int32_t(i);
    for (size_t i = 0; i < objectList.size(); ++i) objectIds_[objectList[i].value("name", "")] = int32_t(i);
    const json tilesetList = root.value("tilesets", json::array());
    for (size_t i = 0; i < tilesetList.size(); ++i) tilesetIds_[tilesetList[i].value("name", "")] = int32_t(i);
    const json soundList = root.value("sounds", json::array()), sequenceList = root.value("sequences", json::array());
    // A sound that is not an object has no name to register, and value() would throw on it, but it
    // still takes up its index.
    for (size_t i = 0; i < soundList.size(); ++i)
      if (soundList[i].is_object()) soundIds_[soundList[i].value("name", "")] = int32_t(i);
    for (size_t i = 0; i < sequenceList.size(); ++i) sequenceIds_[sequenceList[i].value("name", "")] = int32_t(i);
    if (root.contains("scripts")) {
      std::vector<ScriptDesc> scripts;
      for (const json& s : root.at("scripts")) {
        // The short form "foo" binds the script foo to the entry ars_Script_foo. In the object
        // form a string in "code" is used as the full entry name without a prefix, a number is the
        // index itself, and a missing one means 0.
        if (s.is_string()) {
          scripts.push_back({s.get<std::string>(), codeIndex("ars_Script_" + s.get<std::string>())});
          continue;
        }
        const json code = s.value("code", json(0));
        scripts.push_back({get<std::string>(s, "name", ""), code.is_string()
                                                                ? codeIndex(code.get<std::string>())
                                                                : integer<int32_t>(code, "code")});
      }
      writeScpt(b_, scripts);
    }
    if (root.contains("globalScripts")) {
      std::vector<int32_t> codes;
      // As with scripts, a string gets a prefix and becomes an entry of the code list, while a
      // number is used as it stands.
      for (const json& c : root.at("globalScripts"))
        codes.push_back(c.is_string() ? codeIndex("ars_GlobalScript_" + c.get<std::string>())
                                      : integer<int32_t>(c, "globalScripts"));
      writeCodeIndexList(b_, "GLOB", codes);
    }
    if (root.contains("objects")) {
      std::vector<ObjectDesc> objects;
      for (const json& o : objectList) {
        ObjectDesc s;
        s.name = get<std::string>(o, "name", "");
        s.sprite = assetIndex(o, "sprite", spriteIds_);
        s.visible = get<bool>(o, "visible", true);
        s.solid = get<bool>(o, "solid", false);
        s.persistent = get<bool>(o, "persistent", false);
        s.depth = get<int32_t>(o, "depth", 0);
        s.parent = assetIndex(o, "parent", objectIds_);
        s.mask = assetIndex(o, "mask", spriteIds_);
        // A string event is bound by name and may add an entry to the code list. An object event
        // gives its code index directly, and -1 if it has none.
        for (const json& e : o.value("events", json::array())) {
          if (e.is_string())
            s.events.push_back(namedEvent(s.name, e.get<std::string>()));
          else
            s.events.push_back(
                {get<int32_t>(e, "kind", 0), get<int32_t>(e, "sub", 0), get<int32_t>(e, "code", -1)});
        }
        objects.push_back(std::move(s));
      }
      writeObjt(b_, version, objects);
    }
    if (root.contains("rooms")) {
      std::vector<RoomDesc> rooms;
      // Declared outside the room loop so that numbering runs on from room to room; restarting it
      // in each room would give instances of different rooms the same id.
      int32_t nextId = lastInstanceId_ + 1;
      for (const json& r : root.at("rooms")) {
        RoomDesc s;
        s.name = get<std::string>(r, "name", "");
        s.caption = get<std::string>(r, "caption", "");
        s.width = get<int32_t>(r, "width", s.width);
        s.height = get<int32_t>(r, "height", s.height);
        s.speed = get<int32_t>(r, "speed", s.speed);
        s.persistent = get<bool>(r, "persistent", false);
        s.creationCode = get<int32_t>(r, "creationCode", -1);
        s.colour = get<uint32_t>(r, "colour", s.colour);
        s.flags = get<uint32_t>(r, "flags", s.flags);
        // Only ever sets the lowest bit: "viewsEnabled": false does not clear one that "flags"
        // already set.
        if (get<bool>(r, "viewsEnabled", false)) s.flags |= 1;
        // Adds an instance to the room and returns its id, so a layer can hold an instance inline:
        // the room owns the record and the layer lists the number.
        auto instance = [&](const json& i) {
          RoomInstanceDesc is;
          is.x = get<int32_t>(i, "x", 0);
          is.y = get<int32_t>(i, "y", 0);
          is.objectIndex = assetIndex(i, "object", objectIds_);
          // Catches both a missing "object", which assetIndex reports as -1, and a negative number
          // written in the manifest.
          if (is.objectIndex < 0)
            throw BuildError("manifest: room " + s.name + ": an instance needs an object");
          is.id = get<int32_t>(i, "id", 0);
          if (is.id == 0) is.id = nextId++;
          is.xscale = get<float>(i, "xscale", 1.0f);
          is.yscale = get<float>(i, "yscale", 1.0f);
          is.creationCode = get<int32_t>(i, "creationCode", -1);
          is.preCreateCode = get<int32_t>(i, "preCreateCode", -1);
          s.instances.push_back(is);
          return is.id;
        };
        for (const json& i : r.value("instances", json::array())) instance(i);
        // The next automatic layer id, shared by the instance, tile and draw layers of one room.
        // It stays above every id seen so far: for layers with no id, id 10 and no id, the result
        // is 1, 10, 11.
        int32_t nextLayer = 1;
        for (const json& l : r.value("layers", json::array())) {
          // The key alone decides the kind: such a layer joins the draw layers with type 4, ahead
          // of those from "drawLayers", and skips the instance layer code below.
          if (l.contains("tilemap")) {
            const json& t = l.at("tilemap");
            RoomDrawLayerDesc ds;
            ds.name = get<std::string>(l, "name", "");
            ds.id = get<int32_t>(l, "id", nextLayer);
            nextLayer = std::max(nextLayer, ds.id) + 1;
            ds.type = 4;
            ds.depth = get<int32_t>(l, "depth", 0);
            ds.visible = get<bool>(l, "visible", true);
            ds.xOffset = get<float>(l, "xOffset", 0.0f);
            ds.yOffset = get<float>(l, "yOffset", 0.0f);
            ds.tileset = assetIndex(t, "tileset", tilesetIds_);
            ds.width = get<int32_t>(t, "width", 0);
            ds.height = get<int32_t>(t, "height", 0);
            for (const json& w : t.value("cells", json::array())) ds.cells.push_back(integer<uint32_t>(w, "cells"));
            // Fewer cells than the size are accepted; a 4 by 3 layer may list up to 12. The sign
            // tests come first because a negative size cast to size_t would become a huge limit.
            if (ds.width < 0 || ds.height < 0 || ds.cells.size() > size_t(ds.width) * size_t(ds.height))
              throw BuildError("manifest: room " + s.name + ": layer " + ds.name + " has more cells than its size");
            s.drawLayers.push_back(std::move(ds));
            continue;
          }
          RoomLayerDesc ls;
          ls.name = get<std::string>(l, "name", "");
          ls.id = get<int32_t>(l, "id", nextLayer);
          nextLayer = std::max(nextLayer, ls.id) + 1;
          ls.type = get<int32_t>(l, "type", ls.type);
          ls.depth = get<int32_t>(l, "depth", 0);
          // A layer lists instance ids, or instances of its own written inline.
          for (const json& id : l.value("instances", json::array()))
            ls.instanceIds.push_back(id.is_object() ? instance(id) : integer<int32_t>(id, "instances"));
          // By now inline instances have been added to the room, so the layer holds nothing but
          // ids.
          s.layers.push_back(std::move(ls));
        }
        // Background (type 1) and asset (type 3) layers, after the instance layers.
        for (const json& l : r.value("drawLayers", json::array())) {
          RoomDrawLayerDesc d;
          d.name = get<std::string>(l, "name", "");
          d.id = get<int32_t>(l, "id", nextLayer);
          nextLayer = std::max(nextLayer, d.id) + 1;
          d.type = get<int32_t>(l, "type", 1);
          d.depth = get<int32_t>(l, "depth", 0);
          d.xOffset = get<float>(l, "xOffset", 0), d.yOffset = get<float>(l, "yOffset", 0);
          d.hSpeed = get<float>(l, "hSpeed", 0), d.vSpeed = get<float>(l, "vSpeed", 0);
          d.visible = get<bool>(l, "visible", true);
          // Read whatever the layer type is; without the key the description keeps its own
          // defaults.
          if (l.contains("background")) {
            const json& bg = l.at("background");
            d.background.sprite = assetIndex(bg, "sprite", spriteIds_);
            d.background.hTiled = get<bool>(bg, "hTiled", false);
            d.background.vTiled = get<bool>(bg, "vTiled", false);
            d.background.stretch = get<bool>(bg, "stretch", false);
            d.background.colour = get<uint32_t>(bg, "colour", d.background.colour);
            d.background.imageSpeed = get<float>(bg, "imageSpeed", 1);
            d.background.speedType = get<int32_t>(bg, "speedType", 0);
          }
          for (const json& sp : l.value("sprites", json::array())) {
            RoomLayerSpriteDesc e;
            e.name = get<std::string>(sp, "name", "");
            e.sprite = assetIndex(sp, "sprite", spriteIds_);
            e.x = get<int32_t>(sp, "x", 0), e.y = get<int32_t>(sp, "y", 0);
            e.xscale = get<float>(sp, "xscale", 1), e.yscale = get<float>(sp, "yscale", 1);
            e.imageSpeed = get<float>(sp, "imageSpeed", 1);
            e.speedType = get<int32_t>(sp, "speedType", 0);
            d.sprites.push_back(e);
          }
          for (const json& sq : l.value("sequences", json::array())) {
            RoomLayerSequenceDesc e;
            e.name = get<std::string>(sq, "name", "");
            e.sequence = assetIndex(sq, "sequence", sequenceIds_);
            e.x = get<int32_t>(sq, "x", 0), e.y = get<int32_t>(sq, "y", 0);
            e.xscale = get<float>(sq, "xscale", 1), e.yscale = get<float>(sq, "yscale", 1);
            e.colour = get<uint32_t>(sq, "colour", e.colour);
            e.speedScale = get<float>(sq, "speedScale", 1);
            e.speedType = get<int32_t>(sq, "speedType", 0);
            e.headPosition = get<float>(sq, "headPosition", 0);
            e.angle = get<float>(sq, "angle", 0);
            d.sequences.push_back(e);
          }
          s.drawLayers.push_back(std::move(d));
        }
        for (const json& v : r.value("views", json::array())) {
          RoomViewDesc vs;
          vs.visible = get<bool>(v, "visible", true);
          vs.x = get<int32_t>(v, "x", 0), vs.y = get<int32_t>(v, "y", 0);
          // Each size falls back to one set before it: the view to the room, the port to the view.
          // In a 640 by 480 room, a view with only "w": 320 becomes 320 by 480, and so does its
          // port.
          vs.w = get<int32_t>(v, "w", s.width), vs.h = get<int32_t>(v, "h", s.height);
          vs.portX = get<int32_t>(v, "portX", 0), vs.portY = get<int32_t>(v, "portY", 0);
          vs.portW = get<int32_t>(v, "portW", vs.w), vs.portH = get<int32_t>(v, "portH", vs.h);
          s.views.push_back(vs);
        }
        rooms.push_back(std::move(s));
      }
      writeRoom(b_, rooms);
    }
    // Tests for a non-empty list, so an empty "sequences" writes no chunk, whereas an empty
    // "rooms" or "scripts" still reaches its writer.
    if (!sequenceList.empty()) {
      std::vector<SequenceDesc> sequences;
      for (const json& q : sequenceList) sequences.push_back(sequence(q));
      writeSeqn(b_, sequences);
    }
    // A header without "major", or no header at all, counts as 2 here and passes true; a major of
    // 1 passes false.
    writeDrawAssets(b_, root, baseDir_, root.value("header", json::object()).value("major", 2) >= 2);
    writeSoundAssets(b_, root, baseDir_, files_);
    // Must come after the scripts, global scripts and objects, since each may still add names
    // through codeIndex. Without any names no CODE chunk is written.
    if (!codeNames_.empty()) {
      std::vector<CodeEntryDesc> entries;
      for (const std::string& n : codeNames_) entries.push_back({n, {}, {}, {}});
      CodeSection(version).writeCode(b_, entries);
    }
  }

  // Hands out indexes in order of first use and returns the known one for a repeated name. The
  // position in codeNames_ is the index, and the map is given the size before the push for that
  // reason.
  int32_t codeIndex(const std::string& name) {
    auto it = codeIds_.find(name);
    if (it != codeIds_.end()) return it->second;
    codeIds_.emplace(name, int32_t(codeNames_.size()));
    codeNames_.push_back(name);
    return int32_t(codeNames_.size()) - 1;
  }

  // Reads one channel value of a keyframe. An asset can be given by one of four keys, tried in the
  // order sprite, object, sound, sequence; the first one present wins and a plain "index" counts
  // only if none is there.
  SeqKeyDesc sequenceKey(const json& k) {
    SeqKeyDesc d;
    d.channel = get<int32_t>(k, "channel", 0);
    if (k.contains("sprite"))
      d.index = assetIndex(k, "sprite", spriteIds_);
    else if (k.contains("object"))
      d.index = assetIndex(k, "object", objectIds_);
    else if (k.contains("sound"))
      d.index = assetIndex(k, "sound", soundIds_);
    else if (k.contains("sequence"))
      d.index = assetIndex(k, "sequence", sequenceIds_);
    else
      d.index = get<int32_t>(k, "index", -1);
    d.emitter = get<int32_t>(k, "emitter", -1);
    d.mode = get<int32_t>(k, "mode", 0);
    d.value = get<float>(k, "value", 0);
    d.colour = get<uint32_t>(k, "colour", d.colour);
    d.boolValue = get<bool>(k, "bool", false);
    d.text = get<std::string>(k, "text", "");
    for (const json& e : k.value("events", json::array())) d.events.push_back(e.get<std::string>());
    return d;
  }

  SeqKeyframeDesc sequenceKeyframe(const json& k) {
    SeqKeyframeDesc f;
    f.frame = get<float>(k, "frame", 0);
    f.length = get<float>(k, "length", 1);
    f.stretch = get<bool>(k, "stretch", false);
    f.disabled = get<bool>(k, "disabled", false);
    for (const json& c : k.value("channels", json::array())) f.channels.push_back(sequenceKey(c));
    return f;
  }

  SeqTrackDesc sequenceTrack(const json& t, int depth) {
    // Bounds the recursion on nested input. Top-level tracks start at depth 0, so 33 levels pass
    // and the next one throws.
    if (depth > 32) throw BuildError("manifest: sequence tracks nest too deep");
    SeqTrackDesc d;
    d.type = get<int32_t>(t, "type", d.type);
    d.name = get<std::string>(t, "name", "");
    d.subType = get<int32_t>(t, "subType", 0);
    d.traits = get<int32_t>(t, "traits", 0);
    d.interpolation = get<int32_t>(t, "interpolation", 0);
    for (const json& k : t.value("keys", json::array())) d.keyframes.push_back(sequenceKeyframe(k));
    // The reader takes sub-tracks back in reverse; the manifest lists them in play order.
    const json subs = t.value("tracks", json::array());
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) d.subTracks.push_back(sequenceTrack(*it, depth + 1));
    return d;
  }

  SequenceDesc sequence(const json& q) {
    SequenceDesc s;
    s.name = get<std::string>(q, "name", "");
    s.loopmode = get<int32_t>(q, "loopmode", 0);
    s.speed = get<float>(q, "speed", s.speed);
    s.speedType = get<int32_t>(q, "speedType", 0);
    s.length = get<float>(q, "length", 0);
    s.xorigin = get<int32_t>(q, "xorigin", 0), s.yorigin = get<int32_t>(q, "yorigin", 0);
    s.volume = get<float>(q, "volume", 1);
    const json tracks = q.value("tracks", json::array());
    // Reversed like the sub-tracks: tracks listed as A, B are stored as B, A.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) s.tracks.push_back(sequenceTrack(*it, 0));
    for (const json& m : q.value("messages", json::array())) {
      SeqKeyframeDesc f;
      f.frame = get<float>(m, "frame", 0);
      SeqKeyDesc k;
      for (const json& e : m.value("events", json::array())) k.events.push_back(e.get<std::string>());
      // A message is a keyframe with a single key that carries just the event names; a moment
      // below uses the same shape with the function name in the text of the key.
      f.channels = {k};
      s.messages.push_back(std::move(f));
    }
    for (const json& m : q.value("moments", json::array())) {
      SeqKeyframeDesc f;
      f.frame = get<float>(m, "frame", 0);
      SeqKeyDesc k;
      k.text = get<std::string>(m, "function", "");
      f.channels = {k};
      s.moments.push_back(std::move(f));
    }
    for (const json& e : q.value("eventFunctions", json::array()))
      s.eventFunctions.push_back({get<int32_t>(e, "event", 0), get<std::string>(e, "function", "")});
    return s;
  }

  // An index given as a number, or as the name of an asset of the table.
  static int32_t assetIndex(const json& o, const char* key, const std::map<std::string, int32_t>& ids) {
    // A missing key gives -1 for no asset. A number is returned without a look at the table, so
    // only names are checked for existence.
    if (!o.contains(key)) return -1;
    const json& v = o.at(key);
    if (!v.is_string()) return integer<int32_t>(v, key);
    auto it = ids.find(v.get<std::string>());
    if (it == ids.end())
      throw BuildError("manifest: \"" + std::string(key) + "\" names no asset \"" + v.get<std::string>() +
                       "\"");
    return it->second;
  }

  // "Create_0", "Alarm_1", "KeyPress_27", ...: the event of that kind and sub-kind, bound to the
  // compiled entry ars_Object_<object>_<event>.
  ObjectEventDesc namedEvent(const std::string& object, const std::string& event) {
    static const std::map<std::string, int32_t> kinds{
        {"Create", 0},      {"Destroy", 1},  {"Alarm", 2},    {"Step", 3},     {"Collision", 4},
        {"Keyboard", 5},    {"Mouse", 6},    {"Other", 7},    {"Draw", 8},     {"KeyPress", 9},
        {"KeyRelease", 10}, {"Trigger", 11}, {"CleanUp", 12}, {"Gesture", 13}, {"PreCreate", 14}};
    // Splits at the last underscore: "KeyPress_27" gives kind 9 and sub-kind 27. Without an
    // underscore the lookup is skipped and the event is reported as unknown.
    const auto us = event.rfind('_');
    auto it = us == std::string::npos ? kinds.end() : kinds.find(event.substr(0, us));
    if (it == kinds.end())
      throw BuildError("manifest: object " + object + ": unknown event \"" + event + "\"");
    int32_t sub = 0;
    try {
      size_t used = 0;
      sub = std::stoi(event.substr(us + 1), &used);
      // stoi stops at the first character it cannot use, so "Alarm_1x" would pass as 1; here used
      // is 1 but the suffix has 2 characters, which is refused. An empty suffix makes stoi itself
      // throw, and the same handler reports it.
      if (used != event.size() - us - 1) throw std::invalid_argument("sub");
    } catch (const std::exception&) {
      throw BuildError("manifest: object " + object + ": bad event sub-kind in \"" + event + "\"");
    }
    // The event text goes into the entry name as written, so "Alarm_01" and "Alarm_1" share kind
    // and sub-kind but lead to different entries.
    return {it->second, sub, codeIndex("ars_Object_" + object + "_" + event)};
  }

  // Creates the label at the first mention, whether that is a "ref" or a "label", so a reference
  // may come before the place it points to. The names are shared by all raw chunks of the
  // manifest.
  Label label(const std::string& name) {
    auto it = labels_.find(name);
    if (it != labels_.end()) return it->second;
    Label l = b_.newLabel();
    labels_.emplace(name, l);
    return l;
  }

  void writeItem(Chunk& c, const json& item) {
    if (!item.is_object() || item.size() != 1)
      throw BuildError("manifest: an item of " + c.tag() + " must be an object with one key");
    // Take key and value from a named iterator: items() is a temporary proxy.
    auto first = item.begin();
    const std::string key = first.key();
    const json& v = first.value();
    // Integer items go through integer(), so a value too large for its width stops the build; f32
    // and f64 are converted without such a check.
    if (key == "u8")
      c.u8(integer<uint8_t>(v, key));
    else if (key == "u16")
      c.u16(integer<uint16_t>(v, key));
    else if (key == "i16")
      c.i16(integer<int16_t>(v, key));
    else if (key == "u32")
      c.u32(integer<uint32_t>(v, key));
    else if (key == "i32")
      c.i32(integer<int32_t>(v, key));
    else if (key == "u64")
      c.u64(integer<uint64_t>(v, key));
    else if (key == "i64")
      c.i64(integer<int64_t>(v, key));
    else if (key == "f32")
      c.f32(v.get<float>());
    else if (key == "f64")
      c.f64(v.get<double>());
    else if (key == "text")
      v.is_null() ? c.text(Text{}) : c.text(v.get<std::string>());
    else if (key == "cstr")
      c.cstr(v.get<std::string>());
    else if (key == "zeros")
      c.zeros(integer<uint32_t>(v, key));
    else if (key == "align")
      c.align(integer<uint16_t>(v, key));
    else if (key == "label")
      c.bind(label(v.get<std::string>()));
    else if (key == "ref")
      c.ref(v.is_null() ? Label{} : label(v.get<std::string>()));
    else if (key == "hex")
      writeHex(c, v.get<std::string>());
    else if (key == "file") {
      auto data = readFile(baseDir_ + "/" + v.get<std::string>());
      c.bytes(data.data(), data.size());
    } else {
      throw BuildError("manifest: unknown item \"" + key + "\" in " + c.tag());
    }
  }

  // Takes digit pairs only, in either case, with no spaces or prefix: "00ff" writes the bytes 0
  // and 255. An empty string writes nothing.
  static void writeHex(Chunk& c, const std::string& hex) {
    if (hex.size() % 2) throw BuildError("manifest: odd hex length in " + c.tag());
    for (size_t i = 0; i < hex.size(); i += 2) {
      int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) throw BuildError("manifest: bad hex digit in " + c.tag());
      c.u8(static_cast<uint8_t>(hi * 16 + lo));
    }
  }

  // Held by reference, so the builder must outlive the reader.
  WadBuilder& b_;
  std::string baseDir_;
  std::map<std::string, Label> labels_;
  // codeNames_ gives the order of the CODE entries and codeIds_ is its inverse; both grow only in
  // codeIndex and must stay in step.
  std::vector<std::string> codeNames_;
  std::map<std::string, int32_t> codeIds_, spriteIds_, objectIds_, tilesetIds_, soundIds_, sequenceIds_;
  // Used when there is no header, so that automatic instance ids then begin at 100001.
  int32_t lastInstanceId_ = 100000;

 public:
  // Optional and not owned: it is handed to the sound writer as it is, null included, and has to
  // be set before read() is called.
  std::map<std::string, std::vector<uint8_t>>* files_ = nullptr;
};

}  // namespace

std::vector<uint8_t> buildFromManifest(std::string_view text, const std::string& baseDir) {
  return buildFromManifest(text, baseDir, nullptr);
}

std::vector<uint8_t> buildFromManifest(std::string_view text, const std::string& baseDir,
                                       std::map<std::string, std::vector<uint8_t>>* files) {
  json root;
  // Parsing and reading have separate handlers because the root must outlive the first one. Both
  // turn json exceptions, such as a syntax error or a string where a number belongs, into a
  // BuildError with the same prefix.
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    throw BuildError(std::string("manifest: ") + e.what());
  }
  WadBuilder b;
  try {
    ManifestReader reader(b, baseDir);
    reader.files_ = files;
    reader.read(root);
  } catch (const json::exception& e) {
    throw BuildError(std::string("manifest: ") + e.what());
  }
  // The reader is gone by now; what it produced lives in the builder, which lays out the final
  // bytes here.
  return b.build();
}

}  // namespace wadbuild

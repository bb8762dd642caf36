/*
 * Serialises plain descriptions into chunk bodies: header, options, languages, code, functions,
 * variables, objects and rooms. Records are mostly reached through labels, which are referenced in
 * an offset table first and bound when the record is written, so a pointer can precede its target.
 * CodeSection keeps state between calls: writeCode remembers its chunk and where each name is
 * used, and writeFunc and writeVari then patch those words into chains, so writeCode must run
 * first. Version numbers decide which fields exist and where they lie.
 */
#include "wadbuild/chunks.h"

#include <algorithm>

namespace wadbuild {

namespace {

// Fills with zeros up to a fixed offset from start, and throws if the fields already reach past
// it. With 44 bytes written and offset 60 it adds 16; exactly at the offset it adds nothing.
void padTo(Chunk& c, size_t start, size_t offset) {
  if (c.size() - start > offset)
    throw BuildError(c.tag() + ": field layout overlaps at " + std::to_string(offset));
  c.zeros(start + offset - c.size());
}

// Gives the place of the room count in the header, which has to agree with the fields writeGen8
// puts before it. For version 13 that is 112, plus 8 for the feature mask, plus 4 for the next
// field: 124.
size_t roomOrderOffset(uint8_t v) {
  if (v < 8) return 44;
  if (v <= 9) return 100;
  if (v == 10) return 104;
  if (v == 11) return 112;
  if (v == 12) return 120;
  if (v == 13) return 124;
  return 128;
}

// A count-prefixed list of record offsets; returns the labels to bind at each record.
std::vector<Label> offsetList(WadBuilder& b, Chunk& c, size_t n) {
  // The caller must bind each returned label, in any order, at the start of its record.
  std::vector<Label> labels;
  c.u32(static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    labels.push_back(b.newLabel());
    c.ref(labels.back());
  }
  return labels;
}

}  // namespace

void writeGen8(WadBuilder& b, const Gen8Fields& s) {
  Chunk& c = b.add(s.tag);
  c.u8(s.debugOff);
  c.u8(s.version);
  c.zeros(6);
  c.text(s.configName);
  c.i32(s.lastInstanceId);
  c.i32(s.lastTileId);
  c.i32(s.gameId);
  c.zeros(16);
  c.text(s.gameName);
  const size_t order = roomOrderOffset(s.version);
  if (s.version >= 8) {
    c.i32(s.majorVersion);
    padTo(c, 0, 60);
    c.i32(s.windowWidth);
    c.i32(s.windowHeight);
    c.u32(s.optionFlags);
    padTo(c, 0, 100);
    if (s.version >= 10) {
      c.text(s.displayName);
      padTo(c, 0, 112);
    }
    if (s.version >= 12) {
      c.u64(s.featureMask);
    }
    if (s.version >= 13) c.i32(s.steamId);
  }
  // Where the fields already end at this offset, as in version 13, nothing is added and the call
  // serves as a check on the layout.
  padTo(c, 0, order);
  c.u32(static_cast<uint32_t>(s.roomOrder.size()));
  for (int32_t r : s.roomOrder) c.i32(r);
  // These fields follow the room list, whose length varies, so they have no fixed offset and
  // cannot be placed with padTo.
  if (s.version >= 14 && s.majorVersion >= 2) {
    c.zeros(40);
    c.f32(s.gameSpeed);
  }
}

void writeOptn(WadBuilder& b, const OptnDesc& s) {
  Chunk& c = b.add("OPTN");
  size_t countAt;
  if (s.newForm) {
    // 2147483648 does not fit an int, so the lowest value is spelled as a subtraction; its bytes
    // are those of 0x80000000.
    c.i32(-2147483647 - 1);
    c.i32(2);
    c.u64(s.flags);
    c.u32(100);  // offset 16: option 6
    c.u32(s.windowColour);
    c.i32(s.colourDepth);
    c.i32(s.resolution);
    c.i32(s.frequency);
    padTo(c, 0, 60);
    countAt = 60;
  } else {
    // 35 words make 140 bytes, which is why the constant count then sits at 140. Words that are
    // not given stay 0, and for a repeated index the last value wins.
    std::vector<uint32_t> words(35, 0);
    for (auto [index, value] : s.oldWords) {
      if (index < 0 || index >= 35) throw BuildError("OPTN: old-form word out of range");
      words[static_cast<size_t>(index)] = value;
    }
    for (uint32_t w : words) c.u32(w);
    countAt = 140;
  }
  padTo(c, 0, countAt);
  c.u32(static_cast<uint32_t>(s.constants.size()));
  for (const auto& [name, value] : s.constants) {
    c.text(name);
    c.text(value);
  }
}

void writeLang(WadBuilder& b, const LangDesc& s) {
  Chunk& c = b.add("LANG");
  c.u32(1);
  c.u32(static_cast<uint32_t>(s.languages.size()));
  c.u32(static_cast<uint32_t>(s.keys.size()));
  for (const auto& k : s.keys) c.text(k);
  for (const auto& l : s.languages) {
    // Strings are matched to keys by position alone, so a missing one would shift everything after
    // it, the next language included.
    if (l.strings.size() != s.keys.size()) throw BuildError("LANG: a language needs one string per key");
    c.text(l.name);
    c.text(l.region);
    for (const auto& t : l.strings) c.text(t);
  }
}

void writeCodeIndexList(WadBuilder& b, const std::string& tag, const std::vector<int32_t>& codes) {
  Chunk& c = b.add(tag);
  c.u32(static_cast<uint32_t>(codes.size()));
  for (int32_t i : codes) c.i32(i);
}

void writeScpt(WadBuilder& b, const std::vector<ScriptDesc>& scripts) {
  Chunk& c = b.add("SCPT");
  c.u32(static_cast<uint32_t>(scripts.size()));
  std::vector<Label> labels;
  for (const auto& s : scripts) {
    labels.push_back(s.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (!labels[i]) continue;
    c.bind(labels[i]);
    c.text(scripts[i].name);
    c.i32(scripts[i].codeIndex);
  }
}

void CodeSection::writeCode(WadBuilder& b, const std::vector<CodeEntryDesc>& entries) {
  Chunk& c = b.add("CODE");
  // writeFunc and writeVari patch through this pointer, so the chunk must stay at its address
  // while the builder adds more.
  code_ = &c;
  auto labels = offsetList(b, c, entries.size());
  const bool newForm = version_ >= 15;
  // Returns the uses of a name, adding an empty list at its first use. The list keeps the order of
  // first use, which becomes the order of FUNC. The reference holds only until the next insertion,
  // so it is used at once.
  auto find = [](auto& list, const std::string& name) -> std::vector<Occurrence>& {
    for (auto& [n, occ] : list)
      if (n == name) return occ;
    list.emplace_back(name, std::vector<Occurrence>{});
    return list.back().second;
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntryDesc& e = entries[i];
    if (!e.localNames.empty()) localNames_.emplace_back(e.name, e.localNames);
    c.bind(labels[i]);
    c.text(e.name);
    c.u32(static_cast<uint32_t>(e.words.size() * 4));
    size_t start;
    if (newForm) {
      c.u16(e.locals);
      c.u16(e.arguments);
      c.i32(8);  // bytecode at (address of this word) + 8
      c.u32(0);  // not shared
      // Patch positions count from the first code word, so start is taken after the header fields;
      // in the older form the code follows its length directly.
      start = c.size();
    } else {
      start = c.size();
    }
    // Each occurrence's label is bound at its word as the words are written: the instruction
    // word, or for new-form functions the operand word itself.
    std::vector<std::vector<Label>> bindAt(e.words.size());
    for (const auto& [word, fn] : e.calls) {
      if (word + 1 >= e.words.size()) throw BuildError("CODE: a call without its operand word in " + e.name);
      Label l = b.newLabel();
      bindAt[newForm ? word + 1 : word].push_back(l);
      // With start at 100 and a call at word 3, the operand to patch is at 116. The label is bound
      // there in the new form, and at 112 otherwise.
      find(functions_, fn).push_back({l, start + 4 * (word + 1)});
    }
    for (const auto& [word, var] : e.variables) {
      if (word + 1 >= e.words.size())
        throw BuildError("CODE: a variable without its operand word in " + e.name);
      Label l = b.newLabel();
      // Unlike a call, a variable use is marked at its instruction word in both forms.
      bindAt[word].push_back(l);
      find(variables_, var).push_back({l, start + 4 * (word + 1)});
    }
    for (size_t j = 0; j < e.words.size(); ++j) {
      for (Label l : bindAt[j]) c.bind(l);
      c.u32(e.words[j]);
    }
  }
}

// Links the uses of one name: each operand receives the byte distance to the next use and the last
// receives 0. Uses at 100, 140 and 200 get 40, 60 and 0. The distances are unsigned, so the uses
// have to be listed in ascending order.
void CodeSection::chain(Chunk& code, std::vector<Occurrence>& occ, bool variable) {
  // The occurrence that the FUNC entry names is the operand itself for new-form functions and
  // the instruction word (4 bytes before the operand) otherwise.
  const bool operandIsOccurrence = !variable && version_ >= 15;
  std::vector<size_t> at;
  for (auto& o : occ) at.push_back(operandIsOccurrence ? o.patch : o.patch - 4);
  for (size_t i = 0; i < occ.size(); ++i) {
    uint32_t distance = i + 1 < occ.size() ? static_cast<uint32_t>(at[i + 1] - at[i]) : 0;
    if (variable) {
      // A variable operand shares its word with flags in the top bits, so only the low 28 or 29
      // bits are replaced: 0xA0000000 with distance 40 becomes 0xA0000028. A function operand is
      // overwritten whole.
      uint32_t bits = version_ >= 15 ? 28 : 29;
      uint32_t mask = (1u << bits) - 1;
      uint32_t old = code.body()[occ[i].patch] | (code.body()[occ[i].patch + 1] << 8) |
                     (code.body()[occ[i].patch + 2] << 16) | (uint32_t(code.body()[occ[i].patch + 3]) << 24);
      code.patchU32(occ[i].patch, (old & ~mask) | (distance & mask));
    } else {
      code.patchU32(occ[i].patch, distance);
    }
  }
}

void CodeSection::writeFunc(WadBuilder& b) {
  if (!code_) throw BuildError("FUNC needs the CODE chunk first");
  Chunk& c = b.add("FUNC");
  if (version_ >= 15) c.u32(static_cast<uint32_t>(functions_.size()));
  for (auto& [name, occ] : functions_) {
    chain(*code_, occ, false);
    c.text(name);
    c.u32(static_cast<uint32_t>(occ.size()));
    // The first use exists because writeCode creates a list only to add a use to it.
    c.ref(occ[0].label);
  }
  if (version_ < 15) return;
  // The code-locals table: per code with locals its local count and name, then one pair per
  // slot {slot, name}; a slot no name uses has no text.
  c.u32(static_cast<uint32_t>(localNames_.size()));
  for (const auto& [code, names] : localNames_) {
    int32_t count = 0;
    // Takes the highest slot plus one, not the number of names: names in slots 0 and 3 give four
    // pairs, with 1 and 2 left without a text.
    for (const auto& [slot, name] : names) count = std::max(count, slot + 1);
    c.u32(static_cast<uint32_t>(count));
    c.text(code);
    for (int32_t slot = 0; slot < count; ++slot) {
      c.u32(static_cast<uint32_t>(slot));
      const std::string* name = nullptr;
      for (const auto& [s, n] : names)
        if (s == slot) name = &n;
      if (name != nullptr)
        c.text(*name);
      else
        c.u32(0);
    }
  }
}

// Only the variables passed in are linked. A name used in code but absent from the list keeps an
// unlinked operand, so the list should cover each name the entries use.
void CodeSection::writeVari(WadBuilder& b, const std::vector<VariableDesc>& variables, int32_t globals,
                            int32_t instances, int32_t locals) {
  if (!code_) throw BuildError("VARI needs the CODE chunk first");
  Chunk& c = b.add("VARI");
  if (version_ >= 15) {
    c.i32(globals);
    c.i32(instances);
    c.i32(locals);
  }
  for (const VariableDesc& v : variables) {
    std::vector<Occurrence>* occ = nullptr;
    for (auto& [n, o] : variables_)
      if (n == v.name) occ = &o;
    c.text(v.name);
    if (version_ >= 15) {
      c.i32(v.scope);
      c.i32(v.id);
    }
    if (occ && !occ->empty()) {
      chain(*code_, *occ, true);
      c.u32(static_cast<uint32_t>(occ->size()));
      c.ref((*occ)[0].label);
    } else {
      // A variable that no code uses is still listed, with a count of 0 and no first use.
      c.u32(0);
      c.u32(0);
    }
  }
  // A body under 32 bytes reads as no variables; pad so that a short list still counts.
  while (c.size() < 32) c.u32(0);
}

void writeObjt(WadBuilder& b, uint8_t version, const std::vector<ObjectDesc>& objects) {
  Chunk& c = b.add("OBJT");
  c.u32(static_cast<uint32_t>(objects.size()));
  std::vector<Label> labels;
  for (const auto& o : objects) {
    labels.push_back(o.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectDesc& o = objects[i];
    if (!labels[i]) continue;
    c.bind(labels[i]);
    c.text(o.name);
    c.i32(o.sprite);
    c.i32(o.visible);
    c.i32(o.solid);
    c.i32(o.depth);
    c.i32(o.persistent);
    c.i32(o.parent);
    c.i32(o.mask);
    if (version >= 6) {
      c.i32(o.physics);
      c.i32(o.sensor);
      c.i32(o.shape);
      c.f32(o.density);
      c.f32(o.restitution);
      c.i32(o.group);
      c.f32(o.linearDamping);
      c.f32(o.angularDamping);
      // The point count comes before the version 9 fields but the points come after them, so the
      // two cannot be written together.
      c.i32(static_cast<int32_t>(o.points.size()));
      if (version >= 9) {
        c.f32(o.friction);
        c.i32(o.awake);
        c.i32(o.kinematic);
      }
      for (auto [x, y] : o.points) {
        c.f32(x);
        c.f32(y);
      }
    }
    // Event block: one kind list per kind up to the highest used.
    int32_t kinds = 0;
    // Kinds are found by position, so unused ones below the highest need an empty list: events of
    // kinds 0 and 3 give four lists, two of them empty. An object without events writes 0.
    for (const auto& e : o.events) kinds = std::max(kinds, e.kind + 1);
    c.u32(static_cast<uint32_t>(kinds));
    std::vector<Label> kindLabels;
    for (int32_t k = 0; k < kinds; ++k) {
      kindLabels.push_back(b.newLabel());
      c.ref(kindLabels.back());
    }
    for (int32_t k = 0; k < kinds; ++k) {
      c.bind(kindLabels[k]);
      std::vector<const ObjectEventDesc*> mine;
      for (const auto& e : o.events)
        if (e.kind == k) mine.push_back(&e);
      auto evLabels = offsetList(b, c, mine.size());
      for (size_t j = 0; j < mine.size(); ++j) {
        c.bind(evLabels[j]);
        c.i32(mine[j]->subKind);
        // Each event holds exactly one action, whose record follows its offset directly; the code
        // index lies 32 bytes into it.
        c.u32(1);
        Label action = b.newLabel();
        c.ref(action);
        c.bind(action);
        c.zeros(32);
        c.i32(mine[j]->codeIndex);
        c.zeros(16);
      }
    }
  }
}

// Writes the part of a draw layer that depends on its type, after the common fields from
// writeRoom. Types other than 1, 3 and 4 add nothing.
static void writeDrawLayer(WadBuilder& b, Chunk& c, const RoomDrawLayerDesc& l) {
  if (l.type == 1) {
    const RoomLayerBackgroundDesc& g = l.background;
    c.u32(g.visible);
    c.u32(g.foreground);
    c.i32(g.sprite);
    c.u32(g.hTiled);
    c.u32(g.vTiled);
    c.u32(g.stretch);
    c.u32(g.colour);
    c.f32(g.imageIndex);
    c.f32(g.imageSpeed);
    c.i32(g.speedType);
  } else if (l.type == 3) {
    Label tileList = b.newLabel(), spriteList = b.newLabel(), sequenceList = b.newLabel();
    c.ref(tileList);
    c.ref(spriteList);
    // Without sequences the offset is a plain 0 and the label is neither referenced nor bound; the
    // test further down must match this one.
    if (l.sequences.empty())
      c.u32(0);
    else
      c.ref(sequenceList);
    c.bind(tileList);
    auto tl = offsetList(b, c, l.tiles.size());
    for (size_t t = 0; t < l.tiles.size(); ++t) {
      const RoomTileDesc& e = l.tiles[t];
      c.bind(tl[t]);
      for (int32_t w : {e.x, e.y, e.index, e.sourceX, e.sourceY, e.width, e.height, e.depth, e.id}) c.i32(w);
      c.f32(e.xscale);
      c.f32(e.yscale);
      c.u32(e.colour);
    }
    c.bind(spriteList);
    auto sl = offsetList(b, c, l.sprites.size());
    for (size_t t = 0; t < l.sprites.size(); ++t) {
      const RoomLayerSpriteDesc& e = l.sprites[t];
      c.bind(sl[t]);
      e.name.empty() ? c.text(Text{}) : c.text(e.name);
      c.i32(e.sprite);
      c.i32(e.x);
      c.i32(e.y);
      c.f32(e.xscale);
      c.f32(e.yscale);
      c.u32(e.colour);
      c.f32(e.imageSpeed);
      c.i32(e.speedType);
      c.f32(e.imageIndex);
      c.f32(e.angle);
    }
    if (!l.sequences.empty()) {
      c.bind(sequenceList);
      auto ql = offsetList(b, c, l.sequences.size());
      for (size_t t = 0; t < l.sequences.size(); ++t) {
        const RoomLayerSequenceDesc& e = l.sequences[t];
        c.bind(ql[t]);
        e.name.empty() ? c.text(Text{}) : c.text(e.name);
        c.i32(e.sequence);
        c.i32(e.x);
        c.i32(e.y);
        c.f32(e.xscale);
        c.f32(e.yscale);
        c.u32(e.colour);
        c.f32(e.speedScale);
        c.i32(e.speedType);
        c.f32(e.headPosition);
        c.f32(e.angle);
      }
    }
  } else if (l.type == 4) {
    c.i32(l.tileset);
    c.i32(l.width);
    c.i32(l.height);
    // Writes exactly width times height cells: a 3 by 2 layer given four cells ends in two zeros,
    // and surplus cells are dropped. Neither size may be negative, as the cast to size_t would
    // make it huge.
    for (size_t k2 = 0; k2 < size_t(l.width) * size_t(l.height); ++k2) c.u32(k2 < l.cells.size() ? l.cells[k2] : 0);
  }
}

void writeRoom(WadBuilder& b, const std::vector<RoomDesc>& rooms) {
  Chunk& c = b.add("ROOM");
  c.u32(static_cast<uint32_t>(rooms.size()));
  std::vector<Label> labels;
  for (const auto& r : rooms) {
    labels.push_back(r.name.empty() ? Label{} : b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomDesc& r = rooms[i];
    if (!labels[i]) continue;
    c.bind(labels[i]);
    c.text(r.name);
    r.caption.empty() ? c.text(Text{}) : c.text(r.caption);
    c.i32(r.width);
    c.i32(r.height);
    c.i32(r.speed);
    c.i32(r.persistent);
    c.u32(r.colour);
    c.i32(r.showColour);
    c.i32(r.creationCode);
    // The flags take the low half and the entry version the high half: flags 1 with version 2
    // gives 0x00020001.
    c.u32((r.flags & 0xFFFF) | (static_cast<uint32_t>(static_cast<uint16_t>(r.entryVersion)) << 16));
    // The offsets have a fixed order, but the lists themselves are written in another, with tiles
    // before instances; the labels keep each offset tied to its list.
    Label backgrounds = b.newLabel(), views = b.newLabel(), instances = b.newLabel(), tiles = b.newLabel(),
          layers = b.newLabel();
    c.ref(backgrounds);
    c.ref(views);
    c.ref(instances);
    c.ref(tiles);
    // Physics: the world flag, four unused words, gravity and metres per room unit.
    c.i32(r.physicsWorld);
    c.zeros(16);
    c.f32(r.gravityX);
    c.f32(r.gravityY);
    c.f32(r.pixelsToMetres);
    c.ref(layers);
    Label sequenceList = b.newLabel();
    if (r.sequences.empty())
      c.u32(0);
    else
      c.ref(sequenceList);
    if (!r.sequences.empty()) {
      c.bind(sequenceList);
      c.u32(static_cast<uint32_t>(r.sequences.size()));
      for (int32_t q : r.sequences) c.i32(q);
    }
    c.bind(backgrounds);
    auto backLabels = offsetList(b, c, r.backdrops.size());
    for (size_t k = 0; k < r.backdrops.size(); ++k) {
      const RoomBackdropDesc& d = r.backdrops[k];
      c.bind(backLabels[k]);
      for (int32_t w : {int32_t(d.visible), int32_t(d.foreground), d.background, d.x, d.y, int32_t(d.tileH),
                        int32_t(d.tileV), d.hspeed, d.vspeed, int32_t(d.stretch)})
        c.i32(w);
    }
    c.bind(views);
    auto viewLabels = offsetList(b, c, r.views.size());
    for (size_t k = 0; k < r.views.size(); ++k) {
      const RoomViewDesc& v = r.views[k];
      c.bind(viewLabels[k]);
      for (int32_t w : {int32_t(v.visible), v.x, v.y, v.w, v.h, v.portX, v.portY, v.portW, v.portH, v.hborder,
                        v.vborder, v.hspeed, v.vspeed, v.follow})
        c.i32(w);
    }
    c.bind(tiles);
    // The tile list is empty, yet its offset is written, so it needs a count to point at.
    c.u32(0);
    c.bind(instances);
    auto inst = offsetList(b, c, r.instances.size());
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const RoomInstanceDesc& s = r.instances[k];
      c.bind(inst[k]);
      c.i32(s.x);
      c.i32(s.y);
      c.i32(s.objectIndex);
      c.i32(s.id);
      c.i32(s.creationCode);
      c.f32(s.xscale);
      c.f32(s.yscale);
      c.f32(s.imageSpeed);
      c.i32(s.imageIndex);
      c.u32(s.colour);
      c.f32(s.angle);
      c.i32(s.preCreateCode);
    }
    c.bind(layers);
    // Both layer kinds share one offset table, with the plain layers first. With two of those,
    // draw layer 0 takes entry 2, hence the added size when its label is bound.
    auto lay = offsetList(b, c, r.layers.size() + r.drawLayers.size());
    for (size_t k = 0; k < r.layers.size(); ++k) {
      const RoomLayerDesc& l = r.layers[k];
      c.bind(lay[k]);
      c.text(l.name);
      c.i32(l.id);
      c.i32(l.type);
      c.i32(l.depth);
      // The four zeros and the 1 fill the places of the offsets, speeds and visible flag that draw
      // layers write, so both kinds share one head.
      c.f32(0);
      c.f32(0);
      c.f32(0);
      c.f32(0);
      c.u32(1);
      if (l.type == 2) {
        c.u32(static_cast<uint32_t>(l.instanceIds.size()));
        for (int32_t id : l.instanceIds) c.i32(id);
      }
    }
    for (size_t k = 0; k < r.drawLayers.size(); ++k) {
      const RoomDrawLayerDesc& l = r.drawLayers[k];
      c.bind(lay[r.layers.size() + k]);
      c.text(l.name);
      c.i32(l.id);
      c.i32(l.type);
      c.i32(l.depth);
      c.f32(l.xOffset);
      c.f32(l.yOffset);
      c.f32(l.hSpeed);
      c.f32(l.vSpeed);
      c.u32(l.visible);
      writeDrawLayer(b, c, l);
    }
  }
}

}  // namespace wadbuild

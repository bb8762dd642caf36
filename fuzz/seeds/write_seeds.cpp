// Writes the seed corpora of the fuzz targets into <folder>/<target>/: data files from the
// builder (every chunk kind it writes at least once, in both code forms), JSON texts, container
// texts and a buffer stream. Run by hand to refresh fuzz/corpus: fuzz_write_seeds fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chunk_path.h"
#include "wadbuild/assembler.h"
#include "wadbuild/chunk_tags.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"

namespace {

using namespace wadbuild;
namespace fs = std::filesystem;

fs::path g_root;

void put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(g_root / target);
  std::ofstream out(g_root / target / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void putText(const std::string& target, const std::string& name, const std::string& text) {
  put(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

// One texture page record (22 bytes) and one page of raw bytes.
void writePages(WadBuilder& b, Label& pageEntry) {
  Chunk& t = b.add("TPAG");
  Label rec = b.newLabel();
  pageEntry = rec;
  t.u32(1);
  t.ref(rec);
  t.bind(rec);
  for (int16_t v : {0, 0, 4, 4, 0, 0, 4, 4, 4, 4}) t.i16(v);
  t.i16(0);  // texture index
  Chunk& x = b.add("TXTR");
  Label entry = b.newLabel(), data = b.newLabel();
  x.u32(1);
  x.ref(entry);
  x.bind(entry);
  x.u32(0);
  x.u32(0);
  x.ref(data);
  x.bind(data);
  x.bytes("\x89PNG\r\n\x1a\n", 8);
}

std::vector<uint8_t> fullFile(uint8_t version, const std::string& headerTag) {
  WadBuilder b;
  Gen8Fields h;
  h.tag = headerTag;
  h.version = version;
  h.roomOrder = {0, 1};
  writeGen8(b, h);
  writeOptn(b, OptnDesc{{}, 0x14, 0xffffff, 0, 0, 0, {}, {{"A", "1"}}});
  LangDesc l;
  l.keys = {"k"};
  l.languages = {{"en", "GB", {"v"}}};
  writeLang(b, l);
  Label page;
  writePages(b, page);
  SpriteDesc s;
  s.name = "spr";
  s.width = s.height = 4;
  s.frames = {page};
  s.masks = {std::vector<uint8_t>(16, 1)};
  writeSprt(b, {s});
  BackgroundDesc bg;
  bg.name = "bg";
  bg.page = page;
  writeBgnd(b, {bg});
  FontDesc f;
  f.name = "fnt";
  f.displayName = "Font";
  f.page = page;
  f.glyphs = {{65, 0, 0, 2, 2, 3, 0, {{66, -1}}}};
  writeFont(b, {f});
  writeEmbi(b, {{"img", page}});
  writeTgin(b, {{"grp", {0}, {0}, {}, {0}, {0}}});
  writePath(b, {{"pth", 1, false, 3, {{1, 2, 100}, {30, 2, 50}, {30, 40, 75}}}, {}});
  writeScpt(b, {{"scr", 0}});
  std::vector<ObjectDesc> o(2);
  o[0].name = "a";
  o[0].sprite = 0;
  o[0].events = {{0, 0, 0}, {3, 0, 0}};
  o[1].name = "b";
  o[1].parent = 0;
  o[1].persistent = true;
  o[1].points = {{1, 2}, {3, 4}};
  writeObjt(b, version, o);
  std::vector<RoomDesc> rooms(2);
  rooms[0].name = "r0";
  rooms[0].persistent = true;
  rooms[0].creationCode = 0;
  rooms[0].instances = {{1, 2, 0, 100001}, {3, 4, 1, 100002}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002}}, {"Back", 2, 1, 10, {}}};
  rooms[0].views = {RoomViewDesc{}};
  rooms[1].name = "r1";
  writeRoom(b, rooms);
  writeTags(b, {"t"}, {{1, 0, {"t"}}});
  CodeSection code(version);
  code.writeCode(b, {{"gml_Script_scr", {1, 0, 2, 0}, {{0, "room_goto"}}, {{2, "v"}}}});
  code.writeFunc(b);
  code.writeVari(b, {{"v", -1, 0}}, 0, 1, 0);
  writeCodeIndexList(b, "GLOB", {0});
  writeCodeIndexList(b, "ADEN", {0});
  b.placeStrings();  // every text above, in the STRG chunk
  return b.build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];

  put("data_file", "full_v17.win", fullFile(17, "GEN8"));
  put("data_file", "full_v14.win", fullFile(14, "GEN8"));
  put("data_file", "full_gen7.win", fullFile(17, "GEN7"));
  {
    WadBuilder b;
    writeGen8(b, Gen8Fields{});
    writeOptn(b, OptnDesc{});
    put("data_file", "minimal.win", b.build());
  }
  put("data_file", "not_a_container.win", {'F', 'O', 'R', 'M', 1, 0, 0, 0, 'X'});

  const char* json[] = {
      "{\"id\":1,\"name\":\"item\",\"v\":0.25,\"t\":[\"a\",\"b\\n\"],\"ok\":true,\"none\":null}",
      "[1,-2,3.5e2,9007199254740993,\"\\u00e9\",{\"k\":[[]]},{}]",
      "{'single':1,} // comment\n",
      "[1,2 /* c */ ,]",
      "{\"a\":{\"b\":{\"c\":{\"d\":[1,{\"e\":\"f\"}]}}}}",
      "\"@i64@ffffffffffffffff$i64$\"",
  };
  for (size_t i = 0; i < sizeof json / sizeof json[0]; ++i) {
    putText("json_tokenizer", "text" + std::to_string(i) + ".json", json[i]);
    putText("json_maps", "text" + std::to_string(i) + ".json", json[i]);
  }
  // The first byte picks the legacy reader when odd.
  const char* containers[] = {
      "\x02" "2D010000010000000000000000000000F03F",
      "\x02" "93010000010000000100000003000000610000000000000000000000F03F",
      "\x01" "0100000000",
      "\x02" "",
  };
  for (size_t i = 0; i < sizeof containers / sizeof containers[0]; ++i)
    putText("ds_text", "text" + std::to_string(i), containers[i]);
  {
    // Vector blocks of each header form: fringes, every fill kind, a bitmap, masks and clips.
    VectorFillDesc red;
    red.colour = 0xFF0000FFu;
    VectorFillDesc ramp;
    ramp.type = 2, ramp.kind = 1, ramp.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    VectorFillDesc bitmap;
    bitmap.type = 3, bitmap.kind = 1, bitmap.bitmapId = 5;
    for (int32_t version : {4, 6, 7, 8}) {
      VectorDesc v;
      v.version = version;
      VectorItemDesc bmp;
      bmp.kind = 2, bmp.id = 5, bmp.bitmapKind = 5, bmp.width = 2, bmp.height = 2;
      bmp.data = {0, 1, 0, 0, 1, 0, 0, 0};
      bmp.palette = {1, 2, 3, 255, 4, 5, 6, 255};
      v.items = {bmp, vectorRect(1, 0, 0, 200, 200, red, version >= 5), vectorRect(2, 0, 0, 100, 300, ramp, false),
                 vectorRect(3, 10, 10, 50, 50, bitmap, false)};
      v.items[1].groups[0].lineColours = {0xFF00FF00u};
      v.items[1].groups[0].subshapes[0].line = 0;
      v.items[1].groups[0].subshapes[0].lineVertices = {0, 0, 10, 0, 10, 10};
      v.items[1].groups[0].subshapes[0].lineTriangles = {0, 1, 2};
      v.bounds[1] = v.bounds[3] = 300;
      VectorFrameDesc f;
      VectorObjectDesc mask, shape, ramped;
      mask.item = 1, mask.depth = 1, mask.clipDepth = 3;
      shape.item = 2, shape.depth = 2;
      ramped.item = 3, ramped.depth = 4;
      f.objects = {mask, shape, ramped};
      v.frames = {f, f};
      v.maskWidth = 4, v.maskHeight = 2;
      v.masks = {{1, 1, 0, 0, 1, 0, 1, 0}};
      put("draw_vector", "v" + std::to_string(version) + ".vxs", vectorBlock(v));
    }
  }
  {
    // Interpreter runs: a frame byte (locals count, and bit 3 for errors that throw), then the code words
    // as the assembler writes them (ids left as the unpatched operands).
    const std::pair<const char*, const char*> programs[] = {
        {"loop", "push.d 0\nconv.d.v\npop.v.v local.s\npush.i 0\nconv.i.v\npop.v.v local.i\ntop:\n"
                 "push.v local.i\npush.i 100\nset.i.v lt\nbf done\npush.v local.s\npush.v local.i\nadd.v.v\n"
                 "pop.v.v local.s\npush.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\ndone:\npush.v local.s\nret.v"},
        {"mixes", "push.d 1.5\npush.s \"2.7\"\nadd.s.d\npush.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\n"
                  "push.l 7\npush.i -1\nrem.i.l\nconv.l.v\nadd.v.v\nneg.v\nnot.v\nset.v.v eq\nconv.b.v\nret.v"},
        {"strings", "push.s \"ab\"\ndup.s 0\nadd.s.s\nconv.s.d\npush.d 2\nmod.d.d\nconv.d.s\nconv.s.b\nret.e"},
        {"with", "push.i -3\npushenv end\nbody:\npush.v self.x\npopz.v\nend:\npopenv body\n"
                 "push.i 0\npushenv e2\nb2:\npopenv break\nb out\ne2:\npopenv b2\nout:\nexit.i"},
        {"try", "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                "push.i 1\npush.i 0\ndiv.i.i\npopz.i\ncall.i @@try_unhook@@ 0\npopz.v\nret.v\n"
                "catch:\npop.v.v global.e\ncall.i @@finish_catch@@ 0\npopz.v\npush.v global.e\nret.v"},
        {"array", "push.d 1\nconv.d.v\npop.v.v local.a\npush.i 3\npush.d 9\nconv.d.v\npop.v.v local.a[]\n"
                  "push.i 31999\nchkindex\npush.i 3\npush.v local.a[]\npushaf\nret.v"},
    };
    for (const auto& [name, text] : programs) {
      WadBuilder b;
      Assembler as(b);
      CodeEntryDesc e = as.assemble(name, text);
      for (uint8_t frame : {uint8_t(2), uint8_t(10)}) {
        std::vector<uint8_t> bytes{frame};
        for (uint32_t w : e.words)
          for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
        put("vm_interpreter", std::string(name) + (frame & 8 ? "_throwing" : "_quiet"), bytes);
      }
    }
  }
  // A zlib stream of "hello hello hello", then typed reads over its bytes.
  put("buffer_decompress", "zlib_hello",
      {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40, 0x27, 0x00, 0x5f, 0x1e, 0x06, 0x6b});
  put("buffer_decompress", "bytes", {0x03, 0x01, 0x02, 0x7f, 0xff, 0x00, 0x10, 0x20, 0x30, 0x41, 0x42});
  return 0;
}

// Writes the seed corpora of the fuzz targets into <folder>/<target>/: data files from the
// builder (every chunk kind it writes at least once, in both code forms), JSON texts, container
// texts, a buffer stream, small images of each format, sounds, network streams and the other
// readers' texts and files. Run by hand to refresh fuzz/corpus: fuzz_write_seeds fuzz/corpus
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zip.h>

#include "chunk_path.h"
#include "timeline_seeds.h"
#include "wadbuild/assembler.h"
#include "wadbuild/chunk_tags.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/gfx_chunks.h"
#include "wadbuild/sounds.h"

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

void pngSink(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void pngFlush(png_structp) {}

// An 8-bit PNG of colour type 2 (RGB), 3 (palette, with a transparency entry) or 6 (RGBA).
std::vector<uint8_t> png(int32_t w, int32_t h, int type, bool interlace) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) std::abort();
  png_set_write_fn(p, &out, pngSink, pngFlush);
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), 8, type,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  png_byte alpha[1] = {0};
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(p, info, palette, 4);
    png_set_tRNS(p, info, alpha, 1, nullptr);
  }
  png_write_info(p, info);
  const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : type == PNG_COLOR_TYPE_PALETTE ? 1 : 4;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(channels));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint8_t(type == PNG_COLOR_TYPE_PALETTE ? i % 4 : i * 37);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(w) * size_t(channels);
  png_write_image(p, rows.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return out;
}

// A baseline or progressive JPEG of grey (1 component) or colour (3) pixels.
std::vector<uint8_t> jpeg(int32_t w, int32_t h, int components, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 60, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * size_t(components));
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 9 + c.next_scanline * 17);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

int gifSink(GifFileType* g, const GifByteType* data, int n) {
  static_cast<std::vector<uint8_t>*>(g->UserData)
      ->insert(static_cast<std::vector<uint8_t>*>(g->UserData)->end(), data, data + n);
  return n;
}

// A GIF of two frames, the first with a transparent index; interlaced or not.
std::vector<uint8_t> gif(int w, int h, bool interlace, bool localMap) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifSink, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 2, 0, localMap ? nullptr : map);
  const GifByteType gce[4] = {1, 0, 0, 3};
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int frame = 0; frame < 2; ++frame) {
    EGifPutImageDesc(g, 0, 0, w, h, interlace, localMap ? map : nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType((x + y + frame) % 4);
      EGifPutLine(g, line.data(), w);
    }
  }
  EGifCloseFile(g, &error);
  GifFreeMapObject(map);
  return out;
}

void appendWord(std::vector<uint8_t>& v, uint32_t w) {
  for (int k = 0; k < 4; ++k) v.push_back(uint8_t(w >> (8 * k)));
}
void appendWordAt(std::vector<uint8_t>& v, size_t& at, uint32_t w) {
  for (int k = 0; k < 4; ++k) v[at++] = uint8_t(w >> (8 * k));
}

// An engine packet: the magic word, the header size and the payload size, then the payload.
void appendPacket(std::vector<uint8_t>& v, const std::string& payload) {
  appendWord(v, 0xDEADC0DEu);
  appendWord(v, 12);
  appendWord(v, uint32_t(payload.size()));
  v.insert(v.end(), payload.begin(), payload.end());
}

// A WebSocket frame with the final bit, the opcode, and a mask when masked.
void appendFrame(std::vector<uint8_t>& v, uint8_t opcode, const std::string& payload, bool masked) {
  v.push_back(uint8_t(0x80 | opcode));
  const uint8_t maskBit = masked ? 0x80 : 0;
  if (payload.size() < 126) {
    v.push_back(uint8_t(maskBit | payload.size()));
  } else {
    v.push_back(uint8_t(maskBit | 126));
    v.push_back(uint8_t(payload.size() >> 8));
    v.push_back(uint8_t(payload.size()));
  }
  const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  if (masked) v.insert(v.end(), mask, mask + 4);
  for (size_t i = 0; i < payload.size(); ++i) v.push_back(uint8_t(payload[i] ^ (masked ? mask[i % 4] : 0)));
}

// A zip archive of the named entries (a name ending in "/" is a folder), stored or deflated.
std::vector<uint8_t> zipOf(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path() / "fuzz_write_seeds.zip";
  std::filesystem::remove(temp);
  int error = 0;
  zip_t* z = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) std::abort();
  for (const auto& [name, body] : entries) {
    if (!name.empty() && name.back() == '/') {
      const zip_int64_t at = zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      if (at >= 0) zip_file_set_mtime(z, zip_uint64_t(at), 0, 0);
      continue;
    }
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (at < 0) continue;
    zip_set_file_compression(z, zip_uint64_t(at), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_mtime(z, zip_uint64_t(at), 0, 0);  // the same bytes on every run
  }
  if (zip_close(z) != 0) std::abort();
  std::ifstream in(temp, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(temp);
  return bytes;
}

// The high-score file: "HISC", the file length, then ten entries of a name (length, bytes padded
// to four) and a value.
std::vector<uint8_t> highscoreFile(const std::vector<std::pair<std::string, int32_t>>& places) {
  std::vector<uint8_t> v{'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const auto& [name, value] : places) {
    appendWord(v, uint32_t(name.size()));
    v.insert(v.end(), name.begin(), name.end());
    while (v.size() % 4) v.push_back(0xF0);
    appendWord(v, uint32_t(value));
  }
  for (int k = 0; k < 4; ++k) v[size_t(4 + k)] = uint8_t(v.size() >> (8 * k));
  return v;
}

// One recorded frame of input (5086 bytes): the last character, 1025 keyboard-string code
// points, the last and current key, three key tables, then the mouse and cursor state.
std::vector<uint8_t> inputRecord(const std::u32string& typed, uint8_t fill) {
  std::vector<uint8_t> r(5086, fill);
  size_t at = 0;
  appendWordAt(r, at, typed.empty() ? 0 : typed.back());
  for (size_t i = 0; i < 1025; ++i)
    appendWordAt(r, at, i < typed.size() ? typed[i] : (fill ? 0xFFFFFFFFu : 0));
  return r;
}

void writeReaderSeeds() {
  put("image_png", "rgb_3x2.png", png(3, 2, PNG_COLOR_TYPE_RGB, false));
  put("image_png", "palette_5x3.png", png(5, 3, PNG_COLOR_TYPE_PALETTE, false));
  put("image_png", "rgba_interlaced_9x7.png", png(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, true));
  put("image_jpeg", "grey_8x8.jpg", jpeg(8, 8, 1, false));
  put("image_jpeg", "colour_17x9.jpg", jpeg(17, 9, 3, false));
  put("image_jpeg", "progressive_16x16.jpg", jpeg(16, 16, 3, true));
  put("image_gif", "global_4x3.gif", gif(4, 3, false, false));
  put("image_gif", "local_interlaced_5x9.gif", gif(5, 9, true, true));

  std::vector<int16_t> mono, stereo;
  for (int i = 0; i < 400; ++i) {
    mono.push_back(int16_t(8000 * std::sin(i * 0.2)));
    stereo.push_back(int16_t(8000 * std::sin(i * 0.2)));
    stereo.push_back(int16_t(-8000 * std::sin(i * 0.1)));
  }
  std::vector<uint8_t> eight;
  for (int i = 0; i < 300; ++i) eight.push_back(uint8_t(128 + 60 * std::sin(i * 0.3)));
  put("audio_wav", "mono16_22050.wav", makeWav(mono, 1, 22050));
  put("audio_wav", "stereo16_48000.wav", makeWav(stereo, 2, 48000));
  put("audio_wav", "mono8_11025.wav", makeWav8(eight, 1, 11025));
  put("audio_ogg", "mono_22050.ogg", encodeOgg(tone(440, 0.05f, 1, 22050), 1, 22050, 0.1f));
  put("audio_ogg", "stereo_44100.ogg", encodeOgg(tone(660, 0.03f, 2, 44100), 2, 44100, 0.1f));

  {
    const std::vector<uint8_t> wav = makeWav(mono, 1, 22050),
                               ogg = encodeOgg(tone(440, 0.05f, 1, 22050), 1, 22050, 0.1f);
    const std::vector<uint8_t> ogg2 = encodeOgg(tone(330, 0.04f, 2, 44100), 2, 44100, 0.1f);
    put("audio_group_file", "wav_ogg_ogg_wav8.dat",
        makeAudioGroupFile({wav, ogg, ogg2, makeWav8(eight, 2, 8000)}));
    // The sounds in the wrong slots: an Ogg where a WAVE belongs and the other way round.
    put("audio_group_file", "swapped.dat", makeAudioGroupFile({ogg, wav, wav, ogg2}));
    put("audio_group_file", "two_entries.dat", makeAudioGroupFile({wav, ogg}));
  }

  put("draw_chunks", "full_v17.win", fullFile(17, "GEN8"));
  put("draw_chunks", "full_v14.win", fullFile(14, "GEN8"));

  putText(
      "io_http_headers", "reply",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nSet-Cookie: a=b; Path=/\r\n\r\n");
  putText("io_http_headers", "redirect_then_reply",
          "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\nX-Empty: \nX:y\n\n");
  putText(
      "io_ini", "sections.ini",
      "; comment\n[General]\nname = \"Quoted value\"\ncount=3\n\n[Other]\nkey=value # trailing\nempty=\n");
  putText("io_ini", "crlf_and_junk.ini", "[a]\r\nx=1\r\n[b\r\ny\r\n=novalue\r\n[a]\r\nx=2");

  {
    std::vector<uint8_t> v{5};
    appendPacket(v, "hello");
    appendPacket(v, "");
    appendPacket(v, std::string(300, 'p'));
    put("io_packet_framing", "three_packets_step5", v);
    std::vector<uint8_t> raw{36};
    raw.insert(raw.end(), {'r', 'a', 'w', ' ', 'b', 'y', 't', 'e', 's'});
    appendPacket(raw, "after raw");
    put("io_packet_framing", "raw_then_packet_step36", raw);
  }
  {
    std::vector<uint8_t> v{7};
    appendFrame(v, 1, "hello", false);
    appendFrame(v, 2, std::string(200, 'b'), true);
    appendFrame(v, 9, "ping", true);
    appendFrame(v, 8, "\x03\xe8", true);
    put("io_websocket_frames", "text_binary_ping_close_step7", v);
    std::vector<uint8_t> split{1};
    split.push_back(0x01);  // text, not final
    split.push_back(0x03);
    split.insert(split.end(), {'a', 'b', 'c'});
    appendFrame(split, 0, "def", false);
    put("io_websocket_frames", "continuation_step1", split);
  }

  // Breakpoint requests: entry, 16-bit offset, set flag (and a condition length in the newer form).
  put("vm_breakpoints", "newer_set_arm_clear", {1, 0, 3, 0, 0, 0, 1, 0, 2, 8, 0, 1, 0, 1, 12, 0, 1,
                                                0, 1, 0, 1, 0, 0, 0, 0, 2, 0, 1, 2, 8, 0, 0,  0, 2});
  put("vm_breakpoints", "older_armed_then_set_twice",
      {0, 1, 0, 2, 0, 4, 0, 1, 0, 4, 0, 1, 0, 1, 1, 6, 0, 1, 2, 0, 1, 0, 4, 0, 0});
  put("vm_breakpoints", "watch_and_condition", {1, 3, 12, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                0, 1, 2,  0, 0, 1, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2});

  putText("io_csv", "quoted.csv", "name,score,note\r\n\"Smith, J\",10,\"said \"\"hi\"\"\"\nx,,\n\"open\n");
  putText("io_csv", "ragged.csv", "a\nb,c,d\n\n\"\",\n");

  put("script_highscore", "ten_places.dat",
      highscoreFile({{"Ann", 900},
                     {"", 800},
                     {"Bo", 700},
                     {"Cyd", 600},
                     {"Dara", 500},
                     {"Eve", 400},
                     {"Fin", 300},
                     {"G", 200},
                     {"Hal", 100},
                     {"Ida", 0}}));
  {
    std::vector<uint8_t> bad = highscoreFile({{"Ann", 900}, {"Bo", 700}});
    bad[8] = 0xFF, bad[9] = 0xFF, bad[10] = 0xFF, bad[11] = 0x7F;  // a first name longer than any file
    put("script_highscore", "long_name.dat", bad);
    std::vector<uint8_t> cut = highscoreFile({{"Ann", 900}, {"Bo", 700}, {"Cyd", 600}});
    cut.resize(cut.size() - 6);
    put("script_highscore", "cut_short.dat", cut);
  }

  putText(
      "window_gamepad_mapping", "two_pads.txt",
      "# a comment\n"
      "03000000de280000ff11000001000000,Virtual Pad,a:b0,b:b1,x:b2,y:b3,back:b6,start:b7,guide:b8,"
      "leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,"
      "dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,platform:Linux,\r\n"
      "030000005e0400008e02000010010000,Half Axes,a:b0,+leftx:+a0,-leftx:-a1,lefttrigger:~a2,dpup:-a7,"
      "platform:Windows,\n"
      "xinput,XInput Controller,a:b0,b:b1\n");
  putText("window_gamepad_mapping", "odd_fields.txt", "00,,\n,name,a:b99999999999,b:h9.99,c:zz,platform:\n");

  put("runner_zip_extract", "plain.zip",
      zipOf({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", "bravo"}}, true));
  put("runner_zip_extract", "climbing_names.zip",
      zipOf({{"../up.txt", "x"},
             {"/abs.txt", "y"},
             {"dir/../../up2.txt", "z"},
             {"ok/./c.txt", "c"},
             {"empty.txt", ""}},
            false));

  {
    std::vector<uint8_t> two = inputRecord(U"hi", 0);
    std::vector<uint8_t> second = inputRecord(U"", 0xFF);  // no terminator anywhere in the text
    two.insert(two.end(), second.begin(), second.end());
    put("window_input_playback", "two_frames.rec", two);
    std::vector<uint8_t> partial = inputRecord(U"\u00e9\U0001F600", 0);
    partial.resize(partial.size() + 100, 7);  // a short last record
    put("window_input_playback", "one_and_a_bit.rec", partial);
  }

  for (const auto& [name, bytes] :
       {std::pair{std::string("strip_png"), png(12, 4, PNG_COLOR_TYPE_RGB_ALPHA, false)},
        std::pair{std::string("jpeg"), jpeg(16, 8, 3, false)},
        std::pair{std::string("gif"), gif(6, 3, false, true)}}) {
    for (uint8_t options : {uint8_t(0x03), uint8_t(0x5C)}) {
      std::vector<uint8_t> v(bytes.size() + 1);
      v[0] = options;
      std::copy(bytes.begin(), bytes.end(), v.begin() + 1);
      put("draw_sprite_image", name + "_" + std::to_string(options), v);
    }
  }
}

// Shader chunk bodies as the shader target takes them: a container holding only the chunk puts
// the body at offset 16, where the target puts its input.
std::vector<uint8_t> shaderBody(const WadBuilder& b) {
  std::vector<uint8_t> file = b.build();
  return std::vector<uint8_t>(file.begin() + 16, file.end());
}

ShaderDesc seedShader() {
  ShaderDesc s;
  s.name = "sh_seed";
  s.kind = 1;
  s.vertex.source =
      "#version 450 core\nout gl_PerVertex { vec4 gl_Position; };\n"
      "layout(std140, binding = 0) uniform Matrices { mat4 ad_Matrices[5]; };\n"
      "layout(location = 0) in vec3 in_Position;\nvoid main() { gl_Position = ad_Matrices[4] * vec4(in_Position, 1.0); }\n";
  s.vertex.buffers = {{"Matrices", 0, 320}};
  s.vertex.variables = {{"ad_Matrices", 0, 0, 320, 3, 4, 4, 5}};
  s.vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 1}};
  s.pixel.source = "#version 450 core\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0); }\n";
  s.pixel.buffers = {{"Params", 0, 144}, {"Lights", 1, 400}};
  s.pixel.variables = {{"_u_tint", 0, 0, 16, 3, 4, 1, 0},        {"arr", 0, 16, 56, 3, 2, 1, 4},
                       {"m", 0, 80, 64, 5, 4, 4, 0},             {"ad_Lights_Colour", 1, 0, 128, 3, 4, 1, 8},
                       {"ad_LightingEnabled", 1, 128, 4, 2, 1, 1, 0}, {"ad_AmbientColour", 1, 144, 16, 3, 4, 1, 0}};
  s.pixel.samplers = {{"sampler__ad_BaseTexture", 2}, {"gm_Extra", 3}};
  s.attributes = {"in_Position", "in_Colour"};
  return s;
}

void writeShaderChunkSeeds() {
  {
    WadBuilder b;
    ShaderDesc broken;
    broken.name = "sh_broken";
    broken.pixel.error = "error: line 1: nope";
    ShaderDesc other = seedShader();
    other.name = "sh_other";
    other.kind = 2;
    writeShdr(b, {seedShader(), ShaderDesc{}, broken, other});
    put("gfx_shader_chunk", "three_and_a_hole", shaderBody(b));
  }
  // Shapes that do not fit their sizes: columns whose byte count wraps to 0, and a zero-size
  // uniform in an empty buffer.
  {
    WadBuilder b;
    ShaderDesc wraps = seedShader();
    wraps.vertex.variables[0].columns = 0x40000000;
    wraps.vertex.variables[0].rows = 1;
    ShaderDesc empty = seedShader();
    empty.pixel.buffers.push_back({"Empty", 4, 0});
    empty.pixel.variables.push_back({"u_nothing", 2, 0, 0, 3, 1, 1, 0});
    writeShdr(b, {wraps, empty});
    put("gfx_shader_chunk", "shapes_that_do_not_fit", shaderBody(b));
  }
  // One entry listed many times whose pixel stage declares fourteen of the largest buffers: what
  // the load keeps is bounded by the chunk's length, not by the entries that point at it.
  {
    WadBuilder b;
    ShaderStageDesc wide = seedShader().pixel;
    for (uint32_t slot = 2; slot < 16; ++slot) wide.buffers.push_back({"Wide", slot, 65536});
    const std::vector<uint8_t> vertex = shaderBlob(seedShader().vertex), pixel = shaderBlob(wide);
    Chunk& c = b.add("SHDR");
    Label entry = b.newLabel(), vb = b.newLabel(), pb = b.newLabel();
    c.u32(1000);
    for (int i = 0; i < 1000; ++i) c.ref(entry);
    c.bind(entry);
    c.text("sh_shared");
    c.u32(1);
    for (int k = 0; k < 6; ++k) c.u32(0);
    c.ref(vb);
    c.ref(pb);
    c.u32(0);
    c.align(4);
    c.bind(vb);
    c.bytes(vertex.data(), vertex.size());
    c.align(4);
    c.bind(pb);
    c.bytes(pixel.data(), pixel.size());
    put("gfx_shader_chunk", "one_entry_listed_1000_times", shaderBody(b));
  }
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
    // The same programs as one data file's code entries, with a script naming the first.
    for (uint8_t version : {uint8_t(17), uint8_t(15)}) {
      WadBuilder b;
      Gen8Fields h;
      h.version = version;
      writeGen8(b, h);
      Assembler as(b);
      std::vector<CodeEntryDesc> descs;
      for (const auto& [name, text] : programs) descs.push_back(as.assemble(name, text));
      writeScpt(b, {{"scr_loop", 0}});
      CodeSection code(version);
      code.writeCode(b, descs);
      code.writeFunc(b);
      code.writeVari(b, as.variables(), as.variableCount(), as.variableCount(), 0);
      b.placeStrings();
      put("vm_data_file", "programs_v" + std::to_string(version) + ".win", b.build());
    }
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
  writeReaderSeeds();
  writeShaderChunkSeeds();
  timeline_seeds::write(put);
  return 0;
}

// Shared set-up of the drawing tests: a recorder in place of the vertex batch, and data files
// built with the builder and read the way the loader reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "world/game_header.h"
#include "runner/game_load.h"
#include "world/game_wad.h"
#include "wadbuild/chunks.h"
#include "wadbuild/draw_chunks.h"

struct RecordedBatch {
  int32_t prim, texture, stride, count;
  std::vector<uint8_t> bytes;
  const Vertex24& v24(int i) const { return reinterpret_cast<const Vertex24*>(bytes.data())[i]; }
  const Vertex16& v16(int i) const { return reinterpret_cast<const Vertex16*>(bytes.data())[i]; }
  float x(int i) const { return stride == 24 ? v24(i).x : v16(i).x; }
  float y(int i) const { return stride == 24 ? v24(i).y : v16(i).y; }
  uint32_t colour(int i) const { return stride == 24 ? v24(i).colour : v16(i).colour; }
};

// Every reservation is kept whole; the memory handed out is the recorder's own.
struct BatchRecorder {
  std::vector<RecordedBatch> batches;
  std::vector<uint32_t> clears;
  int flushes = 0;
  std::vector<int32_t> validTextures;
  static BatchRecorder*& current() {
    static BatchRecorder* r = nullptr;
    return r;
  }
  void install() {
    current() = this;
    DrawBatch = DrawBatchHooks{};
    DrawBatch.alloc = [](int32_t prim, int32_t texture, int32_t stride, int32_t n) -> void* {
      auto& b = current()->batches.emplace_back();
      b.prim = prim, b.texture = texture, b.stride = stride, b.count = n;
      b.bytes.assign(static_cast<size_t>(stride) * n, 0xCD);
      return b.bytes.data();
    };
    DrawBatch.flush = [] { ++current()->flushes; };
    DrawBatch.clear = [](uint32_t c) { current()->clears.push_back(c); };
    DrawBatch.textureValid = [](int32_t id) {
      for (int32_t t : current()->validTextures)
        if (t == id) return true;
      return false;
    };
    DrawBatch.textureSize = [](int32_t, float* w, float* h) {
      *w = 256;
      *h = 128;
      return true;
    };
  }
  ~BatchRecorder() {
    if (current() == this) {
      current() = nullptr;
      DrawBatch = DrawBatchHooks{};
    }
  }
};

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DrawState_Init();
    rec.install();
  }
  BatchRecorder rec;
};

// Loads the bytes as the data file and runs the header pass; returns the body offset and length
// of a chunk, or false when the file has none.
inline bool Wad_Chunk(const std::string& tag, uint32_t* body, uint32_t* length) {
  for (const WadChunk& c : GameWad_Chunks(TheGameWad())) {
    if (c.tag != tag) continue;
    *body = c.body;
    *length = c.length;
    TheGameWad().currentChunk = tag;
    return true;
  }
  return false;
}

inline void Wad_Load(std::vector<uint8_t> bytes) {
  GameWad_SetData(std::move(bytes));
  GameWad_ReadHeader();
}

// A TPAG chunk of entries {sx, sy, sw, sh, tx, ty, tw, th, fw, fh, texture}; returns their labels.
inline std::vector<wadbuild::Label> Wad_WritePages(wadbuild::WadBuilder& b,
                                                   const std::vector<std::vector<int16_t>>& entries) {
  wadbuild::Chunk& c = b.add("TPAG");
  std::vector<wadbuild::Label> labels;
  c.u32(static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    labels.push_back(b.newLabel());
    c.ref(labels.back());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    c.bind(labels[i]);
    for (int16_t v : entries[i]) c.i16(v);
  }
  c.align(4);
  return labels;
}

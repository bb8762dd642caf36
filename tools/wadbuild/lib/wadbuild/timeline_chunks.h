// Writers of the timeline, animation curve and sequence chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct TimelineMomentDesc {
  int32_t time;
  int32_t codeIndex;  // -1: an event without actions
};
struct TimelineDesc {
  std::string name;  // empty: an empty slot
  std::vector<TimelineMomentDesc> moments;
};
// TMLN: count, record offsets; record: name, moment count, (time, event offset) pairs; each
// event entry is {sub-kind 0, action count, action offsets} with the code index in word 8 of
// its one action.
void writeTmln(WadBuilder& b, const std::vector<TimelineDesc>& timelines);

struct CurvePointDesc {
  float posx = 0, value = 0, inHandleX = 0, inHandleY = 0, outHandleX = 0, outHandleY = 0;
};
struct CurveChannelDesc {
  std::string name;
  int32_t type = 0, iterations = 16;
  std::vector<CurvePointDesc> points;
};
struct CurveDesc {
  std::string name;
  std::vector<CurveChannelDesc> channels;
};
// A curve body as sequence tracks and keys embed it: a word, the channel count, the channels.
void writeCurveBody(Chunk& c, const CurveDesc& curve);
// ACRV: a word, the curve count, record offsets; record: name, then the curve body.
void writeAcrv(WadBuilder& b, const std::vector<CurveDesc>& curves);

// Sequences. Key kinds are the track types that hold keys (1 graphic, 2 audio, 3 real, 4 colour,
// 5 bool, 6 string, 7 sequence, 13 sprite frames, 14 instance) and 15 message, 16 moment.
struct SeqKeyDesc {
  int32_t channel = 0;
  // graphic sprite, audio sound, sequence index, sprite-frames image, instance object
  int32_t index = -1;
  int32_t emitter = -1, mode = 0;  // audio
  float value = 0;                 // real
  uint32_t colour = 0xFFFFFFFF;    // colour
  bool boolValue = false;
  // real and colour: an embedded curve body follows the key when set
  bool hasCurve = false;
  int32_t curveIndex = -1;
  CurveDesc curve;
  std::string text;                 // string value, moment function (empty: none)
  std::vector<std::string> events;  // message
};
struct SeqKeyframeDesc {
  float frame = 0, length = 1;
  bool stretch = false, disabled = false;
  std::vector<SeqKeyDesc> channels;
};
struct SeqTagDesc {
  int32_t kind = 0;       // 0 link, 1 invisible, 2 disable, others are passed over
  int32_t linkedId = -1;  // link
};
struct SeqOwnedCurveDesc {
  std::string text = "ADAnimCurve";  // another text: an entry without a curve
  CurveDesc curve;
};
struct SeqTrackDesc {
  int32_t type = 11;        // written as its type name
  std::string typeName;     // when set, written instead of the type's name
  std::string name;
  int32_t subType = 0, traits = 0;
  bool claims = false;
  std::vector<SeqTagDesc> tags;
  std::vector<SeqOwnedCurveDesc> ownedCurves;
  std::vector<SeqTrackDesc> subTracks;  // read back in reverse
  int32_t interpolation = 0;            // real and colour
  std::vector<SeqKeyframeDesc> keyframes;
};
struct SeqEventFunctionDesc {
  int32_t index = 0;
  std::string name;
};
struct SequenceDesc {
  bool present = true;  // false: a zero record offset
  std::string name;
  int32_t loopmode = 0;
  float speed = 30;
  int32_t speedType = 0;
  float length = 0;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1;
  std::vector<SeqKeyframeDesc> messages;
  std::vector<SeqTrackDesc> tracks;  // read back in reverse
  std::vector<SeqEventFunctionDesc> eventFunctions;
  std::vector<SeqKeyframeDesc> moments;
};
// The type name a track type is written under ("" for a type without one).
std::string seqTrackTypeName(int32_t type);
// One sequence record at the chunk's current position (sprites embed them too).
void writeSequenceRecord(Chunk& c, const SequenceDesc& s);
// SEQN: a word, the count, record offsets, the records. Then the sequences of sprites: each at its
// label (the sprite's sequence offset), a word, then its record.
void writeSeqn(WadBuilder& b, const std::vector<SequenceDesc>& sequences,
               const std::vector<std::pair<Label, SequenceDesc>>& spriteSequences = {});

}  // namespace wadbuild

/*
 * Writes the TMLN, ACRV and SEQN chunks from descriptor structs. Each chunk writer emits a count
 * and a table of label references, then binds the labels as it writes the records. Sequence
 * records are nested: writeSequenceRecord goes through writeTrack, which recurses into sub-tracks,
 * and writeKeyframes, which leaves each key to writeKey. Curves share writeCurveBody whether they
 * stand in ACRV, in a key or in a track. Fields are told apart by position, so the order of the
 * write calls is the format itself.
 */
#include "wadbuild/timeline_chunks.h"

namespace wadbuild {

void writeTmln(WadBuilder& b, const std::vector<TimelineDesc>& timelines) {
  Chunk& c = b.add("TMLN");
  c.u32(static_cast<uint32_t>(timelines.size()));
  std::vector<Label> records;
  for (const auto& t : timelines) {
    // The default Label stands for a nameless timeline, and the second pass tests for it to skip
    // the record.
    records.push_back(t.name.empty() ? Label{} : b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimelineDesc& t = timelines[i];
    if (!records[i]) continue;
    c.bind(records[i]);
    c.text(t.name);
    c.u32(static_cast<uint32_t>(t.moments.size()));
    // The same two-pass scheme one level down: pairs of time and event reference come first, and
    // the events follow in the same order.
    std::vector<Label> events;
    for (const auto& m : t.moments) {
      c.i32(m.time);
      events.push_back(b.newLabel());
      c.ref(events.back());
    }
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.bind(events[k]);
      c.i32(0);
      // A negative codeIndex makes a moment without code: its event is still written, but with an
      // action count of 0.
      const bool hasAction = t.moments[k].codeIndex >= 0;
      c.u32(hasAction ? 1 : 0);
      if (!hasAction) continue;
      Label action = b.newLabel();
      c.ref(action);
      // Bound straight after its own reference, so the action record begins right behind it.
      c.bind(action);
      c.zeros(32);
      c.i32(t.moments[k].codeIndex);
      c.zeros(16);
    }
  }
}

// Leaves out the curve's name, which writeAcrv puts in front; curves embedded in keys have none.
void writeCurveBody(Chunk& c, const CurveDesc& curve) {
  c.u32(0);
  c.u32(static_cast<uint32_t>(curve.channels.size()));
  for (const auto& ch : curve.channels) {
    c.text(ch.name);
    c.i32(ch.type);
    c.i32(ch.iterations);
    c.u32(static_cast<uint32_t>(ch.points.size()));
    for (const auto& p : ch.points)
      for (float f : {p.posx, p.value, p.inHandleX, p.inHandleY, p.outHandleX, p.outHandleY}) c.f32(f);
  }
}

void writeAcrv(WadBuilder& b, const std::vector<CurveDesc>& curves) {
  Chunk& c = b.add("ACRV");
  c.u32(1);
  c.u32(static_cast<uint32_t>(curves.size()));
  std::vector<Label> records;
  for (size_t i = 0; i < curves.size(); ++i) {
    records.push_back(b.newLabel());
    c.ref(records.back());
  }
  for (size_t i = 0; i < curves.size(); ++i) {
    c.bind(records[i]);
    c.text(curves[i].name);
    writeCurveBody(c, curves[i]);
  }
}

// Fallback for tracks that carry no typeName of their own. Unlisted values, 12 among them, give an
// empty string.
std::string seqTrackTypeName(int32_t type) {
  switch (type) {
    case 1: return "ADGraphicTrack";
    case 2: return "ADAudioTrack";
    case 3: return "ADRealTrack";
    case 4: return "ADColourTrack";
    case 5: return "ADBoolTrack";
    case 6: return "ADStringTrack";
    case 7: return "ADSequenceTrack";
    case 8: return "ADClipMaskTrack";
    case 9: return "ADClipMask_Mask";
    case 10: return "ADClipMask_Subject";
    case 11: return "ADGroupTrack";
    case 13: return "ADSpriteFramesTrack";
    case 14: return "ADInstanceTrack";
    default: return "";
  }
}

namespace {

void textOrZero(Chunk& c, const std::string& s) {
  if (s.empty())
    c.u32(0);
  else
    c.text(s);
}

// kind is the track type for keys in a track, while writeSequenceRecord passes 15 for messages and
// 16 for moments. It selects the fields after the channel; a kind without a case writes the
// channel alone.
void writeKey(Chunk& c, int32_t kind, const SeqKeyDesc& k) {
  c.i32(k.channel);
  switch (kind) {
    case 1: case 7: case 13: case 14:
      c.i32(k.index);
      break;
    case 2:
      c.i32(k.index);
      c.i32(k.emitter);
      c.i32(k.mode);
      break;
    case 3: case 4:
      if (kind == 3)
        c.f32(k.value);
      else
        c.u32(k.colour);
      // The flag tells whether a curve body follows, so it and the condition below must stay in
      // step. curveIndex is written either way.
      c.i32(k.hasCurve ? 1 : 0);
      c.i32(k.curveIndex);
      if (k.hasCurve) writeCurveBody(c, k.curve);
      break;
    case 5:
      c.u32(k.boolValue ? 1 : 0);
      break;
    case 6:
      textOrZero(c, k.text);
      break;
    case 15:
      c.u32(static_cast<uint32_t>(k.events.size()));
      for (const auto& e : k.events) textOrZero(c, e);
      break;
    case 16:
      c.u32(0);
      textOrZero(c, k.text);
      break;
    default:
      break;
  }
}

void writeKeyframes(Chunk& c, int32_t kind, const std::vector<SeqKeyframeDesc>& keys) {
  c.u32(static_cast<uint32_t>(keys.size()));
  for (const auto& k : keys) {
    c.f32(k.frame);
    c.f32(k.length);
    c.i32(k.stretch ? 1 : 0);
    c.i32(k.disabled ? 1 : 0);
    c.u32(static_cast<uint32_t>(k.channels.size()));
    for (const auto& ch : k.channels) writeKey(c, kind, ch);
  }
}

void writeTrack(Chunk& c, const SeqTrackDesc& t) {
  c.text(t.typeName.empty() ? seqTrackTypeName(t.type) : t.typeName);
  textOrZero(c, t.name);
  c.i32(t.subType);
  c.i32(t.traits);
  c.i32(t.claims ? 1 : 0);
  // The three counts stand together ahead of the three lists, which must follow in the same order:
  // tags, owned curves, sub-tracks.
  c.u32(static_cast<uint32_t>(t.tags.size()));
  c.u32(static_cast<uint32_t>(t.ownedCurves.size()));
  c.u32(static_cast<uint32_t>(t.subTracks.size()));
  for (const auto& g : t.tags) {
    c.i32(g.kind);
    // Tags of other kinds consist of the kind alone.
    if (g.kind == 0) c.i32(g.linkedId);
  }
  for (const auto& oc : t.ownedCurves) {
    textOrZero(c, oc.text);
    // The body depends on this exact text; an entry with any other text is written as the text
    // alone.
    if (oc.text == "ADAnimCurve") writeCurveBody(c, oc.curve);
  }
  for (const auto& sub : t.subTracks) writeTrack(c, sub);
  // Clip mask and group tracks end after their sub-tracks, with no keyframe list, not even a zero
  // count.
  if (t.type >= 8 && t.type <= 11) return;
  // Names, curves and sub-tracks come before this point, so the alignment is applied here,
  // directly ahead of the keyframe data.
  c.align(4);
  if (t.type == 3 || t.type == 4) c.i32(t.interpolation);
  writeKeyframes(c, t.type, t.keyframes);
}

}  // namespace

void writeSequenceRecord(Chunk& c, const SequenceDesc& s) {
  textOrZero(c, s.name);
  c.i32(s.loopmode);
  c.f32(s.speed);
  c.i32(s.speedType);
  c.f32(s.length);
  c.i32(s.xorigin);
  c.i32(s.yorigin);
  c.f32(s.volume);
  // Messages and moments reuse the keyframe layout. Messages precede the tracks, and moments close
  // the record after the event functions.
  writeKeyframes(c, 15, s.messages);
  c.u32(static_cast<uint32_t>(s.tracks.size()));
  for (const auto& t : s.tracks) writeTrack(c, t);
  c.u32(static_cast<uint32_t>(s.eventFunctions.size()));
  for (const auto& f : s.eventFunctions) {
    c.i32(f.index);
    textOrZero(c, f.name);
  }
  writeKeyframes(c, 16, s.moments);
}

// The count and table cover sequences only. Sprite sequences come with labels the caller already
// holds, and binding them here is what makes references through those labels resolve.
void writeSeqn(WadBuilder& b, const std::vector<SequenceDesc>& sequences,
               const std::vector<std::pair<Label, SequenceDesc>>& spriteSequences) {
  Chunk& c = b.add("SEQN");
  c.alignBodyInFile();
  c.u32(1);
  c.u32(static_cast<uint32_t>(sequences.size()));
  std::vector<Label> records;
  for (const auto& s : sequences) {
    // An absent sequence takes a zero slot and no record, so the indices of later sequences do not
    // shift.
    records.push_back(s.present ? b.newLabel() : Label{});
    if (s.present)
      c.ref(records.back());
    else
      c.u32(0);
  }
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (!sequences[i].present) continue;
    c.bind(records[i]);
    writeSequenceRecord(c, sequences[i]);
  }
  for (const auto& [label, s] : spriteSequences) {
    // The label lands on the leading 1, not on the record itself; sequences from the table are
    // bound directly at their record.
    c.bind(label);
    c.u32(1);
    writeSequenceRecord(c, s);
  }
}

}  // namespace wadbuild

// The SEQN reader and the preparation that binds sequence event functions by name.
//
// SEQN: a word, N, N record offsets (0: no record). Record: name, loop mode, speed (f32), speed
// type, length (f32), x and y origin (i32), volume (f32), M message keyframes, T tracks, F
// event-function entries {index, name}, P moment keyframes. Keyframe: frame, length (f32),
// stretch, disabled, C channel records of its key kind. Track: type name (its first two
// characters are not compared), name, sub-type, traits, claims, G tags, U owned-curve entries,
// S sub-tracks, then (aligned to 4 in the file) the keyframe block of its type.
#include <cstring>
#include <unordered_map>

#include "core/gc.h"
#include "core/value_ops.h"
#include "script/function_table.h"
#include "script/gc_builtins.h"
#include "timeline/sequence.h"
#include "world/game_wad.h"

namespace {

// readTrack goes one level deeper for each level of sub-tracks, with top-level tracks at depth 0.
// Depth 64 is still read and depth 65 stops the load, so a file cannot drive the recursion until
// the stack runs out.
constexpr int32_t kMaxTrackDepth = 64;

// A cursor over the whole file: `at` is an absolute offset and each read moves it by one word.
// AnimCurve_ReadBody is handed the address of `at`, so a curve body stored in line is consumed
// from the same position and the next field follows it.
struct Reader {
  const GameWad& w;
  uint64_t at;
  uint32_t U32() {
    const uint32_t v = w.U32(at);
    at += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const float v = w.F32(at);
    at += 4;
    return v;
  }
  // The text lies elsewhere in the file; only its offset word is read here, so the cursor moves
  // four bytes whatever the length. `has` tells an absent string (offset 0) from a present one,
  // since both may come back as empty text.
  std::string Text(bool* has = nullptr) {
    const uint32_t off = U32();
    if (has) *has = off != 0;
    return off ? w.TextOr(off, "") : std::string();
  }
  // A count whose records take at least minSize bytes each must fit in the file.
  uint32_t Count(uint32_t minSize) {
    const uint64_t where = at;
    const uint32_t n = U32();
    // The product is taken in 64 bits. In 32 bits a count of 0x40000000 with records of 4 bytes
    // would wrap to 0 and pass, and callers then reserve memory for that count.
    if (uint64_t(n) * minSize > w.size()) w.Fail(where, "count larger than the file");
    return n;
  }
};

int32_t trackTypeFromName(const std::string& full) {
  static const std::pair<const char*, int32_t> kTypes[] = {
      {"RealTrack", TRACK_REAL},         {"GraphicTrack", TRACK_GRAPHIC},
      {"InstanceTrack", TRACK_INSTANCE}, {"ColourTrack", TRACK_COLOUR},
      {"SpriteFramesTrack", TRACK_SPRITE_FRAMES}, {"SequenceTrack", TRACK_SEQUENCE},
      {"AudioTrack", TRACK_AUDIO},       {"GroupTrack", TRACK_GROUP},
      {"ClipMaskTrack", TRACK_CLIPMASK}, {"ClipMask_Mask", TRACK_CLIPMASK_MASK},
      {"ClipMask_Subject", TRACK_CLIPMASK_SUBJECT}, {"StringTrack", TRACK_STRING},
      {"BoolTrack", TRACK_BOOL},
  };
  // The name is compared from its third character on, so a shorter text has to leave first. A text
  // of exactly two characters compares as empty, matches no entry and also gives -1, which
  // readTrack turns into a load failure.
  if (full.size() < 2) return -1;
  const char* name = full.c_str() + 2;
  for (auto& [n, t] : kTypes)
    if (std::strcmp(name, n) == 0) return t;
  return -1;
}

// One key's channel record of the given kind.
CTrackKey* readKey(Reader& r, int32_t keyType) {
  auto* key = new CTrackKey(keyType);
  try {
    key->channel = r.I32();
    switch (keyType) {
      case TRACK_GRAPHIC:
        key->spriteIndex = r.I32();
        break;
      case TRACK_AUDIO:
        key->soundIndex = r.I32();
        key->emitterIndex = r.I32();
        key->playbackMode = r.I32();
        break;
      case TRACK_REAL:
      case TRACK_COLOUR:
        // The value and the colour each fill one word, so the two kinds share the rest of the
        // record: the embedded flag, the curve index and, only when the flag is set, the curve
        // body.
        if (keyType == TRACK_REAL)
          key->value = r.F32();
        else
          key->colour = r.U32();
        key->hasEmbeddedCurve = r.I32() != 0;
        key->curveIndex = r.I32();
        if (key->hasEmbeddedCurve) {
          key->embeddedCurve = AnimCurve_ReadBody(&r.at, false);
          GC_WriteBarrier(key, key->embeddedCurve);
        }
        break;
      case TRACK_BOOL:
        // Only the low byte of the word counts: 0x00000001 is true, while 0x00000100 is false.
        key->boolValue = (r.U32() & 0xFF) != 0;
        break;
      case TRACK_STRING:
        key->text = r.Text(&key->hasText);
        break;
      case TRACK_SEQUENCE:
        key->sequence = r.I32();
        break;
      case TRACK_SPRITE_FRAMES:
        key->imageIndex = r.I32();
        break;
      case TRACK_INSTANCE:
        key->objectIndex = r.I32();
        break;
      case KEY_MESSAGE: {
        const uint32_t n = r.Count(4);
        key->events.reserve(n);
        for (uint32_t i = 0; i < n; ++i) key->events.push_back(r.Text());
        break;
      }
      case KEY_MOMENT:
        // This word is read and dropped so that the cursor reaches the name behind it. The name is
        // kept as the key's text until Sequence_Prepare looks it up as a function.
        r.U32();
        key->text = r.Text(&key->hasText);
        break;
      default:
        break;
    }
  } catch (...) {
    // With the collector off nothing else would release the half-read key, so it is freed by hand
    // before the error goes on. With it on, the key is left to the collector.
    if (!GC_IsEnabled()) key->Free(false);
    throw;
  }
  return key;
}

void readKeyframes(Reader& r, CKeyFrameStore* store, int32_t keyType) {
  // The smallest keyframe is five words: frame, length, stretch, disabled and the channel count,
  // hence 20 bytes.
  const uint32_t k = r.Count(20);
  const bool event = keyType == KEY_MESSAGE || keyType == KEY_MOMENT;
  for (uint32_t i = 0; i < k; ++i) {
    const float frame = r.F32();
    const float length = r.F32();
    const bool stretch = r.I32() != 0;
    const bool disabled = r.I32() != 0;
    const uint32_t c = r.Count(8);
    std::vector<std::pair<int32_t, CTrackKey*>> channels;
    channels.reserve(c);
    // Channel to its entry, kept once a keyframe has many: a later key of a channel replaces
    // the earlier one without a scan of the keys read before it.
    std::unordered_map<int32_t, size_t> where;
    // Up to 16 entries are searched one by one. The push that makes 17 fills the map with every
    // entry so far, and from then on each new channel is added to it, so list and map agree
    // whenever the map is consulted.
    constexpr size_t kScanned = 16;
    try {
      for (uint32_t j = 0; j < c; ++j) {
        CTrackKey* key = readKey(r, keyType);
        size_t at = channels.size();
        if (channels.size() <= kScanned) {
          for (size_t e = 0; e < channels.size(); ++e)
            if (channels[e].first == key->channel) at = e;
        } else if (auto it = where.find(key->channel); it != where.end()) {
          at = it->second;
        }
        if (at < channels.size()) {
          // The later key takes over the slot of the earlier one, so the indices held in `where`
          // stay right. The earlier key has no owner any more and is freed here if the collector
          // is off.
          if (!GC_IsEnabled()) channels[at].second->Free(false);
          channels[at].second = key;
          continue;
        }
        channels.emplace_back(key->channel, key);
        if (channels.size() == kScanned + 1)
          for (size_t e = 0; e < channels.size(); ++e) where.emplace(channels[e].first, e);
        else if (channels.size() > kScanned + 1)
          where.emplace(key->channel, channels.size() - 1);
      }
    } catch (...) {
      // These are the keys already in the list. The key whose reading failed was released by
      // readKey itself.
      if (!GC_IsEnabled())
        for (auto& e : channels) e.second->Free(false);
      throw;
    }
    // The list is moved into AddKeyframe, so this copy is what still reaches the keys if there is
    // no store or the store refuses the keyframe. Event keyframes are stored with length 0,
    // whatever the file says.
    std::vector<std::pair<int32_t, CTrackKey*>> kept = channels;
    if (!store || !store->AddKeyframe(frame, event ? 0 : length, stretch, disabled, std::move(channels))) {
      if (!GC_IsEnabled())
        for (auto& e : kept) e.second->Free(false);
    }
  }
}

CSequenceBaseTrack* readTrack(Reader& r, int32_t depth) {
  const GameWad& w = r.w;
  const uint64_t start = r.at;
  if (depth > kMaxTrackDepth) w.Fail(start, "sub-tracks nested too deeply");
  const std::string typeName = r.Text();
  const int32_t type = trackTypeFromName(typeName);
  if (type < 0) w.Fail(start, "unknown track type \"" + typeName + "\"");
  auto* t = new CSequenceBaseTrack(type);
  try {
    t->name = r.Text();
    t->subType = r.I32();
    t->traits = r.I32();
    t->claimsParameter = r.I32() != 0;
    const uint32_t g = r.Count(4);
    const uint32_t u = r.Count(4);
    // A sub-track record takes at least eight words, from its type name to its own sub-track
    // count, hence 32 bytes. The three counts stand together, before the entries they count.
    const uint32_t s = r.Count(32);
    if (g > 0) t->hasTagMap = true;
    for (uint32_t i = 0; i < g; ++i) {
      const int32_t kind = r.I32();
      // A link tag is followed by one more word, while the other two kinds consist of the kind
      // word alone. Reading a word too many or too few here would shift everything after it.
      if (kind == TAG_LINK) {
        t->AddTag(TrackTag{TAG_LINK, r.I32(), nullptr});
      } else if (kind == TAG_INVISIBLE || kind == TAG_DISABLE) {
        t->AddTag(TrackTag{kind, -1, nullptr});
      }
    }
    for (uint32_t i = 0; i < u; ++i) {
      if (r.Text() != "ADAnimCurve") continue;
      CAnimCurve* c = AnimCurve_ReadBody(&r.at, true);
      t->ownedCurves.push_back(c);
      GC_WriteBarrier(t, c);
    }
    for (uint32_t i = 0; i < s; ++i) t->PushFront(readTrack(r, depth + 1));
    // These four kinds have no keyframe block, so the cursor must stay where the sub-tracks ended.
    // For the others it is rounded up to a multiple of 4: 13 becomes 16, and 16 stays 16.
    if (type != TRACK_CLIPMASK && type != TRACK_CLIPMASK_MASK && type != TRACK_CLIPMASK_SUBJECT &&
        type != TRACK_GROUP) {
      r.at = (r.at + 3) & ~uint64_t(3);
      if (type == TRACK_REAL || type == TRACK_COLOUR) t->interpolation = r.I32();
      readKeyframes(r, t->ResolveKeyframeStore(), type);
    }
    // A clip mask's own mask and subject are its first sub-tracks of those kinds.
    if (type == TRACK_CLIPMASK)
      for (CSequenceBaseTrack* sub = t->tracks; sub; sub = sub->next) {
        // This has to wait until the sub-tracks are linked. The chosen tracks also stay in the
        // sub-track list, so each can be reached by two ways, which a walk of the tree such as
        // `reaches` must allow for.
        if (sub->type == TRACK_CLIPMASK_MASK && !t->mask) t->mask = sub;
        if (sub->type == TRACK_CLIPMASK_SUBJECT && !t->subject) t->subject = sub;
      }
  } catch (...) {
    if (!GC_IsEnabled()) t->Free(false);
    throw;
  }
  return t;
}

}  // namespace

void Sequence_ReadFromData(CSequence* s, uint32_t record) {
  if (!s || !record) return;
  Reader r{TheGameWad(), record};
  s->name = r.Text(&s->hasName);
  s->loopmode = r.I32();
  s->playbackSpeed = r.F32();
  s->playbackSpeedType = r.I32();
  s->length = r.F32();
  s->xorigin = static_cast<float>(r.I32());
  s->yorigin = static_cast<float>(r.I32());
  s->volume = r.F32();
  readKeyframes(r, s->messageEventKeyframes, KEY_MESSAGE);
  const uint32_t t = r.Count(32);
  for (uint32_t i = 0; i < t; ++i) s->PushFrontTrack(readTrack(r, 0));
  s->eventFunctionCount = 0;
  const uint32_t f = r.Count(8);
  for (uint32_t i = 0; i < f; ++i) {
    const int32_t event = r.I32();
    const std::string name = r.Text();
    if (name.empty()) continue;
    // Named entries are counted even if they cannot be bound. With three entries, one unnamed and
    // one with index 9, the count is 2 while at most one function is listed.
    ++s->eventFunctionCount;
    int32_t id = -1;
    // The range 0 to 6 matches the seven entries of kEventNames, which Sequence_Prepare indexes
    // without a check of its own. A new event name needs both changed together.
    if (event != -1 && event >= 0 && event <= 6 && FunctionId_Resolve(name.c_str(), &id))
      s->eventFunctions.emplace_back(event, id);
  }
  readKeyframes(r, s->momentKeyframes, KEY_MOMENT);
}

bool Sequence_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  const uint32_t n = w.U32(body + 4);
  // The list starts with two words, the second being N, and then N offsets of four bytes. Ten
  // sequences therefore need a chunk of at least 48 bytes.
  if (uint64_t(n) * 4 + 8 > length) w.Fail(body + 4, "sequence list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    CSequence* s = SequenceManager::NewSequence();
    if (!s) continue;
    Sequence_ReadFromData(s, w.U32(body + 8 + 4ull * i));
    // The index is the place in the file's list. A record offset of 0 still yields a sequence with
    // its index, only without any data read into it.
    s->index = static_cast<int32_t>(i);
    s->fromDataFile = true;
  }
  return true;
}

namespace {

const char* const kEventNames[] = {"event_create",     "event_destroy",    "event_clean_up",    "event_step",
                                   "event_step_begin", "event_step_end",   "event_async_system"};

// Calls the script built-in for making a method directly, with a null object as its first argument
// and the function id as its second. The caller owns the result and must either store it or
// release it.
RValue methodOf(int32_t functionId) {
  RValue args[2];
  args[0].kind = VALUE_OBJECT;
  args[0].obj = nullptr;
  args[1] = RValue_Real(functionId);
  RValue result = RValue_Undefined();
  F_Method(result, nullptr, nullptr, 2, args);
  return result;
}

}  // namespace

bool Sequence_Prepare() {
  for (int32_t i = 0; i < SequenceManager::SequenceUsed(); ++i) {
    CSequence* s = SequenceManager::GetSequence(i);
    if (!s) continue;
    for (auto& [event, fn] : s->eventFunctions) {
      RValue m = methodOf(fn);
      if (m.Kind() == VALUE_OBJECT && m.obj) {
        RValue* cell = s->GetOrAddMember(kEventNames[event]);
        if (cell) {
          RValue_Release(cell);
          *cell = m;
          GC_WriteBarrier(s, m.obj);
        }
      } else {
        RValue_Release(&m);
      }
    }
    for (CKeyframe* k : s->momentKeyframes->keyframes) {
      CTrackKey* key = k->FirstKey();
      if (!key || !key->hasText) continue;
      int32_t id = -1;
      if (FunctionId_Resolve(key->text.c_str(), &id)) {
        RValue m = methodOf(id);
        if (m.Kind() == VALUE_OBJECT && m.obj) {
          if (RValue* cell = key->GetOrAddMember("event")) {
            RValue_Release(cell);
            *cell = m;
            GC_WriteBarrier(key, m.obj);
          }
        } else {
          RValue_Release(&m);
        }
      }
      // The name is dropped whether or not it was found, so a second run skips this key and keeps
      // what was bound. A name that was not found leaves the `event` member as SeqScript_Init made
      // it, at -1.
      key->text.clear();
      key->hasText = false;
    }
  }
  return true;
}

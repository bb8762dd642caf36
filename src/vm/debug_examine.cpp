/*
 * Builds the replies a connected debugger asks for: the game's static tables, the state of
 * execution, instances, structs, arrays, data structures, buffers and images. SendGameData and the
 * Read functions are the entry points; a Read function takes its request from a WireReader and
 * appends the answer to a byte vector through the Put helpers. Fields carry no names, so their
 * order and the words that announce counts or absence are the format, and a change here must be
 * matched by the receiver. Object references sent out are noted in a table and checked against the
 * object registry when they come back.
 */
#include "vm/debug_examine.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/array_record.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_stack_queue.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "gfx/texture_table.h"
#include "io/net_socket.h"
#include "gfx/render_state.h"
#include "runner/game_load.h"
#include "script/builtin_variables.h"
#include "script/code_entry.h"
#include "script/function_table.h"
#include "script/global_vars.h"
#include "script/script_table.h"
#include "script/variable_names.h"
#include "timeline/timeline.h"
#include "vm/debug_link.h"
#include "window/platform_builtins.h"
#include "vm/debug_log.h"
#include "vm/debug_watch.h"
#include "vm/vm_exec.h"
#include "vm/vm_format.h"
#include "world/bbox.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

// Sent at the end of a full execution state and then cleared, so one text goes out once. The short
// state of a running game leaves it waiting.
std::string PendingErrorText;
// Optional: while it is null, the reply gives 0 bytes in use.
uint32_t (*DebugExamine_MemoryInUse)() = nullptr;

namespace {

using Out = std::vector<uint8_t>;

// Reference -> registry index at the moment it was handed out.
std::unordered_map<uint64_t, int32_t> g_refs;

// Decides whether an instance dump carries the layer field.
bool NewerDataFile() { return GameHeader().layered(); }

void Put32(Out* o, uint32_t v) { Wire_Put32(o, v); }
// Negative numbers travel as their two's complement word: -1 goes out as 0xFFFFFFFF.
void PutS32(Out* o, int32_t v) { Wire_Put32(o, static_cast<uint32_t>(v)); }
void Put64(Out* o, uint64_t v) { Wire_Put64(o, v); }
// Narrows to 32 bits; a value that needs all of a double goes through Wire_PutF64 instead.
void PutF(Out* o, double v) { Wire_PutF32(o, static_cast<float>(v)); }
void PutStr(Out* o, const char* s) { Wire_PutString(o, s); }

// A count written now and patched once the items are known.
struct Patched {
  Out* out;
  // An offset rather than a pointer, because the vector moves its bytes as it grows.
  size_t at;
  uint32_t n = 0;
  explicit Patched(Out* o) : out(o), at(o->size()) { Put32(o, 0); }
  // Has to be called once the items are written; without it the count on the wire stays 0.
  void Done() { Wire_Patch32(out, at, n); }
};

// The address where the code's bytecode begins, used as its identity on the wire; 0 when there is
// no code or no bytecode.
uint64_t CodeLocation(const CCode* code) {
  if (code == nullptr || code->bytecode == nullptr) return 0;
  return Wire_Address(code->bytecode->code);
}

// Where the code starts inside its buffer. An offset that is not positive, not a multiple of 4 or
// not inside the buffer counts as 0: with length 64, 12 gives 12, but 14 and 64 give 0.
int32_t EntryOffsetOf(const CCode* code) {
  if (code == nullptr || code->bytecode == nullptr) return 0;
  const int64_t off = code->parentOffset;
  return (off > 0 && off < code->bytecode->length && (off & 3) == 0) ? static_cast<int32_t>(off) : 0;
}

// Gives 0 for null and for objects that are not instances, such as structs; the kind is tested
// before the cast.
int32_t InstanceIdOf(const VXObjectBase* o) {
  return o != nullptr && o->objectKind == OBJECT_KIND_INSTANCE ? static_cast<const CInstance*>(o)->id : 0;
}

void PutValue(Out* o, const RValue* v) { WriteDebugValue(o, v); }

// ---- game data -----------------------------------------------------------------------------

constexpr uint32_t Tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}

void WriteCodeNames(Out* o) {
  Patched count(o);
  for (CCode* c = CodeEntryList; c != nullptr; c = c->next) {
    Put32(o, static_cast<uint32_t>(c->codeIndex));
    PutStr(o, c->name);
    ++count.n;
  }
  count.Done();
  // The number in brackets is the size of the whole reply so far, not just of this section.
  DebugConsole->WriteFormatted("%d code buffers added (%d)\n", static_cast<int32_t>(count.n),
                               static_cast<int32_t>(o->size()));
}

void WriteObjects(Out* o) {
  Patched count(o);
  for (int32_t i = 0; i < ObjectTable_Count(); ++i) {
    CObjectType* t = ObjectTable_Get(i);
    // Empty slots are left out, so each record carries its own object index and the count is
    // patched at the end.
    if (t == nullptr) continue;
    ++count.n;
    Put32(o, static_cast<uint32_t>(t->objectIndex));
    Put32(o, static_cast<uint32_t>(t->flags & (OBJ_SOLID | OBJ_VISIBLE | OBJ_PERSISTENT)));
    PutS32(o, t->spriteIndex);
    PutS32(o, t->maskIndex);
    PutS32(o, t->depth);
    PutS32(o, t->parentIndex);
    PutStr(o, t->name.c_str());
    for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
      // A kind without events still sends its count of 0, since the receiver tells the kinds apart
      // by position alone.
      Patched events(o);
      t->events.ForEach([&](uint64_t key, CObjectEvent* e) {
        // The upper 32 bits of a key are the event kind and the lower 32 the sub-kind: 0x300000001
        // is kind 3, sub-kind 1. The whole map is walked once per kind.
        if (static_cast<int32_t>(key >> 32) != kind || e == nullptr) return;
        ++events.n;
        Put32(o, static_cast<uint32_t>(key));
        PutS32(o, e->code != nullptr ? e->code->codeIndex : -1);
        Put64(o, CodeLocation(e->code));
        PutStr(o, e->code != nullptr ? e->code->name : nullptr);
      });
      events.Done();
    }
  }
  count.Done();
}

void WriteScripts(Out* o) {
  Put32(o, static_cast<uint32_t>(ScriptTable.count));
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    // The announced count may exceed the vector's size; the slots beyond it are sent as empty
    // ones, so the number of records still matches.
    CScript* s = i < static_cast<int32_t>(ScriptTable.scripts.size()) ? ScriptTable.scripts[i] : nullptr;
    // An empty slot has no code: index -1 and no locations. The top bit marks a constructor.
    int32_t index = s != nullptr ? s->codeIndex : -1;
    // An index below -1 has its top bit set; masking gives back the code index, so 0x80000005 is
    // sent as 5. Plain -1 must stay as it is, for it means no code.
    if (index < -1) index &= 0x7FFFFFFF;
    PutS32(o, index);
    // Two locations follow a valid index, the start of the buffer and the script's own entry in
    // it. For -1 neither is sent and the name comes next.
    if (index >= 0) {
      const uint64_t at = CodeLocation(s->code);
      Put64(o, at);
      Put64(o, at != 0 ? at + static_cast<uint64_t>(EntryOffsetOf(s->code)) : 0);
    }
    PutStr(o, s != nullptr ? s->name : nullptr);
  }
}

// Sends three lists one after the other: the built-in functions by table position, the user
// variable names with their ids, and the data file's strings.
void WriteFunctionNames(Out* o) {
  Put32(o, static_cast<uint32_t>(FunctionTable_Count));
  for (int32_t i = 0; i < FunctionTable_Count; ++i) PutStr(o, BuiltinFunctionEntry_Name(&FunctionTable[i]));
  Patched names(o);
  for (int32_t p = 0; p < UserNameList.count && p < static_cast<int32_t>(UserNameList.names.size()); ++p) {
    if (UserNameList.names[p] == nullptr) continue;
    // Unnamed positions are skipped, so the id goes along with the name.
    PutS32(o, VARID_USER_BASE + p);
    PutStr(o, UserNameList.names[p]);
    ++names.n;
  }
  names.Done();
  const GameWad& w = TheGameWad();
  Put32(o, w.stringCount);
  for (uint32_t i = 0; i < w.stringCount; ++i) {
    const char* text = nullptr;
    int32_t length = 0;
    if (VM_DataString != nullptr && VM_DataString(static_cast<int32_t>(i), &text, &length)) {
      // The length includes the closing zero: "abc" is sent as 4, its three bytes and a zero. The
      // bytes are copied by length, so a zero inside the text does not cut it short.
      Wire_Put32(o, static_cast<uint32_t>(length) + 1);
      o->insert(o->end(), text, text + length);
      o->push_back(0);
    } else {
      PutStr(o, nullptr);
    }
  }
}

// Entry n of the debug file's instance-code names, or null.
const char* InstanceCodeName(uint32_t n) {
  const DebugWad& d = TheDebugWad();
  if (n >= d.instances.size()) return nullptr;
  const uint32_t off = d.instances[n];
  if (off == 0 || off >= d.bytes.size()) return nullptr;
  // Looks for the closing zero within the file's bytes, so a name running past the end gives null
  // instead of a read beyond the buffer.
  const void* end = std::memchr(d.bytes.data() + off, 0, d.bytes.size() - off);
  return end != nullptr ? reinterpret_cast<const char*>(d.bytes.data() + off) : nullptr;
}

void WriteRoomCodes(Out* o) {
  const int32_t rooms = RoomTable_Count();
  Put32(o, static_cast<uint32_t>(rooms));
  // Counts across all rooms, not per room, because the debug file keeps the names in one list.
  uint32_t written = 0;
  for (int32_t i = 0; i < rooms; ++i) {
    CGameRoom* room = RoomTable_Get(i);
    PutStr(o, room != nullptr && !room->name.empty() ? room->name.c_str() : nullptr);
    CCode* cc = room != nullptr ? room->creationCode : nullptr;
    if (cc != nullptr) {
      PutS32(o, cc->codeIndex);
      Put64(o, CodeLocation(cc));
    } else {
      // A room without creation code sends this one word, with no location after it.
      Put32(o, 0xFFFFFFFFu);
    }
    Patched count(o);
    if (room != nullptr) {
      for (const RoomInstanceRecord& rec : room->instanceRecords) {
        // Instances skipped here or below must not use up a name, or later ones would get the
        // wrong text; the counter therefore moves just when a record is written.
        if (rec.objectIndex < 0 || rec.creationSlot < 0) continue;
        CCode* c = CodeTable_Get(rec.creationSlot);
        if (c == nullptr || c->codeIndex == -1) continue;
        PutS32(o, c->codeIndex);
        Put64(o, CodeLocation(c));
        PutStr(o, InstanceCodeName(written++));
        PutS32(o, rec.objectIndex);
        ++count.n;
      }
    }
    count.Done();
  }
}

void WriteTimelines(Out* o) {
  const int32_t n = TimeLine_CountAll();
  Put32(o, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // An empty slot is sent without a name and with 0 moments, so the position in the list remains
    // the timeline's index.
    CTimeLine* t = TimeLine_Exists(i) ? TimeLine_Get(i) : nullptr;
    PutStr(o, t != nullptr ? TimeLine_GetName(i) : nullptr);
    const int32_t m = t != nullptr ? t->MomentCount() : 0;
    Put32(o, static_cast<uint32_t>(m));
    for (int32_t k = 0; k < m; ++k) {
      PutS32(o, t->MomentTime(k));
      const CTimeLine::Entry e = t->MomentEvent(k);
      CCode* code = nullptr;
      // Must be tested before the cast: a script entry is a tagged number, and reading it as an
      // event would follow a bad pointer.
      if (CTimeLine::IsScript(e)) {
        CScript* s = Script_Get(CTimeLine::ScriptOf(e));
        code = s != nullptr ? s->code : nullptr;
      } else if (e != 0) {
        code = reinterpret_cast<CObjectEvent*>(e)->code;
      }
      // A moment whose script is gone or whose event has no code sends -1 and location 0.
      PutS32(o, code != nullptr ? code->codeIndex : -1);
      Put64(o, CodeLocation(code));
    }
  }
}

// ---- values, instances, blocks --------------------------------------------------------------

int32_t BuiltinId(const char* name) { return BuiltinVar_Find(name); }

// Reads a built-in variable through its getter as a number. An unknown name, a failed read and a
// string all give 0.
double BuiltinReal(CInstance* inst, int32_t id) {
  if (id < 0) return 0;
  RValue v = RValue_Unset();
  if (!BuiltinVar_Get(inst, id, ARRAY_INDEX_NONE, &v)) return 0;
  const double d = (v.kind & KIND_MASK) == VALUE_STRING ? 0 : RValue_ToReal(&v);
  // The getter may have put a counted value into v, so it is released after the conversion.
  RValue_Release(&v);
  return d;
}

// The object's member map, each member counted in *count.
void PutMapMembers(Out* o, const VXObjectBase* obj, bool skipUnset, bool names, Patched* count) {
  if (obj == nullptr || obj->propertyMap == nullptr) return;
  const PropertyMap* m = obj->propertyMap;
  for (int32_t i = 0; i < m->capacity; ++i) {
    const PropertyMap::Entry& e = m->entries[i];
    // The map is walked by storage slot, where hash 0 marks an unused one; members therefore come
    // out in table order, not in the order they were added.
    if (e.hash == 0 || e.cell == nullptr) continue;
    if (skipUnset && (e.cell->kind & KIND_MASK) == VALUE_UNSET) continue;
    // Structs send names, as their reader has just the reference; the other callers send ids,
    // which the variable names in the game data resolve.
    if (names)
      PutStr(o, VarName_NameOf(nullptr, -1, e.key));
    else
      PutS32(o, e.key);
    PutValue(o, e.cell);
    ++count->n;
  }
}

// A null object, or one without a map, sends a count of 0.
void WriteMembers(Out* o, const VXObjectBase* obj, bool skipUnset, bool names) {
  Patched count(o);
  PutMapMembers(o, obj, skipUnset, names, &count);
  count.Done();
}

void WriteLocals(Out* o, const VXObjectBase* locals, bool on) {
  // Locals kept wholly in a map take the plain path; with the option off, null is passed and a 0
  // count is sent.
  if (!on || locals == nullptr || !VM_IsLocalsObject(locals) || locals->slots == nullptr)
    return WriteMembers(o, on ? locals : nullptr, false, false);
  // The code's own locals sit in slots (id 100000 + slot), the rest in the map.
  Patched count(o);
  for (int32_t k = 0; k < locals->slotCount; ++k) {
    // Locals not yet assigned are left out, so the ids sent may have gaps.
    if ((locals->slots[k].kind & KIND_MASK) == VALUE_UNSET) continue;
    PutS32(o, VARID_USER_BASE + k);
    PutValue(o, &locals->slots[k]);
    ++count.n;
  }
  // Adds to the same count, so the receiver sees one list and cannot tell slots from map entries.
  PutMapMembers(o, locals, false, false, &count);
  count.Done();
}

void WriteGlobals(Out* o, bool on) {
  Patched count(o);
  const VXObjectBase* g = GlobalObject;
  if (on && g != nullptr && g->propertyMap != nullptr) {
    const PropertyMap* m = g->propertyMap;
    for (int32_t i = 0; i < m->capacity; ++i) {
      const PropertyMap::Entry& e = m->entries[i];
      // Ids below the user base are not user variables and are skipped.
      if (e.hash == 0 || e.cell == nullptr || e.key < VARID_USER_BASE) continue;
      const uint32_t k = e.cell->kind & KIND_MASK;
      if (k == VALUE_UNSET) continue;
      // Globals that hold null objects, methods or containers are kept off the list.
      if (k == VALUE_OBJECT && (e.cell->obj == nullptr || e.cell->obj->objectKind == OBJECT_KIND_METHOD ||
                                e.cell->obj->objectKind == OBJECT_KIND_CONTAINER))
        continue;
      // The id is sent relative to the user base here, whereas WriteLocals sends it with the base
      // included.
      PutS32(o, e.key - VARID_USER_BASE);
      PutValue(o, e.cell);
      ++count.n;
    }
  }
  count.Done();
}

void WriteInstanceList(Out* o, bool on) {
  Patched count(o);
  if (on && CurrentRoom != nullptr) {
    // Walks the room's active list, so instances outside it do not appear.
    for (CInstance* i = CurrentRoom->activeInstances.first; i != nullptr; i = i->nextInRoom) {
      PutS32(o, i->id);
      PutS32(o, i->objectIndex);
      ++count.n;
    }
  }
  count.Done();
}

void WriteDsTableSizes(Out* o) {
  // The order is list, stack, map, queue, priority, grid. It differs from the kind numbers in
  // ReadDataStructures, where 1 is a map and 2 a stack.
  Put32(o, static_cast<uint32_t>(DS_Lists.length));
  Put32(o, static_cast<uint32_t>(DS_Stacks.length));
  Put32(o, static_cast<uint32_t>(DS_Maps.length));
  Put32(o, static_cast<uint32_t>(DS_Queues.length));
  Put32(o, static_cast<uint32_t>(DS_Priorities.length));
  Put32(o, static_cast<uint32_t>(DS_Grids.length));
}

void WriteRenderState(Out* o, bool on) {
  if (!on) {
    Put32(o, 0);
    return;
  }
  // The number of words that follow: 35 render states, then colour, alpha and the 3D flag.
  Put32(o, 38);
  uint8_t states[35 * 4] = {};
  RenderState_Serialise(g_RenderStates, states);
  o->insert(o->end(), states, states + sizeof states);
  Put32(o, DrawState_GetColour());
  float a = DrawState_GetAlpha();
  // Clamped before scaling, so the word stays within 0 to 255: 0.5 gives 127.5, which rounds to
  // 128, and 1.5 gives 255.
  a = a < 0 ? 0 : (a > 1 ? 1 : a);
  Put32(o, static_cast<uint32_t>(std::lround(a * 255.0f)));
  Put32(o, Gfx_Get3DMode() ? 1 : 0);
}

void WriteSurfaceList(Out* o, bool on) {
  if (!on) {
    Put32(o, 0);
    return;
  }
  const int32_t slots = TextureTable_Count();
  PutS32(o, slots);
  // With no texture slots the reply ends here, without the application surface or the id count.
  if (slots < 1) return;
  PutS32(o, ApplicationSurface);
  Patched count(o);
  // The visitor takes a plain function, so the lambda captures nothing and gets the counter
  // through the pointer argument.
  SurfaceTable_Visit(
      [](const SurfaceRecord& r, void* p) {
        auto* c = static_cast<Patched*>(p);
        PutS32(c->out, r.id);
        ++c->n;
      },
      &count);
  count.Done();
}

// The state of a running game: globals for bit 8 and instances for bit 1, with the data structure
// table sizes between them. Locals and the call stack belong to the paused state.
void WriteExecStateShort(Out* o, int32_t flags) {
  WriteGlobals(o, (flags & 8) != 0);
  WriteDsTableSizes(o);
  WriteInstanceList(o, (flags & 1) != 0);
}

// The option bits are 1 for instances, 2 for render state, 4 for surfaces, 8 for globals, 16 for
// locals, 32 for the dump of self and 64 for the call stack. A part switched off still sends its
// marker or empty count, so the parts after it can be found.
void WriteExecState(Out* o, int32_t flags) {
  BytecodeContext* c = VM_CurrentContext;
  if (c != nullptr) {
    // With a context, this word is the address of the code being run; without one it is all ones,
    // and the reply goes straight on to the globals.
    Put64(o, Wire_Address(c->codeBytes));
    PutS32(o, c->pc);
    // With the script object library, self and other may be structs, so they go out as full
    // values; otherwise the instance ids are enough.
    if (GameHeader().scriptObjectLibrary()) {
      RValue s = RValue_Object(c->self), t = RValue_Object(c->other);
      PutValue(o, &s);
      PutValue(o, &t);
    } else {
      PutS32(o, InstanceIdOf(c->self));
      PutS32(o, InstanceIdOf(c->other));
    }
    WriteLocals(o, c->locals, (flags & 16) != 0);
    // A 1 announces the dump and a 0 its absence, be it the option or a self that is not an
    // instance.
    if ((flags & 32) != 0 && c->self != nullptr && c->self->objectKind == OBJECT_KIND_INSTANCE) {
      Put32(o, 1);
      WriteInstanceDump(static_cast<CInstance*>(c->self), o);
    } else {
      Put32(o, 0);
    }
    WriteCallStack(c, (flags & 64) != 0, o);
  } else {
    Put64(o, 0xFFFFFFFFFFFFFFFFull);
  }
  WriteGlobals(o, (flags & 8) != 0);
  DebugOutput_WriteReply(o);
  WriteDsTableSizes(o);
  WriteInstanceList(o, (flags & 1) != 0);
  WriteRenderState(o, (flags & 2) != 0);
  WriteSurfaceList(o, (flags & 4) != 0);
  PutStr(o, PendingErrorText.c_str());
  // Cleared once it is in the reply, so the next state does not report the same error again.
  PendingErrorText.clear();
}

void WriteArgs(Out* o, const RValue* args, int32_t n) {
  // A null array sends a count of 0 whatever n says, and so does a negative count.
  if (args == nullptr) n = 0;
  Put32(o, static_cast<uint32_t>(n < 0 ? 0 : n));
  for (int32_t k = 0; k < n; ++k) PutValue(o, &args[k]);
}

// ---- data structures ------------------------------------------------------------------------

// The window header; returns the entry count that follows (negative: none).
int32_t WindowHeader(Out* o, int32_t total, int32_t* start) {
  int32_t n;
  // A negative start asks for everything, which is granted up to 50 entries; larger structures
  // send just their total, and the caller then asks by position.
  if (*start < 0) {
    *start = 0;
    n = total <= 50 ? total : 0;
  } else {
    // With 120 entries, start 30 gives 50, start 100 gives 20, and start 130 gives -10, sent as it
    // is while the caller's loop writes nothing. The subtraction is done in 64 bits.
    const int64_t left = int64_t(total) - *start;
    n = left < 51 ? static_cast<int32_t>(left < INT32_MIN ? INT32_MIN : left) : 50;
  }
  Put32(o, static_cast<uint32_t>(total));
  PutS32(o, n);
  return n;
}

// Sent in place of the total when the structure or buffer does not exist.
constexpr uint32_t kMissing = 0xFFFFFFFFu;

void WriteDsList(Out* o, int32_t index, int32_t start) {
  CDS_List* l = DS_Lists.At(index);
  if (l == nullptr) return Put32(o, kMissing);
  const int32_t n = WindowHeader(o, l->Count(), &start);
  for (int32_t k = 0; k < n; ++k) PutValue(o, l->ItemAt(start + k));
}

void WriteDsMap(Out* o, int32_t index, int32_t start) {
  // Held over the count and the walk, so the two describe the same map.
  DsLock lock;
  CDS_HashMap* m = DS_Maps.At(index);
  if (m == nullptr) return Put32(o, kMissing);
  const int32_t size = m->Count();
  const int32_t n = WindowHeader(o, size, &start);
  DSMapNode* node = m->FirstNode();
  // A map has no access by position, so the walk steps over the first start nodes.
  for (int32_t k = 0; k < start && node != nullptr; ++k) node = m->NextNode(node);
  for (int32_t k = 0; k < n; ++k) {
    if (node == nullptr || node->element == nullptr) {
      DebugConsole->WriteFormatted("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
      continue;
    }
    PutValue(o, &node->element->key);
    PutValue(o, &node->element->value);
    node = m->NextNode(node);
  }
}

void WriteDsStack(Out* o, int32_t index, int32_t start) {
  CDS_Stack* s = DS_Stacks.At(index);
  if (s == nullptr) return Put32(o, kMissing);
  const int32_t n = WindowHeader(o, s->Count(), &start);
  // Counted from the top: with 5 entries, position 0 is entries[4]. WriteDsValue uses the same
  // order.
  for (int32_t k = 0; k < n; ++k) PutValue(o, &s->entries[s->count - 1 - (start + k)]);
}

void WriteDsQueue(Out* o, int32_t index, int32_t start) {
  CDS_Queue* q = DS_Queues.At(index);
  if (q == nullptr) return Put32(o, kMissing);
  const int32_t n = WindowHeader(o, q->Count(), &start);
  // Position 0 is the entry at head, the next one to leave the queue.
  for (int32_t k = 0; k < n; ++k) PutValue(o, &q->entries[q->head + start + k]);
}

void WriteDsPriority(Out* o, int32_t index, int32_t start) {
  CDS_Priority* p = DS_Priorities.At(index);
  if (p == nullptr) return Put32(o, kMissing);
  const int32_t n = WindowHeader(o, p->Count(), &start);
  for (int32_t k = 0; k < n; ++k) {
    PutValue(o, &p->values[start + k]);
    double d;
    // The priority's eight bytes are copied as they are and read as a double, then sent in full
    // width after the value.
    std::memcpy(&d, &p->priorities[start + k], 8);
    Wire_PutF64(o, d);
  }
}

void WriteDsGrid(Out* o, int32_t index, int32_t start) {
  CDS_Grid2D* g = DS_Grids.At(index);
  if (g == nullptr) return Put32(o, kMissing);
  Put32(o, static_cast<uint32_t>(g->width));
  Put32(o, static_cast<uint32_t>(g->height));
  int32_t c;
  // A negative start asks for all columns, granted up to 400 cells: a 20 by 20 grid is sent whole,
  // a 21 by 20 one announces 0 columns. A start of 0 or more sends that one column.
  if (start < 0) {
    start = 0;
    c = int64_t(g->width) * g->height <= 400 ? g->width : 0;
  } else {
    c = 1;
  }
  Put32(o, static_cast<uint32_t>(c));
  const RValue undefined = RValue_Undefined();
  // In 64 bits: a start near INT32_MAX must still send the column it announced.
  for (int64_t x = start; x < int64_t(start) + c; ++x)
    for (int32_t y = 0; y < g->height; ++y)
      // A start column past the width still counts one column: it holds undefined values.
      PutValue(o, x < g->width ? g->At(static_cast<int32_t>(x), y) : &undefined);
}

// Stores value into the slot of a container whose proxy is pushed as a root meanwhile.
void StoreInto(RValue* slot, const RValue* value, DS_GCProxy** proxy, int32_t kind, void* container) {
  // The proxy has to exist before the scope below reads it, and it is made just for values that
  // need one.
  if (DS_ValueNeedsProxy(value)) DS_EnsureProxy(proxy, kind, container);
  DS_StoreScope scope(*proxy);
  DS_StoreValue(slot, value);
}

// Overwrites an entry that exists and never appends: a position equal to the count is refused. The
// kind numbers and the positions are those of ReadDataStructures, so what was shown at a position
// is what gets replaced. The second index matters for grids alone.
bool WriteDsValue(uint32_t kind, int32_t index, int32_t a, int32_t b, const RValue* value) {
  switch (kind) {
    case 0: {
      CDS_List* l = DS_Lists.At(index);
      if (l == nullptr || a < 0 || a >= l->Count()) return false;
      StoreInto(&l->entries[a], value, &l->proxy, DS_KIND_LIST, l);
      return true;
    }
    case 1: {
      // The same lock as in WriteDsMap, held from the lookup to the store so the node found stays
      // valid.
      DsLock lock;
      CDS_HashMap* m = DS_Maps.At(index);
      if (m == nullptr || a < 0 || a >= m->Count()) return false;
      DSMapNode* node = m->FirstNode();
      for (int32_t k = 0; k < a && node != nullptr; ++k) node = m->NextNode(node);
      if (node == nullptr || node->element == nullptr) return false;
      StoreInto(&node->element->value, value, &m->proxy, DS_KIND_MAP, m);
      return true;
    }
    case 2: {
      CDS_Stack* s = DS_Stacks.At(index);
      if (s == nullptr || a < 0 || a >= s->Count()) return false;
      // Position 0 is the top of the stack here too.
      StoreInto(&s->entries[s->count - 1 - a], value, &s->proxy, DS_KIND_STACK, s);
      return true;
    }
    case 3: {
      CDS_Queue* q = DS_Queues.At(index);
      if (q == nullptr || a < 0 || a >= q->Count()) return false;
      StoreInto(&q->entries[q->head + a], value, &q->proxy, DS_KIND_QUEUE, q);
      return true;
    }
    case 4: {
      CDS_Priority* p = DS_Priorities.At(index);
      if (p == nullptr || a < 0 || a >= p->Count()) return false;
      StoreInto(&p->values[a], value, &p->proxy, DS_KIND_PRIORITY, p);
      return true;
    }
    case 5: {
      CDS_Grid2D* g = DS_Grids.At(index);
      if (g == nullptr || !g->Contains(a, b)) return false;
      // Goes through the grid's own Set rather than StoreInto.
      g->Set(a, b, value);
      return true;
    }
    default:
      return false;
  }
}

// ---- images ---------------------------------------------------------------------------------

// Reads a texture's pixels when they fit in room bytes; *refused says they did not.
bool ReadTexturePixels(int32_t texture, int32_t* w, int32_t* h, std::vector<uint32_t>* pixels, size_t room,
                       bool* refused) {
  const SurfaceDevice& d = Surface_Device;
  // Needs a device and the hooks for size and pixels; without them the read fails, and *refused
  // stays false.
  if (d.hasDevice == nullptr || !d.hasDevice() || d.textureSize == nullptr || d.readPixels == nullptr) return false;
  // Flushed first, so drawing still held back reaches the texture before it is read.
  if (d.flush != nullptr) d.flush();
  if (texture < 0 || !d.textureSize(texture, w, h)) return false;
  // A sane texture only: 16384 on a side at most.
  if (*w <= 0 || *h <= 0 || *w > 16384 || *h > 16384) return false;
  // Checked before any memory is taken: 4096 by 4096 at 4 bytes a pixel needs 67108864 bytes.
  // Exceeding the room sets *refused, which sets this case apart from other failures.
  if (static_cast<uint64_t>(*w) * static_cast<uint64_t>(*h) * 4u > room) {
    *refused = true;
    return false;
  }
  pixels->assign(static_cast<size_t>(*w) * static_cast<size_t>(*h), 0);
  return d.readPixels(texture, 0, 0, *w, *h, pixels->data());
}

}  // namespace

// ---- references -----------------------------------------------------------------------------

void DebugRefs_Note(const VXObjectBase* obj) {
  // Objects outside the registry cannot be checked later, so they are not noted and do not
  // resolve.
  if (obj == nullptr || obj->registryIndex < 0) return;
  g_refs[Wire_Address(obj)] = obj->registryIndex;
}

// A reference from the wire is looked up and never turned into a pointer itself. The pointer
// returned comes from the registry.
VXObjectBase* DebugRefs_Resolve(uint64_t reference, int32_t kind) {
  auto it = g_refs.find(reference);
  if (it == g_refs.end()) return nullptr;
  const int32_t i = it->second;
  // The registry slot must still hold an object at that address; if the object is gone or another
  // took its slot, the entry is dropped and null returned.
  if (i < 0 || i >= ObjectRegistry.capacity || Wire_Address(ObjectRegistry.objects[i]) != reference) {
    g_refs.erase(it);
    return nullptr;
  }
  VXObjectBase* o = ObjectRegistry.objects[i];
  // A wrong kind gives null but leaves the entry, which remains good for requests of the right
  // kind. A negative kind accepts any object.
  if (kind >= 0 && o->objectKind != kind) return nullptr;
  return o;
}

void DebugRefs_Clear() { g_refs.clear(); }

// ---- replies --------------------------------------------------------------------------------

void SendGameData(std::vector<uint8_t>* o) {
  o->clear();
  Put32(o, kDebugMagic);
  // Holds the place of the total size, which is patched in at byte 4 at the end and includes these
  // header words.
  Put32(o, 0);
  Put32(o, DBG_GAME_DATA);
  Put32(o, Tag("VER_"));
  Put32(o, 12);
  Put32(o, static_cast<uint32_t>(GetOsType()));
  // From here on a tag comes before each section, and the sections follow in this fixed order.
  Put32(o, Tag("CODE"));
  WriteCodeNames(o);
  Put32(o, Tag("OBJ_"));
  WriteObjects(o);
  Put32(o, Tag("SCRT"));
  WriteScripts(o);
  Put32(o, Tag("FUNC"));
  WriteFunctionNames(o);
  Put32(o, Tag("CCOD"));
  WriteRoomCodes(o);
  Put32(o, Tag("TMLN"));
  WriteTimelines(o);
  Wire_Patch32(o, 4, static_cast<uint32_t>(o->size()));
}

void WriteInstanceDump(CInstance* inst, std::vector<uint8_t>* o) {
  // The dump has no tags or field names, so adding, dropping or moving a line shifts all that
  // follows for the receiver.
  PutS32(o, inst->id);
  PutS32(o, inst->objectIndex);
  for (float f : {float(inst->x), float(inst->y), inst->direction, float(inst->friction), float(inst->gravity),
                  inst->gravityDirection, float(inst->hspeed), float(inst->vspeed), inst->speed, inst->xprevious,
                  inst->yprevious})
    PutF(o, f);
  PutS32(o, inst->spriteIndex);
  PutF(o, inst->imageAlpha);
  PutF(o, inst->imageAngle);
  Put32(o, inst->imageBlend);
  PutF(o, inst->GetImageIndex());
  PutS32(o, inst->GetImageNumber());
  PutF(o, inst->imageSpeed);
  PutF(o, inst->imageXScale);
  PutF(o, inst->imageYScale);
  for (int k = 0; k < 12; ++k) PutS32(o, inst->GetAlarm(k));
  // Created just for instances that use a path or timeline; without it the path index is -1 and
  // the other path fields are 0.
  const CInstancePathTimeline* pt = inst->pathTimeline;
  PutS32(o, pt != nullptr ? pt->pathIndex : -1);
  PutF(o, pt != nullptr ? pt->pathPosition : 0);
  PutF(o, pt != nullptr ? pt->pathPositionPrevious : 0);
  PutS32(o, pt != nullptr ? pt->pathEndAction : 0);
  PutF(o, pt != nullptr ? pt->pathScale : 0);
  PutF(o, pt != nullptr ? pt->pathSpeed : 0);
  PutF(o, pt != nullptr ? pt->pathOrientation : 0);
  PutF(o, inst->xstart);
  PutF(o, inst->ystart);
  Put32(o, (inst->flags & INST_PERSISTENT) != 0 ? 1 : 0);
  PutF(o, inst->depth);
  Put32(o, (inst->flags & INST_VISIBLE) != 0 ? 1 : 0);
  PutS32(o, inst->maskIndex);
  Put32(o, (inst->flags & INST_SOLID) != 0 ? 1 : 0);
  // Brings the box up to date first, since the four edges are read straight from the fields.
  Instance_EnsureBox(inst, true);
  PutS32(o, inst->bboxTop);
  PutS32(o, inst->bboxBottom);
  PutS32(o, inst->bboxLeft);
  PutS32(o, inst->bboxRight);
  const CSprite* s = SpriteTable_Contains(inst->spriteIndex) ? SpriteTable_At(inst->spriteIndex) : nullptr;
  // Size and origin are scaled with their sign: a sprite 32 wide at scale -2 sends -64. Without a
  // valid sprite all four are 0.
  PutF(o, s != nullptr ? s->width * inst->imageXScale : 0);
  PutF(o, s != nullptr ? s->height * inst->imageYScale : 0);
  PutF(o, s != nullptr ? s->xOrigin * inst->imageXScale : 0);
  PutF(o, s != nullptr ? s->yOrigin * inst->imageYScale : 0);
  // Physics fields: u32 for flags, f32 for the rest; without a body every one is 0.
  static const struct {
    const char* name;
    bool integer;
  } kPhysics[] = {{"phy_active", true},           {"phy_fixed_rotation", true},   {"phy_angular_velocity", false},
                  {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
                  {"phy_speed_y", false},          {"phy_position_x", false},      {"phy_position_y", false},
                  {"phy_rotation", false},         {"phy_bullet", true},           {"phy_com_x", false},
                  {"phy_com_y", false},            {"phy_dynamic", true},          {"phy_kinematic", true},
                  {"phy_inertia", false},          {"phy_mass", false},            {"phy_sleeping", true}};
  for (const auto& f : kPhysics) {
    // Read by name through the built-in getters, and just when there is a body; otherwise 0 is
    // sent without calling them.
    const double v = inst->physicsBody != nullptr ? BuiltinReal(inst, BuiltinId(f.name)) : 0;
    if (f.integer)
      PutS32(o, static_cast<int32_t>(v));
    else
      PutF(o, v);
  }
  const bool hasTimeline = pt != nullptr;
  PutS32(o, hasTimeline ? pt->timelineIndex : -1);
  Put32(o, (inst->flags & INST_TIMELINE_RUNNING) != 0 ? 1 : 0);
  // Without the path and timeline record, speed and position are sent as -1, not 0.
  PutF(o, hasTimeline ? pt->timelineSpeed : -1);
  PutF(o, hasTimeline ? pt->timelinePosition : -1);
  Put32(o, (inst->flags & INST_TIMELINE_LOOP) != 0 ? 1 : 0);
  // Present just for newer data files, so the dump's length depends on the game; the receiver has
  // to know which it is.
  if (NewerDataFile()) PutF(o, BuiltinReal(inst, BuiltinId("layer")));
  // Unset members are skipped, and the rest are sent by id.
  WriteMembers(o, inst, true, false);
}

void WriteCallStack(BytecodeContext* ctx, bool on, std::vector<uint8_t>* o) {
  // All ones says the call stack was not asked for; a count of 0 would mean it was and held
  // nothing.
  if (!on) return Put32(o, 0xFFFFFFFFu);
  WriteArgs(o, CurrentArgs, CurrentArgCount);
  Patched frames(o);
  for (BytecodeContext* c = ctx; c != nullptr; c = c->outer) {
    // The innermost context is already described by WriteExecState, so just its call records are
    // listed; each outer context adds a frame of its own before its records.
    if (c != ctx) {
      Put64(o, Wire_Address(c->codeBytes));
      PutS32(o, c->pc);
      PutS32(o, InstanceIdOf(c->self));
      PutS32(o, InstanceIdOf(c->other));
      WriteArgs(o, c->arguments, c->argumentCount);
      WriteLocals(o, c->locals, true);
      ++frames.n;
    }
    // Positions in call records are measured down from the top of the stack block.
    uint8_t* top = c->stackBlock + c->stackSize;
    const BytecodeCallRecord* rec = c->callRecord;
    // Bounded by the call depth and by 100 records per context, so a chain that loops still ends.
    for (int32_t k = 0; rec != nullptr && k < 100 && k < c->callDepth; ++k) {
      // A record whose guard word is gone ends the walk rather than the reply.
      if (rec->marker != kCallRecordMarker || rec->savedCode == nullptr) break;
      Put64(o, rec->savedBuffer != nullptr ? Wire_Address(rec->savedBuffer->code) : 0);
      PutS32(o, rec->savedPc);
      PutS32(o, InstanceIdOf(rec->savedSelf));
      PutS32(o, InstanceIdOf(rec->savedOther));
      // The saved position is used when it lies within the stack; otherwise the saved pointer
      // stands in.
      const RValue* args = rec->callerArgsPos >= 0 && rec->callerArgsPos <= c->stackSize
                               ? reinterpret_cast<const RValue*>(top - rec->callerArgsPos)
                               : rec->savedArgsPtr;
      WriteArgs(o, args, rec->savedArgCount);
      WriteLocals(o, rec->savedLocals, true);
      ++frames.n;
      // A position outside the stack has no record behind it, so the walk ends with the frames
      // written so far.
      if (rec->callerRecordPos < 0 || rec->callerRecordPos > c->stackSize) break;
      rec = reinterpret_cast<const BytecodeCallRecord*>(top - rec->callerRecordPos);
    }
  }
  frames.Done();
}

bool ReadInstances(WireReader* r, std::vector<uint8_t>* o) {
  const uint32_t n = r->U32();
  // Each id takes 4 bytes, so 40 bytes left allow at most 10. The check stops a false count from
  // driving the loop and the reply.
  if (r->bad || n > r->Left() / 4) return false;
  Put32(o, n);
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t id = r->S32();
    // The id is echoed even when nothing is found, so answers match requests; the next word says
    // whether a dump follows.
    PutS32(o, id);
    CInstance* inst = id >= 0 ? InstanceIdMap::Find(id) : nullptr;
    if (inst == nullptr) {
      Put32(o, 0);
      continue;
    }
    Put32(o, 1);
    WriteInstanceDump(inst, o);
  }
  return !r->bad;
}

bool ReadStructs(WireReader* r, std::vector<uint8_t>* o) {
  const uint32_t n = r->U32();
  // Each reference takes 8 bytes.
  if (r->bad || n > r->Left() / 8) return false;
  Put32(o, n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t ref = r->U64();
    Put64(o, ref);
    // A reference of 0 or one that no longer resolves is answered with a 0 word.
    VXObjectBase* obj = ref != 0 ? DebugRefs_Resolve(ref, -1) : nullptr;
    if (obj == nullptr) {
      Put32(o, 0);
      continue;
    }
    Put32(o, 1);
    WriteMembers(o, obj, true, true);
  }
  return !r->bad;
}

bool ReadArrays(WireReader* r, std::vector<uint8_t>* o) {
  const uint32_t n = r->U32();
  // Each entry takes 12 bytes: an 8-byte reference and a word that is read past and not used.
  if (r->bad || n > r->Left() / 12) return false;
  Put32(o, n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint64_t ref = r->U64();
    (void)r->S32();
    Put64(o, ref);
    // The kind is passed along, so a reference to another sort of object gives null and the cast
    // below it is valid.
    auto* a = static_cast<RefDynamicArrayOfRValue*>(ref != 0 ? DebugRefs_Resolve(ref, OBJECT_KIND_ARRAY) : nullptr);
    const int32_t length = a != nullptr && a->elements != nullptr ? a->length : 0;
    // The length is sent twice with a 0 between, and then all the elements, whatever the request's
    // second word said.
    Put32(o, static_cast<uint32_t>(length));
    Put32(o, 0);
    Put32(o, static_cast<uint32_t>(length));
    for (int32_t i = 0; i < length; ++i) PutValue(o, &a->elements[i]);
  }
  return !r->bad;
}

bool ReadExecState(WireReader* r, std::vector<uint8_t>* o) {
  const int32_t flags = r->S32();
  if (r->bad) return false;
  // Tells the receiver which of the two layouts follows, the short one for a running game or the
  // full one for a paused one.
  Put32(o, DebugPaused ? 1 : 0);
  if (!DebugPaused) {
    WriteExecStateShort(o, flags);
    return true;
  }
  Put32(o, DebugExamine_MemoryInUse != nullptr ? DebugExamine_MemoryInUse() : 0);
  Put64(o, 0);
  WriteExecState(o, flags);
  return true;
}

bool ReadDataStructures(WireReader* r, std::vector<uint8_t>* o) {
  const uint32_t n = r->U32();
  if (r->bad || n > r->Left() / 12) return false;
  Put32(o, n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t kind = r->U32();
    const int32_t index = r->S32();
    const int32_t start = r->S32();
    Put32(o, kind);
    PutS32(o, index);
    // A negative start is echoed as 0, but the writers get it unchanged, since to them it means a
    // request for everything.
    PutS32(o, start < 0 ? 0 : start);
    switch (kind) {
      case 0:
        WriteDsList(o, index, start);
        break;
      case 1:
        WriteDsMap(o, index, start);
        break;
      case 2:
        WriteDsStack(o, index, start);
        break;
      case 3:
        WriteDsQueue(o, index, start);
        break;
      case 4:
        WriteDsPriority(o, index, start);
        break;
      case 5:
        WriteDsGrid(o, index, start);
        break;
      // An unknown kind gets just the three words above.
      default:
        break;
    }
  }
  return !r->bad;
}

bool ReadWrites(WireReader* r, std::vector<uint8_t>* o) {
  const uint32_t kind = r->U32();
  const int32_t index = r->S32();
  const int32_t a = r->S32();
  const int32_t b = r->S32();
  const uint32_t form = r->U32();
  RValue value = RValue_Undefined();
  // Form 1 carries text; other forms are read as a double.
  if (form == 1) {
    const std::string text = r->Text();
    // Tested before the text is used, so a request cut short changes no data structure.
    if (r->bad) return false;
    RValue_InitCString(&value, text.c_str());
  } else {
    const double d = r->F64();
    if (r->bad) return false;
    value = RValue_Real(d);
  }
  const bool ok = WriteDsValue(kind, index, a, b, &value);
  // Released whether or not the write took place, as a string value holds a reference of its own.
  RValue_Release(&value);
  Put32(o, ok ? 1 : 0);
  return true;
}

bool ReadBuffers(WireReader* r, std::vector<uint8_t>* o) {
  const int32_t n = r->S32();
  if (r->bad || n < 0 || static_cast<uint32_t>(n) > r->Left() / 8) return false;
  Put32(o, static_cast<uint32_t>(n));
  for (int32_t k = 0; k < n; ++k) {
    const int32_t index = r->S32();
    const uint32_t page = r->U32();
    PutS32(o, index);
    BufferObject* b = Buffer_Get(index);
    if (b == nullptr) {
      Put32(o, kMissing);
      continue;
    }
    const int32_t size = b->size < 0 ? 0 : b->size;
    int64_t offset = int64_t(page) * 1024;
    // A page past the end shows the last one. With 2500 bytes, page 1 starts at 1024 and sends
    // 1024 bytes; page 9 becomes offset 2048 and sends the remaining 452.
    if (offset >= size) offset = size > 0 ? (int64_t(size - 1) / 1024) * 1024 : 0;
    int64_t length = size - offset;
    length = length < 0 ? 0 : (length > 1024 ? 1024 : length);
    // A buffer without memory still sends its header, with a length of 0.
    if (b->data == nullptr) length = 0;
    Put32(o, static_cast<uint32_t>(size));
    Put32(o, static_cast<uint32_t>(b->kind));
    Put32(o, static_cast<uint32_t>(b->alignment));
    Put32(o, static_cast<uint32_t>(b->position));
    Put32(o, static_cast<uint32_t>(offset));
    Put32(o, static_cast<uint32_t>(length));
    if (length > 0) o->insert(o->end(), b->data + offset, b->data + offset + length);
  }
  return !r->bad;
}

bool ReadImages(WireReader* r, std::vector<uint8_t>* o) {
  const int32_t n = r->S32();
  if (r->bad || n < 0 || static_cast<uint32_t>(n) > r->Left() / 8) return false;
  Put32(o, static_cast<uint32_t>(n));
  // Kept outside the loop, so the memory is reused from one image to the next.
  std::vector<uint32_t> pixels;
  int32_t refusals = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t id = r->S32();
    const uint32_t kind = r->U32();
    // A surface of -1 in the answer marks an image asked for by texture.
    int32_t texture = id, surface = -1, w = 0, h = 0;
    bool read = false, refused = false;
    // The image's own header words (20 bytes) count against the bound too.
    const size_t room = o->size() + 20 < kDebugImageReplyMax ? kDebugImageReplyMax - o->size() - 20 : 0;
    // Kind 0 names a surface, whose texture is looked up first; for other kinds the id is the
    // texture.
    if (kind == 0) {
      const SurfaceRecord* s = SurfaceTable_Find(id);
      if (s != nullptr) {
        texture = s->texture;
        surface = id;
        read = ReadTexturePixels(texture, &w, &h, &pixels, room, &refused);
      }
    } else {
      read = ReadTexturePixels(texture, &w, &h, &pixels, room, &refused);
    }
    refusals += refused ? 1 : 0;
    // One word of -1 replaces the whole image, whether it was missing, unreadable or refused, and
    // the loop goes on: a smaller image later may still fit.
    if (!read) {
      PutS32(o, -1);
      continue;
    }
    PutS32(o, texture);
    PutS32(o, surface);
    Put32(o, static_cast<uint32_t>(w));
    Put32(o, static_cast<uint32_t>(h));
    Put32(o, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
    // Counts towards the room of the next images, which is worked out from the reply's size.
    o->insert(o->end(), bytes, bytes + pixels.size() * 4);
  }
  if (refusals > 0)
    DebugConsole->WriteFormatted("ReadImages: %d images refused, the reply would pass %d bytes\n", refusals,
                                 static_cast<int32_t>(kDebugImageReplyMax));
  return !r->bad;
}

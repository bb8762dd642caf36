/*
 * Binds a loaded game's code to the runtime by rewriting the file image in memory. CODE_Load
 * range-checks the bytecode and, below version 15, has its opcodes translated in place. FUNC_Load
 * and VARI_Load turn names into ids, then walk each name's occurrence chain and write the id into
 * each word. A link is overwritten once it has been read, so a chain can be walked only once per
 * loaded image. Both loaders restart the shared total g_occurrencesInChunk, and a name that cannot
 * be bound ends the load.
 */
#include "runner/code_chunks.h"

#include <string_view>

#include "core/runtime_error.h"
#include "runner/game_load.h"
#include "runner/game_setup.h"
#include "runner/runner_state.h"
#include "script/function_table.h"
#include "script/variable_names.h"
#include "world/runner_log.h"

namespace {

// The header's version picks the chunk layout, so the game header must be in place before a loader
// here runs.
bool newForm() {
  return GameHeader().version >= 15;
}

// Never returns, so callers may use the id after it without another test. A null name must be
// replaced by the caller, because %s needs a real pointer.
[[noreturn]] void unresolved(const char* what, const char* name) {
  Runtime_FatalError("Error on load\nUnable to find %s %s\n", what, name);
  // Errors suppressed: the load cannot go on with an unbound name.
  Runner_Exit(1);
}

// Occurrence counts are bounded by the file: every occurrence is a distinct 4-byte word, so the
// counts of one chunk together cannot pass the file's words either.
uint64_t g_occurrencesInChunk = 0;

// The total is 64-bit so that adding 32-bit counts does not wrap it. With a 4000-byte file the
// limit is 1000: counts of 600 and 500 each pass the first test, but their sum of 1100 fails the
// second.
void checkCount(uint32_t count, uint32_t at) {
  const GameWad& w = TheGameWad();
  g_occurrencesInChunk += count;
  if (count > w.size() / 4) w.Fail(at, "occurrence count larger than the file");
  if (g_occurrencesInChunk > w.size() / 4) w.Fail(at, "occurrence counts together larger than the file");
}

// Each link of a chain leads to another word; one that stays put would patch one word count times.
void checkAdvance(int64_t distance, uint64_t word) {
  if (distance == 0) TheGameWad().Fail(word, "occurrence chain does not advance");
}

// The distance is unsigned and occ is 64-bit, so function links lead only forward and a huge
// distance cannot wrap back into the file.
void patchFunctionChain(uint32_t first, uint32_t count, int32_t id, uint32_t shift) {
  GameWad& w = TheGameWad();
  uint64_t occ = first;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t word = occ + shift;
    // Read the link before the id replaces the whole word; afterwards the way to the next
    // occurrence is gone.
    uint32_t distance = w.U32(word);
    w.need(word, 4);
    uint32_t v = static_cast<uint32_t>(id);
    for (int b = 0; b < 4; ++b) w.bytes[word + b] = static_cast<uint8_t>(v >> (8 * b));
    // The last word's distance is not followed or checked, so it may hold anything, zero included.
    if (i + 1 < count) {
      checkAdvance(distance, word);
      occ += distance;
    }
  }
}

// Unlike function links, these distances are signed and may lead backwards. The id shares its word
// with other bits, so only the low 27 bits are replaced and the top five stay as they were.
void patchVariableChain(uint32_t first, uint32_t count, int32_t id, int distanceBits) {
  GameWad& w = TheGameWad();
  uint64_t occ = first;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t word = occ + 4;
    uint32_t old = w.U32(word);
    uint32_t raw = old & ((1u << distanceBits) - 1);
    // Sign-extend the distance field.
    int32_t distance = static_cast<int32_t>(raw << (32 - distanceBits)) >> (32 - distanceBits);
    uint32_t v = (old & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu);
    for (int b = 0; b < 4; ++b) w.bytes[word + b] = static_cast<uint8_t>(v >> (8 * b));
    if (i + 1 < count) {
      checkAdvance(distance, word);
      occ = static_cast<uint64_t>(static_cast<int64_t>(occ) + distance);
    }
  }
}

// Gives the bytes of inline operand after an instruction word. An unlisted type code counts as no
// operand, so the walk resumes at the very next word.
uint32_t operandSize(uint32_t typeCode) {
  switch (typeCode) {
    case 0:  // double
    case 3:  // int64
      return 8;
    case 1:  // float
    case 2:  // int32
    case 4:  // bool
    case 5:  // variable
    case 6:  // string
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// Must run once per piece of bytecode: a second pass would take the new numbers for old ones,
// turning 1 into 5 and then 5 into 9.
void Code_PatchOpcodes(uint32_t code, uint32_t length) {
  static const uint8_t kNew[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                   20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
  GameWad& w = TheGameWad();
  w.need(code, length);
  uint64_t at = code, end = uint64_t(code) + length;
  while (at + 4 <= end) {
    uint32_t word = w.U32(at);
    uint32_t oldOp = (word >> 24) & 0x1F;
    uint32_t newOp = kNew[oldOp];
    uint32_t patched = (word & ~(0x1Fu << 24)) | (newOp << 24);
    // Old opcodes 17 to 22 all become 21, so the difference between them moves into bits 8 to 15.
    // With the top three bits clear, old opcode 19 stores 19 - 16 = 3 there.
    if (newOp == 21) patched = (patched & ~0xFF00u) | ((((word >> 24) - 16) & 0xFF) << 8);
    for (int b = 0; b < 4; ++b) w.bytes[at + b] = static_cast<uint8_t>(patched >> (8 * b));
    at += 4;
    // Operands have to be stepped over, or their data would be translated as instructions. A
    // double operand makes the whole step 4 + 8 = 12 bytes.
    if (word & 0x40000000u) at += operandSize((word >> 16) & 0xF);
  }
}

bool CODE_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  // Widened before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
  // the test.
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "code list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = w.U32(body + 4 + 4ull * i);
    if (!entry) continue;
    w.Text(w.U32(entry));
    uint32_t len = w.U32(entry + 4);
    if (newForm()) {
      w.need(entry, 20);
      // The offset counts from its own field at entry + 12 and may be negative: entry 1000 with
      // offset -200 gives 1012 - 200 = 812.
      uint64_t start = uint64_t(entry) + 12 + static_cast<int64_t>(w.I32(entry + 12));
      if (len) w.need(start, len);
    } else if (len) {
      Code_PatchOpcodes(entry + 8, len);
    }
  }
  return true;
}

// Each name is resolved before its chain is touched, so no unbound id is ever written. The old
// layout has no count; it is taken from the chunk length, and a remainder under 12 bytes is
// ignored.
bool FUNC_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  g_occurrencesInChunk = 0;
  uint32_t at = body, count, shift;
  if (newForm()) {
    count = w.U32(body);
    if (uint64_t(count) * 12 + 4 > length) w.Fail(body, "function list longer than its chunk");
    at = body + 4;
    shift = 0;
  } else {
    count = length / 12;
    shift = 4;
  }
  for (uint32_t i = 0; i < count; ++i, at += 12) {
    const char* name = w.Text(w.U32(at));
    uint32_t occurrences = w.U32(at + 4), first = w.U32(at + 8);
    checkCount(occurrences, at + 4);
    int32_t id = -1;
    if (!name || !FunctionId_Resolve(name, &id) || id < 0) unresolved("function", name ? name : "");
    patchFunctionChain(first, occurrences, id, shift);
  }
  // The loop has left at just past the last entry, which is where the code-locals table begins.
  if (newForm() && !VarName_LoadCodeLocals(w.base(), static_cast<uint32_t>(w.size()), at))
    w.Fail(at, "malformed code-locals table");
  return true;
}

// Returns false for a chunk under 32 bytes, leaving the name tables initialised with zero counts.
// The old layout only looks names up, while the new one registers them with the scope and id from
// the file.
bool VARI_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  g_occurrencesInChunk = 0;
  if (length < 32) {
    VarName_Init(0, 0);
    return false;
  }
  if (!newForm()) {
    VARI_ResolveNames(body, length);
    return true;
  }
  int32_t globals = w.I32(body), instances = w.I32(body + 4), locals = w.I32(body + 8);
  if (instances == 0) instances = 2;
  // The counts size the name lists: no more than the id range holds (variable ids stay below
  // 1000000), whatever the file says.
  for (int32_t c : {globals, instances, locals})
    if (c < 0 || c > 1000000) w.Fail(body, "variable count " + std::to_string(c) + " out of range");
  VarName_Init(globals, instances);
  RUN_TRACE("got %d global variables\n", globals);
  RUN_TRACE("got %d instance variables\n", instances);
  RUN_TRACE("got %d local variables\n", locals);
  bool library = GameHeader().scriptObjectLibrary();
  // The fixed id lies above the range allowed for ids from the file, so it cannot collide with
  // one, and it still fits the 27 bits a patched word has for it.
  if (library) VarName_Register("arguments", -1, 10000000);
  uint64_t end = uint64_t(body) + length;
  for (uint64_t at = uint64_t(body) + 12; at + 20 <= end; at += 20) {
    uint32_t nameOff = w.U32(at);
    if (nameOff == 0) break;
    const char* name = w.Text(nameOff);
    int32_t scope = w.I32(at + 4), id = w.I32(at + 8);
    uint32_t occurrences = w.U32(at + 12), first = w.U32(at + 16);
    checkCount(occurrences, at + 12);
    // An id is a position in the name lists; one beyond the id ranges cannot be a variable and
    // would size those lists from the file.
    if (id < -7 || id >= 1000000) w.Fail(at + 8, "variable id " + std::to_string(id) + " out of range");
    int32_t got;
    // Entries with id -6 are registered under scope -6 whatever scope the file gives, except
    // "arguments" in a library game, which gets the same scope and id as the registration above.
    if (id == -6) {
      got = (library && std::string_view(name) == "arguments") ? VarName_Register(name, -1, 10000000)
                                                               : VarName_Register(name, -6, id);
    } else {
      got = VarName_Register(name, scope, id);
    }
    if (got < 0) unresolved("variable", name);
    patchVariableChain(first, occurrences, got, 28);
  }
  return true;
}

// Does not restart the occurrence total; VARI_Load does so before calling, and a direct call adds
// to whatever the last chunk left.
void VARI_ResolveNames(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  for (uint64_t at = body; at + 12 <= uint64_t(body) + length; at += 12) {
    if (w.U32(at) == 0) continue;  // padding
    const char* name = w.Text(w.U32(at));
    uint32_t occurrences = w.U32(at + 4), first = w.U32(at + 8);
    checkCount(occurrences, at + 4);
    int32_t id = name ? VarName_IdOf(name) : -1;
    if (id < 0) unresolved("variable", name ? name : "");
    patchVariableChain(first, occurrences, id, 29);
  }
}

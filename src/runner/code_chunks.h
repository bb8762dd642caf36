// CODE, FUNC and VARI: the chunks that tie the game's code to names. Loading binds each function
// and variable name to the running system's id and writes the ids into the bytecode in the file
// image along each name's occurrence chain.
//
// CODE: uint32 count, offsets of entries {name, bytecode length, ...}; V<15 the bytecode starts
// at word 2, V>=15 at (address of word 3) + word 3; word 4 non-zero marks shared bytecode.
// FUNC: V<15 12-byte entries {name, occurrences, first} fill the chunk; V>=15 a count, the
// entries, then the code-locals table. VARI: V<15 12-byte entries; V>=15 {global count,
// instance count (0 means 2), local count} then 20-byte entries {name, scope, id, occurrences,
// first}, ending at a name of 0.
// Chains: the word at an occurrence holds the distance to the next one. FUNC patches the whole
// word (at the occurrence for V>=15, 4 bytes after it below); VARI patches the word 4 bytes
// after the occurrence, distance in its low 28 (V>=15) or 29 bits, id into its low 27 bits.
#pragma once

#include <cstdint>

bool CODE_Load(uint32_t body, uint32_t length);
// Translates the opcodes of old bytecode in place; code is an absolute offset.
void Code_PatchOpcodes(uint32_t code, uint32_t length);
bool FUNC_Load(uint32_t body, uint32_t length);
bool VARI_Load(uint32_t body, uint32_t length);
void VARI_ResolveNames(uint32_t body, uint32_t length);

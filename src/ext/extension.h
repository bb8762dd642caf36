// Extension packages of the data file's EXTN chunk: native libraries whose functions become
// script-callable as function ids 500000 + the function's id. Bound at game preparation through
// the external-call layer; each file may name an initialisation and a finalisation function.
//
// EXTN (little-endian words, texts as absolute offsets, 0 none):
//   chunk:    count N, N package offsets (0 leaves the slot empty)
//   package:  name, second text, third text, file count F, F file offsets (0 skips the file)
//   file:     file name, final function, init function, kind, function count C, C offsets
//   function: name, id, kind, result type, external name, argument count A, A argument types
// Types: 1 text, 2 real.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"

struct CExtensionPackage;

struct CExtensionFunction {
  virtual ~CExtensionFunction() = default;
  std::string name;          // script-visible
  std::string externalName;  // the library's entry
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;
  int32_t argumentTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t resultType = 2;
  CExtensionPackage* package = nullptr;
  int32_t ArgumentType(int32_t index) const { return index >= 0 && index < 16 ? argumentTypes[index] : 2; }
};

struct CExtensionConstant {
  virtual ~CExtensionConstant() = default;
  std::string name, value;
};

struct CExtensionFile {
  virtual ~CExtensionFile() = default;
  std::string fileName;
  int32_t kind = 0;
  std::string initFunction, finalFunction;
  std::vector<CExtensionFunction> functions;
  std::vector<CExtensionConstant> constants;
};

struct CExtensionPackage {
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;
  std::string secondText;
  std::string name;
  std::string thirdText;
  std::vector<CExtensionFile> files;
};

// The EXTN reader (a chunk reader: body offset and length in the loaded data file). Bad counts,
// offsets and function ids end the load with the chunk's error.
void Extension_Load(uint32_t body, uint32_t length);
bool Extension_Prepare();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
int32_t Extension_FindFunctionId(const char* name);
bool Extension_CallFunction(int32_t id, int32_t argc, const RValue* args, RValue* result);

// Function ids above this are refused by the reader (the id arrays are indexed by them).
constexpr int32_t kExtensionMaxFunctionId = 0xFFFFF;

// The package table (tests, diagnostics).
const std::vector<std::unique_ptr<CExtensionPackage>>& Extension_Packages();
int32_t Extension_MaxFunctionId();
// The external-call id bound to an extension function id, -1 when none.
int32_t Extension_ExternalId(int32_t id);
void Extension_Reset();

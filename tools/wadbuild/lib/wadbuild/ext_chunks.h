// Writer of the extension-package chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wadbuild/wad_writer.h"

namespace wadbuild {

struct ExtFunctionDesc {
  std::string name, externalName;
  int32_t id = 0, kind = 1;
  int32_t resultType = 2;               // 1 text, 2 real
  std::vector<int32_t> argumentTypes;   // written as given (the reader keeps 16)
};
struct ExtFileDesc {
  std::string fileName, initFunction, finalFunction;
  int32_t kind = 1;
  std::vector<ExtFunctionDesc> functions;
};
struct ExtPackageDesc {
  std::string name, secondText, thirdText;
  bool empty = false;  // an empty slot (offset 0)
  std::vector<ExtFileDesc> files;
};
// EXTN: count, package offsets; package: name, second, third, file count, file offsets; file:
// name, final, init, kind, function count, function offsets; function: name, id, kind, result
// type, external name, argument count, argument types. Empty texts are written as offset 0.
void writeExtn(WadBuilder& b, const std::vector<ExtPackageDesc>& packages);

}  // namespace wadbuild

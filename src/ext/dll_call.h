// External library calls: a function is defined once from a library, an entry name and its
// argument and result types; calls convert script values to doubles and text addresses and go
// through one typed function pointer per call shape (0 to 4 arguments of any mix with a double or
// text result; 5 to 16 doubles), so every value lands where the platform ABI puts it.
//
// Libraries are shared objects opened with dlopen (RTLD_NOW | RTLD_LOCAL), one handle per path,
// closed by DLL_FreeLibrary. A library is never taken from the save area: a name is looked up in
// the program bundle, else used as given; the working directory is never changed around a load.
#pragma once

#include <cstdint>
#include <string>

#include "core/rvalue.h"

struct DllFunction {
  std::string path;  // as resolved at definition: the key for reuse and freeing
  void* library = nullptr;
  std::string entryName;
  void* entry = nullptr;
  int32_t decorated = 0;  // found only under "_name@bytes"
  int32_t argumentCount = 0;
  int32_t argumentIsText[16] = {};
  int32_t returnsText = 0;
};

// The new function id, or -1 (console lines name the reason).
int32_t DLL_Define(const char* library, const char* entry, int32_t callConvention, int32_t argumentCount,
                   const int32_t* textFlags, bool returnsText);
// out becomes the function's result, or the real 0 when nothing was called.
void DLL_Call(int32_t id, int32_t argc, const RValue* args, RValue* out);
// Frees the library once and clears its handle in every record with exactly that path.
void DLL_FreeLibrary(const char* path);

int32_t DLL_Count();
const DllFunction* DLL_Get(int32_t id);
// Forgets every record and closes every library (process exit, tests).
void DLL_Reset();

// The loader's system calls, replaceable by tests (defaults: dlopen, dlsym, dlclose).
struct DllSystem {
  void* (*open)(const char* path) = nullptr;
  void* (*symbol)(void* library, const char* name) = nullptr;
  void (*close)(void* library) = nullptr;
};
void DLL_SetSystem(const DllSystem& system);  // null members keep the defaults

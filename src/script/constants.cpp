/*
 * Keeps run-time constants in two parallel vectors, names[i] belonging to values[i], with count as
 * their shared length. Additions append to both; lookups walk back from the end, so a later
 * duplicate hides an earlier one. Constant_Evaluate asks the asset lookup before the table, while
 * Constant_Find reads the table alone. Constant_FreeAll deletes the name copies and releases the
 * values, leaving an empty table that can be filled again.
 */
#include "script/constants.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gc.h"
#include "core/value_ops.h"
#include "script/runtime_flags.h"
#include "script/sys_message.h"

ConstantTableData ConstantTable;
std::vector<const char*> Constant_OptionNames;
int32_t (*Constant_AssetLookup)(const char* name) = nullptr;
void (*Constant_OsConstantsHook)() = nullptr;

void Constant_Add(const char* name, const RValue* value) {
  size_t n = std::strlen(name);
  char* copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  ConstantTable.names.push_back(copy);
  RValue cell;
  RValueOp_CopyInit(&cell, value);
  ConstantTable.values.push_back(cell);
  ++ConstantTable.count;
}

void Constant_AddReal(const char* name, double number) {
  RValue v = RValue_Real(number);
  Constant_Add(name, &v);
}

bool Constant_IsValidName(const char* text) {
  if (text == nullptr || text[0] == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(text[0])) return false;
  for (const char* p = text + 1; *p; ++p)
    if (!alpha(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}

// Cuts bytes of 32 or less from both ends; null becomes empty. "  a b " becomes "a b", which
// Constant_IsValidName then refuses for its inner space.
static std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool Constant_Declare(const char* text) {
  std::string name = Trimmed(text);
  if (!Constant_IsValidName(name.c_str())) {
    char msg[1100];
    std::snprintf(msg, sizeof msg, "Constant name %.1024s  is not valid.", name.c_str());
    SysMessage_Show(msg);
    return false;
  }
  Constant_AddReal(name.c_str(), 0);
  return true;
}

// Stops at the first refused name and reports its index; names declared before it stay in the
// table.
bool Code_Constant_Prepare(size_t* failed) {
  for (size_t i = 0; i < Constant_OptionNames.size(); ++i) {
    if (!Constant_Declare(Constant_OptionNames[i])) {
      if (failed) *failed = i;
      return false;
    }
  }
  return true;
}

bool Constant_Evaluate(const char* name, RValue* out) {
  *out = RValue_Real(-1);
  if (Constant_AssetLookup != nullptr) {
    int32_t index = Constant_AssetLookup(name);
    if (index >= 0) {
      *out = RValue_Real(index);
      return true;
    }
  }
  for (int32_t i = ConstantTable.count - 1; i >= 0; --i) {
    if (std::strcmp(ConstantTable.names[i], name) == 0) {
      RValue_Release(out);
      RValueOp_CopyInit(out, &ConstantTable.values[i]);
      return true;
    }
  }
  return false;
}

// Ignores case, unlike Constant_Evaluate. The pointer leads into the values vector, so a later
// Constant_Add may reallocate and invalidate it.
RValue* Constant_Find(const char* name) {
  for (int32_t i = ConstantTable.count - 1; i >= 0; --i)
    if (strcasecmp(ConstantTable.names[i], name) == 0) return &ConstantTable.values[i];
  return nullptr;
}

void Constant_FreeAll() {
  for (char* n : ConstantTable.names) delete[] n;
  for (RValue& v : ConstantTable.values) RValue_Release(&v);
  ConstantTable.names.clear();
  ConstantTable.values.clear();
  ConstantTable.count = 0;
}

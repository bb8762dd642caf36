// Helpers for the value tests: catching script errors, suppressing them, freeing arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/array.h"
#include "core/object.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"

// The message of the script error fn raises; "" when it raises none.
inline std::string ScriptErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}

// Errors suppressed for the scope; pending() tells whether one was raised.
class SuppressErrors {
 public:
  SuppressErrors() : suppressed_(ErrorsSuppressed), pending_(ErrorPending) {
    ErrorsSuppressed = true;
    ErrorPending = false;
  }
  ~SuppressErrors() {
    ErrorsSuppressed = suppressed_;
    ErrorPending = pending_;
  }
  bool pending() const { return ErrorPending; }

 private:
  bool suppressed_;
  bool pending_;
};

// The arrays in the object registry.
inline std::unordered_set<VXObjectBase*> LiveArrays() {
  std::unordered_set<VXObjectBase*> out;
  for (int32_t i = 0; i < ObjectRegistry.capacity; ++i) {
    VXObjectBase* obj = ObjectRegistry.objects ? ObjectRegistry.objects[i] : nullptr;
    if (obj && obj->objectKind == OBJECT_KIND_ARRAY) out.insert(obj);
  }
  return out;
}

// No collector runs in these tests: free the arrays made since `before` directly, cells first so
// that nested arrays still exist when they lose their counts.
inline void FreeArraysSince(const std::unordered_set<VXObjectBase*>& before) {
  std::vector<RefDynamicArrayOfRValue*> made;
  for (VXObjectBase* obj : LiveArrays())
    if (!before.count(obj)) made.push_back(static_cast<RefDynamicArrayOfRValue*>(obj));
  for (RefDynamicArrayOfRValue* a : made) {
    for (int32_t i = 0; i < a->length; ++i) RValue_Release(&a->elements[i]);
    a->length = 0;
  }
  for (RefDynamicArrayOfRValue* a : made) VXObjectBase::FreeNow(a, false);
}

inline RValue Str(const char* text) {
  RValue v;
  RValue_InitCString(&v, text);
  return v;
}

// The text form of v as a std::string.
inline std::string TextOf(const RValue& v) {
  TextBuilder b;
  RValue_ToText(&b, &v);
  std::string s = TextBuilder_Text(&b);
  TextBuilder_Free(&b);
  return s;
}

// An array value holding copies of the given values (the caller's values are not consumed).
inline RValue ArrayOf(std::initializer_list<RValue> items) {
  RValue v;
  RValue_InitArray(&v, RValue_ArrayCreate());
  int32_t i = 0;
  for (const RValue& item : items) RValue_ArraySetElement(&v, &item, nullptr, i++);
  return v;
}

// Names the running built-in for the getters' messages.
class ScopedBuiltin {
 public:
  explicit ScopedBuiltin(const char* name) : saved_(CurrentBuiltin) {
    entry_ = BuiltinFunctionEntry{};
    std::snprintf(entry_.name, sizeof(entry_.name), "%s", name);
    CurrentBuiltin = &entry_;
  }
  ~ScopedBuiltin() { CurrentBuiltin = saved_; }

 private:
  BuiltinFunctionEntry entry_;
  const BuiltinFunctionEntry* saved_;
};

// Resets the array globals before and frees arrays and scratch texts after each test.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentArrayOwner = nullptr;
    ArrayIndexError_Clear();
    arraysBefore_ = LiveArrays();
  }
  void TearDown() override {
    RValue_ScratchReset();
    FreeArraysSince(arraysBefore_);
    CurrentArrayOwner = nullptr;
  }

 private:
  std::unordered_set<VXObjectBase*> arraysBefore_;
};

// Calls registered built-ins by name, as compiled code does, for the family tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/function_table.h"

class BuiltinCallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RValue_Release(&result_);
    for (RValue& v : owned_) RValue_Release(&v);
    owned_.clear();
    FunctionTable_Free();
  }

  // Argument values; strings made here are released at tear-down.
  RValue S(const char* text) {
    RValue v = RValue_Undefined();
    RValue_InitCString(&v, text);
    owned_.push_back(v);
    return v;
  }
  static RValue R(double d) { return RValue_Real(d); }

  // Runs the built-in and returns its result (owned by the fixture until the next call).
  const RValue& Call(const char* name, std::initializer_list<RValue> args) {
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue> values(args);
    std::vector<RValue*> ptrs;
    for (RValue& v : values) ptrs.push_back(&v);
    RValue_Release(&result_);
    FunctionTable_Call(nullptr, nullptr, &result_, int32_t(values.size()), id, ptrs.data());
    return result_;
  }
  double Real(const char* name, std::initializer_list<RValue> args) {
    const RValue& r = Call(name, args);
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL)) << name;
    return r.real;
  }
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    const RValue& r = Call(name, args);
    EXPECT_EQ(r.Kind(), uint32_t(VALUE_STRING)) << name;
    return RValue_StringText(&r);
  }
  // The message of the script error the call raises ("" when none).
  std::string ErrorOf(const char* name, std::initializer_list<RValue> args) {
    try {
      Call(name, args);
    } catch (const VXARSException& e) {
      return e.message;
    }
    return "";
  }

  RValue result_ = RValue_Undefined();
  std::vector<RValue> owned_;
};

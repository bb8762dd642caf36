#include "script/builtins_digest.h"

#include <gtest/gtest.h>

#include "core/value_ops.h"
#include "script/builtins_rows.h"

namespace {

TEST(DigestBuiltins, HexTextOfTheBytes) {
  Digest_ProvideBuiltins();
  RValue arg = RValue_Undefined();
  RValue_InitCString(&arg, "abc");
  RValue result = RValue_Undefined();
  Builtin_Provided("sha1_string_utf8")(result, nullptr, nullptr, 1, &arg);
  EXPECT_STREQ(RValue_StringText(&result), "a9993e364706816aba3e25717850c26c9cd0d89d");
  Builtin_Provided("md5_string_utf8")(result, nullptr, nullptr, 1, &arg);
  EXPECT_STREQ(RValue_StringText(&result), "900150983cd24fb0d6963f7d28e17f72");
  RValue_Release(&result);
  RValue_Release(&arg);
}

}  // namespace

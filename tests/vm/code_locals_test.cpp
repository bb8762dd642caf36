// The builder's FUNC chunk carries each code's local names, so errors about a local name it.
#include <gtest/gtest.h>

#include "vm_fixture.h"

namespace {

class CodeLocals : public VmTest {};

TEST_F(CodeLocals, AnUnsetLocalIsNamedInTheErrorOfItsOwnCode) {
  // Two codes with locals of their own: each error names the local of the code that failed.
  ASSERT_TRUE(build({{"ars_Script_cast", ".locals 1\npush.l.v local.bait\npopz.v\nexit.i"},
                     {"ars_Script_reel", ".locals 2\npush.i 1\npop.v.i local.line\npush.l.v local.hook\npopz.v\nexit.i"}}));
  struct Row {
    int entry;
    const char* want;
  } rows[] = {{0, "local variable bait("}, {1, "local variable hook("}};
  for (const Row& r : rows) {
    std::string error;
    try {
      RValue v = run(r.entry);
      RValue_Release(&v);
    } catch (const VXARSException& e) {
      error = e.message;
    }
    EXPECT_NE(error.find(r.want), std::string::npos) << error;
    EXPECT_EQ(error.find("<unknown variable>"), std::string::npos) << error;
  }
}

}  // namespace

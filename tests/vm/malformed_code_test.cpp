// Code that takes more from the stack than it put there stops with "Stack underflow" before the
// instruction reads the call's record as operands, in the plain loop and in the debug loop.
#include "vm/vm_exec.h"
#include "vm/vm_fixture.h"

namespace {

const char* const kUnderflows[] = {
    "push.i 1\nadd.i.i\nret.v",                        // one entry for two operands
    "push.d 1\nadd.s.s\nret.v",                       // strings read from the record would be wild pointers
    "popz.v\nret.v",                                   // nothing to pop
    "push.i 1\nconv.v.d\nret.v",                       // a value wanted, four bytes there
    "push.d 1\nset.v.d eq\nret.v",                     //
    "call.i abs 1\nret.v",                             // an argument that was never pushed
    "bf done\ndone:\nret.v",                           // no condition
    "push.i -9\npush.v stack.x\nret.v",                // the scope is there, the -9 value below it is not
    "neg.v\nret.v",                                    //
};

TEST_F(VmTest, TakingMoreThanWasPushedIsAStackUnderflow) {
  for (bool debugLoop : {false, true}) {
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    for (const char* code : kUnderflows) {
      std::string error;
      RValue v = runText(code, &error);
      EXPECT_NE(error.find("Stack underflow"), std::string::npos) << code << (debugLoop ? " (debug loop)" : "")
                                                                  << "\n got: " << error;
      RValue_Release(&v);
      Runner_Shutdown();
    }
    VM_Debug.serverExists = nullptr;
  }
}

}  // namespace

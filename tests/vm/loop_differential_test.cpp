// Generated programs run in both loops (the prepared loop, and the debug loop that runs every
// instruction through its handler) must give the same outcome: the result or the error's text,
// and the variables left behind. The programs mix the kinds the operators take (numbers, texts
// that convert and texts that do not, unset locals), stores into locals, globals and self, with
// statements over instances, try and catch, throws out of with bodies and out of called scripts,
// returns inside with bodies, recursion (direct and through script_execute, sometimes without an
// end), in plain and in library mode. A text passed in as an argument must have only the test's
// reference left after every run.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "script/fake_world.h"
#include "script/language_helpers.h"
#include "script/variable_access.h"
#include "script/variable_names.h"
#include "vm/vm_fixture.h"

namespace {

// s0(a, b) = a < b; s1(n) = n > 0 ? s1(n - 1) : "leaf"; s2() throws its instance's tag from a
// with body; s3(x) returns x from inside a with body, over x as a text. In library mode every script
// also runs once, without arguments, when the game is prepared: each copes with that.
const char* const kS0 = ".args 2\npush.v argument.0\npush.v argument.1\nset.v.v lt\nconv.b.v\nret.v";
const char* const kS1 =
    ".args 1\npush.v argument.0\npush.d 0\nconv.d.v\nset.v.v gt\nbt r\npush.s \"leaf\"\nconv.s.v\nret.v\n"
    "r:\npush.v argument.0\npush.i 1\nsub.i.v\ncall.i s1 1\nret.v";
const char* const kS2 =
    "push.i 0\npushenv e\nb:\npush.v self.tag\ncall.i @@throw@@ 1\npopz.v\ne:\npopenv b\n"
    "push.i 0\nconv.i.v\nret.v";
const char* const kS3 =
    ".args 1\npush.i 0\npushenv e\nb:\npush.v argument.0\nconv.v.s\npush.v argument.0\nret.v\n"
    "e:\npopenv b\npush.i 0\nconv.i.v\nret.v";

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Program() {
    std::string code = ".locals 4\n";
    code += Statements(0, 2 + Pick(4));
    code += Expr(0) + "ret.v\n";
    return code;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  std::string Label() { return "L" + std::to_string(label_++); }

  std::string Number() {
    static const char* const kNumbers[] = {"0", "1", "-2.5", "3", "0.5", "1e300", "-7", "2147483648"};
    return std::string("push.d ") + kNumbers[Pick(8)] + "\nconv.d.v\n";
  }
  std::string Text() {
    static const char* const kTexts[] = {"12", "ab", "", "-3.5", " 4"};
    return std::string("push.s \"") + kTexts[Pick(5)] + "\"\nconv.s.v\n";
  }

  std::string Expr(int depth) {
    const int choice = depth >= 3 ? Pick(6) : Pick(17);
    switch (choice) {
      case 0:
      case 1:
        return Number();
      case 2:
        return Text();
      case 3:
        return "push.v local." + std::string(1, static_cast<char>('a' + Pick(3))) + "\n";
      case 4:
        return "push.v argument." + std::to_string(Pick(2)) + "\n";
      case 5:
        return inWith_ ? "push.v self.tag\n" : "push.v global.g" + std::to_string(Pick(2)) + "\n";
      case 6:
      case 7: {
        static const char* const kOps[] = {"add", "sub", "mul", "div", "mod", "and", "xor", "rem"};
        return Expr(depth + 1) + Expr(depth + 1) + kOps[Pick(8)] + ".v.v\n";
      }
      case 8: {
        static const char* const kOps[] = {"add", "sub", "mul"};
        return Expr(depth + 1) + "push.i " + std::to_string(Pick(5) - 2) + "\n" + kOps[Pick(3)] + ".i.v\n";
      }
      case 9:
        return Expr(depth + 1) + (Pick(2) ? "neg.v\n" : "not.v\n");
      case 10: {
        static const char* const kCmp[] = {"lt", "le", "eq", "ne", "ge", "gt"};
        return Expr(depth + 1) + Expr(depth + 1) + "set.v.v " + kCmp[Pick(6)] + "\nconv.b.v\n";
      }
      case 11:
        return Expr(depth + 1) + Expr(depth + 1) + "call.i s0 2\n";
      case 12: {
        // Now and then a recursion that only the depth limit ends.
        const char* n = Pick(40) == 0 ? "1e9" : Pick(2) ? "3" : "40";
        if (Pick(2)) return std::string("push.d ") + n + "\nconv.d.v\ncall.i s1 1\n";
        return std::string("push.d ") + n + "\nconv.d.v\npush.d 100001\nconv.d.v\ncall.i script_execute 2\n";
      }
      case 13:
        return "call.i s2 0\n";
      case 14:
        return Expr(depth + 1) + "call.i s3 1\n";
      case 15:
        return "push.l.v local." + std::string(1, static_cast<char>('a' + Pick(3))) + "\n";
      default:
        return Expr(depth + 1) + "conv.v.s\nconv.s.v\n";
    }
  }

  std::string Statements(int depth, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += Statement(depth);
    return out;
  }

  std::string Statement(int depth) {
    const int choice = depth >= 2 ? Pick(5) : Pick(10);
    switch (choice) {
      case 0:
      case 1:
        return Expr(0) + "pop.v.v local." + std::string(1, static_cast<char>('a' + Pick(3))) + "\n";
      case 2:
        return Expr(0) + "pop.v.v global.g" + std::to_string(Pick(2)) + "\n";
      case 3:
        return Expr(0) + "pop.v.v self.v" + std::to_string(Pick(2)) + "\n";
      case 4:
        return Pick(3) == 0 ? Expr(0) + "call.i @@throw@@ 1\npopz.v\n" : Expr(0) + "popz.v\n";
      case 5: {
        const std::string skip = Label();
        return Expr(0) + "push.i 0\nset.i.v ne\nbf " + skip + "\n" + Statements(depth + 1, 1 + Pick(2)) +
               skip + ":\n";
      }
      case 6: {
        if (inLoop_) return Expr(0) + "popz.v\n";
        inLoop_ = true;
        const std::string top = Label(), end = Label();
        std::string s = "push.i 0\nconv.i.v\npop.v.v local.d\n" + top + ":\npush.v local.d\npush.i " +
                        std::to_string(1 + Pick(4)) + "\nset.i.v lt\nbf " + end + "\n" +
                        Statements(depth + 1, 1 + Pick(2)) +
                        "push.v local.d\npush.i 1\nadd.i.v\npop.v.v local.d\nb " + top + "\n" + end + ":\n";
        inLoop_ = false;
        return s;
      }
      case 7: {
        const bool was = inWith_;
        inWith_ = true;
        const std::string body = Label(), end = Label();
        std::string s = "push.i 0\npushenv " + end + "\n" + body + ":\n" +
                        Statements(depth + 1, 1 + Pick(2)) + end + ":\npopenv " + body + "\n";
        inWith_ = was;
        return s;
      }
      default: {
        const std::string handler = Label(), end = Label();
        return "push.i -1\nconv.i.v\npush.i @" + handler + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" +
               Statements(depth + 1, 1 + Pick(3)) + "call.i @@try_unhook@@ 0\npopz.v\nb " + end + "\n" +
               handler + ":\npop.v.v global.caught\ncall.i @@finish_catch@@ 0\npopz.v\n" +
               Statements(depth + 1, Pick(2)) + end + ":\n";
      }
    }
  }

  std::mt19937 rng_;
  int label_ = 0;
  bool inWith_ = false, inLoop_ = false;
};

std::string Describe(const RValue& v) {
  char buf[64];
  switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      std::snprintf(buf, sizeof buf, "%u:%.17g", v.Kind(), v.real);
      return buf;
    case VALUE_INT32:
      return "i32:" + std::to_string(v.i32);
    case VALUE_INT64:
      return "i64:" + std::to_string(v.i64);
    case VALUE_STRING:
      return std::string("\"") + RValue_StringText(&v) + "\"";
    default:
      return "kind " + std::to_string(v.Kind());
  }
}

class LoopDifferential : public VmTest {
 protected:
  // The variables a run may write (all on the global object, its self) as text, cleared.
  static std::string TakeVariables() {
    std::string out;
    for (const char* name : {"g0", "g1", "v0", "v1", "caught"}) {
      const int32_t id = VarName_Find(name);
      RValue* cell = id >= 0 ? GlobalObject->FindMemberById(id) : nullptr;
      out += std::string(" ") + name + "=" + (cell != nullptr ? Describe(*cell) : "-");
      if (cell != nullptr) {
        RValue_Release(cell);
        *cell = RValue_Unset();
      }
    }
    return out;
  }

  // Runs entry 0 in one loop: the result or error, the variables left, and whether the argument
  // text kept only the test's reference.
  std::string RunIn(bool debugLoop, bool library, bool quiet, const std::string& code) {
    std::string out;
    if (!build({{"main", code}, {"s0", kS0}, {"s1", kS1}, {"s2", kS2}, {"s3", kS3}},
               {{"s0", 1}, {"s1", 2}, {"s2", 3}, {"s3", 4}}, library))
      return "load failed";
    std::optional<FakeWorld> world;
    world.emplace();
    const int32_t tag = VarName_Find("tag");
    for (int k = 1; k <= 3; ++k) {
      FakeInstance* inst = world->Add(100000 + k, 0);
      RValue v = RValue_Real(k);
      if (tag >= 0) Var_Set(inst, tag, ARRAY_INDEX_NONE, &v);
    }
    RValue keep;
    RValue_InitCString(&keep, "a text held by the test");
    RValue text;
    RValueOp_CopyInit(&text, &keep);
    TakeVariables();  // the global object outlives a test: what an earlier run left there goes
    RValue args[2] = {text, RValue_Real(2.5)};
    RValue* savedArgs = CurrentArgs;
    const int32_t savedCount = CurrentArgCount;
    CurrentArgs = args;
    CurrentArgCount = 2;
    if (debugLoop) VM_Debug.serverExists = [] { return true; };
    RValue r = RValue_Undefined();
    try {
      ErrorsSuppressed = quiet;
      CodeEntry_Run(GlobalObject, GlobalObject, entry(0), &r, false);
      ErrorsSuppressed = false;
      out = (ErrorPending ? "stopped " : "") + Describe(r);
    } catch (const VXARSException& e) {
      ErrorsSuppressed = false;
      out = "error " + e.message.substr(0, e.message.find('\n'));
    }
    VM_Debug.serverExists = nullptr;
    CurrentArgs = savedArgs;
    CurrentArgCount = savedCount;
    RValue_Release(&r);
    RValue_Release(&args[0]);
    out += TakeVariables();
    RValue_Release(&Exception_Pending);
    Exception_IsPending = false;
    ErrorPending = false;
    world.reset();  // the instances' variables hold copies a with body stored
    const int32_t holders = RValue_StringHolders(keep.str);
    if (holders != 1) out += " holders=" + std::to_string(holders);
    RValue_Release(&keep);
    Runner_Shutdown();
    return out;
  }
};

TEST_F(LoopDifferential, GeneratedProgramsAgreeInBothLoops) {
  int errors = 0, stopped = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Generator g(seed);
    const std::string code = g.Program();
    const bool library = seed % 3 == 0;
    // Some runs stop at their first error instead of throwing it, as a watch's do.
    const bool quiet = seed % 4 == 1;
    const std::string fast = RunIn(false, library, quiet, code);
    const std::string debug = RunIn(true, library, quiet, code);
    EXPECT_EQ(fast, debug) << "seed " << seed << (library ? " (library mode)" : "")
                           << (quiet ? " (quiet)" : "") << "\n"
                           << code;
    EXPECT_EQ(fast.find("holders="), std::string::npos) << "seed " << seed << ": " << fast << "\n" << code;
    EXPECT_NE(fast, "load failed") << "seed " << seed << "\n" << code;
    if (fast.rfind("error", 0) == 0) ++errors;
    if (fast.rfind("stopped", 0) == 0) ++stopped;
  }
  // The programs reach both ends: some finish, some fail, some stop quietly.
  EXPECT_GT(stopped, 0);
  EXPECT_GT(errors, 0);
  EXPECT_LT(errors, 300);
}

}  // namespace

// Extension packages: the EXTN chunk written by the builder and read back, bad records refused,
// and preparation binding the functions to the tests' shared library, callable by script id.
#include <string>
#include <vector>

#include "ext/dll_call.h"
#include "ext/ext_install.h"
#include "ext/ext_test_support.h"
#include "ext/extension.h"
#include "runner/runner_state.h"
#include "script/compiled_link.h"
#include "script/function_table.h"
#include "script/method_values.h"
#include "script/script_table.h"
#include "wadbuild/ext_chunks.h"
#include "window/module_services.h"
#include "world/game_wad.h"

namespace {

using namespace ext_test;
using namespace wadbuild;

// Packages name their library by file name alone, so the folder is cut off: "/x/liba.so" gives
// "liba.so". Without a slash, npos + 1 wraps to 0 and the whole string stays.
const std::string kLibName = [] {
  const std::string p(VX_EXT_FIXTURE);
  return p.substr(p.rfind('/') + 1);
}();

// In these tests type 1 goes with strings and type 2 with numbers: join takes {1, 1} and returns
// 1, while f takes {2, 2} and returns the default 2.
ExtFunctionDesc fn(const char* name, const char* external, int32_t id, std::vector<int32_t> types,
                   int32_t result = 2) {
  ExtFunctionDesc f;
  f.name = name;
  f.externalName = external;
  f.id = id;
  f.argumentTypes = std::move(types);
  f.resultType = result;
  return f;
}

// Builds a file holding just the extension chunk and passes that chunk straight to the loader. The
// rest of the game load doesn't run, so the current chunk's name is set by hand.
void loadExtn(const std::vector<ExtPackageDesc>& packages) {
  WadBuilder b;
  writeExtn(b, packages);
  GameWad_SetData(b.build());
  for (const WadChunk& c : GameWad_Chunks(TheGameWad()))
    if (c.tag == "EXTN") {
      TheGameWad().currentChunk = "EXTN";
      Extension_Load(c.body, c.length);
    }
}

// Packages, bound library functions and scripts live in global tables, so TearDown empties them
// between tests.
class Extensions : public ::testing::Test {
 protected:
  void SetUp() override {
    Ext_Install();
    RunnerLog_Capture(&log);
    // Makes the fixture's directory the game folder, so a bare library name in a package is found
    // there.
    Runner_SetGameFile(std::string(VX_EXT_FIXTURE_DIR) + "/data.win");
    ModuleServices_Reset();
  }
  void TearDown() override {
    Extension_Reset();
    DLL_Reset();
    Script_Free();
    // The log writer was given the address of a member, so capture has to end before the fixture
    // object is destroyed.
    RunnerLog_Capture(nullptr);
    Runner_ClearGameFile();
    ModuleServices_Reset();
  }
  // Reads the library's own counter by way of the extension call, so it needs fixturePackages
  // loaded and Extension_Prepare done.
  double runs() {
    const int32_t id = Extension_FindFunctionId("runs");
    RValue r = RValue_Undefined();
    EXPECT_TRUE(Extension_CallFunction(id, 0, nullptr, &r));
    return r.real;
  }
  // The fixture's counters, package A's functions, then package B's "f".
  std::vector<ExtPackageDesc> fixturePackages() {
    // This package is there to be dropped. Its ids 40 and 41 would raise the highest id, and its
    // init function would add to the same counter as Reel's, so either would show if it were kept.
    ExtPackageDesc maker;
    maker.name = "VexaGames";
    ExtFileDesc mf;
    mf.fileName = kLibName;
    mf.initFunction = "maker_init";
    mf.functions = {fn("maker_init", "fx_init", 40, {}), fn("maker_only", "fx_add", 41, {2, 2})};
    maker.files = {mf};
    ExtPackageDesc a;
    a.name = "Reel";
    ExtFileDesc af;
    af.fileName = kLibName;
    af.initFunction = "ext_init";
    af.finalFunction = "ext_final";
    // "f" is declared here and again in Bobber with another id, symbol and argument count, so a
    // call shows which of the two was chosen.
    af.functions = {fn("f", "fx_add", 1, {2, 2}),          fn("ext_init", "fx_init", 2, {}),
                    fn("ext_final", "fx_final", 3, {}),    fn("runs", "fx_runs", 4, {}),
                    fn("join", "fx_concat", 5, {1, 1}, 1), fn("reset", "fx_reset", 6, {})};
    a.files = {af};
    ExtPackageDesc bp;
    bp.name = "Bobber";
    ExtFileDesc bf;
    bf.fileName = kLibName;
    bf.functions = {fn("f", "fx_five", 7, {2, 2, 2, 2, 2})};
    bp.files = {bf};
    return {maker, a, bp};
  }
  std::string log;
};

TEST_F(Extensions, ChunkRoundTrip) {
  ExtPackageDesc p;
  p.name = "Reel";
  p.secondText = "second";
  p.thirdText = "third";
  ExtFileDesc f;
  f.fileName = "reel.dll";
  f.initFunction = "reel_init";
  f.finalFunction = "reel_final";
  f.kind = 1;
  // Position 15 is the last one stored and 17 lies past it. Both are written as 1, so reading 1
  // and then 2 shows where storage ends, while the count stays 18.
  std::vector<int32_t> eighteen(18, 2);
  eighteen[0] = 1;
  eighteen[15] = 1;
  eighteen[17] = 1;
  f.functions = {fn("reel_in", "ReelIn", 3, {1, 2}, 1), fn("many", "Many", 9, eighteen)};
  // A file entry with nothing set is kept on loading, unlike the empty package slot below.
  p.files = {f, ExtFileDesc{}};
  ExtPackageDesc hole;
  hole.empty = true;
  loadExtn({p, hole});

  const auto& packages = Extension_Packages();
  ASSERT_EQ(packages.size(), 1u);  // the empty slot is dropped
  const CExtensionPackage& r = *packages[0];
  EXPECT_EQ(r.name, "Reel");
  EXPECT_EQ(r.secondText, "second");
  EXPECT_EQ(r.thirdText, "third");
  ASSERT_EQ(r.files.size(), 2u);
  const CExtensionFile& rf = r.files[0];
  EXPECT_EQ(rf.fileName, "reel.dll");
  EXPECT_EQ(rf.initFunction, "reel_init");
  EXPECT_EQ(rf.finalFunction, "reel_final");
  EXPECT_EQ(rf.kind, 1);
  ASSERT_EQ(rf.functions.size(), 2u);
  const CExtensionFunction& a = rf.functions[0];
  EXPECT_EQ(a.name, "reel_in");
  EXPECT_EQ(a.externalName, "ReelIn");
  EXPECT_EQ(a.id, 3);
  // fn doesn't set the kind, so this is the builder's default coming back.
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.resultType, 1);
  EXPECT_EQ(a.argumentCount, 2);
  EXPECT_EQ(a.ArgumentType(0), 1);
  EXPECT_EQ(a.ArgumentType(1), 2);
  const CExtensionFunction& m = rf.functions[1];
  EXPECT_EQ(m.argumentCount, 18);
  EXPECT_EQ(m.ArgumentType(15), 1);
  EXPECT_EQ(m.ArgumentType(17), 2);  // beyond the sixteen stored
  EXPECT_TRUE(r.files[1].functions.empty());
  // Names can be looked up straight after loading, before any library is bound; an unknown name
  // gives -1.
  EXPECT_EQ(Extension_FindFunctionId("many"), 9);
  EXPECT_EQ(Extension_FindFunctionId("nothing"), -1);
}

// A record that can't be accepted must throw instead of being skipped. The id cases are built by
// the writer, but the oversized count has to be patched into finished bytes.
TEST_F(Extensions, BadRecordsEndTheLoadWithTheChunkError) {
  struct Case {
    const char* what;
    int32_t id;
    uint32_t packageCount;  // 0: as written
  };
  const Case cases[] = {{"negative id", -1, 0},
                        {"id too large for the id arrays", kExtensionMaxFunctionId + 1, 0},
                        {"package count past the chunk", 3, 0x10000000}};
  for (const Case& c : cases) {
    ExtPackageDesc p;
    p.name = "Reel";
    ExtFileDesc f;
    f.fileName = "reel.dll";
    f.functions = {fn("reel_in", "ReelIn", c.id, {})};
    p.files = {f};
    WadBuilder b;
    writeExtn(b, {p});
    std::vector<uint8_t> bytes = b.build();
    GameWad_SetData(bytes);
    uint32_t body = 0;
    for (const WadChunk& ch : GameWad_Chunks(TheGameWad()))
      if (ch.tag == "EXTN") body = ch.body;
    if (c.packageCount) {
      // The package count is the first four bytes of the chunk body, low byte first: 0x10000000 is
      // written as 00 00 00 10.
      bytes[body] = uint8_t(c.packageCount), bytes[body + 1] = uint8_t(c.packageCount >> 8);
      bytes[body + 2] = uint8_t(c.packageCount >> 16), bytes[body + 3] = uint8_t(c.packageCount >> 24);
      GameWad_SetData(bytes);
    }
    TheGameWad().currentChunk = "EXTN";
    EXPECT_THROW(Extension_Load(body, 0), WadError) << c.what;
  }
}

TEST_F(Extensions, PreparedFunctionsAreCallableByScriptIdAndTheFirstPackageWins) {
  loadExtn(fixturePackages());
  ASSERT_TRUE(Extension_Prepare());
  ASSERT_EQ(Extension_Packages().size(), 2u);  // the maker's own package is dropped
  // 7 is the id of Bobber's f; with the maker's package kept it would be 41.
  EXPECT_EQ(Extension_MaxFunctionId(), 7);
  EXPECT_EQ(Extension_FindFunctionId("maker_only"), -1);

  int32_t id = -1;
  ASSERT_TRUE(FunctionId_Resolve("f", &id));
  // The script id carries the function's own id 1, so the name led to Reel's f and not to
  // Bobber's, whose id is 7.
  EXPECT_EQ(id, 500001);
  RValue a = n(2), b = n(5), r = RValue_Undefined();
  RValue* args[] = {&a, &b};
  Code_CallFunction(nullptr, nullptr, &r, 2, id, args);
  EXPECT_EQ(r.real, 7);
  RValue x = s("cast"), y = s("reel");
  RValue* texts[] = {&x, &y};
  ASSERT_TRUE(FunctionId_Resolve("join", &id));
  Code_CallFunction(nullptr, nullptr, &r, 2, id, texts);
  EXPECT_EQ(text(r), "cast+reel");
  // The result is now a string held by the test, so it's released along with the two arguments.
  RValue_Release(&r);
  RValue_Release(&x);
  RValue_Release(&y);

  RValue out = RValue_Undefined();
  // Ids 1 to 7 are in use. 8 and -1 lie outside the range, while 0 is a gap inside it; all three
  // must report false.
  EXPECT_FALSE(Extension_CallFunction(8, 0, nullptr, &out));   // above M
  EXPECT_FALSE(Extension_CallFunction(-1, 0, nullptr, &out));
  EXPECT_FALSE(Extension_CallFunction(0, 0, nullptr, &out));   // no function of id 0
  // Reel's six functions and Bobber's one; the maker's two were never bound.
  EXPECT_EQ(DLL_Count(), 7);
}

TEST_F(Extensions, InitAndFinalFunctionsRunOnceEachAndTheMakersPackageRunsNone) {
  loadExtn(fixturePackages());
  ASSERT_TRUE(Extension_Prepare());
  RValue r = RValue_Undefined();
  // Id 6 is reset. The counter belongs to the library and may outlive an earlier test in the same
  // process, so it's cleared before counting.
  Extension_CallFunction(6, 0, nullptr, &r);
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(runs(), 1);
  EXPECT_TRUE(Extension_RunFinalFunctions());
  // Init brought the counter to 1 and final brings it to 101, so the two kinds of run can be told
  // apart in one number.
  EXPECT_EQ(runs(), 101);
}

int g_scriptRuns = 0;
// Stands in for a compiled script. It checks that an init script runs with a real instance, the
// same one as self and other.
RValue* initScript(VXObjectBase* self, VXObjectBase* other, RValue* r, int32_t, RValue**) {
  ++g_scriptRuns;
  EXPECT_NE(self, nullptr);
  EXPECT_EQ(self, other);
  return r;
}

TEST_F(Extensions, AScriptOfThePrefixedNameWinsOverTheLibraryFunction) {
  loadExtn(fixturePackages());
  ASSERT_TRUE(Extension_Prepare());
  RValue r = RValue_Undefined();
  Extension_CallFunction(6, 0, nullptr, &r);
  // Both are static because the script table keeps a pointer to the entry until Script_Free in
  // TearDown, after this function has returned.
  static FunctionRef ref{"ars_Script_ext_init", 0};
  static CompiledEntry entry{"ars_Script_ext_init", initScript, &ref};
  const int32_t index = Script_Add("ars_Script_ext_init", -1);
  Script_Get(index)->compiled = &entry;
  g_scriptRuns = 0;
  EXPECT_TRUE(Extension_RunInitFunctions());
  EXPECT_EQ(g_scriptRuns, 1);
  // Still 0: the script ran in place of fx_init, not in addition to it.
  EXPECT_EQ(runs(), 0);
}

TEST_F(Extensions, AMissingInitialisationFunctionIsARuntimeError) {
  std::vector<ExtPackageDesc> packages = fixturePackages();
  // Index 1 is Reel; the package at index 0 is dropped in preparation, so a bad name there would
  // go unnoticed. Preparation still succeeds, as the names are looked up when the functions are
  // run.
  packages[1].files[0].initFunction = "nope";
  packages[1].files[0].finalFunction = "gone";
  loadExtn(packages);
  ASSERT_TRUE(Extension_Prepare());
  for (bool init : {true, false}) {
    std::string error;
    try {
      init ? Extension_RunInitFunctions() : Extension_RunFinalFunctions();
    } catch (const VXARSException& e) {
      error = e.what();
    }
    // If nothing was thrown the text is still empty, so this check also catches a missing error.
    EXPECT_NE(error.find(init ? "Could not locate initialization function nope"
                              : "Could not locate finalization function gone"),
              std::string::npos)
        << error;
  }
}

TEST_F(Extensions, AFileNameLeavingTheGameFolderIsNotLoaded) {
  std::vector<ExtPackageDesc> packages = fixturePackages();
  const std::string dir(VX_EXT_FIXTURE_DIR);
  // Leaves the folder and comes back to the same library: for "/b/ext" it starts with "../ext/".
  // The file does exist, so the refusal comes from the form of the name. The second name tried is
  // a full path.
  const std::string up = "../" + dir.substr(dir.rfind('/') + 1) + "/" + kLibName;
  for (const std::string& name : {up, std::string(VX_EXT_FIXTURE)}) {
    packages[2].files[0].fileName = name;
    loadExtn(packages);
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extension_ExternalId(7), -1) << name;
    EXPECT_NE(log.find("Extension file " + name + " is outside the game folder: not loaded"), std::string::npos);
    RValue out = RValue_Undefined();
    RValue args[5] = {n(1), n(1), n(1), n(1), n(1)};
    // A function whose library was refused is still known by its id: the call reports true and
    // gives 0, unlike an unknown id, which reports false.
    EXPECT_TRUE(Extension_CallFunction(7, 5, args, &out));
    EXPECT_EQ(out.real, 0);
    // The refusal stays with that file; Reel's functions are bound as usual.
    EXPECT_GE(Extension_ExternalId(1), 0);
  }
}

}  // namespace

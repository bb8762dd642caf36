// The "3D.." family: gpu_ getters and setters over the render-state cache, the state as a ds map,
// the batch and texture flushes, the matrix built-ins with the script-side matrix stack, and the
// eight lights with the lighting switch.
#include "draw/gpu_builtins.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "script/builtins_debug.h"
#include "script/builtins_matrix.h"
#include "script/builtins_rows.h"
#include "world/game_header.h"

void MakeRealArrayResult(RValue& result, int32_t n, const double* values);

namespace {

#define BI(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

void real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

RenderStateCache& rs() {
  return g_RenderStates;
}

uint32_t state(int32_t id) {
  return RenderState_Get(rs(), id);
}

// Setters write to the cache, and the getters read the same cache, so a script reads back what it
// set without asking the device.
void set(int32_t id, uint32_t v) {
  RenderState_Set(rs(), id, v);
}

bool validStage(int32_t s) {
  return s >= 0 && s < kSamplerStages;
}

// Null for anything but an array. The pointer is borrowed from the value and must not outlive it.
const RefDynamicArrayOfRValue* arrayOf(const RValue& v) {
  return v.Kind() == VALUE_ARRAY ? v.arr : nullptr;
}

// An array without element storage reads as 0. The index is not checked here, so callers compare
// the length first.
double element(const RefDynamicArrayOfRValue* a, int32_t i) {
  return a->elements ? RValue_ToReal(&a->elements[i]) : 0.0;
}

// A matrix argument of exactly 16 elements; false when it is not one.
bool readMatrix(const RValue& v, float out[16]) {
  const RefDynamicArrayOfRValue* a = arrayOf(v);
  // The length is checked before anything is written, so out is untouched when this fails.
  if (!a || a->length != 16) return false;
  for (int32_t i = 0; i < 16; ++i) out[i] = float(element(a, i));
  return true;
}

void matrixResult(RValue& r, const float m[16]) {
  double d[16];
  for (int i = 0; i < 16; ++i) d[i] = m[i];
  MakeRealArrayResult(r, 16, d);
}

// The values of a one-array or n-argument call; false (with the message) when neither.
bool argsOrArray(int argc, const RValue* args, int n, bool atLeast, const char* countError, const char* arrayError,
                 double out[]) {
  // The count decides the form: n plain arguments or a single array. out holds usable values only
  // when true is returned, so callers must leave on false.
  if (argc == n) {
    for (int i = 0; i < n; ++i) out[i] = RValue_ArgReal(args, i);
    return true;
  }
  if (argc == 1) {
    const RefDynamicArrayOfRValue* a = arrayOf(args[0]);
    // With atLeast a longer array passes and its tail is ignored: gpu_set_blendmode_ext takes the
    // first two of three elements. The calls that need four values demand exactly four.
    if (!a || (atLeast ? a->length < n : a->length != n)) {
      Runtime_FatalError(arrayError);
      return false;
    }
    for (int i = 0; i < n; ++i) out[i] = element(a, i);
    return true;
  }
  Runtime_FatalError(countError);
  return false;
}

// ---- getters ----

bool noArgs(int argc, const char* message) {
  // Returns false after reporting, since the runtime error may come back here when errors are
  // suppressed; the caller then leaves its default as the result.
  if (argc == 0) return true;
  Runtime_FatalError(message);
  return false;
}

// The default is written before the count check, so a refused call still returns a defined value,
// and EXPR is only evaluated once the check has passed.
#define GETTER(NAME, MESSAGE, DEFAULT, EXPR) \
  BI(NAME) {                                 \
    (void)args;                              \
    real(result, DEFAULT);                   \
    if (!noArgs(argc, MESSAGE)) return;      \
    real(result, EXPR);                      \
  }

// The enable getters turn any nonzero state into 1, while the others in this group return the
// stored number unchanged.
GETTER(F_GetBlendEnable, "gpu_get_blendenable() - shouldn't take any arguments", 0, state(RS_ALPHABLENDENABLE) ? 1 : 0)
GETTER(F_GetZTestEnable, "gpu_get_ztestenable() - shouldn't take any arguments", 0, state(RS_ZENABLE) ? 1 : 0)
GETTER(F_GetZWriteEnable, "gpu_get_zwriteenable() - shouldn't take any arguments", 0, state(RS_ZWRITEENABLE) ? 1 : 0)
GETTER(F_GetAlphaTestEnable, "gpu_get_alphatestenable() - shouldn't take any arguments", 0,
       state(RS_ALPHATESTENABLE) ? 1 : 0)
GETTER(F_GetAlphaTestRef, "gpu_get_alphatestref() - shouldn't take any arguments", 0, state(RS_ALPHAREF))
GETTER(F_GetZFunc, "gpu_get_zfunc() - shouldn't take any arguments", 0, state(RS_ZFUNC))
GETTER(F_GetCullMode, "gpu_get_cullmode() - shouldn't take any arguments", 0, state(RS_CULLMODE))
GETTER(F_GetBlendSrc, "gpu_get_blendmode_src() - shouldn't take any arguments", 0, state(RS_SRCBLEND))
GETTER(F_GetBlendDest, "gpu_get_blendmode_dest() - shouldn't take any arguments", 0, state(RS_DESTBLEND))
GETTER(F_GetBlendSrcAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", 0, state(RS_SRCBLENDALPHA))
GETTER(F_GetBlendDestAlpha, "gpu_get_blendmode_destalpha() - shouldn't take any arguments", 0,
       state(RS_DESTBLENDALPHA))

int32_t blendPreset() {
  // The inverse of F_SetBlendMode: 5 and 6 read as 0, 5 and 2 as 1, 5 and 4 as 2, 1 and 4 as 3.
  // The presets and this list must be changed together.
  uint32_t s = state(RS_SRCBLEND), d = state(RS_DESTBLEND);
  // Only the factors are compared, not the separate-alpha switch.
  // gpu_set_blendmode_ext_sepalpha(5, 6, 5, 6) therefore still reads as preset 0, while 5, 6, 1, 1
  // reads as -1.
  if (state(RS_SRCBLENDALPHA) != s || state(RS_DESTBLENDALPHA) != d) return -1;
  if (s == 5 && d == 2) return 1;
  if (s == 5 && d == 4) return 2;
  if (s == 5 && d == 6) return 0;
  if (s == 1 && d == 4) return 3;
  return -1;
}
GETTER(F_GetBlendMode, "gpu_get_blendmode() - shouldn't take any arguments", -1, blendPreset())

#undef GETTER

void arrayResult(RValue& result, std::initializer_list<double> values) {
  MakeRealArrayResult(result, int32_t(values.size()), values.begin());
}

BI(F_GetBlendModeExt) {
  (void)args;
  // Stays as the result if arguments were passed; otherwise the array replaces it.
  real(result, -1);
  if (!noArgs(argc, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  arrayResult(result, {double(state(RS_SRCBLEND)), double(state(RS_DESTBLEND))});
}
BI(F_GetBlendModeExtSepAlpha) {
  (void)args;
  real(result, -1);
  if (!noArgs(argc, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  arrayResult(result, {double(state(RS_SRCBLEND)), double(state(RS_DESTBLEND)), double(state(RS_SRCBLENDALPHA)),
                       double(state(RS_DESTBLENDALPHA))});
}
BI(F_GetColourWriteEnable) {
  (void)args;
  real(result, 0);
  if (!noArgs(argc, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  uint32_t m = state(RS_COLORWRITEENABLE);
  // Element order follows the bits from the lowest up, as F_SetColourWriteEnable packs them: a
  // mask of 5 gives 1, 0, 1, 0.
  arrayResult(result, {double(m & 1), double((m >> 1) & 1), double((m >> 2) & 1), double((m >> 3) & 1)});
}
BI(F_GetFog) {
  (void)args;
  (void)argc;
  // The range is held as float bit patterns and must go through BitsFloat: 100.0 is stored as
  // 0x42C80000 and would otherwise read as 1120403456. The colour comes back with the top byte
  // gpu_set_fog adds, so a colour of 255 reads as 4278190335.
  arrayResult(result, {state(RS_FOGENABLE) ? 1.0 : 0.0, double(state(RS_FOGCOLOR)),
                       double(BitsFloat(state(RS_FOGSTART))), double(BitsFloat(state(RS_FOGEND)))});
}

// Sampler getters: stage 0 without an argument, else the stage given; a bad stage keeps the default.
enum class Read { Filter, Repeat, Int, Float };
// Shared body of the sampler getters. The plain form reads stage 0 only, whereas the plain setter
// writes every stage, so a change made to stage 1 by an _ext call does not show in the plain
// getter.
void samplerGetter(RValue& result, int argc, const RValue* args, bool ext, int32_t kind, Read how, double fallback,
                   const char* message) {
  real(result, fallback);
  if (argc != (ext ? 1 : 0)) {
    Runtime_FatalError(message);
    return;
  }
  int32_t stage = ext ? RValue_ArgInt32(args, 0) : 0;
  // A bad stage is no error here: the script just gets the fallback set above.
  if (!validStage(stage)) return;
  uint32_t v = RenderState_GetSampler(rs(), stage, kind);
  switch (how) {
    // Only the value 1 counts as filtering on; any other number that gpu_set_state stored reads as
    // 0.
    case Read::Filter: real(result, v == 1 ? 1 : 0); break;
    // The sense is inverted: address mode 0 means repeating, so a stored 0 is reported as 1.
    case Read::Repeat: real(result, v == 0 ? 1 : 0); break;
    case Read::Int: real(result, v); break;
    case Read::Float: real(result, BitsFloat(v)); break;
  }
}

#define SAMPLER_GETTER(NAME, EXT, KIND, HOW, FALLBACK, MESSAGE) \
  BI(NAME) { samplerGetter(result, argc, args, EXT, KIND, Read::HOW, FALLBACK, MESSAGE); }

// The magnification filter answers for both filters and the U address mode for both axes. The
// matching setters write each pair alike, but gpu_set_state can make them differ, and then only
// the first is reported.
SAMPLER_GETTER(F_GetTexFilter, false, SS_MAGFILTER, Filter, 0, "gpu_get_texfilter() - shouldn't take any arguments")
SAMPLER_GETTER(F_GetTexFilterExt, true, SS_MAGFILTER, Filter, 0,
               "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index")
SAMPLER_GETTER(F_GetTexRepeat, false, SS_ADDRESSU, Repeat, 0, "gpu_get_texrepeat() - shouldn't take any arguments")
SAMPLER_GETTER(F_GetTexRepeatExt, true, SS_ADDRESSU, Repeat, 0,
               "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index")
SAMPLER_GETTER(F_GetMipFilter, false, SS_MIPFILTER, Int, -1, "gpu_get_texmipfilter() - shouldn't take any arguments")
SAMPLER_GETTER(F_GetMipFilterExt, true, SS_MIPFILTER, Int, -1,
               "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTER(F_GetMipBias, false, SS_MIPBIAS, Float, -1, "gpu_get_texmipbias() - shouldn't take any parameters")
SAMPLER_GETTER(F_GetMipBiasExt, true, SS_MIPBIAS, Float, -1,
               "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTER(F_GetMinMip, false, SS_MINMIP, Float, -1, "gpu_get_texminmip() - shouldn't take any parameters")
SAMPLER_GETTER(F_GetMinMipExt, true, SS_MINMIP, Float, -1,
               "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTER(F_GetMaxMip, false, SS_MAXMIP, Float, -1, "gpu_get_texmaxmip() - shouldn't take any parameters")
SAMPLER_GETTER(F_GetMaxMipExt, true, SS_MAXMIP, Float, -1, "gpu_get_texmaxmip_ext() - should take stage index")
SAMPLER_GETTER(F_GetMaxAniso, false, SS_MAXANISO, Int, -1, "gpu_get_texmaxaniso() - shouldn't take any parameters")
SAMPLER_GETTER(F_GetMaxAnisoExt, true, SS_MAXANISO, Int, -1, "gpu_get_texmaxaniso_ext() - should take stage index")
SAMPLER_GETTER(F_GetMipEnable, false, SS_MIPENABLE, Int, -1, "gpu_get_texmipenable() - shouldn't take any parameters")
SAMPLER_GETTER(F_GetMipEnableExt, true, SS_MIPENABLE, Int, -1, "gpu_get_texmipenable_ext() - should take stage index")

#undef SAMPLER_GETTER

// ---- setters ----

bool oneArg(int argc, const char* message) {
  if (argc == 1) return true;
  Runtime_FatalError(message);
  return false;
}

// Stores the integer as given, with a negative one wrapping: -1 becomes 0xFFFFFFFF. The script
// gets -1 back even on success, since the result is not set again.
#define INT_SETTER(NAME, ID, MESSAGE)                      \
  BI(NAME) {                                               \
    real(result, -1);                                      \
    if (!oneArg(argc, MESSAGE)) return;                    \
    set(ID, uint32_t(RValue_ArgInt32(args, 0)));           \
  }
// Reduces the argument to 0 or 1 before storing it.
#define BOOL_SETTER(NAME, ID, MESSAGE)                     \
  BI(NAME) {                                               \
    real(result, -1);                                      \
    if (!oneArg(argc, MESSAGE)) return;                    \
    set(ID, RValue_ArgBool(args, 0) ? 1 : 0);              \
  }

// The blend and depth-test enables keep the raw integer, unlike the two boolean enables after
// them. A 5 set here reads back as 1 from its own getter but as 5 in the map from gpu_get_state.
INT_SETTER(F_SetBlendEnable, RS_ALPHABLENDENABLE,
           "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)")
INT_SETTER(F_SetZTestEnable, RS_ZENABLE,
           "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)")
BOOL_SETTER(F_SetZWriteEnable, RS_ZWRITEENABLE,
            "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)")
BOOL_SETTER(F_SetAlphaTestEnable, RS_ALPHATESTENABLE,
            "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)")
INT_SETTER(F_SetAlphaTestRef, RS_ALPHAREF,
           "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)")
INT_SETTER(F_SetZFunc, RS_ZFUNC, "gpu_set_zfunc() - should be passed a single parameter")
INT_SETTER(F_SetCullMode, RS_CULLMODE, "gpu_set_cullmode() - should be passed a single parameter")

#undef INT_SETTER
#undef BOOL_SETTER

void blendFactors(uint32_t s, uint32_t d, uint32_t sa, uint32_t da, uint32_t separate) {
  set(RS_SRCBLEND, s);
  set(RS_DESTBLEND, d);
  set(RS_SRCBLENDALPHA, sa);
  set(RS_DESTBLENDALPHA, da);
  set(RS_SEPARATEALPHABLENDENABLE, separate);
}

// Sets the alpha factors to match the colour factors and turns separate alpha off, which lets
// blendPreset recognise the result. An unknown mode falls to the default and behaves as mode 0.
BI(F_SetBlendMode) {
  real(result, -1);
  if (!oneArg(argc, "gpu_set_blendmode() - should be passed a single parameter")) return;
  switch (RValue_ArgInt32(args, 0)) {
    case 1: blendFactors(5, 2, 5, 2, 0); break;
    case 2: blendFactors(5, 4, 5, 4, 0); break;
    case 3: blendFactors(1, 4, 1, 4, 0); break;
    default: blendFactors(5, 6, 5, 6, 0); break;
  }
}
BI(F_SetBlendModeExt) {
  real(result, -1);
  double v[2];
  if (!argsOrArray(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                   "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
    return;
  // The colour factors are repeated for alpha and the separate switch is cleared, undoing an
  // earlier _sepalpha call. Going through int32_t lets a negative number wrap, because converting
  // a negative double straight to unsigned is undefined.
  blendFactors(uint32_t(int32_t(v[0])), uint32_t(int32_t(v[1])), uint32_t(int32_t(v[0])), uint32_t(int32_t(v[1])), 0);
}
BI(F_SetBlendModeExtSepAlpha) {
  real(result, -1);
  double v[4];
  if (!argsOrArray(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                   "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
    return;
  // The order is source, destination, source alpha, destination alpha, the same as
  // F_GetBlendModeExtSepAlpha returns. The last argument turns the separate alpha factors on.
  blendFactors(uint32_t(int32_t(v[0])), uint32_t(int32_t(v[1])), uint32_t(int32_t(v[2])), uint32_t(int32_t(v[3])), 1);
}
BI(F_SetColourWriteEnable) {
  real(result, -1);
  // The first value becomes bit 0 and the fourth bit 3, any nonzero value counting as on: 1, 1, 1,
  // 0 gives a mask of 7.
  double v[4];
  if (!argsOrArray(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                   "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
    return;
  set(RS_COLORWRITEENABLE, (v[3] != 0 ? 8u : 0u) | (v[2] != 0 ? 4u : 0u) | (v[1] != 0 ? 2u : 0u) | (v[0] != 0 ? 1u : 0u));
}
BI(F_SetFog) {
  real(result, -1);
  double v[4];
  if (!argsOrArray(argc, args, 4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                   "gpu_set_fog() - invalid array (must be 4 values)", v))
    return;
  uint32_t on = uint32_t(int32_t(v[0]));
  set(RS_FOGENABLE, on);
  // Switching fog off leaves the stored colour and range alone, so gpu_get_fog still reports the
  // last ones and the values passed with the 0 are ignored. When it is on, only the low 24 bits of
  // the colour are kept and the top byte is forced to 0xFF.
  if (on == 0) return;
  set(RS_FOGCOLOR, (uint32_t(int64_t(v[1])) & 0xFFFFFF) | 0xFF000000u);
  set(RS_FOGSTART, FloatBits(float(v[2])));
  set(RS_FOGEND, FloatBits(float(v[3])));
}

// Sampler setters: every stage, or one stage (a bad stage changes nothing).
void samplerSet(int32_t stage, int32_t kind, uint32_t v) {
  // A negative stage selects every stage, whichever call it came from. One at or past
  // kSamplerStages is ignored without an error.
  if (stage < 0) {
    for (int32_t s = 0; s < kSamplerStages; ++s) RenderState_SetSampler(rs(), s, kind, v);
  } else if (validStage(stage)) {
    RenderState_SetSampler(rs(), stage, kind, v);
  }
}

enum class Write { Filter, Repeat, Int, Float, Aniso };
// Shared body of the sampler setters. The filter and repeat kinds ignore the kind argument and
// write their own pair of states.
void samplerSetter(RValue& result, int argc, const RValue* args, bool ext, int32_t kind, Write how,
                   const char* message) {
  real(result, -1);
  if (argc != (ext ? 2 : 1)) {
    Runtime_FatalError(message);
    return;
  }
  // The plain form has no stage argument and passes -1, which samplerSet takes as all stages.
  int32_t stage = ext ? RValue_ArgInt32(args, 0) : -1;
  // Position of the value: argument 0 in the plain form, argument 1 after the stage in the _ext
  // form.
  int vi = ext ? 1 : 0;
  switch (how) {
    case Write::Filter: {
      // Magnification and minification are switched together; the mip filter has its own setter.
      uint32_t on = RValue_ArgBool(args, vi) ? 1 : 0;
      samplerSet(stage, SS_MAGFILTER, on);
      samplerSet(stage, SS_MINFILTER, on);
      break;
    }
    case Write::Repeat: {
      // True stores 0 and false 1, matching the inverted reading in Read::Repeat. Both axes get
      // the same mode.
      uint32_t mode = RValue_ArgBool(args, vi) ? 0 : 1;
      samplerSet(stage, SS_ADDRESSU, mode);
      samplerSet(stage, SS_ADDRESSV, mode);
      break;
    }
    case Write::Int: samplerSet(stage, kind, uint32_t(RValue_ArgInt32(args, vi))); break;
    // Floats are kept as their bit pattern in the 32-bit state, so 0.5 is stored as 0x3F000000.
    // The getter has to use Read::Float for the same kind.
    case Write::Float: samplerSet(stage, kind, FloatBits(RValue_ArgFloat(args, vi))); break;
    case Write::Aniso: {
      int32_t v = RValue_ArgInt32(args, vi);
      // 1 and 16 pass, 0 and 17 do not. A refused value is only logged to the console and changes
      // nothing; the script is not stopped.
      if (v < 1 || v > 16) {
        DebugConsole->WriteFormatted("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return;
      }
      samplerSet(stage, kind, uint32_t(v));
      break;
    }
  }
}

#define SAMPLER_SETTER(NAME, EXT, KIND, HOW, MESSAGE) \
  BI(NAME) { samplerSetter(result, argc, args, EXT, KIND, Write::HOW, MESSAGE); }

SAMPLER_SETTER(F_SetTexFilter, false, SS_MAGFILTER, Filter, "gpu_set_texfilter() - should be passed a single parameter")
SAMPLER_SETTER(F_SetTexFilterExt, true, SS_MAGFILTER, Filter,
               "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)")
SAMPLER_SETTER(F_SetTexRepeat, false, SS_ADDRESSU, Repeat, "gpu_set_texrepeat() - should be passed a single parameter")
SAMPLER_SETTER(F_SetTexRepeatExt, true, SS_ADDRESSU, Repeat,
               "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)")
SAMPLER_SETTER(F_SetMipFilter, false, SS_MIPFILTER, Int, "gpu_set_texmipfilter() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMipFilterExt, true, SS_MIPFILTER, Int,
               "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)")
SAMPLER_SETTER(F_SetMipBias, false, SS_MIPBIAS, Float, "gpu_set_texmipbias() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMipBiasExt, true, SS_MIPBIAS, Float,
               "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)")
SAMPLER_SETTER(F_SetMinMip, false, SS_MINMIP, Float, "gpu_set_texminmip() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMinMipExt, true, SS_MINMIP, Float,
               "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)")
SAMPLER_SETTER(F_SetMaxMip, false, SS_MAXMIP, Float, "gpu_set_texmaxmip() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMaxMipExt, true, SS_MAXMIP, Float,
               "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)")
SAMPLER_SETTER(F_SetMaxAniso, false, SS_MAXANISO, Aniso, "gpu_set_texmaxaniso() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMaxAnisoExt, true, SS_MAXANISO, Aniso,
               "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)")
SAMPLER_SETTER(F_SetMipEnable, false, SS_MIPENABLE, Int, "gpu_set_texmipenable() - should be passed a single parameter")
SAMPLER_SETTER(F_SetMipEnableExt, true, SS_MIPENABLE, Int,
               "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)")

#undef SAMPLER_SETTER

// ---- the whole state ----

struct Key {
  // The ds map key. For a sampler state it is only the prefix, with the stage number appended.
  const char* name;
  int32_t id;
  // True when the state word holds a float's bit pattern. A wrong flag would put the raw bits into
  // the map as a huge whole number.
  bool isFloat;
};
// Shared by F_GetState and F_SetState, so a state added here is both saved and restored. Renaming
// a key would make maps built with the old name lose that state silently, because unknown keys are
// skipped.
const Key kRenderKeys[] = {
    {"blendenable", RS_ALPHABLENDENABLE, false},  {"ztestenable", RS_ZENABLE, false},
    {"zfunc", RS_ZFUNC, false},                   {"zwriteenable", RS_ZWRITEENABLE, false},
    {"fogenable", RS_FOGENABLE, false},           {"fogcolor", RS_FOGCOLOR, false},
    {"fogstart", RS_FOGSTART, true},              {"fogend", RS_FOGEND, true},
    {"cullmode", RS_CULLMODE, false},             {"srcblend", RS_SRCBLEND, false},
    {"destblend", RS_DESTBLEND, false},           {"srcblendalpha", RS_SRCBLENDALPHA, false},
    {"destblendalpha", RS_DESTBLENDALPHA, false}, {"sepalphaenable", RS_SEPARATEALPHABLENDENABLE, false},
    {"colorwriteenable", RS_COLORWRITEENABLE, false}, {"alphatestenable", RS_ALPHATESTENABLE, false},
    {"alphatestref", RS_ALPHAREF, false},         {"alphatestfunc", RS_ALPHAFUNC, false},
};
// No name here is the start of another, and F_SetState relies on that when it stops at the first
// prefix that matches.
const Key kSamplerKeys[] = {
    {"magfilter", SS_MAGFILTER, false}, {"minfilter", SS_MINFILTER, false}, {"mipfilter", SS_MIPFILTER, false},
    {"addressu", SS_ADDRESSU, false},   {"addressv", SS_ADDRESSV, false},   {"mipmip", SS_MINMIP, true},
    {"maxmip", SS_MAXMIP, true},        {"mipbias", SS_MIPBIAS, true},      {"maxaniso", SS_MAXANISO, false},
    {"mipenable", SS_MIPENABLE, false},
};

// A double holds every 32-bit integer and every float exactly, so nothing is lost on the way into
// the map.
double stored(uint32_t v, bool isFloat) {
  return isFloat ? double(BitsFloat(v)) : double(v);
}

// The reverse of stored. Going through int64_t keeps values above the signed 32-bit range, such as
// the fog colour 0xFF0000FF, which a cast to int32_t could not hold.
uint32_t toState(const RValue* value, bool isFloat) {
  double d = RValue_ToReal(value);
  return isFloat ? FloatBits(float(d)) : uint32_t(int64_t(d));
}

BI(F_GetState) {
  (void)args;
  (void)argc;
  DsLock lock;
  // Each call makes a new map and returns its index. Nothing here frees it, so that is left to the
  // script.
  int32_t map = DSMap_New();
  for (const Key& k : kRenderKeys) DSMap_InsertReal(map, k.name, stored(state(k.id), k.isFloat));
  char name[256];
  for (const Key& k : kSamplerKeys)
    for (int32_t s = 0; s < kSamplerStages; ++s) {
      // Builds names such as magfilter0 and magfilter1, one key per sampler state and stage.
      std::snprintf(name, sizeof name, "%s%d", k.name, s);
      DSMap_InsertReal(map, name, stored(RenderState_GetSampler(rs(), s, k.id), k.isFloat));
    }
  real(result, map);
}

// Applies whatever the map contains, in the map's own order. Missing keys leave their state as it
// was, so a script may pass a partial map.
BI(F_SetState) {
  real(result, -1);
  if (argc != 1) {
    Runtime_FatalError("gpu_set_state() - wrong number of arguments - should take ds_map");
    return;
  }
  // Taken before the lookup, so that it covers both the map pointer and the whole walk over its
  // nodes.
  DsLock lock;
  CDS_HashMap* map = DSMap_FromIndex(RValue_ArgInt32(args, 0));
  if (!map) {
    Runtime_FatalError("gpu_set_state() - ds_map index is invalid");
    return;
  }
  for (DSMapNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DSMapElement* e = n->element;
    // Keys that are not strings cannot name a state and are passed over without an error.
    if (e->key.Kind() != VALUE_STRING) continue;
    const char* key = RValue_StringText(&e->key);
    if (!key) continue;
    bool done = false;
    for (const Key& k : kRenderKeys)
      if (std::strcmp(key, k.name) == 0) {
        set(k.id, toState(&e->value, k.isFloat));
        done = true;
        break;
      }
    // A render key has been applied, so the sampler names need not be tried.
    if (done) continue;
    for (const Key& k : kSamplerKeys) {
      size_t len = std::strlen(k.name);
      if (std::strncmp(key, k.name, len) != 0) continue;
      // The rest of the key is the stage: maxmip3 leaves 3. With no digits strtol gives 0, so a
      // bare maxmip sets stage 0, and a number outside the stages is ignored.
      long stage = std::strtol(key + len, nullptr, 10);
      if (stage >= 0 && stage < kSamplerStages) RenderState_SetSampler(rs(), int32_t(stage), k.id, toState(&e->value, k.isFloat));
      break;
    }
  }
}

BI(F_PushState) {
  (void)result;
  (void)argc;
  (void)args;
  RenderState_PushStack(rs());
}
BI(F_PopState) {
  (void)result;
  (void)argc;
  (void)args;
  RenderState_PopStack(rs());
}
BI(F_DrawFlush) {
  (void)argc;
  (void)args;
  real(result, 0);
  VertexBatch_Flush();
}
BI(F_DrawTextureFlush) {
  (void)argc;
  (void)args;
  real(result, 0);
  // Comes before the texture flush because vertices still waiting in the batch may need textures
  // that TextureTable_FlushAll drops.
  VertexBatch_Flush();
  TextureTable_FlushAll(false);
  Debug_LogEvent(4, "Flushed all textures");
}

// ---- matrices ----

void buildTransform(float m[16], float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                    float sz) {
  // Takes radians. For the row-vector form used by F_MatrixTransformVertex, the product turns
  // about y first, then x, then z.
  float sa = std::sin(ax), ca = std::cos(ax), sb = std::sin(ay), cb = std::cos(ay), sc = std::sin(az),
        cc = std::cos(az);
  // Each scale multiplies a whole output axis (sx is in elements 0, 4 and 8), so scaling happens
  // after the rotation and before the move.
  m[0] = (cc * cb - sc * sa * sb) * sx;
  m[1] = (sc * cb + cc * sa * sb) * sy;
  m[2] = -(sb * ca) * sz;
  m[3] = 0;
  m[4] = -(sc * ca) * sx;
  m[5] = cc * ca * sy;
  m[6] = sa * sz;
  m[7] = 0;
  m[8] = (sc * sa * cb + cc * sb) * sx;
  m[9] = (sc * sb - cc * sa * cb) * sy;
  m[10] = cb * ca * sz;
  m[11] = 0;
  // The move sits in elements 12 to 14 and is not scaled.
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1;
}

BI(F_MatrixGet) {
  (void)argc;
  int32_t kind = RValue_ArgInt32(args, 0);
  // Checked before the lookup, as kinds 0 to 2 are the only ones accepted; F_MatrixSet applies the
  // same range.
  if (kind < 0 || kind > 2) {
    Runtime_FatalError("Illegal matrix type");
    return;
  }
  float m[16];
  Gfx_GetMatrix(kind, m);
  matrixResult(result, m);
}
BI(F_MatrixSet) {
  (void)result;
  (void)argc;
  int32_t kind = RValue_ArgInt32(args, 0);
  if (kind < 0 || kind > 2) {
    Runtime_FatalError("Illegal matrix type");
    return;
  }
  float m[16];
  // The array is read into a local first, so an invalid one leaves the current matrix unchanged.
  if (!readMatrix(args[1], m)) {
    Runtime_FatalError("Illegal matrix");
    return;
  }
  Gfx_SetMatrix(kind, m);
  if (kind == 2) Gfx_MarkViewDirty();
}
BI(F_MatrixBuildIdentity) {
  (void)argc;
  (void)args;
  float m[16];
  Matrix_Identity(m);
  matrixResult(result, m);
}
BI(F_MatrixBuild) {
  if (argc != 9) {
    Runtime_FatalError("Illegal argument count or type");
    return;
  }
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = RValue_ArgFloat(args, i);
  float m[16];
  // Script angles are degrees and are negated here: a z angle of 90 arrives as about -1.5708. With
  // unit scale and no move, the point (1, 0, 0) then lands on (0, -1, 0); with a y scale of 3 it
  // lands on (0, -3, 0).
  buildTransform(m, v[0], v[1], v[2], -v[3] * kDegToRad, -v[4] * kDegToRad, -v[5] * kDegToRad, v[6], v[7], v[8]);
  matrixResult(result, m);
}
BI(F_MatrixBuildLookAt) {
  (void)argc;
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = RValue_ArgFloat(args, i);
  float m[16];
  // The nine arguments are three vectors of three, passed as pointers to elements 0, 3 and 6.
  Matrix_LookAt(m, f, f + 3, f + 6);
  matrixResult(result, m);
}
BI(F_MatrixOrtho) {
  (void)argc;
  float m[16];
  Matrix_Ortho(m, RValue_ArgFloat(args, 0), RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3));
  matrixResult(result, m);
}
BI(F_MatrixPerspective) {
  (void)argc;
  float w = RValue_ArgFloat(args, 0), h = RValue_ArgFloat(args, 1);
  // A perspective projection divides by the width and the height, so zero is refused before the
  // matrix is built.
  if (w == 0 || h == 0) {
    Runtime_FatalError("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  float m[16];
  Matrix_Perspective(m, w, h, RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3));
  matrixResult(result, m);
}
BI(F_MatrixPerspectiveFov) {
  (void)argc;
  float fov = RValue_ArgFloat(args, 0), aspect = RValue_ArgFloat(args, 1);
  if (fov == 0 || aspect == 0) {
    Runtime_FatalError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  float m[16];
  // Only the field of view is an angle and is converted from degrees; the aspect and the two depth
  // arguments pass through unchanged.
  Matrix_PerspectiveFov(m, fov * kDegToRad, aspect, RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3));
  matrixResult(result, m);
}
BI(F_MatrixMultiply) {
  if (argc != 2) {
    Runtime_FatalError("Illegal argument count expected 2 got %d", argc);
    return;
  }
  // Tested apart from readMatrix so that a value of the wrong type and an array of the wrong
  // length get different messages.
  if (!arrayOf(args[0]) || !arrayOf(args[1])) {
    Runtime_FatalError("Illegal argument type expected array");
    return;
  }
  float a[16], b[16], m[16];
  if (!readMatrix(args[0], a) || !readMatrix(args[1], b)) {
    Runtime_FatalError("Illegal matrix expected array with 16 elements");
    return;
  }
  Matrix_Multiply(m, a, b);
  matrixResult(result, m);
}
BI(F_MatrixTransformVertex) {
  (void)argc;
  const RefDynamicArrayOfRValue* a = arrayOf(args[0]);
  if (!a) {
    Runtime_FatalError("Illegal argument type");
    return;
  }
  float m[16];
  // A shorter array would be read past its end: refused like any matrix that is not one.
  if (!readMatrix(args[0], m)) {
    Runtime_FatalError("Illegal matrix expected array with 16 elements");
    return;
  }
  float x = RValue_ArgFloat(args, 1), y = RValue_ArgFloat(args, 2), z = RValue_ArgFloat(args, 3);
  // The point is treated as a row vector with a fourth component of 1, which adds elements 12 to
  // 14. With the identity and element 12 set to 10, (1, 2, 3) becomes (11, 2, 3). The fourth
  // output is not computed, so there is no perspective divide.
  double out[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                   x * m[2] + y * m[6] + z * m[10] + m[14]};
  MakeRealArrayResult(result, 3, out);
}

// Entry 0 is the base, which leaves room for 50 pushes.
constexpr int32_t kStackSize = 51;
// Starts as zeros, which is not a usable matrix; clearStack has to put the identity in entry 0
// first, and Gpu_RegisterBuiltins calls it for that.
float g_stack[kStackSize][16];
// Index of the current matrix, not a count: 0 is the base and 50 the highest value.
int32_t g_top = 0;

void clearStack() {
  g_top = 0;
  Matrix_Identity(g_stack[0]);
}

BI(F_StackPush) {
  (void)result;
  // The new matrix goes to g_top + 1, so at 50 there is no entry left to write.
  if (g_top >= kStackSize - 1) {
    Runtime_FatalError("matrix_stack_push() - stack is full");
    return;
  }
  // Without an argument the current matrix is duplicated, so a script can change the copy and get
  // the old one back by popping.
  if (argc == 0) {
    std::memcpy(g_stack[g_top + 1], g_stack[g_top], sizeof g_stack[0]);
    ++g_top;
    return;
  }
  if (!arrayOf(args[0])) {
    Runtime_FatalError("matrix_stack_push() - argument must be matrix");
    return;
  }
  float m[16];
  // Validated before the stack is written, so a refused push leaves both the entries and g_top as
  // they were.
  if (!readMatrix(args[0], m)) {
    Runtime_FatalError("matrix_stack_push() - matrix not valid");
    return;
  }
  // The given matrix is combined with the current top, so nested pushes accumulate. The old top
  // stays beneath, and a pop restores it exactly without inverting anything.
  Matrix_Multiply(g_stack[g_top + 1], m, g_stack[g_top]);
  ++g_top;
}
BI(F_StackPop) {
  (void)result;
  (void)argc;
  (void)args;
  // Popping at the base is no error: g_top reaches -1, and clearStack brings it back to 0 with the
  // identity. A pop from 1 to 0 keeps whatever matrix the base holds.
  if (--g_top < 0) clearStack();
}
BI(F_StackSet) {
  (void)result;
  if (argc != 1 || !arrayOf(args[0])) {
    Runtime_FatalError("matrix_stack_set() - expects matrix");
    return;
  }
  float m[16];
  if (!readMatrix(args[0], m)) {
    Runtime_FatalError("matrix_stack_set() - Illegal matrix");
    return;
  }
  // Replaces the top outright, without combining it with the entry beneath. With nothing pushed it
  // replaces the base itself.
  std::memcpy(g_stack[g_top], m, sizeof m);
}
BI(F_StackClear) {
  (void)result;
  (void)argc;
  (void)args;
  clearStack();
}
BI(F_StackTop) {
  (void)argc;
  (void)args;
  matrixResult(result, g_stack[g_top]);
}
BI(F_StackIsEmpty) {
  (void)argc;
  (void)args;
  // Empty means that nothing is pushed; the base may still hold a matrix other than the identity
  // after matrix_stack_set.
  real(result, g_top == 0 ? 1 : 0);
}

// ---- lights ----

struct LightRecord {
  // kind is 0 for a directional light and 1 for a point light. Both are kept as floats though they
  // only take whole values here.
  float enabled = 0, kind = 0;
  // Only the vector that belongs to kind is in use; defining a light clears the other one.
  float direction[4] = {}, position[4] = {};
  float colour[4] = {};
};
// The copy that draw_light_get reads. The built-ins below write it and pass the same change to the
// Light_ functions, so both steps must stay together.
LightRecord g_lights[8];
uint32_t g_ambient = 0xFFFFFFFF;
bool g_lighting = false;

// Reports the error itself, so callers only have to leave on false before they index g_lights.
bool lightIndex(int32_t i) {
  if (i >= 0 && i < 8) return true;
  Runtime_FatalError("Light index out of range - must be between 0 and 7 (inclusive)");
  return false;
}

void storeColour(LightRecord& l, uint32_t c) {
  // The low byte goes to element 0, scaled to the range 0 to 1: 0xFF0000FF becomes 1, 0, 0, 1.
  for (int i = 0; i < 4; ++i) l.colour[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}

BI(F_LightDefineDirection) {
  (void)result;
  (void)argc;
  int32_t i = RValue_ArgInt32(args, 0);
  if (!lightIndex(i)) return;
  float x = RValue_ArgFloat(args, 1), y = RValue_ArgFloat(args, 2), z = RValue_ArgFloat(args, 3);
  float len = std::sqrt(x * x + y * y + z * z);
  // A zero direction stays zero rather than dividing into NaN.
  if (len > 0) x /= len, y /= len, z /= len;
  // The top byte is forced to 0xFF, so whatever the script had in those bits is dropped.
  uint32_t c = uint32_t(RValue_ArgInt32(args, 4)) | 0xFF000000u;
  LightRecord& l = g_lights[i];
  l.kind = 0;
  // The record keeps the reversed unit vector, while Light_DefineDirection gets the forward one. A
  // direction of (0, 0, 2) is normalised to (0, 0, 1), stored as (0, 0, -1, 1), and returned that
  // way by draw_light_get.
  const float d[4] = {-x, -y, -z, 1};
  std::memcpy(l.direction, d, sizeof d);
  std::memset(l.position, 0, sizeof l.position);
  storeColour(l, c);
  Light_DefineDirection(i, x, y, z, c);
}
BI(F_LightDefinePoint) {
  (void)result;
  (void)argc;
  int32_t i = RValue_ArgInt32(args, 0);
  if (!lightIndex(i)) return;
  // The position and a fourth number travel together, so draw_light_get hands all four back in the
  // order they were given.
  float p[4] = {RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3), RValue_ArgFloat(args, 4)};
  uint32_t c = uint32_t(RValue_ArgInt32(args, 5)) | 0xFF000000u;
  LightRecord& l = g_lights[i];
  // Redefining a light replaces its kind, vectors and colour but leaves enabled alone, so a lit
  // light stays lit.
  l.kind = 1;
  std::memcpy(l.position, p, sizeof p);
  std::memset(l.direction, 0, sizeof l.direction);
  storeColour(l, c);
  Light_DefinePoint(i, p[0], p[1], p[2], p[3], c);
}
BI(F_LightEnable) {
  (void)result;
  (void)argc;
  int32_t i = RValue_ArgInt32(args, 0);
  if (!lightIndex(i)) return;
  bool on = RValue_ArgBool(args, 1);
  // Independent of the definition: a light can be enabled before it is defined, and both orders
  // give the same record.
  g_lights[i].enabled = on ? 1.0f : 0.0f;
  Light_Enable(i, on);
}
BI(F_LightDefineAmbient) {
  (void)result;
  (void)argc;
  // Stored as given, without the forced top byte the light colours get. Being unsigned, a -1 reads
  // back as 4294967295, which is also the starting value.
  g_ambient = uint32_t(RValue_ArgInt32(args, 0));
  Light_SetAmbient(g_ambient);
}
BI(F_LightGetAmbient) {
  (void)argc;
  (void)args;
  real(result, double(g_ambient));
}
BI(F_LightGet) {
  if (argc != 1) {
    Runtime_FatalError("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  int32_t i = RValue_ArgInt32(args, 0);
  // Checked here and not through lightIndex so that the message names this call.
  if (i < 0 || i >= 8) {
    Runtime_FatalError("draw_light_get() - light index out of range");
    return;
  }
  const LightRecord& l = g_lights[i];
  // Chooses the vector that the light's kind fills; the other holds zeros after a definition.
  const float* v = l.kind == 1 ? l.position : l.direction;
  uint32_t c = 0;
  // Packs the colour in the byte order storeColour used, cutting each product to a whole number:
  // 1, 0, 0, 1 gives 0xFF0000FF, or 4278190335.
  for (int k = 0; k < 4; ++k) c |= (uint32_t(l.colour[k] * 255.0f) & 0xFF) << (8 * k);
  // The order scripts rely on: enabled, kind, the four vector elements, then the packed colour.
  double out[7] = {l.enabled, l.kind, v[0], v[1], v[2], v[3], double(c)};
  MakeRealArrayResult(result, 7, out);
}
BI(F_SetLighting) {
  (void)result;
  (void)argc;
  // Remembered here because draw_get_lighting answers from this flag and not from the render
  // state.
  g_lighting = RValue_ArgBool(args, 0);
  RenderState_SetLighting(g_lighting);
}
BI(F_GetLighting) {
  (void)argc;
  (void)args;
  real(result, g_lighting ? 1 : 0);
}

#undef BI

struct Row {
  const char* name;
  BuiltinFunction fn;
  // -1 marks the functions that accept either separate values or one array; they check the count
  // themselves in argsOrArray.
  int32_t argc;
  // Such a row is left out unless the game header says the game is layered.
  bool layersOnly;
};
// Several names share one function: both spellings of colour, and texfilter beside tex_filter. A
// change to such a function reaches every name it is listed under.
const Row kRows[] = {
    {"matrix_get", F_MatrixGet, 1, false},
    {"matrix_set", F_MatrixSet, 2, false},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0, false},
    {"matrix_build", F_MatrixBuild, 9, false},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9, false},
    {"matrix_build_projection_ortho", F_MatrixOrtho, 4, false},
    {"matrix_build_projection_perspective", F_MatrixPerspective, 4, false},
    {"matrix_build_projection_perspective_fov", F_MatrixPerspectiveFov, 4, false},
    {"matrix_multiply", F_MatrixMultiply, 2, false},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4, false},
    {"draw_texture_flush", F_DrawTextureFlush, 0, false},
    {"draw_flush", F_DrawFlush, 0, false},
    {"matrix_stack_push", F_StackPush, 0, true},
    {"matrix_stack_pop", F_StackPop, 0, true},
    {"matrix_stack_set", F_StackSet, 1, true},
    {"matrix_stack_clear", F_StackClear, 0, true},
    {"matrix_stack_top", F_StackTop, 0, true},
    {"matrix_stack_is_empty", F_StackIsEmpty, 0, true},
    {"gpu_set_blendenable", F_SetBlendEnable, 1, false},
    {"gpu_set_ztestenable", F_SetZTestEnable, 1, false},
    {"gpu_set_zfunc", F_SetZFunc, 1, false},
    {"gpu_set_zwriteenable", F_SetZWriteEnable, 1, false},
    {"gpu_set_fog", F_SetFog, -1, false},
    {"gpu_set_cullmode", F_SetCullMode, 1, false},
    {"gpu_set_blendmode", F_SetBlendMode, 1, false},
    {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1, false},
    {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, false},
    {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, false},
    {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1, false},
    {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1, false},
    {"gpu_set_alphatestref", F_SetAlphaTestRef, 1, false},
    {"gpu_set_texfilter", F_SetTexFilter, 1, false},
    {"gpu_set_texfilter_ext", F_SetTexFilterExt, 2, false},
    {"gpu_set_texrepeat", F_SetTexRepeat, 1, false},
    {"gpu_set_texrepeat_ext", F_SetTexRepeatExt, 2, false},
    {"gpu_set_tex_filter", F_SetTexFilter, 1, false},
    {"gpu_set_tex_filter_ext", F_SetTexFilterExt, 2, false},
    {"gpu_set_tex_repeat", F_SetTexRepeat, 1, false},
    {"gpu_set_tex_repeat_ext", F_SetTexRepeatExt, 2, false},
    {"gpu_set_tex_mip_filter", F_SetMipFilter, 1, false},
    {"gpu_set_tex_mip_filter_ext", F_SetMipFilterExt, 2, false},
    {"gpu_set_tex_mip_bias", F_SetMipBias, 1, false},
    {"gpu_set_tex_mip_bias_ext", F_SetMipBiasExt, 2, false},
    {"gpu_set_tex_min_mip", F_SetMinMip, 1, false},
    {"gpu_set_tex_min_mip_ext", F_SetMinMipExt, 2, false},
    {"gpu_set_tex_max_mip", F_SetMaxMip, 1, false},
    {"gpu_set_tex_max_mip_ext", F_SetMaxMipExt, 2, false},
    {"gpu_set_tex_max_aniso", F_SetMaxAniso, 1, false},
    {"gpu_set_tex_max_aniso_ext", F_SetMaxAnisoExt, 2, false},
    {"gpu_set_tex_mip_enable", F_SetMipEnable, 1, false},
    {"gpu_set_tex_mip_enable_ext", F_SetMipEnableExt, 2, false},
    {"gpu_get_blendenable", F_GetBlendEnable, 0, false},
    {"gpu_get_ztestenable", F_GetZTestEnable, 0, false},
    {"gpu_get_zfunc", F_GetZFunc, 0, false},
    {"gpu_get_zwriteenable", F_GetZWriteEnable, 0, false},
    {"gpu_get_fog", F_GetFog, 0, false},
    {"gpu_get_cullmode", F_GetCullMode, 0, false},
    {"gpu_get_blendmode", F_GetBlendMode, 0, false},
    {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0, false},
    {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, false},
    {"gpu_get_blendmode_src", F_GetBlendSrc, 0, false},
    {"gpu_get_blendmode_dest", F_GetBlendDest, 0, false},
    {"gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0, false},
    {"gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0, false},
    {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, false},
    {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0, false},
    {"gpu_get_alphatestenable", F_GetAlphaTestEnable, 0, false},
    {"gpu_get_alphatestref", F_GetAlphaTestRef, 0, false},
    {"gpu_get_texfilter", F_GetTexFilter, 0, false},
    {"gpu_get_texfilter_ext", F_GetTexFilterExt, 1, false},
    {"gpu_get_texrepeat", F_GetTexRepeat, 0, false},
    {"gpu_get_texrepeat_ext", F_GetTexRepeatExt, 1, false},
    {"gpu_get_tex_filter", F_GetTexFilter, 0, false},
    {"gpu_get_tex_filter_ext", F_GetTexFilterExt, 1, false},
    {"gpu_get_tex_repeat", F_GetTexRepeat, 0, false},
    {"gpu_get_tex_repeat_ext", F_GetTexRepeatExt, 1, false},
    {"gpu_get_tex_mip_filter", F_GetMipFilter, 0, false},
    {"gpu_get_tex_mip_filter_ext", F_GetMipFilterExt, 1, false},
    {"gpu_get_tex_mip_bias", F_GetMipBias, 0, false},
    {"gpu_get_tex_mip_bias_ext", F_GetMipBiasExt, 1, false},
    {"gpu_get_tex_min_mip", F_GetMinMip, 0, false},
    {"gpu_get_tex_min_mip_ext", F_GetMinMipExt, 1, false},
    {"gpu_get_tex_max_mip", F_GetMaxMip, 0, false},
    {"gpu_get_tex_max_mip_ext", F_GetMaxMipExt, 1, false},
    {"gpu_get_tex_max_aniso", F_GetMaxAniso, 0, false},
    {"gpu_get_tex_max_aniso_ext", F_GetMaxAnisoExt, 1, false},
    {"gpu_get_tex_mip_enable", F_GetMipEnable, 0, false},
    {"gpu_get_tex_mip_enable_ext", F_GetMipEnableExt, 1, false},
    {"gpu_push_state", F_PushState, 0, false},
    {"gpu_pop_state", F_PopState, 0, false},
    {"gpu_get_state", F_GetState, 0, false},
    {"gpu_set_state", F_SetState, 1, false},
    {"draw_light_define_ambient", F_LightDefineAmbient, 1, true},
    {"draw_light_define_direction", F_LightDefineDirection, 5, true},
    {"draw_light_define_point", F_LightDefinePoint, 6, true},
    {"draw_light_enable", F_LightEnable, 2, true},
    {"draw_set_lighting", F_SetLighting, 1, true},
    {"draw_light_get_ambient", F_LightGetAmbient, 0, true},
    {"draw_light_get", F_LightGet, 1, true},
    {"draw_get_lighting", F_GetLighting, 0, true},
};

}  // namespace

void Gpu_RegisterBuiltins() {
  // Stops the build when a row is added or lost without the number being changed on purpose.
  static_assert(std::size(kRows) == 100, "the 3D table has 100 rows");
  // Puts the identity at the base before a script can read or push on the stack.
  clearStack();
  bool layers = GameHeader().layered();
  for (const Row& r : kRows) {
    // A skipped name is not registered at all, so in a game without layers the matrix stack and
    // light calls are not added from this table.
    if (r.layersOnly && !layers) continue;
    const BuiltinRow row{r.name, r.fn, r.argc};
    Builtin_AddRows(&row, 1);
  }
}

void Gpu_ResetLights() {
  // Resets only the values the getters read, to unlit, undefined lights with white ambient. It
  // makes no Light_ or render-state call and leaves the matrix stack alone.
  for (LightRecord& l : g_lights) l = LightRecord{};
  g_ambient = 0xFFFFFFFF;
  g_lighting = false;
}

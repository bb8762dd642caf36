/*
 * Connects the graphics code to the runner: Gfx_Install fills the graphics layer's function slots
 * and registers the chunk readers, shader lookups, builtin families and stage hooks. The small
 * functions in the anonymous namespace adapt the graphics calls to the signatures those
 * registrations take. No device is asked for at install time; that happens when the layer's init
 * is called, which fetches the window at that moment, so the window source has to be set before
 * init.
 */
#include "gfx/gfx_install.h"

#include "core/value_ops.h"
#include "gfx/display.h"
#include "gfx/gl/gl_context.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "platform/display_state.h"
#include "runner/neighbours.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_resource.h"

namespace {

void* (*g_windowSource)() = nullptr;

bool init(int32_t w, int32_t h, uint32_t flags) {
  // Asks the source again at each init instead of keeping a window, so a device made anew gets the
  // window that is current then.
  return GR_D3D_Init_Impl(g_windowSource ? g_windowSource() : nullptr, w, h, flags);
}

void changeSettings(int32_t w, int32_t h, int32_t hz, int32_t depth) {
  Display_ChangeSettings_Impl(w, h, hz, depth);
}

void readShdr(uint32_t body, uint32_t length) {
  Shader_LoadChunk(body, length);
}

void shutdown() {
  // Keep these frees ahead of Gfx_Shutdown: releasing a GPU buffer, layout or shader calls through
  // the gl table, which GlContext_Destroy empties, so a release after that would call a null
  // pointer.
  VertexFormat_FreeAll();
  VertexBuffer_FreeAll();
  Shader_FreeAll();
  Gfx_Shutdown();
  TextureTable_Shutdown();
  TexturePages_Reset();
}

void beforeChunks() {
  // Runs ahead of the chunk readers, so a load starts from reset pages even when no shutdown came
  // before it.
  TexturePages_Reset();
}

bool getDisplayAa(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(static_cast<int32_t>(Display_MultisampleMask()));
  return true;
}

void provideBuiltins() {
  BuiltinVar_Provide("display_aa", getDisplayAa, nullptr);
}

}  // namespace

void Gfx_SetMainWindowSource(void* (*source)()) {
  g_windowSource = source;
}

void Gfx_Install() {
  GraphicsLayer g;
  g.init = init;
  g.changeSettings = changeSettings;
  g.beginFrame = Display_BeginFrame_Impl;
  g.endFrame = Display_EndFrame_Impl;
  g.pacesFrames = Display_PacesFrames_Impl;
  Neighbours_SetGraphicsLayer(g);
  // Has to come before the first GlContext_Create: without a provider even a valid window ends up
  // with a surfaceless EGL context.
  GlContext_InstallSdlProvider();
  // os_get_info's adapter description is the renderer the context reports.
  Display_Hooks.adapterDescription = GlContext_Renderer;
  Neighbours_AddChunkReader("TXTR", TXTR_LoadPages);
  Neighbours_AddChunkReader("SHDR", readShdr);
  Asset_SetTable(ASSET_SHADER, Shader_FindByName, Shader_GetName);
  Asset_SetCount(ASSET_SHADER, Shader_Count);
  Neighbours_AddFamily(FamilyStep::Buffers, VertexBuffer_RegisterBuiltins);
  Neighbours_AddFamily(FamilyStep::Shaders, Shader_RegisterBuiltins);
  Neighbours_AddFamily(FamilyStep::Shaders, VertexFormat_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);
}

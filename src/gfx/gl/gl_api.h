// The OpenGL 4.5 core entry points the back end uses, loaded at context creation through the
// context's own lookup (EGL or SDL), so no GL library is linked for them.
#pragma once

#include <GL/glcorearb.h>

// The single list of GL functions, one X(pointer type, name) row each. Whoever uses it passes a
// two-argument macro as X and has it expanded once per row: GlApi declares its members this way
// and GlApi_Load fetches them, so one added row makes a function both declared and loaded. A row
// is also a requirement, as one name the lookup cannot resolve makes the whole load fail; an
// optional function does not belong here. The name must be spelled exactly as GL spells it,
// because it becomes the lookup string. Keep // comments out of the rows: the backslash would
// carry the comment over the rows below.
#define VX_GL_FUNCTIONS(X)                                                            \
  X(PFNGLGETSTRINGPROC, glGetString)                                                  \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                              \
  X(PFNGLGETERRORPROC, glGetError)                                                    \
  X(PFNGLCLEARTEXSUBIMAGEPROC, glClearTexSubImage)                                    \
  X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)                                    \
  X(PFNGLENABLEPROC, glEnable)                                                        \
  X(PFNGLDISABLEPROC, glDisable)                                                      \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                              \
  X(PFNGLVIEWPORTPROC, glViewport)                                                    \
  X(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf)                                    \
  X(PFNGLSCISSORPROC, glScissor)                                                      \
  X(PFNGLDEPTHRANGEPROC, glDepthRange)                                                \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                                  \
  X(PFNGLCULLFACEPROC, glCullFace)                                                    \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                              \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                  \
  X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                          \
  X(PFNGLBLENDCOLORPROC, glBlendColor)                                                \
  X(PFNGLCOLORMASKPROC, glColorMask)                                                  \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                  \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                                  \
  X(PFNGLSTENCILFUNCPROC, glStencilFunc)                                              \
  X(PFNGLSTENCILOPPROC, glStencilOp)                                                  \
  X(PFNGLSTENCILMASKPROC, glStencilMask)                                              \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                        \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                                    \
  X(PFNGLTEXTURESTORAGE2DMULTISAMPLEPROC, glTextureStorage2DMultisample)              \
  X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                                  \
  X(PFNGLTEXTUREPARAMETERIPROC, glTextureParameteri)                                  \
  X(PFNGLGETTEXTURESUBIMAGEPROC, glGetTextureSubImage)                                \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                        \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                                      \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                        \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                  \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                                  \
  X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                                \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                              \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                        \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                          \
  X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData)                                      \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData)                                \
  X(PFNGLMAPNAMEDBUFFERRANGEPROC, glMapNamedBufferRange)                              \
  X(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer)                                    \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                          \
  X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                                        \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                                \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)                      \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers)              \
  X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer)                \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)              \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer)                            \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv)                      \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, glClearNamedFramebufferfi)                      \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                                \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                              \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                                \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)                      \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)                      \
  X(PFNGLVERTEXARRAYATTRIBIFORMATPROC, glVertexArrayAttribIFormat)                    \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)                    \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                      \
  X(PFNGLBINDVERTEXBUFFERPROC, glBindVertexBuffer)                                    \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                \
  X(PFNGLCREATESHADERPROGRAMVPROC, glCreateShaderProgramv)                            \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                          \
  X(PFNGLPROGRAMPARAMETERIPROC, glProgramParameteri)                                  \
  X(PFNGLGETPROGRAMBINARYPROC, glGetProgramBinary)                                    \
  X(PFNGLPROGRAMBINARYPROC, glProgramBinary)                                          \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                            \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                  \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                          \
  X(PFNGLGETPROGRAMINTERFACEIVPROC, glGetProgramInterfaceiv)                          \
  X(PFNGLGETPROGRAMRESOURCEIVPROC, glGetProgramResourceiv)                            \
  X(PFNGLGETPROGRAMRESOURCENAMEPROC, glGetProgramResourceName)                        \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                \
  X(PFNGLPROGRAMUNIFORM1IVPROC, glProgramUniform1iv)                                  \
  X(PFNGLPROGRAMUNIFORM4FVPROC, glProgramUniform4fv)                                  \
  X(PFNGLCREATEPROGRAMPIPELINESPROC, glCreateProgramPipelines)                        \
  X(PFNGLUSEPROGRAMSTAGESPROC, glUseProgramStages)                                    \
  X(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline)                              \
  X(PFNGLDELETEPROGRAMPIPELINESPROC, glDeleteProgramPipelines)                        \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)                        \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer)                    \
  X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv)                                          \
  X(PFNGLCLEARBUFFERFIPROC, glClearBufferfi)                                          \
  X(PFNGLGENQUERIESPROC, glGenQueries)                                                \
  X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                          \
  X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                \
  X(PFNGLENDQUERYPROC, glEndQuery)                                                    \
  X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                              \
  X(PFNGLFINISHPROC, glFinish)                                                        \
  X(PFNGLFENCESYNCPROC, glFenceSync)                                                  \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                        \
  X(PFNGLDELETESYNCPROC, glDeleteSync)                                                \
  X(PFNGLFLUSHPROC, glFlush)                                                          \
  X(PFNGLGETGRAPHICSRESETSTATUSPROC, glGetGraphicsResetStatus)

// The table the back end calls GL through, as in gl.glEnable(GL_BLEND). The pointers are borrowed
// from the context whose lookup gave them, and nothing has to be released; copying the struct
// copies pointers alone. GlContext_Destroy assigns GlApi{} to return every member to null, so a
// call made without a context hits a null pointer instead of a stale address, and a null test such
// as the one in GlContext_Renderer tells whether a function is loaded. Another context needs its
// own load, since a driver may give other addresses for it.
struct GlApi {
// Turns a row into a member: X(PFNGLFLUSHPROC, glFlush) becomes "PFNGLFLUSHPROC glFlush =
// nullptr;". The initialiser makes a plain "GlApi loaded;" start out null as well, not only
// GlApi{}.
#define VX_GL_MEMBER(type, name) type name = nullptr;
  // Members come out in list order and GlApi_Load goes through the same order, so the name it
  // reports is the first absent row. The struct's layout follows the list, so everything that
  // includes this header must be rebuilt when a row is added, removed or moved.
  VX_GL_FUNCTIONS(VX_GL_MEMBER)
#undef VX_GL_MEMBER
};

// The loaded entry points of the current context.
extern GlApi gl;

// Loads every entry point through lookup; false (naming the first missing one in *missing) when
// one is absent.
bool GlApi_Load(void* (*lookup)(const char* name), const char** missing);

// The renderer back end over OpenGL ES 3.0 / WebGL 2 (or desktop GL 3.3
// core): the fixed-function GL the engine calls, kept as state here and drawn
// with shaders. Built with SOLSTARA_GLCORE, the engine's gl*/glu* calls land
// on the gc* functions below through the macros at the end; the call sites
// stay as they are. The GL types and enums come from the system's GL headers,
// included before this one (platform.h does that).
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef APIENTRY
#define APIENTRY
#endif

extern "C" {
// State switches and their queries.
void APIENTRY gcEnable(GLenum cap);
void APIENTRY gcDisable(GLenum cap);
GLboolean APIENTRY gcIsEnabled(GLenum cap);
void APIENTRY gcEnableClientState(GLenum array);
void APIENTRY gcDisableClientState(GLenum array);
void APIENTRY gcGetIntegerv(GLenum name, GLint* out);
void APIENTRY gcGetFloatv(GLenum name, GLfloat* out);
const GLubyte* APIENTRY gcGetString(GLenum name);

// Frame buffer state, passed on.
void APIENTRY gcViewport(GLint x, GLint y, GLsizei w, GLsizei h);
void APIENTRY gcScissor(GLint x, GLint y, GLsizei w, GLsizei h);
void APIENTRY gcClear(GLbitfield mask);
void APIENTRY gcClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void APIENTRY gcBlendFunc(GLenum src, GLenum dst);
void APIENTRY gcDepthMask(GLboolean on);
void APIENTRY gcDepthFunc(GLenum func);
void APIENTRY gcCullFace(GLenum face);
void APIENTRY gcShadeModel(GLenum mode);
void APIENTRY gcAlphaFunc(GLenum func, GLclampf ref);
void APIENTRY gcLineWidth(GLfloat width);
void APIENTRY gcFinish();
void APIENTRY gcPixelStorei(GLenum name, GLint value);
void APIENTRY gcReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out);
void APIENTRY gcReadBuffer(GLenum mode);
// The whole state saved and put back, whatever the mask asks.
void APIENTRY gcPushAttrib(GLbitfield mask);
void APIENTRY gcPopAttrib();
void APIENTRY gcPushClientAttrib(GLbitfield mask);
void APIENTRY gcPopClientAttrib();

// Matrices.
void APIENTRY gcMatrixMode(GLenum mode);
void APIENTRY gcLoadIdentity();
void APIENTRY gcPushMatrix();
void APIENTRY gcPopMatrix();
void APIENTRY gcTranslatef(GLfloat x, GLfloat y, GLfloat z);
void APIENTRY gcRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void APIENTRY gcScalef(GLfloat x, GLfloat y, GLfloat z);
void APIENTRY gcuPerspective(GLdouble fovy, GLdouble aspect, GLdouble znear, GLdouble zfar);
void APIENTRY gcuOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);
void APIENTRY gcuLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux,
                        GLdouble uy, GLdouble uz);

// Immediate mode.
void APIENTRY gcBegin(GLenum mode);
void APIENTRY gcEnd();
void APIENTRY gcVertex2f(GLfloat x, GLfloat y);
void APIENTRY gcVertex3f(GLfloat x, GLfloat y, GLfloat z);
void APIENTRY gcNormal3f(GLfloat x, GLfloat y, GLfloat z);
void APIENTRY gcColor3f(GLfloat r, GLfloat g, GLfloat b);
void APIENTRY gcColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void APIENTRY gcTexCoord2f(GLfloat s, GLfloat t);

// Client arrays and buffers.
void APIENTRY gcVertexPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void APIENTRY gcNormalPointer(GLenum type, GLsizei stride, const void* p);
void APIENTRY gcColorPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void APIENTRY gcTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* p);
void APIENTRY gcDrawArrays(GLenum mode, GLint first, GLsizei count);
void APIENTRY gcDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void APIENTRY gcGenBuffers(GLsizei n, GLuint* names);
void APIENTRY gcBindBuffer(GLenum target, GLuint name);
void APIENTRY gcBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void APIENTRY gcDeleteBuffers(GLsizei n, const GLuint* names);

// Lights, materials, fog, texture coordinates.
void APIENTRY gcLightf(GLenum light, GLenum name, GLfloat value);
void APIENTRY gcLightfv(GLenum light, GLenum name, const GLfloat* value);
void APIENTRY gcMaterialfv(GLenum face, GLenum name, const GLfloat* value);
void APIENTRY gcMateriali(GLenum face, GLenum name, GLint value);
void APIENTRY gcColorMaterial(GLenum face, GLenum mode);
void APIENTRY gcFogi(GLenum name, GLint value);
void APIENTRY gcFogf(GLenum name, GLfloat value);
void APIENTRY gcFogfv(GLenum name, const GLfloat* value);
void APIENTRY gcTexGeni(GLenum coord, GLenum name, GLint value);

// Textures.
void APIENTRY gcGenTextures(GLsizei n, GLuint* names);
void APIENTRY gcDeleteTextures(GLsizei n, const GLuint* names);
void APIENTRY gcBindTexture(GLenum target, GLuint name);
void APIENTRY gcTexParameteri(GLenum target, GLenum name, GLint value);
void APIENTRY gcTexParameterf(GLenum target, GLenum name, GLfloat value);
void APIENTRY gcTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                           GLenum format, GLenum type, const void* pixels);
void APIENTRY gcCompressedTexImage2D(GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLint border,
                                     GLsizei size, const void* data);
GLint APIENTRY gcuBuild2DMipmaps(GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type,
                                 const void* pixels);

// Framebuffers, renderbuffers, queries (what capture and the benchmark use).
void APIENTRY gcGenFramebuffers(GLsizei n, GLuint* names);
void APIENTRY gcBindFramebuffer(GLenum target, GLuint name);
void APIENTRY gcFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
void APIENTRY gcGenRenderbuffers(GLsizei n, GLuint* names);
void APIENTRY gcBindRenderbuffer(GLenum target, GLuint name);
void APIENTRY gcRenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h);
void APIENTRY gcFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbtarget, GLuint rb);
GLenum APIENTRY gcCheckFramebufferStatus(GLenum target);
void APIENTRY gcDeleteFramebuffers(GLsizei n, const GLuint* names);
void APIENTRY gcDeleteRenderbuffers(GLsizei n, const GLuint* names);
void APIENTRY gcBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                                GLbitfield mask, GLenum filter);
void APIENTRY gcGenQueries(GLsizei n, GLuint* names);
void APIENTRY gcBeginQuery(GLenum target, GLuint name);
void APIENTRY gcEndQuery(GLenum target);
void APIENTRY gcGetQueryObjectuiv(GLuint name, GLenum pname, GLuint* out);
}

// Whether the current context is GL ES (WebGL 2 included) rather than desktop
// core GL; decided when the back end first meets a context.
bool glcore_is_es();
// Whether the driver draws samples-passed queries (desktop core only).
bool glcore_has_sample_queries();
// To be called when a context is deleted: the next one may come back at the
// same address, and must still start afresh.
void glcore_context_deleted();
// The first failure of a shader build (empty when none): a draw that needs a
// program that does not build draws nothing.
const char* glcore_last_error();

#ifdef SOLSTARA_GLCORE
#define glEnable gcEnable
#define glDisable gcDisable
#define glIsEnabled gcIsEnabled
#define glEnableClientState gcEnableClientState
#define glDisableClientState gcDisableClientState
#define glGetIntegerv gcGetIntegerv
#define glGetFloatv gcGetFloatv
#define glGetString gcGetString
#define glViewport gcViewport
#define glScissor gcScissor
#define glClear gcClear
#define glClearColor gcClearColor
#define glBlendFunc gcBlendFunc
#define glDepthMask gcDepthMask
#define glDepthFunc gcDepthFunc
#define glCullFace gcCullFace
#define glShadeModel gcShadeModel
#define glAlphaFunc gcAlphaFunc
#define glLineWidth gcLineWidth
#define glFinish gcFinish
#define glPixelStorei gcPixelStorei
#define glReadPixels gcReadPixels
#define glReadBuffer gcReadBuffer
#define glPushAttrib gcPushAttrib
#define glPopAttrib gcPopAttrib
#define glPushClientAttrib gcPushClientAttrib
#define glPopClientAttrib gcPopClientAttrib
#define glMatrixMode gcMatrixMode
#define glLoadIdentity gcLoadIdentity
#define glPushMatrix gcPushMatrix
#define glPopMatrix gcPopMatrix
#define glTranslatef gcTranslatef
#define glRotatef gcRotatef
#define glScalef gcScalef
#define gluPerspective gcuPerspective
#define gluOrtho2D gcuOrtho2D
#define gluLookAt gcuLookAt
#define glBegin gcBegin
#define glEnd gcEnd
#define glVertex2f gcVertex2f
#define glVertex3f gcVertex3f
#define glNormal3f gcNormal3f
#define glColor3f gcColor3f
#define glColor4f gcColor4f
#define glTexCoord2f gcTexCoord2f
#define glVertexPointer gcVertexPointer
#define glNormalPointer gcNormalPointer
#define glColorPointer gcColorPointer
#define glTexCoordPointer gcTexCoordPointer
#define glDrawArrays gcDrawArrays
#define glDrawElements gcDrawElements
#define glLightf gcLightf
#define glLightfv gcLightfv
#define glMaterialfv gcMaterialfv
#define glMateriali gcMateriali
#define glColorMaterial gcColorMaterial
#define glFogi gcFogi
#define glFogf gcFogf
#define glFogfv gcFogfv
#define glTexGeni gcTexGeni
#define glGenTextures gcGenTextures
#define glDeleteTextures gcDeleteTextures
#define glBindTexture gcBindTexture
#define glTexParameteri gcTexParameteri
#define glTexParameterf gcTexParameterf
#define glTexImage2D gcTexImage2D
#define gluBuild2DMipmaps gcuBuild2DMipmaps
#endif

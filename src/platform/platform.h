// Platform bindings: the base library (memory blocks, debug log, modules,
// paths), the subsystem registry, the outside modules (WM, TL), the GL and GLU
// units, the GL extension check, and the GL helpers everything above shares
// (blend codes, the offscreen target, pictures and sound to files).
// Everything the rest of the program needs from the machine goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
// Windows' GL headers bring all of windows.h, and its macros, into every
// file unless the names they need are there already.
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// With SOLSTARA_GLCORE the calls above land on the back end of our own.
#include "glcore/glcore.h"

#include "TL/tl_api.h"

// ---------------------------------------------------------------------------
// Base library

// Labelled memory blocks. The label names the owner in the bookkeeping.
void* SYS_MemGet(size_t size, const char* label);
// Frees the block held by *block and sets *block to null. Null is a no-op.
void SYS_MemFree(void** block);
template <typename T> inline void SYS_MemFree(T** block) {
  void* p = *block;
  SYS_MemFree(&p);
  *block = nullptr;
}

struct SYS_MemBlockInfo {
  std::string label;
  size_t size;
};
// Live blocks, oldest first.
std::vector<SYS_MemBlockInfo> SYS_MemList();
// Live blocks summed by label, largest first.
std::vector<SYS_MemBlockInfo> SYS_MemByLabel();
size_t SYS_MemTotal();
// Writes the live blocks by label to the debug log.
void SYS_MemReport();

// The debug log: stderr, or the file named by SOLSTARA_LOG.
void SYS_DbgLog(const char* text);
void SYS_DbgPrintf(const char* text);
// The program's log routine: the text with a line feed, or without one to
// continue the line.
void sys_log(std::string_view text, bool lf = true);
// Redirects the debug log (tests); an empty name goes back to stderr.
void sys_log_to(const std::string& filename);
void sys_log_flush();

// Modules: a bare name such as "TL" is the module file in modules/ beside
// the program (sys_module_file); a name with a path or an extension, such as
// a system library, is opened as given.
void* SYS_DlOpen(const char* name);
void* SYS_DlGetProc(void* handle, const char* name);
void SYS_DlClose(void* handle);
#ifdef __EMSCRIPTEN__
// The page's modules, linked in: a handle by name (null for none) and an
// entry point of it by name (os_web.cpp).
void* sys_linked_module(const char* name);
void* sys_linked_symbol(void* module, const char* name);
#endif

// The program's own folder (with a trailing separator).
std::string SYS_PathGet(int which, const char* unused);

// Called once at start with the program's arguments: finds the program's
// folder, opens the debug log and makes the folder the current directory.
void SYS_BaseInit(int argc, char** argv);
void SYS_BaseDone();

// File names keep their separators everywhere; only opening turns '\' into '/'.
std::string sys_file_path(std::string_view name);
FILE* sys_fopen(std::string_view name, const char* mode);
// Reads a whole file; false when it cannot be opened or read.
bool sys_read_file(std::string_view name, std::vector<uint8_t>& out);

// The run-time errors of the program: message on stderr and in the log, then
// exit with the code. Code 2 is "File not found", 5 "Access denied",
// 100 "Disk read error", 106 "Invalid numeric format", 203 "Heap overflow".
[[noreturn]] void sys_runtime_error(int code, const std::string& message);
// The run-time error for a file that did not open, from errno and the name:
// 5 when access is denied, 100 when it is a folder, 2 otherwise.
int sys_open_failure(std::string_view name);
// A text file that cannot be opened or read.
[[noreturn]] void sys_io_error(std::string_view filename, int code = 2);
// Prints "caption: text" on stderr and, once sys_show_errors has turned boxes
// on, shows it in a message box as well.
void sys_message_box(const char* caption, const char* text);
// Where a person watches a screen (not on a headless run), what ends the
// program (run-time errors, missing modules) is also shown in a message box
// with this caption, after `before` has run (the program takes its window
// down, so that a full-screen window hides nothing). Off until called.
void sys_show_errors(const char* caption, void (*before)());
// Shows text in an error box when boxes are on; returns when it is closed.
void sys_error_box(const std::string& text);
// A line for the person who started the program: on stderr, and in the
// debug log as well when that is a file.
void sys_say(const std::string& line);

// The program-wide uniform generator over 0..n-1, never seeded: every run
// draws the same sequence.
int32_t sys_random(int32_t n);
void sys_random_reset(); // tests only

// Round to the nearest integer, halves to the even neighbour, whatever the
// FPU's rounding mode: the one rounding of the clock, the title and the parts.
int64_t sys_round_even(double v);

// ---------------------------------------------------------------------------
// What differs between the systems the program runs on (os_linux.cpp,
// os_windows.cpp): nothing outside src/platform includes a system header.

// What the system needs at start, before anything is logged (SYS_BaseInit).
void sys_os_start();
// The file of a bare module name: modules/libTL.so, modules\TL.dll.
std::string sys_module_file(const std::string& folder, const std::string& name);
// The characters that end a folder's name in a path: "/", and "\\" too on Windows.
extern const char* const SYS_PATH_SEPARATORS;
// What ends the file name of a program: "", ".exe" on Windows.
extern const char* const SYS_PROGRAM_SUFFIX;
// The system's GL and GLU libraries, as the GL and GLU units open them.
extern const char* const SYS_GL_LIBRARY;
extern const char* const SYS_GLU_LIBRARY;
bool sys_set_current_dir(const std::string& dir);
// Whether the process may write the file, or add files to the folder, at
// `path` (which exists).
bool sys_can_write(const std::string& path);
// Sets a variable of the process's environment, seen by getenv and by SDL.
void sys_setenv(const char* name, const char* value);
void sys_unsetenv(const char* name);
// Whether there is a desktop to open windows on: always on Windows; on
// Linux when DISPLAY or WAYLAND_DISPLAY names one.
bool sys_has_display();
// The SDL video driver that draws without a display: "offscreen" on Linux;
// null on Windows, where a hidden window does that.
const char* sys_headless_video_driver();
bool sys_stderr_is_terminal();
// Calls `handler` with the signal's number on SIGINT or SIGTERM (on Windows,
// Ctrl-C and Ctrl-Break in a console) instead of ending the process.
void sys_on_stop_signals(void (*handler)(int));
// From here on those signals end the process at once (it waits in a message
// box and ends after it anyway); on Linux its process group too where it
// leads one, since the toolkit may draw the box in a child process.
void sys_end_on_stop_signals();
// strtod in the C locale, whatever locale the process has: a point is the
// decimal point. The text is a plain number (sign, digits, point, exponent).
double sys_strtod_c(const std::string& number);
// The most memory the process has held at once, in bytes.
double sys_peak_memory_bytes();
// The memory the process holds now, in bytes (0 when it cannot be told).
double sys_resident_memory_bytes();

// A program started with its standard input on a pipe from us, its output
// and errors on ours. The arguments reach it as they are: no shell reads them.
struct SysChild;
// Where the program of that name is found on the PATH ("ffmpeg" is
// ffmpeg.exe on Windows); empty when it is not there.
std::string sys_find_program(const std::string& name);
SysChild* sys_child_start(const std::string& path, const std::vector<std::string>& args, std::string& error);
// False once the child has stopped reading.
bool sys_child_write(SysChild* child, const void* data, size_t size);
// Closes the pipe, waits for the child and frees it: its exit code.
int sys_child_finish(SysChild* child);
// A new empty file of our own in the system's temporary folder; its path,
// or empty when none could be made.
std::string sys_temp_file(const char* stem);
bool sys_remove_file(const std::string& path);

// Files written into one folder: each name once per poll, in the order they
// changed. A file counts when it is complete (closed after writing, or moved
// in), not while it is being written.
bool sys_watch_start(const std::string& dir, std::string& error);
std::vector<std::string> sys_watch_poll();
void sys_watch_stop();

// ---------------------------------------------------------------------------
// Subsystem registry

typedef void (*SYS_TExitProc)();
struct SYS_TExitListEntry {
  int32_t used;
  char name[33];
  SYS_TExitProc proc;
};

void sys_register_init(const char* name, int slot, SYS_TExitProc proc);
void sys_register_exit(const char* name, int slot, SYS_TExitProc proc);
const SYS_TExitListEntry* sys_init_list();
const SYS_TExitListEntry* sys_exit_list();
void sys_run_init_list();
[[noreturn]] void sys_run_exit_list_and_end(int exit_code);

// Makes the program's registrations (slots 0, 2, 3, 1, 4) once.
void platform_register_bindings();

// ---------------------------------------------------------------------------
// Outside modules

// Texture loader entry points (null until the module is loaded).
extern txInit_t txInit;
extern txLoad_t txLoad;
extern txFree_t txFree;
extern txOptions_t txOptions;

// Window manager entry points.
typedef int32_t (*wmInit_t)();
typedef void (*wmDone_t)();
extern wmInit_t wmInit;
extern wmDone_t wmDone;

bool platform_tl_loaded();
bool platform_wm_loaded();
bool platform_gl_loaded();
bool platform_glu_loaded();

// ---------------------------------------------------------------------------
// GL extensions

struct GLExtFlags {
  bool compiled_arrays = false, cube_maps = false, multitexture = false, combine = false;
  bool dot3 = false, compression = false, anisotropic = false, multisample = false;
  bool shaders = false, vertex_shader = false;
  bool dxt1 = false, dxt3 = false, dxt5 = false;
  // A rasterizer in software (llvmpipe, softpipe): its anisotropic filtering
  // costs up to a minute for one frame of a wide ground at a grazing angle.
  bool software = false;
};
extern GLExtFlags gl_ext;

// The check itself, apart from GL: logs the twelve lines and the DXTC line for
// an extension string and the driver's compressed-format list, and sets flags.
void gl_check_extensions(const char* extensions, const std::vector<int32_t>& formats, GLExtFlags& flags);
// The whole set-up with the context current: check, formats, entry points.
void gl_extension_setup();

// Extension entry points the program calls (null when the driver lacks them).
namespace ext {
extern PFNGLGENBUFFERSARBPROC glGenBuffersARB;
extern PFNGLBINDBUFFERARBPROC glBindBufferARB;
extern PFNGLBUFFERDATAARBPROC glBufferDataARB;
extern PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
extern PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB;
extern PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
extern PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
extern PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
extern PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
extern PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
extern PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
extern PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
extern PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
extern PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
extern PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers;
extern PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer;
extern PFNGLGENQUERIESPROC glGenQueries;
extern PFNGLBEGINQUERYPROC glBeginQuery;
extern PFNGLENDQUERYPROC glEndQuery;
extern PFNGLGETQUERYOBJECTUIVPROC glGetQueryObjectuiv;
} // namespace ext
// Resolves the entry points above through the current context (also used by
// tests that make their own context).
void gl_resolve_entry_points();
// Swap interval through the window layer; a no-op without a window.
extern void (*wglSwapIntervalEXT)(int interval);

// The 4:3 picture centred in a drawable of w x h, with black bars beside or
// above and below it (the window's keep-4:3 mode, capture, shots).
void gl_aspect_viewport(int w, int h, int& x, int& y, int& vw, int& vh);

// An offscreen target frames are drawn into: an RGBA8 colour buffer with a
// depth and stencil buffer (capture, shots, vantrel preview, tests).
struct GLOffscreen {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};
// Makes and binds a target of w x h; false, with nothing kept, when GL has no
// framebuffer objects or the target is not complete.
bool gl_offscreen_create(GLOffscreen& target, int w, int h);
// Deletes the target and binds the default framebuffer.
void gl_offscreen_free(GLOffscreen& target);
// Filters `from` down into `to`, half its width and height, each pixel the
// mean of the 2 x 2 it covers; then `to` is bound for reading and `from` for
// drawing.
void gl_offscreen_halve(const GLOffscreen& from, const GLOffscreen& to);
// The bound framebuffer's w x h pixels as the screen shows them: RGBA, top
// row first, opaque (the alpha is what blending left there).
void gl_read_picture(int w, int h, std::vector<uint8_t>& picture);
// The PNG and WAV writers (picture_write_png, sound_write_wav).
#include "formats/picture_file.h"

// Blend codes of scene materials and layers: how a draw mixes with the frame.
enum BlendCode : uint8_t {
  BLEND_NONE = 0,           // blending off
  BLEND_ADD = 1,            // one, one
  BLEND_ALPHA = 2,          // source alpha, one minus source alpha
  BLEND_REVERSED_ALPHA = 3, // one minus source alpha, source alpha
  BLEND_COLOUR = 4,         // source colour, one minus source colour
};
// Sets GL blending for a code; any other value leaves the blend state in
// force (files use 5..255 for "as the previous draw").
void gl_set_blend(uint8_t code);

// The subsystem registry and the bindings that fill it: WM, GL, GLU and TL.
#include "platform/platform.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

// A module the program cannot run without is missing: said in the log and,
// where someone watches, in a box; then the program ends as before, with 0.
[[noreturn]] void end_missing(const char* text) {
  sys_log(text);
  sys_error_box(text);
  // The exit list runs in full even when start-up stopped halfway. A missing WM in slot 1 means
  // GL, GLU and TL were never opened, so their exit procedures find null handles and close
  // nothing.
  sys_run_exit_list_and_end(0);
}

// The registry's state: the two lists and the modules bound. Constant
// initialised, so units that register from their static initialisers find
// it ready.
struct Registry {
  // The index is the slot number, and the slot number sets the running order. The size 32 is
  // repeated as a literal in fill_slot and in both loops that walk the lists, so they have to
  // change together.
  SYS_TExitListEntry init_list[32] = {};
  SYS_TExitListEntry exit_list[32] = {};
  bool init_cleared = false;
  bool exit_cleared = false;
  void* wm_module = nullptr;
  void* gl_module = nullptr;
  void* glu_module = nullptr;
  void* tl_module = nullptr;
  bool registered = false;
};
constinit Registry g;

// Shared by both lists. A slot holds one entry, so registering it again replaces the earlier name
// and procedure. A slot outside 0..31 is logged and dropped, leaving the list as it was.
void fill_slot(SYS_TExitListEntry* list, bool& cleared, const char* name, int slot, SYS_TExitProc proc) {
  if (!cleared) {
    std::memset(list, 0, sizeof(SYS_TExitListEntry) * 32);
    cleared = true;
  }
  if (slot < 0 || slot > 31) {
    sys_log(std::string("[sys] registry slot out of range for ") + name);
    return;
  }
  SYS_TExitListEntry& e = list[slot];
  e.used = 1;
  // strncpy writes no terminator when the name has 32 characters or more. The array has 33, so the
  // zero put at index 32 ends a name cut to its first 32 characters.
  std::strncpy(e.name, name, 32);
  e.name[32] = 0;
  e.proc = proc;
}

// A module whose file exists but lacks an entry point counts as missing.
bool resolve_all(void* module, const char* const* names, void** slots, size_t count, const char* what) {
  bool ok = true;
  // Goes on after a failure, so that one run logs each missing entry point.
  for (size_t i = 0; i < count; i++) {
    slots[i] = SYS_DlGetProc(module, names[i]);
    if (!slots[i] && std::strcmp(names[i], "") != 0) {
      sys_log(std::string("[sys] ") + what + ": entry point " + names[i] + " missing");
      ok = false;
    }
  }
  return ok;
}

void load_wm() {
  g.wm_module = SYS_DlOpen("WM");
  if (g.wm_module) {
    static const char* names[] = {"wmInit", "wmDone"};
    void* slots[2];
    if (!resolve_all(g.wm_module, names, slots, 2, "WM")) {
      // Nulling the handle sends a module with missing entry points down the same path as one that
      // did not open: the check below ends the program for both.
      SYS_DlClose(g.wm_module);
      g.wm_module = nullptr;
    } else {
      wmInit = reinterpret_cast<wmInit_t>(slots[0]);
      wmDone = reinterpret_cast<wmDone_t>(slots[1]);
    }
  }
  if (!g.wm_module) {
    end_missing("WM not loaded, please reinstall this software.");
  }
  // Only 1 counts as failure. The handle is still set at that point, so the exit list run below
  // goes through done_wm and calls wmDone as well.
  if (wmInit() == 1) {
    SYS_DbgPrintf("WM initialization error.\n");
    sys_log(std::string("[sys] video: ") + SDL_GetError());
    sys_error_box("WM initialization error.");
    sys_run_exit_list_and_end(0);
  }
}

void done_wm() {
  if (g.wm_module) {
    // Has to come before the close, since the function lives in the module.
    if (wmDone) wmDone();
    SYS_DlClose(g.wm_module);
    g.wm_module = nullptr;
  }
}

// GL and GLU are linked into the program; their units open the system
// libraries so that the slots log and count as the described bindings do.
void load_gl() { g.gl_module = SYS_DlOpen(SYS_GL_LIBRARY); }
// The handle may be null here: unlike WM and TL, a GL library that did not open does not end the
// program.
void done_gl() {
  if (g.gl_module) SYS_DlClose(g.gl_module);
  g.gl_module = nullptr;
}
void load_glu() { g.glu_module = SYS_DlOpen(SYS_GLU_LIBRARY); }
void done_glu() {
  if (g.glu_module) SYS_DlClose(g.glu_module);
  g.glu_module = nullptr;
}

void load_tl() {
  SYS_DbgPrintf("[tl] lib: TL...\n");
  g.tl_module = SYS_DlOpen("TL");
  if (g.tl_module) {
// Turns each name listed in TX_NAMES into a string, so the list also sets the size of the slots
// array.
#define X(n) #n,
    static const char* names[] = {TX_NAMES};
#undef X
    constexpr size_t count = sizeof names / sizeof names[0];
    void* slots[count];
    if (!resolve_all(g.tl_module, names, slots, count, "TL")) {
      SYS_DlClose(g.tl_module);
      g.tl_module = nullptr;
    } else {
      // The indices follow the order of TX_NAMES. The casts would hide a mismatch from the
      // compiler, so a reordered list needs these four lines changed with it.
      txInit = reinterpret_cast<txInit_t>(slots[0]);
      txLoad = reinterpret_cast<txLoad_t>(slots[1]);
      txFree = reinterpret_cast<txFree_t>(slots[2]);
      txOptions = reinterpret_cast<txOptions_t>(slots[3]);
    }
  }
  if (!g.tl_module) {
    SYS_DbgPrintf("[tl] ...failed.\n");
    end_missing("Brisk pixlore loader not found. Please reinstall this software.");
  }
  SYS_DbgPrintf("[tl] ...loaded.\n");
  txInit(0);
}

void done_tl() {
  if (g.tl_module) SYS_DlClose(g.tl_module);
  g.tl_module = nullptr;
}

} // namespace

txInit_t txInit = nullptr;
txLoad_t txLoad = nullptr;
txFree_t txFree = nullptr;
txOptions_t txOptions = nullptr;
wmInit_t wmInit = nullptr;
wmDone_t wmDone = nullptr;

bool platform_tl_loaded() { return g.tl_module != nullptr; }
bool platform_wm_loaded() { return g.wm_module != nullptr; }
bool platform_gl_loaded() { return g.gl_module != nullptr; }
bool platform_glu_loaded() { return g.glu_module != nullptr; }

void sys_register_init(const char* name, int slot, SYS_TExitProc proc) {
  fill_slot(g.init_list, g.init_cleared, name, slot, proc);
}
void sys_register_exit(const char* name, int slot, SYS_TExitProc proc) {
  fill_slot(g.exit_list, g.exit_cleared, name, slot, proc);
}
const SYS_TExitListEntry* sys_init_list() { return g.init_list; }
const SYS_TExitListEntry* sys_exit_list() { return g.exit_list; }

void sys_run_init_list() {
  sys_log("[init] --- subsystems");
  // Ascending slots, whatever the order of registration: WM (1) runs before GL (2), GLU (3) and TL
  // (4), although GL is registered first.
  for (int i = 0; i < 32; i++) {
    if (!g.init_list[i].used) continue;
    sys_log("[init] -------------------------");
    sys_log(std::string("[init] call : ") + g.init_list[i].name);
    if (g.init_list[i].proc) g.init_list[i].proc();
  }
  sys_log("[init] --- end");
}

void sys_run_exit_list_and_end(int exit_code) {
  sys_log("[exit] --- subsystems");
  // The reverse of the init order: TL, GLU, GL, WM, and the base library in slot 0 last.
  for (int i = 31; i >= 0; i--) {
    if (!g.exit_list[i].used) continue;
    sys_log(std::string("[exit] call : ") + g.exit_list[i].name);
    if (g.exit_list[i].proc) g.exit_list[i].proc();
  }
  sys_log("[exit]");
  sys_log_flush();
  std::fflush(stdout);
  // _Exit runs no atexit handlers or static destructors and need not flush open streams, hence the
  // explicit flushes before it.
  std::_Exit(exit_code);
}

void platform_register_bindings() {
  if (g.registered) return;
  g.registered = true;
  sys_register_exit("Release base lib ...", 0, SYS_BaseDone);
  sys_register_init("GL unit ...", 2, load_gl);
  sys_register_exit("Uninit GL unit ...", 2, done_gl);
  sys_register_init("GLU unit ...", 3, load_glu);
  sys_register_exit("Uninit GLU unit ...", 3, done_glu);
  sys_register_init("Window manager ...", 1, load_wm);
  sys_register_exit("Uninit window manager ...", 1, done_wm);
  sys_register_init("Texture loader ...", 4, load_tl);
  sys_register_exit("Uninit texture loader ...", 4, done_tl);
}

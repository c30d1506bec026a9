// The page's stand-in for dlopen: the modules are linked into the program
// (their entry points renamed web_<module>_<name> by the build, see
// modules/CMakeLists.txt) and found here by name, so that the registry and
// the configuration call load, resolve and log them as they do from files.
#ifdef __EMSCRIPTEN__
#include "platform/platform.h"

#include <cstdint>
#include <cstring>

#define TL_ENTRY(ret, name, ...) extern "C" ret web_TL_##name(__VA_ARGS__);
TL_ENTRY(int32_t, txInit, int32_t)
TL_ENTRY(txBitmap*, txLoad, const char*)
TL_ENTRY(void, txFree, txBitmap**)
TL_ENTRY(void, txOptions, int32_t, int32_t)
TL_ENTRY(const char*, txGetResult)
TL_ENTRY(int32_t, txGetVersion)
TL_ENTRY(int32_t, txGetDepth, txBitmap*)
TL_ENTRY(txBitmap*, txDup, txBitmap*)
TL_ENTRY(int32_t, tx24to32, txBitmap*)
TL_ENTRY(int32_t, tx24to8, txBitmap*)
TL_ENTRY(int32_t, txIntensity, txBitmap*)
TL_ENTRY(int32_t, txScale, txBitmap*, int32_t, int32_t)
TL_ENTRY(int32_t, txBGR2RGB, txBitmap*)
TL_ENTRY(uint8_t*, txGetImage, txBitmap*, int32_t)
TL_ENTRY(int32_t, txGetImageSize, txBitmap*, int32_t)
TL_ENTRY(int32_t, txSave, txBitmap*, const char*)
#undef TL_ENTRY
extern "C" int32_t web_WM_wmInit();
extern "C" void web_WM_wmDone();
extern "C" uint32_t web_kvxcfg_Configuration();
extern "C" const char* web_kvxcfg_ConfigurationNote();

namespace {
struct Entry {
  const char* name;
  void* address;
};
struct Module {
  const char* name;
  const Entry* entries;
};

#define E(module, name) {#name, reinterpret_cast<void*>(&web_##module##_##name)}
const Entry TL_ENTRIES[] = {E(TL, txInit), E(TL, txLoad), E(TL, txFree), E(TL, txOptions), E(TL, txGetResult),
                            E(TL, txGetVersion), E(TL, txGetDepth), E(TL, txDup), E(TL, tx24to32), E(TL, tx24to8),
                            E(TL, txIntensity), E(TL, txScale), E(TL, txBGR2RGB), E(TL, txGetImage),
                            E(TL, txGetImageSize), E(TL, txSave), {nullptr, nullptr}};
const Entry WM_ENTRIES[] = {E(WM, wmInit), E(WM, wmDone), {nullptr, nullptr}};
const Entry CFG_ENTRIES[] = {E(kvxcfg, Configuration), E(kvxcfg, ConfigurationNote), {nullptr, nullptr}};
#undef E
const Entry NO_ENTRIES[] = {{nullptr, nullptr}};

// GL and GLU are part of the program too: their units "open" them as the
// native build opens the system libraries.
const Module MODULES[] = {{"TL", TL_ENTRIES},
                          {"WM", WM_ENTRIES},
                          {"kvxcfg", CFG_ENTRIES},
                          {SYS_GL_LIBRARY, NO_ENTRIES},
                          {SYS_GLU_LIBRARY, NO_ENTRIES}};
} // namespace

void* sys_linked_module(const char* name) {
  for (const Module& m : MODULES)
    if (std::strcmp(m.name, name) == 0) return const_cast<Module*>(&m);
  return nullptr;
}

void* sys_linked_symbol(void* module, const char* name) {
  for (const Entry* e = static_cast<const Module*>(module)->entries; e->name; e++)
    if (std::strcmp(e->name, name) == 0) return e->address;
  return nullptr;
}
#endif

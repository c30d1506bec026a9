// stb_image, private to this file (every function static), with its
// allocations and its assertions routed through a guard for the decode in
// progress: each block it takes is kept on a list, and a failed assertion
// jumps back to the guard, which frees the list and refuses the file.
#include "TL/tl_stb.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every block handed to the decoder starts with this header.
struct alignas(16) Block {
  Block* prev;
  Block* next;
};

struct Guard {
  std::jmp_buf jump;
  Block* blocks = nullptr;
  const char* failed = nullptr; // the text of the check that failed
};

thread_local Guard* t_guard = nullptr;

void link_block(Guard& g, Block* b) {
  b->prev = nullptr;
  b->next = g.blocks;
  if (g.blocks) g.blocks->prev = b;
  g.blocks = b;
}

void unlink_block(Guard& g, Block* b) {
  if (b->prev) b->prev->next = b->next;
  else g.blocks = b->next;
  if (b->next) b->next->prev = b->prev;
}

// Blocks start zeroed: the JPEG decoder keeps its Huffman tables in a block
// it does not clear, so a scan that names a table no DHT segment defined
// would decode through whatever the heap held there, indexes included. Zeroed,
// such a table decodes every code to 0.
void* guard_malloc(size_t n) {
  if (n > SIZE_MAX - sizeof(Block)) return nullptr;
  auto* b = static_cast<Block*>(std::calloc(1, sizeof(Block) + n));
  if (!b) return nullptr;
  link_block(*t_guard, b);
  return b + 1;
}

void guard_free(void* p) {
  if (!p) return;
  Block* b = static_cast<Block*>(p) - 1;
  unlink_block(*t_guard, b);
  std::free(b);
}

void* guard_realloc(void* p, size_t n) {
  if (!p) return guard_malloc(n);
  if (n > SIZE_MAX - sizeof(Block)) return nullptr;
  Guard& g = *t_guard;
  Block* b = static_cast<Block*>(p) - 1;
  unlink_block(g, b);
  auto* moved = static_cast<Block*>(std::realloc(b, sizeof(Block) + n));
  if (!moved) {
    link_block(g, b);
    return nullptr;
  }
  link_block(g, moved);
  return moved + 1;
}

[[noreturn]] void check_failed(const char* what) {
  t_guard->failed = what;
  std::longjmp(t_guard->jump, 1);
}

} // namespace

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MALLOC(n) guard_malloc(n)
#define STBI_REALLOC(p, n) guard_realloc(p, n)
#define STBI_FREE(p) guard_free(p)
#define STBI_ASSERT(x) ((x) ? (void)0 : check_failed(#x))

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wunused-parameter"
#pragma clang diagnostic ignored "-Wsign-compare"
#pragma clang diagnostic ignored "-Wimplicit-fallthrough"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wclobbered"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// The decoder calls go through here: nothing with a destructor lives in the
// frame that setjmp marks, and everything the jump abandons is on the list.
enum class Call { info, load };
struct Args {
  const uint8_t* data;
  size_t size;
  int want;
  int w, h, comp;
  bool found, is16; // info: the header was understood; a 16-bit PNG
  unsigned char* pixels;
};

bool guarded(Call call, Args& a, std::string& error) {
  if (a.size > 0x7fffffff) { // the decoder counts in int
    error = "file too large";
    return false;
  }
  const int size = static_cast<int>(a.size);
  Guard g;
  Guard* const outer = t_guard;
  t_guard = &g;
  bool jumped = false;
  if (setjmp(g.jump) == 0) {
    if (call == Call::info) {
      a.found = stbi_info_from_memory(a.data, size, &a.w, &a.h, &a.comp) != 0;
      a.is16 = a.found && stbi_is_16_bit_from_memory(a.data, size) != 0;
      // A failed header read says only "unknown image type". The load reads
      // the same header and stops at the same place, before any picture is
      // allocated, with the reason: ask it.
      if (!a.found) stbi_load_from_memory(a.data, size, &a.w, &a.h, &a.comp, 4);
    } else {
      a.pixels = stbi_load_from_memory(a.data, size, &a.w, &a.h, &a.comp, a.want);
    }
  } else {
    jumped = true;
  }
  bool ok = !jumped && (call == Call::info ? a.found : a.pixels != nullptr);
  if (ok && call == Call::load) {
    // Hand back a plain heap block; the decoder's own blocks all go below.
    const size_t bytes = static_cast<size_t>(a.w) * a.h * a.want;
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes));
    if (copy) std::memcpy(copy, a.pixels, bytes);
    else error = "out of memory";
    a.pixels = copy;
    ok = copy != nullptr;
  }
  if (jumped) error = std::string("corrupt data (decoder check failed: ") + g.failed + ")";
  else if (!ok && error.empty()) error = stbi_failure_reason() ? stbi_failure_reason() : "unknown error";
  while (g.blocks) {
    Block* b = g.blocks;
    g.blocks = b->next;
    std::free(b);
  }
  t_guard = outer;
  return ok;
}

} // namespace

bool tl_stb_info(const uint8_t* data, size_t size, int& w, int& h, int& comp, bool& is16, std::string& error) {
  Args a{data, size, 0, 0, 0, 0, false, false, nullptr};
  if (!guarded(Call::info, a, error)) return false;
  w = a.w;
  h = a.h;
  comp = a.comp;
  is16 = a.is16;
  return true;
}

unsigned char* tl_stb_load(const uint8_t* data, size_t size, int want, bool flip, int& w, int& h,
                           std::string& error) {
  stbi_set_flip_vertically_on_load_thread(flip ? 1 : 0);
  Args a{data, size, want, 0, 0, 0, false, false, nullptr};
  if (!guarded(Call::load, a, error)) return nullptr;
  w = a.w;
  h = a.h;
  return a.pixels;
}

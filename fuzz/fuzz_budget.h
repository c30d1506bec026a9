// Heap budget of one fuzz input. A loader may hold at most a small multiple
// of the input's size plus the fixed tables of its format; libFuzzer's own
// limits (-malloc_limit_mb, -rss_limit_mb) only see absolute sizes, so a
// 40-byte file that asks for 10 MB would pass them. The sanitizer's malloc
// hooks count the live bytes while the loader runs; a peak or a single block
// beyond the budget aborts the run with the figures, and the input is kept as
// a crash.
#pragma once
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz_budget {

struct Limits {
  size_t fixed;          // fixed tables of the format, bytes
  double per_byte;       // plus this many bytes per input byte
  size_t single_fixed;   // any one block: at most this
  double single_per_byte; // plus this many bytes per input byte
  // Blocks the fixed tables are made of (counted in the peak, exempt from the
  // single-block limit); null when the format has none.
  bool (*table_block)(size_t bytes) = nullptr;
};

struct State {
  bool active = false;
  int64_t live = 0, peak = 0;
  size_t largest = 0;  // largest block that is not a table
};
inline State g_state;
inline const Limits* g_limits = nullptr;

inline void on_malloc(const volatile void*, size_t bytes) {
  State& s = g_state;
  if (!s.active) return;
  s.live += static_cast<int64_t>(bytes);
  if (s.live > s.peak) s.peak = s.live;
  if (bytes > s.largest && !(g_limits->table_block && g_limits->table_block(bytes))) s.largest = bytes;
}

inline void on_free(const volatile void* p) {
  // Blocks from before the input only lower the count: the peak stays honest
  // for what the input made the loader take.
  if (g_state.active && p) g_state.live -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<void*>(p)));
}

inline void install() {
  static bool done = false;
  if (!done) done = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
}

// Counts the heap from construction to destruction and checks it there.
class Scope {
public:
  Scope(const Limits& limits, size_t input_size) : size_(input_size) {
    install();
    g_limits = &limits;
    g_state = State{};
    g_state.active = true;
  }
  ~Scope() {
    g_state.active = false;
    const Limits& l = *g_limits;
    const double peak_limit = static_cast<double>(l.fixed) + l.per_byte * static_cast<double>(size_);
    const double single_limit = static_cast<double>(l.single_fixed) + l.single_per_byte * static_cast<double>(size_);
    if (static_cast<double>(g_state.peak) > peak_limit || static_cast<double>(g_state.largest) > single_limit) {
      std::fprintf(stderr,
                   "==fuzz_budget== input of %zu bytes: peak %lld bytes (limit %.0f), largest block %zu bytes "
                   "(limit %.0f)\n",
                   size_, static_cast<long long>(g_state.peak), peak_limit, g_state.largest, single_limit);
      std::abort();
    }
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  size_t size_;
};

} // namespace fuzz_budget

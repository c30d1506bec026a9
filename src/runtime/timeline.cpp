// The timeline file: fixed-column text, read once at start, looked up and
// dispatched every frame.
#include "runtime/timeline.h"

#include "parts/parts.h"
#include "platform/platform.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

TTimeLine* timeline = nullptr;
int32_t timeline_count = 0;

namespace {

// Only the first 255 characters of a line are kept.
constexpr size_t LINE_MAX_CHARS = 255;

// Columns are 1-based in the file format.
struct Field {
  size_t column, width;
};
constexpr Field F_START{10, 6}, F_PART{17, 2}, F_ORIGIN{20, 7};
constexpr Field F_PARAMS[6] = {{28, 8}, {37, 7}, {45, 7}, {53, 7}, {61, 7}, {69, 7}};

// The piece of the line a field covers; shorter or empty where the line ends
// early.
std::string_view field_text(std::string_view line, Field f) {
  size_t first = f.column - 1;
  if (first >= line.size()) return {};
  return line.substr(first, f.width);
}

size_t skip_blanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  return i;
}

size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
  return i;
}

// Optional sign and decimal digits running to the end of the field; anything
// else reads as 0.
int32_t parse_int_field(std::string_view s) {
  size_t i = skip_blanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t digits = i;
  i = skip_digits(s, i);
  if (i == digits || i != s.size()) return 0;
  // At most 8 characters per field, so this cannot overflow; the clamp keeps
  // it so if a wider field is ever added.
  int64_t v = 0;
  for (size_t k = digits; k < i; k++) {
    v = v * 10 + (s[k] - '0');
    if (v > std::numeric_limits<int32_t>::max()) return 0;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

// Optional sign, digits, optional point with digits, optional exponent,
// running to the end of the field; anything else reads as 0. A value that a
// Single cannot hold also reads as 0.
float parse_real_field(std::string_view s) {
  size_t i = skip_blanks(s);
  size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  size_t digits = i;
  i = skip_digits(s, i);
  if (i == digits) return 0;
  if (i < s.size() && s[i] == '.') {
    size_t frac = ++i;
    i = skip_digits(s, i);
    if (i == frac) return 0;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    size_t exp = i;
    i = skip_digits(s, i);
    if (i == exp) return 0;
  }
  if (i != s.size()) return 0;
  // from_chars takes no '+' and is independent of the locale.
  bool negative = s[begin] == '-';
  if (s[begin] == '+' || s[begin] == '-') begin++;
#ifdef __EMSCRIPTEN__
  // The page's C++ library has no from_chars for floats: the C library's
  // strtod in the C locale, on the text already checked above.
  float v = static_cast<float>(sys_strtod_c(std::string(s.substr(begin))));
#else
  float v = 0;
  auto r = std::from_chars(s.data() + begin, s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
#endif
  return negative ? -v : v;
}

bool is_entry_line(std::string_view line) {
  if (!line.empty() && line[0] == '#') return false;
  return parse_int_field(field_text(line, F_PART)) > 0;
}

TTimeLine parse_entry(std::string_view line) {
  TTimeLine e{};
  e.start = parse_int_field(field_text(line, F_START));
  e.part = parse_int_field(field_text(line, F_PART));
  e.origin = parse_int_field(field_text(line, F_ORIGIN));
  float* params[6] = {&e.param1, &e.param2, &e.param3, &e.param4, &e.param5, &e.param6};
  for (int k = 0; k < 6; k++) *params[k] = parse_real_field(field_text(line, F_PARAMS[k]));
  return e;
}

// Calls fn(line) for every line of text, each cut to its first 255
// characters. A line ends at LF, CR LF or a lone CR.
template <typename Fn> void for_each_line(std::string_view text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') end++;
    std::string_view line = text.substr(pos, end - pos);
    if (line.size() > LINE_MAX_CHARS) line = line.substr(0, LINE_MAX_CHARS);
    fn(line);
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    pos = end;
  }
}

// First pass. The count is an int32 and count + 1 entries are allocated, so
// it stops one short of the largest int32; *capped tells that it did.
int32_t count_entries(std::string_view text, bool* capped = nullptr) {
  int32_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    if (!is_entry_line(line)) return;
    if (count < std::numeric_limits<int32_t>::max() - 1) count++;
    else if (capped) *capped = true;
  });
  return count;
}

// Second pass: fills at most capacity entries in file order; returns how many.
int32_t fill_entries(std::string_view text, TTimeLine* out, int32_t capacity) {
  int32_t n = 0;
  for_each_line(text, [&](std::string_view line) {
    if (n < capacity && is_entry_line(line)) out[n++] = parse_entry(line);
  });
  return n;
}

// Ascending by start; entries with equal starts keep their file order. That
// is exactly what count passes of neighbour swaps (a strictly greater start on
// the left) produce, but in n log n: the passes are quadratic, and a timeline
// of some ten thousand lines would stall the start for seconds.
void sort_entries(TTimeLine* e, int32_t count) {
  std::stable_sort(e, e + count, [](const TTimeLine& a, const TTimeLine& b) { return a.start < b.start; });
}

} // namespace

std::vector<TTimeLine> timeline_parse(const std::string& text) {
  int32_t count = count_entries(text);
  std::vector<TTimeLine> entries(static_cast<size_t>(count));
  int32_t n = fill_entries(text, entries.data(), count);
  entries.resize(static_cast<size_t>(n));
  sort_entries(entries.data(), n);
  return entries;
}

void timeline_load(const char* filename) {
  FILE* f = sys_fopen(filename, "rb");
  if (!f) sys_io_error(filename, sys_open_failure(filename));
  // Both passes run over one copy of the file, so a file that changes between
  // them cannot hand the second pass more entries than the first counted.
  std::string text;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) sys_io_error(filename, 100);

  bool capped = false;
  int32_t count = count_entries(text, &capped);
  if (capped)
    sys_log(std::string("[timeline] ") + filename + ": too many entries, the rest is ignored");
  size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(TTimeLine);
  auto* entries = static_cast<TTimeLine*>(SYS_MemGet(bytes, "Timeline entries"));
  if (!entries) sys_runtime_error(203, std::string("timeline ") + filename);
  int32_t n = fill_entries(text, entries, count);
  entries[n] = TTimeLine{};
  entries[n].start = TIMELINE_END_MARKER;
  sort_entries(entries, n);

  SYS_MemFree(&timeline);
  timeline = entries;
  timeline_count = n;
}

int32_t timeline_lookup(int32_t key) {
  if (!timeline) return -1;
  for (int32_t i = 0; i < timeline_count; i++)
    if (timeline[i].start <= key && key < timeline[i + 1].start) return i;
  return -1;
}

void part_dispatch(const TTimeLine& entry, const PartFrame& frame) {
  int32_t id = entry.part;
  // Id 4 has no routine; neither has anything outside 1..16.
  if (id < 1 || id > 16 || id == 4) return;
  PartRoutine routine = part_routines[id];
  if (routine)
    routine(frame, entry.origin, entry.param1, entry.param2, entry.param3, entry.param4, entry.param5, entry.param6);
}

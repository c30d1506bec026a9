// The timeline file: fixed-column text, one entry a line.
#include "formats/timeline_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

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
  // strtod, on the text already checked above (the page never leaves the C
  // locale).
  float v = static_cast<float>(std::strtod(std::string(s.substr(begin)).c_str(), nullptr));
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

std::vector<TTimeLine> timeline_parse(const std::string& text, bool* capped) {
  int32_t count = count_entries(text, capped);
  std::vector<TTimeLine> entries(static_cast<size_t>(count));
  int32_t n = fill_entries(text, entries.data(), count);
  entries.resize(static_cast<size_t>(n));
  sort_entries(entries.data(), n);
  return entries;
}

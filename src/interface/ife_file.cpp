// The layer-set text file: reading (ife_parse, ife_load) and writing (ife_format).
#include "interface/interface.h"

#include "platform/platform.h"
#include "textures/textures.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// This limit ties three places together: the cut in Cursor::read, the copy in copy_name and the
// length check in name_ok. With the terminating zero it exactly fills the 256-byte name arrays of
// ife_layer, so raising it means enlarging those arrays too.
constexpr size_t LINE_MAX_CHARS = 255; // a line is read into a short string

// Run-time error codes for the two kinds of refusal.
constexpr int CODE_NOT_INTEGER = 106;
constexpr int CODE_RANGE = 201;

// Counting the carriage return as a blank is what lets files with CRLF line ends parse: lines are
// split at "\n" and trim then drops the "\r" left behind.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) a++;
  while (b > a && blank(s[b - 1])) b--;
  return s.substr(a, b - a);
}

// Only the very first character counts, so an indented "#" is an ordinary value line.
bool is_comment(std::string_view raw) { return !raw.empty() && raw[0] == '#'; }

// The value lines of a file, read one at a time: comment lines (first
// character "#") skipped, every line cut to 255 characters and trimmed. Only
// the current line is held, so a file of many short lines costs no more
// memory than its text.
struct Cursor {
  explicit Cursor(const std::string& t) : text(t) {
    // One counting pass: how many value lines there are (for the count
    // checks) and how many lines in all (for line numbers past the end).
    for (size_t pos = 0; pos < text.size();) {
      // find gives npos when no newline is left, and min turns that into the text's end, so a last
      // line without a newline still counts.
      size_t end = std::min(text.find('\n', pos), text.size());
      line_total++;
      // Empty lines count as value lines; an empty image or aux name is legal, so they can't be
      // skipped.
      if (!is_comment(std::string_view(text).substr(pos, end - pos))) value_left++;
      pos = end + 1;
    }
  }
  // Held by reference: the text must outlive the cursor.
  const std::string& text;
  size_t pos = 0;
  int number = 0;        // lines passed so far
  int line_total = 0;
  size_t value_left = 0; // value lines not read yet
  int last_number = 0;   // 1-based number of the line read last
  bool past_end = false; // the last read was past the end of the file
  std::string line;

  // The next value line; past the end of the file every line is empty.
  const std::string& read() {
    while (pos < text.size()) {
      size_t end = std::min(text.find('\n', pos), text.size());
      // The cut comes before the trim, so leading blanks use up part of the 255 characters. The
      // rest of a longer line is dropped, because pos moves on from the real line end.
      std::string_view raw = std::string_view(text).substr(pos, std::min(end - pos, LINE_MAX_CHARS));
      number++;
      pos = end + 1;
      if (is_comment(raw)) continue;
      value_left--;
      line = trim(std::string(raw));
      last_number = number;
      past_end = false;
      return line;
    }
    past_end = true;
    last_number = ++line_total;
    line.clear();
    return line;
  }
  size_t left() const { return value_left; }
};

// Copies at most 255 bytes and ends them with a zero; the bytes after the zero are left as they
// were.
void copy_name(char dst[256], const std::string& s) {
  size_t n = std::min(s.size(), LINE_MAX_CHARS);
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}

// Reads leniently: leading blanks, a sign, digits with an optional point and
// fraction, an optional exponent; anything else (or nothing) is 0.
double lenient_number(const std::string& f) {
  size_t i = 0, n = f.size();
  while (i < n && (f[i] == ' ' || f[i] == '\t')) i++;
  size_t start = i;
  if (i < n && (f[i] == '+' || f[i] == '-')) i++;
  size_t digits = 0;
  while (i < n && f[i] >= '0' && f[i] <= '9') i++, digits++;
  if (i < n && f[i] == '.') {
    i++;
    while (i < n && f[i] >= '0' && f[i] <= '9') i++, digits++;
  }
  if (digits == 0) return 0;
  if (i < n && (f[i] == 'e' || f[i] == 'E')) {
    i++;
    if (i < n && (f[i] == '+' || f[i] == '-')) i++;
    size_t exp_digits = 0;
    while (i < n && f[i] >= '0' && f[i] <= '9') i++, exp_digits++;
    if (exp_digits == 0) return 0;
  }
  // Leftover characters void the whole field instead of ending the number early: "12px" is 0, not
  // 12.
  if (i != n) return 0;
  // The text is now known to be a plain number: convert it in the C locale.
  return sys_strtod_c(f.substr(start));
}

std::string where(const char* file, int line) { return std::string(file) + ": line " + std::to_string(line) + ": "; }

// On failure v keeps its old value, and error and code are filled in. Past the end the line is
// empty, which ife_strict_int refuses, so the past_end test below only picks the wording.
bool read_int(Cursor& c, const char* file, const char* what, int32_t& v, std::string& error, int& code) {
  const std::string& s = c.read();
  if (ife_strict_int(s, v)) return true;
  code = CODE_NOT_INTEGER;
  if (c.past_end)
    error = where(file, c.last_number) + "the file ends where the " + what + " belongs";
  else
    error = where(file, c.last_number) + what + " \"" + s + "\" is not an integer";
  return false;
}

// Builds the set in a local and hands it to out only on full success, so on every failure out
// stays empty. Whatever out held before is overwritten without being freed; a caller reusing a set
// must call ife_free first.
bool parse(const std::string& text, const char* file, ife_interface& out, std::string& error, int& code,
           std::string* warning) {
  out = ife_interface{0, 0, nullptr};
  Cursor c(text);
  ife_interface set{0, 0, nullptr};
  // The one way out once memory may be held: it frees the layers and the keys read so far. The two
  // header reads return directly because nothing is allocated at that point.
  auto fail = [&](int with_code, const std::string& msg) {
    code = with_code;
    error = msg;
    ife_free(set);
    return false;
  };

  if (!read_int(c, file, "layer count", set.layerCount, error, code)) return false;
  // Kept because reading the second header value moves last_number on, while the count checks
  // below must name the line of the layer count.
  int count_line = c.last_number;
  if (!read_int(c, file, "second header value", set.spare, error, code)) return false;
  int32_t layers = set.layerCount;
  set.layerCount = 0; // nothing allocated yet
  if (layers < 0 || layers > IFE_MAX_LAYERS)
    return fail(CODE_RANGE, where(file, count_line) + "layer count " + std::to_string(layers) + " outside 0.." +
                                std::to_string(IFE_MAX_LAYERS));
  // Every layer has at least five lines of its own (three names, key count, blend).
  if (static_cast<size_t>(layers) * 5 > c.left())
    return fail(CODE_RANGE, where(file, count_line) + "layer count " + std::to_string(layers) + " needs at least " +
                                std::to_string(layers * 5) + " more lines, the file has " + std::to_string(c.left()));
  set.layers = static_cast<ife_layer*>(SYS_MemGet(sizeof(ife_layer) * layers, "Interface layers"));
  if (!set.layers) return fail(203, std::string(file) + ": no memory for " + std::to_string(layers) + " layers");
  // Set only now that the array exists. From here a failure makes ife_free walk every layer, also
  // those not reached yet, so this code relies on SYS_MemGet handing out zeroed memory.
  set.layerCount = layers;

  for (int32_t i = 0; i < layers; i++) {
    ife_layer& l = set.layers[i];
    copy_name(l.image, c.read());
    copy_name(l.aux1, c.read());
    copy_name(l.aux2, c.read());
    int32_t keys;
    if (!read_int(c, file, "key count", keys, error, code)) return fail(code, error);
    int key_line = c.last_number;
    int32_t blend;
    if (!read_int(c, file, "blend mode", blend, error, code)) return fail(code, error);
    // A blend of 256 becomes 0 and -1 becomes 255. The key count's range is tested only after this
    // line, so a blend that is not an integer is reported ahead of a key count out of range.
    l.blend = static_cast<uint8_t>(blend); // stored modulo 256
    if (keys < 0 || keys > IFE_MAX_KEYS)
      return fail(CODE_RANGE, where(file, key_line) + "key count " + std::to_string(keys) + " outside 0.." +
                                  std::to_string(IFE_MAX_KEYS));
    // Key lines the file does not have read as empty lines: all zeros. Only
    // the last layer can end that way (the next one would miss its key count).
    if (static_cast<size_t>(keys) > c.left()) {
      std::string w = where(file, key_line) + "key count " + std::to_string(keys) + " but only " +
                      std::to_string(c.left()) + " lines follow; the missing keys read as 0";
      if (warning)
        *warning = w;
      else
        SYS_DbgLog(("[ife] " + w + "\n").c_str());
    }
    l.keys = static_cast<ife_keys*>(SYS_MemGet(sizeof(ife_keys) * keys, "Animation keys for interface"));
    if (!l.keys) return fail(203, std::string(file) + ": no memory for " + std::to_string(keys) + " keys");
    l.keyCount = keys;
    for (int32_t k = 0; k < keys; k++) {
      // s refers to the cursor's own line buffer, which the next read overwrites; take all fields
      // from it within this pass.
      const std::string& s = c.read();
      ife_keys& key = l.keys[k];
      // Times may be written with a fraction: "2.5" gives 2 and "3.5" gives 4. The clamp holds
      // "3e9" at 2147483647 instead of letting it wrap.
      int64_t t = ife_round(ife_field(s, 1));
      key.time = static_cast<int32_t>(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
      key.x = static_cast<float>(ife_field(s, 2));
      key.y = static_cast<float>(ife_field(s, 3));
      key.ease = static_cast<uint8_t>(ife_round(ife_field(s, 4))); // modulo 256
      key.angle = static_cast<float>(ife_field(s, 5));
      key.width = static_cast<float>(ife_field(s, 6));
      key.height = static_cast<float>(ife_field(s, 7));
      key.red = static_cast<float>(ife_field(s, 8));
      key.green = static_cast<float>(ife_field(s, 9));
      key.blue = static_cast<float>(ife_field(s, 10));
      key.alpha = static_cast<float>(ife_field(s, 11));
    }
  }
  // Only the struct is copied, so the arrays now belong to the caller, who gives them back with
  // ife_free.
  out = set;
  return true;
}

// --- writing

bool name_ok(const char* name, const char* what, int layer, std::string& why) {
  std::string s(name);
  std::string which = std::string(what) + " of layer " + std::to_string(layer);
  if (s.size() > LINE_MAX_CHARS) why = which + " longer than 255 characters";
  else if (!s.empty() && s[0] == '#') why = which + " starts with \"#\" (it would read as a comment)";
  else if (s.find('\n') != std::string::npos || s.find('\r') != std::string::npos) why = which + " holds a line break";
  else if (trim(s) != s) why = which + " begins or ends with blanks (they would be trimmed)";
  else return true;
  return false;
}

// Nine significant digits are enough to tell any two floats apart; 0.1f is written as 0.100000001.
void put_float(std::string& out, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  out += buf;
}

} // namespace

bool ife_strict_int(const std::string& s, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stops before v can overflow, yet lets 2147483648 through, since with a minus sign it is the
    // smallest int32. Without the sign the test after the loop refuses it.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// The limits near 9.2e18 come first because casting a double beyond the int64 range is undefined.
int64_t ife_round(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  double f = std::floor(v);
  double d = v - f;
  int64_t i = static_cast<int64_t>(f);
  // f is the floor, so halves work for negative values as well: 2.5 has the even floor 2 and stays
  // 2, while -2.5 has the odd floor -3 and moves up to -2.
  if (d > 0.5 || (d == 0.5 && (i & 1))) i++;
  return i;
}

// Every single space separates, so two in a row enclose an empty field: in "10  20" field 2 is 0
// and field 3 is 20. A tab does not separate; "1\t2" is one field, and not a number.
double ife_field(const std::string& line, int n) {
  if (n < 1) return 0;
  size_t start = 0;
  for (int i = 1; i < n; i++) {
    size_t sp = line.find(' ', start);
    if (sp == std::string::npos) return 0; // fewer fields than n
    start = sp + 1;
  }
  size_t end = line.find(' ', start);
  return lenient_number(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool ife_parse(const std::string& text, const char* fileName, ife_interface& out, std::string& error,
               std::string* warning) {
  int code = 0;
  return parse(text, fileName ? fileName : "", out, error, code, warning);
}

// The keys go first, because their pointers live inside the layer block.
void ife_free(ife_interface& set) {
  if (set.layers)
    for (int32_t i = 0; i < set.layerCount; i++) SYS_MemFree(&set.layers[i].keys);
  SYS_MemFree(&set.layers);
  set.layerCount = 0;
}

void ife_load(ife_interface& set, const char* fileName, const char* directory) {
  std::string name = fileName ? fileName : "";
  SYS_DbgLog(("[ife] load: " + name + "\n").c_str());
  std::vector<uint8_t> bytes;
  if (!sys_read_file(name, bytes)) sys_io_error(name, 2);
  std::string error;
  int code = 0;
  if (!parse(std::string(bytes.begin(), bytes.end()), name.c_str(), set, error, code, nullptr))
    sys_runtime_error(code, error);
  std::string dir = directory ? directory : "";
  for (int32_t i = 0; i < set.layerCount; i++) {
    ife_layer& l = set.layers[i];
    // The match is exact, including case: "rt" would be loaded as an image file.
    if (std::strcmp(l.image, "RT") != 0 && std::strcmp(l.image, "GLOW") != 0)
      l.texture = tm_load((dir + "/" + l.image).c_str(), 1);
    else
      l.texture = 0;
    // Clamp this layer's own texture, also when an earlier load made it (the
    // texture manager binds only what it creates).
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(l.texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
}

// An empty result means refusal. Success can't be mistaken for it, as the text always starts with
// the comment line below.
std::string ife_format(const ife_interface& set, std::string* error) {
  std::string why;
  auto refuse = [&](const std::string& w) {
    if (error) *error = w;
    return std::string();
  };
  if (set.layerCount < 0 || set.layerCount > IFE_MAX_LAYERS || (set.layerCount > 0 && !set.layers))
    return refuse("layer count " + std::to_string(set.layerCount) + " outside 0.." + std::to_string(IFE_MAX_LAYERS));
  std::string out = "# layer set: " + std::to_string(set.layerCount) + " layers\n";
  out += std::to_string(set.layerCount) + "\n" + std::to_string(set.spare) + "\n";
  for (int32_t i = 0; i < set.layerCount; i++) {
    const ife_layer& l = set.layers[i];
    if (!name_ok(l.image, "image", i, why) || !name_ok(l.aux1, "aux1", i, why) || !name_ok(l.aux2, "aux2", i, why))
      return refuse(why);
    if (l.keyCount < 0 || l.keyCount > IFE_MAX_KEYS || (l.keyCount > 0 && !l.keys))
      return refuse("key count " + std::to_string(l.keyCount) + " of layer " + std::to_string(i) + " outside 0.." +
                    std::to_string(IFE_MAX_KEYS));
    out += "# layer " + std::to_string(i) + "\n";
    out += std::string(l.image) + "\n" + l.aux1 + "\n" + l.aux2 + "\n";
    out += std::to_string(l.keyCount) + "\n" + std::to_string(l.blend) + "\n";
    for (int32_t k = 0; k < l.keyCount; k++) {
      const ife_keys& key = l.keys[k];
      const float values[] = {key.x, key.y, key.angle, key.width, key.height, key.red, key.green, key.blue, key.alpha};
      // "inf" or "nan" in the file would read back as 0 through lenient_number, so such a value is
      // refused here.
      for (float v : values)
        if (!std::isfinite(v))
          return refuse("key " + std::to_string(k) + " of layer " + std::to_string(i) + " holds a value that is not finite");
      // The order must match the field numbers in parse: time, x, y, ease, angle, width, height,
      // red, green, blue, alpha as fields 1 to 11, with exactly one space between them.
      out += std::to_string(key.time);
      for (float v : {key.x, key.y}) {
        out += ' ';
        put_float(out, v);
      }
      out += ' ' + std::to_string(key.ease);
      for (float v : {key.angle, key.width, key.height, key.red, key.green, key.blue, key.alpha}) {
        out += ' ';
        put_float(out, v);
      }
      out += '\n';
    }
  }
  return out;
}

bool ife_write(const char* path, const ife_interface& set, std::string* error) {
  // Formatting comes before opening, so a refused set leaves an existing file at path untouched.
  std::string text = ife_format(set, error);
  if (text.empty()) return false;
  FILE* f = path ? sys_fopen(path, "wb") : nullptr;
  if (!f) {
    if (error) *error = std::string("cannot create ") + (path ? path : "(null)");
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first in the expression so that it runs even after a short write; it can also
  // report an error that only shows when buffered data is flushed.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = std::string("cannot write ") + path;
  return ok;
}

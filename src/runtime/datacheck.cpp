// The data folder checked with the loaders' file halves: nothing here needs
// GL or ends the program, so a tool, a test and the running demo can all ask.
#include "runtime/datacheck.h"

#include "parts/font.h"
#include "parts/text.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "assets/assets.h"
#include "runtime/clock.h"
#include "runtime/timeline.h"
#include "textures/textures.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

// Walks the asset table and appends a DataProblem for each fault found, going on to the next asset
// after a failure so that one run reports as much as possible. Scene and layer checks also collect
// the image names they refer to; these join the table's own textures in one list, which is decoded
// in a second pass with duplicates dropped. The built-in text lines are checked last. Image
// decoding goes through a replaceable function pointer, the one piece of state a caller can
// change.
constexpr int32_t SYNC_PER_BAR = 4000; // four beats of 1000 units

std::string path_in(const std::string& dir, const std::string& name) { return dir + "/" + name; }

bool read_in(const std::string& dir, const std::string& name, std::vector<uint8_t>& bytes) {
  return sys_read_file(path_in(dir, name), bytes);
}

void add(std::vector<DataProblem>& out, const std::string& file, int line, const std::string& what) {
  out.push_back(DataProblem{file, line, what});
}

// Lines as the timeline reader splits them: LF, CR LF or a lone CR.
template <typename Fn> void for_each_line(std::string_view text, Fn fn) {
  size_t pos = 0;
  int number = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') end++;
    // Numbers start at 1 and count blank lines too, so they match what an editor shows. A final
    // line break adds no empty line after it.
    fn(++number, text.substr(pos, end - pos));
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    pos = end;
  }
}

// Columns count from 1, so column(line, 10, 6) reads indexes 9 to 14. A line that ends early gives
// a shorter or empty field instead of throwing.
std::string_view column(std::string_view line, size_t first, size_t width) {
  if (first - 1 >= line.size()) return {};
  return line.substr(first - 1, width);
}

// Blanks, then an optional sign and digits to the end of the field.
bool strict_int(std::string_view s, bool allow_empty) {
  // Blanks may lead but not trail: "  +12" passes, "12 " and a lone "-" fail. An all-blank field
  // passes only with allow_empty.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  if (i == s.size()) return allow_empty;
  if (s[i] == '+' || s[i] == '-') i++;
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
  return i > digits && i == s.size();
}

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool decode_with_module(const std::string& path, std::string& error) {
  // Both pointers are needed before starting, since a loaded bitmap has to be handed back through
  // txFree.
  if (!txLoad || !txFree) {
    error = "no texture loader to decode it with";
    return false;
  }
  txBitmap* b = txLoad(path.c_str());
  if (!b) {
    error = "the texture loader refused it";
    return false;
  }
  txFree(&b);
  return true;
}

} // namespace

// Called by data_check_image_file. A replacement should fill error when it returns false, because
// that text goes straight into the reported problem.
bool (*data_decode_image)(const std::string& path, std::string& error) = decode_with_module;

std::string data_problem_text(const DataProblem& p) {
  return p.file + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " + p.what;
}

// Each count is the highest object index the part uses plus one, so object 24 needs 25 objects.
// The scene check compares these as minimums; extra objects are fine.
const std::vector<DataObjectNeed>& data_object_needs() {
  static const std::vector<DataObjectNeed> needs = {
      {"part1.vtl", 2, "the opening turns objects 0 and 1"},
      {"part1b.vtl", 2, "the opening turns objects 0 and 1"},
      {"kockak.vtl", 25, "the cube block keeps object 24 still"},
      {"part3crashed.vtl", 2, "the crash leaves object 1 alone and turns the others"},
      {"part4.vtl", 3, "the wire part switches the emitter of object 2"},
      {"part5.vtl", 2, "the sparks part switches the emitter of object 1"},
  };
  return needs;
}

// Capital letters are not in the set, so data_check_text reports any it meets.
bool data_glyph_allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '\'' || c == '-' ||
         c == '!' || c == '?' || c == ' ' || c == '_';
}

void data_check_timeline(const std::string& text, const std::string& name, std::vector<DataProblem>& out) {
  int entries = 0;
  for_each_line(text, [&](int number, std::string_view line) {
    if (line.size() > 255) line = line.substr(0, 255);
    // The blank test must come first: it is also true for an empty line, which has no line[0] to
    // look at.
    if (blank(line) || line[0] == '#') return;
    std::string_view start = column(line, 10, 6), part = column(line, 17, 2);
    // Only the origin may be left blank. Passing this test also means the stoi calls below find
    // digits and cannot throw, as the fields are at most six characters wide.
    if (!strict_int(part, false) || !strict_int(start, false) || !strict_int(column(line, 20, 7), true)) {
      add(out, name, number, "malformed line (start in columns 10-15, part 17-18, origin 20-26)");
      return;
    }
    // Only a part field above 0 makes an entry; the reader skips the rest.
    int32_t id = std::stoi(std::string(part));
    if (id <= 0) {
      add(out, name, number, "part id " + std::to_string(id) + ": the line is skipped");
      return;
    }
    // Counted before the checks below, so an entry with an unknown part or an odd start still
    // counts. Malformed and skipped lines do not, and a file holding nothing else also gets the
    // "no timeline entries" problem.
    entries++;
    int32_t at = std::stoi(std::string(start));
    if (id > 16 || id == 4) add(out, name, number, "part id " + std::to_string(id) + " has no routine");
    // A start of 8000 is on bar 2 and passes; 8500 leaves 500 and is reported.
    if (at % SYNC_PER_BAR != 0)
      add(out, name, number,
          "entry starts at " + std::to_string(at) + ", off the bar line (a multiple of " + std::to_string(SYNC_PER_BAR) + ")");
  });
  if (entries == 0) add(out, name, 0, "no timeline entries");
}

void data_check_scene_file(const std::string& dir, const std::string& name, bool with_textures,
                           std::vector<DataProblem>& out, std::vector<std::string>* textures) {
  VTL_SCENE s{};
  VTL_LOADREPORT r;
  if (!vtl_loadscenefile(s, path_in(dir, name).c_str(), &r)) {
    add(out, name, 0, "missing or unreadable scene file");
    // The scene starts zeroed and is freed on this path as well, so whatever a failed load had
    // already stored is released.
    vtl_freescene(s);
    return;
  }
  // Problems here do not end the check: the scene did load, so its object count and textures are
  // still examined.
  if (!r.sound() || r.sizecorruptions > 0)
    add(out, name, 0,
        "scene loads with problems: " + std::to_string(r.refused) + " chunks refused, " +
            std::to_string(r.sizecorruptions) + " size corruptions, " + std::to_string(r.hidden) +
            " objects hidden, " + std::to_string(r.droppedtracks) + " tracks dropped" +
            (r.truncated ? ", truncated" : ""));
  // Matched by bare file name, so the caller must pass the name without a folder.
  for (const DataObjectNeed& n : data_object_needs())
    if (name == n.scene && s.objectcount < n.objects)
      add(out, name, 0,
          "has " + std::to_string(s.objectcount) + " objects, needs " + std::to_string(n.objects) + ": " + n.why);
  if (with_textures) {
    auto need = [&](const std::string& t, const std::string& what) {
      if (t.empty()) return;
      // Recorded before the file is looked for, so a missing texture is in the list too;
      // data_check then skips it, as it is reported here with the material or object that wants
      // it.
      if (textures) textures->push_back(t);
      std::vector<uint8_t> bytes;
      if (!read_in(dir, t, bytes)) add(out, name, 0, what + " texture " + t + " is missing");
    };
    for (int32_t m = 0; s.materials && m < s.materialcount; m++) {
      const VTL_MATERIAL& mat = s.materials[m];
      std::string tex = vtl_str(mat.texturename);
      // The "$framebuffer$.jpg" name is not looked up on disk, so it neither counts as missing nor
      // reaches the decoding pass.
      if (mat.textured && tex != "$framebuffer$.jpg") need(tex, "material " + std::to_string(m));
      if (mat.envmap) need(vtl_str(mat.envmaptexture), "material " + std::to_string(m) + " environment");
    }
    for (int32_t i = 0; s.objects && i < s.objectcount; i++)
      need(vtl_str(s.objects[i].particledata.particletexture), "object " + std::to_string(i) + " particle");
  }
  vtl_freescene(s);
}

void data_check_layers_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out,
                            std::vector<std::string>* images) {
  std::vector<uint8_t> bytes;
  if (!read_in(dir, name, bytes)) {
    add(out, name, 0, "missing or unreadable layer set");
    return;
  }
  ife_interface set{};
  std::string error, warning;
  if (!ife_parse(std::string(bytes.begin(), bytes.end()), name.c_str(), set, error, &warning)) {
    add(out, name, 0, error);
    return;
  }
  if (!warning.empty()) add(out, name, 0, warning);
  for (int32_t i = 0; i < set.layerCount; i++) {
    std::string image = set.layers[i].image;
    // These two names are not treated as files either.
    if (image == "RT" || image == "GLOW") continue;
    if (images) images->push_back(image);
    std::vector<uint8_t> b;
    if (!read_in(dir, image, b)) add(out, name, 0, "layer " + std::to_string(i) + " image " + image + " is missing");
  }
  ife_free(set);
}

void data_check_image_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out) {
  std::vector<uint8_t> bytes;
  // Read first so that an absent file and one that will not decode get different messages.
  if (!read_in(dir, name, bytes)) {
    add(out, name, 0, "missing or unreadable image");
    return;
  }
  std::string error;
  if (!data_decode_image(path_in(dir, name), error)) add(out, name, 0, "does not decode: " + error);
}

void data_check_glyph_file(const std::string& dir, const std::string& name, std::vector<DataProblem>& out) {
  std::vector<uint8_t> bytes;
  if (!read_in(dir, name, bytes)) {
    add(out, name, 0, "missing or unreadable glyph file");
    return;
  }
  std::string error;
  if (!font_parse_glyphs(bytes.data(), bytes.size(), error)) add(out, name, 0, error);
}

void data_check_music_file(const std::string& dir, const std::string& name, const std::vector<TTimeLine>& entries,
                           std::vector<DataProblem>& out) {
  std::vector<uint8_t> bytes;
  if (!read_in(dir, name, bytes)) {
    add(out, name, 0, "missing or unreadable music file");
    return;
  }
  uint64_t frames = 0;
  std::string error;
  if (!snd_probe_file(path_in(dir, name).c_str(), frames, error)) {
    add(out, name, 0, "does not decode: " + error);
    return;
  }
  // The music has to last as long as the demo plays, and reach the last
  // timeline entry; a shorter one starts again from its beginning.
  double ms = frames * 1000.0 / SND_RATE;
  // Starting from 0 means an empty entry list can never trigger the second message below.
  int32_t last = 0;
  for (const TTimeLine& e : entries) last = std::max(last, e.start);
  char what[160] = "";
  // At most one of the two is reported, the running time first. Music of 264 s fails here; 265 s
  // passes and is about 574167 in sync time, so an entry at 576000 would be reported by the second
  // test.
  if (ms < RUNTIME_RUN_MS)
    std::snprintf(what, sizeof what, "lasts %.2f s, shorter than the %.2f s the timeline plays (it would start again)",
                  ms / 1000, RUNTIME_RUN_MS / 1000.0);
  else if (clock_ms_to_sync(ms) < last)
    std::snprintf(what, sizeof what, "lasts %.2f s, ends before the last timeline entry (at %d)", ms / 1000, last);
  if (*what) add(out, name, 0, what);
}

void data_check_text(std::vector<DataProblem>& out) {
  struct Block {
    const char* name;
    const char* const* lines;
    int count;
  };
  // The counts are written by hand and the arrays are seen only as pointers, so a count must
  // change with its array; one too large would read past the end.
  const Block blocks[] = {{"text_trench", text_trench, 20},         {"text_wire", text_wire, 11},
                          {"text_wire_solid", text_wire_solid, 11}, {"text_posters", text_posters, 18},
                          {"text_hall_day", text_hall_day, 6},      {"text_sparks", text_sparks, 13},
                          {"text_credit_roles", text_credit_roles, 4}, {"text_credit_names", text_credit_names, 5}};
  for (const Block& b : blocks)
    for (int i = 0; i < b.count; i++) {
      if (!b.lines[i]) {
        add(out, b.name, i + 1, "line is missing");
        continue;
      }
      for (const char* c = b.lines[i]; *c; c++)
        if (!data_glyph_allowed(*c)) {
          add(out, b.name, i + 1, std::string("character '") + *c + "' is not in the glyph set: \"" + b.lines[i] + "\"");
          // One report per line is enough: the message quotes the whole line, and later bad
          // characters show up once this one is mended.
          break;
        }
    }
}

std::vector<DataProblem> data_check(const std::string& dir) {
  std::vector<DataProblem> out;
  std::vector<std::string> images;
  for (const DataAsset& a : data_assets()) {
    std::string name = data_base_name(a.file);
    switch (a.kind) {
    case DataAsset::Layers: data_check_layers_file(dir, name, out, &images); break;
    case DataAsset::Scene: data_check_scene_file(dir, name, a.scene_textures, out, &images); break;
    // Only queued here; whether the file exists is found out in the decoding pass below.
    case DataAsset::Texture: images.push_back(name); break;
    case DataAsset::Glyphs: data_check_glyph_file(dir, name, out); break;
    case DataAsset::Timeline: {
      std::vector<uint8_t> bytes;
      if (!read_in(dir, name, bytes)) add(out, name, 0, "missing or unreadable timeline");
      else data_check_timeline(std::string(bytes.begin(), bytes.end()), name, out);
      break;
    }
    case DataAsset::Music: {
      std::vector<uint8_t> bytes;
      std::string timeline;
      // The timeline is read again here so the result does not depend on where it stands in the
      // table relative to the music. With several timelines, the last readable one is used.
      for (const DataAsset& t : data_assets())
        if (t.kind == DataAsset::Timeline && read_in(dir, data_base_name(t.file), bytes))
          timeline.assign(bytes.begin(), bytes.end());
      data_check_music_file(dir, name, timeline_parse(timeline), out);
      break;
    }
    }
  }
  // Each image decoded once, however many files name it; the missing ones
  // are already reported by whoever names them.
  std::set<std::string> seen;
  for (const std::string& n : images) {
    // insert reports false in second for a name already present. Names are compared exactly, so
    // spellings that differ in case are checked separately.
    if (!seen.insert(n).second) continue;
    std::vector<uint8_t> bytes;
    if (!read_in(dir, n, bytes)) {
      bool table = false;
      // Table textures were queued without being looked for, so their absence must be reported
      // here. A name that a scene or layer set also uses then appears under both.
      for (const DataAsset& a : data_assets()) table |= a.kind == DataAsset::Texture && data_base_name(a.file) == n;
      if (table) add(out, n, 0, "missing image named by the loading table");
      continue;
    }
    data_check_image_file(dir, n, out);
  }
  data_check_text(out);
  return out;
}

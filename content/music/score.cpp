// The score: harmony per bar, patterns, melodies, and the arrangement that
// switches them on and off. Section boundaries come from arrangement.h, so
// the music changes exactly where the timeline does.
//
// Key: A minor, 130 BPM. Each section has a harmony of its own: the intro
// drifts over Am(add9) Fmaj7 C; the spin holds an A pedal, then turns to
// Dm7 F Am and the dominant E; the first drop is the home progression
// Am F C G; the breakdown leans on Dm7 Am Fmaj7 G; the second drop colours
// it with Fmaj7 G Em7 Am9; the day section lifts to C major and steers to
// F#, so the last drop comes a tone higher, in B minor; the outro falls
// back to A minor through F G E.
//
// The track is built by taking away as much as by adding: each drop is
// prepared by a bar or two without kick and low end, the breakdown starts
// without drums or sub, and the lighter sections thin the low end out.
#include "arrangement.h"
#include "synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

struct Chord {
  std::string_view name;
  int bass;                 // root for the bass line, E2..D3 (a pedal names its own)
  std::array<int, 4> tones; // pad voicing, voice-led around C4
};

constexpr Chord kChords[] = {
    {"Am", 45, {57, 60, 64, 69}},   {"Amadd9", 45, {57, 59, 60, 64}}, {"Am9", 45, {55, 59, 60, 64}},
    {"F", 41, {57, 60, 65, 69}},    {"Fmaj7", 41, {53, 57, 60, 64}},  {"C", 48, {55, 60, 64, 67}},
    {"G", 43, {55, 59, 62, 67}},    {"Dm7", 50, {57, 60, 62, 65}},    {"Em7", 40, {55, 59, 62, 64}},
    {"Em", 40, {55, 59, 64, 67}},   {"E", 40, {56, 59, 64, 68}},      {"Esus4", 40, {57, 59, 64, 69}},
    // Over an A pedal.
    {"F/A", 45, {57, 60, 65, 69}},  {"G/A", 45, {55, 59, 62, 67}},
    // The last drop, in B minor, and the chord that leads there.
    {"Bm", 47, {54, 59, 62, 66}},   {"D", 50, {54, 57, 62, 66}},      {"A", 45, {57, 61, 64, 69}},
    {"F#", 42, {54, 58, 61, 66}},
};

// The score is code: a name it gets wrong is a bug in it, and the build must
// stop rather than ship a different piece of music.
[[noreturn]] void score_error(const char* what, std::string_view name) {
  std::fprintf(stderr, "music: the score names %s \"%.*s\" that does not exist\n", what,
               static_cast<int>(name.size()), name.data());
  std::abort();
}

const Chord& chord(std::string_view name) {
  for (const Chord& c : kChords)
    if (c.name == name) return c;
  score_error("a chord", name);
}

const MusSection& sec(std::string_view name) {
  const MusSection* s = mus_section_find(name);
  if (!s) score_error("a section", name);
  return *s;
}
int first(std::string_view name) { return sec(name).first_bar; }
// The first bar after the section (the outro's half bar counts as a bar).
int last(std::string_view name) {
  const MusSection& s = sec(name);
  return s.first_bar + static_cast<int>(std::ceil(s.bar_count));
}

double beat_of(int bar, int step = 0) { return bar * 4.0 + step * 0.25; }

float vel_of(char c) {
  switch (c) {
    case 'X': return 1.0f;
    case 'x': return 0.8f;
    case 'o': return 0.58f;
    case '-': return 0.32f;
    default: return 0.0f;
  }
}

// A drum kit's patterns for one groove, 16 steps a bar; empty: silent.
struct Kit {
  std::string_view kick, clap, hat, openhat;
};
constexpr std::string_view kFour = "X...x...x...x...";
constexpr std::string_view kClap = "....X.......X...";
constexpr std::string_view kHats16 = "x-o-x-o-x-o-x-oo";
constexpr std::string_view kOff = "..X...X...X...X.";
constexpr Kit kFull{kFour, kClap, kHats16, kOff};

// Which curve of a track a sweep moves, and its value outside the sweep.
enum class Curve { lowpass, highpass, volume };

struct Song {
  MusScore s;
  std::map<std::string, int, std::less<>> index;
  std::vector<const Chord*> harmony;  // one chord per bar
  int fills = 0;                      // fills so far, to vary the next one

  int track(std::string_view name, std::string_view instrument, float gain, float pan, float delay, float reverb,
            float duck, bool chorus = false, float haas_ms = 0) {
    MusTrack t;
    t.name = std::string(name);
    t.instrument = mus_instrument_find(instrument);
    if (!t.instrument) score_error("an instrument", instrument);
    t.gain = gain;
    t.pan = pan;
    t.delay_send = delay;
    t.reverb_send = reverb;
    t.duck = duck;
    t.chorus = chorus;
    t.haas_ms = haas_ms;
    s.tracks.push_back(std::move(t));
    const int i = static_cast<int>(s.tracks.size()) - 1;
    index[std::string(name)] = i;
    return i;
  }
  MusTrack& T(std::string_view name) {
    const auto it = index.find(name);
    if (it == index.end()) score_error("a track", name);
    return s.tracks[static_cast<size_t>(it->second)];
  }

  void note(std::string_view t, double beat, double len, float pitch, float vel, float pan = 0) {
    T(t).notes.push_back({beat, len, pitch, vel, pan});
  }

  // A curve that moves from v0 at beat b0 to v1 at b1 and is neutral (open
  // filter, full volume) everywhere else, so a sweep written for one
  // section never reaches into another. Written into the tracks at the end.
  struct Sweep {
    double b0;
    float v0;
    double b1;
    float v1;
  };
  std::map<std::pair<std::string, Curve>, std::vector<Sweep>> sweeps;
  void sweep(std::string_view t, Curve which, double b0, float v0, double b1, float v1) {
    T(t);  // the track must exist
    sweeps[{std::string(t), which}].push_back({b0, v0, b1, v1});
  }
  void write_sweeps() {
    for (auto& [key, list] : sweeps) {
      const auto& [t, which] = key;
      MusCurve& c = which == Curve::lowpass ? T(t).lowpass : which == Curve::highpass ? T(t).highpass : T(t).volume;
      const float neutral = which == Curve::lowpass ? 20000.0f : which == Curve::highpass ? 0.0f : 1.0f;
      c.exponential = which != Curve::volume;
      std::sort(list.begin(), list.end(), [](const Sweep& x, const Sweep& y) { return x.b0 < y.b0; });
      for (size_t i = 0; i < list.size(); ++i) {
        const Sweep& w = list[i];
        if (i > 0 && w.b0 < list[i - 1].b1) score_error("two sweeps at once on", t);
        // Back to neutral between sweeps that do not touch.
        if (i == 0 || w.b0 > list[i - 1].b1 + 0.02) c.points.push_back({w.b0 - 0.01, neutral});
        c.points.push_back({w.b0, w.v0});
        c.points.push_back({w.b1, w.v1});
        if (i + 1 == list.size() || list[i + 1].b0 > w.b1 + 0.02) c.points.push_back({w.b1 + 0.01, neutral});
      }
    }
  }

  // Harmony: a cycle of chords, one per bar, over [bar0, bar1).
  void chords(int bar0, int bar1, std::initializer_list<std::string_view> cycle) {
    if (harmony.size() < static_cast<size_t>(bar1)) harmony.resize(static_cast<size_t>(bar1), &kChords[0]);
    const std::vector<std::string_view> c(cycle);
    for (int b = bar0; b < bar1; ++b) harmony[static_cast<size_t>(b)] = &chord(c[static_cast<size_t>(b - bar0) % c.size()]);
  }
  const Chord& at(int bar) const { return *harmony[std::min(static_cast<size_t>(bar), harmony.size() - 1)]; }

  // One bar of a drum pattern.
  void pattern(std::string_view t, int bar, std::string_view pat, float vel, int from_step = 0, int to_step = 16) {
    for (int i = from_step; i < to_step && i < static_cast<int>(pat.size()); ++i) {
      const float v = vel_of(pat[static_cast<size_t>(i)]);
      // Hats move a little from side to side, step by step.
      const float pan = t == "hat" ? (i % 2 ? 0.18f : -0.12f) : 0.0f;
      if (v > 0) note(t, beat_of(bar, i), 0.25, 60, v * vel, pan);
    }
  }
  void drums(std::string_view t, int bar0, int bar1, std::string_view pat, float vel = 1.0f) {
    for (int b = bar0; b < bar1; ++b) pattern(t, b, pat, vel);
  }
  void hit(std::string_view t, int bar, float vel = 1.0f, int step = 0) { note(t, beat_of(bar, step), 0.25, 60, vel); }

  // A groove over [bar0, bar1): the kit's patterns, a variation in the
  // fourth bar of each four and a fill in the last of each eight, so the
  // loop never runs longer than four bars unchanged.
  void groove(int bar0, int bar1, const Kit& k, float vel = 1.0f, bool fill_last = true) {
    for (int b = bar0; b < bar1; ++b) {
      const int p = b - bar0;
      const bool fill = p % 8 == 7 && (fill_last || b < bar1 - 1);
      const bool turn = !fill && p % 4 == 3;
      const int end = fill ? 12 : 16;
      if (!k.kick.empty()) {
        std::string kick(k.kick);
        if (turn && kick.size() > 14 && kick[14] == '.') kick[14] = 'o';  // a push into the next bar
        pattern("kick", b, kick, vel, 0, end);
        if (fill) hit("kick", b, 0.9f * vel, 12);
      }
      if (!k.clap.empty()) pattern("clap", b, k.clap, vel * (p % 2 ? 1.0f : 0.93f), 0, end);
      if (!k.hat.empty()) pattern("hat", b, k.hat, vel, 0, end);
      if (!k.openhat.empty()) pattern("openhat", b, turn ? "..X...X...X.X.x." : k.openhat, vel, 0, end);
      if (fill) fill_beat(b, vel);
    }
  }
  // The last beat of a bar as a fill; two kinds, taken in turn.
  void fill_beat(int bar, float vel) {
    if (fills++ % 2 == 0) {
      for (int i = 12; i < 16; ++i) note("snare", beat_of(bar, i), 0.25, 60, vel * (0.55f + 0.12f * (i - 12)));
    } else {
      for (int i : {10, 11, 13, 14, 15}) note("snare", beat_of(bar, i), 0.25, 60, vel * (i < 13 ? 0.5f : 0.75f));
      hit("openhat", bar, 0.8f * vel, 12);
    }
  }

  // Snare roll over [bar0, bar1): eighths, then sixteenths, getting louder.
  void roll(int bar0, int bar1, float vel = 1.0f) {
    const int steps = (bar1 - bar0) * 16;
    for (int i = 0; i < steps; ++i) {
      const bool dense = i >= steps / 2;
      if (!dense && (i % 2)) continue;
      const float v = 0.3f + 0.7f * static_cast<float>(i) / static_cast<float>(steps - 1);
      note("snare", beat_of(bar0) + 0.25 * i, 0.25, 60, v * vel);
    }
  }

  // Bass line on the harmony: 'r' root, 'o' octave up, 'f' fifth, 'm'
  // minor seventh, 'p' a passing note a semitone from the next bar's root
  // (the octave when the chord stays).
  void bass(int bar0, int bar1, std::string_view pat, float vel = 1.0f) {
    for (int b = bar0; b < bar1; ++b) {
      const int root = at(b).bass, next = at(b + 1).bass;
      for (size_t i = 0; i < pat.size() && i < 16; ++i) {
        int p = 0;
        switch (pat[i]) {
          case 'r': p = root; break;
          case 'o': p = root + 12; break;
          case 'f': p = root + 7; break;
          case 'm': p = root + 10; break;
          case 'p': p = next == root ? root + 12 : next + (next > root ? -1 : 1); break;
          default: continue;
        }
        note("bass", beat_of(b, static_cast<int>(i)), 0.22, static_cast<float>(p), vel * ((i % 4) == 2 ? 1.0f : 0.85f));
      }
    }
  }

  // Held chords: consecutive bars with the same chord become one note.
  void pad(std::string_view t, int bar0, int bar1, float vel, int octave = 0) {
    int b = bar0;
    while (b < bar1) {
      int e = b + 1;
      while (e < bar1 && &at(e) == &at(b)) ++e;
      for (int p : at(b).tones) note(t, beat_of(b), (e - b) * 4.0 - 0.1, static_cast<float>(p + 12 * octave), vel);
      b = e;
    }
  }
  void subs(int bar0, int bar1, float vel) {
    int b = bar0;
    while (b < bar1) {
      int e = b + 1;
      while (e < bar1 && at(e).bass == at(b).bass) ++e;
      // Kept within A1..D2, under the bass.
      int p = at(b).bass - 12;
      if (p > 38) p -= 12;
      if (p < 28) p += 12;
      note("sub", beat_of(b), (e - b) * 4.0 - 0.2, static_cast<float>(p), vel);
      b = e;
    }
  }

  // Chord rhythm: every set step plays the whole voicing.
  void stabs(int bar0, int bar1, std::string_view pat, float vel) {
    for (int b = bar0; b < bar1; ++b)
      for (size_t i = 0; i < pat.size() && i < 16; ++i) {
        const float v = vel_of(pat[i]);
        if (v > 0)
          for (int p : at(b).tones) note("stab", beat_of(b, static_cast<int>(i)), 0.2, static_cast<float>(p), v * vel);
      }
  }

  // Arpeggio: indices into the chord tones extended by octaves, one note per
  // step of `step` sixteenths.
  void arp(std::string_view t, int bar0, int bar1, std::initializer_list<int> idx, int step, int octave, float vel) {
    const std::vector<int> seq(idx);
    for (int b = bar0; b < bar1; ++b) {
      const Chord& c = at(b);
      for (int i = 0, k = 0; i < 16; i += step, ++k) {
        const int j = seq[static_cast<size_t>(k) % seq.size()];
        const int p = c.tones[static_cast<size_t>(j % 4)] + 12 * (j / 4 + octave);
        const float accent = (i % 4 == 0) ? 1.0f : 0.8f;
        note(t, beat_of(b, i), step * 0.25 * 0.9, static_cast<float>(p), vel * accent);
      }
    }
  }

  void melody(std::string_view t, int bar, const std::vector<std::string_view>& bars, float vel, int transpose = 0) {
    // One string per bar; a line may run on past its bar (long last notes).
    std::vector<MusNote>& notes = T(t).notes;
    const size_t from = notes.size();
    for (std::string_view line : bars)
      if (!mus_melody_parse(line, beat_of(bar++), vel, notes)) score_error("a melody line", line);
    for (size_t i = from; i < notes.size(); ++i) notes[i].pitch += static_cast<float>(transpose);
  }
  // A bell on the top note of each chord, every `every` bars.
  void bells(int bar0, int bar1, int every, float vel, double len = 3.5) {
    for (int b = bar0; b < bar1; b += every)
      note("bell", beat_of(b), len, static_cast<float>(at(b).tones[3] + 12), vel);
  }

  // Players are not machines: velocities vary a little everywhere, and
  // everything but the drums sits a few milliseconds off the grid. Seeded,
  // so every build plays the same.
  void humanise() {
    const double max_shift = 0.006 * s.bpm / 60.0;  // 6 ms in beats
    for (size_t t = 0; t < s.tracks.size(); ++t) {
      MusTrack& tr = s.tracks[t];
      MusRng rng = mus_rng_make(0x5EED0000u + static_cast<uint32_t>(t));
      const bool drum = tr.instrument->kind == MusKind::drum;
      for (MusNote& n : tr.notes) {
        n.velocity = std::clamp(n.velocity * (1.0f + 0.07f * mus_rng_bipolar(rng)), 0.05f, 1.0f);
        const double shift = max_shift * mus_rng_bipolar(rng);
        if (!drum && tr.name != "riser") n.beat = std::max(0.0, n.beat + shift);
      }
    }
  }
};

// The hook: eight bars over Am F C G.
const std::vector<std::string_view> kHook = {
    "E5:2 A5:2 B5:2 C6:4 B5:2 A5:4",  "A5:3 G5:3 F5:2 E5:4 F5:2 G5:2", "E5:6 G5:2 C6:4 D6:2 E6:2",
    "D6:6 B5:2 G5:6 -:2",             "E5:2 A5:2 B5:2 C6:4 D6:2 E6:4", "F6:3 E6:3 C6:2 A5:6 C6:2",
    "G5:3 E5:3 G5:2 C6:4 E6:4",       "D6:4 C6:2 B5:2 G5:4 B5:4"};
// Its answer: the second half of the second pass goes elsewhere.
const std::vector<std::string_view> kAnswer = {
    "C6:2 B5:2 A5:2 E5:4 A5:2 B5:4", "C6:6 A5:2 F5:4 A5:4", "G5:3 A5:3 G5:2 E5:4 G5:4", "B5:4 D6:4 B5:2 G5:2 -:4"};

// The breakdown's song: long notes over Dm7 Am Fmaj7 G.
const std::vector<std::string_view> kBreak = {
    "F5:6 E5:2 D5:4 A5:4", "C6:8 B5:4 A5:4", "A5:6 G5:2 F5:4 E5:4", "D5:8 G5:4 B5:4",
    "F5:6 E5:2 D5:4 F5:4", "E5:8 A5:4 C6:4", "C6:6 D6:2 C6:4 A5:4", "B5:12 D6:4"};

// The second drop's line over Fmaj7 G Em7 Am9, and the end of its second pass.
const std::vector<std::string_view> kPosters = {
    "C6:3 E6:3 C6:2 A5:4 G5:2 A5:2", "B5:3 D6:3 B5:2 G5:6 A5:2", "B5:3 G5:3 E5:2 D6:4 B5:4",
    "C6:6 B5:2 A5:4 E5:4",           "C6:3 E6:3 G6:2 E6:4 C6:2 E6:2", "D6:3 B5:3 D6:2 G6:6 -:2",
    "E6:3 D6:3 B5:2 G5:4 B5:4",      "A5:12 -:4"};
const std::vector<std::string_view> kPostersEnd = {
    "E6:3 G6:3 E6:2 C6:4 B5:2 C6:2", "D6:3 G6:3 D6:2 B5:6 C6:2", "B5:3 G5:3 B5:2 E6:4 D6:4", "C6:6 B5:2 A5:8"};

// The last drop's counter-line, under the hook (B minor, two bars a cell).
const std::vector<std::string_view> kNightCounter = {
    "F#5:8 D5:8", "B4:8 D5:8", "A4:8 F#5:8", "E5:8 C#5:8", "F#5:8 B5:8", "G5:8 D5:8", "F#5:8 A5:8", "E5:12 C#5:4"};

}  // namespace

float mus_note_number(std::string_view n) {
  if (n.size() < 2) return -1;
  static constexpr int kPc[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
  if (c < 'A' || c > 'G') return -1;
  int pc = kPc[c - 'A'];
  size_t i = 1;
  if (n[i] == '#') {
    ++pc;
    ++i;
  } else if (n[i] == 'b') {
    --pc;
    ++i;
  }
  if (i >= n.size()) return -1;
  int oct = 0;
  for (; i < n.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(n[i])) || oct > 9) return -1;
    oct = oct * 10 + (n[i] - '0');
  }
  return static_cast<float>((oct + 1) * 12 + pc);
}

bool mus_melody_parse(std::string_view text, double start_beat, float velocity, std::vector<MusNote>& out,
                      double* end_beat) {
  double beat = start_beat;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    const std::string_view tok = text.substr(i, j - i);
    i = j;
    const size_t colon = tok.find(':');
    int steps = 0;
    if (colon == std::string_view::npos || colon + 1 >= tok.size()) {
      std::fprintf(stderr, "music: melody token \"%.*s\" has no length\n", static_cast<int>(tok.size()), tok.data());
      return false;
    }
    for (size_t k = colon + 1; k < tok.size(); ++k) {
      if (!std::isdigit(static_cast<unsigned char>(tok[k])) || steps > 256) {
        std::fprintf(stderr, "music: melody token \"%.*s\" has a bad length\n", static_cast<int>(tok.size()),
                     tok.data());
        return false;
      }
      steps = steps * 10 + (tok[k] - '0');
    }
    const std::string_view name = tok.substr(0, colon);
    const double len = steps * 0.25;
    if (name != "-") {
      const float p = mus_note_number(name);
      if (p < 0) {
        std::fprintf(stderr, "music: melody token \"%.*s\" is not a note\n", static_cast<int>(tok.size()), tok.data());
        return false;
      }
      // Slightly detached, like a player lifting the key.
      out.push_back({beat, std::max(0.125, len - 0.08), p, velocity});
    }
    beat += len;
  }
  if (end_beat) *end_beat = beat;
  return true;
}

MusScore mus_score_build() {
  Song g;
  g.s.bpm = MUS_BPM;
  g.s.end_beat = mus_arrangement_end_beat();
  // The last chord rings on past the end of the arrangement.
  g.s.length_beat = g.s.end_beat + 6.0;
  // Leaves headroom for single tracks and sections rendered at mix level;
  // the whole track is brought to its loudness on the master bus.
  g.s.mix_gain = 0.6f;

  // Tracks, in mix order: name, instrument, gain, pan, delay send, reverb
  // send, duck, chorus, Haas delay. Kick, bass, sub and lead stay in the
  // middle; the rest is spread out.
  g.s.duck_track = g.track("kick", "kick", 0.95f, 0.0f, 0.0f, 0.0f, 0.0f);
  g.track("clap", "clap", 0.95f, 0.05f, 0.0f, 0.3f, 0.0f, false, 11);
  g.track("snare", "snare", 0.6f, -0.05f, 0.0f, 0.22f, 0.0f, false, -9);
  g.track("hat", "hat", 0.55f, 0.3f, 0.0f, 0.05f, 0.3f);
  g.track("openhat", "openhat", 0.3f, -0.35f, 0.0f, 0.08f, 0.5f);
  g.track("crash", "crash", 0.5f, -0.2f, 0.0f, 0.15f, 0.0f, false, 13);
  g.track("impact", "impact", 0.6f, 0.0f, 0.0f, 0.35f, 0.0f);
  g.track("riser", "riser", 0.3f, 0.0f, 0.15f, 0.3f, 0.0f, false, 12);
  g.track("bass", "bass", 0.8f, 0.0f, 0.0f, 0.0f, 0.7f);
  g.track("sub", "sub", 0.55f, 0.0f, 0.0f, 0.0f, 0.5f);
  g.track("pad", "pad", 0.55f, 0.0f, 0.0f, 0.5f, 0.5f, true);
  g.track("padend", "padend", 0.42f, 0.0f, 0.0f, 0.45f, 0.0f, true);
  g.track("arp", "arp", 0.8f, 0.35f, 0.3f, 0.18f, 0.45f, false, 11);
  g.track("pluck", "pluck", 0.6f, -0.4f, 0.28f, 0.2f, 0.4f, false, -13);
  g.track("lead", "lead", 0.6f, 0.0f, 0.26f, 0.36f, 0.25f);
  g.track("stab", "stab", 0.9f, 0.0f, 0.2f, 0.35f, 0.5f, false, 12);
  g.track("bell", "bell", 0.4f, 0.3f, 0.35f, 0.4f, 0.0f, false, 15);

  // ---- Harmony, one chord per bar ----
  g.chords(first("intro"), last("intro"), {"Amadd9", "Amadd9", "Fmaj7", "Fmaj7", "C", "C", "Dm7", "Esus4"});
  g.chords(first("spin"), first("spin") + 8, {"Am", "Am", "F/A", "F/A", "G/A", "G/A", "Am", "Am"});
  g.chords(first("spin") + 8, last("spin"), {"Dm7", "Dm7", "F", "F", "Am", "Am", "Esus4", "E"});
  g.chords(first("trench"), last("trench"), {"Am", "F", "C", "G"});
  g.chords(first("crash"), last("crash"), {"Am", "Am", "F", "F", "Dm7", "Dm7", "G", "G"});
  g.chords(first("wire"), last("wire") - 2, {"Dm7", "Am", "Fmaj7", "G"});
  g.chords(last("wire") - 2, last("wire"), {"Esus4", "E"});
  g.chords(first("burst"), last("burst"), {"Am", "Am", "F", "E"});
  g.chords(first("posters"), last("posters"), {"Fmaj7", "G", "Em7", "Am9"});
  g.chords(first("sparks"), last("sparks"), {"Am", "Em", "F", "G"});
  g.chords(first("day"), last("day"), {"C", "G", "Am", "F", "Em", "F#"});
  g.chords(first("night"), last("night"), {"Bm", "G", "D", "A"});
  g.chords(first("outro"), last("outro") + 1, {"F", "G", "E", "Am", "Am", "Am", "Am", "Am", "Am"});

  const std::initializer_list<int> kArp16 = {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1};
  auto crash = [&](int bar, float v = 1.0f) { g.hit("crash", bar, v); };

  // ---- intro: pads and a filtered arpeggio, no drums, no low end ----
  {
    const int a = first("intro"), b = last("intro");
    g.pad("pad", a, b, 0.85f);
    g.sweep("pad", Curve::lowpass, beat_of(a), 600, beat_of(b), 2600);
    g.arp("arp", a, b, kArp16, 1, 1, 0.75f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 350, beat_of(b), 5000);
    g.bells(a, b, 2, 0.7f);
    g.note("riser", beat_of(b - 4), 16.0, 60, 0.8f);
  }
  // ---- spin: kick and bass over an A pedal, then the groove builds ----
  {
    const int a = first("spin"), b = last("spin"), mid = a + 8;
    crash(a, 0.8f);
    g.hit("impact", a, 0.5f);
    g.groove(a, b - 2, Kit{kFour, {}, {}, {}}, 0.92f);
    g.drums("kick", b - 2, b - 1, "X.......X.......", 0.85f);  // half time, then none: the build
    g.bass(a, mid, "..r...r...f...r.", 0.85f);
    g.drums("hat", a + 4, mid, "..o...o...o...o.", 0.8f);
    g.drums("clap", a + 6, mid, "............x...", 0.8f);
    g.groove(mid, b - 2, Kit{{}, kClap, kHats16, kOff}, 0.9f);
    g.bass(mid, b - 1, ".r.r.rfr.r.o.rfp", 0.85f);
    g.sweep("bass", Curve::lowpass, beat_of(mid), 350, beat_of(b - 1), 1400);
    g.pad("pad", a, b, 0.5f);
    g.sweep("pad", Curve::lowpass, beat_of(a), 900, beat_of(b), 1500);
    g.arp("arp", a, b, kArp16, 1, 1, 0.7f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 700, beat_of(b), 4000);
    g.note("riser", beat_of(b - 4), 16.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- trench: first drop; the hook, then its answer, then doubled ----
  {
    const int a = first("trench"), b = last("trench");
    for (int bar = a; bar < b; bar += 8) crash(bar);
    g.hit("impact", a, 0.7f);
    g.groove(a, b, kFull);
    g.bass(a, b, ".rro.rfr.rro.rfp");
    g.subs(a, b, 0.55f);
    g.pad("pad", a, b, 0.6f);
    g.arp("arp", a, a + 8, {0, 2, 1, 3, 0, 2, 1, 4}, 2, 1, 0.7f);
    g.stabs(a + 8, b, "x..x..x...x..x..", 0.6f);
    g.melody("lead", a, kHook, 0.95f);
    g.melody("lead", a + 8, {kHook.begin(), kHook.begin() + 4}, 0.95f);
    g.melody("lead", a + 12, kAnswer, 0.95f);
    g.arp("pluck", a + 8, a + 16, {4, 2, 3, 1, 5, 2, 3, 1}, 2, 0, 0.6f);
    // The last pass lifts: the pluck doubles the hook an octave down and
    // bells answer it from above.
    g.melody("lead", a + 16, kHook, 1.0f);
    g.melody("pluck", a + 16, kHook, 0.8f, -12);
    g.bells(a + 16, b, 1, 0.45f, 1.5);
  }
  // ---- crash: a break of impacts, weight and filtered drums ----
  {
    const int a = first("crash"), b = last("crash");
    crash(a);
    g.hit("impact", a, 1.0f);
    g.hit("impact", a + 4, 0.8f);
    g.groove(a, b, Kit{"X.........x.....", "............X...", kHats16, {}}, 0.9f, false);
    for (const char* t : {"kick", "hat", "clap"}) g.sweep(t, Curve::lowpass, beat_of(a), 450, beat_of(b), 5000);
    g.subs(a, b, 0.7f);
    g.pad("pad", a, b, 0.55f);
    g.stabs(a + 4, b, "X.....X.........", 0.6f);
  }
  // ---- wire: breakdown. The first half has no drums, no bass, no sub ----
  {
    const int a = first("wire"), b = last("wire"), half = a + 12;
    g.pad("pad", a, b, 0.5f);
    g.bells(a, half, 2, 0.6f);
    g.arp("pluck", a, b, {0, 2, 1, 3, 4, 2, 3, 1}, 2, 0, 0.5f);
    g.sweep("pluck", Curve::lowpass, beat_of(a), 900, beat_of(b), 8000);
    g.melody("lead", a + 4, kBreak, 0.5f);
    // The second half: the sub and a sparse beat come back.
    g.subs(half, b - 2, 0.5f);
    g.melody("lead", half, kBreak, 0.75f);
    g.melody("lead", b - 2, {"A5:8 G#5:8", "B5:16"}, 0.85f);
    g.groove(half, b - 2, Kit{"X.........x.....", {}, {}, {}}, 0.8f, false);
    g.drums("hat", half + 4, b - 2, "..o...o...o...o.", 0.7f);
    g.drums("clap", half + 4, b - 2, "............x...", 0.7f);
    g.note("riser", beat_of(b - 4), 16.0, 60, 0.9f);
    g.roll(b - 2, b, 0.8f);
  }
  // ---- burst: the impact lands, then the build into the second drop ----
  {
    const int a = first("burst"), b = last("burst");
    crash(a);
    g.hit("impact", a, 1.0f);
    g.drums("kick", a, b - 2, kFour, 0.9f);
    g.drums("kick", b - 2, b - 1, "X...X...X...X...", 0.8f);
    g.drums("hat", a, b - 1, kOff, 0.8f);
    g.bass(a, b - 1, "..r...r...r...f.", 0.85f);
    g.pad("pad", a, b, 0.6f);
    g.sweep("pad", Curve::lowpass, beat_of(a), 800, beat_of(b), 2000);
    g.arp("arp", a, b, kArp16, 1, 1, 0.75f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 900, beat_of(b), 6000);
    g.note("riser", beat_of(b - 2), 8.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- posters: second drop, new chord colour ----
  {
    const int a = first("posters"), b = last("posters");
    for (int bar = a; bar < b; bar += 8) crash(bar);
    g.hit("impact", a, 0.7f);
    g.groove(a, b, kFull);
    g.bass(a, b, ".rro.rfr.rmo.rfp");
    g.subs(a, b, 0.55f);
    g.pad("pad", a, b, 0.55f);
    g.stabs(a, b, "x..x..x...x..x..", 0.7f);
    g.melody("lead", a, kPosters, 0.95f);
    g.melody("lead", a + 8, {kPosters.begin(), kPosters.begin() + 4}, 1.0f);
    g.melody("lead", a + 12, kPostersEnd, 1.0f);
    g.arp("pluck", a + 8, a + 16, {0, 2, 4, 2, 1, 3, 5, 3}, 2, 1, 0.55f);
    g.melody("lead", a + 16, {kPosters.begin(), kPosters.begin() + 3}, 0.95f);
    g.melody("lead", a + 19, {"C6:6 B5:2 A5:8"}, 0.95f);
  }
  // ---- sparks: a groove of arpeggios that builds, then thins out ----
  {
    const int a = first("sparks"), b = last("sparks"), mid = a + 8;
    crash(a, 0.8f);
    g.groove(a, mid, Kit{kFour, {}, kOff, {}}, 0.9f);
    g.groove(mid, b - 2, Kit{kFour, kClap, kHats16, kOff}, 0.95f);
    g.bass(a, b - 2, "r..o..r.f..r..p.", 0.9f);
    g.subs(mid, b - 2, 0.5f);
    g.pad("pad", a, b, 0.5f);
    g.arp("arp", a, b, kArp16, 1, 1, 0.8f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 900, beat_of(b - 2), 9000);
    g.arp("pluck", mid, b - 2, {4, 2, 3, 1, 5, 2, 3, 1}, 2, 1, 0.65f);
    g.bells(b - 2, b, 1, 0.5f, 3.0);
  }
  // ---- day: lighter, drums and chords, no low end; F# turns to B minor ----
  {
    const int a = first("day"), b = last("day");
    crash(a, 0.6f);
    g.groove(a, b - 1, Kit{"X.......X.......", kClap, kOff, {}}, 0.8f, false);
    g.pad("pad", a, b, 0.75f);
    g.stabs(a, b - 1, "..x...x...x..x.x", 0.55f);
    g.bells(a, b, 1, 0.5f, 1.5);
    g.arp("pluck", a, b, {0, 1, 2, 3, 2, 1, 3, 2}, 2, 1, 0.55f);
    g.note("riser", beat_of(b - 2), 8.0, 60, 0.9f);
    g.roll(b - 1, b);
  }
  // ---- night: the last drop, a tone higher ----
  {
    const int a = first("night"), b = last("night");
    crash(a);
    crash(a + 4, 0.8f);
    g.hit("impact", a, 0.8f);
    g.groove(a, b, kFull);
    g.bass(a, b, ".rro.rfr.rro.rfp");
    g.subs(a, b, 0.55f);
    g.pad("pad", a, b, 0.55f);
    g.stabs(a, b, "x..x..x...x..x..", 0.6f);
    g.arp("arp", a, b, kArp16, 1, 1, 0.65f);
    g.melody("lead", a, {kHook.begin(), kHook.begin() + 4}, 1.0f, 2);
    g.melody("lead", a + 4, kAnswer, 1.0f, 2);
    g.melody("pluck", a, kNightCounter, 0.7f);
  }
  // ---- outro: the drums and bass stop; F G E fall back to A minor ----
  {
    const int a = first("outro");
    crash(a, 0.6f);
    g.pad("pad", a, a + 3, 0.7f);
    g.arp("arp", a, a + 3, {0, 1, 2, 4, 2, 1, 3, 4}, 2, 1, 0.55f);
    g.sweep("arp", Curve::volume, beat_of(a), 1.0f, beat_of(a + 3), 0.3f);
    g.melody("lead", a, {"A5:6 G5:2 F5:4 E5:4", "D5:6 E5:2 G5:4 B5:4", "G#5:8 B5:8"}, 0.8f);
    // The last chord and the lead's A are held to the end of the
    // arrangement and ring out after it.
    const double end = g.s.end_beat, from = beat_of(a + 3);
    for (int p : g.at(a + 3).tones) g.note("padend", from, end - from, static_cast<float>(p), 0.85f);
    g.note("padend", from, end - from, 45.0f, 0.7f);
    g.note("lead", from, 8.0, 69.0f, 0.7f);
    for (int bar = a + 3; bar < a + 7; ++bar)
      g.note("bell", beat_of(bar), 2.0, static_cast<float>(69 + 12 + ((bar - a) % 2 ? 7 : 0)), 0.45f);
  }

  // The pad fades in at the very start.
  g.sweep("pad", Curve::volume, 0.0, 0.0f, beat_of(2), 1.0f);
  g.write_sweeps();
  g.humanise();
  for (MusTrack& t : g.s.tracks)
    std::stable_sort(t.notes.begin(), t.notes.end(), [](const MusNote& x, const MusNote& y) { return x.beat < y.beat; });
  return g.s;
}

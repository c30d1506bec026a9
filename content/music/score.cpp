// The score: harmony per bar, patterns, melodies, and the arrangement that
// switches them on and off. Section boundaries come from arrangement.h, so
// the music changes exactly where the timeline does.
//
// Key: A minor, 130 BPM. Main progression Am F C G; the breakdown leans on
// Dm7 Am Fmaj7 G with E major pulling back to A; the second drop colours the
// harmony with Fmaj7 G Em7 Am9; the day section lifts to C G Am F.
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
  int bass;                 // root for the bass line, E2..D3
  std::array<int, 4> tones; // pad voicing, voice-led around C4
};

constexpr Chord kChords[] = {
    {"Am", 45, {57, 60, 64, 69}},    {"F", 41, {57, 60, 65, 69}},     {"C", 48, {55, 60, 64, 67}},
    {"G", 43, {55, 59, 62, 67}},     {"Dm7", 50, {57, 60, 62, 65}},   {"Fmaj7", 41, {53, 57, 60, 64}},
    {"Em7", 40, {55, 59, 62, 64}},   {"Em", 40, {55, 59, 64, 67}},    {"Am9", 45, {55, 59, 60, 64}},
    {"E", 40, {56, 59, 64, 68}},     {"Esus4", 40, {57, 59, 64, 69}},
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

struct Song {
  MusScore s;
  std::map<std::string, int, std::less<>> index;
  std::vector<const Chord*> harmony;  // one chord per bar

  int track(std::string_view name, float gain, float pan, float delay, float reverb, float duck,
            bool chorus = false) {
    MusTrack t;
    t.name = std::string(name);
    t.instrument = mus_instrument_find(name);
    if (!t.instrument) score_error("an instrument", name);
    t.gain = gain;
    t.pan = pan;
    t.delay_send = delay;
    t.reverb_send = reverb;
    t.duck = duck;
    t.chorus = chorus;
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

  void note(std::string_view t, double beat, double len, float pitch, float vel) {
    T(t).notes.push_back({beat, len, pitch, vel});
  }

  // Harmony: a cycle of chords, one per bar, over [bar0, bar1).
  void chords(int bar0, int bar1, std::initializer_list<std::string_view> cycle) {
    if (harmony.size() < static_cast<size_t>(bar1)) harmony.resize(static_cast<size_t>(bar1), &kChords[0]);
    const std::vector<std::string_view> c(cycle);
    for (int b = bar0; b < bar1; ++b) harmony[static_cast<size_t>(b)] = &chord(c[static_cast<size_t>(b - bar0) % c.size()]);
  }
  const Chord& at(int bar) const { return *harmony[std::min(static_cast<size_t>(bar), harmony.size() - 1)]; }

  // A drum pattern, 16 steps per bar, repeated over [bar0, bar1).
  void drums(std::string_view t, int bar0, int bar1, std::string_view pat, float vel = 1.0f, float pitch = 60) {
    for (int b = bar0; b < bar1; ++b)
      for (size_t i = 0; i < pat.size(); ++i) {
        const float v = vel_of(pat[i]);
        if (v > 0) note(t, beat_of(b) + 0.25 * static_cast<double>(i % 16) + 4.0 * static_cast<double>(i / 16),
                        0.25, pitch, v * vel);
      }
  }
  void hit(std::string_view t, int bar, float vel = 1.0f, int step = 0) { note(t, beat_of(bar, step), 0.25, 60, vel); }

  // Snare roll over [bar0, bar1): eighths, then sixteenths, getting louder.
  void roll(int bar0, int bar1) {
    const int steps = (bar1 - bar0) * 16;
    for (int i = 0; i < steps; ++i) {
      const bool dense = i >= steps / 2;
      if (!dense && (i % 2)) continue;
      const float v = 0.3f + 0.7f * static_cast<float>(i) / static_cast<float>(steps - 1);
      note("snare", beat_of(bar0) + 0.25 * i, 0.25, 60, v);
    }
  }

  // Bass line on the harmony's roots: 'r' root, 'o' octave up, 'f' fifth.
  void bass(int bar0, int bar1, std::string_view pat, float vel = 1.0f) {
    for (int b = bar0; b < bar1; ++b) {
      const int root = at(b).bass;
      for (size_t i = 0; i < pat.size() && i < 16; ++i) {
        int p = 0;
        if (pat[i] == 'r') p = root;
        else if (pat[i] == 'o') p = root + 12;
        else if (pat[i] == 'f') p = root + 7;
        else continue;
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
      note("sub", beat_of(b), (e - b) * 4.0 - 0.2, static_cast<float>(at(b).bass - 12), vel);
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
};

// The hook: eight bars over Am F C G.
const std::vector<std::string_view> kHook = {
    "E5:2 A5:2 B5:2 C6:4 B5:2 A5:4",  "A5:3 G5:3 F5:2 E5:4 F5:2 G5:2", "E5:6 G5:2 C6:4 D6:2 E6:2",
    "D6:6 B5:2 G5:6 -:2",             "E5:2 A5:2 B5:2 C6:4 D6:2 E6:4", "F6:3 E6:3 C6:2 A5:6 C6:2",
    "G5:3 E5:3 G5:2 C6:4 E6:4",       "D6:4 C6:2 B5:2 G5:4 B5:4"};

// The breakdown's song: long notes over Dm7 Am Fmaj7 G.
const std::vector<std::string_view> kBreak = {
    "F5:6 E5:2 D5:4 A5:4", "C6:8 B5:4 A5:4", "A5:6 G5:2 F5:4 E5:4", "D5:8 G5:4 B5:4",
    "F5:6 E5:2 D5:4 F5:4", "E5:8 A5:4 C6:4", "C6:6 D6:2 C6:4 A5:4", "B5:12 D6:4"};

// The second drop's line over Fmaj7 G Em7 Am9.
const std::vector<std::string_view> kPosters = {
    "C6:3 E6:3 C6:2 A5:4 G5:2 A5:2", "B5:3 D6:3 B5:2 G5:6 A5:2", "B5:3 G5:3 E5:2 D6:4 B5:4",
    "C6:6 B5:2 A5:4 E5:4",           "C6:3 E6:3 G6:2 E6:4 C6:2 E6:2", "D6:3 B5:3 D6:2 G6:6 -:2",
    "E6:3 D6:3 B5:2 G5:4 B5:4",      "A5:12 -:4"};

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
  g.s.length_beat = g.s.end_beat + 2.0;  // the last reverb ringing out
  // Leaves headroom for single tracks and sections rendered at mix level;
  // the whole track is brought to its loudness on the master bus.
  g.s.mix_gain = 0.6f;

  // Tracks, in mix order. gain, pan, delay send, reverb send, duck.
  g.s.duck_track = g.track("kick", 0.95f, 0.0f, 0.0f, 0.0f, 0.0f);
  g.track("clap", 0.8f, 0.05f, 0.0f, 0.22f, 0.0f);
  g.track("snare", 0.6f, -0.05f, 0.0f, 0.18f, 0.0f);
  g.track("hat", 0.6f, 0.25f, 0.0f, 0.03f, 0.3f);
  g.track("openhat", 0.32f, -0.2f, 0.0f, 0.05f, 0.5f);
  g.track("crash", 0.5f, -0.15f, 0.0f, 0.15f, 0.0f);
  g.track("impact", 0.6f, 0.0f, 0.0f, 0.35f, 0.0f);
  g.track("riser", 0.35f, 0.0f, 0.15f, 0.3f, 0.0f);
  g.track("bass", 0.78f, 0.0f, 0.0f, 0.0f, 0.75f);
  g.track("sub", 0.75f, 0.0f, 0.0f, 0.0f, 0.5f);
  g.track("pad", 0.42f, 0.0f, 0.0f, 0.35f, 0.55f, true);
  g.track("arp", 0.8f, 0.2f, 0.3f, 0.18f, 0.45f);
  g.track("pluck", 0.6f, -0.35f, 0.28f, 0.2f, 0.4f);
  g.track("lead", 0.45f, 0.0f, 0.22f, 0.28f, 0.25f);
  g.track("stab", 0.9f, 0.1f, 0.2f, 0.22f, 0.5f);
  g.track("bell", 0.4f, 0.3f, 0.35f, 0.4f, 0.0f);

  // ---- Harmony, one chord per bar ----
  g.chords(first("intro"), last("trench"), {"Am", "F", "C", "G"});
  g.chords(first("crash"), last("crash"), {"Am", "Am", "F", "F", "C", "C", "G", "G"});
  g.chords(first("wire"), last("wire") - 2, {"Dm7", "Am", "Fmaj7", "G"});
  g.chords(last("wire") - 2, last("wire"), {"Esus4", "E"});
  g.chords(first("burst"), last("burst"), {"Am", "Am", "F", "G"});
  g.chords(first("posters"), last("posters"), {"Fmaj7", "G", "Em7", "Am9"});
  g.chords(first("sparks"), last("sparks"), {"Am", "Em", "F", "G"});
  g.chords(first("day"), last("day"), {"C", "G", "Am", "F"});
  g.chords(first("night"), last("night"), {"Am", "F", "C", "G"});
  g.chords(first("outro"), last("outro"), {"F", "G", "E", "Am", "Am", "Am", "Am", "Am"});

  const char* kFour = "X...x...x...x...";
  const char* kHats16 = "x-.-x-.-x-.-x-.-";
  const char* kOff = "..X...X...X...X.";
  const char* kClap = "....X.......X...";
  const char* kRoll = ".rrr.rrr.rrr.rro";
  const char* kOffBass = "..r...r...r...r.";
  auto crash = [&](int bar, float v = 1.0f) { g.hit("crash", bar, v); };

  // ---- intro: pads and a filtered arpeggio, riser into the next part ----
  {
    const int a = first("intro"), b = last("intro");
    g.pad("pad", a, b, 0.9f);
    g.arp("arp", a, b, {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1}, 1, 1, 0.8f);
    for (int bar = a; bar < b; bar += 2)
      g.note("bell", beat_of(bar), 3.5, static_cast<float>(g.at(bar).tones[3] + 12), 0.7f);
    g.note("riser", beat_of(b - 4), 16.0, 60, 0.9f);
  }
  // ---- spin: kick and bass, then hats and claps, full groove ----
  {
    const int a = first("spin"), b = last("spin"), full = a + 8;
    crash(a);
    g.hit("impact", a, 0.5f);
    g.drums("kick", a, b - 1, kFour);
    g.drums("kick", b - 1, b, "X...x...x...x.x.");
    g.bass(a, full, kOffBass, 0.9f);
    g.bass(full, b, kRoll);
    g.drums("hat", a + 4, full, kOff, 0.8f);
    g.drums("clap", a + 4, b, kClap);
    g.drums("hat", full, b, kHats16);
    g.drums("openhat", full, b, kOff);
    crash(full);
    g.pad("pad", a, b, 0.75f);
    g.arp("arp", a, b, {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1}, 1, 1, 0.8f);
    g.note("riser", beat_of(b - 4), 16.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- trench: first drop ----
  {
    const int a = first("trench"), b = last("trench");
    for (int bar = a; bar < b; bar += 8) crash(bar);
    g.hit("impact", a, 0.6f);
    g.drums("kick", a, b - 1, kFour);
    g.drums("kick", b - 1, b, "X...x...x...x...");
    g.drums("clap", a, b - 1, kClap);
    g.drums("hat", a, b, kHats16);
    g.drums("openhat", a, b, kOff);
    g.drums("snare", b - 1, b, "........x.x.xxxx", 0.8f);
    g.bass(a, b, kRoll);
    g.pad("pad", a, b, 0.6f);
    g.arp("arp", a, b, {0, 2, 1, 3, 0, 2, 1, 4}, 2, 1, 0.7f);
    for (int bar = a; bar < b; bar += 8) g.melody("lead", bar, kHook, 0.95f);
    // The last pass lifts: the pluck doubles the hook an octave down.
    g.melody("pluck", b - 8, kHook, 0.8f, -12);
  }
  // ---- crash: a break of impacts and filtered drums ----
  {
    const int a = first("crash"), b = last("crash");
    crash(a);
    g.hit("impact", a, 1.0f);
    g.hit("impact", a + 4, 0.8f);
    g.drums("kick", a, b, "X.........x.....", 0.9f);
    g.drums("hat", a, b, kHats16, 0.8f);
    g.drums("clap", a, b, "............X...", 0.8f);
    g.subs(a, b, 0.6f);
    g.pad("pad", a, b, 0.6f);
    g.stabs(a + 4, b, "X.....X.........", 0.6f);
    for (const char* t : {"kick", "hat", "clap"}) {
      MusCurve& c = g.T(t).lowpass;
      c.exponential = true;
      c.points = {{beat_of(a) - 0.01, 20000}, {beat_of(a), 500}, {beat_of(b) - 0.01, 4000}, {beat_of(b), 20000}};
    }
  }
  // ---- wire: breakdown, the burst lands on its last bar line ----
  {
    const int a = first("wire"), b = last("wire");
    g.pad("pad", a, b, 0.6f);
    g.subs(a, b, 0.55f);
    for (int bar = a; bar < a + 4; bar += 2)
      g.note("bell", beat_of(bar), 3.5, static_cast<float>(g.at(bar).tones[3] + 12), 0.6f);
    g.melody("lead", a + 4, kBreak, 0.7f);
    g.melody("lead", a + 12, kBreak, 0.8f);
    g.melody("lead", b - 2, {"A5:8 G#5:8", "B5:16"}, 0.9f);
    g.drums("kick", a + 4, b - 2, "X.........x.....", 0.8f);
    g.drums("hat", a + 8, b - 2, "..o...o...o...o.", 0.7f);
    g.drums("clap", a + 12, b - 2, "............x...", 0.7f);
    g.arp("pluck", a + 12, b, {4, 2, 3, 1, 5, 2, 3, 1}, 2, 0, 0.7f);
    MusCurve& c = g.T("pluck").lowpass;
    c.exponential = true;
    c.points = {{beat_of(a + 12), 700}, {beat_of(b), 9000}};
    g.note("riser", beat_of(b - 4), 16.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- burst: impact, then build into the second drop ----
  {
    const int a = first("burst"), b = last("burst");
    crash(a);
    g.hit("impact", a, 1.0f);
    g.drums("kick", a, b, kFour);
    g.drums("hat", a, b, kOff, 0.9f);
    g.bass(a, b, kOffBass);
    g.pad("pad", a, b, 0.7f);
    g.arp("arp", a, b, {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1}, 1, 1, 0.8f);
    g.note("riser", beat_of(b - 2), 8.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- posters: second drop, new chord colour ----
  {
    const int a = first("posters"), b = last("posters");
    for (int bar = a; bar < b; bar += 8) crash(bar);
    g.hit("impact", a, 0.6f);
    g.drums("kick", a, b, kFour);
    g.drums("clap", a, b - 1, kClap);
    g.drums("hat", a, b, kHats16);
    g.drums("openhat", a, b, kOff);
    g.drums("snare", b - 1, b, "........x.x.xxxx", 0.8f);
    g.bass(a, b, ".rrr.rro.rrr.rro");
    g.pad("pad", a, b, 0.55f);
    g.stabs(a, b, "x..x..x...x..x..", 0.75f);
    g.melody("lead", a, kPosters, 0.95f);
    g.melody("lead", a + 8, kPosters, 1.0f);
    g.melody("lead", a + 16, {"C6:3 E6:3 C6:2 A5:4 G5:2 A5:2", "B5:3 D6:3 B5:2 G5:6 A5:2",
                              "B5:3 G5:3 E5:2 D6:4 B5:4", "C6:6 B5:2 A5:8"}, 0.95f);
  }
  // ---- sparks: groove with arpeggios, building ----
  {
    const int a = first("sparks"), b = last("sparks"), mid = a + 8;
    crash(a);
    g.drums("kick", a, b, kFour);
    g.drums("hat", a, mid, kOff, 0.9f);
    g.drums("hat", mid, b, kHats16);
    g.drums("openhat", mid, b, kOff);
    g.drums("clap", a + 4, b - 2, kClap);
    g.bass(a, b, kRoll);
    g.pad("pad", a, b, 0.5f);
    g.arp("arp", a, b, {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1}, 1, 1, 0.85f);
    g.arp("pluck", mid, b, {4, 2, 3, 1, 5, 2, 3, 1}, 2, 1, 0.75f);
    MusCurve& c = g.T("arp").lowpass;
    c.exponential = true;
    c.points = {{beat_of(0), 350}, {beat_of(last("intro")), 7000}, {beat_of(a) - 0.01, 7000},
                {beat_of(a), 900}, {beat_of(b), 12000}, {beat_of(b) + 0.01, 19000}};
    g.note("riser", beat_of(b - 4), 16.0, 60, 1.0f);
    g.roll(b - 2, b);
  }
  // ---- day: lighter, drums and chords ----
  {
    const int a = first("day"), b = last("day");
    crash(a, 0.7f);
    g.drums("kick", a, b - 1, kFour, 0.9f);
    g.drums("hat", a, b, kOff, 0.8f);
    g.drums("clap", a, b - 1, kClap, 0.8f);
    g.pad("pad", a, b, 0.8f);
    g.stabs(a, b, "..x...x...x..x.x", 0.7f);
    for (int bar = a; bar < b; ++bar)
      g.note("bell", beat_of(bar), 1.5, static_cast<float>(g.at(bar).tones[3] + 12), 0.55f);
    g.note("riser", beat_of(b - 2), 8.0, 60, 0.9f);
    g.roll(b - 1, b);
  }
  // ---- night: the last drop ----
  {
    const int a = first("night"), b = last("night");
    crash(a);
    crash(a + 4, 0.8f);
    g.hit("impact", a, 0.7f);
    g.drums("kick", a, b, kFour);
    g.drums("clap", a, b, kClap);
    g.drums("hat", a, b, kHats16);
    g.drums("openhat", a, b, kOff);
    g.bass(a, b, kRoll);
    g.pad("pad", a, b, 0.6f);
    g.stabs(a, b, "x..x..x...x..x..", 0.6f);
    g.arp("arp", a, b, {0, 1, 2, 4, 2, 1, 3, 4, 0, 1, 2, 4, 5, 4, 2, 1}, 1, 1, 0.75f);
    g.melody("lead", a, kHook, 1.0f);
    g.melody("pluck", a, kHook, 0.8f, -12);
  }
  // ---- outro: F G E resolving to A minor, then fading ----
  {
    const int a = first("outro");
    crash(a, 0.8f);
    g.drums("kick", a, a + 2, kFour, 0.85f);
    g.drums("hat", a, a + 2, kOff, 0.7f);
    g.drums("clap", a, a + 2, kClap, 0.7f);
    g.bass(a, a + 2, kOffBass, 0.8f);
    g.pad("pad", a, a + 3, 0.8f);
    const double end = g.s.end_beat;
    for (int p : g.at(a + 3).tones) g.note("pad", beat_of(a + 3), end - beat_of(a + 3) - 4.0, static_cast<float>(p), 0.85f);
    g.note("sub", beat_of(a + 3), end - beat_of(a + 3) - 4.0, static_cast<float>(g.at(a + 3).bass - 12), 0.8f);
    g.arp("arp", a, a + 4, {0, 1, 2, 4, 2, 1, 3, 4}, 2, 1, 0.6f);
    g.melody("lead", a, {"A5:6 G5:2 F5:4 E5:4", "D5:6 E5:2 G5:4 B5:4", "G#5:8 B5:8", "A5:32"}, 0.9f);
    g.hit("impact", a + 3, 0.5f);
    g.hit("crash", a + 3, 0.6f);
    for (int bar = a + 3; bar < a + 7; ++bar)
      g.note("bell", beat_of(bar), 2.0, static_cast<float>(69 + 12 + ((bar - a) % 2 ? 7 : 0)), 0.5f);
    MusCurve& v = g.T("arp").volume;
    v.points = {{beat_of(a), 1.0f}, {beat_of(a + 4), 0.3f}};
    // The fade: the final chord dies away into the end of the arrangement.
    g.s.master.points = {{beat_of(a + 4), 1.0f}, {end - 8.0, 0.55f}, {end - 3.0, 0.18f}, {end, 0.0f}};
  }

  // Intro fade-in of the pad.
  g.T("pad").volume.points = {{0.0, 0.0f}, {beat_of(2), 1.0f}};
  for (MusTrack& t : g.s.tracks)
    std::stable_sort(t.notes.begin(), t.notes.end(), [](const MusNote& x, const MusNote& y) { return x.beat < y.beat; });
  return g.s;
}

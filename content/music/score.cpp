// The score: harmony per bar, patterns, melodies, and the arrangement that
// switches them on and off. Section boundaries come from arrangement.h, so
// the music changes exactly where the timeline does.
//
// Key: A minor, 130 BPM. Each section has a harmony of its own: the intro
// drifts over Am(add9) Fmaj7 C; the spin holds an A pedal, then turns to
// Dm7 F Am and the dominant E; the first drop is the home progression
// Am F C G, a chord a bar; the breakdown leans on Dm7 Am Fmaj7 G; the
// burst turns through F and G to C minor, where the second drop has a grid
// of its own (Cm9 and Fm9 two bars each, then Abmaj7 Bb6 Gsus4 G) and falls
// a semitone from Bb back into A minor; the day section lifts to C major and steers to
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
    // The second drop, in C minor.
    {"Cm9", 48, {55, 58, 62, 63}},  {"Fm9", 41, {56, 60, 63, 67}},   {"Abmaj7", 44, {55, 60, 63, 68}},
    {"Bb6", 46, {55, 58, 62, 65}},  {"Gsus4", 43, {55, 60, 62, 67}},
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

// Which curve of a track a sweep moves, and its value outside the sweep.
enum class Curve { lowpass, highpass, volume, delay, reverb, duck };

// Swing of the sixteenth hats and shakers: the second sixteenth of each
// eighth comes at 55 % of it, 0.025 beats (11.5 ms) late.
constexpr double kSwing = 0.55;
constexpr double kSwingShift = (kSwing - 0.5) * 0.5;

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
      MusTrack& tr = T(t);
      MusCurve& c = which == Curve::lowpass    ? tr.lowpass
                    : which == Curve::highpass ? tr.highpass
                    : which == Curve::delay    ? tr.delay_throw
                    : which == Curve::reverb   ? tr.reverb_throw
                    : which == Curve::duck     ? tr.duck_scale
                                               : tr.volume;
      const float neutral = which == Curve::lowpass ? 20000.0f : which == Curve::highpass ? 0.0f : 1.0f;
      c.exponential = which == Curve::lowpass || which == Curve::highpass;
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
  void pattern(std::string_view t, int bar, std::string_view pat, float vel, int from_step = 0, int to_step = 16,
               float pitch = 60) {
    const bool swung = t == "hat" || t == "shaker";
    for (int i = from_step; i < to_step && i < static_cast<int>(pat.size()); ++i) {
      const float v = vel_of(pat[static_cast<size_t>(i)]);
      // Hats move a little from side to side, step by step.
      const float pan = t == "hat" ? (i % 2 ? 0.18f : -0.12f) : t == "shaker" ? (i % 2 ? -0.3f : -0.22f) : 0.0f;
      const double late = swung && i % 2 ? kSwingShift : 0.0;
      if (v > 0) note(t, beat_of(bar, i) + late, 0.25, pitch, v * vel, pan);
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
  // The last beat of a bar as a fill; four kinds, taken in turn. The kick
  // on the beat stays (the picture pulses on it).
  void fill_beat(int bar, float vel) { fill_kind(bar, fills++, vel); }
  void fill_kind(int bar, int kind, float vel) {
    switch (kind % 4) {
      case 0:
        for (int i = 12; i < 16; ++i) note("snare", beat_of(bar, i), 0.25, 60, vel * (0.55f + 0.12f * (i - 12)));
        break;
      case 1:
        for (int i : {10, 11, 13, 14, 15}) note("snare", beat_of(bar, i), 0.25, 60, vel * (i < 13 ? 0.5f : 0.75f));
        hit("openhat", bar, 0.8f * vel, 12);
        break;
      case 2: {
        // Toms falling from high to low over the last beat and a half.
        const float tune[] = {67, 64, 62, 58, 55, 52};
        int k = 0;
        for (int i : {10, 11, 12, 13, 14, 15}) note("tom", beat_of(bar, i), 0.25, tune[k++], vel * (0.6f + 0.06f * k));
        break;
      }
      default:
        // A clap roll with the rim under it.
        for (int i = 12; i < 16; ++i) {
          note("clap", beat_of(bar, i), 0.25, 60, vel * (0.45f + 0.15f * (i - 12)));
          note("rim", beat_of(bar, i), 0.25, 60, vel * 0.6f);
        }
        break;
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
  // (the octave when the chord stays). A capital letter slides into its
  // note from the one before. Notes under `lowest` go up an octave.
  void bass(int bar0, int bar1, std::string_view pat, float vel = 1.0f, int lowest = 0) {
    for (int b = bar0; b < bar1; ++b) {
      const int root = at(b).bass, next = at(b + 1).bass;
      for (size_t i = 0; i < pat.size() && i < 16; ++i) {
        int p = 0;
        const char c = pat[i];
        const bool slide = c >= 'A' && c <= 'Z';
        switch (slide ? static_cast<char>(c - 'A' + 'a') : c) {
          case 'r': p = root; break;
          case 'o': p = root + 12; break;
          case 'f': p = root + 7; break;
          case 'm': p = root + 10; break;
          case 'p': p = next == root ? root + 12 : next + (next > root ? -1 : 1); break;
          default: continue;
        }
        while (p < lowest) p += 12;
        std::vector<MusNote>& notes = T("bass").notes;
        const float from = notes.empty() ? static_cast<float>(p) : notes.back().pitch;
        note("bass", beat_of(b, static_cast<int>(i)), slide ? 0.4 : 0.22, static_cast<float>(p),
             vel * ((i % 4) == 2 || slide ? 1.0f : 0.85f));
        if (slide) notes.back().slide = from - static_cast<float>(p);
      }
    }
  }
  // A bass line that changes by 4-bar phrase: the patterns in turn.
  void bass_phrases(int bar0, int bar1, std::initializer_list<std::string_view> pats, float vel = 1.0f,
                    int lowest = 0) {
    const std::vector<std::string_view> v(pats);
    for (int b = bar0; b < bar1; b += 4)
      bass(b, std::min(bar1, b + 4), v[static_cast<size_t>((b - bar0) / 4) % v.size()], vel, lowest);
  }
  // The lead glides into every other wide leap it plays legato.
  void glide_leaps(std::string_view t, double from_beat, double to_beat) {
    std::vector<MusNote>& n = T(t).notes;
    int k = 0;
    for (size_t i = 1; i < n.size(); ++i) {
      if (n[i].beat < from_beat || n[i].beat >= to_beat) continue;
      const MusNote& p = n[i - 1];
      const double gap = n[i].beat - (p.beat + p.length);
      const float leap = p.pitch - n[i].pitch;
      if (gap < 0.15 && std::fabs(leap) >= 4 && std::fabs(leap) <= 12 && k++ % 2 == 0) n[i].slide = leap;
    }
  }
  // Delay and reverb opened on a track for a moment: the echo of a phrase's
  // last note rings into the next.
  void throw_fx(std::string_view t, double b0, double b1, float delay, float reverb) {
    if (delay != 1.0f) sweep(t, Curve::delay, b0, delay, b1, delay);
    if (reverb != 1.0f) sweep(t, Curve::reverb, b0, reverb, b1, reverb);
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
  // everything sits a few milliseconds off the grid: the drums by 2 ms and
  // the clap and snare laid back by 3, the rest by up to 6. The kick keeps
  // the grid (the picture pulses on it), and so do the sweeps. Seeded, so
  // every build plays the same.
  void humanise() {
    const double ms = s.bpm / 60.0 / 1000.0;  // one millisecond in beats
    for (size_t t = 0; t < s.tracks.size(); ++t) {
      MusTrack& tr = s.tracks[t];
      MusRng rng = mus_rng_make(0x5EED0000u + static_cast<uint32_t>(t));
      const bool drum = tr.instrument->kind == MusKind::drum;
      const bool fixed = tr.name == "kick" || tr.name == "punch" || tr.name == "riser" || tr.name == "risesaw" || tr.name == "swell" ||
                         tr.name == "fall" || tr.name == "crash" || tr.name == "impact";
      const double late = tr.name == "clap" || tr.name == "snare" ? 3 * ms : 0.0;
      const double spread = drum ? 2 * ms : 6 * ms;
      for (MusNote& n : tr.notes) {
        n.velocity = std::clamp(n.velocity * (1.0f + 0.07f * mus_rng_bipolar(rng)), 0.05f, 1.0f);
        const double shift = late + spread * mus_rng_bipolar(rng);
        if (!fixed) n.beat = std::max(0.0, n.beat + shift);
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

// The second drop's line, in C minor: a call of repeated notes and a leap
// (3-3-2 against the beat) and its answer falling back, a fourth higher over
// Fm9; then its second pass reaching up, the break's long notes and the last
// pass, which ends on Bb to fall a semitone into the sparks.
const std::vector<std::string_view> kPosters = {
    "G5:2 G5:1 Bb5:3 C6:2 -:2 Eb6:3 D6:3", "C6:3 Bb5:3 G5:2 -:4 F5:2 G5:2",
    "Ab5:2 Ab5:1 C6:3 Eb6:2 -:2 F6:3 Eb6:3", "C6:3 Ab5:3 F5:2 -:4 G5:2 Ab5:2",
    "G5:3 C6:3 Eb6:2 G6:4 F6:2 Eb6:2",     "D6:3 F6:3 D6:2 Bb5:4 C6:2 D6:2",
    "C6:4 D6:4 G6:4 F6:4",                 "D6:6 B5:2 G5:8"};
const std::vector<std::string_view> kPostersHigh = {
    "G5:2 G5:1 Bb5:3 C6:2 -:2 G6:3 F6:3", "Eb6:3 D6:3 C6:2 -:4 Bb5:2 C6:2",
    "Ab5:2 Ab5:1 C6:3 Eb6:2 -:2 Ab6:3 G6:3", "F6:3 Eb6:3 C6:2 -:4 Eb6:2 G6:2"};
const std::vector<std::string_view> kPostersBreak = {"G6:12 -:4", "Eb6:8 C6:8", "D6:12 F6:4", "D6:8 B5:8"};
const std::vector<std::string_view> kPostersEnd = {
    "G5:2 G5:1 Bb5:3 C6:2 -:2 Eb6:3 D6:3", "C6:3 Ab5:3 F5:2 -:4 G5:2 Ab5:2",
    "G5:3 C6:3 Eb6:2 G6:4 F6:2 Eb6:2",     "D6:3 F6:3 D6:2 Bb5:8"};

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
  // Gentle glue on the mix: about 1-2 dB off the loudest moments of the drops.
  g.s.bus = MusBusComp{-17.0f, 2.0f, 6.0f, 0.003f, 0.15f, 0.01f};

  // Tracks, in mix order: name, instrument, gain, pan, delay send, reverb
  // send, duck, chorus, Haas delay. Kick, bass, sub and lead stay in the
  // middle; the rest is spread out.
  g.s.duck_track = g.track("kick", "kick", 0.8f, 0.0f, 0.0f, 0.0f, 0.0f);
  g.track("clap", "clap", 0.95f, 0.05f, 0.0f, 0.3f, 0.0f, false, 11);
  g.track("snare", "snare", 0.6f, -0.05f, 0.0f, 0.22f, 0.0f, false, -9);
  g.track("hat", "hat", 0.95f, 0.3f, 0.0f, 0.05f, 0.3f);
  g.track("openhat", "openhat", 0.45f, -0.35f, 0.0f, 0.08f, 0.5f);
  g.track("shaker", "shaker", 0.7f, -0.25f, 0.0f, 0.06f, 0.3f, false, -7);
  g.track("ride", "ride", 0.35f, 0.3f, 0.0f, 0.1f, 0.2f, false, 9);
  g.track("tom", "tom", 0.55f, 0.1f, 0.0f, 0.25f, 0.0f, false, -10);
  g.track("rim", "rim", 0.45f, -0.2f, 0.18f, 0.15f, 0.0f, false, 8);
  g.track("crash", "crash", 0.5f, -0.2f, 0.0f, 0.15f, 0.0f, false, 13);
  g.track("impact", "impact", 0.6f, 0.0f, 0.0f, 0.35f, 0.0f);
  g.track("riser", "riser", 0.3f, 0.0f, 0.15f, 0.3f, 0.0f, false, 12);
  g.track("risesaw", "risesaw", 0.3f, 0.0f, 0.2f, 0.35f, 0.0f, false, -11);
  g.track("swell", "swell", 0.35f, 0.1f, 0.0f, 0.3f, 0.0f, false, 14);
  g.track("fall", "fall", 0.35f, 0.0f, 0.25f, 0.4f, 0.0f, false, 12);
  g.track("bass", "bass", 0.8f, 0.0f, 0.0f, 0.0f, 0.7f);
  g.track("sub", "sub", 0.5f, 0.0f, 0.0f, 0.0f, 0.5f);
  g.track("pad", "pad", 0.55f, 0.0f, 0.0f, 0.5f, 0.5f, true);
  g.track("padend", "padend", 0.42f, 0.0f, 0.0f, 0.45f, 0.0f, true);
  g.track("arp", "arp", 0.8f, 0.35f, 0.3f, 0.18f, 0.45f, false, 11);
  g.track("pluck", "pluck", 0.6f, -0.4f, 0.28f, 0.2f, 0.4f, false, -13);
  g.track("lead", "lead", 0.6f, 0.0f, 0.26f, 0.36f, 0.25f);
  g.track("stab", "stab", 0.9f, 0.0f, 0.2f, 0.35f, 0.5f, false, 12);
  g.track("bell", "bell", 0.4f, 0.3f, 0.35f, 0.4f, 0.0f, false, 15);
  // Added last: a track's place seeds its voices, and the others keep theirs.
  g.track("punch", "punch", 0.7f, 0.0f, 0.0f, 0.0f, 0.0f);

  // ---- Harmony, one chord per bar ----
  g.chords(first("intro"), last("intro"), {"Amadd9", "Amadd9", "Fmaj7", "Fmaj7", "C", "C", "Dm7", "Esus4"});
  g.chords(first("spin"), first("spin") + 8, {"Am", "Am", "F/A", "F/A", "G/A", "G/A", "Am", "Am"});
  g.chords(first("spin") + 8, last("spin"), {"Dm7", "Dm7", "F", "F", "Am", "Am", "Esus4", "E"});
  g.chords(first("trench"), last("trench"), {"Am", "F", "C", "G"});
  g.chords(first("crash"), last("crash"), {"Am", "Am", "F", "F", "Dm7", "Dm7", "G", "G"});
  g.chords(first("wire"), last("wire") - 2, {"Dm7", "Am", "Fmaj7", "G"});
  g.chords(last("wire") - 2, last("wire"), {"Esus4", "E"});
  // The burst's G is the dominant of C minor, the second drop's key.
  g.chords(first("burst"), last("burst"), {"Am", "Am", "F", "G"});
  g.chords(first("posters"), last("posters"),
           {"Cm9", "Cm9", "Fm9", "Fm9", "Abmaj7", "Bb6", "Gsus4", "G", "Cm9", "Cm9",
            "Fm9", "Fm9", "Abmaj7", "Abmaj7", "Bb6", "G", "Cm9", "Fm9", "Abmaj7", "Bb6"});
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
    g.groove(mid, b - 2, Kit{{}, kClap, kHats16, {}}, 0.85f);
    g.bass(mid, b - 1, ".r.r.rfr.r.o.rfp", 0.85f);
    g.sweep("bass", Curve::lowpass, beat_of(mid), 350, beat_of(b - 1), 1400);
    g.pad("pad", a, b, 0.5f);
    g.sweep("pad", Curve::lowpass, beat_of(a), 900, beat_of(b), 1500);
    g.arp("arp", a, mid, kArp16, 1, 1, 0.7f);
    g.arp("arp", mid, b, kArp16, 1, 1, 0.55f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 700, beat_of(b), 4000);
    g.note("riser", beat_of(b - 4), 16.0, 60, 1.0f);
    g.roll(b - 2, b);
    // The build thins out from below before the drop.
    g.sweep("pad", Curve::highpass, beat_of(b - 2), 150, beat_of(b), 900);
    g.sweep("arp", Curve::highpass, beat_of(b - 2), 150, beat_of(b), 1200);
  }
  // The drops: each has its own drums and bass rhythm, and every 8-bar
  // phrase moves (filters opening, layers in and out, a fill of its own).
  // The kick stays on every beat. Pads and stabs are high-passed there, so
  // the low mids belong to the bass.
  auto drop_common = [&](int a, int b) {
    g.hit("impact", a, 0.7f);
    g.note("fall", beat_of(a), 8.0, 76, 0.8f);
    g.T("fall").notes.back().bend = -24;
    for (const char* t : {"pad", "stab"}) g.sweep(t, Curve::highpass, beat_of(a), 230, beat_of(b), 230);
    // Throws at the end of every 4 bars: the lead's last beat echoes on.
    for (int bar = a + 3; bar < b; bar += 4) g.throw_fx("lead", beat_of(bar, 12), beat_of(bar + 1), 3.5f, 2.5f);
  };
  // ---- trench: first drop; straight, offbeat open hats and an offbeat bass ----
  {
    const int a = first("trench"), b = last("trench");
    drop_common(a, b);
    for (int bar = a; bar < b; bar += 8) crash(bar);
    for (int bar = a; bar < b; ++bar) {
      const int p = bar - a, phrase = p / 8, q = p % 8;
      const bool dip = phrase == 1 && q < 4;  // four bars stripped back
      const int end = q == 7 ? 12 : 16;
      g.pattern("kick", bar, kFour, 1.0f);
      if (!dip) g.pattern("clap", bar, kClap, q % 2 ? 1.0f : 0.93f, 0, end);
      g.pattern("hat", bar, dip ? "x.o.x.o.x.o.x.o." : "-.o.-.o.-.o.-.oo", 0.9f, 0, end);
      if (!dip) g.pattern("openhat", bar, kOff, 1.0f, 0, end);
      if (phrase == 2) g.pattern("shaker", bar, "o-x-o-x-o-x-o-x-", 0.8f, 0, end);
      if (q == 7) g.fill_kind(bar, phrase, 1.0f);
    }
    g.bass_phrases(a, b, {"..r...r...r...r.", "..r...r...o..Rp.", "..r..Or...r...r.", "..o...r...O..rfp"});
    g.sweep("bass", Curve::lowpass, beat_of(a + 8), 300, beat_of(a + 12), 3000);
    g.subs(a, a + 8, 0.55f);
    g.subs(a + 12, b, 0.55f);
    g.pad("pad", a, b, 0.5f, 1);
    g.sweep("pad", Curve::lowpass, beat_of(a), 1500, beat_of(a + 8), 6000);
    g.sweep("pad", Curve::lowpass, beat_of(a + 8), 500, beat_of(a + 16), 6000);
    g.sweep("pad", Curve::lowpass, beat_of(a + 16), 2000, beat_of(b), 8000);
    g.sweep("pad", Curve::volume, beat_of(a + 16), 0.8f, beat_of(b), 0.8f);  // room for the last drop
    g.arp("arp", a, a + 8, {0, 2, 1, 3, 0, 2, 1, 4}, 2, 1, 0.7f);
    g.stabs(a, a + 8, "x..x..x...x..x..", 0.5f);
    g.stabs(a + 12, a + 16, "x..x..x...x..x..", 0.65f);
    g.stabs(a + 16, b, "x..x..x...x..x..", 0.55f);
    g.melody("lead", a, kHook, 0.95f);
    g.melody("lead", a + 8, {kHook.begin(), kHook.begin() + 4}, 0.7f);
    g.sweep("lead", Curve::lowpass, beat_of(a + 8), 900, beat_of(a + 12), 6000);
    g.melody("lead", a + 12, kAnswer, 0.95f);
    g.arp("pluck", a + 12, a + 16, {4, 2, 3, 1, 5, 2, 3, 1}, 2, 0, 0.6f);
    // The last pass lifts: the pluck doubles the hook an octave down and
    // bells answer it from above.
    g.melody("lead", a + 16, kHook, 0.85f);
    g.melody("pluck", a + 16, kHook, 0.55f, -12);
    g.bells(a + 16, b, 1, 0.4f, 1.5);
    g.glide_leaps("lead", beat_of(a), beat_of(b));
    g.note("fall", beat_of(b), 8.0, 76, 0.7f);
    g.T("fall").notes.back().bend = -24;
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
  // ---- wire: breakdown. The first half has no drums and no sub; a high bass
  // line joins the lead at bar 4 ----
  {
    const int a = first("wire"), b = last("wire"), half = a + 12;
    g.pad("pad", a, b, 0.5f);
    g.bells(a, half, 2, 0.6f);
    g.arp("pluck", a, b, {0, 2, 1, 3, 4, 2, 3, 1}, 2, 0, 0.5f);
    g.sweep("pluck", Curve::lowpass, beat_of(a), 900, beat_of(b), 8000);
    g.melody("lead", a + 4, kBreak, 0.5f);
    // The bass comes back with the lead, in its upper octave (C3-B3) and
    // high-passed, so the weight still waits for the second half: a line
    // that walks, jumps and slides, its filter opening over eight bars.
    g.bass_phrases(a + 4, half, {"r.......o..R..f.", "r..r....o.fR..p."}, 0.55f, 48);
    g.sweep("bass", Curve::highpass, beat_of(a + 4), 120, beat_of(half), 120);
    g.sweep("bass", Curve::lowpass, beat_of(a + 4), 400, beat_of(half), 1600);
    // The second half: the sub and a sparse beat come back.
    g.subs(half, b - 2, 0.5f);
    g.bass_phrases(half, b - 2, {"r.....r...o..rf.", "r.....r.o..R..p."}, 0.8f);
    g.melody("lead", half, kBreak, 0.65f);
    g.melody("lead", b - 2, {"A5:8 G#5:8", "B5:16"}, 0.75f);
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
    g.drums("kick", a, b - 2, kFour, 0.85f);
    g.drums("kick", b - 2, b - 1, "X...X...X...X...", 0.8f);
    g.drums("hat", a, b - 1, kOff, 0.65f);
    g.bass(a, b - 1, "..r...r...r...f.", 0.85f);
    g.pad("pad", a, b, 0.5f);
    g.sweep("pad", Curve::lowpass, beat_of(a), 800, beat_of(b), 2000);
    g.arp("arp", a, b, kArp16, 1, 1, 0.6f);
    g.sweep("arp", Curve::lowpass, beat_of(a), 900, beat_of(b), 6000);
    // A different riser: a saw sweeping up two octaves, and the pad and the
    // arpeggio thinning out from below.
    g.note("risesaw", beat_of(b - 2), 8.0, 60, 1.0f);
    g.T("risesaw").notes.back().bend = 24;
    g.roll(b - 2, b);
    g.sweep("pad", Curve::highpass, beat_of(b - 2), 150, beat_of(b), 1200);
    g.sweep("arp", Curve::highpass, beat_of(b - 1), 200, beat_of(b), 2000);
  }
  // ---- posters: second drop, in C minor; a 3-3-2 rhythm in the rim,
  // stabs and bass, a ride. Where the trench strips back early (its bars
  // 8-12), the posters run two full phrases, the second with the line an
  // octave higher, and break late (bars 12-16, on the way to the
  // dominant), so the last four bars land as a second drop within it ----
  {
    const int a = first("posters"), b = last("posters"), brk = a + 12;
    drop_common(a, b);
    crash(a);
    crash(a + 8, 0.9f);
    crash(brk + 4);
    for (int bar = a; bar < b; ++bar) {
      const int p = bar - a, phrase = p / 8, q = p % 8;
      const bool dip = bar >= brk && bar < brk + 4;
      const bool fill = q == 7 || bar == b - 1 || bar == brk - 1;
      const int end = fill ? 12 : 16;
      g.pattern("kick", bar, kFour, 1.0f);
      g.pattern("clap", bar, dip ? "............x..." : "....x.......X...", 1.0f, 0, end);
      g.pattern("snare", bar, ".......-..-....-", 0.7f, 0, end);  // ghost notes
      g.pattern("rim", bar, "...x..x....x..X.", 0.9f, 0, end);
      g.pattern("ride", bar, "X...x...X...x...", dip ? 0.7f : 1.0f, 0, end);
      g.pattern("shaker", bar, "-o-o-o-o-o-o-o-o", dip ? 0.4f : 0.6f, 0, end);
      if (fill && bar != brk + 3) g.fill_kind(bar, phrase + 2 + (bar == brk - 1), 1.0f);
    }
    g.roll(brk + 3, brk + 4, 0.8f);
    g.bass_phrases(a, b, {"r..r..r.r..o..f.", "r..r..O.r..o..fp", "r..o..r.r..R..o.", "r.......r...o...", "r..r..o.r..O.fp."});
    g.sweep("bass", Curve::lowpass, beat_of(brk), 500, beat_of(brk + 4), 2500);
    g.subs(a, brk, 0.55f);
    g.subs(brk + 2, b, 0.55f);
    g.pad("pad", a, b, 0.5f, 1);
    g.sweep("pad", Curve::lowpass, beat_of(brk), 500, beat_of(brk + 4), 5000);
    g.arp("arp", a, a + 8, {0, 2, 1, 3, 0, 2, 1, 4}, 2, 1, 0.6f);
    g.stabs(a, a + 8, "...x..x....x..x.", 0.85f);
    g.stabs(a + 8, brk, "x..x..x....x..x.", 0.7f);
    g.stabs(brk + 4, b, "x..x..x....x..x.", 0.75f);
    g.sweep("stab", Curve::lowpass, beat_of(a), 1200, beat_of(a + 8), 9000);
    g.sweep("stab", Curve::lowpass, beat_of(brk + 4), 1500, beat_of(b), 9000);
    g.melody("lead", a, kPosters, 0.95f);
    g.melody("lead", a + 8, kPostersHigh, 0.95f);
    g.melody("lead", brk, kPostersBreak, 0.7f);
    g.sweep("lead", Curve::lowpass, beat_of(brk), 900, beat_of(brk + 4), 6000);
    g.melody("lead", brk + 4, kPostersEnd, 1.0f);
    g.arp("pluck", a, a + 8, {0, 2, 4, 2, 1, 3, 5, 3}, 2, 1, 0.5f);
    g.arp("pluck", a + 8, brk, {0, 2, 4, 2, 1, 3, 5, 3}, 2, 1, 0.55f);
    g.arp("pluck", brk + 4, b, {0, 2, 4, 2, 1, 3, 5, 3}, 2, 1, 0.55f);
    g.bells(brk, b, 1, 0.45f, 1.5);
    g.glide_leaps("lead", beat_of(a), beat_of(b));
    // No fall into the sparks: it starts from a clean cut.
  }
  // ---- sparks: a groove of arpeggios that builds, then thins out ----
  {
    const int a = first("sparks"), b = last("sparks"), mid = a + 8;
    // The section line is a breath: the posters end full and bright (ride,
    // shaker, rim, bass), the sparks' first bar is one kick, the pad and the
    // dark arpeggio, and the groove comes in on the next bar.
    g.drums("kick", a, a + 1, "X...............", 0.9f);
    g.groove(a + 1, mid, Kit{kFour, {}, kOff, {}}, 0.9f);
    g.groove(mid, b - 2, Kit{kFour, kClap, kHats16, kOff}, 0.95f);
    g.drums("shaker", mid, b - 2, "-.o.-.o.-.o.-.o.", 0.8f);
    g.bass(a + 1, b - 2, "r..o..r.f..r..p.", 0.9f);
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
    // The biggest build: the noise riser, a saw riser, a reversed crash in
    // the last bar and everything thinning out from below.
    g.note("riser", beat_of(b - 2), 8.0, 60, 0.9f);
    g.note("risesaw", beat_of(b - 2), 8.0, 55, 0.9f);
    g.T("risesaw").notes.back().bend = 19;
    g.note("swell", beat_of(b - 1), 4.0, 60, 1.0f);
    g.roll(b - 1, b);
    for (const char* t : {"pad", "pluck", "stab"}) g.sweep(t, Curve::highpass, beat_of(b - 2), 180, beat_of(b), 1500);
  }
  // ---- night: the last drop, a tone higher and the biggest: a rolling
  // bass pushing into each beat, the rim on the last sixteenth before it,
  // and in its second half the lead doubled, more percussion and stabs ----
  {
    const int a = first("night"), b = last("night");
    drop_common(a, b);
    crash(a);
    crash(a + 4, 0.9f);
    for (int bar = a; bar < b; ++bar) {
      const int q = bar - a;
      const bool big = q >= 4;
      const bool fill = q == 3 || q == 7;
      const int end = fill ? 12 : 16;
      // A tone higher, the kick too: it settles on B; its front is harder.
      g.pattern("kick", bar, kFour, 1.0f, 0, 16, 62);
      g.pattern("punch", bar, kFour, 1.0f);
      g.pattern("clap", bar, "....X.......X...", 1.0f, 0, end);
      g.pattern("rim", bar, "...x...x...x...X", 1.0f, 0, end);
      // A gallop: the hats on the second and fourth sixteenth of each beat.
      g.pattern("hat", bar, "-x.x-x.x-x.x-x.x", 0.9f, 0, end);
      g.pattern("snare", bar, ".......-.-.....-", 0.6f, 0, end);  // ghost notes
      if (big) {
        g.pattern("shaker", bar, ".x.x.x.x.x.x.x.x", 0.9f, 0, end);
        g.pattern("ride", bar, "X...X...X...X...", 1.0f, 0, end);
        g.pattern("tom", bar, "...o.......o....", 0.8f, 0, end, 55);
        g.pattern("openhat", bar, kOff, 0.8f, 0, end);
      }
      if (fill) g.fill_kind(bar, q == 3 ? 2 : 3, 1.0f);
    }
    g.bass_phrases(a, b, {".r.r.r.o.r.r.rOr", ".r.o.r.r.rOr.r.P"});
    g.subs(a, b, 0.6f);
    // It pumps: the kick pushes the bass, the sub, the pads and the stabs
    // further down and lets them back more slowly than in the other drops.
    g.s.pump.points = {{beat_of(a) - 0.01, 1.0f}, {beat_of(a), 1.8f}, {beat_of(b) - 0.01, 1.8f}, {beat_of(b), 1.0f}};
    g.s.pump_release.points = {{beat_of(a) - 0.01, 0.22f}, {beat_of(a), 0.4f}, {beat_of(b) - 0.01, 0.4f}, {beat_of(b), 0.22f}};
    g.sweep("kick", Curve::volume, beat_of(a), 1.15f, beat_of(b), 1.15f);
    g.pad("pad", a, b, 0.5f, 1);
    g.sweep("pad", Curve::lowpass, beat_of(a), 500, beat_of(a + 4), 8000);
    g.stabs(a + 4, b, "..x...x...x..xx.", 1.0f);
    g.arp("arp", a, b, kArp16, 1, 1, 0.55f);
    g.melody("lead", a, {kHook.begin(), kHook.begin() + 4}, 1.0f, 2);
    g.melody("lead", a + 4, kAnswer, 1.0f, 2);
    // The second half doubled an octave up.
    g.melody("lead", a + 4, kAnswer, 0.9f, 14);
    g.melody("pluck", a, kNightCounter, 0.7f);
    g.glide_leaps("lead", beat_of(a), beat_of(b));
    g.note("fall", beat_of(b), 8.0, 76, 0.8f);
    g.T("fall").notes.back().bend = -24;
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
    // The demo stops with the arrangement: the chord fades out under the
    // closing logo and is silent by then, rather than cut while it rings.
    g.s.master.points = {{end - 6.0, 1.0f}, {end, 0.0f}};
  }

  // The pad leaves the low mids to the bass: high-passed wherever no sweep
  // of a build or a drop moves it.
  for (auto [b0, b1] : {std::pair{0, 22}, {48, 80}, {102, 126}}) g.sweep("pad", Curve::highpass, beat_of(b0), 215, beat_of(b1), 215);
  // The pad fades in at the very start.
  g.sweep("pad", Curve::volume, 0.0, 0.0f, beat_of(2), 1.0f);
  g.write_sweeps();
  g.humanise();
  for (MusTrack& t : g.s.tracks)
    std::stable_sort(t.notes.begin(), t.notes.end(), [](const MusNote& x, const MusNote& y) { return x.beat < y.beat; });
  return g.s;
}

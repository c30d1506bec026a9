// The arrangement of the soundtrack: which bars of the music play under which
// parts of the demo. The score places its section changes from this table and
// the timeline is generated from it, so music and picture change on the same
// bar lines. Plain constexpr data: include it anywhere, nothing to link.
//
// Time units: the music runs at 130 beats per minute, 4 beats to the bar.
// One beat is 1000 units of sync time, so a bar starts at bar * 4000.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

constexpr int MUS_BPM = 130;
constexpr int MUS_BEATS_PER_BAR = 4;
constexpr int MUS_SYNC_PER_BEAT = 1000;
constexpr int MUS_SYNC_PER_BAR = MUS_BEATS_PER_BAR * MUS_SYNC_PER_BEAT;

// What a section does for the listener. The report measures each drop
// against the eight bars before it, and the breakdown's first half against
// the whole track.
enum class MusRole : unsigned char { intro, build, drop, interlude, breakdown, groove, outro };

// One section of the music. Sections follow each other without gaps: each
// one starts on the bar where the previous one ends. Only the last one may
// end inside a bar (the outro stops half way through bar 143).
struct MusSection {
  int first_bar;                 // bar line where the section starts
  double bar_count;              // length in bars
  std::string_view name;         // short name, unique, used on the command line
  std::array<int, 3> parts;      // demo part ids that play over it, in order
  int part_count;                // how many of `parts` are used
  std::string_view music;        // what the music does there (for people)
  MusRole role;
};

constexpr std::array<MusSection, 11> mus_sections = {{
  {0, 8, "intro", {1, 2, 1}, 3, "pads and a filtered arpeggio opening up, bells, no drums, no low end; riser into bar 8", MusRole::intro},
  {8, 16, "spin", {5, 7, 6}, 3, "kick and bass over an A pedal, then hats and claps over Dm7 F Am E; bar 23 without kick or bass", MusRole::build},
  {24, 24, "trench", {3, 0, 0}, 1, "first drop: the hook, its answer, then doubled by the pluck; full drums, bass and sub", MusRole::drop},
  {48, 8, "crash", {11, 0, 0}, 1, "break: impacts, sub and filtered drums opening up", MusRole::interlude},
  {56, 22, "wire", {8, 0, 0}, 1, "breakdown: pads, bells and a soft lead, a high bass line from bar 60, no drums or sub until bar 68, then a sparse beat", MusRole::breakdown},
  {78, 4, "burst", {9, 0, 0}, 1, "the burst lands on bar 78, build into the second drop; bar 81 without kick or bass", MusRole::build},
  {82, 20, "posters", {10, 0, 0}, 1, "second drop in C minor over Cm9 Fm9 Abmaj7 Bb6 G: stabs, a line of its own, a late break in bars 94-97", MusRole::drop},
  {102, 20, "sparks", {16, 0, 0}, 1, "groove with arpeggios, building, thinning out in its last two bars", MusRole::groove},
  {122, 6, "day", {12, 0, 0}, 1, "lighter: half-time drums and chords, no low end; F# turns to B minor", MusRole::interlude},
  {128, 8, "night", {13, 0, 0}, 1, "last drop a tone higher, in B minor: the hook with a counter-line", MusRole::drop},
  {136, 7.5, "outro", {15, 14, 0}, 2, "drums and bass stop; F G E fall back to A minor, the last chord rings out", MusRole::outro},
}};

// Sync time (1000 per beat) of a bar line.
constexpr int mus_bar_to_sync(int bar) { return bar * MUS_SYNC_PER_BAR; }

constexpr double mus_bar_to_beat(double bar) { return bar * MUS_BEATS_PER_BAR; }

// Seconds from the start of the music to a beat.
constexpr double mus_beat_to_seconds(double beat) { return beat * 60.0 / MUS_BPM; }

constexpr double mus_section_start_beat(const MusSection& s) { return mus_bar_to_beat(s.first_bar); }
constexpr double mus_section_end_beat(const MusSection& s) {
  return mus_bar_to_beat(s.first_bar + s.bar_count);
}
constexpr int mus_section_start_sync(const MusSection& s) { return mus_bar_to_sync(s.first_bar); }
constexpr int mus_section_end_sync(const MusSection& s) {
  return static_cast<int>(mus_section_end_beat(s) * MUS_SYNC_PER_BEAT);
}

// Beat where the arrangement ends (574 beats: 143.5 bars).
constexpr double mus_arrangement_end_beat() { return mus_section_end_beat(mus_sections.back()); }

// The section with this name, or nullptr.
constexpr const MusSection* mus_section_find(std::string_view name) {
  for (const MusSection& s : mus_sections)
    if (s.name == name) return &s;
  return nullptr;
}

// The section playing at a beat (the last one past the end), never nullptr.
constexpr const MusSection& mus_section_at_beat(double beat) {
  for (const MusSection& s : mus_sections)
    if (beat < mus_section_end_beat(s)) return s;
  return mus_sections.back();
}

static_assert(mus_sections.front().first_bar == 0, "the music starts with the first section");
static_assert(mus_arrangement_end_beat() >= 574.0, "the music runs at least 574 beats");

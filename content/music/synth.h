// The soundtrack synthesizer: building blocks (oscillators, envelopes,
// filters), instruments described as data, a score of note tracks, the
// renderer with its effects and master bus, and the writers for WAV and Ogg.
// Every sound comes from this code; nothing is sampled.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int MUS_RATE = 44100;

// ---------------------------------------------------------------------------
// Building blocks

// xorshift32: small, fast and the same on every machine.
struct MusRng {
  uint32_t state = 0x9E3779B9u;
};
MusRng mus_rng_make(uint32_t seed);
inline uint32_t mus_rng_next(MusRng& r) {
  uint32_t x = r.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  r.state = x;
  return x;
}
// Uniform in [-1, 1).
inline float mus_rng_bipolar(MusRng& r) {
  return static_cast<float>(static_cast<int32_t>(mus_rng_next(r))) * (1.0f / 2147483648.0f);
}

// sin(2 pi phase) for phase in [0, 1), polynomial, error below 4e-6.
inline float mus_sin_turns(float phase) {
  // Fold to [-0.25, 0.25] turns where the odd Taylor series converges fast.
  float x = phase - std::floor(phase);
  if (x >= 0.5f) x -= 1.0f;
  if (x > 0.25f) x = 0.5f - x;
  else if (x < -0.25f) x = -0.5f - x;
  const float t = x * 6.28318530718f;
  const float t2 = t * t;
  return t * (1.0f + t2 * (-1.0f / 6 + t2 * (1.0f / 120 + t2 * (-1.0f / 5040 + t2 * (1.0f / 362880)))));
}

enum class MusWave : uint8_t { none, saw, pulse, sine, triangle, noise };

// One oscillator. dt is frequency / sample rate and must stay below 0.5.
// Saw and pulse steps are smoothed with a band-limited step (an integrated
// windowed sinc, tabulated), triangle corners with PolyBLAMP, so high notes
// do not fold back below Nyquist. The band-limited step is symmetric, so
// every wave comes out MUS_OSC_DELAY samples late.
constexpr int MUS_OSC_DELAY = 12;
struct MusOsc {
  float phase = 0;
  uint32_t pos = 0;
  float ring[32] = {};  // output still being shaped, at least 2 * MUS_OSC_DELAY
};
float mus_osc_step(MusOsc& o, MusWave w, float dt, float pulse_width, MusRng& noise);
// The same for n samples at once (the renderer's path): writes out[0..n).
void mus_osc_run(MusOsc& o, MusWave w, float dt, float pulse_width, MusRng& noise, float* out, int n);

// Sets flush-to-zero for the calling thread: decaying tails would otherwise
// crawl through denormal numbers at many times the cost.
void mus_flush_denormals();

// ADSR envelope: linear attack, exponential decay and release. Decay and
// release times are the time to come within 60 dB of the target.
struct MusAdsr {
  float attack = 0.005f;
  float decay = 0.2f;
  float sustain = 1.0f;
  float release = 0.2f;
};
enum class MusEnvStage : uint8_t { attack, decay, sustain, release, done };
struct MusEnv {
  MusEnvStage stage = MusEnvStage::done;
  float level = 0;
  float attack_inc = 1;
  float decay_coef = 0;
  float release_coef = 0;
  float sustain = 1;
};
void mus_env_start(MusEnv& e, const MusAdsr& a, float rate);
void mus_env_release(MusEnv& e);
inline float mus_env_step(MusEnv& e) {
  switch (e.stage) {
    case MusEnvStage::attack:
      e.level += e.attack_inc;
      if (e.level >= 1.0f) {
        e.level = 1.0f;
        e.stage = MusEnvStage::decay;
      }
      break;
    case MusEnvStage::decay:
      e.level = e.sustain + (e.level - e.sustain) * e.decay_coef;
      if (e.level - e.sustain < 1e-4f) {
        e.level = e.sustain;
        e.stage = MusEnvStage::sustain;
      }
      break;
    case MusEnvStage::sustain: break;
    case MusEnvStage::release:
      e.level *= e.release_coef;
      if (e.level < 1e-4f) {
        e.level = 0;
        e.stage = MusEnvStage::done;
      }
      break;
    case MusEnvStage::done: e.level = 0; break;
  }
  return e.level;
}

// State-variable filter (trapezoidal, stays stable while its cutoff moves).
enum class MusFilter : uint8_t { off, lowpass, highpass, bandpass };
struct MusSvf {
  float ic1 = 0, ic2 = 0;
  float a1 = 1, a2 = 0, a3 = 0, k = 2;
};
// resonance 0 (none) .. 1 (self-oscillation edge, kept just below).
void mus_svf_set(MusSvf& f, float cutoff_hz, float resonance, float rate);
inline float mus_svf_step(MusSvf& f, MusFilter mode, float x) {
  if (mode == MusFilter::off) return x;
  const float v3 = x - f.ic2;
  const float v1 = f.a1 * f.ic1 + f.a2 * v3;
  const float v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
  f.ic1 = 2.0f * v1 - f.ic1;
  f.ic2 = 2.0f * v2 - f.ic2;
  switch (mode) {
    case MusFilter::lowpass: return v2;
    case MusFilter::highpass: return x - f.k * v1 - v2;
    case MusFilter::bandpass: return v1;
    case MusFilter::off: break;
  }
  return x;
}

// Soft saturation, odd, unity slope at 0, limited to +-1.
inline float mus_saturate(float x) {
  // Rational tanh: exact slope 1 at 0, reaches 1 at |x| = 3.
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// ---------------------------------------------------------------------------
// Instruments: one table of parameters each; the renderer has one code path
// for all synth instruments and one for all drum voices.

struct MusSynthParams {
  MusWave wave1 = MusWave::saw;
  MusWave wave2 = MusWave::none;
  float semi2 = 0;          // second oscillator's offset, semitones
  float cents2 = 0;         // and fine offset, cents
  float mix2 = 0.5f;        // its level
  int unison = 1;           // voices per note (both oscillators)
  float unison_cents = 0;   // total detune spread of the unison voices
  float spread = 0;         // stereo width of the unison voices, 0..1
  float sub = 0;            // sine one octave below
  float noise = 0;          // white noise level
  float pulse_width = 0.5f;
  float pwm = 0;            // pulse width modulation depth
  float pwm_hz = 0;
  MusAdsr amp;
  bool attack_is_length = false;  // attack lasts the whole note (risers)
  MusFilter filter = MusFilter::lowpass;
  float cutoff = 2000;      // Hz
  float resonance = 0.2f;
  MusAdsr fenv{0.002f, 0.3f, 0.0f, 0.3f};
  float fenv_octaves = 0;   // filter envelope depth
  float key_track = 0;      // 1: cutoff follows the note
  float velocity_octaves = 0;
  float lfo_beats = 0;      // filter LFO period in beats, 0: off
  float lfo_octaves = 0;
  float vibrato_cents = 0;
  float vibrato_hz = 5;
  float vibrato_delay = 0.3f;
  float pitch_semi = 0;     // pitch envelope: start offset, decays to 0
  float pitch_time = 0.05f;
  float glide = 0.06f;      // portamento: how fast a note's slide reaches its pitch (time constant, s)
  float drive = 0;          // saturation before the amp
  float level = 1;
};

// Percussion voice: a swept sine tone, filtered noise (optionally in
// several bursts, for claps), a metallic cluster of six pulse oscillators
// at inharmonic ratios, and a click.
struct MusDrumParams {
  float tone = 0;           // level
  float tone_hz0 = 150, tone_hz1 = 50;  // sweep from .. to
  float tone_sweep = 0.05f; // sweep time constant, s
  float tone_decay = 0.4f;
  float noise = 0;
  MusFilter noise_filter = MusFilter::highpass;
  float noise_hz = 5000;
  float noise_hz1 = 0;      // noise filter sweeps to this (0: fixed)
  float noise_res = 0.2f;
  float noise_lp = 0;       // and then through a low-pass at this (0: none)
  float noise_decay = 0.2f;
  int bursts = 1;           // clap: noise re-triggered this many times
  float burst_gap = 0.01f;
  float metal = 0;
  float metal_hz = 400;
  float metal_decay = 0.1f;
  MusFilter metal_filter = MusFilter::highpass;
  float metal_cut = 7000;
  float metal_lp = 0;       // low-pass after the metal filter (0: none)
  float click = 0;
  float drive = 0;
  float level = 1;
};

enum class MusKind : uint8_t { synth, drum };
struct MusInstrument {
  std::string_view name;
  MusKind kind = MusKind::synth;
  MusSynthParams synth;
  MusDrumParams drum;
};
const std::vector<MusInstrument>& mus_instruments();
const MusInstrument* mus_instrument_find(std::string_view name);

// ---------------------------------------------------------------------------
// Score

struct MusNote {
  double beat;    // start
  double length;  // in beats, until the key is released
  float pitch;    // MIDI note number (69 = A 440 Hz)
  float velocity; // 0..1
  float pan = 0;  // added to the track's pan
  float slide = 0; // starts this many semitones away and glides to its pitch (the instrument's glide time)
  float bend = 0;  // moves this many semitones over its length (risers up, falls down)
};

// A value over time: linear between points (beat, value), held outside.
struct MusCurve {
  std::vector<std::pair<double, float>> points;
  bool exponential = false;  // interpolate ratios (cutoffs), not differences
  float at(double beat, float fallback) const;
};

struct MusTrack {
  std::string name;
  const MusInstrument* instrument = nullptr;
  float gain = 1;
  float pan = 0;          // -1 left .. 1 right
  float delay_send = 0;
  float reverb_send = 0;
  float duck = 0;         // how deep the kick pushes this track down
  bool chorus = false;
  float haas_ms = 0;      // delays one side by this much for width: > 0 the right, < 0 the left
  MusCurve lowpass;       // Hz; no points or >= 18 kHz: open
  MusCurve highpass;      // Hz; no points or <= 20 Hz: open
  MusCurve volume;        // gain multiplier; no points: 1
  MusCurve delay_throw;   // multiplies the delay send; no points: 1
  MusCurve reverb_throw;  // multiplies the reverb send; no points: 1
  MusCurve duck_scale;    // multiplies `duck`; no points: 1
  std::vector<MusNote> notes;
};

// Gentle compression of the whole mix, before the limiter: the drops keep
// their punch instead of every kick hitting the ceiling. The threshold is in
// the mix's own level (before the master gain), so a section rendered alone
// is compressed as it is in the whole track.
struct MusBusComp {
  float threshold_db = 0;   // RMS level where it starts (0 dBFS: off)
  float ratio = 1;
  float knee_db = 6;
  float attack_s = 0.02f, release_s = 0.25f;
  float detect_s = 0.01f;   // mean-square window of the level detector
};

struct MusScore {
  double bpm = 130;
  MusBusComp bus;
  double end_beat = 0;        // where the music stops (tails ring on)
  double length_beat = 0;     // length of the rendered track
  int duck_track = -1;        // track whose notes drive the side-chain
  // The side-chain's shape, read at each kick's beat: `pump` scales every
  // track's duck (no points: 1; a track pushed past 1 is silent for a
  // moment), `pump_release` is how long the ducked tracks take to come back,
  // in seconds (no points: 0.22).
  MusCurve pump, pump_release;
  MusCurve master;            // master gain multiplier (the fade out)
  float mix_gain = 1;         // level of the mix before the master bus
  std::vector<MusTrack> tracks;
};

MusScore mus_score_build();

// Parses a melody line: notes like "E5:2" (name, octave, length in 16ths),
// rests "-:2". Returns false (and logs) on a bad token.
bool mus_melody_parse(std::string_view text, double start_beat, float velocity,
                      std::vector<MusNote>& out, double* end_beat = nullptr);
float mus_note_number(std::string_view name);  // "A4" -> 69, -1 if bad

// ---------------------------------------------------------------------------
// Rendering

struct MusAudio {
  int rate = MUS_RATE;
  std::vector<float> left, right;
  size_t frames() const { return left.size(); }
};

struct MusRenderOptions {
  double from_beat = 0;
  double to_beat = -1;     // -1: the score's length
  std::string only;        // render one track (with its sends), empty: all
  int threads = 2;
};

// Renders the mix before the master bus (no loudness, no limiter).
MusAudio mus_render(const MusScore& score, const MusRenderOptions& opt);

// Integrated loudness (ITU BS.1770 with gating), LUFS; -70 when silent.
double mus_loudness(const MusAudio& a);
// The pieces of it: K-weighted mean square of both channels summed, per
// segment of `seg` frames (the last partial segment is dropped); a power as
// LUFS; and the gated loudness of segments [from, to) (400 ms blocks of four
// 100 ms segments).
std::vector<double> mus_kweighted_power(const MusAudio& a, size_t seg);
double mus_power_to_lufs(double power);
double mus_gated_loudness(const std::vector<double>& seg_power, size_t from, size_t to);
// The gate of loudness meters over mean-square powers: -70 LUFS, or
// `relative_db` under the mean of the powers above that, whichever is higher.
// Powers at or under it do not count (none do when all are under -70).
double mus_gate(const std::vector<double>& powers, double relative_db);
// Highest absolute sample, and the highest of a 4x oversampled estimate
// (over the whole track, or over frames [from, to)).
float mus_sample_peak(const MusAudio& a);
float mus_true_peak(const MusAudio& a);
float mus_true_peak_range(const MusAudio& a, size_t from, size_t to);

// Look-ahead limiter: output never exceeds ceiling (linear), gain moves
// smoothly over the look-ahead time and recovers over release seconds.
struct MusLimitStats {
  float max_reduction_db = 0;    // deepest gain reduction
  double share_reduced = 0;      // share of samples turned down by more than 1 dB
};
MusLimitStats mus_limit(MusAudio& a, float ceiling, float lookahead_s, float release_s);

struct MusMasterReport {
  double gain_db = 0;
  double lufs = 0;
  float true_peak_db = 0;
  MusLimitStats limit;
};
// Master bus: removes DC, sets the loudness to target_lufs (when normalize;
// otherwise leaves the level alone), limits the peaks to ceiling_db (true
// peak estimate).
MusMasterReport mus_master(MusAudio& a, double target_lufs, float ceiling_db, bool normalize = true);
// The bus compressor alone; returns its deepest gain reduction in dB.
float mus_bus_compress(MusAudio& a, const MusBusComp& c);

// TPDF dither to interleaved 16-bit, deterministic for a seed.
std::vector<int16_t> mus_dither16(const MusAudio& a, uint32_t seed);

bool mus_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate);
// Ogg Vorbis (VBR, quality -0.1..1), fixed stream serial so the bytes repeat.
// `tags` are extra comments ("NAME=value") after the title and artist.
bool mus_write_ogg(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                   float quality, int serial, const std::vector<std::string>& tags = {});
// Decodes a stereo Ogg Vorbis file (to check what the encoder made of the
// peaks). False, with a log line, when it cannot. `tags`, when given, gets
// the file's comments.
bool mus_read_ogg(const std::string& path, MusAudio& out, std::vector<std::string>* tags = nullptr);

// ---------------------------------------------------------------------------
// Measuring: what a producer reads off a finished track.

// Power spectra and levels of a track in 100 ms segments, computed once and
// then summed over any range of it.
struct MusAnalysis {
  int rate = MUS_RATE;
  size_t frames = 0;
  size_t seg = 0;                  // frames per segment (100 ms)
  size_t bins = 0;                 // spectrum bins per segment (0 .. Nyquist)
  double bin_hz = 0;
  std::vector<float> spectrum;     // segments x bins: power of both channels
  std::vector<double> kpower;      // K-weighted mean square per segment
  std::vector<double> ll, rr, lr;  // sums of L*L, R*R and L*R per segment
  std::vector<float> true_peak;    // per segment, 4x oversampled, both channels
  std::vector<double> low_mid, low_side;  // power of (L+R)/2 and (L-R)/2 below 150 Hz per segment
  // Onset strength: spectral flux of log magnitudes (positive changes only)
  // of the mid signal, one value per onset_hop frames; value i belongs to
  // the frame centred at i * onset_hop + onset_centre.
  size_t onset_hop = 0, onset_centre = 0;
  std::vector<float> onset;
  size_t segments() const { return kpower.size(); }
};
MusAnalysis mus_analyse(const MusAudio& a);

// The figures of one stretch of the track, seconds [from, to).
struct MusFigures {
  double from_s = 0, to_s = 0;
  bool measured = false;          // false: the track does not reach the stretch
  double lufs = -70;              // integrated loudness
  double lra = 0;                 // loudness range, LU
  double true_peak_db = -120;
  double level_range_db = 0;      // RMS of 2 s windows, 10th to 90th percentile
  double low_share_db = 0;        // below 100 Hz, of the total power
  double low_swing_db = 0;        // the same per 2 s window, 10th to 90th percentile
  double body_share_db = 0;       // 150-400 Hz
  double presence_share_db = 0;   // 1.5-5 kHz
  double brilliance_share_db = 0; // 5-12 kHz
  double air_share_db = 0;        // 12-20 kHz
  double crest_db = 0;            // true peak over RMS
  double low_side_db = -120;      // side over mid below 150 Hz
  double correlation = 0;         // of left and right
  double side_to_mid_db = 0;
};
MusFigures mus_figures(const MusAnalysis& an, double from_s, double to_s);

// Level per band (dB, power of both channels) for each bar of the
// arrangement: bands below 100 Hz, 100-400, 400-1500, 1500-5000,
// 5000-12000 and 12000-20000 Hz. The music's changes show in these.
constexpr int MUS_BAR_BANDS = 6;
std::vector<std::array<double, MUS_BAR_BANDS>> mus_bar_levels(const MusAnalysis& an);

// The rhythm of bars [bar0, bar1): onset strength at each sixteenth (the
// strongest within -15..+30 ms of the grid line, so swing and feel still
// count as the step they play), averaged over the bars and divided by its
// largest step. All zeros when the track does not reach the bars.
constexpr int MUS_STEPS = 16;
std::array<double, MUS_STEPS> mus_onset_pattern(const MusAnalysis& an, int bar0, int bar1);
// Pearson correlation of two patterns (0 when either is flat).
double mus_pattern_correlation(const std::array<double, MUS_STEPS>& a, const std::array<double, MUS_STEPS>& b);

// What a bar sounds like, to compare bars: its chroma (12 pitch classes),
// levels in 24 log-spaced bands (40 Hz - 16 kHz) and its onset pattern.
struct MusBarFeatures {
  std::array<double, 12> chroma{};
  std::array<double, 24> bands{};
  std::array<double, MUS_STEPS> onsets{};
};
MusBarFeatures mus_bar_features(const MusAnalysis& an, int bar);
// Similarity of groups of bars: every feature is taken relative to its mean
// over the reference bars (the whole track; the groups when empty), each of
// the three kinds weighted alike, and two bars compared by the cosine of
// their vectors. Result [i][j]: the mean over pairs of bars from group i and
// group j (distinct bars when i == j).
std::vector<std::vector<double>> mus_group_similarity(const std::vector<std::vector<MusBarFeatures>>& groups,
                                                      const std::vector<MusBarFeatures>& reference);

// The report: every figure for the whole track and per section, the lift
// at each drop, the breakdown's first half, the limiter's figures when the
// file carries them, and each target with whether it is met.
struct MusTarget {
  std::string what;
  double value = 0;
  double low = 0, high = 0;  // met when low <= value <= high
  bool known = true;         // false: the file does not carry the figure
  bool met() const { return known && value >= low && value <= high; }
};
struct MusReport {
  MusFigures whole;
  std::vector<MusFigures> sections;  // one per section of the arrangement
  std::vector<std::pair<int, double>> drop_lifts;  // bar, LU over the 8 bars before
  double breakdown_lufs_under = 0;      // first half of the breakdown, LU under the track
  double breakdown_low_under_db = 0;    // its share below 100 Hz, dB under the track's
  double limiter_share = -1;            // share of time beyond 1 dB of gain reduction, -1: unknown
  double limiter_max_db = -1;
  double length_s = 0;                  // of the track
  // The drops against each other, in arrangement order.
  std::vector<std::string> drop_names;
  std::vector<std::array<double, MUS_STEPS>> drop_patterns;
  std::vector<std::vector<double>> drop_pattern_corr;  // pairwise
  std::vector<std::vector<double>> drop_similarity;    // bar features, [i][i] within a drop
  double last_over_first_lu = 0;  // the last drop's 8 bars over the first's loudest 8-bar phrase
  std::vector<MusTarget> targets;
  bool all_met() const;
};
MusReport mus_report(const MusAnalysis& an, const std::vector<std::string>& tags);
std::string mus_report_table(const MusReport& r);
std::string mus_report_json(const MusReport& r);
// Spectrogram of the whole track (log frequency), with the section lines
// and names drawn. False, with a log line, when the file cannot be written.
bool mus_spectrogram_png(const MusAnalysis& an, const std::string& path, int width = 1600, int height = 600);

// The tags the master bus leaves in the Ogg file for the report.
constexpr const char* MUS_TAG_LIMITER_SHARE = "SOLSTARA_LIMITER_SHARE";
constexpr const char* MUS_TAG_LIMITER_MAX_DB = "SOLSTARA_LIMITER_MAX_DB";

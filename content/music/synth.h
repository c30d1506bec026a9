// The soundtrack synthesizer: building blocks (oscillators, envelopes,
// filters), instruments described as data, a score of note tracks, the
// renderer with its effects and master bus, and the writers for WAV and Ogg.
// Every sound comes from this code; nothing is sampled.
#pragma once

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
uint32_t mus_rng_next(MusRng& r);
float mus_rng_bipolar(MusRng& r);  // uniform in [-1, 1)

// sin(2 pi phase) for phase in [0, 1), polynomial, error below 4e-6.
float mus_sin_turns(float phase);

enum class MusWave : uint8_t { none, saw, pulse, sine, triangle, noise };

// One oscillator. dt is frequency / sample rate and must stay below 0.5.
// Saw and pulse are corrected with PolyBLEP at their steps, triangle with
// PolyBLAMP at its corners, so high notes do not fold back below Nyquist.
struct MusOsc {
  float phase = 0;
};
float mus_osc_step(MusOsc& o, MusWave w, float dt, float pulse_width, MusRng& noise);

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
float mus_env_step(MusEnv& e);

// State-variable filter (trapezoidal, stays stable while its cutoff moves).
enum class MusFilter : uint8_t { off, lowpass, highpass, bandpass };
struct MusSvf {
  float ic1 = 0, ic2 = 0;
  float a1 = 1, a2 = 0, a3 = 0, k = 2;
};
// resonance 0 (none) .. 1 (self-oscillation edge, kept just below).
void mus_svf_set(MusSvf& f, float cutoff_hz, float resonance, float rate);
float mus_svf_step(MusSvf& f, MusFilter mode, float x);

// Soft saturation, odd, unity slope at 0, limited to +-1.
float mus_saturate(float x);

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
  float noise_decay = 0.2f;
  int bursts = 1;           // clap: noise re-triggered this many times
  float burst_gap = 0.01f;
  float metal = 0;
  float metal_hz = 400;
  float metal_decay = 0.1f;
  MusFilter metal_filter = MusFilter::highpass;
  float metal_cut = 7000;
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
  MusCurve lowpass;       // Hz; no points or >= 18 kHz: open
  MusCurve highpass;      // Hz; no points or <= 20 Hz: open
  MusCurve volume;        // gain multiplier; no points: 1
  std::vector<MusNote> notes;
};

struct MusScore {
  double bpm = 130;
  double end_beat = 0;        // where the music stops (tails ring on)
  double length_beat = 0;     // length of the rendered track
  int duck_track = -1;        // track whose notes drive the side-chain
  MusCurve master;            // master gain multiplier (the fade out)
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
// Highest absolute sample, and the highest of a 4x oversampled estimate.
float mus_sample_peak(const MusAudio& a);
float mus_true_peak(const MusAudio& a);

// Look-ahead limiter: output never exceeds ceiling (linear), gain moves
// smoothly over the look-ahead time and recovers over release seconds.
void mus_limit(MusAudio& a, float ceiling, float lookahead_s, float release_s);

struct MusMasterReport {
  double gain_db = 0;
  double lufs = 0;
  float true_peak_db = 0;
};
// Master bus: removes DC, sets the loudness to target_lufs (when normalize;
// otherwise leaves the level alone), limits the peaks to ceiling_db (true
// peak estimate).
MusMasterReport mus_master(MusAudio& a, double target_lufs, float ceiling_db, bool normalize = true);

// TPDF dither to interleaved 16-bit, deterministic for a seed.
std::vector<int16_t> mus_dither16(const MusAudio& a, uint32_t seed);

bool mus_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate);
// Ogg Vorbis (VBR, quality -0.1..1), fixed stream serial so the bytes repeat.
bool mus_write_ogg(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                   float quality, int serial);

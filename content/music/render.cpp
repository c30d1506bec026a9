// The renderer: voices for notes, track inserts, send effects, the mix.
// The song is rendered in chunks; within a chunk every track renders into a
// buffer of its own (in parallel), then the buffers are summed in track
// order, so the result does not depend on which thread did what.
#include "synth.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Turns a range of beats from a score into stereo samples. For each chunk, mus_render works out
// the ducking curve from the kick notes and has track_chunk start and run each track's voices,
// inserts and fader. It then feeds the faded tracks into the delay, the delay's echoes into the
// reverb, and applies the master gain last. Voices, filters, envelopes and delay lines carry their
// state from one chunk to the next, so chunks must be rendered in order and without gaps. Random
// seeds come from track and note numbers, which keeps noise and start phases repeatable.
constexpr int kChunk = 8192;
// Also the size of the stack buffers in the voice loops. kChunk is a multiple of it (512 blocks),
// so loops that count from the chunk start keep an even grid across chunk borders.
constexpr int kControl = 16;  // samples between updates of slow parameters
// Sizes the per-copy arrays of a synth voice; synth_start clamps the instrument's value to it.
constexpr int kMaxUnison = 8;

// Equal temperament around pitch 69: 69 gives 440 Hz, 81 gives 880 Hz, and fractions fall in
// between.
inline float note_hz(float pitch) { return 440.0f * std::exp2((pitch - 69.0f) * (1.0f / 12)); }
// Phase steps are in turns per sample; the cap keeps an oscillator below half a turn, the highest
// frequency the sample rate can hold.
inline float clamp_dt(float dt) { return std::min(dt, 0.45f); }

// Equal-power pan, unity in the middle.
inline void pan_gains(float pan, float& l, float& r) {
  // Maps -1..1 to an angle of 0..90 degrees. The middle gives cos 45 = 0.707, times 1.414 = 1 on
  // both sides; hard left gives 1.414 and 0.
  const float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
  l = std::cos(a) * 1.41421356f;
  r = std::sin(a) * 1.41421356f;
}

// A power-of-two ring buffer read at fractional delays.
struct DelayLine {
  std::vector<float> buf;
  uint32_t mask = 0, pos = 0;
  void init(size_t min_len) {
    // The four spare samples leave room for the second point that tapf reads. A length of 1433
    // needs 1437 and gets 2048.
    size_t n = 1;
    while (n < min_len + 4) n <<= 1;
    buf.assign(n, 0.0f);
    // Wrapping with a bit mask works only because n is a power of two.
    mask = static_cast<uint32_t>(n - 1);
    pos = 0;
  }
  void push(float x) {
    // pos is the next slot to write, so after a push tap(1) is the newest sample and tap(0) would
    // be the oldest.
    buf[pos] = x;
    pos = (pos + 1) & mask;
  }
  // Delay in samples, at least 1 (the sample pushed last).
  float tap(int d) const { return buf[(pos - static_cast<uint32_t>(d)) & mask]; }
  // Linear interpolation between neighbours: a delay of 2.25 gives 0.75 of tap(2) plus 0.25 of
  // tap(3).
  float tapf(float d) const {
    const int i = static_cast<int>(d);
    const float f = d - static_cast<float>(i);
    return tap(i) + (tap(i + 1) - tap(i)) * f;
  }
};

// ---------------------------------------------------------------------------
// Voices

struct SynthVoice {
  // Points into the score's instrument, which must stay alive and unchanged while the voice
  // sounds.
  const MusSynthParams* p = nullptr;
  int64_t start = 0, off = 0;  // key down and key up, absolute samples
  float pitch = 60, vel = 1;
  float slide = 0, bend = 0, len_s = 1;
  int unison = 1;
  std::array<MusOsc, kMaxUnison> o1{}, o2{};
  std::array<float, kMaxUnison> ratio{}, gl{}, gr{};
  float pan_l = 1, pan_r = 1;  // the note's own place, on top of the unison spread
  MusOsc sub;
  MusEnv amp, fenv;
  MusSvf fl, fr;
  MusRng rng;
  float uni_norm = 1;
  // Latches the key up, so the envelopes are sent into release only once.
  bool released = false;
};

// A drum has no key up: its length is fixed by drum_start from the decay times, and the note's own
// length is not used.
struct DrumVoice {
  const MusDrumParams* p = nullptr;
  int64_t start = 0, length = 0;
  float vel = 1;
  float tune = 1;  // the note's pitch against 60, as a ratio for the tone
  float tone_phase = 0;
  MusOsc metal[6];
  MusSvf nf, nlp[2], mf1, mf2, mlp[2];
  MusRng rng;
  float pan_l = 1, pan_r = 1;
};

// The caller passes an off at least one sample after start. The same seed gives the same start
// phases and noise.
void synth_start(SynthVoice& v, const MusSynthParams& p, const MusNote& n, int64_t start, int64_t off,
                 uint32_t seed) {
  v.p = &p;
  v.start = start;
  v.off = off;
  v.pitch = n.pitch;
  v.vel = n.velocity;
  v.slide = n.slide;
  v.bend = n.bend;
  // The floor of one sample keeps the bend's division by len_s in synth_render away from zero.
  v.len_s = std::max(1.0f, static_cast<float>(off - start)) / MUS_RATE;
  v.rng = mus_rng_make(seed);
  v.unison = std::clamp(p.unison, 1, kMaxUnison);
  for (int u = 0; u < v.unison; ++u) {
    // Spread detune and pan evenly; random start phases keep unison alive.
    const float pos = v.unison > 1 ? 2.0f * u / (v.unison - 1) - 1.0f : 0.0f;
    // unison_cents is the full width from lowest to highest copy: three copies at 20 cents sit at
    // -10, 0 and +10.
    v.ratio[u] = std::exp2(pos * p.unison_cents * 0.5f / 1200.0f);
    pan_gains(pos * p.spread, v.gl[u], v.gr[u]);
    // Dropping 8 bits leaves 24 of a 32-bit draw, which a float holds exactly, so the phase stays
    // below 1. A single copy starts at phase 0 and sounds the same on each note.
    v.o1[u].phase = v.unison > 1 ? (mus_rng_next(v.rng) >> 8) * (1.0f / 16777216.0f) : 0.0f;
    v.o2[u].phase = v.unison > 1 ? (mus_rng_next(v.rng) >> 8) * (1.0f / 16777216.0f) : 0.0f;
  }
  // Copies with unrelated phases add up in power, not amplitude, so four copies are scaled by 0.5
  // each.
  v.uni_norm = 1.0f / std::sqrt(static_cast<float>(v.unison));
  pan_gains(n.pan, v.pan_l, v.pan_r);
  MusAdsr a = p.amp, fa = p.fenv;
  // Stretches both attacks to the key's length, for swells. Only the local copies change, as the
  // instrument is shared by its other notes.
  if (p.attack_is_length) a.attack = fa.attack = static_cast<float>(off - start) / MUS_RATE;
  mus_env_start(v.amp, a, MUS_RATE);
  mus_env_start(v.fenv, fa, MUS_RATE);
  v.released = false;
}

// Renders [from, to) (absolute samples) into l/r at offset base; false when
// the voice has finished.
bool synth_render(SynthVoice& v, int64_t from, int64_t to, int64_t base, float* l, float* r, double bpm) {
  const MusSynthParams& p = *v.p;
  const float inv_rate = 1.0f / MUS_RATE;
  const float base_hz = note_hz(v.pitch);
  // With key_track at 1 the cutoff doubles for each 12 semitones above pitch 60. With
  // velocity_octaves at 2, a velocity of 0.5 lowers it by one octave; velocity 1 leaves it alone.
  const float cut_base = p.cutoff * std::exp2(p.key_track * (v.pitch - 60.0f) / 12.0f +
                                              p.velocity_octaves * (v.vel - 1.0f));
  const float gain = p.level * v.vel;
  float dt1[kMaxUnison], dt2[kMaxUnison];
  float dt_sub = 0, pw = p.pulse_width;
  const float ratio2 = std::exp2(p.semi2 / 12.0f + p.cents2 / 1200.0f);
  for (int64_t s = from; s < to;) {
    const int64_t age = s - v.start;
    const float t = age * inv_rate;
    // Slow parameters, once per control block.
    float semis = 0;
    if (p.pitch_semi != 0) semis += p.pitch_semi * std::exp(-t / std::max(p.pitch_time, 1e-4f));
    // The note starts slide semitones away and closes in on its pitch exponentially; glide is the
    // time constant, not the total time.
    if (v.slide != 0) semis += v.slide * std::exp(-t / std::max(p.glide, 1e-4f));
    // The bend grows linearly, reaches its full size at key up and holds there through the
    // release.
    if (v.bend != 0) semis += v.bend * std::min(1.0f, t / v.len_s);
    if (p.vibrato_cents > 0) {
      // Vibrato fades in over 0.4 s after its delay: with a delay of 0.5 s it is at half depth at
      // 0.7 s.
      const float fade = std::clamp((t - p.vibrato_delay) / 0.4f, 0.0f, 1.0f);
      semis += fade * p.vibrato_cents * 0.01f * mus_sin_turns(std::fmod(t * p.vibrato_hz, 1.0f));
    }
    const float hz = base_hz * std::exp2(semis / 12.0f);
    const float dt = hz * inv_rate;
    for (int u = 0; u < v.unison; ++u) {
      dt1[u] = clamp_dt(dt * v.ratio[u]);
      dt2[u] = clamp_dt(dt * v.ratio[u] * ratio2);
    }
    // Half the phase step puts the sub oscillator an octave below the note.
    dt_sub = clamp_dt(dt * 0.5f);
    if (p.pwm > 0) pw = p.pulse_width + p.pwm * mus_sin_turns(std::fmod(t * p.pwm_hz, 1.0f));
    // The envelope level is read once per block, but the sample loop below advances it on every
    // sample, so its timing does not depend on the block size.
    float oct = p.fenv_octaves * v.fenv.level;
    if (p.lfo_beats > 0) {
      // Locked to the song position so every note sees the same sweep.
      const double beat = static_cast<double>(s) / MUS_RATE * bpm / 60.0;
      oct += p.lfo_octaves * mus_sin_turns(static_cast<float>(std::fmod(beat / p.lfo_beats, 1.0)));
    }
    if (p.filter != MusFilter::off) {
      const float cut = cut_base * std::exp2(oct);
      mus_svf_set(v.fl, cut, p.resonance, MUS_RATE);
      // Left and right share coefficients, so they are computed once and copied; the right filter
      // keeps its own ic1 and ic2. The initialiser depends on the field order of MusSvf.
      v.fr = MusSvf{v.fr.ic1, v.fr.ic2, v.fl.a1, v.fl.a2, v.fl.a3, v.fl.k};
    }
    // Blocks count from where the voice starts in this chunk, so a chunk's last block may be
    // shorter than kControl.
    const int64_t end = std::min(to, s + kControl);
    const int m = static_cast<int>(end - s);
    // Oscillators for the whole block, then the per-sample path.
    float bl[kControl] = {}, br[kControl] = {}, o[kControl], o2[kControl];
    for (int u = 0; u < v.unison; ++u) {
      mus_osc_run(v.o1[u], p.wave1, dt1[u], pw, v.rng, o, m);
      if (p.wave2 != MusWave::none) {
        mus_osc_run(v.o2[u], p.wave2, dt2[u], pw, v.rng, o2, m);
        for (int i = 0; i < m; ++i) o[i] += p.mix2 * o2[i];
      }
      const float gl = v.gl[u] * v.uni_norm, gr = v.gr[u] * v.uni_norm;
      for (int i = 0; i < m; ++i) {
        bl[i] += o[i] * gl;
        br[i] += o[i] * gr;
      }
    }
    if (p.sub > 0) {
      mus_osc_run(v.sub, MusWave::sine, dt_sub, 0.5f, v.rng, o, m);
      for (int i = 0; i < m; ++i) {
        bl[i] += p.sub * o[i];
        br[i] += p.sub * o[i];
      }
    }
    if (p.noise > 0)
      for (int i = 0; i < m; ++i) {
        // Separate draws for left and right make the noise wide instead of centred.
        bl[i] += p.noise * mus_rng_bipolar(v.rng);
        br[i] += p.noise * mus_rng_bipolar(v.rng);
      }
    // Partly makes up for the louder input to the saturator: drive 1 gives a factor of 5 going in
    // and 0.447 coming out.
    const float dk = 1.0f + p.drive * 4.0f, dnorm = 1.0f / std::sqrt(dk);
    for (int i = 0; i < m; ++i, ++s) {
      if (!v.released && s >= v.off) {
        mus_env_release(v.amp);
        mus_env_release(v.fenv);
        v.released = true;
      }
      const float env = mus_env_step(v.amp);
      mus_env_step(v.fenv);
      float xl = mus_svf_step(v.fl, p.filter, bl[i]);
      float xr = mus_svf_step(v.fr, p.filter, br[i]);
      if (p.drive > 0) {
        xl = mus_saturate(xl * dk) * dnorm;
        xr = mus_saturate(xr * dk) * dnorm;
      }
      const float g = env * gain;
      l[s - base] += xl * g * v.pan_l;
      r[s - base] += xr * g * v.pan_r;
    }
    // Checked once per block, so a voice that ends inside a block still runs that block out. False
    // tells track_chunk to remove it.
    if (v.amp.stage == MusEnvStage::done) return false;
  }
  return true;
}

// Multiples of metal_hz that are not whole numbers, so the partials clash like struck metal rather
// than fuse into one pitch.
constexpr float kMetalRatios[6] = {1.0f, 1.483f, 1.800f, 2.546f, 2.630f, 3.897f};

void drum_start(DrumVoice& v, const MusDrumParams& p, const MusNote& n, int64_t start, uint32_t seed) {
  v.p = &p;
  v.start = start;
  v.vel = n.velocity;
  v.tune = std::exp2((n.pitch - 60.0f) / 12.0f);
  v.rng = mus_rng_make(seed);
  v.tone_phase = 0;
  for (int i = 0; i < 6; ++i) v.metal[i].phase = (mus_rng_next(v.rng) >> 8) * (1.0f / 16777216.0f);
  // A floor for drums made of the click alone, which set no longer decay below.
  float len = 0.01f;
  if (p.tone > 0) len = std::max(len, p.tone_decay);
  // The last burst starts after bursts - 1 gaps and then rings in full: three bursts 0.01 s apart
  // with a decay of 0.2 s need 0.22 s.
  if (p.noise > 0) len = std::max(len, p.noise_decay + p.burst_gap * (p.bursts - 1));
  if (p.metal > 0) len = std::max(len, p.metal_decay);
  // Running 10% past the decay time takes the level from -60 to about -66 dB, so the cut at the
  // end is not heard.
  v.length = static_cast<int64_t>(len * 1.1f * MUS_RATE) + 64;
  mus_svf_set(v.mf1, p.metal_cut, 0.3f, MUS_RATE);
  v.mf2 = v.mf1;
  mus_svf_set(v.nf, p.noise_hz, p.noise_res, MUS_RATE);
  // Four poles: the band ends, it does not lean into the air above.
  if (p.noise_lp > 0) mus_svf_set(v.nlp[0], p.noise_lp, 0.0f, MUS_RATE);
  if (p.metal_lp > 0) mus_svf_set(v.mlp[0], p.metal_lp, 0.0f, MUS_RATE);
  // The copies are made after the coefficients are set, so both stages of each low-pass match.
  v.nlp[1] = v.nlp[0];
  v.mlp[1] = v.mlp[0];
  pan_gains(n.pan, v.pan_l, v.pan_r);
}

// The constant is ln(0.001), so the level is 0.001 when t equals decay and about 0.032 halfway
// there. The floor prevents a division by zero.
inline float decay_env(float t, float decay) {
  // -60 dB at `decay` seconds.
  return std::exp(-6.907755f * t / std::max(decay, 1e-4f));
}

bool drum_render(DrumVoice& v, int64_t from, int64_t to, int64_t base, float* l, float* r) {
  const MusDrumParams& p = *v.p;
  const float inv_rate = 1.0f / MUS_RATE;
  const int64_t stop = std::min(to, v.start + v.length);
  const float gain = p.level * v.vel;
  const float drive_k = 1.0f + p.drive * 4.0f;
  for (int64_t s = from; s < stop;) {
    const float t = (s - v.start) * inv_rate;
    // Envelopes and the tone's pitch move slowly enough for control rate,
    // interpolated linearly across the block to stay click free.
    const float t1 = t + kControl * inv_rate;
    const float te0 = p.tone > 0 ? p.tone * decay_env(t, p.tone_decay) : 0.0f;
    const float te1 = p.tone > 0 ? p.tone * decay_env(t1, p.tone_decay) : 0.0f;
    // The pitch falls or rises from tone_hz0 to tone_hz1 with tone_sweep as time constant. It is
    // held within a block, but the phase runs on, so a new pitch makes no jump in the wave.
    const float tone_hz =
        v.tune * (p.tone_hz1 + (p.tone_hz0 - p.tone_hz1) * std::exp(-t / std::max(p.tone_sweep, 1e-4f)));
    // Several bursts imitate a clap: with three bursts and a gap of 0.01 s, short decays start at
    // 0 and 0.01 s, and the one at 0.02 s rings with noise_decay.
    auto noise_env = [&](float tt) {
      if (p.noise <= 0) return 0.0f;
      if (p.bursts > 1) {
        const float last = p.burst_gap * (p.bursts - 1);
        if (tt < last) return p.noise * decay_env(std::fmod(tt, p.burst_gap), p.burst_gap * 1.5f);
        return p.noise * decay_env(tt - last, p.noise_decay);
      }
      return p.noise * decay_env(tt, p.noise_decay);
    };
    const float ne0 = noise_env(t), ne1 = noise_env(t1);
    const float me0 = p.metal > 0 ? p.metal * decay_env(t, p.metal_decay) : 0.0f;
    const float me1 = p.metal > 0 ? p.metal * decay_env(t1, p.metal_decay) : 0.0f;
    const float ce0 = p.click > 0 ? p.click * decay_env(t, 0.012f) : 0.0f;
    const float ce1 = p.click > 0 ? p.click * decay_env(t1, 0.012f) : 0.0f;
    if (p.noise > 0 && p.noise_hz1 > 0) {
      // Sweeps the noise filter in equal ratios over noise_decay and then holds: from 8000 to 2000
      // Hz, the halfway point is 4000.
      const float k = std::clamp(t / std::max(p.noise_decay, 1e-3f), 0.0f, 1.0f);
      mus_svf_set(v.nf, p.noise_hz * std::pow(p.noise_hz1 / p.noise_hz, k), p.noise_res, MUS_RATE);
    }
    const float tone_dt = tone_hz * inv_rate;
    const float metal_dt = p.metal_hz * inv_rate;
    const int64_t end = std::min(stop, s + kControl);
    const int bn = static_cast<int>(end - s);
    float metal[kControl] = {};
    if (p.metal > 0) {
      float o[kControl];
      for (int i = 0; i < 6; ++i) {
        mus_osc_run(v.metal[i], MusWave::pulse, clamp_dt(metal_dt * kMetalRatios[i]), 0.5f, v.rng, o, bn);
        for (int j = 0; j < bn; ++j) metal[j] += o[j] * (1.0f / 6);
      }
    }
    // The step stays 1/kControl in a short block as well, because the end values lie a full
    // kControl samples ahead; a block of 5 simply stops at 4/16.
    const float step = 1.0f / kControl;
    float k = 0;
    for (int j = 0; s < end; ++s, ++j, k += step) {
      float x = 0;
      if (p.tone > 0) {
        x += (te0 + (te1 - te0) * k) * mus_sin_turns(v.tone_phase);
        v.tone_phase += tone_dt;
        if (v.tone_phase >= 1.0f) v.tone_phase -= 1.0f;
      }
      if (p.noise > 0) {
        float nz = mus_svf_step(v.nf, p.noise_filter, mus_rng_bipolar(v.rng));
        if (p.noise_lp > 0)
          nz = mus_svf_step(v.nlp[1], MusFilter::lowpass, mus_svf_step(v.nlp[0], MusFilter::lowpass, nz));
        x += (ne0 + (ne1 - ne0) * k) * nz;
      }
      if (p.metal > 0) {
        // The same filter twice in series gives a steeper slope; each stage needs its own state.
        float m = mus_svf_step(v.mf2, p.metal_filter, mus_svf_step(v.mf1, p.metal_filter, metal[j]));
        if (p.metal_lp > 0)
          m = mus_svf_step(v.mlp[1], MusFilter::lowpass, mus_svf_step(v.mlp[0], MusFilter::lowpass, m));
        x += (me0 + (me1 - me0) * k) * m;
      }
      if (p.click > 0) x += (ce0 + (ce1 - ce0) * k) * mus_rng_bipolar(v.rng);
      if (p.drive > 0) x = mus_saturate(x * drive_k) / std::sqrt(drive_k);
      x *= gain;
      l[s - base] += x * v.pan_l;
      r[s - base] += x * v.pan_r;
    }
  }
  // False once stop has reached the voice's end. A drum that starts at 0 with length 1000 finishes
  // in a chunk that ends at 8192.
  return stop < v.start + v.length;
}

// ---------------------------------------------------------------------------
// Track state across chunks

struct Chorus {
  DelayLine dl, dr;
  void init() {
    // Room for 50 ms, well above the longest sweep of 13 ms.
    dl.init(MUS_RATE / 20);
    dr.init(MUS_RATE / 20);
  }
  void process(float* l, float* r, int n, int64_t at) {
    // Two voices a quarter turn apart at 0.3 Hz, 7..13 ms: width for pads.
    float ml = 0, mr = 0;
    for (int i = 0; i < n; ++i) {
      if (i % kControl == 0) {
        // The phase comes from the absolute sample position, so a render that starts later in the
        // song meets the same sweep.
        const float ph = static_cast<float>(std::fmod((at + i) * (0.3 / MUS_RATE), 1.0));
        ml = (0.010f + 0.003f * mus_sin_turns(ph)) * MUS_RATE;
        mr = (0.010f + 0.003f * mus_sin_turns(ph < 0.75f ? ph + 0.25f : ph - 0.75f)) * MUS_RATE;
      }
      dl.push(l[i]);
      dr.push(r[i]);
      // Both taps are read before l and r are overwritten, because each side receives the other
      // side's delayed voice.
      const float wl = dl.tapf(ml), wr = dr.tapf(mr);
      l[i] = 0.8f * l[i] + 0.55f * wr;
      r[i] = 0.8f * r[i] + 0.55f * wl;
    }
  }
};

// One per rendered track. During a chunk a single worker owns it; the mix reads l and r only after
// all workers have finished.
struct TrackState {
  const MusTrack* track = nullptr;
  // The track's place in the score, not in the filtered list, so a track rendered alone gets the
  // same seeds as in the full mix.
  uint32_t index = 0;
  size_t next_note = 0;
  std::vector<SynthVoice> synths;
  std::vector<DrumVoice> drums;
  MusSvf lp[2], hp[2];
  Chorus chorus;
  DelayLine haas;
  int haas_len = 0;
  std::vector<float> l, r;
};

// Depends on the track and note numbers alone, not on chunks or threads. Adding 1 keeps track 0
// from dropping its term.
uint32_t voice_seed(uint32_t track, size_t note) {
  return (track + 1) * 0x01000193u ^ static_cast<uint32_t>(note) * 0x9E3779B1u;
}

// The order is fixed: voices first, then chorus, one-sided delay, filters, and finally volume,
// ducking and pan, so the sends taken later are post-fader.
void track_chunk(TrackState& ts, int64_t c0, int n, int64_t end_sample, double spb, double bpm,
                 const float* duck_depth) {
  const MusTrack& tr = *ts.track;
  std::fill(ts.l.begin(), ts.l.begin() + n, 0.0f);
  std::fill(ts.r.begin(), ts.r.begin() + n, 0.0f);
  const int64_t c1 = c0 + n;
  // Start the notes that begin in this chunk.
  while (ts.next_note < tr.notes.size()) {
    const MusNote& note = tr.notes[ts.next_note];
    const int64_t st = std::llround(note.beat * spb);
    // Needs notes sorted by beat. An early note placed behind a later one would be reached only in
    // a later chunk, and dropped there by the st >= c0 test.
    if (st >= c1) break;
    if (st >= c0 && st < end_sample) {
      const uint32_t seed = voice_seed(ts.index, ts.next_note);
      if (tr.instrument->kind == MusKind::drum) {
        DrumVoice v;
        drum_start(v, tr.instrument->drum, note, st, seed);
        ts.drums.push_back(v);
      } else {
        SynthVoice v;
        // Even a note of zero length is held for one sample, as synth_start expects.
        const int64_t off = std::max<int64_t>(st + 1, std::llround((note.beat + note.length) * spb));
        synth_start(v, tr.instrument->synth, note, st, off, seed);
        ts.synths.push_back(v);
      }
    }
    ++ts.next_note;
  }
  for (size_t i = 0; i < ts.synths.size();) {
    SynthVoice& v = ts.synths[i];
    // A new voice begins inside the chunk at its own start; an older one continues from the
    // chunk's first sample.
    if (synth_render(v, std::max(v.start, c0), c1, c0, ts.l.data(), ts.r.data(), bpm)) {
      ++i;
    } else {
      // Erasing moves the next voice into slot i, so i stays put. The order of the others is kept,
      // and with it the order in which they are summed.
      ts.synths.erase(ts.synths.begin() + static_cast<long>(i));
    }
  }
  for (size_t i = 0; i < ts.drums.size();) {
    DrumVoice& v = ts.drums[i];
    if (drum_render(v, std::max(v.start, c0), c1, c0, ts.l.data(), ts.r.data())) {
      ++i;
    } else {
      ts.drums.erase(ts.drums.begin() + static_cast<long>(i));
    }
  }
  if (tr.chorus) ts.chorus.process(ts.l.data(), ts.r.data(), n, c0);
  if (ts.haas_len > 0) {
    // The sign picks the delayed side: positive delays the right, which makes the sound lean left.
    float* side = tr.haas_ms > 0 ? ts.r.data() : ts.l.data();
    for (int i = 0; i < n; ++i) {
      ts.haas.push(side[i]);
      // tap(1) is the sample just pushed, so a delay of haas_len samples needs one more.
      side[i] = ts.haas.tap(ts.haas_len + 1);
    }
  }
  // Inserts and fader at control rate.
  float pl, pr;
  pan_gains(tr.pan, pl, pr);
  for (int i = 0; i < n; i += kControl) {
    const double beat = (c0 + i) / spb;
    const int m = std::min(kControl, n - i);
    const float lpf = tr.lowpass.at(beat, 20000.0f);
    const float hpf = tr.highpass.at(beat, 0.0f);
    // Near the ends of the range the filters are bypassed; a bypassed filter is not stepped and
    // keeps its old state.
    const bool use_lp = lpf < 18000.0f, use_hp = hpf > 20.0f;
    if (use_lp) {
      mus_svf_set(ts.lp[0], lpf, 0.15f, MUS_RATE);
      ts.lp[1] = MusSvf{ts.lp[1].ic1, ts.lp[1].ic2, ts.lp[0].a1, ts.lp[0].a2, ts.lp[0].a3, ts.lp[0].k};
    }
    if (use_hp) {
      mus_svf_set(ts.hp[0], hpf, 0.15f, MUS_RATE);
      ts.hp[1] = MusSvf{ts.hp[1].ic1, ts.hp[1].ic2, ts.hp[0].a1, ts.hp[0].a2, ts.hp[0].a3, ts.hp[0].k};
    }
    const float vol = tr.gain * tr.volume.at(beat, 1.0f);
    const float duck = tr.duck * tr.duck_scale.at(beat, 1.0f);
    for (int j = i; j < i + m; ++j) {
      float xl = ts.l[j], xr = ts.r[j];
      if (use_lp) {
        xl = mus_svf_step(ts.lp[0], MusFilter::lowpass, xl);
        xr = mus_svf_step(ts.lp[1], MusFilter::lowpass, xr);
      }
      if (use_hp) {
        xl = mus_svf_step(ts.hp[0], MusFilter::highpass, xl);
        xr = mus_svf_step(ts.hp[1], MusFilter::highpass, xr);
      }
      // The floor stops deep ducking from flipping the signal: duck 0.8 at depth 1.5 would
      // otherwise give a gain of -0.2.
      const float g = vol * std::max(0.0f, 1.0f - duck * duck_depth[j]);
      ts.l[j] = xl * g * pl;
      ts.r[j] = xr * g * pr;
    }
  }
}

// ---------------------------------------------------------------------------
// Send effects

// Ping-pong delay: the left line feeds the right one and back.
struct PingPong {
  DelayLine a, b;
  int len = 1;
  float feedback = 0.42f;
  MusSvf lp, hp;
  void init(double seconds) {
    // At least one sample, since tap cannot read the sample that is still to be pushed.
    len = std::max(1, static_cast<int>(std::lround(seconds * MUS_RATE)));
    a.init(static_cast<size_t>(len));
    b.init(static_cast<size_t>(len));
    mus_svf_set(lp, 4500.0f, 0.0f, MUS_RATE);
    mus_svf_set(hp, 250.0f, 0.0f, MUS_RATE);
  }
  void process(const float* in, float* ol, float* or_, int n) {
    for (int i = 0; i < n; ++i) {
      // Both lines are read before either is written, which makes each delay exactly len samples.
      const float ya = a.tap(len), yb = b.tap(len);
      // The filters sit inside the loop, so each round trip gets duller and thinner as well as
      // quieter.
      float fb = mus_svf_step(lp, MusFilter::lowpass, yb * feedback);
      fb = mus_svf_step(hp, MusFilter::highpass, fb);
      // Input enters the left line only: echoes come left after len, right after 2 len, then left
      // again after 3 len at 0.42 of the level before filtering.
      a.push(in[i] + fb);
      b.push(ya);
      ol[i] += ya;
      or_[i] += yb;
    }
  }
};

// Feedback delay network reverb: 8 lines mixed by a Hadamard matrix, damped
// in the loop, fed through a pre-delay and four diffusing all-passes.
struct Reverb {
  static constexpr int kLines = 8;
  // All are prime, so echoes from different lines rarely coincide and the tail stays dense. init
  // and process must use the same lengths.
  static constexpr int kLens[kLines] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
  static constexpr int kDiff[4] = {142, 107, 379, 277};
  DelayLine lines[kLines];
  float gain[kLines];
  float damp[kLines] = {};
  DelayLine pre;
  DelayLine ap[4];
  MusSvf in_hp;
  float damp_coef = 0.35f;
  void init(float rt60) {
    for (int i = 0; i < kLines; ++i) {
      lines[i].init(static_cast<size_t>(kLens[i]));
      // Each line loses 60 dB per rt60 in proportion to its length, so long and short lines fade
      // at the same rate.
      gain[i] = std::pow(10.0f, -3.0f * kLens[i] / (rt60 * MUS_RATE));
    }
    pre.init(MUS_RATE / 40);
    for (int i = 0; i < 4; ++i) ap[i].init(static_cast<size_t>(kDiff[i]));
    mus_svf_set(in_hp, 180.0f, 0.0f, MUS_RATE);
  }
  void process(const float* in, float* ol, float* or_, int n) {
    const int pre_len = MUS_RATE / 50;
    for (int i = 0; i < n; ++i) {
      pre.push(mus_svf_step(in_hp, MusFilter::highpass, in[i]));
      float x = pre.tap(pre_len);
      for (int k = 0; k < 4; ++k) {
        const float d = ap[k].tap(kDiff[k]);
        // An all-pass smears the input in time without colouring its spectrum; that holds only
        // while both 0.6 factors are equal.
        const float v = x + 0.6f * d;
        ap[k].push(v);
        x = d - 0.6f * v;
      }
      float y[kLines];
      for (int k = 0; k < kLines; ++k) {
        const float raw = lines[k].tap(kLens[k]);
        // A one-pole low-pass that moves 65% of the way to each new sample, so high frequencies
        // die away faster than low ones.
        damp[k] += (raw - damp[k]) * (1.0f - damp_coef);
        y[k] = damp[k] * gain[k];
      }
      // Output taps before mixing: decorrelated left and right.
      ol[i] += 0.5f * (y[0] - y[2] + y[4] - y[6] + y[1]);
      or_[i] += 0.5f * (y[1] - y[3] + y[5] - y[7] + y[2]);
      // Fast Walsh-Hadamard transform, scaled to stay lossless.
      for (int h = 1; h < kLines; h <<= 1)
        for (int a = 0; a < kLines; a += h << 1)
          for (int b = a; b < a + h; ++b) {
            // Both values are saved first, because the next two lines overwrite them.
            const float u = y[b], w = y[b + h];
            y[b] = u + w;
            y[b + h] = u - w;
          }
      // 0.35355339 is 1/sqrt(8), which undoes the eightfold energy gain of the transform.
      // Alternating signs on the input keep the lines from starting out alike.
      for (int k = 0; k < kLines; ++k) lines[k].push(y[k] * 0.35355339f + ((k & 1) ? -x : x) * 0.5f);
    }
  }
};

}  // namespace

// Tracks and voices hold pointers into the score, so it must not change during the call. A range
// with no samples returns empty channels.
MusAudio mus_render(const MusScore& score, const MusRenderOptions& opt) {
  MusAudio out;
  // Samples per beat: at 120 bpm, half of MUS_RATE.
  const double spb = MUS_RATE * 60.0 / score.bpm;
  // A negative to_beat means up to the end of the score.
  const double to_beat = opt.to_beat < 0 ? score.length_beat : std::min(opt.to_beat, score.length_beat);
  const int64_t s0 = std::llround(std::max(0.0, opt.from_beat) * spb);
  // A range that ends before it starts becomes empty instead of negative.
  const int64_t s1 = std::max(s0, static_cast<int64_t>(std::llround(to_beat * spb)));
  // Notes may start until the end of the range; in the last section the
  // score stops at end_beat and the rest is the ringing tail.
  const int64_t note_end = s1;
  out.left.assign(static_cast<size_t>(s1 - s0), 0.0f);
  out.right.assign(static_cast<size_t>(s1 - s0), 0.0f);

  std::vector<std::unique_ptr<TrackState>> tracks;
  for (size_t i = 0; i < score.tracks.size(); ++i) {
    const MusTrack& t = score.tracks[i];
    if (!opt.only.empty() && t.name != opt.only) continue;
    if (!t.instrument) continue;
    auto ts = std::make_unique<TrackState>();
    ts->track = &t;
    ts->index = static_cast<uint32_t>(i);
    ts->l.assign(kChunk, 0.0f);
    ts->r.assign(kChunk, 0.0f);
    if (t.chorus) ts->chorus.init();
    ts->haas_len = static_cast<int>(std::lround(std::fabs(t.haas_ms) * 0.001 * MUS_RATE));
    if (ts->haas_len > 0) ts->haas.init(static_cast<size_t>(ts->haas_len) + 1);
    // Skip notes that start before the range.
    while (ts->next_note < t.notes.size() && std::llround(t.notes[ts->next_note].beat * spb) < s0)
      ++ts->next_note;
    tracks.push_back(std::move(ts));
  }

  // Side-chain: the kick track's notes, as sample positions, each with the
  // depth and release of the moment it plays in.
  struct Kick {
    int64_t at;
    float scale, release_s;
  };
  std::vector<Kick> kicks;
  // Reads the kicks from the score rather than from the rendered tracks, so a track rendered alone
  // still ducks.
  if (score.duck_track >= 0 && score.duck_track < static_cast<int>(score.tracks.size()))
    for (const MusNote& n : score.tracks[static_cast<size_t>(score.duck_track)].notes)
      kicks.push_back({std::llround(n.beat * spb), std::max(0.0f, score.pump.at(n.beat, 1.0f)),
                       std::max(0.01f, score.pump_release.at(n.beat, 0.22f))});

  PingPong delay;
  delay.init(0.75 * 60.0 / score.bpm);  // a dotted eighth
  Reverb reverb;
  reverb.init(2.6f);

  mus_flush_denormals();
  std::vector<float> duck(kChunk), dsend(kChunk), rsend(kChunk), ml(kChunk), mr(kChunk);
  size_t kick_i = 0;
  // Stands for no kick yet: scale 0 gives no dip, and half of INT64_MIN leaves room for s - at
  // without overflow.
  Kick last_kick{INT64_MIN / 2, 0.0f, 0.22f};
  const int threads = std::max(1, opt.threads);

  for (int64_t c0 = s0; c0 < s1; c0 += kChunk) {
    const int n = static_cast<int>(std::min<int64_t>(kChunk, s1 - c0));
    // Duck depth: dips at each kick, back within its release time.
    for (int i = 0; i < n; ++i) {
      // The first sample also takes in all kicks before the range, so a dip already under way at
      // s0 is picked up at the right depth.
      const int64_t s = c0 + i;
      while (kick_i < kicks.size() && kicks[kick_i].at <= s) last_kick = kicks[kick_i++];
      const float tau = static_cast<float>(s - last_kick.at) / MUS_RATE;
      const float rel = std::max(0.0f, 1.0f - tau / last_kick.release_s);
      // The dip opens over 4 ms to avoid a click, then closes along a square: with a release of
      // 0.22 s, 0.11 s after the kick the depth is 0.25 of scale.
      duck[static_cast<size_t>(i)] = last_kick.scale * std::min(1.0f, tau / 0.004f) * rel * rel;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
      mus_flush_denormals();
      // The shared counter hands each track to exactly one worker; a worker stops when its number
      // is past the last track.
      for (size_t k; (k = next.fetch_add(1)) < tracks.size();)
        track_chunk(*tracks[k], c0, n, note_end, spb, score.bpm, duck.data());
    };
    if (threads > 1 && tracks.size() > 1) {
      std::vector<std::thread> pool;
      // One fewer than threads, since the calling thread works too.
      for (int t = 1; t < threads; ++t) pool.emplace_back(work);
      work();
      // All workers must be done before the mix reads their buffers and before the locals captured
      // by work go away.
      for (auto& th : pool) th.join();
    } else {
      work();
    }
    std::fill(ml.begin(), ml.end(), 0.0f);
    std::fill(mr.begin(), mr.end(), 0.0f);
    std::fill(dsend.begin(), dsend.end(), 0.0f);
    std::fill(rsend.begin(), rsend.end(), 0.0f);
    for (const auto& ts : tracks) {
      const MusTrack& t = *ts->track;
      float ds = t.delay_send, rs = t.reverb_send;
      for (int i = 0; i < n; ++i) {
        if (i % kControl == 0) {
          // Throws: the sends open for a moment at phrase ends.
          const double beat = (c0 + i) / spb;
          ds = t.delay_send * t.delay_throw.at(beat, 1.0f);
          rs = t.reverb_send * t.reverb_throw.at(beat, 1.0f);
        }
        const float l = ts->l[static_cast<size_t>(i)], r = ts->r[static_cast<size_t>(i)];
        ml[static_cast<size_t>(i)] += l;
        mr[static_cast<size_t>(i)] += r;
        // The sends are mono and already include fader, pan and ducking, so an echo is as loud as
        // the track was at that moment.
        const float m = 0.5f * (l + r);
        dsend[static_cast<size_t>(i)] += m * ds;
        rsend[static_cast<size_t>(i)] += m * rs;
      }
    }
    // The delay's echoes also go to the reverb, a little.
    std::vector<float> el(static_cast<size_t>(n), 0.0f), er(static_cast<size_t>(n), 0.0f);
    // Must run before the reverb, which takes the echoes through rsend.
    delay.process(dsend.data(), el.data(), er.data(), n);
    for (int i = 0; i < n; ++i) {
      ml[static_cast<size_t>(i)] += el[static_cast<size_t>(i)];
      mr[static_cast<size_t>(i)] += er[static_cast<size_t>(i)];
      rsend[static_cast<size_t>(i)] += 0.25f * (el[static_cast<size_t>(i)] + er[static_cast<size_t>(i)]);
    }
    // Adds its output straight onto the mix.
    reverb.process(rsend.data(), ml.data(), mr.data(), n);
    for (int i = 0; i < n; i += kControl) {
      // Applied after the effects, so a master fade also takes down echoes and reverb.
      const float g = score.mix_gain * score.master.at((c0 + i) / spb, 1.0f);
      const int m = std::min(kControl, n - i);
      for (int j = i; j < i + m; ++j) {
        out.left[static_cast<size_t>(c0 - s0 + j)] = ml[static_cast<size_t>(j)] * g;
        out.right[static_cast<size_t>(c0 - s0 + j)] = mr[static_cast<size_t>(j)] * g;
      }
    }
  }
  return out;
}

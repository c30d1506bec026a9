// The instrument table. Each instrument is a set of parameters for one of the
// two voice engines (synth or drum); the score refers to them by name.
#include "synth.h"

namespace {

MusInstrument synth(std::string_view name, MusSynthParams p) { return {name, MusKind::synth, p, {}}; }
MusInstrument drum(std::string_view name, MusDrumParams p) { return {name, MusKind::drum, {}, p}; }

std::vector<MusInstrument> build() {
  using W = MusWave;
  using F = MusFilter;
  std::vector<MusInstrument> t;
  // Drums: the tone part carries the body, noise and metal the top. The
  // kick settles on A (55 Hz), the key's root; its drive rounds the peak and
  // gives the body overtones that read on small speakers.
  t.push_back(drum("kick", {.tone = 1.0f, .tone_hz0 = 190, .tone_hz1 = 55, .tone_sweep = 0.03f,
                            .tone_decay = 0.36f, .click = 0.15f, .drive = 1.1f, .level = 0.85f}));
  // The last drop's kick gets a harder front: a beater click and a blip
  // falling from 1.8 kHz, both gone within 40 ms, layered on the kick.
  t.push_back(drum("punch", {.tone = 1.0f, .tone_hz0 = 1800, .tone_hz1 = 160, .tone_sweep = 0.006f,
                             .tone_decay = 0.04f, .noise = 0.5f, .noise_filter = F::bandpass, .noise_hz = 3500,
                             .noise_res = 0.2f, .noise_decay = 0.02f, .click = 0.2f, .level = 0.6f}));
  // Band-passed noise bursts peak far above their level; the drive rounds
  // them off so the limiter does not have to.
  t.push_back(drum("clap", {.noise = 1.0f, .noise_filter = F::bandpass, .noise_hz = 1500, .noise_res = 0.3f,
                            .noise_decay = 0.24f, .bursts = 4, .burst_gap = 0.0095f, .drive = 1.3f, .level = 1.1f}));
  t.push_back(drum("snare", {.tone = 0.55f, .tone_hz0 = 260, .tone_hz1 = 185, .tone_sweep = 0.02f,
                             .tone_decay = 0.13f, .noise = 0.75f, .noise_filter = F::highpass, .noise_hz = 1800,
                             .noise_res = 0.1f, .noise_lp = 9000, .noise_decay = 0.2f, .level = 0.9f}));
  // Hats from about 7 to 16 kHz: bright, with air above the lead.
  t.push_back(drum("hat", {.noise = 0.7f, .noise_filter = F::highpass, .noise_hz = 7000, .noise_lp = 16000,
                           .noise_decay = 0.045f, .metal = 1.0f, .metal_hz = 330, .metal_decay = 0.05f,
                           .metal_cut = 7000, .metal_lp = 16000, .level = 2.55f}));
  t.push_back(drum("openhat", {.noise = 0.7f, .noise_filter = F::highpass, .noise_hz = 6500, .noise_lp = 16000,
                               .noise_decay = 0.3f, .metal = 0.9f, .metal_hz = 330, .metal_decay = 0.34f,
                               .metal_cut = 6500, .metal_lp = 16000, .level = 1.8f}));
  // A shaker (short, soft noise high up) and a ride (a long metallic ping).
  t.push_back(drum("shaker", {.noise = 1.0f, .noise_filter = F::bandpass, .noise_hz = 9000, .noise_res = 0.1f,
                              .noise_lp = 17000, .noise_decay = 0.07f, .level = 1.3f}));
  t.push_back(drum("ride", {.noise = 0.35f, .noise_filter = F::highpass, .noise_hz = 8000, .noise_lp = 17000,
                            .noise_decay = 0.4f, .metal = 1.0f, .metal_hz = 520, .metal_decay = 1.0f,
                            .metal_cut = 5500, .metal_lp = 17000, .level = 0.9f}));
  // Toms and a rim: tuned by the note (60 plays the written tone).
  t.push_back(drum("tom", {.tone = 1.0f, .tone_hz0 = 240, .tone_hz1 = 150, .tone_sweep = 0.05f, .tone_decay = 0.4f,
                           .noise = 0.25f, .noise_filter = F::bandpass, .noise_hz = 1800, .noise_decay = 0.08f,
                           .click = 0.1f, .drive = 0.4f, .level = 0.8f}));
  t.push_back(drum("rim", {.tone = 0.7f, .tone_hz0 = 1300, .tone_hz1 = 950, .tone_sweep = 0.01f, .tone_decay = 0.07f,
                           .noise = 0.6f, .noise_filter = F::bandpass, .noise_hz = 3200, .noise_res = 0.4f,
                           .noise_decay = 0.05f, .click = 0.3f, .level = 0.7f}));
  t.push_back(drum("crash", {.noise = 0.6f, .noise_filter = F::highpass, .noise_hz = 5000, .noise_hz1 = 3200,
                             .noise_lp = 10000, .noise_decay = 2.6f, .metal = 0.8f, .metal_hz = 465,
                             .metal_decay = 2.3f, .metal_cut = 4200, .metal_lp = 10000, .level = 0.45f}));
  t.push_back(drum("impact", {.tone = 1.0f, .tone_hz0 = 95, .tone_hz1 = 41, .tone_sweep = 0.22f,
                              .tone_decay = 2.4f, .noise = 0.6f, .noise_filter = F::lowpass, .noise_hz = 4000,
                              .noise_hz1 = 150, .noise_res = 0.1f, .noise_decay = 1.8f, .click = 0.2f,
                              .drive = 0.3f, .level = 0.9f}));
  // Noise swept up through a resonant band-pass over the whole note.
  t.push_back(synth("riser", {.wave1 = W::noise, .amp = {0.0f, 0.1f, 1.0f, 0.08f}, .attack_is_length = true,
                              .filter = F::bandpass, .cutoff = 260, .resonance = 0.55f,
                              .fenv = {0.0f, 0.1f, 1.0f, 0.1f}, .fenv_octaves = 4.6f, .level = 0.55f}));
  // A saw swept up two octaves over the note (the note's bend), thinning out
  // through a high-pass; a reversed crash (noise swelling to a cut-off); and
  // the fall after a drop lands: noise and a saw sliding down.
  t.push_back(synth("risesaw", {.wave1 = W::saw, .unison = 5, .unison_cents = 35, .spread = 1.0f, .noise = 0.2f,
                                .amp = {0.0f, 0.1f, 1.0f, 0.05f}, .attack_is_length = true, .filter = F::highpass,
                                .cutoff = 250, .resonance = 0.3f, .fenv = {0.0f, 0.1f, 1.0f, 0.1f},
                                .fenv_octaves = 3.0f, .level = 0.3f}));
  t.push_back(synth("swell", {.wave1 = W::noise, .amp = {0.0f, 0.1f, 1.0f, 0.03f}, .attack_is_length = true,
                              .filter = F::highpass, .cutoff = 2500, .resonance = 0.1f, .level = 0.55f}));
  t.push_back(synth("fall", {.wave1 = W::saw, .unison = 3, .unison_cents = 30, .spread = 1.0f, .noise = 0.7f,
                             .amp = {0.005f, 2.2f, 0.0f, 0.5f}, .filter = F::bandpass, .cutoff = 500,
                             .resonance = 0.4f, .fenv = {0.001f, 2.0f, 0.0f, 0.5f}, .fenv_octaves = 4.0f,
                             .level = 0.4f}));
  // The bass carries the body (its second to fourth harmonics, 150-400 Hz);
  // the sub below it only where the arrangement wants weight. Both glide
  // where the score slides a note.
  t.push_back(synth("bass", {.wave1 = W::saw, .wave2 = W::pulse, .cents2 = 8, .mix2 = 0.45f, .sub = 0.35f,
                             .amp = {0.002f, 0.3f, 0.8f, 0.05f}, .cutoff = 560, .resonance = 0.3f,
                             .fenv = {0.001f, 0.16f, 0.0f, 0.1f}, .fenv_octaves = 2.4f, .key_track = 0.5f,
                             .velocity_octaves = 0.8f, .glide = 0.045f, .drive = 0.35f, .level = 0.55f}));
  t.push_back(synth("sub", {.wave1 = W::triangle, .amp = {0.04f, 0.5f, 1.0f, 0.5f}, .cutoff = 300,
                            .resonance = 0.0f, .glide = 0.08f, .level = 0.5f}));
  t.push_back(synth("pad", {.wave1 = W::saw, .unison = 5, .unison_cents = 30, .spread = 1.0f,
                            .amp = {0.45f, 1.2f, 0.85f, 1.3f}, .cutoff = 1500, .resonance = 0.15f, .key_track = 0.3f,
                            .lfo_beats = 16, .lfo_octaves = 0.6f, .level = 0.3f}));
  // The last chord: the same pad, fading by itself as a held note does.
  t.push_back(synth("padend", {.wave1 = W::saw, .unison = 5, .unison_cents = 30, .spread = 1.0f,
                               .amp = {0.3f, 9.0f, 0.5f, 3.5f}, .cutoff = 1300, .resonance = 0.15f, .key_track = 0.3f,
                               .level = 0.3f}));
  t.push_back(synth("arp", {.wave1 = W::pulse, .wave2 = W::saw, .semi2 = 12, .cents2 = 5, .mix2 = 0.3f,
                            .pulse_width = 0.35f, .pwm = 0.15f, .pwm_hz = 0.4f, .amp = {0.001f, 0.2f, 0.0f, 0.12f},
                            .cutoff = 800, .resonance = 0.45f, .fenv = {0.001f, 0.16f, 0.0f, 0.1f},
                            .fenv_octaves = 3.0f, .key_track = 0.4f, .lfo_beats = 8, .lfo_octaves = 0.7f,
                            .level = 0.32f}));
  t.push_back(synth("pluck", {.wave1 = W::triangle, .wave2 = W::saw, .semi2 = 12, .mix2 = 0.35f,
                              .amp = {0.001f, 0.4f, 0.0f, 0.2f}, .cutoff = 1600, .resonance = 0.35f,
                              .fenv = {0.001f, 0.12f, 0.0f, 0.1f}, .fenv_octaves = 3.5f, .key_track = 0.5f,
                              .level = 0.4f}));
  // The lead's filter sits open in the presence range (2-5 kHz).
  t.push_back(synth("lead", {.wave1 = W::saw, .wave2 = W::saw, .cents2 = 9, .mix2 = 0.8f, .unison = 3,
                             .unison_cents = 14, .spread = 0.5f, .amp = {0.008f, 0.4f, 0.75f, 0.25f},
                             .cutoff = 6000, .resonance = 0.2f, .fenv = {0.005f, 0.35f, 0.3f, 0.3f},
                             .fenv_octaves = 1.6f, .key_track = 0.5f, .vibrato_cents = 18, .vibrato_hz = 5.2f,
                             .vibrato_delay = 0.25f, .glide = 0.07f, .level = 0.32f}));
  t.push_back(synth("stab", {.wave1 = W::saw, .unison = 4, .unison_cents = 22, .spread = 1.0f,
                             .amp = {0.002f, 0.28f, 0.0f, 0.12f}, .cutoff = 3500, .resonance = 0.3f,
                             .fenv = {0.001f, 0.2f, 0.0f, 0.1f}, .fenv_octaves = 2.0f, .drive = 0.3f, .level = 0.45f}));
  t.push_back(synth("bell", {.wave1 = W::sine, .wave2 = W::sine, .semi2 = 28, .mix2 = 0.25f,
                             .amp = {0.002f, 1.8f, 0.0f, 1.8f}, .filter = F::off, .level = 0.28f}));
  return t;
}

}  // namespace

const std::vector<MusInstrument>& mus_instruments() {
  static const std::vector<MusInstrument> table = build();
  return table;
}

const MusInstrument* mus_instrument_find(std::string_view name) {
  for (const MusInstrument& i : mus_instruments())
    if (i.name == name) return &i;
  return nullptr;
}

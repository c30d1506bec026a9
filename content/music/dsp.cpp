// Building blocks: noise, sine, band-limited oscillators, envelopes, filter.
#include "synth.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

MusRng mus_rng_make(uint32_t seed) {
  // Spread the seed so that neighbouring seeds give unrelated streams; zero
  // would stall xorshift.
  uint32_t s = seed * 0x9E3779B1u + 0x7F4A7C15u;
  s ^= s >> 16;
  s *= 0x85EBCA6Bu;
  s ^= s >> 13;
  return MusRng{s ? s : 0x9E3779B9u};
}

namespace {

// Band-limited step: the integral of a windowed sinc (cut at 0.42 of the
// sample rate, Blackman-Harris window, MUS_OSC_DELAY samples either side).
// Its difference to the ideal step, added around each jump of a naive wave,
// removes the partials that would fold back. The table holds the smooth
// step only; the ideal step is subtracted exactly, so interpolating in the
// table never straddles the jump.
constexpr int kBlepHalf = MUS_OSC_DELAY;
constexpr int kBlepRes = 64;
constexpr int kBlepLen = 2 * kBlepHalf * kBlepRes + 2;

struct BlepTable {
  float r[kBlepLen];
  BlepTable() {
    constexpr double kPi = 3.14159265358979323846, fc = 0.42;
    auto kernel = [&](double t) {
      const double x = 2.0 * fc * t;
      const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
      const double a = kPi * t / kBlepHalf;
      const double w = 0.35875 + 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) + 0.01168 * std::cos(3 * a);
      return 2.0 * fc * sinc * w;
    };
    // Cumulative integral on a fine grid (midpoint rule), normalised to 1.
    static double s[kBlepLen];
    s[0] = 0;
    for (int i = 1; i < kBlepLen; ++i) {
      const double t = -kBlepHalf + (i - 0.5) / kBlepRes;
      s[i] = s[i - 1] + (std::fabs(t) < kBlepHalf ? kernel(t) / kBlepRes : 0.0);
    }
    const double total = s[2 * kBlepHalf * kBlepRes];
    for (int i = 0; i < kBlepLen; ++i) {
      r[i] = static_cast<float>(s[i] / total);
    }
  }
};

const BlepTable& blep_table() {
  static const BlepTable t;
  return t;
}

// Adds a jump of height `jump` that happened `frac` samples before the
// newest sample to the slots being shaped.
inline void add_step(MusOsc& o, float jump, float frac) {
  const float* r = blep_table().r;
  // Rounding can put frac at 1; the jump then belongs to the newest sample.
  frac = std::clamp(frac, 0.0f, 0.99999f);
  for (int j = 0; j < 2 * kBlepHalf; ++j) {
    const float x = (static_cast<float>(j) + frac) * kBlepRes;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    const float ideal = j >= kBlepHalf ? 1.0f : 0.0f;
    o.ring[(o.pos + static_cast<uint32_t>(j)) & 31u] += jump * (r[i] + (r[i + 1] - r[i]) * f - ideal);
  }
}

// Residual of a unit change of slope per sample (PolyBLAMP).
inline float blamp(float t, float dt) {
  if (t < dt) {
    const float u = 1.0f - t / dt;
    return u * u * u * (1.0f / 6);
  }
  if (t > 1.0f - dt) {
    const float u = 1.0f + (t - 1.0f) / dt;
    return u * u * u * (1.0f / 6);
  }
  return 0.0f;
}

inline float wrap01(float x) { return x >= 1.0f ? x - 1.0f : x; }

}  // namespace

namespace {

// Pushes the newest naive sample and returns the oldest finished one.
inline float ring_out(MusOsc& o, float y) {
  o.ring[(o.pos + kBlepHalf) & 31u] += y;
  const float out = o.ring[o.pos];
  o.ring[o.pos] = 0.0f;
  o.pos = (o.pos + 1) & 31u;
  return out;
}

}  // namespace

void mus_osc_run(MusOsc& o, MusWave w, float dt, float pw, MusRng& noise, float* out, int n) {
  // One loop per wave, so the per-sample work has no dispatch in it.
  float p = o.phase;
  switch (w) {
    case MusWave::none:
      for (int i = 0; i < n; ++i) out[i] = ring_out(o, 0.0f);
      break;
    case MusWave::saw:
      for (int i = 0; i < n; ++i) {
        p += dt;
        if (p >= 1.0f) {
          p -= 1.0f;
          add_step(o, -2.0f, p / dt);
        }
        out[i] = ring_out(o, 2.0f * p - 1.0f);
      }
      break;
    case MusWave::pulse: {
      pw = std::clamp(pw, 0.05f, 0.95f);
      for (int i = 0; i < n; ++i) {
        const float old = p;
        const float un = p + dt;  // unwrapped new phase
        p = un >= 1.0f ? un - 1.0f : un;
        if (un >= 1.0f) add_step(o, 2.0f, p / dt);
        if (old < pw && un >= pw) add_step(o, -2.0f, (un - pw) / dt);
        else if (un >= 1.0f + pw) add_step(o, -2.0f, (un - 1.0f - pw) / dt);
        out[i] = ring_out(o, p < pw ? 1.0f : -1.0f);
      }
      break;
    }
    case MusWave::sine:
      for (int i = 0; i < n; ++i) {
        p += dt;
        if (p >= 1.0f) p -= 1.0f;
        out[i] = ring_out(o, mus_sin_turns(p));
      }
      break;
    case MusWave::triangle:
      for (int i = 0; i < n; ++i) {
        p += dt;
        if (p >= 1.0f) p -= 1.0f;
        // Corners at phase 0 (slope +8 per turn) and 0.5 (slope -8 per turn).
        float y = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        y += 8.0f * dt * (blamp(p, dt) - blamp(wrap01(p + 0.5f), dt));
        out[i] = ring_out(o, y);
      }
      break;
    case MusWave::noise:
      for (int i = 0; i < n; ++i) {
        p += dt;
        if (p >= 1.0f) p -= 1.0f;
        out[i] = ring_out(o, mus_rng_bipolar(noise));
      }
      break;
  }
  o.phase = p;
}

float mus_osc_step(MusOsc& o, MusWave w, float dt, float pw, MusRng& noise) {
  float y;
  mus_osc_run(o, w, dt, pw, noise, &y, 1);
  return y;
}

void mus_flush_denormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
}

void mus_env_start(MusEnv& e, const MusAdsr& a, float rate) {
  // ln(0.001): decay and release reach -60 dB of their distance in their time.
  constexpr float kLn60 = -6.907755f;
  e.sustain = std::clamp(a.sustain, 0.0f, 1.0f);
  e.attack_inc = a.attack > 0 ? 1.0f / (a.attack * rate) : 2.0f;
  e.decay_coef = a.decay > 0 ? std::exp(kLn60 / (a.decay * rate)) : 0.0f;
  e.release_coef = a.release > 0 ? std::exp(kLn60 / (a.release * rate)) : 0.0f;
  e.stage = MusEnvStage::attack;
}

void mus_env_release(MusEnv& e) {
  if (e.stage != MusEnvStage::done) e.stage = MusEnvStage::release;
}

void mus_svf_set(MusSvf& f, float cutoff_hz, float resonance, float rate) {
  const float fc = std::clamp(cutoff_hz, 10.0f, 0.45f * rate);
  const float g = std::tan(3.14159265f * fc / rate);
  f.k = 2.0f - 1.96f * std::clamp(resonance, 0.0f, 1.0f);
  f.a1 = 1.0f / (1.0f + g * (g + f.k));
  f.a2 = g * f.a1;
  f.a3 = g * f.a2;
}

float MusCurve::at(double beat, float fallback) const {
  if (points.empty()) return fallback;
  if (beat <= points.front().first) return points.front().second;
  if (beat >= points.back().first) return points.back().second;
  // Few points per curve: a linear scan is fine and keeps ties stable.
  for (size_t i = 1; i < points.size(); ++i) {
    if (beat < points[i].first) {
      const auto& [b0, v0] = points[i - 1];
      const auto& [b1, v1] = points[i];
      const double t = b1 > b0 ? (beat - b0) / (b1 - b0) : 1.0;
      if (exponential && v0 > 0 && v1 > 0) return static_cast<float>(v0 * std::pow(double(v1) / v0, t));
      return static_cast<float>(v0 + (v1 - v0) * t);
    }
  }
  return points.back().second;
}

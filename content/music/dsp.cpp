// Building blocks: noise, sine, band-limited oscillators, envelopes, filter.
#include "synth.h"

#include <algorithm>
#include <cmath>

MusRng mus_rng_make(uint32_t seed) {
  // Spread the seed so that neighbouring seeds give unrelated streams; zero
  // would stall xorshift.
  uint32_t s = seed * 0x9E3779B1u + 0x7F4A7C15u;
  s ^= s >> 16;
  s *= 0x85EBCA6Bu;
  s ^= s >> 13;
  return MusRng{s ? s : 0x9E3779B9u};
}

uint32_t mus_rng_next(MusRng& r) {
  uint32_t x = r.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  r.state = x;
  return x;
}

float mus_rng_bipolar(MusRng& r) {
  return static_cast<float>(static_cast<int32_t>(mus_rng_next(r))) * (1.0f / 2147483648.0f);
}

float mus_sin_turns(float phase) {
  // Fold to [-0.25, 0.25] turns where the odd Taylor series converges fast.
  float x = phase - std::floor(phase);
  if (x >= 0.5f) x -= 1.0f;
  if (x > 0.25f) x = 0.5f - x;
  else if (x < -0.25f) x = -0.5f - x;
  const float t = x * 6.28318530718f;
  const float t2 = t * t;
  return t * (1.0f + t2 * (-1.0f / 6 + t2 * (1.0f / 120 + t2 * (-1.0f / 5040 + t2 * (1.0f / 362880)))));
}

namespace {

// Residual of a unit step smoothed over one sample either side (PolyBLEP).
inline float blep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

// Its integral: residual of a unit change of slope per sample (PolyBLAMP).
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

float mus_osc_step(MusOsc& o, MusWave w, float dt, float pw, MusRng& noise) {
  const float p = o.phase;
  float y = 0;
  switch (w) {
    case MusWave::none: break;
    case MusWave::saw: y = 2.0f * p - 1.0f - blep(p, dt); break;
    case MusWave::pulse: {
      pw = std::clamp(pw, 0.05f, 0.95f);
      y = (p < pw ? 1.0f : -1.0f) + blep(p, dt) - blep(wrap01(p + 1.0f - pw), dt);
      break;
    }
    case MusWave::sine: y = mus_sin_turns(p); break;
    case MusWave::triangle: {
      // Corners at phase 0 (slope +8 per turn) and 0.5 (slope -8 per turn).
      y = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
      y += 8.0f * dt * (blamp(p, dt) - blamp(wrap01(p + 0.5f), dt));
      break;
    }
    case MusWave::noise: y = mus_rng_bipolar(noise); break;
  }
  float n = p + dt;
  if (n >= 1.0f) n -= 1.0f;
  o.phase = n;
  return y;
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

float mus_env_step(MusEnv& e) {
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

void mus_svf_set(MusSvf& f, float cutoff_hz, float resonance, float rate) {
  const float fc = std::clamp(cutoff_hz, 10.0f, 0.45f * rate);
  const float g = std::tan(3.14159265f * fc / rate);
  f.k = 2.0f - 1.96f * std::clamp(resonance, 0.0f, 1.0f);
  f.a1 = 1.0f / (1.0f + g * (g + f.k));
  f.a2 = g * f.a1;
  f.a3 = g * f.a2;
}

float mus_svf_step(MusSvf& f, MusFilter mode, float x) {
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

float mus_saturate(float x) {
  // Rational tanh: exact slope 1 at 0, reaches 1 at |x| = 3.
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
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

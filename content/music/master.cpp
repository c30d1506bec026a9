// The master bus: loudness measurement, true-peak estimate, look-ahead
// limiter, and the final dither to 16 bits.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

namespace {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double step(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two stages of the K weighting, derived for any sample rate from the
// analogue prototypes of the loudness recommendation.
void k_weighting(int rate, Biquad& shelf, Biquad& hp) {
  {
    const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf.b0 = (vh + vb * k / q + k * k) / a0;
    shelf.b1 = 2.0 * (k * k - vh) / a0;
    shelf.b2 = (vh - vb * k / q + k * k) / a0;
    shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    shelf.a2 = (1.0 - k / q + k * k) / a0;
  }
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    hp.b0 = 1.0;
    hp.b1 = -2.0;
    hp.b2 = 1.0;
    hp.a1 = 2.0 * (k * k - 1.0) / a0;
    hp.a2 = (1.0 - k / q + k * k) / a0;
  }
}

// 4x interpolation filter for the true-peak estimate: windowed sinc, 8 taps
// either side, phases 1..3 (phase 0 is the sample itself).
constexpr int kTpHalf = 8;
struct TruePeakFir {
  float h[3][2 * kTpHalf];
  TruePeakFir() {
    for (int ph = 1; ph <= 3; ++ph) {
      const double frac = ph / 4.0;
      double sum = 0;
      for (int k = 0; k < 2 * kTpHalf; ++k) {
        const double x = (k - kTpHalf + 1) - frac;  // taps at n-7 .. n+8 around n+frac
        const double sinc = std::sin(M_PI * x) / (M_PI * x);
        const double w = 0.5 + 0.5 * std::cos(M_PI * x / (kTpHalf + 0.5));
        h[ph - 1][k] = static_cast<float>(sinc * w);
        sum += sinc * w;
      }
      for (int k = 0; k < 2 * kTpHalf; ++k) h[ph - 1][k] = static_cast<float>(h[ph - 1][k] / sum);
    }
  }
  // Highest interpolated magnitude between x[n] and x[n+1].
  float between(const float* x, size_t n, size_t len) const {
    float w[2 * kTpHalf];
    const long first = static_cast<long>(n) - kTpHalf + 1;
    if (first >= 0 && first + 2 * kTpHalf <= static_cast<long>(len)) {
      for (int k = 0; k < 2 * kTpHalf; ++k) w[k] = x[first + k];
    } else {
      for (int k = 0; k < 2 * kTpHalf; ++k) {
        const long idx = first + k;
        w[k] = idx >= 0 && idx < static_cast<long>(len) ? x[idx] : 0.0f;
      }
    }
    float m = 0;
    for (int ph = 0; ph < 3; ++ph) {
      float acc = 0;
      for (int k = 0; k < 2 * kTpHalf; ++k) acc += h[ph][k] * w[k];
      m = std::max(m, std::fabs(acc));
    }
    return m;
  }
};

const TruePeakFir& tp_fir() {
  static const TruePeakFir fir;
  return fir;
}

// Peak envelope over both channels: each sample's magnitude and, where the
// signal comes within reach of `near`, the interpolated points on both sides
// of it (the true peak, as a 4x oversampling converter would see it).
std::vector<float> peak_envelope(const MusAudio& a, float near) {
  const size_t n = a.frames();
  std::vector<float> pk(n, 0.0f);
  for (const auto* ch : {&a.left, &a.right}) {
    const std::vector<float>& x = *ch;
    for (size_t i = 0; i < n; ++i) {
      const float v = std::fabs(x[i]);
      pk[i] = std::max(pk[i], v);
      if (i + 1 < n && (v > near || std::fabs(x[i + 1]) > near)) {
        const float ip = tp_fir().between(x.data(), i, n);
        pk[i] = std::max(pk[i], ip);
        pk[i + 1] = std::max(pk[i + 1], ip);
      }
    }
  }
  return pk;
}

// Applies gain, then limits to the ceiling; `peaks` is the peak envelope of
// the signal before the gain.
MusLimitStats limit_core(MusAudio& a, const std::vector<float>& peaks, float gain, float ceiling,
                         float lookahead_s, float release_s);

}  // namespace

std::vector<double> mus_kweighted_power(const MusAudio& a, size_t seg) {
  const size_t n = a.frames();
  std::vector<double> segs(seg ? n / seg : 0, 0.0);
  if (segs.empty()) return segs;
  Biquad s[2], h[2];
  k_weighting(a.rate, s[0], h[0]);
  k_weighting(a.rate, s[1], h[1]);
  for (size_t i = 0; i < segs.size() * seg; ++i) {
    const double l = h[0].step(s[0].step(a.left[i]));
    const double r = h[1].step(s[1].step(a.right[i]));
    segs[i / seg] += l * l + r * r;
  }
  for (double& p : segs) p /= static_cast<double>(seg);
  return segs;
}

double mus_power_to_lufs(double power) { return -0.691 + 10.0 * std::log10(std::max(power, 1e-20)); }

namespace {
// The mean of the powers above the gate, and how many there are (0: no mean).
double mean_above(const std::vector<double>& powers, double gate, size_t& count) {
  double sum = 0;
  count = 0;
  for (double p : powers)
    if (p > gate) {
      sum += p;
      ++count;
    }
  return count ? sum / static_cast<double>(count) : 0.0;
}
} // namespace

double mus_gate(const std::vector<double>& powers, double relative_db) {
  const double absolute = std::pow(10.0, (-70.0 + 0.691) / 10.0);
  size_t count = 0;
  const double mean = mean_above(powers, absolute, count);
  if (!count) return HUGE_VAL;
  return std::max(absolute, mean * std::pow(10.0, -relative_db / 10.0));
}

double mus_gated_loudness(const std::vector<double>& seg_power, size_t from, size_t to) {
  to = std::min(to, seg_power.size());
  // 400 ms blocks (four segments) with 75 % overlap.
  std::vector<double> blocks;
  for (size_t i = from; i + 4 <= to; ++i)
    blocks.push_back((seg_power[i] + seg_power[i + 1] + seg_power[i + 2] + seg_power[i + 3]) / 4.0);
  size_t count = 0;
  const double mean = mean_above(blocks, mus_gate(blocks, 10.0), count);
  return count ? mus_power_to_lufs(mean) : -70.0;
}

double mus_loudness(const MusAudio& a) {
  const size_t seg = static_cast<size_t>(a.rate) / 10;  // 100 ms
  const std::vector<double> segs = mus_kweighted_power(a, seg);
  return mus_gated_loudness(segs, 0, segs.size());
}

float mus_sample_peak(const MusAudio& a) {
  float m = 0;
  for (float x : a.left) m = std::max(m, std::fabs(x));
  for (float x : a.right) m = std::max(m, std::fabs(x));
  return m;
}

float mus_true_peak_range(const MusAudio& a, size_t from, size_t to) {
  const size_t n = a.frames();
  to = std::min(to, n);
  float m = 0;
  for (const auto* ch : {&a.left, &a.right})
    for (size_t i = from; i < to; ++i) {
      m = std::max(m, std::fabs((*ch)[i]));
      if (i + 1 < n) m = std::max(m, tp_fir().between(ch->data(), i, n));
    }
  return m;
}

float mus_true_peak(const MusAudio& a) {
  float m = 0;
  for (float v : peak_envelope(a, mus_sample_peak(a) * 0.5f)) m = std::max(m, v);
  return m;
}

MusLimitStats mus_limit(MusAudio& a, float ceiling, float lookahead_s, float release_s) {
  return limit_core(a, peak_envelope(a, ceiling * 0.5f), 1.0f, ceiling, lookahead_s, release_s);
}

namespace {

MusLimitStats limit_core(MusAudio& a, const std::vector<float>& peaks, float gain, float ceiling,
                         float lookahead_s, float release_s) {
  MusLimitStats st;
  const size_t n = a.frames();
  if (!n) return st;
  const int look = std::max(1, static_cast<int>(lookahead_s * a.rate));
  const double rel_coef = 1.0 - std::exp(-1.0 / (release_s * a.rate));
  // Target gain per sample, with instant attack and slow release.
  std::vector<float> g(n);
  double r = 1.0;
  for (size_t i = 0; i < n; ++i) {
    const float peak = peaks[i] * gain;
    const double t = peak > ceiling ? ceiling / peak : 1.0;
    r = std::min(t, r + (1.0 - r) * rel_coef);
    g[i] = static_cast<float>(r);
  }
  // Minimum over the look-ahead window, then its moving average over the same
  // window: the gain at each peak is at most the gain the peak needs, and it
  // ramps there smoothly.
  const size_t w = static_cast<size_t>(look) + 1;
  std::vector<float> m(n);
  std::deque<size_t> dq;
  for (size_t i = 0; i < n + static_cast<size_t>(look); ++i) {
    if (i < n) {
      while (!dq.empty() && g[dq.back()] >= g[i]) dq.pop_back();
      dq.push_back(i);
    }
    while (!dq.empty() && dq.front() + w <= i) dq.pop_front();
    // m at output position i - look covers g[i - look .. i].
    if (i >= static_cast<size_t>(look)) m[i - static_cast<size_t>(look)] = dq.empty() ? 1.0f : g[dq.front()];
  }
  // m[j] = min g[j .. j+look]; averaging m[j-look .. j] keeps each m value
  // that covers a peak at p within the window ending at p.
  double acc = 0;
  std::vector<float> gs(n);
  for (size_t j = 0; j < n; ++j) {
    acc += m[j];
    if (j >= w) acc -= m[j - w];
    const size_t cnt = std::min(j + 1, w);
    // Before the window fills, the missing values count as m[0]: the
    // minimum over the first window, never above what they stand for.
    gs[j] = static_cast<float>((acc + static_cast<double>(w - cnt) * m[0]) / static_cast<double>(w));
  }
  float lowest = 1.0f;
  size_t reduced = 0;
  for (size_t j = 0; j < n; ++j) {
    const float gl = std::min(gs[j], 1.0f);
    const float gg = gl * gain;
    lowest = std::min(lowest, gl);
    reduced += gl < 0.891251f;  // -1 dB
    a.left[j] = std::clamp(a.left[j] * gg, -ceiling, ceiling);
    a.right[j] = std::clamp(a.right[j] * gg, -ceiling, ceiling);
  }
  st.max_reduction_db = -20.0f * std::log10(lowest);
  st.share_reduced = static_cast<double>(reduced) / static_cast<double>(n);
  return st;
}

}  // namespace

MusMasterReport mus_master(MusAudio& a, double target_lufs, float ceiling_db, bool normalize) {
  mus_flush_denormals();
  MusMasterReport rep;
  // DC and rumble out: two poles at 18 Hz.
  for (auto* ch : {&a.left, &a.right}) {
    MusSvf f;
    mus_svf_set(f, 18.0f, 0.0f, static_cast<float>(a.rate));
    for (float& x : *ch) x = mus_svf_step(f, MusFilter::highpass, x);
  }
  const double raw = mus_loudness(a);
  double gain_db = normalize && raw > -69.0 ? target_lufs - raw : 0.0;
  float ceiling = std::pow(10.0f, ceiling_db / 20.0f);
  MusAudio work;
  // The peak envelope scales with the gain: measure it once. Only samples
  // within 20 dB of the loudest can reach the ceiling through the limiter.
  const std::vector<float> peaks = peak_envelope(a, mus_sample_peak(a) * 0.1f);
  // Limiting lowers the loudness a little; correct the gain a few times.
  for (int pass = 0; pass < 4; ++pass) {
    work = a;
    const float g = static_cast<float>(std::pow(10.0, gain_db / 20.0));
    rep.limit = limit_core(work, peaks, g, ceiling, 0.005f, 0.08f);
    rep.lufs = mus_loudness(work);
    if (!normalize || rep.lufs <= -69.0 || std::fabs(rep.lufs - target_lufs) < 0.15) break;
    gain_db += target_lufs - rep.lufs;
  }
  rep.gain_db = gain_db;
  rep.true_peak_db = 20.0f * std::log10(std::max(mus_true_peak(work), 1e-9f));
  a = std::move(work);
  return rep;
}

std::vector<int16_t> mus_dither16(const MusAudio& a, uint32_t seed) {
  MusRng rng = mus_rng_make(seed);
  std::vector<int16_t> out(a.frames() * 2);
  auto q = [&](float x) {
    // Two uniform values of one LSB each: triangular noise, no modulation
    // of the noise floor by the signal.
    const float d = 0.5f * (mus_rng_bipolar(rng) + mus_rng_bipolar(rng));
    const float v = std::round(x * 32767.0f + d);
    return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  };
  for (size_t i = 0; i < a.frames(); ++i) {
    out[2 * i] = q(a.left[i]);
    out[2 * i + 1] = q(a.right[i]);
  }
  return out;
}

float mus_bus_compress(MusAudio& a, const MusBusComp& c) {
  if (c.ratio <= 1.0f || c.threshold_db >= 0.0f || a.frames() == 0) return 0.0f;
  const double rate = a.rate;
  // Level: mean square of both channels over the detector's window; gain:
  // attack and release on the reduction in dB, with a soft knee around the
  // threshold.
  const double ms_coef = std::exp(-1.0 / (std::max(c.detect_s, 1e-4f) * rate));
  const double att = std::exp(-1.0 / (std::max(c.attack_s, 1e-4f) * rate));
  const double rel = std::exp(-1.0 / (std::max(c.release_s, 1e-4f) * rate));
  const double slope = 1.0 - 1.0 / c.ratio, knee = std::max(c.knee_db, 0.01f);
  double ms = 0, gr = 0, deepest = 0;
  for (size_t i = 0; i < a.frames(); ++i) {
    const double l = a.left[i], r = a.right[i];
    const double x2 = 0.5 * (l * l + r * r);
    ms = x2 + (ms - x2) * ms_coef;
    const double over = 10.0 * std::log10(ms + 1e-12) - c.threshold_db;
    double want = 0;
    if (over >= knee / 2) want = slope * over;
    else if (over > -knee / 2) want = slope * (over + knee / 2) * (over + knee / 2) / (2 * knee);
    gr = want + (gr - want) * (want > gr ? att : rel);
    deepest = std::max(deepest, gr);
    const float g = static_cast<float>(std::pow(10.0, -gr / 20.0));
    a.left[i] *= g;
    a.right[i] *= g;
  }
  return static_cast<float>(deepest);
}

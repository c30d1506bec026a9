// Measuring a track: spectra, loudness and stereo sums per 100 ms segment,
// computed once, then summed over any stretch of the track.
#include "arrangement.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr int kFft = 8192;  // 5.4 Hz bins: fine enough below 100 Hz

// In-place radix-2 FFT with a precomputed table of twiddles.
struct Fft {
  std::vector<std::complex<float>> tw;
  std::vector<uint32_t> rev;
  explicit Fft(int n) : tw(static_cast<size_t>(n / 2)), rev(static_cast<size_t>(n)) {
    for (int i = 0; i < n / 2; ++i) tw[static_cast<size_t>(i)] = std::polar(1.0f, static_cast<float>(-2 * M_PI * i / n));
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    for (int i = 0; i < n; ++i) {
      uint32_t r = 0;
      for (int b = 0; b < bits; ++b) r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
      rev[static_cast<size_t>(i)] = r;
    }
  }
  void run(std::vector<std::complex<float>>& a) const {
    const size_t n = a.size();
    for (size_t i = 0; i < n; ++i)
      if (i < rev[i]) std::swap(a[i], a[rev[i]]);
    for (size_t len = 2; len <= n; len <<= 1) {
      const size_t step = n / len;
      for (size_t i = 0; i < n; i += len)
        for (size_t j = 0; j < len / 2; ++j) {
          const std::complex<float> u = a[i + j], v = a[i + j + len / 2] * tw[j * step];
          a[i + j] = u + v;
          a[i + j + len / 2] = u - v;
        }
    }
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double x = p * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(x);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (v[i + 1] - v[i]) * (x - static_cast<double>(i));
}

double db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

struct Band {
  double lo, hi;
};
constexpr Band kLow{0, 100}, kBody{150, 400}, kPresence{1500, 5000}, kAir{12000, 20000};
constexpr Band kBarBands[MUS_BAR_BANDS] = {{0, 100},     {100, 400},    {400, 1500},
                                           {1500, 5000}, {5000, 12000}, {12000, 20000}};

// Power in a band of one segment's spectrum (bin 0, the DC, left out).
double band_power(const MusAnalysis& an, size_t segment, Band b) {
  const float* p = &an.spectrum[segment * an.bins];
  const size_t k0 = std::max<size_t>(1, static_cast<size_t>(std::ceil(b.lo / an.bin_hz)));
  const size_t k1 = std::min(an.bins, static_cast<size_t>(std::ceil(b.hi / an.bin_hz)));
  double s = 0;
  for (size_t k = k0; k < k1; ++k) s += p[k];
  return s;
}
double total_power(const MusAnalysis& an, size_t segment) {
  return band_power(an, segment, {0, an.bin_hz * static_cast<double>(an.bins)});
}

}  // namespace

MusAnalysis mus_analyse(const MusAudio& a) {
  MusAnalysis an;
  an.rate = a.rate;
  an.frames = a.frames();
  an.seg = static_cast<size_t>(a.rate / 10);
  an.bins = kFft / 2 + 1;
  an.bin_hz = static_cast<double>(a.rate) / kFft;
  an.kpower = mus_kweighted_power(a, an.seg);
  const size_t n = an.segments();
  an.spectrum.assign(n * an.bins, 0.0f);
  an.ll.assign(n, 0.0);
  an.rr.assign(n, 0.0);
  an.lr.assign(n, 0.0);
  an.true_peak.assign(n, 0.0f);
  static const Fft fft(kFft);
  std::vector<float> window(kFft);
  for (int i = 0; i < kFft; ++i) window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kFft));
  std::vector<std::complex<float>> z(kFft);
  for (size_t s = 0; s < n; ++s) {
    const size_t s0 = s * an.seg;
    for (size_t i = s0; i < s0 + an.seg; ++i) {
      const double l = a.left[i], r = a.right[i];
      an.ll[s] += l * l;
      an.rr[s] += r * r;
      an.lr[s] += l * r;
    }
    an.true_peak[s] = mus_true_peak_range(a, s0, s0 + an.seg);
    // One complex transform carries both channels: left real, right imaginary.
    const long start = static_cast<long>(s0 + an.seg / 2) - kFft / 2;
    for (int i = 0; i < kFft; ++i) {
      const long j = start + i;
      const bool in = j >= 0 && j < static_cast<long>(an.frames);
      const float w = window[static_cast<size_t>(i)];
      z[static_cast<size_t>(i)] = in ? std::complex<float>(a.left[static_cast<size_t>(j)] * w, a.right[static_cast<size_t>(j)] * w)
                                     : std::complex<float>(0, 0);
    }
    fft.run(z);
    float* out = &an.spectrum[s * an.bins];
    for (size_t k = 0; k < an.bins; ++k) {
      const std::complex<float> zk = z[k], zn = std::conj(z[(kFft - k) % kFft]);
      const std::complex<float> L = 0.5f * (zk + zn), R = std::complex<float>(0, -0.5f) * (zk - zn);
      out[k] = std::norm(L) + std::norm(R);
    }
  }
  return an;
}

MusFigures mus_figures(const MusAnalysis& an, double from_s, double to_s) {
  MusFigures f;
  f.from_s = from_s;
  f.to_s = to_s;
  const size_t n = an.segments();
  const size_t s0 = std::min(n, static_cast<size_t>(std::llround(std::max(0.0, from_s) * 10)));
  const size_t s1 = std::min(n, static_cast<size_t>(std::llround(std::max(0.0, to_s) * 10)));
  if (s1 <= s0) return f;
  f.measured = true;
  f.lufs = mus_gated_loudness(an.kpower, s0, s1);

  // Loudness range: 3 s short-term loudness every 100 ms, gated at -70 LUFS
  // and 20 LU under their power mean, from the 10th to the 95th percentile.
  std::vector<double> st;
  for (size_t j = s0; j + 30 <= s1; ++j) {
    double p = 0;
    for (size_t k = j; k < j + 30; ++k) p += an.kpower[k];
    st.push_back(p / 30);
  }
  std::vector<double> kept;
  const double st_gate = mus_gate(st, 20);
  for (double p : st)
    if (p > st_gate) kept.push_back(mus_power_to_lufs(p));
  if (kept.size() > 1) f.lra = percentile(kept, 0.95) - percentile(kept, 0.10);

  // Totals over the stretch.
  double ll = 0, rr = 0, lr = 0, low = 0, body = 0, presence = 0, air = 0, total = 0;
  float tp = 0;
  for (size_t s = s0; s < s1; ++s) {
    ll += an.ll[s];
    rr += an.rr[s];
    lr += an.lr[s];
    low += band_power(an, s, kLow);
    body += band_power(an, s, kBody);
    presence += band_power(an, s, kPresence);
    air += band_power(an, s, kAir);
    total += total_power(an, s);
    tp = std::max(tp, an.true_peak[s]);
  }
  f.true_peak_db = 20.0 * std::log10(std::max(static_cast<double>(tp), 1e-6));
  f.low_share_db = db(low / total);
  f.body_share_db = db(body / total);
  f.presence_share_db = db(presence / total);
  f.air_share_db = db(air / total);
  f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 0;
  f.side_to_mid_db = db((ll + rr - 2 * lr) / std::max(ll + rr + 2 * lr, 1e-30));

  // 2 s windows, gated like the loudness range (absolute, then 20 dB under
  // their power mean), so the silence before and after the music does not
  // count.
  struct Window {
    double power, low_share;
  };
  std::vector<Window> w;
  for (size_t j = s0; j + 20 <= s1; j += 20) {
    double p = 0, lo = 0, tot = 0;
    for (size_t k = j; k < j + 20; ++k) {
      p += an.ll[k] + an.rr[k];
      lo += band_power(an, k, kLow);
      tot += total_power(an, k);
    }
    w.push_back({p / (2.0 * 20.0 * static_cast<double>(an.seg)), tot > 0 ? lo / tot : 0});
  }
  std::vector<double> powers;
  for (const Window& x : w) powers.push_back(x.power);
  const double gate = mus_gate(powers, 20);
  std::vector<double> levels, lows;
  for (const Window& x : w)
    if (x.power > gate) {
      levels.push_back(db(x.power));
      lows.push_back(db(x.low_share));
    }
  f.level_range_db = percentile(levels, 0.9) - percentile(levels, 0.1);
  f.low_swing_db = percentile(lows, 0.9) - percentile(lows, 0.1);
  return f;
}

std::vector<std::array<double, MUS_BAR_BANDS>> mus_bar_levels(const MusAnalysis& an) {
  const double bar_s = mus_beat_to_seconds(MUS_BEATS_PER_BAR);
  const double seg_s = static_cast<double>(an.seg) / an.rate;
  const size_t bars = static_cast<size_t>(std::ceil(static_cast<double>(an.segments()) * seg_s / bar_s));
  std::vector<std::array<double, MUS_BAR_BANDS>> out(bars);
  std::vector<int> count(bars, 0);
  for (auto& b : out) b.fill(0.0);
  for (size_t s = 0; s < an.segments(); ++s) {
    // A segment belongs to the bar its middle falls in.
    const size_t bar = static_cast<size_t>((static_cast<double>(s) + 0.5) * seg_s / bar_s);
    if (bar >= bars) continue;
    for (int b = 0; b < MUS_BAR_BANDS; ++b) out[bar][static_cast<size_t>(b)] += band_power(an, s, kBarBands[b]);
    ++count[bar];
  }
  for (size_t bar = 0; bar < bars; ++bar)
    for (double& v : out[bar]) v = db(v / std::max(1, count[bar]));
  return out;
}

// Measuring a track: spectra, loudness and stereo sums per 100 ms segment,
// computed once, then summed over any stretch of the track.
#include "arrangement.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Turns a stereo track into a table with one row per 100 ms segment, holding spectrum, channel
// sums and peak, plus a finer list of onset strengths. mus_analyse does the costly work once; the
// other functions read the resulting MusAnalysis without changing it. mus_figures adds rows up
// over a stretch in seconds, while mus_bar_levels and mus_bar_features regroup them by musical
// bar, using the fixed tempo and bar 0 at the first frame. mus_group_similarity works only on bar
// features already taken. Band powers are raw FFT power, so they mean something as ratios or
// between analyses made with the same FFT size.
constexpr int kFft = 8192;  // 5.4 Hz bins: fine enough below 100 Hz

// In-place radix-2 FFT with a precomputed table of twiddles.
struct Fft {
  // The n/2 roots for the largest stage; smaller stages stride through the same table.
  std::vector<std::complex<float>> tw;
  // Bit-reversed index of each position: with n = 8, 1 (001) maps to 4 (100).
  std::vector<uint32_t> rev;
  // n must be a power of two, because both the bit reversal and the doubling stages rely on it.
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
  // The input must have exactly the n elements the tables were built for. The result is not
  // divided by n.
  void run(std::vector<std::complex<float>>& a) const {
    const size_t n = a.size();
    // Swapping only when i is below its partner moves each pair once; without the test the second
    // visit would undo the first.
    for (size_t i = 0; i < n; ++i)
      if (i < rev[i]) std::swap(a[i], a[rev[i]]);
    for (size_t len = 2; len <= n; len <<= 1) {
      // A stage of length len needs every (n / len)-th root: for n = 8 and len = 4 the stride is
      // 2, giving tw[0] and tw[2].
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

// Takes its own copy because it sorts. Positions between two values are interpolated: 11 values at
// p = 0.95 give x = 9.5, half way between the last two. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double x = p * static_cast<double>(v.size() - 1);
  const size_t i = static_cast<size_t>(x);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (v[i + 1] - v[i]) * (x - static_cast<double>(i));
}

// For power ratios; amplitudes need 20 log10 instead. The floor turns a ratio of zero into -300 dB
// rather than minus infinity.
double db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

// A range in Hz, lower edge included and upper edge excluded.
struct Band {
  double lo, hi;
};
// These bands leave gaps (100 to 150 Hz, 400 to 1500 Hz), so their shares do not add up to the
// whole. The bar bands below do join edge to edge.
constexpr Band kLow{0, 100}, kBody{150, 400}, kPresence{1500, 5000}, kBrilliance{5000, 12000}, kAir{12000, 20000};
constexpr Band kBarBands[MUS_BAR_BANDS] = {{0, 100},     {100, 400},    {400, 1500},
                                           {1500, 5000}, {5000, 12000}, {12000, 20000}};

// Power in a band of one segment's spectrum (bin 0, the DC, left out).
double band_power(const MusAnalysis& an, size_t segment, Band b) {
  const float* p = &an.spectrum[segment * an.bins];
  // Both edges round up, so bands that share an edge never share a bin. With 5.4 Hz bins, 100 Hz
  // gives 19: the low band takes bins 1 to 18 and the next one starts at 19.
  const size_t k0 = std::max<size_t>(1, static_cast<size_t>(std::ceil(b.lo / an.bin_hz)));
  const size_t k1 = std::min(an.bins, static_cast<size_t>(std::ceil(b.hi / an.bin_hz)));
  double s = 0;
  for (size_t k = k0; k < k1; ++k) s += p[k];
  return s;
}
// The denominator for band shares. It goes through band_power so that DC is left out here too.
double total_power(const MusAnalysis& an, size_t segment) {
  return band_power(an, segment, {0, an.bin_hz * static_cast<double>(an.bins)});
}

}  // namespace

MusAnalysis mus_analyse(const MusAudio& a) {
  MusAnalysis an;
  an.rate = a.rate;
  an.frames = a.frames();
  an.seg = static_cast<size_t>(a.rate / 10);
  // Real input has a mirrored spectrum, so bins 0 to kFft / 2 inclusive hold all of it.
  an.bins = kFft / 2 + 1;
  an.bin_hz = static_cast<double>(a.rate) / kFft;
  an.kpower = mus_kweighted_power(a, an.seg);
  const size_t n = an.segments();
  an.spectrum.assign(n * an.bins, 0.0f);
  an.ll.assign(n, 0.0);
  an.rr.assign(n, 0.0);
  an.lr.assign(n, 0.0);
  an.true_peak.assign(n, 0.0f);
  an.low_mid.assign(n, 0.0);
  an.low_side.assign(n, 0.0);
  // Built on the first call and shared by later ones; run() is const and works only on the
  // caller's buffer.
  static const Fft fft(kFft);
  std::vector<float> window(kFft);
  for (int i = 0; i < kFft; ++i) window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kFft));
  std::vector<std::complex<float>> z(kFft);
  for (size_t s = 0; s < n; ++s) {
    const size_t s0 = s * an.seg;
    // Reads the whole segment with no bound check, so segments must lie fully inside the track.
    for (size_t i = s0; i < s0 + an.seg; ++i) {
      const double l = a.left[i], r = a.right[i];
      an.ll[s] += l * l;
      an.rr[s] += r * r;
      an.lr[s] += l * r;
    }
    an.true_peak[s] = mus_true_peak_range(a, s0, s0 + an.seg);
    // One complex transform carries both channels: left real, right imaginary.
    const long start = static_cast<long>(s0 + an.seg / 2) - kFft / 2;
    // The window is centred on the segment and is longer than it, so neighbouring spectra overlap.
    // Frames before the start or past the end count as silence, which keeps the first and last
    // segments usable.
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
      // For real signals the bin at -k is the conjugate of the bin at k, so the sum isolates the
      // left channel and the difference, divided by 2i, the right. The modulo sends k = 0 to bin 0
      // instead of one past the end.
      const std::complex<float> zk = z[k], zn = std::conj(z[(kFft - k) % kFft]);
      const std::complex<float> L = 0.5f * (zk + zn), R = std::complex<float>(0, -0.5f) * (zk - zn);
      out[k] = std::norm(L) + std::norm(R);
      // Mid and side need the phase between the channels, which the stored power spectrum no
      // longer has, so the sums below 150 Hz are taken here.
      if (k >= 1 && static_cast<double>(k) * an.bin_hz < 150) {
        an.low_mid[s] += std::norm(0.5f * (L + R));
        an.low_side[s] += std::norm(0.5f * (L - R));
      }
    }
  }
  // Onset strength: 1024-frame spectra of the mid signal every 256 frames
  // (5.8 ms), log-compressed so a hat counts beside a kick.
  {
    constexpr int kOn = 1024, kHop = 256;
    static const Fft offt(kOn);
    an.onset_hop = kHop;
    // Hop h describes the middle of its window, frame h * 256 + 512; bar_onsets subtracts this
    // offset when it turns times into hops.
    an.onset_centre = kOn / 2;
    const size_t frames = an.frames;
    // Only full windows count: 1024 frames give one hop, 1280 give two, and a shorter track gives
    // none.
    const size_t hops = frames >= static_cast<size_t>(kOn) ? (frames - kOn) / kHop + 1 : 0;
    an.onset.assign(hops, 0.0f);
    std::vector<float> win(kOn), prev(kOn / 2, 0.0f), cur(kOn / 2);
    for (int i = 0; i < kOn; ++i) win[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / kOn));
    std::vector<std::complex<float>> y(kOn);
    // The flux stops at 16 kHz. cur holds 512 bins, so the rate has to be at least 32000 for top
    // to stay within it.
    const size_t top = static_cast<size_t>(16000.0 * kOn / a.rate);
    for (size_t h = 0; h < hops; ++h) {
      const size_t f0 = h * kHop;
      for (int i = 0; i < kOn; ++i)
        y[static_cast<size_t>(i)] = {0.5f * (a.left[f0 + static_cast<size_t>(i)] + a.right[f0 + static_cast<size_t>(i)]) *
                                         win[static_cast<size_t>(i)],
                                     0.0f};
      offt.run(y);
      float flux = 0;
      for (size_t k = 1; k < top; ++k) {
        cur[k] = std::log1p(1000.0f * std::abs(y[k]) / kOn);
        // Only rises count, so a decaying note adds nothing. The first hop has no predecessor and
        // stays at 0; compared with the zeroed prev, its whole spectrum would pass for an onset.
        if (h > 0) flux += std::max(0.0f, cur[k] - prev[k]);
      }
      // The old prev becomes scratch space; the next hop overwrites each bin it reads.
      std::swap(prev, cur);
      an.onset[h] = flux;
    }
  }
  return an;
}

MusFigures mus_figures(const MusAnalysis& an, double from_s, double to_s) {
  MusFigures f;
  f.from_s = from_s;
  f.to_s = to_s;
  const size_t n = an.segments();
  // Seconds become segment indices by rounding to the nearest tenth: 14.77 s gives 148. Times
  // before the start or past the end are clamped to the track.
  const size_t s0 = std::min(n, static_cast<size_t>(std::llround(std::max(0.0, from_s) * 10)));
  const size_t s1 = std::min(n, static_cast<size_t>(std::llround(std::max(0.0, to_s) * 10)));
  // An empty or reversed stretch returns before measured is set, so callers can tell it from a
  // measured one.
  if (s1 <= s0) return f;
  f.measured = true;
  f.lufs = mus_gated_loudness(an.kpower, s0, s1);

  // Loudness range: 3 s short-term loudness every 100 ms, gated at -70 LUFS
  // and 20 LU under their power mean, from the 10th to the 95th percentile.
  std::vector<double> st;
  // Windows overlap, moving one segment at a time: a 4 s stretch gives 11. Under 3 s there are
  // none.
  for (size_t j = s0; j + 30 <= s1; ++j) {
    double p = 0;
    for (size_t k = j; k < j + 30; ++k) p += an.kpower[k];
    // Averaged as power, not as decibels; the conversion to LUFS waits until after the gate.
    st.push_back(p / 30);
  }
  std::vector<double> kept;
  const double st_gate = mus_gate(st, 20);
  for (double p : st)
    if (p > st_gate) kept.push_back(mus_power_to_lufs(p));
  // A range needs at least two windows; otherwise lra keeps its initial value.
  if (kept.size() > 1) f.lra = percentile(kept, 0.95) - percentile(kept, 0.10);

  // Totals over the stretch.
  double ll = 0, rr = 0, lr = 0, low = 0, body = 0, presence = 0, brilliance = 0, air = 0, total = 0;
  double low_mid = 0, low_side = 0;
  float tp = 0;
  for (size_t s = s0; s < s1; ++s) {
    ll += an.ll[s];
    rr += an.rr[s];
    lr += an.lr[s];
    low += band_power(an, s, kLow);
    body += band_power(an, s, kBody);
    presence += band_power(an, s, kPresence);
    brilliance += band_power(an, s, kBrilliance);
    air += band_power(an, s, kAir);
    low_mid += an.low_mid[s];
    low_side += an.low_side[s];
    total += total_power(an, s);
    tp = std::max(tp, an.true_peak[s]);
  }
  // The peak is an amplitude, hence the factor 20. The floor limits silence to -120 dB.
  f.true_peak_db = 20.0 * std::log10(std::max(static_cast<double>(tp), 1e-6));
  f.low_share_db = db(low / total);
  f.body_share_db = db(body / total);
  f.presence_share_db = db(presence / total);
  f.brilliance_share_db = db(brilliance / total);
  f.air_share_db = db(air / total);
  // Despite its name this is the mean square per sample and channel, with no root taken. db() uses
  // 10 log10, so it still subtracts correctly from the peak: a full-scale sine has 0.5, or -3 dB,
  // and a crest of 3 dB.
  const double rms = (ll + rr) / (2.0 * static_cast<double>((s1 - s0) * an.seg));
  f.crest_db = f.true_peak_db - db(rms);
  f.low_side_db = db(low_side / std::max(low_mid, 1e-30));
  // 1 for identical channels, -1 for inverted ones, and 0 if either channel is silent.
  f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 0;
  // Side and mid energy follow from the three sums, since (L - R)² adds up to ll + rr - 2 lr and
  // (L + R)² to ll + rr + 2 lr. Identical channels give a zero ratio, so -300 dB.
  f.side_to_mid_db = db((ll + rr - 2 * lr) / std::max(ll + rr + 2 * lr, 1e-30));

  // 2 s windows, gated like the loudness range (absolute, then 20 dB under
  // their power mean), so the silence before and after the music does not
  // count.
  struct Window {
    double power, low_share;
  };
  std::vector<Window> w;
  // These windows do not overlap, and a remainder under 2 s is dropped: 50 segments give two
  // windows.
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
  // One gate on the overall power picks the windows for both lists, so a quiet passage cannot
  // distort the low-end swing either.
  for (const Window& x : w)
    if (x.power > gate) {
      levels.push_back(db(x.power));
      lows.push_back(db(x.low_share));
    }
  // The 10th and 90th percentiles keep a single odd window from setting the range. With one window
  // or none left, both figures are 0.
  f.level_range_db = percentile(levels, 0.9) - percentile(levels, 0.1);
  f.low_swing_db = percentile(lows, 0.9) - percentile(lows, 0.1);
  return f;
}

std::vector<std::array<double, MUS_BAR_BANDS>> mus_bar_levels(const MusAnalysis& an) {
  const double bar_s = mus_beat_to_seconds(MUS_BEATS_PER_BAR);
  const double seg_s = static_cast<double>(an.seg) / an.rate;
  // Rounded up, so a last bar that is only partly filled gets its own row.
  const size_t bars = static_cast<size_t>(std::ceil(static_cast<double>(an.segments()) * seg_s / bar_s));
  std::vector<std::array<double, MUS_BAR_BANDS>> out(bars);
  std::vector<int> count(bars, 0);
  for (auto& b : out) b.fill(0.0);
  for (size_t s = 0; s < an.segments(); ++s) {
    // A segment belongs to the bar its middle falls in.
    const size_t bar = static_cast<size_t>((static_cast<double>(s) + 0.5) * seg_s / bar_s);
    // A segment's middle lies before the end of the track, so this only catches rounding at the
    // last bar.
    if (bar >= bars) continue;
    for (int b = 0; b < MUS_BAR_BANDS; ++b) out[bar][static_cast<size_t>(b)] += band_power(an, s, kBarBands[b]);
    ++count[bar];
  }
  // A bar lasts about 1.846 s, so bars own 18 or 19 segments; dividing by the count keeps them
  // comparable. A bar without segments divides by 1 and comes out at -300 dB.
  for (size_t bar = 0; bar < bars; ++bar)
    for (double& v : out[bar]) v = db(v / std::max(1, count[bar]));
  return out;
}

namespace {

double bar_s(double bar) { return mus_beat_to_seconds(mus_bar_to_beat(bar)); }

// The onset strengths at the sixteenths of one bar; false past the track.
bool bar_onsets(const MusAnalysis& an, int bar, std::array<double, MUS_STEPS>& out) {
  // A sixteenth is a quarter of a beat, about 115 ms at 130 BPM.
  const double step_s = mus_beat_to_seconds(0.25);
  for (int j = 0; j < MUS_STEPS; ++j) {
    const double t = bar_s(bar) + j * step_s;
    // The search runs from 15 ms before the step to 30 ms after it, which tolerates loose timing
    // yet stays well clear of the next step.
    const double lo = (t - 0.015) * an.rate - static_cast<double>(an.onset_centre);
    const double hi = (t + 0.030) * an.rate - static_cast<double>(an.onset_centre);
    // The first step of bar 0 reaches back before the first hop, so its start is clamped to 0.
    const long h0 = std::max(0L, static_cast<long>(std::ceil(lo / static_cast<double>(an.onset_hop))));
    const long h1 = static_cast<long>(std::floor(hi / static_cast<double>(an.onset_hop)));
    // One step beyond the data rejects the whole bar; out may already hold the earlier steps by
    // then.
    if (an.onset_hop == 0 || h1 < 0 || h1 >= static_cast<long>(an.onset.size())) return false;
    double m = 0;
    for (long h = h0; h <= h1; ++h) m = std::max(m, static_cast<double>(an.onset[static_cast<size_t>(h)]));
    out[static_cast<size_t>(j)] = m;
  }
  return true;
}

// Scales the strongest step to 1, which removes loudness from the pattern. An all-zero pattern
// stays as it is.
void normalise_max(std::array<double, MUS_STEPS>& p) {
  double top = 0;
  for (double v : p) top = std::max(top, v);
  if (top > 0)
    for (double& v : p) v /= top;
}

}  // namespace

std::array<double, MUS_STEPS> mus_onset_pattern(const MusAnalysis& an, int bar0, int bar1) {
  std::array<double, MUS_STEPS> sum{}, one{};
  int count = 0;
  // bar1 is excluded. Raw strengths are summed and scaled only at the end, so bars with stronger
  // onsets weigh more; bars that cannot be read are skipped.
  for (int b = bar0; b < bar1; ++b)
    if (bar_onsets(an, b, one)) {
      for (int j = 0; j < MUS_STEPS; ++j) sum[static_cast<size_t>(j)] += one[static_cast<size_t>(j)];
      ++count;
    }
  if (count == 0) return {};
  normalise_max(sum);
  return sum;
}

// Pearson correlation: subtracting the means and dividing by the spreads makes level and offset
// irrelevant. A flat pattern has no spread and gives 0.
double mus_pattern_correlation(const std::array<double, MUS_STEPS>& a, const std::array<double, MUS_STEPS>& b) {
  double ma = 0, mb = 0;
  for (int j = 0; j < MUS_STEPS; ++j) {
    ma += a[static_cast<size_t>(j)] / MUS_STEPS;
    mb += b[static_cast<size_t>(j)] / MUS_STEPS;
  }
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < MUS_STEPS; ++j) {
    const double x = a[static_cast<size_t>(j)] - ma, y = b[static_cast<size_t>(j)] - mb;
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

MusBarFeatures mus_bar_features(const MusAnalysis& an, int bar) {
  MusBarFeatures f;
  // Rounded bar lines make neighbouring bars meet without overlap: bar 0 takes segments 0 to 17
  // and bar 1 takes 18 to 36. A bar past the end gets none.
  const size_t s0 = std::min(an.segments(), static_cast<size_t>(std::llround(bar_s(bar) * 10)));
  const size_t s1 = std::min(an.segments(), static_cast<size_t>(std::llround(bar_s(bar + 1) * 10)));
  std::array<double, 24> band{};
  double chroma_total = 0;
  for (size_t s = s0; s < s1; ++s) {
    const float* p = &an.spectrum[s * an.bins];
    for (size_t k = 1; k < an.bins; ++k) {
      const double hz = static_cast<double>(k) * an.bin_hz;
      if (hz >= 40 && hz < 16000) {
        // 24 bands of equal width on a log scale, each edge about 1.28 times the last: 440 Hz
        // gives 9.6, so band 9. The clamp below covers rounding near 16 kHz.
        const size_t b = static_cast<size_t>(24.0 * std::log(hz / 40) / std::log(16000.0 / 40));
        band[std::min<size_t>(b, 23)] += p[k];
      }
      if (hz >= 60 && hz < 4000) {
        // Pitch class of the bin's frequency (A = 9 with C = 0).
        const double midi = 69 + 12 * std::log2(hz / 440);
        // 440 Hz gives 69, which folds to 9. Adding 12 before the second modulo keeps the index
        // non-negative, as % takes the sign of its left side.
        const int pc = ((static_cast<int>(std::lround(midi)) % 12) + 12) % 12;
        // The root turns power into amplitude, so one loud partial dominates the chroma less.
        f.chroma[static_cast<size_t>(pc)] += std::sqrt(p[k]);
        chroma_total += std::sqrt(p[k]);
      }
    }
  }
  // The twelve values then sum to 1, making the chroma independent of level.
  for (double& c : f.chroma) c = chroma_total > 0 ? c / chroma_total : 0;
  const double segs = static_cast<double>(std::max<size_t>(1, s1 - s0));
  for (size_t b = 0; b < 24; ++b) f.bands[b] = db(band[b] / segs);
  if (bar_onsets(an, bar, f.onsets)) normalise_max(f.onsets);
  return f;
}

std::vector<std::vector<double>> mus_group_similarity(const std::vector<std::vector<MusBarFeatures>>& groups,
                                                      const std::vector<MusBarFeatures>& reference) {
  using Vecs = std::array<std::vector<double>, 3>;
  // The three kinds stay separate vectors so that each can be scaled on its own before they are
  // compared together.
  auto flat = [](const MusBarFeatures& f) {
    return Vecs{std::vector<double>(f.chroma.begin(), f.chroma.end()), std::vector<double>(f.bands.begin(), f.bands.end()),
                std::vector<double>(f.onsets.begin(), f.onsets.end())};
  };
  std::vector<Vecs> bars, ref;
  std::vector<size_t> group_of;
  for (size_t g = 0; g < groups.size(); ++g)
    for (const MusBarFeatures& f : groups[g]) {
      bars.push_back(flat(f));
      group_of.push_back(g);
    }
  for (const MusBarFeatures& f : reference) ref.push_back(flat(f));
  // Without reference bars, the compared bars serve as their own. This is a copy, so scaling bars
  // below leaves ref untouched.
  if (ref.empty()) ref = bars;
  const size_t n = bars.size();
  // Relative to the mean of the reference bars, and each kind scaled so its
  // mean squared length there is 1: no kind outweighs the others.
  for (size_t kind = 0; kind < 3 && !ref.empty(); ++kind) {
    const size_t d = ref[0][kind].size();
    std::vector<double> mean(d, 0.0);
    for (const Vecs& b : ref)
      for (size_t i = 0; i < d; ++i) mean[i] += b[kind][i] / static_cast<double>(ref.size());
    double sq = 0;
    for (const Vecs& b : ref)
      for (size_t i = 0; i < d; ++i) sq += (b[kind][i] - mean[i]) * (b[kind][i] - mean[i]);
    // With 4 reference bars and a squared sum of 16 the scale is 0.5, which brings the mean
    // squared length to 1. A kind that never varies in the reference gets 0 and drops out.
    const double scale = sq > 0 ? std::sqrt(static_cast<double>(ref.size()) / sq) : 0.0;
    for (Vecs& b : bars)
      for (size_t i = 0; i < d; ++i) b[kind][i] = (b[kind][i] - mean[i]) * scale;
  }
  // One cosine over all three kinds joined end to end. Since the mean is already removed, it
  // compares how two bars deviate from the reference; a bar equal to the mean scores 0.
  auto cosine = [&](size_t x, size_t y) {
    double xy = 0, xx = 0, yy = 0;
    for (int kind = 0; kind < 3; ++kind) {
      const auto &u = bars[x][static_cast<size_t>(kind)], &v = bars[y][static_cast<size_t>(kind)];
      for (size_t i = 0; i < u.size(); ++i) {
        xy += u[i] * v[i];
        xx += u[i] * u[i];
        yy += v[i] * v[i];
      }
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  const size_t G = groups.size();
  std::vector<std::vector<double>> sum(G, std::vector<double>(G, 0.0)), cnt = sum;
  // Each pair of different bars is visited once, never a bar with itself. Groups of 2 and 3 bars
  // give 1 and 3 inner pairs and 6 across.
  for (size_t x = 0; x < n; ++x)
    for (size_t y = x + 1; y < n; ++y) {
      const size_t gx = group_of[x], gy = group_of[y];
      const double c = cosine(x, y);
      sum[gx][gy] += c;
      cnt[gx][gy] += 1;
      // Mirrors cross-group pairs to keep the matrix symmetric; on the diagonal this would count
      // the pair twice.
      if (gx != gy) {
        sum[gy][gx] += c;
        cnt[gy][gx] += 1;
      }
    }
  // Sums become means. A group with a single bar has no inner pair, so its diagonal entry is 0,
  // not 1.
  for (size_t i = 0; i < G; ++i)
    for (size_t j = 0; j < G; ++j) sum[i][j] = cnt[i][j] > 0 ? sum[i][j] / cnt[i][j] : 0.0;
  return sum;
}

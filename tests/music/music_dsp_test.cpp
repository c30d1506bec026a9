// The synthesizer's building blocks: oscillator pitch and band limiting,
// envelope stages, filter response, loudness meter, limiter, dither.
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 FFT, enough for measuring spectra in tests.
void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1);
      for (size_t j = 0; j < len / 2; ++j) {
        const auto u = a[i + j], v = a[i + j + len / 2] * wn;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
        wn *= w;
      }
    }
  }
}

// Power spectrum (bins 0..n/2) of a Blackman-Harris windowed signal.
std::vector<double> power_spectrum(const std::vector<float>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2 * kPi * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[i] * w;
  }
  fft(a);
  std::vector<double> p(n / 2 + 1);
  for (size_t i = 0; i < p.size(); ++i) p[i] = std::norm(a[i]);
  return p;
}

std::vector<float> run_osc(MusWave w, double hz, size_t n, float pw = 0.5f) {
  MusOsc o;
  MusRng r = mus_rng_make(1);
  std::vector<float> x(n);
  for (float& v : x) v = mus_osc_step(o, w, static_cast<float>(hz / MUS_RATE), pw, r);
  return x;
}

// Power that lies away from the harmonics of f0 (what folded back from above
// Nyquist), relative to the power on the harmonics, in dB.
double alias_db(const std::vector<float>& x, double f0) {
  const auto p = power_spectrum(x);
  const double bin_hz = static_cast<double>(MUS_RATE) / static_cast<double>(x.size());
  double harm = 0, alias = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    const double f = static_cast<double>(i) * bin_hz;
    const double k = std::round(f / f0);
    if (f < f0 / 2) continue;  // DC (pulse waves have some) and its window leakage
    const bool on_harmonic = std::fabs(f - k * f0) <= 6 * bin_hz;
    (on_harmonic ? harm : alias) += p[i];
  }
  return 10 * std::log10(alias / harm);
}

}  // namespace

TEST(MusicOsc, FrequencyMatchesForEveryWave) {
  struct Case {
    MusWave wave;
    double hz;
  };
  const Case cases[] = {{MusWave::saw, 440.0},      {MusWave::saw, 3520.0},  {MusWave::pulse, 261.63},
                        {MusWave::sine, 55.0},      {MusWave::sine, 1000.0}, {MusWave::triangle, 987.77},
                        {MusWave::pulse, 5000.0}};
  for (const Case& c : cases) {
    // Upward zero crossings over 2 s, counted with the sub-sample position of
    // the first and last one, give the frequency to a small fraction of a Hz.
    const auto x = run_osc(c.wave, c.hz, 2 * MUS_RATE);
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
      if (x[i - 1] < 0 && x[i] >= 0) {
        const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
        if (first < 0) first = at;
        last = at;
        ++count;
      }
    ASSERT_GT(count, 2);
    const double measured = (count - 1) / ((last - first) / MUS_RATE);
    EXPECT_NEAR(measured, c.hz, c.hz * 2e-4) << "wave " << static_cast<int>(c.wave);
  }
}

TEST(MusicOsc, BandLimitedWavesKeepAliasingLow) {
  // A high note: 3 kHz has harmonics far past Nyquist. A naive saw folds
  // them back loudly; the corrected waves must stay far below.
  const double f0 = 3000.0;
  const size_t n = 1 << 16;
  std::vector<float> naive(n);
  double ph = 0;
  for (float& v : naive) {
    v = static_cast<float>(2 * ph - 1);
    ph += f0 / MUS_RATE;
    if (ph >= 1) ph -= 1;
  }
  const double naive_db = alias_db(naive, f0);
  const double saw_db = alias_db(run_osc(MusWave::saw, f0, n), f0);
  const double pulse_db = alias_db(run_osc(MusWave::pulse, f0, n, 0.3f), f0);
  const double tri_db = alias_db(run_osc(MusWave::triangle, f0, n), f0);
  std::printf("aliasing at %.0f Hz: naive saw %.1f dB, saw %.1f dB, pulse %.1f dB, triangle %.1f dB\n", f0,
              naive_db, saw_db, pulse_db, tri_db);
  EXPECT_GT(naive_db, -25.0);  // the measurement does see aliasing
  EXPECT_LT(saw_db, -60.0);
  EXPECT_LT(pulse_db, -60.0);
  EXPECT_LT(tri_db, -45.0);
}

TEST(MusicEnv, StagesFollowTheirTimes) {
  const float rate = 1000.0f;  // one step per millisecond keeps the counts readable
  MusEnv e;
  mus_env_start(e, MusAdsr{0.010f, 0.050f, 0.5f, 0.100f}, rate);
  float prev = 0;
  for (int i = 0; i < 9; ++i) {  // attack rises in a straight line
    const float v = mus_env_step(e);
    EXPECT_GT(v, prev);
    EXPECT_NEAR(v, (i + 1) / 10.0f, 1e-5f);
    prev = v;
  }
  mus_env_step(e);
  EXPECT_FLOAT_EQ(e.level, 1.0f);
  EXPECT_EQ(e.stage, MusEnvStage::decay);
  for (int i = 0; i < 50; ++i) mus_env_step(e);  // -60 dB of the way to sustain
  EXPECT_NEAR(e.level, 0.5f, 0.5f * 0.0011f);
  for (int i = 0; i < 200; ++i) mus_env_step(e);
  EXPECT_EQ(e.stage, MusEnvStage::sustain);
  EXPECT_FLOAT_EQ(e.level, 0.5f);
  mus_env_release(e);
  for (int i = 0; i < 100; ++i) mus_env_step(e);
  EXPECT_NEAR(e.level, 0.5f * 0.001f, 1e-4f);
  for (int i = 0; i < 100 && e.stage != MusEnvStage::done; ++i) mus_env_step(e);
  EXPECT_EQ(e.stage, MusEnvStage::done);
  EXPECT_EQ(mus_env_step(e), 0.0f);
}

TEST(MusicEnv, ReleaseDuringAttackFallsFromWhereItIs) {
  MusEnv e;
  mus_env_start(e, MusAdsr{0.1f, 0.1f, 1.0f, 0.05f}, 1000.0f);
  for (int i = 0; i < 30; ++i) mus_env_step(e);
  mus_env_release(e);
  const float v = mus_env_step(e);
  EXPECT_LT(v, 0.3f);
  EXPECT_GT(v, 0.25f);
}

TEST(MusicFilter, ModesPassAndStopWhereTheyShould) {
  // Gain of a 1 kHz-cutoff filter for tones a decade either side.
  auto gain = [](MusFilter mode, float hz) {
    MusSvf f;
    mus_svf_set(f, 1000.0f, 0.0f, MUS_RATE);
    double in = 0, out = 0;
    for (int i = 0; i < MUS_RATE / 2; ++i) {
      const float x = std::sin(2 * kPi * hz * i / MUS_RATE);
      const float y = mus_svf_step(f, mode, x);
      if (i > MUS_RATE / 4) {  // past the transient
        in += x * x;
        out += y * y;
      }
    }
    return 10 * std::log10(out / in);
  };
  EXPECT_NEAR(gain(MusFilter::lowpass, 100.0f), 0.0, 0.5);
  EXPECT_LT(gain(MusFilter::lowpass, 10000.0f), -38.0);
  EXPECT_NEAR(gain(MusFilter::highpass, 10000.0f), 0.0, 0.5);
  EXPECT_LT(gain(MusFilter::highpass, 100.0f), -38.0);
  EXPECT_LT(gain(MusFilter::bandpass, 100.0f), -15.0);
  EXPECT_LT(gain(MusFilter::bandpass, 10000.0f), -15.0);
  EXPECT_NEAR(gain(MusFilter::off, 3000.0f), 0.0, 1e-6);
}

TEST(MusicMaster, LoudnessOfCalibrationTones) {
  // The reference case of the loudness scale: a 1 kHz sine at -23 dBFS in
  // both channels reads -23 LUFS; in one channel only, 3 dB less.
  MusAudio a;
  const float amp = std::pow(10.0f, -23.0f / 20.0f);
  for (int i = 0; i < 5 * MUS_RATE; ++i) {
    const float x = amp * static_cast<float>(std::sin(2 * kPi * 1000.0 * i / MUS_RATE));
    a.left.push_back(x);
    a.right.push_back(x);
  }
  EXPECT_NEAR(mus_loudness(a), -23.0, 0.1);
  std::fill(a.right.begin(), a.right.end(), 0.0f);
  EXPECT_NEAR(mus_loudness(a), -26.0, 0.1);
  // Silence for half the time is gated out: the reading stays.
  a.left.resize(10 * MUS_RATE, 0.0f);
  a.right.resize(10 * MUS_RATE, 0.0f);
  EXPECT_NEAR(mus_loudness(a), -26.0, 0.15);
  std::fill(a.left.begin(), a.left.end(), 0.0f);
  EXPECT_EQ(mus_loudness(a), -70.0);
}

TEST(MusicMaster, LimiterHoldsTheCeilingAndLeavesQuietPartsAlone) {
  // Quiet noise with loud bursts and a near-Nyquist tone whose peaks fall
  // between samples.
  MusAudio a;
  MusRng r = mus_rng_make(7);
  const size_t n = 4 * MUS_RATE;
  for (size_t i = 0; i < n; ++i) {
    float x = 0.1f * mus_rng_bipolar(r);
    if (i % 20000 >= 10000 && i % 20000 < 12000) x *= 30.0f;
    if (i > 3 * static_cast<size_t>(MUS_RATE))
      x = 2.0f * static_cast<float>(std::sin(2 * kPi * 11025.0 * i / MUS_RATE + 0.785398));
    a.left.push_back(x);
    a.right.push_back(-0.5f * x);
  }
  const MusAudio before = a;
  const float ceiling = 0.8f;
  const MusLimitStats st = mus_limit(a, ceiling, 0.005f, 0.1f);
  EXPECT_LE(mus_sample_peak(a), ceiling);
  EXPECT_LE(mus_true_peak(a), ceiling * 1.005f);  // 4x estimate, within 0.05 dB
  EXPECT_GT(st.max_reduction_db, 8.0f);
  // Before the first burst (and its look-ahead) the signal passes untouched.
  for (size_t i = 0; i < 9500; ++i) ASSERT_EQ(a.left[i], before.left[i]) << i;
}

TEST(MusicMaster, DitherIsDeterministicAndTriangular) {
  MusAudio a;
  a.left.assign(100000, 0.0f);
  a.right.assign(100000, 0.25f);
  const auto x = mus_dither16(a, 42), y = mus_dither16(a, 42), z = mus_dither16(a, 43);
  EXPECT_EQ(x, y);
  EXPECT_NE(x, z);
  double mean = 0;
  for (size_t i = 0; i < x.size(); i += 2) {
    ASSERT_GE(x[i], -1);  // silence stays within one step
    ASSERT_LE(x[i], 1);
    mean += x[i];
  }
  EXPECT_NEAR(mean / (x.size() / 2), 0.0, 0.01);
  EXPECT_NEAR(x[1], 8192, 1);
}

TEST(MusicMaster, BusCompressorTurnsDownOnlyWhatIsOverItsThreshold) {
  // A 1 kHz tone 10 dB over the threshold comes out 5 dB over it at 2:1;
  // one 10 dB under passes as it was.
  auto tone = [](double rms_db) {
    MusAudio a;
    const double amp = std::pow(10.0, rms_db / 20) * std::sqrt(2.0);
    for (int i = 0; i < MUS_RATE; ++i) {
      const float x = static_cast<float>(amp * std::sin(2 * kPi * 1000.0 * i / MUS_RATE));
      a.left.push_back(x);
      a.right.push_back(x);
    }
    return a;
  };
  auto rms_db = [](const MusAudio& a) {  // over the last half, after the attack
    double s = 0;
    for (size_t i = a.frames() / 2; i < a.frames(); ++i) s += a.left[i] * a.left[i];
    return 10 * std::log10(s / static_cast<double>(a.frames() / 2));
  };
  const MusBusComp comp{-20.0f, 2.0f, 1.0f, 0.01f, 0.1f};
  MusAudio loud = tone(-10), quiet = tone(-30);
  EXPECT_NEAR(mus_bus_compress(loud, comp), 5.0f, 0.3f);
  EXPECT_NEAR(rms_db(loud), -15.0, 0.3);
  const MusAudio before = quiet;
  EXPECT_EQ(mus_bus_compress(quiet, comp), 0.0f);
  EXPECT_TRUE(quiet.left == before.left);
  // Ratio 1 is no compressor at all.
  MusAudio off = tone(-10);
  EXPECT_EQ(mus_bus_compress(off, MusBusComp{-20.0f, 1.0f}), 0.0f);
}

namespace {

// Frequency of a rendered note from its rising zero crossings in [t0, t1) s.
double crossing_hz(const MusAudio& a, double t0, double t1) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = static_cast<size_t>(t0 * MUS_RATE); i + 1 < static_cast<size_t>(t1 * MUS_RATE); ++i)
    if (a.left[i] < 0 && a.left[i + 1] >= 0) {
      const double at = static_cast<double>(i) + a.left[i] / (a.left[i] - a.left[i + 1]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  return n > 1 ? (n - 1) / ((last - first) / MUS_RATE) : 0.0;
}

MusAudio render_note(const char* instrument, MusNote n, double beats) {
  MusScore s;
  s.length_beat = beats;
  MusTrack t;
  t.name = "x";
  t.instrument = mus_instrument_find(instrument);
  t.notes = {n};
  s.tracks.push_back(t);
  MusRenderOptions opt;
  opt.threads = 1;
  return mus_render(s, opt);
}

}  // namespace

TEST(MusicSynth, NotesSlideAndBend) {
  // The sub's A3 (220 Hz): sliding in from an octave below it starts near
  // 110 Hz and settles on 220; bent up an octave over its length it ends
  // near 440; tuned up an octave, a drum's tone goes up an octave.
  ASSERT_NE(mus_instrument_find("sub"), nullptr);
  const double spb = 60.0 / 130;
  const MusAudio plain = render_note("sub", {0, 4, 57, 1}, 5);
  EXPECT_NEAR(crossing_hz(plain, 0.05, 1.5), 220, 2);
  MusNote slid{0, 4, 57, 1};
  slid.slide = -12;
  const MusAudio s = render_note("sub", slid, 5);
  EXPECT_LT(crossing_hz(s, 0.0, 0.06), 150);
  EXPECT_NEAR(crossing_hz(s, 1.0, 1.5), 220, 2);
  MusNote bent{0, 4, 57, 1};
  bent.bend = 12;
  const MusAudio b = render_note("sub", bent, 5);
  EXPECT_NEAR(crossing_hz(b, 0.05, 0.25), 220 * std::exp2(0.15 / (4 * spb)), 15);
  EXPECT_NEAR(crossing_hz(b, 4 * spb - 0.15, 4 * spb - 0.01), 440, 15);
  const double kick60 = crossing_hz(render_note("kick", {0, 0.25, 60, 1}, 1), 0.15, 0.4);
  const double kick72 = crossing_hz(render_note("kick", {0, 0.25, 72, 1}, 1), 0.15, 0.4);
  EXPECT_NEAR(kick72 / kick60, 2.0, 0.05);
}

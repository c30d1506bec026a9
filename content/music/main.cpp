// solstara-music: renders the soundtrack (or a part of it) and writes it as
// Ogg Vorbis and/or WAV; or reports on a finished Ogg file.
#include "arrangement.h"
#include "synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Parses the command line, then does one of three jobs: measures a finished Ogg, lists the score,
// or renders and writes audio. Rendering passes one MusAudio through mus_render, the bus
// compressor, the master and the dither, and both writers get the resulting 16-bit samples. The
// Ogg is read back after writing; when its decoded peaks are too high, the unmastered mix goes
// through the master again at a lower ceiling and the file is written anew. The limiter's figures
// travel in the Ogg's tags and are handed to the report.
constexpr double kTargetLufs = -14.5;
// The limiter's ceiling (true peak before encoding). Lossy coding of sharp
// transients overshoots it by a dB or more, so the Ogg is decoded and
// checked against kMaxTruePeakDb; if it is over, the mix is limited lower.
constexpr float kCeilingDb = -2.6f;
// Lies 1.4 dB above kCeilingDb, which is the overshoot the first encode may have.
constexpr float kMaxTruePeakDb = -1.2f;
// On libvorbis's quality scale, which runs from -0.1 to 1.0.
constexpr float kOggQuality = 0.5f;
constexpr int kOggSerial = 0x534F4C53;    // fixed: the same file on every build
constexpr uint32_t kDitherSeed = 2006;

void usage(FILE* to) {
  std::fprintf(to,
               "usage: solstara-music [--ogg FILE] [--wav FILE] [--only TRACK] [--section NAME] [--threads N]\n"
               "       solstara-music --report FILE.ogg [--json FILE] [--png FILE] [--check]\n"
               "       solstara-music --list | --help\n"
               "  --ogg FILE        write Ogg Vorbis (quality %.1f)\n"
               "  --wav FILE        write 16-bit stereo WAV\n"
               "  --only TRACK      render one track, with its delay and reverb sends\n"
               "  --section NAME    render one section of the arrangement (tails included)\n"
               "  --threads N       render threads (default 2)\n"
               "  --list            list the tracks and the sections\n"
               "  --report FILE     measure a finished track: loudness, range, spectral balance, stereo\n"
               "                    image, overall and per section, and the targets of the mix\n"
               "  --json FILE       with --report: the figures as JSON too (- for stdout, in place of the table)\n"
               "  --png FILE        with --report: a spectrogram of the whole track with the section lines\n"
               "  --check           with --report: exit 1 when a target is missed\n"
               "The whole track is set to %.1f LUFS and limited to a true peak of %.1f dBFS; the Ogg is\n"
               "decoded and limited lower if its peaks pass %.1f dBFS. A single track or section\n"
               "keeps the mix level and is only limited.\n",
               kOggQuality, kTargetLufs, kCeilingDb, kMaxTruePeakDb);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The master bus's own figures, carried in the file for the report.
std::vector<std::string> master_tags(const MusMasterReport& rep) {
  // Each tag is one NAME=value string, the form vorbis_comment_add takes in mus_write_ogg.
  char share[64], depth[64];
  std::snprintf(share, sizeof share, "%s=%.4f", MUS_TAG_LIMITER_SHARE, rep.limit.share_reduced);
  std::snprintf(depth, sizeof depth, "%s=%.2f", MUS_TAG_LIMITER_MAX_DB, static_cast<double>(rep.limit.max_reduction_db));
  return {share, depth};
}

// Returns the exit code: 1 when reading or writing fails, or when check is set and a target is
// missed. Without check, missed targets still give 0.
int report(const std::string& ogg, const std::string& json, const std::string& png, bool check) {
  MusAudio audio;
  std::vector<std::string> tags;
  if (!mus_read_ogg(ogg, audio, &tags)) return 1;
  if (audio.rate != MUS_RATE) {
    std::fprintf(stderr, "solstara-music: \"%s\" runs at %d Hz, the arrangement at %d\n", ogg.c_str(), audio.rate, MUS_RATE);
    return 1;
  }
  const MusAnalysis an = mus_analyse(audio);
  const MusReport r = mus_report(an, tags);
  // With "-" the table is left out, so stdout carries nothing but JSON and can be piped.
  if (json != "-") std::fputs(mus_report_table(r).c_str(), stdout);
  if (!json.empty()) {
    const std::string text = mus_report_json(r);
    if (json == "-") {
      std::fputs(text.c_str(), stdout);
    } else {
      FILE* f = std::fopen(json.c_str(), "w");
      const bool ok = f && std::fputs(text.c_str(), f) >= 0;
      if (f && std::fclose(f) != 0) return 1;
      if (!ok) {
        std::fprintf(stderr, "solstara-music: cannot write \"%s\"\n", json.c_str());
        return 1;
      }
    }
  }
  if (!png.empty() && !mus_spectrogram_png(an, png)) return 1;
  if (check && !r.all_met()) {
    std::fprintf(stderr, "solstara-music: %s misses a target of the mix (see MISSED above)\n", ogg.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when reading, writing or checking fails, 2 for a command line that
// cannot be carried out. The arguments are checked before rendering starts.
int main(int argc, char** argv) {
  std::string ogg, wav, only, section, report_of, json, png;
  int threads = 2;
  bool list = false, check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as it stands, so "-" works for --json, and moves i on so that the
    // loop does not parse the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "solstara-music: %s needs a value\n", a.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--ogg") {
      if (!value(ogg)) return 2;
    } else if (a == "--wav") {
      if (!value(wav)) return 2;
    } else if (a == "--only") {
      if (!value(only)) return 2;
    } else if (a == "--section") {
      if (!value(section)) return 2;
    } else if (a == "--threads") {
      std::string t;
      if (!value(t)) return 2;
      // atoi gives 0 for text without a leading number, which the range check below then rejects.
      threads = std::atoi(t.c_str());
      if (threads < 1 || threads > 64) {
        std::fprintf(stderr, "solstara-music: --threads takes 1 to 64, not \"%s\"\n", t.c_str());
        return 2;
      }
    } else if (a == "--list") {
      list = true;
    } else if (a == "--report") {
      if (!value(report_of)) return 2;
    } else if (a == "--json") {
      if (!value(json)) return 2;
    } else if (a == "--png") {
      if (!value(png)) return 2;
    } else if (a == "--check") {
      check = true;
    } else {
      std::fprintf(stderr, "solstara-music: unknown argument \"%s\"\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }

  if (!report_of.empty()) {
    if (!ogg.empty() || !wav.empty() || !only.empty() || !section.empty() || list) {
      std::fprintf(stderr, "solstara-music: --report reads a file; it does not render\n");
      return 2;
    }
    return report(report_of, json, png, check);
  }
  if (!json.empty() || !png.empty() || check) {
    std::fprintf(stderr, "solstara-music: --json, --png and --check go with --report\n");
    return 2;
  }

  const MusScore score = mus_score_build();
  if (list) {
    std::printf("tracks:\n");
    for (const MusTrack& t : score.tracks) std::printf("  %-8s %zu notes\n", t.name.c_str(), t.notes.size());
    std::printf("sections:\n");
    for (const MusSection& s : mus_sections)
      std::printf("  %-8.*s bars %3d-%-5g sync %6d-%-6d  %.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                  s.first_bar, s.first_bar + s.bar_count, mus_section_start_sync(s), mus_section_end_sync(s),
                  static_cast<int>(s.music.size()), s.music.data());
    return 0;
  }
  // Checked after --list, which needs no output file, and before the render, which takes time.
  if (ogg.empty() && wav.empty()) {
    std::fprintf(stderr, "solstara-music: nothing to write (give --ogg or --wav)\n");
    usage(stderr);
    return 2;
  }

  MusRenderOptions opt;
  opt.threads = threads;
  // Track names must match exactly; an unknown one ends here with code 2, before anything is
  // rendered.
  if (!only.empty()) {
    bool found = false;
    for (const MusTrack& t : score.tracks) found = found || t.name == only;
    if (!found) {
      std::fprintf(stderr, "solstara-music: no track \"%s\" (see --list)\n", only.c_str());
      return 2;
    }
    opt.only = only;
  }
  if (!section.empty()) {
    const MusSection* s = mus_section_find(section);
    if (!s) {
      std::fprintf(stderr, "solstara-music: no section \"%s\" (see --list)\n", section.c_str());
      return 2;
    }
    opt.from_beat = mus_section_start_beat(*s);
    // The range is in beats; the two added bars hold the tails of the section's last notes.
    opt.to_beat = mus_section_end_beat(*s) + 2 * MUS_BEATS_PER_BAR;  // let it ring
  }
  // Only the full mix is brought to kTargetLufs. Doing that to a lone track or a quiet section
  // would raise it far above its level in the mix.
  const bool whole = only.empty() && section.empty();

  const auto t0 = std::chrono::steady_clock::now();
  MusAudio audio = mus_render(score, opt);
  const double t_render = seconds_since(t0);
  const auto t1 = std::chrono::steady_clock::now();
  // Comes before the master, since the compressor's threshold refers to the mix level and the
  // master's gain would shift it. The result is the deepest reduction as a positive number of dB,
  // hence the minus sign in the printout.
  const float comp_db = mus_bus_compress(audio, score.bus);
  MusAudio mix;
  // mus_master works in place, so the copy must be taken after the compressor and before the first
  // limiting.
  if (!ogg.empty()) mix = audio;  // kept in case the limiter must go lower
  float ceiling_db = kCeilingDb;
  MusMasterReport rep = mus_master(audio, kTargetLufs, ceiling_db, whole);
  std::vector<int16_t> pcm = mus_dither16(audio, kDitherSeed);
  const double t_master = seconds_since(t1);
  std::printf("music: %.2f s of audio, rendered in %.2f s, master %.2f s: bus compressor down to -%.1f dB, "
              "gain %+.2f dB, %.2f LUFS, true peak %.2f dBFS, limiter down to -%.1f dB, %.1f %% of the time beyond 1 dB\n",
              static_cast<double>(audio.frames()) / MUS_RATE, t_render, t_master, static_cast<double>(comp_db),
              rep.gain_db, rep.lufs,
              static_cast<double>(rep.true_peak_db), static_cast<double>(rep.limit.max_reduction_db),
              100.0 * rep.limit.share_reduced);

  if (!ogg.empty()) {
    // Makes at most four encodes, attempts 0 to 3, lowering the ceiling after each of the first
    // three whose peaks are too high.
    for (int attempt = 0;; ++attempt) {
      const auto t2 = std::chrono::steady_clock::now();
      // The tags come from the current rep, so the figures in the file match the samples it holds.
      if (!mus_write_ogg(ogg, pcm, 2, MUS_RATE, kOggQuality, kOggSerial, master_tags(rep))) return 1;
      MusAudio decoded;
      if (!mus_read_ogg(ogg, decoded)) return 1;
      // The floor of 1e-9 keeps silence from reaching log10(0); it reads as -180 dB.
      const float tp = 20.0f * std::log10(std::max(mus_true_peak(decoded), 1e-9f));
      std::printf("music: wrote %s, encoded and checked in %.2f s: %.2f LUFS, true peak %.2f dBFS after decoding\n",
                  ogg.c_str(), seconds_since(t2), mus_loudness(decoded), static_cast<double>(tp));
      if (tp <= kMaxTruePeakDb) break;
      if (attempt == 3) {
        std::fprintf(stderr, "solstara-music: the encoded peaks stay above %.1f dBFS\n",
                     static_cast<double>(kMaxTruePeakDb));
        // The file already has its final name by now, so a failed build has to remove it.
        std::remove(ogg.c_str());
        return 1;
      }
      // Lowers the ceiling by the excess plus 0.2 dB of margin. Decoded peaks at -0.7 dBFS are 0.5
      // dB over, so the ceiling goes from -2.6 to -3.3 dBFS.
      ceiling_db -= tp - kMaxTruePeakDb + 0.2f;
      std::printf("music: limiting again at %.2f dBFS\n", static_cast<double>(ceiling_db));
      // Starts over from the unlimited mix: limiting audio that was limited before would stack the
      // two reductions.
      audio = mix;
      rep = mus_master(audio, kTargetLufs, ceiling_db, whole);
      pcm = mus_dither16(audio, kDitherSeed);
    }
  }
  // After the Ogg, so that both hold the same samples.
  if (!wav.empty()) {
    if (!mus_write_wav(wav, pcm, 2, MUS_RATE)) return 1;
    std::printf("music: wrote %s\n", wav.c_str());
  }
  return 0;
}

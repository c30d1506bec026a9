// Frame-exact capture to video (through ffmpeg) and still frames.
#include "runtime/capture.h"

#include "parts/font.h"
#include "parts/parts.h"
#include "platform/platform.h"
#include "runtime/clock.h"
#include "runtime/frame.h"
#include "runtime/timeline.h"
#include "runtime/window.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool parse_number(const char* s, double& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  out = std::strtod(s, &end);
  return end && *end == 0 && std::isfinite(out);
}

bool parse_size(const char* s, int& w, int& h) {
  if (!s) return false;
  int a = 0, b = 0;
  char x = 0, extra = 0;
  if (std::sscanf(s, "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
  if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
  w = a;
  h = b;
  return true;
}


void draw_at(double ms, int vx, int vy, int vw, int vh) { capture_draw_at(ms, vx, vy, vw, vh); }

// One pair for the whole run: every frame is drawn into the first; the
// second takes it filtered down when drawn at twice the size.
GLOffscreen g_target, g_halved;

void read_frame(const CaptureOptions& o, std::vector<uint8_t>& px) {
  if (o.supersample > 1) gl_offscreen_halve(g_target, g_halved);
  gl_read_picture(o.width, o.height, px);
}

// Where a video's time goes, summed over its frames (the log's last lines).
struct StageTimes {
  double draw = 0, filter = 0, read = 0, wait = 0; // the drawing thread
  double turn = 0, smooth = 0, pipe = 0;            // the writer thread
};
using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point& t) {
  Clock::time_point now = Clock::now();
  double ms = std::chrono::duration<double, std::milli>(now - t).count();
  t = now;
  return ms;
}

// The decoded music from sample `first`, `count` samples (stereo 16-bit),
// padded with silence where the music is shorter.
bool decode_music(const char* path, int64_t first, int64_t count, std::vector<int16_t>& out, std::string& error) {
  out.assign(static_cast<size_t>(count) * 2, 0);
  FILE* f = sys_fopen(path, "rb");
  if (!f) {
    error = std::string("cannot open ") + path;
    return false;
  }
  OggVorbis_File vf;
  if (ov_open_callbacks(f, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(f);
    error = std::string(path) + " is not an Ogg Vorbis file";
    return false;
  }
  vorbis_info* vi = ov_info(&vf, -1);
  if (!vi || vi->rate != 44100 || vi->channels != 2) {
    ov_clear(&vf);
    error = std::string(path) + " is not 44100 Hz stereo";
    return false;
  }
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (first < total && ov_pcm_seek(&vf, first) == 0) {
    size_t done = 0, want = out.size() * sizeof(int16_t);
    char* dst = reinterpret_cast<char*>(out.data());
    int section = 0;
    while (done < want) {
      long n = ov_read(&vf, dst + done, static_cast<int>(std::min<size_t>(want - done, 65536)), 0, 2, 1, &section);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  ov_clear(&vf);
  return true;
}

// ffmpeg reading raw frames on a pipe and the music from a WAV file.
struct Encoder {
  SysChild* child = nullptr;
  bool start(const std::string& ffmpeg, const CaptureOptions& o, const std::string& wav, std::string& error) {
    std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::string rate = std::to_string(o.fps);
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "rawvideo",
                                     "-pix_fmt", "rgba", "-s", size, "-framerate", rate, "-i", "pipe:0",
                                     "-i", wav, "-map", "0:v", "-map", "1:a"};
    // A .nut file keeps every pixel as drawn (FFV1, RGB): for measuring the pictures.
    bool lossless = o.out.size() > 4 && o.out.compare(o.out.size() - 4, 4, ".nut") == 0;
    if (lossless)
      args.insert(args.end(), {"-c:v", "ffv1", "-pix_fmt", "bgr0", "-c:a", "pcm_s16le", "-shortest", o.out});
    else
      // superfast: a third less of the encoder's time than veryfast, at the
      // same quality (crf 18) and a larger file; on two cores the encoder
      // shares them with the drawing.
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a",
                               "aac", "-b:a", "192k", "-shortest", "-movflags", "+faststart", o.out});
    child = sys_child_start(ffmpeg, args, error);
    return child != nullptr;
  }
  bool write(const uint8_t* px, size_t bytes) { return sys_child_write(child, px, bytes); }
  int finish() {
    int rc = sys_child_finish(child);
    child = nullptr;
    return rc;
  }
};

// The frames as GL reads them (bottom row first) go to a thread of its own,
// which turns them upright and opaque and writes them to ffmpeg, while the
// next frame is drawn: the pipe's waits (ffmpeg encoding) and the copies no
// longer hold up the drawing. Two buffers: one being read into, one being
// written.
class FrameWriter {
public:
  FrameWriter(Encoder& enc, int w, int h, bool edges, StageTimes& times)
      : enc_(enc), w_(w), h_(h), edges_(edges), times_(times) {
    for (auto& b : raw_) b.resize(static_cast<size_t>(w) * h * 4);
    upright_.resize(static_cast<size_t>(w) * h * 4);
    if (edges) smoothed_.resize(upright_.size());
    thread_ = std::thread([this] { loop(); });
  }
  ~FrameWriter() { finish(); }
  // A free buffer to read the next frame into; waits while both are taken.
  uint8_t* take() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return queued_ < 2 || failed_; });
    return raw_[(next_ + queued_) % 2].data();
  }
  // The buffer from take() holds a frame; false once a write has failed.
  bool give() {
    std::lock_guard lock(m_);
    if (failed_) return false;
    queued_++;
    cv_.notify_all();
    return true;
  }
  // Waits for every frame given to be written; false when one was not.
  bool finish() {
    {
      std::unique_lock lock(m_);
      if (!thread_.joinable()) return !failed_;
      stop_ = true;
      cv_.notify_all();
    }
    thread_.join();
    return !failed_;
  }

private:
  void loop() {
    const size_t row = static_cast<size_t>(w_) * 4;
    for (;;) {
      const uint8_t* raw;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return queued_ > 0 || stop_; });
        if (queued_ == 0) return;
        raw = raw_[next_].data();
      }
      Clock::time_point t = Clock::now();
      // GL's rows run bottom up, a picture's top down; opaque, as the screen
      // shows it (the alpha is what blending left there).
      for (int y = 0; y < h_; y++) {
        uint8_t* out = &upright_[y * row];
        std::memcpy(out, raw + (h_ - 1 - y) * row, row);
        for (size_t i = 3; i < row; i += 4) out[i] = 255;
      }
      double turn = ms_since(t);
      {
        // The raw buffer is free again before the filter and the pipe's wait.
        std::lock_guard lock(m_);
        next_ = (next_ + 1) % 2;
        queued_--;
        cv_.notify_all();
      }
      const std::vector<uint8_t>* frame = &upright_;
      if (edges_) {
        capture_smooth_edges(upright_.data(), smoothed_.data(), w_, h_);
        frame = &smoothed_;
      }
      double smooth = ms_since(t);
      bool ok = enc_.write(frame->data(), frame->size());
      double pipe = ms_since(t);
      std::lock_guard lock(m_);
      times_.turn += turn;
      times_.smooth += smooth;
      times_.pipe += pipe;
      if (!ok) {
        failed_ = true;
        queued_ = 0;
        cv_.notify_all();
        return;
      }
    }
  }

  Encoder& enc_;
  int w_, h_;
  bool edges_;
  StageTimes& times_;
  std::vector<uint8_t> raw_[2], upright_, smoothed_;
  std::mutex m_;
  std::condition_variable cv_;
  int next_ = 0, queued_ = 0;
  bool stop_ = false, failed_ = false;
  std::thread thread_;
};

std::string clock_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  int s = static_cast<int>(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// Plays from the start of the timeline entry that holds sync time `sync`
// (`ms` of music) up to just before it at a fixed step, so particles are where a viewer would see them;
// at most the last 10 s, which is longer than any particle lives.
void preroll(double sync, double ms, int vx, int vy, int vw, int vh) {
  const int step_fps = 60;
  int32_t index = timeline_lookup(static_cast<int32_t>(std::trunc(sync)));
  double begin_ms = index >= 0 ? clock_sync_to_ms(timeline[index].start) : 0.0;
  begin_ms = std::max(begin_ms, ms - 10000.0);
  if (begin_ms < ms)
    sys_log("[capture] replaying " + std::to_string(static_cast<int64_t>(ms - begin_ms)) + " ms of the entry before " +
            std::to_string(static_cast<int64_t>(ms)) + " ms");
  for (int64_t k = capture_frame_at_or_after(begin_ms, step_fps); capture_frame_ms(k, step_fps) < ms; k++) {
    draw_at(capture_frame_ms(k, step_fps), vx, vy, vw, vh);
    // One frame at a time, as a swap would: a software driver otherwise
    // queues every frame's work and memory until the end.
    glFinish();
    if (runtime_stop_signal) return;
  }
}

int run_video(const CaptureOptions& o, int32_t run_ms, int vx, int vy, int vw, int vh) {
  double from_ms = clock_sync_to_ms(o.from_sync);
  double to_ms = o.to_sync >= 0 ? clock_sync_to_ms(o.to_sync) : run_ms;
  int64_t k0 = capture_frame_at_or_after(from_ms, o.fps);
  int64_t k1 = capture_frame_at_or_after(to_ms, o.fps); // exclusive
  if (k1 <= k0) {
    std::fprintf(stderr, "capture: the range holds no frame\n");
    return 2;
  }
  std::string ffmpeg = sys_find_program("ffmpeg");
  if (ffmpeg.empty()) {
    std::fprintf(stderr, "capture: %s is not on the PATH; the video needs it: install ffmpeg, or put the folder "
                         "that holds it on the PATH, and capture again\n",
                 (std::string("ffmpeg") + SYS_PROGRAM_SUFFIX).c_str());
    return 1;
  }
  int64_t s0 = capture_sample_of_frame(k0, o.fps), s1 = capture_sample_of_frame(k1, o.fps);
  std::vector<int16_t> audio;
  std::string error;
  if (!decode_music("data/music.ogg", s0, s1 - s0, audio, error)) {
    sys_log("[capture] music: " + error + "; the video gets silence");
    audio.assign(static_cast<size_t>(s1 - s0) * 2, 0);
  }
  std::string wav = sys_temp_file("solstara-capture");
  if (wav.empty() || !sound_write_wav(wav, audio, 2, 44100, error)) {
    std::fprintf(stderr, "capture: cannot write the sound to a temporary file\n");
    if (!wav.empty()) sys_remove_file(wav);
    return 1;
  }
  audio.clear();
  audio.shrink_to_fit();

  Encoder enc;
  std::string start_error;
  if (!enc.start(ffmpeg, o, wav, start_error)) {
    sys_remove_file(wav);
    std::fprintf(stderr, "capture: cannot start ffmpeg (%s): %s\n", ffmpeg.c_str(), start_error.c_str());
    return 1;
  }
  bool tty = sys_stderr_is_terminal();
  StageTimes times;
  FrameWriter writer(enc, o.width, o.height, o.edges, times);
  auto t0 = std::chrono::steady_clock::now();
  auto last_report = t0;
  int64_t total = k1 - k0, done = 0;
  bool failed = false;
  // The first frame as the whole demo would show it: its particles flying.
  preroll(clock_ms_to_sync(capture_frame_ms(k0, o.fps)), capture_frame_ms(k0, o.fps), vx, vy, vw, vh);
  t0 = std::chrono::steady_clock::now();
  for (int64_t k = k0; k < k1 && !runtime_stop_signal; k++) {
    Clock::time_point t = Clock::now();
    draw_at(capture_frame_ms(k, o.fps), vx, vy, vw, vh);
    glFinish();
    times.draw += ms_since(t);
    if (o.supersample > 1) {
      gl_offscreen_halve(g_target, g_halved);
      glFinish();
      times.filter += ms_since(t);
    }
    uint8_t* raw = writer.take();
    times.wait += ms_since(t);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, o.width, o.height, GL_RGBA, GL_UNSIGNED_BYTE, raw);
    times.read += ms_since(t);
    if (!writer.give()) {
      failed = true;
      break;
    }
    SDL_PumpEvents();
    done++;
    auto now = std::chrono::steady_clock::now();
    double elapsed = std::chrono::duration<double>(now - t0).count();
    if (std::chrono::duration<double>(now - last_report).count() >= (tty ? 0.5 : 10.0) || done == total) {
      last_report = now;
      double fps = done / std::max(elapsed, 1e-6);
      std::fprintf(stderr, "%sframe %lld/%lld  %.1f fps  %.2fx real time  left %s%s", tty ? "\r" : "",
                   static_cast<long long>(done), static_cast<long long>(total), fps, fps / o.fps,
                   clock_text((total - done) / std::max(fps, 1e-6)).c_str(), tty ? "   " : "\n");
    }
  }
  if (tty) std::fputc('\n', stderr);
  if (!writer.finish()) failed = true;
  int rc = enc.finish();
  if (done > 0) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "[capture] ms a frame: draw %.1f, filter down %.1f, read back %.1f, wait for a buffer %.1f; "
                  "writer thread: turn %.1f, edge filter %.1f, pipe to ffmpeg %.1f",
                  times.draw / done, times.filter / done, times.read / done, times.wait / done, times.turn / done,
                  times.smooth / done, times.pipe / done);
    sys_log(line);
  }
  sys_remove_file(wav);
  if (int sig = runtime_stop_signal) {
    // Stopped before its first frame, ffmpeg has nothing to keep.
    if (done == 0) {
      std::remove(o.out.c_str());
      runtime_stop_if_signalled("while replaying the entry before the first frame");
    }
    sys_log("[run] stopped by signal " + std::to_string(sig));
    if (rc == 0) {
      std::fprintf(stderr, "solstara: %s while capturing; %lld frames (%.1f s) kept in %s, a playable video\n",
                   runtime_stopped_by(sig).c_str(), static_cast<long long>(done), done / static_cast<double>(o.fps),
                   o.out.c_str());
      return 128 + sig;
    }
  }
  if (failed || rc != 0) {
    std::fprintf(stderr, "capture: ffmpeg failed (exit %d)\n", rc);
    return 1;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sys_log("[capture] " + std::to_string(done) + " frames in " + std::to_string(secs) + " s to " + o.out);
  std::fprintf(stderr, "capture: wrote %s (%lld frames)\n", o.out.c_str(), static_cast<long long>(done));
  return 0;
}

int run_shot(const CaptureOptions& o, int vx, int vy, int vw, int vh) {
  double shot_ms = clock_sync_to_ms(o.shot_sync);
  preroll(o.shot_sync, shot_ms, vx, vy, vw, vh);
  runtime_stop_if_signalled("while replaying the entry before the still frame"); // no picture half prepared
  draw_at(shot_ms, vx, vy, vw, vh);
  std::vector<uint8_t> px;
  read_frame(o, px);
  if (!picture_write_png(o.out, o.width, o.height, px)) {
    std::fprintf(stderr, "shot: cannot write %s\n", o.out.c_str());
    return 1;
  }
  sys_log("[capture] shot at " + std::to_string(o.shot_sync) + " to " + o.out);
  return 0;
}

} // namespace

namespace {
// A path a person gave, taken against the current directory, and whether a
// file can be written there (the folder exists and takes files).
bool output_path(std::string& path, const char* what, std::string& error) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec || path.empty()) return error = std::string(what) + ": no usable path \"" + path + "\"", false;
  fs::path dir = p.parent_path();
  if (fs::is_directory(p, ec)) return error = std::string(what) + ": " + p.string() + " is a folder", false;
  if (!fs::is_directory(dir, ec)) return error = std::string(what) + ": no folder " + dir.string(), false;
  if (!sys_can_write(dir.string()) || (fs::exists(p, ec) && !sys_can_write(p.string())))
    return error = std::string(what) + ": cannot write to " + p.string(), false;
  path = p.string();
  return true;
}
} // namespace

bool capture_parse_args(int argc, char** argv, CaptureOptions& o, std::string& error, int32_t run_ms) {
  bool size_given = false, fps_given = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    double v = 0;
    if (a == "--capture") {
      const char* f = value("a file name");
      if (!f) return false;
      o.mode = CaptureOptions::Video;
      o.out = f;
    } else if (a == "--shot") {
      const char* s = value("a sync time");
      if (!s) return false;
      if (!parse_number(s, o.shot_sync) || o.shot_sync < 0) return error = "--shot needs a sync time >= 0", false;
      o.mode = CaptureOptions::Shot;
    } else if (a == "--bench") {
      const char* f = value("a file name");
      if (!f) return false;
      o.mode = CaptureOptions::Bench;
      o.out = f;
    } else if (a == "--out") {
      const char* f = value("a file name");
      if (!f) return false;
      o.out = f;
    } else if (a == "--from" || a == "--to") {
      const char* s = value("a sync time");
      if (!s) return false;
      if (!parse_number(s, v) || v < 0) return error = a + " needs a sync time >= 0", false;
      (a == "--from" ? o.from_sync : o.to_sync) = v;
    } else if (a == "--fps") {
      const char* s = value("a frame rate");
      if (!s) return false;
      if (!parse_number(s, v) || v < 1 || v > 240 || v != std::floor(v)) return error = "--fps needs a whole number from 1 to 240", false;
      o.fps = static_cast<int>(v);
      fps_given = true;
    } else if (a == "--size") {
      const char* s = value("WxH");
      if (!s) return false;
      if (!parse_size(s, o.width, o.height)) return error = "--size needs WxH, each from 16 to 8192", false;
      size_given = true;
    } else if (a == "--edges") {
      o.edges = true;
    } else if (a == "--supersample") {
      const char* s = value("1 or 2");
      if (!s) return false;
      if (!parse_number(s, v) || (v != 1 && v != 2)) return error = "--supersample needs 1 or 2", false;
      o.supersample = static_cast<int>(v);
    } else if (!(i == 1 && a == "-debug")) {
      return error = "unknown option " + a, false;
    }
  }
  if (o.mode == CaptureOptions::Shot) {
    if (o.out.empty()) return error = "--shot needs --out FILE.png", false;
  }
  if ((o.mode == CaptureOptions::Shot || o.mode == CaptureOptions::Bench) && !size_given) o.width = 1024, o.height = 768;
  if (o.mode == CaptureOptions::Bench && !fps_given) o.fps = 30;
  // The benchmark times frames as the window draws them.
  if (o.mode == CaptureOptions::Bench && o.supersample > 1) return error = "--supersample is for --capture and --shot", false;
  // Smooth edges in videos by default; shots stay as drawn, pixel for pixel
  // what the golden frames hold.
  if (o.edges && o.mode != CaptureOptions::Video) return error = "--edges is for --capture", false;
  if (o.edges && o.supersample == 2) return error = "--edges is for a video drawn as is, not with --supersample 2", false;
  if (o.supersample == 0) o.supersample = o.mode == CaptureOptions::Video && !o.edges ? 2 : 1;
  if (o.mode == CaptureOptions::Video && o.to_sync >= 0 && o.to_sync <= o.from_sync)
    return error = "--to must be after --from", false;
  // The demo draws from 0 to the end of its running time; a frame past it
  // would be black, and a huge time would never be reached.
  const double end = clock_ms_to_sync(run_ms);
  char buf[160];
  auto past_end = [&](const char* what, double v) {
    // The end is not a whole sync time (265 s is 574166.67): rounded, it
    // would name the very value it refuses.
    std::snprintf(buf, sizeof buf, "%s %.10g is past the end of the demo (sync %.2f)", what, v, end);
    error = buf;
    return false;
  };
  if (o.mode == CaptureOptions::Shot && o.shot_sync >= end) return past_end("--shot", o.shot_sync);
  if (o.mode == CaptureOptions::Video && o.from_sync >= end) return past_end("--from", o.from_sync);
  if (o.mode == CaptureOptions::Video && o.to_sync > end) return past_end("--to", o.to_sync);
  if (o.mode != CaptureOptions::None) {
    const char* what = o.mode == CaptureOptions::Shot ? "--out" : o.mode == CaptureOptions::Video ? "--capture" : "--bench";
    if (!output_path(o.out, what, error)) return false;
  }
  return true;
}

namespace {
inline int luma_of(const uint8_t* p) { return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8; }
} // namespace

void capture_smooth_edges(const uint8_t* in, uint8_t* out, int w, int h) {
  const size_t n = static_cast<size_t>(w) * h;
  std::memcpy(out, in, n * 4);
  if (w < 3 || h < 3) return;
  std::vector<uint8_t> luma(n);
  for (size_t i = 0; i < n; i++) luma[i] = static_cast<uint8_t>(luma_of(in + i * 4));
  // How far a staircase's run is followed each way, in pixels.
  constexpr int SEARCH = 12;
  for (int y = 1; y < h - 1; y++) {
    const uint8_t* up = &luma[static_cast<size_t>(y - 1) * w];
    const uint8_t* row = up + w;
    const uint8_t* down = row + w;
    for (int x = 1; x < w - 1; x++) {
      // Most pixels end here: too flat to be an edge (a step below 1/8 of
      // the brightest, or dark).
      const int m = row[x], nn = up[x], s = down[x], we = row[x - 1], e = row[x + 1];
      const int hi = std::max(std::max(std::max(m, nn), std::max(s, we)), e);
      const int lo = std::min(std::min(std::min(m, nn), std::min(s, we)), e);
      const int range = hi - lo;
      if (range < std::max(12, hi >> 3)) continue;
      const int nw = up[x - 1], ne = up[x + 1], sw = down[x - 1], se = down[x + 1];
      const int across_rows = std::abs(nw + ne - 2 * nn) + 2 * std::abs(we + e - 2 * m) + std::abs(sw + se - 2 * s);
      const int across_cols = std::abs(nw + sw - 2 * we) + 2 * std::abs(nn + s - 2 * m) + std::abs(ne + se - 2 * e);
      // A horizontal edge (brightness changes from row to row) is blended
      // with the pixel above or below, a vertical one left or right.
      const bool horizontal = across_cols >= across_rows;
      const int a = horizontal ? nn : we, b = horizontal ? s : e;
      const bool toward_a = std::abs(a - m) >= std::abs(b - m);
      const int other = toward_a ? a : b;
      const int gradient = std::abs(other - m);
      // Along the edge, both ways, to where the step between this row (or
      // column) and the other ends: there the two pixels' sum differs from
      // m + other by at least half the step.
      const ptrdiff_t along = horizontal ? 1 : w;
      const ptrdiff_t across = horizontal ? (toward_a ? -w : w) : (toward_a ? -1 : 1);
      const int limit1 = std::min(SEARCH, horizontal ? x : y), limit2 = std::min(SEARCH, horizontal ? w - 1 - x : h - 1 - y);
      const uint8_t* c = row + x;
      const int pair = m + other;
      auto edge_at = [&](int k) { return c[k * along] + c[k * along + across] - pair; };
      int d1 = 1, d2 = 1;
      int end1 = edge_at(-1), end2 = edge_at(1);
      while (d1 < limit1 && 2 * std::abs(end1) < gradient) end1 = edge_at(-++d1);
      while (d2 < limit2 && 2 * std::abs(end2) < gradient) end2 = edge_at(++d2);
      const int end = d1 < d2 ? end1 : end2;
      const int dist = std::min(d1, d2);
      float offset = 0;
      // Only where this pixel is on the far side of the step from the end
      // that closes the run: the half of the staircase that needs it.
      if ((end < 0) != (2 * m < pair)) offset = 0.5f - static_cast<float>(dist) / static_cast<float>(d1 + d2);
      // Lone details (a pixel unlike all four neighbours) blend a little too.
      const float average = (2.0f * (nn + s + we + e) + (nw + ne + sw + se)) / 12.0f;
      float sub = std::min(std::abs(average - m) / range, 1.0f);
      sub = (-2.0f * sub + 3.0f) * sub * sub;
      offset = std::max(offset, sub * sub * 0.375f);
      if (offset <= 0) continue;
      const size_t i = static_cast<size_t>(y) * w + x;
      const uint8_t* p = in + i * 4;
      const uint8_t* q = in + (i + across) * 4;
      uint8_t* o = out + i * 4;
      for (int k = 0; k < 3; k++) o[k] = static_cast<uint8_t>(p[k] + (q[k] - p[k]) * offset + 0.5f);
    }
  }
}

double capture_frame_ms(int64_t k, int fps) { return static_cast<double>(k) * 1000.0 / fps; }

int64_t capture_sample_of_frame(int64_t k, int fps) { return k * 44100 / fps; }

int64_t capture_frame_at_or_after(double ms, int fps) {
  int64_t k = static_cast<int64_t>(std::ceil(ms * fps / 1000.0 - 1e-9));
  return std::max<int64_t>(k, 0);
}

bool capture_framebuffer(int w, int h, int supersample) {
  if (supersample > 1 && !gl_offscreen_create(g_halved, w, h)) return false;
  return gl_offscreen_create(g_target, w * supersample, h * supersample);
}

void capture_draw_at(double ms, int vx, int vy, int vw, int vh) {
  font_trace_frame(ms);
  glViewport(vx, vy, vw, vh);
  runtime_draw_frame(clock_at_ms(ms));
}

int capture_run(const CaptureOptions& o, int32_t run_ms) {
  const int ss = o.supersample > 1 ? o.supersample : 1;
  if (!capture_framebuffer(o.width, o.height, ss)) {
    std::fprintf(stderr, "capture: no offscreen framebuffer of %dx%d on this GL\n", o.width * ss, o.height * ss);
    return 1;
  }
  int vx, vy, vw, vh;
  gl_aspect_viewport(o.width, o.height, vx, vy, vw, vh);
  // The picture's place at the larger size is exactly twice its place in
  // the result, so its edges and the bars filter down cleanly.
  vx *= ss, vy *= ss, vw *= ss, vh *= ss;
  part_pixel_scale = static_cast<float>(ss);
  if (o.edges) sys_log("[capture] drawn as is, its edges smoothed by the edge filter");
  if (ss > 1)
    sys_log("[capture] drawn at " + std::to_string(o.width * ss) + "x" + std::to_string(o.height * ss) +
            ", filtered down to " + std::to_string(o.width) + "x" + std::to_string(o.height));
  return o.mode == CaptureOptions::Shot ? run_shot(o, vx, vy, vw, vh) : run_video(o, run_ms, vx, vy, vw, vh);
}

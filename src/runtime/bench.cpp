// The benchmark mode: plays every timeline entry at a fixed step into an
// offscreen framebuffer, times each frame until glFinish returns and measures
// the fill floor the same frame needs on this GL.
#include "runtime/capture.h"

#include "platform/platform.h"
#include "runtime/clock.h"
#include "runtime/frame.h"
#include "runtime/timeline.h"
#include "scene/scene.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Times in two stages that share one unit: calibrate first prices a full-screen quad and a clear,
// then bench_run draws the timeline's frames and turns the samples each one passed into a floor of
// clear time plus that many quads. Both stages read the same steady clock and bracket their work
// with glFinish, so measured and floor times compare directly. Each entry's times are reduced by
// percentile to a row in a JSON file and a line on stderr. Calibration needs the offscreen
// framebuffer in place, so bench_run creates that first.
double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Nearest rank, no interpolation: 7 values at p 0.5 give ceil(3.5) - 1 = 3, the fourth smallest,
// and p 1.0 gives the largest. v is a copy, so sorting leaves the caller's frame order alone.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(std::ceil(p * v.size())) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Milliseconds for one full-screen textured, blended quad, and for a clear.
void calibrate(int w, int h, double& quad_ms, double& clear_ms) {
  std::vector<uint8_t> texels(256 * 256 * 4);
  // A repeatable scatter of bytes, alpha included: i = 1 gives 158, i = 2 gives 60.
  for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glViewport(0, 0, w, h);
  runtime_reset_gl_state();
  // Set after the reset, so the reset cannot undo the blending being priced.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 0.5f);
  // The median of several batches: one batch swings by a quarter with
  // whatever else the machine does.
  const int n = 20, batches = 7;
  std::vector<double> per_quad;
  for (int b = 0; b < batches; b++) {
    // Drains earlier work, which would otherwise be billed to this batch; the glFinish after the
    // quads makes the time cover drawing, not just submission.
    glFinish();
    double t0 = now_ms();
    for (int i = 0; i < n; i++) {
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0), glVertex2f(-1, -1);
      glTexCoord2f(1, 0), glVertex2f(1, -1);
      glTexCoord2f(1, 1), glVertex2f(1, 1);
      glTexCoord2f(0, 1), glVertex2f(-1, 1);
      glEnd();
    }
    glFinish();
    per_quad.push_back((now_ms() - t0) / n);
  }
  quad_ms = percentile(per_quad, 0.5);
  glDisable(GL_BLEND);
  glDeleteTextures(1, &tex);
  double t0 = now_ms();
  for (int i = 0; i < n; i++) vtl_clear();
  glFinish();
  clear_ms = (now_ms() - t0) / n;
}

} // namespace

int bench_run(const CaptureOptions& o, int32_t run_ms, double load_ms) {
  if (!capture_framebuffer(o.width, o.height)) {
    std::fprintf(stderr, "bench: no offscreen framebuffer on this GL\n");
    return 1;
  }
  double quad_ms = 0, clear_ms = 0;
  calibrate(o.width, o.height, quad_ms, clear_ms);
  GLuint query = 0;
  // Without queries samples stays 0 and every floor is clear_ms alone.
  bool queries = ext::glGenQueries && ext::glBeginQuery;
  if (queries) ext::glGenQueries(1, &query);
  int vx, vy, vw, vh;
  gl_aspect_viewport(o.width, o.height, vx, vy, vw, vh);
  // The whole framebuffer, not the aspect viewport, because calibrate's quad covered all of it.
  double screen = static_cast<double>(o.width) * o.height;

  FILE* out = std::fopen(o.out.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "bench: cannot write %s\n", o.out.c_str());
    return 1;
  }
  std::fprintf(out, "{\n  \"size\": \"%dx%d\",\n  \"step_fps\": %d,\n  \"fullscreen_quad_ms\": %.4f,\n  \"clear_ms\": %.4f,\n"
                    "  \"load_ms\": %.1f,\n  \"entries\": [",
               o.width, o.height, o.fps, quad_ms, clear_ms, load_ms);
  std::fprintf(stderr, "%8s %4s %6s %9s %9s %9s %9s %9s %6s\n", "start", "part", "frames", "median", "p95", "worst",
               "worst at", "floor", "ratio");
  // A negative to_sync means no end was given.
  double end_ms = o.to_sync >= 0 ? clock_sync_to_ms(o.to_sync) : run_ms;
  bool first_entry = true; // entries before --from write nothing, so the comma goes by what was written
  for (int32_t i = 0; i < timeline_count; i++) {
    const TTimeLine& e = timeline[i];
    double a = std::max(clock_sync_to_ms(e.start), clock_sync_to_ms(o.from_sync));
    // Also read for the last entry, so the table must hold one more start after timeline_count
    // entries.
    double b = std::min(clock_sync_to_ms(timeline[i + 1].start), end_ms);
    std::vector<double> times, floors;
    double worst_sync = 0, worst_time = -1;
    // Frames lie on one grid counted from 0 ms, and b is exclusive, so a frame on a boundary
    // belongs to the later entry. At 30 fps, a = 50 ms starts at k = 2, 66.67 ms.
    for (int64_t k = capture_frame_at_or_after(a, o.fps); capture_frame_ms(k, o.fps) < b; k++) {
      if (runtime_stop_signal) {
        // Half a result is no result: the file goes.
        std::fclose(out);
        std::remove(o.out.c_str());
        runtime_stop_if_signalled("while benchmarking");
      }
      if (queries) ext::glBeginQuery(GL_SAMPLES_PASSED, query);
      double t0 = now_ms();
      capture_draw_at(capture_frame_ms(k, o.fps), vx, vy, vw, vh);
      glFinish();
      // Taken before the query is read, so fetching the result is not counted as drawing.
      double t1 = now_ms();
      GLuint samples = 0;
      if (queries) {
        ext::glEndQuery(GL_SAMPLES_PASSED);
        ext::glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
      }
      times.push_back(t1 - t0);
      // Strictly greater, so the earliest of equal worst frames is kept; the -1 start lets the
      // first frame in.
      if (t1 - t0 > worst_time) worst_time = t1 - t0, worst_sync = clock_ms_to_sync(capture_frame_ms(k, o.fps));
      if (t1 - t0 > 1000)
        std::fprintf(stderr, "bench: frame at %.3f ms of music (sync %.1f) took %.0f ms\n", capture_frame_ms(k, o.fps),
                     clock_ms_to_sync(capture_frame_ms(k, o.fps)), t1 - t0);
      // Overdraw counts again each time. At 1024x768, 1572864 samples are 2 quads; with a 0.5 ms
      // quad and 0.1 ms clear the floor is 1.1 ms.
      floors.push_back(clear_ms + samples / screen * quad_ms);
    }
    // An entry outside the range, or too short to hold a frame, gets no row.
    if (times.empty()) continue;
    double med = percentile(times, 0.5), p95 = percentile(times, 0.95), worst = percentile(times, 1.0);
    // The median of the floors on their own, so it may come from another frame than the median
    // time.
    double floor_ms = percentile(floors, 0.5);
    std::fprintf(out, "%s\n    {\"start\": %d, \"part\": %d, \"frames\": %zu, \"median_ms\": %.3f, \"p95_ms\": %.3f, "
                      "\"worst_ms\": %.3f, \"worst_sync\": %.0f, \"floor_ms\": %.3f, \"ratio\": %.3f}",
                 first_entry ? "" : ",", e.start, e.part, times.size(), med, p95, worst, worst_sync, floor_ms, med / floor_ms);
    first_entry = false;
    std::fprintf(stderr, "%8d %4d %6zu %9.2f %9.2f %9.2f %9.0f %9.2f %6.2f\n", e.start, e.part, times.size(), med, p95,
                 worst, worst_sync, floor_ms, med / floor_ms);
  }
  // Read after the last entry, so the peak includes the drawing as well as the loading.
  double peak_mb = sys_peak_memory_bytes() / (1024.0 * 1024.0);
  std::fprintf(out, "\n  ],\n  \"peak_mb\": %.1f\n}\n", peak_mb);
  std::fclose(out);
  std::fprintf(stderr, "load %.0f ms, peak %.1f MB, full-screen quad %.2f ms, clear %.2f ms\n", load_ms, peak_mb,
               quad_ms, clear_ms);
  return 0;
}

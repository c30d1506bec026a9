// Capture: the demo drawn frame by frame at an exact music clock into an
// offscreen framebuffer, sent to ffmpeg as a video with the music, or saved
// as one still frame.
#pragma once
#include <cstdint>
#include <string>

struct CaptureOptions {
  enum Mode { None, Video, Shot, Bench } mode = None;
  std::string out;
  double from_sync = 0;  // sync-time units
  double to_sync = -1;   // -1: to the end of the running time
  double shot_sync = 0;
  int fps = 60;
  int width = 1920, height = 1080;
  // 2: drawn at twice the size and filtered down (smooth edges), 1: as drawn.
  // 0 until parsed, then 2 for a video and 1 for a shot or the benchmark.
  int supersample = 0;
  // A video drawn as is (supersample 1) with its edges found and smoothed on
  // the finished frame (--edges): smooth edges at the cost of a 1x drawing.
  bool edges = false;
};

// Reads --capture/--shot/--bench and their options; false with a message on
// a malformed command line, an option it does not know (a first argument
// "-debug" excepted), or a time, range, size or frame rate outside what the
// demo can draw in run_ms of running time. Output paths are made absolute
// against the current directory and checked to be writable.
bool capture_parse_args(int argc, char** argv, CaptureOptions& options, std::string& error, int32_t run_ms = 265000);

// Frame k is drawn at k * 1000 / fps milliseconds of music.
double capture_frame_ms(int64_t k, int fps);
// The first sample of frame k: floor(k * 44100 / fps).
int64_t capture_sample_of_frame(int64_t k, int fps);
// The first frame at or after a time in ms.
int64_t capture_frame_at_or_after(double ms, int fps);

// An offscreen framebuffer of w x h times supersample (1 or 2), bound;
// false when GL has none.
bool capture_framebuffer(int w, int h, int supersample = 1);
// Draws the demo at an exact time of music (ms) into the bound framebuffer,
// the picture inside the given viewport.
void capture_draw_at(double ms, int vx, int vy, int vw, int vh);

// The edge filter of --edges on a w x h RGBA picture (rows in either order):
// where the brightness steps across a pixel and its neighbours, the pixel is
// blended with the one across the step, by how far along the run of the
// staircase it lies; pixels away from edges, and the outermost ones, are
// copied as they are. `out` must not overlap `in`.
void capture_smooth_edges(const uint8_t* in, uint8_t* out, int w, int h);

// Runs the capture after the start sequence has loaded everything; returns
// the program's exit code.
int capture_run(const CaptureOptions& options, int32_t run_ms);
// The benchmark: every timeline entry played at a fixed step, frame times and
// their fill floor written as JSON to options.out.
int bench_run(const CaptureOptions& options, int32_t run_ms, double load_ms);

// The sound layer over SDL2 audio and the formats' Ogg Vorbis reader.
//
// Three kinds of thread meet here:
// - the device thread (SDL's callback, or the silent device's own thread)
//   only mixes what is already decoded in each stream's ring, under the
//   layer mutex, and never allocates, decodes or touches a file; outputs
//   without a clock of their own (the silent device, SDL's dummy driver)
//   take sound at the pace of the layer's clock (monotonic, or one a test
//   hands in), and what they took is what has been heard;
// - the worker thread decodes ahead into the rings and calls the
//   end-of-stream callbacks, with no layer lock held while it does either;
// - callers (the main thread, and end-of-stream callbacks on the worker).
// Without threads (a build that has none, or snd_set_threadless) the worker's
// and the silent device's work is done by snd_pump from the frame loop, and
// the device callback decodes what it is about to mix when the ring runs
// short: the same decode and mix steps, called from elsewhere.
// Lock order: a stream's decode mutex before the layer mutex. Streams are
// shared_ptrs so that a stream freed while the worker decodes it lives until
// the worker lets go; the device thread only ever sees the slot table under
// the layer mutex and never holds a reference of its own.
#include "platform/sound.h"

#include "formats/ogg_reader.h"
#include "platform/platform.h"

#include <SDL.h>
#ifdef __linux__
#include <pthread.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int MAX_STREAMS = 16;
constexpr int MAX_SYNCS = 4;
constexpr uint32_t RING_FRAMES = 32768;   // about 0.74 s decoded ahead
constexpr uint32_t DECODE_FRAMES = 4096;  // one decode step
constexpr uint32_t DEVICE_FRAMES = 1024;  // SDL buffer asked for: 23 ms
constexpr uint32_t MIX_FRAMES = 4096;     // the mixer works in bites of this
constexpr auto WORKER_TICK = std::chrono::milliseconds(5);
constexpr auto SILENT_TICK = std::chrono::milliseconds(2);
constexpr double FRAMES_PER_NS = SND_RATE / 1e9;
// A queued output's first bite after a start, seek or a dry queue goes this
// far after what is heard, so that it is in the output's hands before its
// time comes (frames).
constexpr int64_t QUEUE_MARGIN = SND_RATE / 20;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAS_THREADS = false; // the page: std::thread cannot start
#else
constexpr bool HAS_THREADS = true;
#endif

int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<SndClockProc> g_clock{monotonic_ns};

int64_t now_ns() { return g_clock.load()(); }

// Whole frames in a span of the clock, in integers: a double product drifts a
// frame off at round spans (10 ms is 440.99999 frames).
int64_t frames_in(int64_t ns) {
  constexpr int64_t NS = 1000000000;
  return ns / NS * SND_RATE + ns % NS * SND_RATE / NS;
}

// sys_log shares one buffer between callers; the layer logs from its own
// threads too, so it goes straight to the locked debug log.
void snd_log(const std::string& text) { SYS_DbgLog((text + "\n").c_str()); }

// Names the layer's threads, so that a debugger, a profiler or a test can
// tell them from SDL's.
void name_this_thread(const char* name) {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

struct Sync {
  SndHandle handle;
  uint32_t type;
  SndSyncProc proc;
  void* user;
};

struct Stream {
  SndHandle handle = 0;
  std::string name; // for log lines
  OggReader ogg;
  bool silence = false; // no source: the decoder yields zeros
  std::mutex decode; // guards ogg (and with it the decode position)

  // Everything below is guarded by the layer mutex.
  std::vector<int16_t> ring; // RING_FRAMES stereo frames, allocated at creation
  uint32_t ring_read = 0, ring_fill = 0;
  int64_t total = 0;    // length in frames (exact once the decoder hits the end)
  int64_t decoded = 0;  // next frame to decode: consumed + ring_fill
  int64_t consumed = 0; // next frame the mixer takes
  bool eof = false;     // the decoder reached the end
  bool playing = false;
  bool ended = false;    // played to its end and stopped
  bool sync_due = false; // ended, callbacks not called yet
  bool freed = false;
  Sync syncs[MAX_SYNCS] = {};
  int nsyncs = 0;

  // Heard position. The mixer records each bite it takes (anchor). On a paced
  // output that bite is what was due by then, and the clock adds what fell
  // due since. On a device, readers run a clock on the layer's time from
  // (clock_pos, clock_ns), kept inside the window the device allows: never
  // past what it was given, never further behind than it can still hold.
  // reported keeps it from running backwards.
  bool anchored = false; // a bite has been taken since play or seek
  int64_t start_ns = 0;  // when play or seek happened
  uint32_t lead = 0;     // frames of the next bites that fall before start_ns
  int64_t anchor_pos = 0;
  uint32_t anchor_count = 0;
  int64_t anchor_ns = 0;
  double clock_pos = 0;
  int64_t clock_ns = 0;
  int64_t reported = 0;

  // On a queued output: where the stream's last bites went on the output's
  // timeline (oldest first, a ring), which is what its heard position is
  // read from; and where its last frame plays.
  struct Bite {
    int64_t at, pos;
    uint32_t n;
  };
  static constexpr int BITES = 160; // more than SND_QUEUE_MAX_LEAD holds
  Bite bites[BITES];
  int bite_first = 0, bite_count = 0;
  int64_t queued_end = 0;
};

// Counts the frames a clockless output owes at time t by the layer's clock.
struct RealTimePacer {
  bool running = false;
  int64_t base_ns = 0;
  int64_t done = 0;

  void start(int64_t t) {
    running = true;
    base_ns = t;
    done = 0;
  }
  void stop() { running = false; }
  // Frames to take now; resets itself when started or when far behind (the
  // process was stopped), rather than rush through what nobody heard.
  int64_t due(int64_t t) {
    if (!running) start(t);
    int64_t d = frames_in(t - base_ns) - done;
    if (d > static_cast<int64_t>(RING_FRAMES)) {
      start(t);
      d = 0;
    }
    return d > 0 ? d : 0;
  }
};

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// The page's output: each bite an audio buffer started at its frame on the
// audio context's timeline, so the browser's audio thread plays on through
// slow frames. Heard is the context's time (it stands while the browser keeps
// the context suspended, before a click). Frames are the context's at 44100 Hz.
EM_JS(int, web_audio_open, (), {
  try {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    var ctx = new AC({sampleRate: 44100});
    var a = Module.solstaraAudio = {ctx: ctx, sources: [], resume: function() {
      if (ctx.state === "suspended") ctx.resume().catch(function() {});
    }};
    // Browsers start sound only after a gesture: the click that started the
    // program has been seen; any later one resumes too.
    ["click", "keydown", "touchend"].forEach(function(e) { document.addEventListener(e, a.resume, true); });
    a.resume();
    return 1;
  } catch (e) {
    console.log("[snd] no audio context: " + e);
    return 0;
  }
});
EM_JS(double, web_audio_heard, (), {
  var a = Module.solstaraAudio;
  return a ? Math.floor(a.ctx.currentTime * 44100) : 0;
});
EM_JS(void, web_audio_queue, (const int16_t* p, int n, double at), {
  var a = Module.solstaraAudio;
  if (!a) return;
  var ctx = a.ctx, buf = ctx.createBuffer(2, n, 44100);
  var l = buf.getChannelData(0), r = buf.getChannelData(1), base = p >> 1;
  for (var i = 0; i < n; i++) {
    l[i] = HEAP16[base + 2 * i] / 32768;
    r[i] = HEAP16[base + 2 * i + 1] / 32768;
  }
  var src = ctx.createBufferSource();
  src.buffer = buf;
  src.connect(ctx.destination);
  var item = {src: src, at: at, end: at + n};
  src.onended = function() { var k = a.sources.indexOf(item); if (k >= 0) a.sources.splice(k, 1); };
  a.sources.push(item);
  src.start(at / 44100);
});
EM_JS(void, web_audio_drop, (double from), {
  var a = Module.solstaraAudio;
  if (!a) return;
  a.sources = a.sources.filter(function(item) {
    if (item.end <= from) return true;
    item.src.onended = null;
    try { item.src.stop(Math.max(item.at, from) / 44100); } catch (e) {}
    return false;
  });
});
EM_JS(void, web_audio_close, (), {
  var a = Module.solstaraAudio;
  if (!a) return;
  ["click", "keydown", "touchend"].forEach(function(e) { document.removeEventListener(e, a.resume, true); });
  a.ctx.close().catch(function() {});
  Module.solstaraAudio = null;
});

const SndQueueOutput WEB_AUDIO = {
    nullptr,
    [](void*) { return web_audio_open() != 0; },
    [](void*) { return static_cast<int64_t>(web_audio_heard()); },
    [](void*, const int16_t* frames, uint32_t count, int64_t at) {
      web_audio_queue(frames, static_cast<int>(count), static_cast<double>(at));
    },
    [](void*, int64_t from) { web_audio_drop(static_cast<double>(from)); },
    [](void*) { web_audio_close(); },
};
#endif

struct Layer {
  std::mutex m;               // the layer mutex
  std::mutex device;          // serialises opening, pausing and closing the output
  std::condition_variable cv; // wakes the worker
  bool initialized = false;
  bool closing = false;
  bool output_running = false;
  bool silent = false;
  bool sdl_audio = false; // the layer started SDL's audio subsystem
  SDL_AudioDeviceID dev = 0;
  uint32_t latency_frames = 0; // device buffers queued before the listener
  uint32_t slack_frames = 0;
  std::shared_ptr<Stream> slots[MAX_STREAMS];
  uint32_t generation[MAX_STREAMS] = {};
  uint32_t next_sync = 0;
  std::vector<int32_t> mix; // MIX_FRAMES stereo accumulators
  std::thread worker;
  std::thread::id worker_id;
  bool worker_stop = false;
  std::thread silent_thread;
  bool silent_stop = false;
  // SDL's dummy driver has no clock: it sleeps a truncated millisecond count
  // per buffer, so it runs about 1 % fast when idle and slower under load.
  // There the callback takes what the layer's clock says has played.
  bool clockless = false;
  RealTimePacer pacer; // the silent device's or the clockless callback's
  // The output takes sound at the pace of the layer's clock (the silent
  // device, a clockless driver): what it has taken is what has been heard.
  bool paced = false;
  uint64_t taken = 0; // frames the output has taken since snd_init
  int64_t resumed_ns = 0; // when the output last started: nothing is due from before
  std::vector<int16_t> discard; // what a paced output takes beyond its buffer
  // No threads of the layer's own this session (see snd_pump); wanted is the
  // mode the next snd_init starts in.
  bool threadless = false;
  bool threadless_wanted = !HAS_THREADS;
  bool in_sync_call = false; // snd_pump is calling an end-of-stream callback
  std::vector<int16_t> callback_scratch, pump_scratch; // decode space of each side
  // snd_record_mix: the stream recorded (0: the next one to play from its
  // start), the frames wanted and what was kept.
  uint64_t record_frames = 0;
  std::string record_path;
  SndHandle record_stream = 0;
  bool record_done = false;
  std::vector<int16_t> recorded;
  // The queued output (snd_set_queue_output): wanted for the next snd_init,
  // and this session's. written is the output frame the next bite goes to;
  // bite_at the one mix_locked is mixing; worst_gap the longest span between
  // two pumps seen, in output frames.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  bool queue_wanted_set = true;
  SndQueueOutput queue_wanted = WEB_AUDIO;
#else
  bool queue_wanted_set = false;
  SndQueueOutput queue_wanted{};
#endif
  bool queued = false;
  SndQueueOutput q{};
  int64_t q_written = 0, q_last_heard = -1, q_worst_gap = 0;
  int64_t bite_at = 0;
  std::vector<int16_t> q_buf;

  // The process ending with the layer still running (exit() from a library
  // whose display went away, say): the threads are ended here; left
  // joinable, their destructors would abort the process.
  ~Layer() {
    if (dev) SDL_CloseAudioDevice(dev); // its thread mixes under m
    dev = 0;
    {
      std::lock_guard<std::mutex> lock(m);
      worker_stop = true;
      silent_stop = true;
    }
    cv.notify_all();
    for (std::thread* t : {&worker, &silent_thread}) {
      if (!t->joinable()) continue;
      if (t->get_id() == std::this_thread::get_id()) t->detach(); // exit() from a callback
      else t->join();
    }
  }
};

Layer g;

// The stream behind a handle, or null. Layer mutex held.
Stream* find_locked(SndHandle h) {
  if (h == 0 || !g.initialized) return nullptr;
  uint32_t slot = h & 0xf;
  Stream* s = g.slots[slot].get();
  return s && s->handle == h && !s->freed ? s : nullptr;
}

std::shared_ptr<Stream> find_shared(SndHandle h) {
  std::lock_guard<std::mutex> lock(g.m);
  return find_locked(h) ? g.slots[h & 0xf] : nullptr;
}

// Mixes frames (at most MIX_FRAMES) of every playing stream into out.
// Device thread, layer mutex held: copies only.
void mix_locked(int16_t* out, uint32_t frames, int64_t t) {
  int32_t* acc = g.mix.data();
  std::memset(acc, 0, frames * 2 * sizeof(int32_t));
  uint32_t record_from = 0, record_count = 0;
  for (auto& slot : g.slots) {
    Stream* s = slot.get();
    if (!s || s->freed || !s->playing) continue;
    uint32_t skip = std::min(frames, s->lead);
    s->lead -= skip;
    uint32_t n = std::min(frames - skip, s->ring_fill);
    if (g.record_frames && !g.record_done && n > 0) {
      if (g.record_stream == 0 && s->consumed == 0) g.record_stream = s->handle;
      if (g.record_stream == s->handle) {
        // Kept in stream order; a seek ends the recording where it was.
        if (static_cast<uint64_t>(s->consumed) != g.recorded.size() / 2) {
          g.record_done = true;
        } else {
          record_from = skip;
          record_count = static_cast<uint32_t>(std::min<uint64_t>(n, g.record_frames - g.recorded.size() / 2));
        }
      }
    }
    for (uint32_t i = 0; i < n; i++) {
      uint32_t r = (s->ring_read + i) % RING_FRAMES;
      acc[2 * (skip + i)] += s->ring[2 * r];
      acc[2 * (skip + i) + 1] += s->ring[2 * r + 1];
    }
    if (g.queued && n > 0) {
      if (s->bite_count == Stream::BITES) {
        s->bite_first = (s->bite_first + 1) % Stream::BITES;
        s->bite_count--;
      }
      s->bites[(s->bite_first + s->bite_count++) % Stream::BITES] = {g.bite_at + skip, s->consumed, n};
      s->queued_end = g.bite_at + skip + n;
    }
    if (!s->anchored) {
      // First bite since play or seek: the clock starts where this bite will
      // be heard.
      s->clock_pos = static_cast<double>(s->consumed) - g.latency_frames;
      s->clock_ns = t;
      s->anchored = true;
    }
    s->anchor_pos = s->consumed;
    s->anchor_count = n;
    s->anchor_ns = t;
    s->ring_read = (s->ring_read + n) % RING_FRAMES;
    s->ring_fill -= n;
    s->consumed += n;
    // Queued, the end is heard later: snd_pump sees to it.
    if (!g.queued && s->ring_fill == 0 && s->eof && s->consumed >= s->total) {
      s->playing = false;
      s->ended = true;
      s->sync_due = true;
    }
  }
  for (uint32_t i = 0; i < frames * 2; i++) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
  if (record_count) {
    g.recorded.insert(g.recorded.end(), out + 2 * record_from, out + 2 * (record_from + record_count));
    if (g.recorded.size() / 2 >= g.record_frames) g.record_done = true;
  }
}

void mix_frames_locked(int16_t* out, uint32_t frames, int64_t t) {
  while (frames > 0) {
    uint32_t n = std::min(frames, MIX_FRAMES);
    mix_locked(out, n, t);
    out += n * 2;
    frames -= n;
  }
}

// Takes what the pacer says is due at t: into out as far as it holds
// (silence after), the rest into the discard buffer.
void mix_paced_locked(int16_t* out, uint32_t frames, int64_t t) {
  int64_t due = g.pacer.due(t);
  // A stream played or moved since the last take joins it where it started,
  // not at the take's beginning.
  for (auto& slot : g.slots) {
    Stream* s = slot.get();
    if (s && !s->freed && s->playing && !s->anchored)
      s->lead = static_cast<uint32_t>(std::clamp<int64_t>(due - frames_in(t - s->start_ns), 0, due));
  }
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(due, frames));
  if (out) {
    mix_frames_locked(out, n, t);
    std::memset(out + n * 2, 0, (frames - n) * SND_BYTES_PER_FRAME);
  }
  g.pacer.done += n;
  g.taken += n;
  due -= n;
  while (due > 0) {
    uint32_t k = static_cast<uint32_t>(std::min<int64_t>(due, MIX_FRAMES));
    mix_frames_locked(g.discard.data(), k, t);
    g.pacer.done += k;
    g.taken += k;
    due -= k;
  }
}

bool decode_step(Stream& s, int16_t* scratch);

// Without a worker: decodes into every playing stream's ring until it holds
// at least frames (as far as the stream goes). Layer mutex not held.
void top_up(uint32_t frames, int16_t* scratch) {
  std::shared_ptr<Stream> todo[MAX_STREAMS];
  int ntodo = 0;
  {
    std::lock_guard<std::mutex> lock(g.m);
    for (auto& slot : g.slots)
      if (slot && !slot->freed && !slot->eof && slot->ring_fill < frames) todo[ntodo++] = slot;
  }
  if (ntodo == 0) return;
  for (int i = 0; i < ntodo; i++) {
    std::lock_guard<std::mutex> d(todo[i]->decode);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(g.m);
        if (todo[i]->freed || todo[i]->eof || todo[i]->ring_fill >= frames) break;
      }
      if (!decode_step(*todo[i], scratch)) break;
    }
  }
}

void sdl_callback(void*, Uint8* stream, int len) {
  uint32_t frames = static_cast<uint32_t>(len) / SND_BYTES_PER_FRAME;
  // A clockless output may take more than its buffer at once: a full ring.
  if (g.threadless) top_up(g.clockless ? RING_FRAMES : std::min(frames, RING_FRAMES), g.callback_scratch.data());
  std::lock_guard<std::mutex> lock(g.m);
  if (!g.output_running) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  if (g.clockless) {
    mix_paced_locked(reinterpret_cast<int16_t*>(stream), frames, now_ns());
  } else {
    mix_frames_locked(reinterpret_cast<int16_t*>(stream), frames, now_ns());
    g.taken += frames;
  }
}

// The silent device: takes sound at the pace of the layer's clock and drops
// it, so streams and their positions advance in real time without a card.
void silent_main() {
  name_this_thread("snd-silent");
  std::unique_lock<std::mutex> lock(g.m);
  while (!g.silent_stop) {
    if (!g.output_running)
      g.pacer.stop();
    else
      mix_paced_locked(nullptr, 0, now_ns());
    lock.unlock();
    std::this_thread::sleep_for(SILENT_TICK);
    lock.lock();
  }
}

// Decodes up to DECODE_FRAMES into the stream's ring. Caller holds s.decode
// and not the layer mutex. False when there was nothing to do.
bool decode_step(Stream& s, int16_t* scratch) {
  uint32_t space;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (s.freed || s.eof) return false;
    space = RING_FRAMES - s.ring_fill;
  }
  uint32_t want = std::min(space, DECODE_FRAMES);
  if (want == 0) return false;
  uint32_t got = 0;
  bool eof = false;
  int holes = 0;
  if (s.silence) {
    got = static_cast<uint32_t>(std::min<int64_t>(want, s.total - s.decoded));
    std::memset(scratch, 0, static_cast<size_t>(got) * SND_BYTES_PER_FRAME);
    eof = s.decoded + got >= s.total;
  }
  while (!s.silence && got < want) {
    long r = s.ogg.read(scratch + got * 2, static_cast<int>((want - got) * SND_BYTES_PER_FRAME));
    if (r == OGG_READ_HOLE && ++holes < 16) continue; // a gap in the data: go on after it
    if (r <= 0) {
      if (r < 0) snd_log("[snd] " + s.name + ": decoding error " + std::to_string(r) + ", stream ends here");
      eof = true;
      break;
    }
    got += static_cast<uint32_t>(r) / SND_BYTES_PER_FRAME;
  }
  std::lock_guard<std::mutex> lock(g.m);
  if (s.freed) return false;
  // Only this thread adds to the ring while s.decode is held, so the space
  // is still there.
  uint32_t w = (s.ring_read + s.ring_fill) % RING_FRAMES;
  for (uint32_t i = 0; i < got; i++) {
    s.ring[2 * w] = scratch[2 * i];
    s.ring[2 * w + 1] = scratch[2 * i + 1];
    w = (w + 1) % RING_FRAMES;
  }
  s.ring_fill += got;
  s.decoded += got;
  if (eof) {
    s.eof = true;
    s.total = s.decoded;
    // Reached the end with nothing left to play: the mixer will not see it.
    if (s.playing && s.ring_fill == 0 && !g.queued) {
      s.playing = false;
      s.ended = true;
      s.sync_due = true;
    }
  }
  return true;
}

struct SyncCall {
  SndSyncProc proc;
  SndHandle sync, channel;
  void* user;
};

void worker_main() {
  name_this_thread("snd-worker");
  std::vector<int16_t> scratch(DECODE_FRAMES * 2);
  std::unique_lock<std::mutex> lock(g.m);
  while (!g.worker_stop) {
    std::shared_ptr<Stream> todo[MAX_STREAMS];
    int ntodo = 0;
    SyncCall calls[MAX_STREAMS * MAX_SYNCS];
    int ncalls = 0;
    for (auto& slot : g.slots) {
      Stream* s = slot.get();
      if (!s || s->freed) continue;
      if (!s->eof && RING_FRAMES - s->ring_fill >= DECODE_FRAMES) todo[ntodo++] = slot;
      if (s->sync_due) {
        s->sync_due = false;
        for (int k = 0; k < s->nsyncs; k++)
          if (s->syncs[k].type == SND_SYNC_END)
            calls[ncalls++] = SyncCall{s->syncs[k].proc, s->syncs[k].handle, s->handle, s->syncs[k].user};
      }
    }
    lock.unlock();
    bool busy = false;
    for (int i = 0; i < ntodo; i++) {
      std::lock_guard<std::mutex> d(todo[i]->decode);
      busy |= decode_step(*todo[i], scratch.data());
    }
    for (int i = 0; i < ntodo; i++) todo[i].reset(); // a freed stream may end here, unlocked
    for (int i = 0; i < ncalls; i++) calls[i].proc(calls[i].sync, calls[i].channel, 0, calls[i].user);
    lock.lock();
    if (!busy && ncalls == 0 && !g.worker_stop) g.cv.wait_for(lock, WORKER_TICK);
  }
}

// Opens the output device. Device mutex held.
bool open_output(int32_t device) {
  g.dev = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    g.sdl_audio = true;
    const char* name = nullptr;
    if (device > 0) {
      int n = SDL_GetNumAudioDevices(0);
      if (device > n) {
        snd_log("[snd] no output device " + std::to_string(device) + " (" + std::to_string(std::max(n, 0)) +
                " listed)");
        return false;
      }
      name = SDL_GetAudioDeviceName(device - 1, 0);
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(SND_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = sdl_callback;
    // No changes allowed: SDL converts to what the device needs, and the
    // callback always sees 44100 Hz 16-bit stereo.
    g.dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (g.dev != 0) {
      const char* driver = SDL_GetCurrentAudioDriver();
      bool no_queue = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "disk"));
      {
        // SDL fills one buffer while the one before it plays; drivers that
        // only pretend to play take each buffer as it is filled.
        std::lock_guard<std::mutex> lock(g.m);
        g.latency_frames = no_queue ? 0 : have.samples;
        g.slack_frames = 2u * have.samples;
        g.clockless = driver && !std::strcmp(driver, "dummy");
        g.paced = g.clockless;
        g.pacer.stop();
      }
      snd_log("[snd] output: " + std::string(driver ? driver : "?") + ", " + std::to_string(have.freq) + " Hz, " +
              std::to_string(have.samples) + " frames per buffer");
      return true;
    }
    if (device > 0) {
      snd_log("[snd] cannot open output device " + std::to_string(device) + ": " + SDL_GetError());
      return false;
    }
    snd_log(std::string("[snd] cannot open the default output: ") + SDL_GetError());
  } else {
    if (device > 0) {
      snd_log("[snd] no output device " + std::to_string(device) + ": " + SDL_GetError());
      return false;
    }
    snd_log(std::string("[snd] SDL audio unavailable: ") + SDL_GetError());
  }
  {
    std::lock_guard<std::mutex> lock(g.m);
    g.latency_frames = 0;
    g.slack_frames = 0;
    g.silent_stop = false;
    g.clockless = false;
    g.paced = true;
    g.pacer.stop();
  }
  try {
    if (!g.threadless) g.silent_thread = std::thread(silent_main); // else snd_pump runs it
  } catch (const std::exception& e) {
    snd_log(std::string("[snd] the silent device cannot start either: ") + e.what());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g.m);
    g.silent = true;
  }
  snd_log("[snd] no sound output: playing on the silent device, in real time");
  return true;
}

void close_output() {
  if (g.queued) {
    g.q.drop(g.q.user, g.q.heard(g.q.user));
    if (g.q.close) g.q.close(g.q.user);
    std::lock_guard<std::mutex> lock(g.m);
    g.queued = false;
  }
  if (g.dev) SDL_CloseAudioDevice(g.dev);
  g.dev = 0;
  if (g.silent_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(g.m);
      g.silent_stop = true;
    }
    g.silent_thread.join();
  }
  {
    std::lock_guard<std::mutex> lock(g.m);
    g.silent = false;
  }
  if (g.sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g.sdl_audio = false;
}

// A queued stream's position when the output has played h frames: in the
// bite that plays then; before the first bite queued, its start; after the
// last, its end (the queue ran dry: the silence until the next bite is not
// music heard). Layer mutex held.
int64_t queued_heard(const Stream& s, int64_t h) {
  int64_t p = s.consumed;
  for (int i = s.bite_count - 1; i >= 0; i--) {
    const Stream::Bite& b = s.bites[(s.bite_first + i) % Stream::BITES];
    p = b.pos;
    if (b.at <= h) return p + std::min<int64_t>(h - b.at, b.n);
  }
  return p;
}

// The heard position in frames. Layer mutex held.
int64_t heard_locked(Stream& s, int64_t t) {
  if (s.ended) return s.reported = s.total;
  if (g.queued) {
    if (!s.playing) return s.reported;
    return s.reported = std::clamp<int64_t>(std::max(queued_heard(s, g.q.heard(g.q.user)), s.reported), 0, s.total);
  }
  if (!s.playing || !s.anchored) return s.reported;
  if (g.paced) {
    // Heard is what was taken, and since then what the clock has made due
    // as far as the ring holds it; nothing more while the output stands.
    int64_t p = s.consumed;
    if (g.output_running)
      p += std::min<int64_t>(s.ring_fill, frames_in(std::max<int64_t>(0, t - std::max(s.anchor_ns, g.resumed_ns))));
    p = std::clamp<int64_t>(std::max(p, s.reported), 0, s.total);
    return s.reported = p;
  }
  double est = s.clock_pos + (t - s.clock_ns) * FRAMES_PER_NS;
  double since = std::max(0.0, (t - s.anchor_ns) * FRAMES_PER_NS);
  double hi = static_cast<double>(s.anchor_pos) + std::min<double>(s.anchor_count, since) - g.latency_frames;
  double lo = static_cast<double>(s.anchor_pos) - g.latency_frames - g.slack_frames;
  if (est > hi || est < lo) {
    est = est > hi ? hi : lo;
    s.clock_pos = est;
    s.clock_ns = t;
  }
  int64_t p = static_cast<int64_t>(std::floor(est));
  p = std::clamp<int64_t>(p, 0, s.total);
  if (p < s.reported) p = s.reported;
  s.reported = p;
  return p;
}

// snd_record_mix's file, once, at snd_free.
void write_recording() {
  std::vector<int16_t> kept;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (g.record_path.empty()) return;
    kept.swap(g.recorded);
    path = g.record_path;
    g.record_frames = 0;
    g.record_path.clear();
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(kept.data(), sizeof(int16_t), kept.size(), f) == kept.size();
  if (f && std::fclose(f) != 0) ok = false;
  snd_log(ok ? "[snd] mix of " + std::to_string(kept.size() / 2) + " frames written to " + path
             : "[snd] cannot write the mix to " + path);
}

// Gives a new stream its first bite and a slot; 0 when none is free.
SndHandle add_stream(const std::shared_ptr<Stream>& s);

// Moves the stream to frame, flushing the ring. Caller holds s.decode and
// not the layer mutex.
bool seek_stream(Stream& s, int64_t frame) {
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (s.freed || frame < 0 || frame > s.total) return false;
  }
  if (!s.silence && !s.ogg.seek(frame)) return false;
  std::lock_guard<std::mutex> lock(g.m);
  s.ring_read = s.ring_fill = 0;
  s.decoded = s.consumed = frame;
  s.eof = false;
  s.ended = false;
  s.anchored = false;
  s.start_ns = now_ns();
  s.lead = 0;
  s.clock_pos = static_cast<double>(frame);
  s.reported = frame;
  s.bite_first = s.bite_count = 0;
  s.queued_end = 0;
  return true;
}

// The queued output: drops what was queued beyond the heard point and takes
// every stream back to where it is heard, so that the next pump mixes from
// there (after a play, seek, stop or free). Layer mutex not held.
void queue_rewind() {
  std::shared_ptr<Stream> all[MAX_STREAMS];
  int64_t h;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.queued) return;
    h = g.q.heard(g.q.user);
    for (int i = 0; i < MAX_STREAMS; i++) all[i] = g.slots[i];
  }
  g.q.drop(g.q.user, h);
  for (auto& s : all) {
    if (!s) continue;
    std::lock_guard<std::mutex> d(s->decode);
    int64_t p;
    {
      std::lock_guard<std::mutex> lock(g.m);
      if (s->freed || s->ended || !s->playing) continue;
      p = std::clamp<int64_t>(std::max(queued_heard(*s, h), s->reported), 0, s->total);
      s->bite_first = s->bite_count = 0;
      if (p == s->consumed) continue;
    }
    seek_stream(*s, p);
  }
  std::lock_guard<std::mutex> lock(g.m);
  g.q_written = h + QUEUE_MARGIN;
  g.q_last_heard = -1;
}

// The queued output's share of snd_pump: mixes ahead of the heard point by
// the lead, and ends the streams whose last frame has been heard. Layer
// mutex not held.
void queue_fill() {
  int64_t h, lead;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.output_running) return;
    h = g.q.heard(g.q.user);
    bool any = false;
    for (auto& slot : g.slots) {
      Stream* s = slot.get();
      if (!s || s->freed || !s->playing) continue;
      // The end: heard, not just mixed.
      if (s->eof && s->ring_fill == 0 && s->consumed >= s->total && h >= s->queued_end) {
        s->playing = false;
        s->ended = true;
        s->sync_due = true;
        continue;
      }
      any = true;
    }
    if (g.q_last_heard >= 0) g.q_worst_gap = std::max(g.q_worst_gap, h - g.q_last_heard);
    g.q_last_heard = h;
    lead = std::clamp<int64_t>(2 * g.q_worst_gap, SND_QUEUE_MIN_LEAD, SND_QUEUE_MAX_LEAD);
    if (!any || g.q_written >= h + lead) return;
    // Ran dry: the next bite goes after a margin; the silence in between
    // holds the positions (see heard_locked).
    if (g.q_written < h) g.q_written = h + QUEUE_MARGIN;
  }
  // Bite by bite up to the lead, each decoded first.
  for (;;) {
    top_up(MIX_FRAMES, g.pump_scratch.data());
    int64_t at;
    {
      std::lock_guard<std::mutex> lock(g.m);
      at = g.bite_at = g.q_written;
      mix_locked(g.q_buf.data(), MIX_FRAMES, now_ns());
      g.q_written += MIX_FRAMES;
      g.taken += MIX_FRAMES;
    }
    g.q.queue(g.q.user, g.q_buf.data(), MIX_FRAMES, at);
    std::lock_guard<std::mutex> lock(g.m);
    if (g.q_written >= h + lead) return;
  }
}

} // namespace

uint32_t snd_version() { return SND_VERSION; }

bool snd_init(int32_t device, uint32_t freq, uint32_t, void*) {
  std::lock_guard<std::mutex> dl(g.device);
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (g.initialized) {
      snd_log("[snd] already started");
      return false;
    }
  }
  if (freq != SND_RATE) {
    snd_log("[snd] output rate " + std::to_string(freq) + " Hz refused: the layer plays 44100 Hz only");
    return false;
  }
  if (device < 0) {
    snd_log("[snd] no output device " + std::to_string(device));
    return false;
  }
  g.mix.assign(MIX_FRAMES * 2, 0);
  g.discard.assign(MIX_FRAMES * 2, 0);
  g.threadless = g.threadless_wanted;
  g.callback_scratch.assign(DECODE_FRAMES * 2, 0);
  g.pump_scratch.assign(DECODE_FRAMES * 2, 0);
  g.queued = false;
  if (g.threadless && g.queue_wanted_set) {
    if (!g.queue_wanted.open || g.queue_wanted.open(g.queue_wanted.user)) {
      std::lock_guard<std::mutex> lock(g.m);
      g.queued = true;
      g.q = g.queue_wanted;
      g.q_buf.assign(MIX_FRAMES * 2, 0);
      g.q_written = g.q.heard(g.q.user) + QUEUE_MARGIN;
      g.q_last_heard = -1;
      g.q_worst_gap = 0;
      g.silent = false;
      g.paced = false;
      snd_log("[snd] output: queued ahead from the frame loop, 44100 Hz");
    } else {
      snd_log("[snd] the queued output cannot start");
    }
  }
  if (!g.queued && !open_output(device)) {
    close_output();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g.m);
    g.initialized = true;
    g.output_running = true;
    g.taken = 0;
    g.pacer.start(g.resumed_ns = now_ns()); // owed from now, not from the first bite
    g.worker_stop = false;
  }
  try {
    if (!g.threadless) g.worker = std::thread(worker_main);
  } catch (const std::exception& e) {
    snd_log(std::string("[snd] cannot start the decoder thread: ") + e.what());
    {
      std::lock_guard<std::mutex> lock(g.m);
      g.initialized = false;
    }
    close_output();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g.m);
    g.worker_id = g.worker.get_id();
  }
  if (g.dev) SDL_PauseAudioDevice(g.dev, 0);
  return true;
}

bool snd_start() {
  std::lock_guard<std::mutex> dl(g.device);
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.initialized || g.closing) return false;
    if (!g.output_running) g.pacer.start(g.resumed_ns = now_ns());
    if (!g.output_running && g.queued) {
      g.q_written = g.q.heard(g.q.user) + QUEUE_MARGIN;
      g.q_last_heard = -1;
    }
    g.output_running = true;
  }
  if (g.dev) SDL_PauseAudioDevice(g.dev, 0);
  return true;
}

bool snd_stop() {
  std::lock_guard<std::mutex> dl(g.device);
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.initialized || g.closing) return false;
  }
  // Pausing waits for a callback in progress, which takes the layer mutex:
  // so not under it.
  if (g.dev) SDL_PauseAudioDevice(g.dev, 1);
  queue_rewind();
  std::lock_guard<std::mutex> lock(g.m);
  g.output_running = false;
  g.pacer.stop(); // the time the output stands still is not owed
  return true;
}

bool snd_free() {
  std::unique_lock<std::mutex> dl(g.device);
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.initialized || g.closing) return false;
    if ((!g.threadless && std::this_thread::get_id() == g.worker_id) || g.in_sync_call) {
      snd_log("[snd] free refused inside an end-of-stream callback");
      return false;
    }
    g.closing = true;
    g.worker_stop = true;
  }
  g.cv.notify_all();
  // A callback in flight on the worker may stop or start the output: let it.
  dl.unlock();
  if (g.worker.joinable()) g.worker.join();
  dl.lock();
  close_output();
  write_recording();
  std::shared_ptr<Stream> gone[MAX_STREAMS];
  {
    std::lock_guard<std::mutex> lock(g.m);
    for (int i = 0; i < MAX_STREAMS; i++) {
      if (g.slots[i]) g.slots[i]->freed = true;
      gone[i] = std::move(g.slots[i]);
    }
    g.initialized = false;
    g.closing = false;
    g.output_running = false;
  }
  return true;
}

bool snd_running() {
  std::lock_guard<std::mutex> lock(g.m);
  return g.initialized && !g.closing;
}

bool snd_silent() {
  std::lock_guard<std::mutex> lock(g.m);
  return g.initialized && g.silent;
}

SndHandle snd_stream_create_file(bool from_memory, const void* source, uint64_t offset, uint64_t length,
                                 uint32_t flags) {
  if (!snd_running() || !source) return 0;
  auto s = std::make_shared<Stream>();
  bool opened;
  if (from_memory) {
    s->name = "memory stream";
    if (length == 0) {
      snd_log("[snd] memory stream of 0 bytes refused");
      return 0;
    }
    if (flags != 0) {
      snd_log("[snd] " + s->name + ": unknown stream flags " + std::to_string(flags));
      return 0;
    }
    opened = s->ogg.open_memory(static_cast<const uint8_t*>(source) + offset, length);
  } else {
    s->name = static_cast<const char*>(source);
    FILE* file = sys_fopen(s->name, "rb");
    if (!file) {
      snd_log("[snd] cannot open " + s->name);
      return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    if (fseeko(file, 0, SEEK_END) != 0) {
      snd_log("[snd] cannot read " + s->name);
      return 0;
    }
    uint64_t file_size = static_cast<uint64_t>(ftello(file));
    if (offset > file_size || (length && length > file_size - offset)) {
      snd_log("[snd] " + s->name + ": section beyond the end of the file");
      return 0;
    }
    if (flags != 0) {
      snd_log("[snd] " + s->name + ": unknown stream flags " + std::to_string(flags));
      return 0;
    }
    opened = s->ogg.open_file(closer.release(), offset, length ? length : file_size - offset);
  }
  if (!opened) {
    snd_log("[snd] " + s->name + " is not an Ogg Vorbis stream");
    return 0;
  }
  // Positions are bytes of 44100 Hz stereo: every link of the file must be
  // that already. Other files are refused rather than resampled.
  long rate = 0;
  int channels = 0;
  if (!s->ogg.links_are(static_cast<long>(SND_RATE), 2, rate, channels)) {
    snd_log("[snd] " + s->name + " refused: " + (rate >= 0 ? std::to_string(rate) : "?") + " Hz, " +
            (channels >= 0 ? std::to_string(channels) : "?") + " channel(s); only 44100 Hz stereo is played");
    return 0;
  }
  int64_t total = s->ogg.total();
  if (total < 0) {
    snd_log("[snd] " + s->name + ": length unknown (not seekable)");
    return 0;
  }
  s->total = total;
  return add_stream(s);
}

SndHandle snd_stream_create_silence(uint64_t frames) {
  if (!snd_running() || frames == 0 || frames > static_cast<uint64_t>(INT64_MAX)) return 0;
  auto s = std::make_shared<Stream>();
  s->name = "silence";
  s->silence = true;
  s->total = static_cast<int64_t>(frames);
  return add_stream(s);
}

namespace {
SndHandle add_stream(const std::shared_ptr<Stream>& s) {
  s->ring.assign(RING_FRAMES * 2, 0);
  {
    // A first bite here, so that play starts without waiting for the worker.
    std::vector<int16_t> scratch(DECODE_FRAMES * 2);
    std::lock_guard<std::mutex> d(s->decode);
    decode_step(*s, scratch.data());
  }
  std::lock_guard<std::mutex> lock(g.m);
  if (!g.initialized || g.closing) return 0;
  for (uint32_t slot = 0; slot < MAX_STREAMS; slot++) {
    if (g.slots[slot]) continue;
    // Handles carry a generation, so a freed handle never names the stream
    // that takes its slot next.
    g.generation[slot] = (g.generation[slot] + 1) & 0x0fffffff;
    if (g.generation[slot] == 0) g.generation[slot] = 1;
    s->handle = (g.generation[slot] << 4) | slot;
    g.slots[slot] = s;
    g.cv.notify_all();
    return s->handle;
  }
  snd_log("[snd] " + s->name + ": too many streams (" + std::to_string(MAX_STREAMS) + ")");
  return 0;
}
} // namespace

bool snd_stream_free(SndHandle stream) {
  if (!find_shared(stream)) return false;
  queue_rewind(); // what it would still play is dropped with it
  std::shared_ptr<Stream> gone;
  std::lock_guard<std::mutex> lock(g.m);
  if (!find_locked(stream)) return false;
  gone = std::move(g.slots[stream & 0xf]);
  gone->freed = true;
  gone->playing = false;
  gone->sync_due = false;
  // gone is destroyed after the lock is released (declared first): a stream
  // still held by the worker lives on until it lets go.
  return true;
}

bool snd_channel_play(SndHandle stream, bool) {
  std::shared_ptr<Stream> s = find_shared(stream);
  if (!s) return false;
  bool restart;
  {
    std::lock_guard<std::mutex> lock(g.m);
    restart = s->ended;
  }
  if (restart) {
    std::lock_guard<std::mutex> d(s->decode);
    if (!seek_stream(*s, 0)) return false;
  }
  // Queued, it joins the others at the heard point, not behind the queue.
  if (!snd_channel_is_active(stream)) queue_rewind();
  std::lock_guard<std::mutex> lock(g.m);
  if (s->freed) return false;
  if (!s->playing) {
    s->playing = true;
    s->anchored = false;
    s->start_ns = now_ns();
    s->lead = 0;
    s->reported = s->consumed;
    s->clock_pos = static_cast<double>(s->consumed);
  }
  g.cv.notify_all();
  return true;
}

int32_t snd_channel_is_active(SndHandle stream) {
  std::lock_guard<std::mutex> lock(g.m);
  Stream* s = find_locked(stream);
  if (!s || !s->playing) return SND_STOPPED;
  if (!g.output_running) return SND_PAUSED;
  if (s->ring_fill == 0 && !s->eof) return SND_STALLED;
  return SND_PLAYING;
}

uint64_t snd_channel_get_position(SndHandle stream) {
  std::lock_guard<std::mutex> lock(g.m);
  Stream* s = find_locked(stream);
  if (!s) return SND_POSITION_ERROR;
  return static_cast<uint64_t>(heard_locked(*s, now_ns())) * SND_BYTES_PER_FRAME;
}

bool snd_channel_set_position(SndHandle stream, uint64_t byte_position) {
  std::shared_ptr<Stream> s = find_shared(stream);
  if (!s) return false;
  uint64_t frame = byte_position / SND_BYTES_PER_FRAME;
  if (frame > static_cast<uint64_t>(INT64_MAX)) return false;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (s->freed || static_cast<int64_t>(frame) > s->total) return false;
  }
  queue_rewind();
  std::vector<int16_t> scratch(DECODE_FRAMES * 2);
  std::lock_guard<std::mutex> d(s->decode);
  if (!seek_stream(*s, static_cast<int64_t>(frame))) return false;
  // Refill at once, so that playback goes on from the new place without a gap.
  decode_step(*s, scratch.data());
  g.cv.notify_all();
  return true;
}

uint64_t snd_channel_get_buffered(SndHandle stream) {
  std::lock_guard<std::mutex> lock(g.m);
  Stream* s = find_locked(stream);
  return s ? static_cast<uint64_t>(s->ring_fill) * SND_BYTES_PER_FRAME : SND_POSITION_ERROR;
}

uint64_t snd_channel_get_length(SndHandle stream) {
  std::lock_guard<std::mutex> lock(g.m);
  Stream* s = find_locked(stream);
  return s ? static_cast<uint64_t>(s->total) * SND_BYTES_PER_FRAME : SND_POSITION_ERROR;
}

SndHandle snd_channel_set_sync(SndHandle stream, uint32_t type, uint64_t, SndSyncProc proc, void* user) {
  if (type != SND_SYNC_END || !proc) return 0;
  std::lock_guard<std::mutex> lock(g.m);
  Stream* s = find_locked(stream);
  if (!s || s->nsyncs >= MAX_SYNCS) return 0;
  if (++g.next_sync == 0) g.next_sync = 1;
  s->syncs[s->nsyncs++] = Sync{g.next_sync, type, proc, user};
  return g.next_sync;
}

bool snd_probe_file(const char* path, uint64_t& frames, std::string& error) {
  frames = 0;
  FILE* file = path ? sys_fopen(path, "rb") : nullptr;
  if (!file) {
    error = "cannot be opened";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
  if (fseeko(file, 0, SEEK_END) != 0) {
    error = "cannot be read";
    return false;
  }
  uint64_t size = static_cast<uint64_t>(ftello(file));
  OggReader ogg;
  if (!ogg.open_file(closer.release(), 0, size)) {
    error = "not an Ogg Vorbis stream";
    return false;
  }
  long rate = 0;
  int channels = 0;
  if (!ogg.links_are(static_cast<long>(SND_RATE), 2, rate, channels)) {
    error = (rate >= 0 ? std::to_string(rate) : "?") + " Hz, " + (channels >= 0 ? std::to_string(channels) : "?") +
            " channel(s); only 44100 Hz stereo is played";
    return false;
  }
  std::vector<char> buf(DECODE_FRAMES * SND_BYTES_PER_FRAME);
  for (;;) {
    long r = ogg.read(buf.data(), static_cast<int>(buf.size()));
    if (r == OGG_READ_END) return true;
    if (r < 0) {
      char at[32];
      std::snprintf(at, sizeof at, "%.2f", static_cast<double>(frames) / SND_RATE);
      error = std::string(r == OGG_READ_HOLE ? "a gap in the data" : "damaged data") + " at " + at + " s";
      return false;
    }
    frames += static_cast<uint64_t>(r) / SND_BYTES_PER_FRAME;
  }
}

void snd_set_clock(SndClockProc now) {
  std::lock_guard<std::mutex> lock(g.m);
  g_clock = now ? now : monotonic_ns;
  // Times of the old clock mean nothing on the new one.
  if (g.output_running) g.pacer.start(g.resumed_ns = now_ns());
}

uint64_t snd_output_frames() {
  std::lock_guard<std::mutex> lock(g.m);
  return g.taken;
}

bool snd_set_threadless(bool on) {
  std::lock_guard<std::mutex> lock(g.m);
  if (g.initialized || (!on && !HAS_THREADS)) return false;
  g.threadless_wanted = on;
  return true;
}

bool snd_threadless() {
  std::lock_guard<std::mutex> lock(g.m);
  return g.initialized ? g.threadless : g.threadless_wanted;
}

void snd_pump() {
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.initialized || g.closing || !g.threadless || g.in_sync_call) return;
  }
  if (g.queued) queue_fill();
  // Rings full, as the worker keeps them.
  top_up(RING_FRAMES, g.pump_scratch.data());
  SyncCall calls[MAX_STREAMS * MAX_SYNCS];
  int ncalls = 0;
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (g.silent) {
      if (!g.output_running) g.pacer.stop();
      else mix_paced_locked(nullptr, 0, now_ns());
    }
    for (auto& slot : g.slots) {
      Stream* s = slot.get();
      if (!s || s->freed || !s->sync_due) continue;
      s->sync_due = false;
      for (int k = 0; k < s->nsyncs; k++)
        if (s->syncs[k].type == SND_SYNC_END)
          calls[ncalls++] = SyncCall{s->syncs[k].proc, s->syncs[k].handle, s->handle, s->syncs[k].user};
    }
    g.in_sync_call = ncalls > 0;
  }
  for (int i = 0; i < ncalls; i++) calls[i].proc(calls[i].sync, calls[i].channel, 0, calls[i].user);
  std::lock_guard<std::mutex> lock(g.m);
  g.in_sync_call = false;
}

bool snd_set_queue_output(const SndQueueOutput* out) {
  std::lock_guard<std::mutex> lock(g.m);
  if (g.initialized) return false;
  g.queue_wanted_set = out != nullptr;
  g.queue_wanted = out ? *out : SndQueueOutput{};
  return true;
}

uint64_t snd_queue_ahead() {
  std::lock_guard<std::mutex> lock(g.m);
  if (!g.initialized || !g.queued) return 0;
  return static_cast<uint64_t>(std::max<int64_t>(0, g.q_written - g.q.heard(g.q.user)));
}

void snd_record_mix(uint64_t frames, const std::string& path) {
  std::lock_guard<std::mutex> lock(g.m);
  g.record_frames = path.empty() ? 0 : frames;
  g.record_path = frames ? path : std::string();
  g.record_stream = 0;
  g.record_done = false;
  g.recorded.clear();
  g.recorded.reserve(static_cast<size_t>(std::min<uint64_t>(g.record_frames, 60ull * SND_RATE)) * 2);
}

// The sound layer: one output device (SDL2 audio, or a silent device that
// keeps real time where no output can be opened) and Ogg Vorbis streams
// decoded by libvorbisfile. Positions are bytes of 44100 Hz 16-bit stereo.
//
// Threads: the device callback only mixes from per-stream rings; a worker
// thread of the layer ("snd-worker") decodes ahead into those rings and calls
// end-of-stream callbacks. The silent device is a thread of its own
// ("snd-silent"). Every operation may be called from any thread, including from
// inside an end-of-stream callback (except snd_free, see there).
//
// Without threads (the page, where the build has none; or asked for with
// snd_set_threadless): no thread of the layer's own. The device callback
// decodes what it is about to mix when the ring runs short, and snd_pump,
// called by the program's frame loop, decodes ahead, runs the silent device
// and calls end-of-stream callbacks. The decoder and the mixer are the same,
// and positions stay sample-exact.
#pragma once
#include <cstdint>
#include <string>

// Version of the layer: major 5 in the high 16 bits, minor 1 in the low.
constexpr uint32_t SND_VERSION = 0x00050001;

// The one rate the layer mixes and plays; streams must be stereo at this rate.
constexpr uint32_t SND_RATE = 44100;
constexpr uint32_t SND_BYTES_PER_FRAME = 4; // 16-bit stereo

// Channel states reported by snd_channel_is_active.
enum : int32_t {
  SND_STOPPED = 0, // not playing, played to its end, or not a valid handle
  SND_PLAYING = 1,
  SND_STALLED = 2, // playing but the decoder has not caught up yet
  SND_PAUSED = 3,  // playing, but the output is stopped (snd_stop)
};

// Sync types for snd_channel_set_sync.
enum : uint32_t {
  SND_SYNC_END = 2, // the stream has played to its end
};

// Error value of snd_channel_get_position.
constexpr uint64_t SND_POSITION_ERROR = ~0ull;

typedef uint32_t SndHandle; // 0: none
typedef void (*SndSyncProc)(SndHandle sync, SndHandle channel, uint32_t data, void* user);

uint32_t snd_version();

// Opens the output: device 0 is the default output, n >= 1 the n-th output
// SDL lists. freq must be SND_RATE; flags and window are not used (the layer
// always mixes stereo and needs no window). Where the default output cannot
// be opened the layer runs a silent device instead and says so in the log.
// False when the layer cannot start at all: already started, an unknown
// device number or rate, or not even the silent device could start.
bool snd_init(int32_t device, uint32_t freq, uint32_t flags, void* window);
// Resumes the output after snd_stop (the output runs from snd_init on).
bool snd_start();
// Stops the output; playing streams hold their position until snd_start.
bool snd_stop();
// Closes the output and frees every stream. Refused (false) when called from
// an end-of-stream callback, which runs on the thread snd_free has to end.
bool snd_free();
// True between a successful snd_init and snd_free.
bool snd_running();
// True when the output is the silent device.
bool snd_silent();

// A stream from a file (source is its name, opened through sys_fopen) or, with
// from_memory, from length bytes at source + offset that the caller keeps
// alive until the stream is freed. flags must be 0. Returns 0 when the source
// cannot be opened or is not 44100 Hz stereo Ogg Vorbis (logged).
SndHandle snd_stream_create_file(bool from_memory, const void* source, uint64_t offset, uint64_t length,
                                 uint32_t flags);
// A stream of frames of silence: a clock for a program that has no music to
// play, with the same positions, seeks and end as a decoded one.
SndHandle snd_stream_create_silence(uint64_t frames);
bool snd_stream_free(SndHandle stream);

// Starts (or resumes) the stream from its position; a stream that has played
// to its end starts again from 0. flush is accepted for the caller's sake:
// the ring never holds anything but what follows the play position, so there
// is nothing stale to drop.
bool snd_channel_play(SndHandle stream, bool flush);
int32_t snd_channel_is_active(SndHandle stream);
// What the listener hears now, in bytes; SND_POSITION_ERROR for no stream.
uint64_t snd_channel_get_position(SndHandle stream);
// Sample-exact seek; the byte position is rounded down to a whole frame.
// Refused (false, position unchanged) beyond the end of the stream.
bool snd_channel_set_position(SndHandle stream, uint64_t byte_position);
// Length of the decoded stream in bytes; SND_POSITION_ERROR for no stream.
uint64_t snd_channel_get_length(SndHandle stream);
// Decodes a music file from start to end without an output (for checks):
// its length in frames, or false with what is wrong in error (cannot be
// opened, not Ogg Vorbis, not 44100 Hz stereo, damaged data).
bool snd_probe_file(const char* path, uint64_t& frames, std::string& error);

// Bytes decoded and waiting ahead of the play position; SND_POSITION_ERROR
// for no stream. What an output may take before the stream runs dry.
uint64_t snd_channel_get_buffered(SndHandle stream);
// Registers proc for the sync type; returns a sync handle or 0. proc runs on
// the layer's worker thread, never inside the device callback.
SndHandle snd_channel_set_sync(SndHandle stream, uint32_t type, uint64_t param, SndSyncProc proc, void* user);

// The clock the layer paces outputs without a clock of their own by (the
// silent device, SDL's dummy driver) and interpolates heard positions on:
// nanoseconds that never run backwards. Null restores the monotonic clock.
// Tests hand in a clock they move themselves, so that what is played and
// heard does not depend on how busy the machine is.
typedef int64_t (*SndClockProc)();
void snd_set_clock(SndClockProc now_ns);
// Frames the output has taken since snd_init (mixed or, on a paced output,
// dropped); what a test waits for after moving its clock.
uint64_t snd_output_frames();

// Runs the layer without threads of its own from the next snd_init on (true
// is the only mode of a build without threads). False when the layer is
// running.
bool snd_set_threadless(bool on);
bool snd_threadless();
// Without threads: decodes ahead, feeds the silent device and calls the
// end-of-stream callbacks that fell due. Called once a frame; does nothing
// when the layer runs its own threads.
void snd_pump();

// An output the frame loop fills ahead, for a host where a device callback
// would share the program's one thread with the drawing and starve when a
// frame is slow (the page: Web Audio buffers scheduled on the audio
// context's timeline, which the browser plays on its own audio thread).
// Without threads only. snd_pump mixes ahead of what the listener has heard
// by twice the longest gap it has seen between two of its calls (at least
// SND_QUEUE_MIN_LEAD, at most SND_QUEUE_MAX_LEAD), so frames may be slow or
// skipped and the sound still plays on. Positions are what has been heard of
// what was queued, frame for frame: should the queue run dry all the same,
// the position waits in the silence and the music goes on from there. A
// play, seek, stop or free drops what was queued beyond the heard point and
// the next snd_pump mixes again from there. Frames are counted on the
// output's own timeline.
struct SndQueueOutput {
  void* user;
  // Starts the output; false when there is none (the silent device then).
  bool (*open)(void* user);
  // The output's frames heard so far; never runs backwards.
  int64_t (*heard)(void* user);
  // Plays count frames (16-bit stereo) from output frame `at` on (never
  // before what heard says).
  void (*queue)(void* user, const int16_t* frames, uint32_t count, int64_t at);
  // Drops what was queued from output frame `from` on.
  void (*drop)(void* user, int64_t from);
  void (*close)(void* user);
};
constexpr uint32_t SND_QUEUE_MIN_LEAD = SND_RATE;     // frames
constexpr uint32_t SND_QUEUE_MAX_LEAD = 8 * SND_RATE; // frames
// The output the next snd_init opens in the mode without threads (copied);
// null for SDL's device. The page's build has the browser's as its default.
// False when the layer is running.
bool snd_set_queue_output(const SndQueueOutput* out);
// Frames queued ahead of the heard point now (0 for other outputs).
uint64_t snd_queue_ahead();

// Keeps the first frames of what the mixer made of the next stream that plays
// from its start (samples as the output got them, 16-bit stereo, host byte
// order), to be written to path at snd_free: the same stream mixed on two
// builds can then be compared sample for sample. frames 0 turns it off.
void snd_record_mix(uint64_t frames, const std::string& path);

// One frame of the demo, as every way of running it draws it: the frame loop,
// capture, the benchmark, loading's warm-up and the overlay call down here;
// nothing here calls back up. Also the stop on SIGINT or SIGTERM that every
// long step looks at.
#pragma once
#include "runtime/clock.h"

#include <string>

// The GL state every part routine finds: depth test off, identity
// projection and model-view (left current), texturing on, lighting off, white.
void runtime_reset_gl_state();
// Draws one frame at the given time: clear, GL reset, timeline lookup and
// the part routine with the frame's inputs.
void runtime_draw_frame(const FrameTime& now);

// SIGINT or SIGTERM received (0: none). Every long step looks at it: the
// frame loop ends, loading and still frames stop, a capture closes its file.
extern volatile int runtime_stop_signal;
// From here on SIGINT and SIGTERM set runtime_stop_signal.
void runtime_catch_stop_signals();
// What a stop before the end leaves unwritten, said after the stop
// ("; no picture written to FILE"); empty: nothing.
void runtime_set_unwritten(const std::string& what);
// Ends the program at once when a signal arrived: the sound stopped, the
// window removed, a line on stderr saying so, what it was doing ("while
// loading") and what the run leaves unwritten, exit code 128 + the signal.
void runtime_stop_if_signalled(const char* doing);
// "stopped by SIGINT (Ctrl-C)", for the line on stderr.
std::string runtime_stopped_by(int sig);

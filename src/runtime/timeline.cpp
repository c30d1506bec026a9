// The loaded timeline: the file (formats/timeline_file) read once at start,
// looked up and dispatched every frame.
#include "runtime/timeline.h"

#include "parts/parts.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <vector>

TTimeLine* timeline = nullptr;
int32_t timeline_count = 0;

void timeline_load(const char* filename) {
  FILE* f = sys_fopen(filename, "rb");
  if (!f) sys_io_error(filename, sys_open_failure(filename));
  // Read whole, then parsed: a file that changes meanwhile cannot hand the
  // parse a mix of two versions.
  std::string text;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) sys_io_error(filename, 100);

  bool capped = false;
  std::vector<TTimeLine> parsed = timeline_parse(text, &capped);
  if (capped)
    sys_log(std::string("[timeline] ") + filename + ": too many entries, the rest is ignored");
  int32_t n = static_cast<int32_t>(parsed.size());
  size_t bytes = (static_cast<size_t>(n) + 1) * sizeof(TTimeLine);
  auto* entries = static_cast<TTimeLine*>(SYS_MemGet(bytes, "Timeline entries"));
  if (!entries) sys_runtime_error(203, std::string("timeline ") + filename);
  std::copy(parsed.begin(), parsed.end(), entries);
  entries[n] = TTimeLine{};
  entries[n].start = TIMELINE_END_MARKER;

  SYS_MemFree(&timeline);
  timeline = entries;
  timeline_count = n;
}

int32_t timeline_lookup(int32_t key) {
  if (!timeline) return -1;
  for (int32_t i = 0; i < timeline_count; i++)
    if (timeline[i].start <= key && key < timeline[i + 1].start) return i;
  return -1;
}

void part_dispatch(const TTimeLine& entry, const PartFrame& frame) {
  int32_t id = entry.part;
  // Id 4 has no routine; neither has anything outside 1..16.
  if (id < 1 || id > 16 || id == 4) return;
  PartRoutine routine = part_routines[id];
  if (routine)
    routine(frame, entry.origin, entry.param1, entry.param2, entry.param3, entry.param4, entry.param5, entry.param6);
}

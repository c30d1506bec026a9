// Writes README.txt for a release archive: what the demo is, how to start
// it, its keys and options, and the party's details as the demo itself types
// them (src/parts/text.cpp), so the two never disagree.
//   viewer_readme linux|windows OUT
#include "parts/text.h"
#include "solstara_version.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Builds the whole text in g_text, then writes it to OUT in one go. main checks the arguments and
// sets g_windows, which write_readme reads to pick the wording for each system, so the flag must
// be set before the call. All text goes through line, which ends it with a bare LF; heading and
// lines are built on it. For Windows, main turns those ends into CR LF once the text is complete.
std::string g_text;
bool g_windows = false;

// Without an argument this adds an empty line, which is how sections and paragraphs are kept
// apart.
void line(const std::string& s = "") { g_text += s + "\n"; }

// The rule under the heading has one dash per byte of s, so "Keys" gets four. It lines up only
// while headings stay plain ASCII.
void heading(const std::string& s) {
  line();
  line(s);
  line(std::string(s.size(), '-'));
}

// The typed lines from..to (inclusive), indented.
template <size_t N> void lines(const char* const (&table)[N], size_t from = 0, size_t to = N - 1) {
  // Both limits count, and i < N stops a too large "to" at the end of the table. With the defaults
  // the whole table is typed.
  for (size_t i = from; i <= to && i < N; i++) line("  " + std::string(table[i]));
}

void write_readme() {
  const std::string program = g_windows ? "solstara.exe" : "./solstara";
  std::string title = "Solstara 2006 Invitation - KORVAX";
  line(title);
  line(std::string(title.size(), '='));
  line(std::string("Version ") + SOLSTARA_VERSION + (g_windows ? ", for 64-bit Windows." : ", for 64-bit Linux (x86-64)."));
  line();
  line("A real-time demo: an invitation to Solstara 2006, a demo party. It plays");
  line("one music track and, for 265 seconds, draws its parts in step with it:");
  line("3D scenes, 2D layers and typed text, all made by our own programs.");

  heading("Starting it");
  if (g_windows) {
    line("Unzip the folder anywhere and double-click solstara.exe. Everything it");
    line("needs is in the folder (the DLLs beside the program, modules\\ and data\\).");
    line("It needs OpenGL from the graphics driver. Started from a console with");
    line("\"start /wait solstara.exe --help\" it prints its options there.");
  } else {
    line("Unpack the archive anywhere and run ./solstara in the folder it makes.");
    line("The libraries it needs beyond the system's are in lib/. It needs OpenGL");
    line("(Mesa or the graphics vendor's driver) and an X11 or Wayland desktop.");
  }
  line();
  line("First a small setup dialog asks for the resolution, full screen,");
  line("vertical sync, anisotropic filtering, and whether full screen keeps the");
  line("desktop's mode and shows the 4:3 picture with black bars. Run starts the");
  line("demo, Cancel ends it. The choice is remembered for the next start, in");
  // The backslashes are doubled only for C++; the reader sees single ones.
  line(g_windows ? "%APPDATA%\\Solstara\\setup.cfg." : "~/.config/solstara/setup.cfg.");
  line("Without a sound device the demo plays silently, in time.");

  heading("Keys");
  line("  Escape             ends the demo (closing the window does too)");
  line("With -debug:");
  line("  arrows, Home,      seek in the music");
  line("  Page Up/Down");
  line("  Space              pause");
  line("  F1                 timing overlay");

  heading("Options");
  line("  " + program + " -debug        timing in the title, seeking keys");
  line("  " + program + " --help        every option");
  line("  " + program + " --version     the version");
  line("  " + program + " --shot SYNC --out FILE.png [--size WxH]");
  line("                       one still frame (SYNC: 1000 to a beat)");
  line("  " + program + " --capture FILE.mp4 [--from SYNC] [--to SYNC] [--fps N] [--size WxH]");
  line(g_windows ? "                       a video; needs ffmpeg.exe on the PATH" : "                       a video; needs ffmpeg");
  line("Environment: SOLSTARA_CONFIG=FLAGS skips the dialog (1 full screen,");
  // The values are powers of two, so choices are added up: 19 is 16 + 2 + 1, full screen with
  // vsync at 1024x768.
  line("2 vsync, 4 anisotropy, 8 800x600, 16 1024x768, 32 1280x1024,");
  line("64 1600x1200, 128 keep 4:3); SOLSTARA_LOG=FILE writes the debug log there.");

  heading("The party, as the demo tells it");
  // The tables hold no blank lines of their own here; the paragraph breaks come from these
  // indices. Entries 0 to 10 are the first paragraph and 11 to 18 the second, so adding or
  // removing a line in text_trench means moving the limits too.
  lines(text_trench, 0, 10);
  line();
  lines(text_trench, 11, 18);
  line();
  lines(text_wire);
  line();
  lines(text_posters);
  line();
  lines(text_sparks, 0, 6);
  line();
  // With no upper limit this runs to the end of text_sparks, so lines added there at the end show
  // up by themselves.
  lines(text_sparks, 7);

  heading("Credits");
  line("  " + std::string(text_credit_roles[0]) + ": " + text_credit_names[0]);
  line("  " + std::string(text_credit_roles[1]) + ": " + text_credit_names[1]);
  // The third role has two names, so from here on the name index is one ahead of the role index:
  // role 3 goes with name 4.
  line("  " + std::string(text_credit_roles[2]) + ": " + text_credit_names[2] + ", " + text_credit_names[3]);
  line("  " + std::string(text_credit_roles[3]) + ": " + text_credit_names[4]);

  heading("Licence");
  line("The program, its tools and everything it shows and plays are released");
  line(std::string("under the MIT licence: see ") + (g_windows ? "LICENSE.txt." : "LICENSE."));
}

} // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] is read only when it exists. Bad usage exits with 2, a
  // failed write with 1.
  if (argc != 3 || (std::strcmp(argv[1], "linux") != 0 && std::strcmp(argv[1], "windows") != 0)) {
    std::fprintf(stderr, "usage: viewer_readme linux|windows OUT\n");
    return 2;
  }
  g_windows = std::strcmp(argv[1], "windows") == 0;
  write_readme();
  if (g_windows) { // Notepad's line ends
    std::string crlf;
    for (char c : g_text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    g_text = crlf;
  }
  // Binary mode keeps the C library from translating line ends, which on Windows would turn the CR
  // LF made above into CR CR LF.
  FILE* f = std::fopen(argv[2], "wb");
  // The result of fclose counts as well: buffered bytes may reach the disk only then, so a full
  // disk can show up this late.
  if (!f || std::fwrite(g_text.data(), 1, g_text.size(), f) != g_text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "viewer_readme: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// The configuration module: flag parsing, the remembered choice, the answer
// without a display, and the dialog's keyboard, mouse and drawing, all
// without showing a window. The module's sources are compiled in here so
// its internals can be reached; one test goes through the built module.
#include "../../modules/kvxcfg/kvxcfg.cpp"
#include "../../modules/kvxcfg/settings.cpp"
#include "../../modules/kvxcfg/font.cpp"
#include "../../modules/kvxcfg/dialog.cpp"

#include "support/test_support.h"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
  EnvGuard(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      saved_[n] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~EnvGuard() {
    for (auto& [n, v] : saved_) {
      if (v) setenv(n.c_str(), v->c_str(), 1);
      else unsetenv(n.c_str());
    }
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

void set_or_unset(const char* name, const char* value) {
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

// Each test gets its own configuration folder and no display.
class Kvxcfg : public ::testing::Test {
protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    home_ = scratch_dir("kvxcfg_" + name);
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    unsetenv("SOLSTARA_CONFIG");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  std::string settings() const { return home_ + "/solstara/setup.cfg"; }
  std::set<std::string> files_in_folder() const {
    std::set<std::string> names;
    if (fs::exists(home_ + "/solstara"))
      for (auto& e : fs::directory_iterator(home_ + "/solstara")) names.insert(e.path().filename().string());
    return names;
  }

  EnvGuard env_{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_CONFIG_HOME", "HOME", "SOLSTARA_CONFIG"};
  std::string home_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(KvxcfgFlags, ParsesDecimalAndHexAndRejectsAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      {"22", true, 22},
      {"0x16", true, 22},
      {"0X1f", true, 31},
      {"0xA3", true, 163},
      {"  35\n", true, 35},
      {"022", true, 22},  // decimal, never octal
      {"0", true, 0},
      {"4294967295", true, 0xffffffffu},
      {"0xffffffff", true, 0xffffffffu},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"22abc", false, 0},
      {"1e3", false, 0},
      {"1 2", false, 0},
      {"0x", false, 0},
      {"0xg", false, 0},
      {"0x 16", false, 0},
      {"-1", false, 0},
      {"-0x10", false, 0},
      {"+5", false, 0},
      {"4294967296", false, 0},
      {"0x100000000", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t v = 12345;
    EXPECT_EQ(kvxcfg_parse_flags(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345u) << '"' << c.text << '"';
  }
  uint32_t v = 0;
  EXPECT_FALSE(kvxcfg_parse_flags(nullptr, v));
}

TEST_F(Kvxcfg, EnvironmentAnswersWithoutDialogOrFile) {
  struct Case {
    const char* env;
    uint32_t answer;
    const char* note;
  };
  const Case cases[] = {
      {"22", 22, "[cfg] flags from SOLSTARA_CONFIG: 22"},
      {"0xa3", 163, "[cfg] flags from SOLSTARA_CONFIG: 163"},
      {"0", 0, "[cfg] flags from SOLSTARA_CONFIG: 0"},  // an unattended cancel
      // Not a number: said so, then the answer without a display.
      {"fast", CFG_DEFAULT, "[cfg] SOLSTARA_CONFIG is not a number (\"fast\"), ignored"},
      {"-22", CFG_DEFAULT, "[cfg] SOLSTARA_CONFIG is not a number (\"-22\"), ignored"},
  };
  for (const Case& c : cases) {
    setenv("SOLSTARA_CONFIG", c.env, 1);
    EXPECT_EQ(Configuration(), c.answer) << c.env;
    EXPECT_TRUE(contains(ConfigurationNote(), c.note)) << ConfigurationNote();
  }
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(Kvxcfg, RememberedChoiceRoundTrips) {
  const uint32_t choices[] = {CFG_DEFAULT, CFG_800 | CFG_FULLSCREEN, CFG_1280,
                              CFG_1600 | CFG_FULLSCREEN | CFG_VSYNC | CFG_ANISOTROPY | CFG_KEEP_ASPECT};
  for (uint32_t flags : choices) {
    std::string note;
    ASSERT_TRUE(kvxcfg_save_choice(flags, note)) << note;
    EXPECT_EQ(note, "");
    uint32_t loaded = 0;
    EXPECT_EQ(kvxcfg_load_choice(loaded, note), CfgLoad::Loaded) << note;
    EXPECT_EQ(loaded, flags);
    // Written in place by rename: no temporary file stays behind.
    EXPECT_EQ(files_in_folder(), std::set<std::string>{"setup.cfg"});
  }
  EXPECT_TRUE(contains(read_text(settings()), "flags=0xc7\n"));
}

TEST_F(Kvxcfg, SettingsFolderFollowsXdgThenHome) {
  EXPECT_EQ(kvxcfg_settings_path(), home_ + "/solstara/setup.cfg");
  setenv("HOME", home_.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(kvxcfg_settings_path(), home_ + "/.config/solstara/setup.cfg");
  // A relative XDG_CONFIG_HOME is not a folder anyone meant.
  setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  EXPECT_EQ(kvxcfg_settings_path(), home_ + "/.config/solstara/setup.cfg");
  // Folders that do not exist yet are made.
  std::string note;
  EXPECT_TRUE(kvxcfg_save_choice(CFG_1280, note)) << note;
  EXPECT_TRUE(fs::is_regular_file(home_ + "/.config/solstara/setup.cfg"));
}

TEST_F(Kvxcfg, RememberedChoiceIsWhatTheAnswerWithoutDisplayStartsFrom) {
  std::string note;
  ASSERT_TRUE(kvxcfg_save_choice(CFG_1600 | CFG_FULLSCREEN | CFG_KEEP_ASPECT, note));
  EXPECT_EQ(Configuration(), CFG_1600 | CFG_FULLSCREEN | CFG_KEEP_ASPECT);
  EXPECT_TRUE(contains(ConfigurationNote(), "using the remembered choice 193 (1600x1200 full screen")) << ConfigurationNote();
  EXPECT_EQ(cfg_dialog_flags(cfg_dialog_from_flags(CFG_1600 | CFG_FULLSCREEN | CFG_KEEP_ASPECT)),
            CFG_1600 | CFG_FULLSCREEN | CFG_KEEP_ASPECT);
}

TEST_F(Kvxcfg, GarbledSettingsAreIgnoredWithANote) {
  const std::string cases[] = {
      "",
      "hello\n",
      "22\n",                          // a bare number is not our format
      "flags=\n",
      "flags=0x16 junk\n",
      "flags=0x116\n",                 // an unknown bit
      "flags=24\n",                    // two resolutions
      "flags=2\n",                     // no resolution
      "flags=0\n",
      "flags=-22\n",
      "flags=22\nflags=22\n",          // said twice
      std::string("flags=22\0\n", 10),  // a NUL inside
      "# only a comment\n",
      std::string(5000, '#') + "\nflags=22\n",  // larger than any file of ours
      "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR",
  };
  for (const std::string& text : cases) {
    write_text(settings(), text);
    std::string note;
    uint32_t flags = 7777;
    EXPECT_EQ(kvxcfg_load_choice(flags, note), CfgLoad::Garbled) << text;
    EXPECT_EQ(flags, 7777u);
    EXPECT_EQ(note, "[cfg] remembered choice " + settings() + " is garbled, ignored");
    EXPECT_EQ(Configuration(), CFG_DEFAULT) << text;
    EXPECT_TRUE(contains(ConfigurationNote(), "is garbled, ignored\n[cfg] no setup dialog")) << ConfigurationNote();
    EXPECT_TRUE(contains(ConfigurationNote(), "using the windowed default 22")) << ConfigurationNote();
  }
  // Comments, blank lines and CR-LF line ends are fine.
  write_text(settings(), "# mine\r\n\r\n  flags=0x23\r\n");
  uint32_t flags = 0;
  std::string note;
  EXPECT_EQ(kvxcfg_load_choice(flags, note), CfgLoad::Loaded) << note;
  EXPECT_EQ(flags, 35u);
}

TEST_F(Kvxcfg, UnreadableSettingsAreIgnoredWithoutHanging) {
  // A folder where the file should be: opens, but cannot be read.
  fs::create_directories(settings());
  uint32_t flags = 7777;
  std::string note;
  EXPECT_EQ(kvxcfg_load_choice(flags, note), CfgLoad::Unreadable);
  EXPECT_EQ(flags, 7777u);
  EXPECT_TRUE(contains(note, "[cfg] remembered choice " + settings() + " cannot be read (")) << note;
  EXPECT_EQ(Configuration(), CFG_DEFAULT);
  EXPECT_TRUE(contains(ConfigurationNote(), "cannot be read")) << ConfigurationNote();

  // A pipe nobody writes to must not block the start.
  fs::remove(settings());
  ASSERT_EQ(mkfifo(settings().c_str(), 0644), 0);
  note.clear();
  EXPECT_EQ(kvxcfg_load_choice(flags, note), CfgLoad::Garbled) << note;
  EXPECT_EQ(flags, 7777u);

  // Nothing there at all is the first run: no note.
  fs::remove(settings());
  note.clear();
  EXPECT_EQ(kvxcfg_load_choice(flags, note), CfgLoad::Missing);
  EXPECT_EQ(note, "");
}

TEST_F(Kvxcfg, RunAnswersEvenWhenTheChoiceCannotBeRemembered) {
  // The configuration "folder" is a file: no folder can be made under it.
  std::string blocker = home_ + "/not-a-folder";
  write_text(blocker, "x");
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  std::string note;
  EXPECT_EQ(kvxcfg_finish_run(CFG_1280 | CFG_FULLSCREEN, note), CFG_1280 | CFG_FULLSCREEN);
  EXPECT_TRUE(contains(note, "[cfg] cannot remember the choice in " + blocker + "/solstara/setup.cfg (folder: ")) << note;
  EXPECT_TRUE(contains(note, "[cfg] setup dialog: Run with flags 33 (1280x1024 full screen, vsync off, anisotropy off)"))
      << note;
  EXPECT_FALSE(contains(note, "remembered in"));

  // A folder in the file's place: the rename fails and the temporary goes.
  setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  fs::create_directories(settings() + "/inside");
  note.clear();
  EXPECT_EQ(kvxcfg_finish_run(CFG_800, note), CFG_800);
  EXPECT_TRUE(contains(note, "(rename: ")) << note;
  EXPECT_EQ(files_in_folder(), std::set<std::string>{"setup.cfg"});

  // And when it works, the note says where.
  fs::remove_all(settings());
  note.clear();
  EXPECT_EQ(kvxcfg_finish_run(CFG_800, note), CFG_800);
  EXPECT_EQ(note, "[cfg] setup dialog: Run with flags 8 (800x600 windowed, vsync off, anisotropy off), remembered in " +
                      settings());
}

TEST_F(Kvxcfg, WithoutAScreenTheAnswerComesWithoutDialog) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* driver;
    const char* reason;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "(DISPLAY and WAYLAND_DISPLAY are unset)"},
      {"", "", nullptr, "(DISPLAY and WAYLAND_DISPLAY are unset)"},
      {":0", nullptr, "offscreen", "(SDL_VIDEODRIVER is offscreen)"},
      {":0", nullptr, "dummy", "(SDL_VIDEODRIVER is dummy)"},
      {nullptr, "wayland-0", "Offscreen,x11", "(SDL_VIDEODRIVER is offscreen)"},
      // A display named but not there: SDL video does not start (or, when
      // this process already runs SDL offscreen, offers no screen).
      {":4242", nullptr, "x11", "(SDL video"},
  };
  for (const Case& c : cases) {
    set_or_unset("DISPLAY", c.display);
    set_or_unset("WAYLAND_DISPLAY", c.wayland);
    set_or_unset("SDL_VIDEODRIVER", c.driver);
    Uint32 video_before = SDL_WasInit(SDL_INIT_VIDEO);
    EXPECT_EQ(Configuration(), CFG_DEFAULT) << c.reason;
    std::string note = ConfigurationNote();
    EXPECT_TRUE(contains(note, std::string("[cfg] no setup dialog ") + c.reason)) << note;
    EXPECT_TRUE(contains(note, "using the windowed default 22 (1024x768 windowed, vsync on, anisotropy on)")) << note;
    // Whatever the dialog started is stopped again.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), video_before) << c.reason;
  }
  EXPECT_FALSE(fs::exists(settings()));
}

TEST(KvxcfgDialog, KeyboardDrivesTheChoice) {
  struct Key {
    int key;
    bool shift;
  };
  const Key up{SDLK_UP, false}, down{SDLK_DOWN, false}, left{SDLK_LEFT, false}, right{SDLK_RIGHT, false},
      tab{SDLK_TAB, false}, backtab{SDLK_TAB, true}, space{SDLK_SPACE, false}, enter{SDLK_RETURN, false},
      kp_enter{SDLK_KP_ENTER, false}, esc{SDLK_ESCAPE, false}, other{SDLK_a, false};
  struct Case {
    uint32_t start;
    std::vector<Key> keys;
    CfgAction action;
    uint32_t flags;
  };
  const uint32_t D = CFG_DEFAULT;
  const Case cases[] = {
      {D, {enter}, CfgAction::Run, D},
      {D, {esc}, CfgAction::Cancel, D},
      {D, {down, down, enter}, CfgAction::Run, CFG_1600 | CFG_VSYNC | CFG_ANISOTROPY},
      {D, {up, up, kp_enter}, CfgAction::Run, CFG_1600 | CFG_VSYNC | CFG_ANISOTROPY},  // wraps round
      {D, {left, right, right, other, enter}, CfgAction::Run, CFG_1280 | CFG_VSYNC | CFG_ANISOTROPY},
      {D, {space, enter}, CfgAction::Run, D},  // nothing to toggle on the radio group
      {D, {tab, space, enter}, CfgAction::Run, D | CFG_FULLSCREEN},
      {D, {tab, tab, space, tab, space, enter}, CfgAction::Run, CFG_1024},
      {D, {tab, down, down, down, space, enter}, CfgAction::Run, D | CFG_KEEP_ASPECT},
      {D, {tab, space, space, enter}, CfgAction::Run, D},
      {D, {backtab, enter}, CfgAction::Cancel, D},  // Enter on Cancel cancels
      {D, {backtab, space}, CfgAction::Cancel, D},
      {D, {backtab, backtab, space}, CfgAction::Run, D},
      {D, {tab, tab, tab, tab, tab, tab, tab, down, enter}, CfgAction::Run, CFG_1280 | CFG_VSYNC | CFG_ANISOTROPY},
      {CFG_800 | CFG_FULLSCREEN, {enter}, CfgAction::Run, CFG_800 | CFG_FULLSCREEN},
      {CFG_1600 | CFG_KEEP_ASPECT, {tab, tab, tab, tab, space, enter}, CfgAction::Run, CFG_1600},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    CfgDialog d = cfg_dialog_from_flags(c.start);
    CfgAction action = CfgAction::None;
    for (const Key& k : c.keys) {
      ASSERT_EQ(action, CfgAction::None) << "case " << i << ": answered before its last key";
      action = cfg_dialog_key(d, k.key, k.shift);
    }
    EXPECT_EQ(action, c.action) << "case " << i;
    EXPECT_EQ(cfg_dialog_flags(d), c.flags) << "case " << i;
  }
}

TEST(KvxcfgDialog, MouseClicksActOnRelease) {
  auto centre = [](int item) {
    CfgRect r = cfg_dialog_item_rect(item);
    return std::pair<int, int>{r.x + r.w / 2, r.y + r.h / 2};
  };
  auto click = [&](CfgDialog& d, int item) {
    auto [x, y] = centre(item);
    EXPECT_EQ(cfg_dialog_button(d, x, y, true), CfgAction::None);
    return cfg_dialog_button(d, x, y, false);
  };
  CfgDialog d = cfg_dialog_from_flags(CFG_DEFAULT);
  EXPECT_EQ(click(d, CFG_ITEM_RADIO + 3), CfgAction::None);
  EXPECT_EQ(click(d, CFG_ITEM_CHECK + 0), CfgAction::None);
  EXPECT_EQ(click(d, CFG_ITEM_CHECK + 2), CfgAction::None);
  EXPECT_EQ(click(d, CFG_ITEM_CHECK + 3), CfgAction::None);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_1600 | CFG_FULLSCREEN | CFG_VSYNC | CFG_KEEP_ASPECT);
  EXPECT_EQ(d.focus, CFG_CTL_KEEP_ASPECT);

  // Pressed on one item and let go over another: nothing happens.
  auto [x0, y0] = centre(CFG_ITEM_CHECK + 1);
  auto [x1, y1] = centre(CFG_ITEM_RUN);
  cfg_dialog_button(d, x0, y0, true);
  EXPECT_EQ(cfg_dialog_button(d, x1, y1, false), CfgAction::None);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_1600 | CFG_FULLSCREEN | CFG_VSYNC | CFG_KEEP_ASPECT);

  // Empty space is no control.
  EXPECT_EQ(cfg_dialog_hit(5, 5), -1);
  cfg_dialog_button(d, 5, 5, true);
  EXPECT_EQ(cfg_dialog_button(d, 5, 5, false), CfgAction::None);

  EXPECT_EQ(click(d, CFG_ITEM_RUN), CfgAction::Run);
  EXPECT_EQ(click(d, CFG_ITEM_CANCEL), CfgAction::Cancel);

  // Every item lies inside the window and none overlaps another.
  for (int i = 0; i < CFG_ITEM_COUNT; i++) {
    CfgRect r = cfg_dialog_item_rect(i);
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= CFG_DIALOG_W && r.y + r.h <= CFG_DIALOG_H) << i;
    auto [x, y] = centre(i);
    EXPECT_EQ(cfg_dialog_hit(x, y), i);
    EXPECT_EQ(cfg_dialog_hit(r.x, r.y), i);
    EXPECT_EQ(cfg_dialog_hit(r.x + r.w - 1, r.y + r.h - 1), i);
  }
}

TEST(KvxcfgFont, CoversEveryTextAndKeepsGlyphsApart) {
  EXPECT_TRUE(cfg_font_table_ok());
  for (int i = 0; i < cfg_dialog_text_count; i++)
    for (const char* p = cfg_dialog_texts[i]; *p; p++) EXPECT_TRUE(cfg_font_has(*p)) << "'" << *p << "' in " << cfg_dialog_texts[i];
  // No two characters look the same (a pasted glyph would).
  std::map<std::vector<uint8_t>, char> seen;
  for (int c = 32; c < 127; c++) {
    if (!cfg_font_has(static_cast<char>(c))) continue;
    const uint8_t* g = cfg_font_glyph(static_cast<char>(c));
    std::vector<uint8_t> rows(g, g + CFG_GLYPH_ROWS);
    auto [it, fresh] = seen.emplace(rows, static_cast<char>(c));
    EXPECT_TRUE(fresh) << "'" << static_cast<char>(c) << "' looks like '" << it->second << "'";
  }
  EXPECT_GT(seen.size(), 26u * 2 + 10);
  // Unknown characters fall back to '?'.
  EXPECT_EQ(cfg_font_glyph('~'), cfg_font_glyph('?'));
  EXPECT_EQ(cfg_text_width("Run", 2), 3 * 12 - 2);
}

TEST(KvxcfgDialog, DrawingShowsTheChoice) {
  // Drawn with the software renderer into memory: no window, no display.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, CFG_DIALOG_W, CFG_DIALOG_H, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(s, nullptr);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  ASSERT_NE(r, nullptr);
  const uint32_t accent = SDL_MapRGB(s->format, kAccent.r, kAccent.g, kAccent.b);
  // Accent pixels in the mark area of a row (the radio or box, not the row's
  // focus frame, not its label).
  auto marks = [&](int item) {
    CfgRect row = cfg_dialog_item_rect(item);
    int n = 0;
    for (int y = row.y + 3; y < row.y + row.h - 3; y++)
      for (int x = row.x + 3; x < row.x + 30; x++)
        n += static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] == accent;
    return n;
  };
  const uint32_t choices[] = {CFG_DEFAULT, CFG_800 | CFG_FULLSCREEN | CFG_KEEP_ASPECT, CFG_1280 | CFG_ANISOTROPY};
  for (uint32_t flags : choices) {
    CfgDialog d = cfg_dialog_from_flags(flags);
    d.focus = CFG_CTL_RUN;
    cfg_dialog_draw(r, d);
    SDL_RenderPresent(r);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(marks(CFG_ITEM_RADIO + i) > 0, d.resolution == i) << "flags " << flags << " radio " << i;
      EXPECT_EQ(marks(CFG_ITEM_CHECK + i) > 0, d.option[i]) << "flags " << flags << " box " << i;
    }
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}

TEST_F(Kvxcfg, BuiltModuleAnswersThroughItsExports) {
  void* module = dlopen((build_dir() + "/modules/libkvxcfg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto config = reinterpret_cast<uint32_t (*)()>(dlsym(module, "Configuration"));
  auto note = reinterpret_cast<const char* (*)()>(dlsym(module, "ConfigurationNote"));
  ASSERT_NE(config, nullptr);
  ASSERT_NE(note, nullptr);
  // Internals stay inside.
  EXPECT_EQ(dlsym(module, "_Z18kvxcfg_parse_flagsPKcRj"), nullptr);

  setenv("SOLSTARA_CONFIG", "0x46", 1);
  EXPECT_EQ(config(), 70u);
  EXPECT_STREQ(note(), "[cfg] flags from SOLSTARA_CONFIG: 70");
  unsetenv("SOLSTARA_CONFIG");
  EXPECT_EQ(config(), CFG_DEFAULT);
  EXPECT_TRUE(contains(note(), "[cfg] no setup dialog (DISPLAY and WAYLAND_DISPLAY are unset)")) << note();
  dlclose(module);
}

TEST(KvxcfgDialog, KeysHeldWhenTheFocusArrivesDoNotAct) {
  CfgKeyFilter keys;
  keys.focus(1000);
  // The Enter that started the program is still down: reported at once,
  // then repeated; it acts only after a release and a new press.
  EXPECT_FALSE(keys.down(SDLK_RETURN, false, 1020));
  EXPECT_FALSE(keys.down(SDLK_RETURN, true, 1500));
  EXPECT_FALSE(keys.down(SDLK_RETURN, false, 2000));
  keys.up(SDLK_RETURN);
  EXPECT_TRUE(keys.down(SDLK_RETURN, false, 2100));
  // Held Enter, Space and Escape do not repeat; moving keys do.
  EXPECT_FALSE(keys.down(SDLK_RETURN, true, 2200));
  EXPECT_FALSE(keys.down(SDLK_SPACE, true, 2200));
  EXPECT_FALSE(keys.down(SDLK_ESCAPE, true, 2200));
  EXPECT_TRUE(keys.down(SDLK_DOWN, true, 2200));
  EXPECT_TRUE(keys.down(SDLK_TAB, true, 2200));
  // Focus back later with Escape down: that Escape stays quiet too.
  keys.focus(5000);
  EXPECT_FALSE(keys.down(SDLK_ESCAPE, false, 4990));
  EXPECT_FALSE(keys.down(SDLK_ESCAPE, false, 5300));
  EXPECT_TRUE(keys.down(SDLK_TAB, false, 5300));
  keys.up(SDLK_ESCAPE);
  EXPECT_TRUE(keys.down(SDLK_ESCAPE, false, 5400));
}

// Sizes that do not fit the desktop in a window (frame included) can be
// chosen only with full screen; in a window the largest that fits stands in.
TEST(KvxcfgDialog, SizesTooLargeForAWindowNeedFullScreen) {
  auto click = [](CfgDialog& d, int item) {
    CfgRect r = cfg_dialog_item_rect(item);
    cfg_dialog_button(d, r.x + r.w / 2, r.y + r.h / 2, true);
    return cfg_dialog_button(d, r.x + r.w / 2, r.y + r.h / 2, false);
  };
  // 1600x900 with a 20-pixel title bar: 800x600 and 1024x768 fit.
  CfgDialog d = cfg_dialog_from_flags(CFG_1600 | CFG_VSYNC);
  cfg_dialog_measure(d, 1600, 900, 2, 21);
  EXPECT_TRUE(d.fits[0] && d.fits[1] && !d.fits[2] && !d.fits[3]);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_1024 | CFG_VSYNC) << "a remembered size too large for a window";
  click(d, CFG_ITEM_RADIO + 3);
  EXPECT_EQ(d.resolution, 1) << "a grey size cannot be clicked in a window";
  cfg_dialog_key(d, SDLK_DOWN, false);
  EXPECT_EQ(d.resolution, 0) << "the arrows skip the grey sizes";
  cfg_dialog_key(d, SDLK_UP, false);
  EXPECT_EQ(d.resolution, 1);
  // Full screen: every size again.
  click(d, CFG_ITEM_CHECK + 0);
  click(d, CFG_ITEM_RADIO + 3);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_1600 | CFG_FULLSCREEN | CFG_VSYNC);
  // Back to a window: the largest size that fits.
  click(d, CFG_ITEM_CHECK + 0);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_1024 | CFG_VSYNC);
  // The same screen as tall as 1600x1200: fits only without a frame.
  cfg_dialog_measure(d, 1600, 1200, 0, 0);
  EXPECT_TRUE(d.fits[3]);
  cfg_dialog_measure(d, 1600, 1200, 2, 21);
  EXPECT_FALSE(d.fits[3]);
  // A desktop smaller than every size still leaves 800x600 in a window.
  cfg_dialog_measure(d, 640, 480, 0, 0);
  EXPECT_EQ(cfg_dialog_flags(d), CFG_800 | CFG_VSYNC);
  EXPECT_EQ(cfg_dialog_key(d, SDLK_DOWN, false), CfgAction::None);
  EXPECT_EQ(d.resolution, 0);
}

// The grey rows and the line that explains them, drawn.
TEST(KvxcfgDialog, DrawingGreysSizesThatNeedFullScreen) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, CFG_DIALOG_W, CFG_DIALOG_H, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
  ASSERT_NE(r, nullptr);
  auto count = [&](CfgRect a, Rgb c) {
    uint32_t want = SDL_MapRGB(s->format, c.r, c.g, c.b);
    int n = 0;
    for (int y = a.y; y < a.y + a.h; y++)
      for (int x = a.x; x < a.x + a.w; x++) n += static_cast<uint32_t*>(s->pixels)[y * (s->pitch / 4) + x] == want;
    return n;
  };
  auto label = [](int i) {
    CfgRect row = cfg_dialog_item_rect(CFG_ITEM_RADIO + i);
    return CfgRect{row.x + 34, row.y + 4, row.w - 36, row.h - 8};
  };
  const CfgRect note{kResX, kGroupY + kGroupH + 4, 400, 14};
  for (bool full : {false, true}) {
    CfgDialog d = cfg_dialog_from_flags(full ? CFG_DEFAULT | CFG_FULLSCREEN : CFG_DEFAULT);
    cfg_dialog_measure(d, 1280, 800, 0, 20);
    d.focus = CFG_CTL_RUN;
    cfg_dialog_draw(r, d);
    for (int i = 0; i < 4; i++) {
      bool grey = !full && i >= 2;
      EXPECT_EQ(count(label(i), kFrame) > 20, grey) << "row " << i << (full ? " full screen" : " windowed");
      EXPECT_EQ(count(label(i), kText) > 20, !grey) << "row " << i << (full ? " full screen" : " windowed");
    }
    EXPECT_EQ(count(note, kHintText) > 100, !full) << "the note under the sizes";
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(s);
}

// The texture manager on a real GL context, with the texture loader's
// decoders linked in place of the module.
#include "TL/tl_decode.h"
#include "dds_fixture.h"
#include "tl_cases.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "textures/textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Made on the first call and then shared by every test that asks, so textures, bindings and
// pending GL errors carry over from one test to the next.
TestGLContext& gl() {
  static TestGLContext ctx(64, 64);
  return ctx;
}

// What the manager asked of the loader, in order.
std::vector<std::string> g_calls;

// Notes the name before loading, so a load that fails is recorded too. The error text is dropped
// here; the manager learns of a failure from the returned pointer.
txBitmap* load_wrapper(const char* name) {
  g_calls.push_back(std::string("load ") + name);
  std::string error;
  return tl_load_file(name, error);
}
void free_wrapper(txBitmap** b) { tl_free(b); }
// Passes the option on as well as noting it, so the real decoders obey what the manager asked for.
void options_wrapper(int32_t option, int32_t value) {
  g_calls.push_back("opt " + std::to_string(option) + "=" + std::to_string(value));
  tl_set_option(option, value);
}

// Any name gives a fresh 1x1 picture (for filling the table).
txBitmap* any_name_loader(const char*) {
  // The picture goes through tl_decode rather than being filled in by hand, because free_wrapper
  // stays installed and hands it to tl_free.
  uint8_t px[3] = {1, 2, 3};
  std::vector<uint8_t> f = tga_encode(1, 1, 3, px, false, false);
  std::string error;
  return tl_decode(f.data(), f.size(), "any", error);
}

// Red tells the column, green the row, blue alternates and alpha also counts columns, so a flip, a
// mirror or swapped channels changes the bytes. Pixel (1, 2) is 40, 120, 255, 101. With 3 channels
// the alpha is cut off. Red wraps from column 7 on, green from row 5.
std::vector<uint8_t> checker(int w, int h, int channels) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t v[4] = {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), static_cast<uint8_t>((x + y) & 1 ? 255 : 0),
                      static_cast<uint8_t>(100 + x)};
      p.insert(p.end(), v, v + channels);
    }
  return p;
}

// Asks about whatever texture is bound to GL_TEXTURE_2D, so the caller must have the right one
// bound. A query GL rejects leaves v at -1, which matches no expected value.
GLint tex_level(GLint level, GLenum what) {
  GLint v = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
  return v;
}
GLint tex_param(GLenum what) {
  GLint v = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
  return v;
}
GLint bound() {
  GLint v = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  return v;
}
// GL writes without knowing the size of the vector, so bytes must cover the whole level. Pack
// alignment 1 keeps rows tight: with GL's default of 4, a 5 x 3 RGB level would take 16 + 16 + 15
// = 47 bytes instead of 45 and overrun the buffer.
std::vector<uint8_t> tex_image(int level, GLenum format, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
  return out;
}

class TextureManager : public ::testing::Test {
protected:
  std::string dir;
  // Hooks, loader options and extension flags are set before tm_start, and the call list is
  // cleared after it, so a test sees only its own calls. The tests count on an empty table here:
  // their first load is expected in entry 0.
  void SetUp() override {
    ASSERT_TRUE(gl().ok());
    txLoad = load_wrapper;
    txFree = free_wrapper;
    txOptions = options_wrapper;
    tl_reset_options();
    gl_ext = GLExtFlags{};
    tm_start();
    g_calls.clear();
    dir = scratch_dir("tm");
    std::vector<uint8_t> p = checker(4, 4, 4);
    ASSERT_TRUE(tga_write((dir + "/x.tga").c_str(), 4, 4, 4, p.data(), false, false));
  }
  // gl_ext is global, so flags a test switched on would otherwise outlive it.
  void TearDown() override { gl_ext = GLExtFlags{}; }
  // fn is a plain function pointer, so the lambdas given to it cannot capture anything; that is
  // why the scratch folder is passed in. An ASSERT inside fn leaves only fn, and the log is still
  // redirected and read afterwards.
  std::string log_of(void (*fn)(const std::string&)) {
    std::string path = dir + "/log.txt";
    sys_log_to(path);
    fn(dir);
    sys_log_to("");
    return read_text(path);
  }
};

} // namespace

TEST_F(TextureManager, SharingByNameAndMode) {
  std::string x = dir + "/x.tga";
  int32_t a = tm_load(x.c_str(), 1);
  int32_t b = tm_load(x.c_str(), 1);
  ASSERT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(tm_entry(0)->refs, 2);
  EXPECT_EQ(std::string(tm_entry(0)->name), x);
  EXPECT_EQ(tm_entry(0)->depth, 32);

  int32_t c = tm_load(x.c_str(), 3);
  EXPECT_NE(c, 0);
  EXPECT_NE(c, a);
  EXPECT_EQ(tm_entry(1)->handle, c);
  EXPECT_EQ(tm_entry(1)->refs, 1);

  // The same file named with a backslash is another texture.
  std::string back = x;
  // Only the last slash changes. The non-zero handle shows that the file still loads under this
  // spelling, while the table compares names as they were given.
  back[back.rfind('/')] = '\\';
  int32_t d = tm_load(back.c_str(), 1);
  EXPECT_NE(d, 0);
  EXPECT_NE(d, a);
  EXPECT_EQ(tm_entry(2)->handle, d);
  EXPECT_TRUE(tm_entry(3)->free);
  EXPECT_STREQ(tm_entry(3)->name, "empty");
}

TEST_F(TextureManager, NewTextureStaysBoundSharedBindsNothing) {
  std::string x = dir + "/x.tga";
  int32_t a = tm_load(x.c_str(), 0);
  EXPECT_EQ(bound(), a);
  // Unbinding first makes a bind by the shared load visible: it would bring back a instead of 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(tm_load(x.c_str(), 0), a);
  EXPECT_EQ(bound(), 0);
}

TEST_F(TextureManager, DxtOptionsBeforeEverySearch) {
  gl_ext.dxt1 = true;
  gl_ext.dxt5 = true;
  std::string x = dir + "/x.tga";
  tm_load(x.c_str(), 1);
  tm_load(x.c_str(), 1);
  // The second load finds its entry and never reaches the loader, yet the options are sent again.
  // The format whose flag stayed clear is sent as 0 rather than left out.
  std::vector<std::string> want = {"opt 33776=1", "opt 33778=0", "opt 33779=1", "load " + x,
                                   "opt 33776=1", "opt 33778=0", "opt 33779=1"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(TextureManager, FilterModes) {
  // chain says whether smaller levels are expected. A 4 x 4 picture has level 2 at 4 >> 2 = 1
  // pixel wide; where no chain was made, GL reports width 0 for it.
  struct {
    int mode;
    GLint mag, min;
    bool chain;
  } modes[] = {{0, GL_NEAREST, GL_NEAREST, false},
               {1, GL_LINEAR, GL_LINEAR, false},
               {2, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, true},
               {3, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true}};
  std::string x = dir + "/x.tga";
  for (auto& m : modes) {
    SCOPED_TRACE(m.mode);
    int32_t h = tm_load(x.c_str(), m.mode);
    ASSERT_NE(h, 0);
    glBindTexture(GL_TEXTURE_2D, h);
    EXPECT_EQ(tex_param(GL_TEXTURE_MAG_FILTER), m.mag);
    EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), m.min);
    EXPECT_EQ(tex_level(0, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(tex_level(2, GL_TEXTURE_WIDTH), m.chain ? 1 : 0); // gluBuild2DMipmaps made the chain
    EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_S), GL_REPEAT);      // no wrap mode is set
  }
  // GL holds an error until it is asked, so one check here covers all four modes.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureManager, ModesOutsideZeroToThreeClaimButUploadNothing) {
  std::string x = dir + "/x.tga";
  for (int mode : {4, -1}) {
    SCOPED_TRACE(mode);
    int32_t h = tm_load(x.c_str(), mode);
    ASSERT_NE(h, 0);
    EXPECT_EQ(bound(), h);
    EXPECT_TRUE(glIsTexture(h));
    // The name was generated and bound, but level 0 was never specified, so GL reports width 0.
    EXPECT_EQ(tex_level(0, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR); // GL's default
    EXPECT_EQ(tm_load(x.c_str(), mode), h);                                // found and shared
  }
  EXPECT_EQ(tm_entry(0)->mode, 4);
  EXPECT_EQ(tm_entry(0)->refs, 2);
  EXPECT_EQ(tm_entry(1)->mode, -1);
}

TEST_F(TextureManager, LoaderFailureGivesZeroAndTheEntryBack) {
  std::string log = log_of([](const std::string& d) {
    EXPECT_EQ(tm_load("data\\missing.tga", 1), 0);
    EXPECT_TRUE(tm_entry(0)->free);
    EXPECT_EQ(tm_entry(0)->refs, 0);
    EXPECT_NE(tm_load((d + "/x.tga").c_str(), 1), 0);
  });
  EXPECT_NE(log.find("Error occoured ! Texture Loader Error. ( data\\missing.tga )\n"), std::string::npos) << log;
  // Had the failed load kept its entry, this name would be in entry 1.
  EXPECT_EQ(std::string(tm_entry(0)->name), dir + "/x.tga"); // took the lowest free entry
  EXPECT_TRUE(tm_entry(1)->free);
}

TEST_F(TextureManager, FullTableGivesZeroWithALogLine) {
  txLoad = any_name_loader;
  std::string log = log_of([](const std::string&) {
    // Each name is new, so nothing is shared and every load takes an entry. Mode 4 uploads no
    // pixels, which keeps filling the table cheap.
    for (int i = 0; i < TM_ENTRIES; i++) ASSERT_NE(tm_load(("t" + std::to_string(i)).c_str(), 4), 0);
    EXPECT_EQ(tm_load("one too many", 4), 0);
    EXPECT_NE(tm_load("t7", 4), 0); // sharing still works
  });
  EXPECT_NE(log.find("texture table full"), std::string::npos) << log;
  EXPECT_NE(log.find("one too many"), std::string::npos);
  // Valid indices run from 0 to TM_ENTRIES - 1; either side gives null.
  EXPECT_EQ(tm_entry(TM_ENTRIES), nullptr);
  EXPECT_EQ(tm_entry(-1), nullptr);
}

TEST_F(TextureManager, UncompressedPixelsArriveIntactAndUpright) {
  // 5 x 3 RGB: rows of 15 bytes, which GL's default alignment would misread.
  std::vector<uint8_t> p = checker(5, 3, 3);
  std::string path = dir + "/odd.tga";
  ASSERT_TRUE(tga_write(path.c_str(), 5, 3, 3, p.data(), true, false));
  int32_t h = tm_load(path.c_str(), 1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(tm_entry(0)->depth, 24);
  EXPECT_EQ(tex_level(0, GL_TEXTURE_INTERNAL_FORMAT), 3); // depth / 8 components
  // Texture row 0 (t = 0, which layers draw at the top) is the picture's top row.
  EXPECT_EQ(tex_image(0, GL_RGB, p.size()), p);
}

namespace {

// Needs both the format in GL's own list and the entry point for uploading it. The vector has at
// least one element even when GL lists no formats.
bool gl_takes_dxt1() {
  GLint n = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
  std::vector<GLint> f(n > 0 ? n : 1);
  if (n > 0) glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, f.data());
  for (GLint i = 0; i < n; i++)
    if (f[i] == TX_GL_DXT1_RGB) return ext::glCompressedTexImage2DARB != nullptr;
  return false;
}

} // namespace

TEST_F(TextureManager, DxtDdsCompressedWhenGlTakesItRgbaWhenNot) {
  if (!gl_takes_dxt1()) GTEST_SKIP() << "this GL has no DXT1";
  std::string path = dir + "/m.dds";
  std::vector<uint8_t> dds = dxt1_dds_8x8();
  write_text(path, std::string(dds.begin(), dds.end()));

  // Must be set before the load, since tm_load passes the flags on to the loader at each call.
  gl_ext.dxt1 = true;
  int32_t c = tm_load(path.c_str(), 1); // mode 1, yet every stored level goes up
  ASSERT_NE(c, 0);
  EXPECT_EQ(tex_param(GL_TEXTURE_MAX_LEVEL), 3);
  std::vector<std::vector<uint8_t>> gl_decoded;
  for (int l = 0; l < 4; l++) {
    SCOPED_TRACE(l);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_COMPRESSED), GL_TRUE);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_INTERNAL_FORMAT), TX_GL_DXT1_RGB);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_WIDTH), 8 >> l);
    // DXT1 stores each 4 x 4 block in 8 bytes. 8 x 8 is four blocks, 32 bytes; the 4, 2 and 1
    // pixel levels each still take one whole block.
    EXPECT_EQ(tex_level(l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), l == 0 ? 32 : 8);
    int s = 8 >> l;
    gl_decoded.push_back(tex_image(l, GL_RGBA, static_cast<size_t>(s) * s * 4));
  }
  EXPECT_EQ(tm_entry(0)->depth, 4);

  gl_ext.dxt1 = false;
  // Mode 3 matters: with mode 1 the name and mode would match entry 0, and the compressed texture
  // would be shared instead of loaded again.
  int32_t r = tm_load(path.c_str(), 3); // a new entry: the loader decodes to RGBA
  ASSERT_NE(r, 0);
  EXPECT_EQ(tex_param(GL_TEXTURE_MAX_LEVEL), 3);
  for (int l = 0; l < 4; l++) {
    SCOPED_TRACE(l);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_COMPRESSED), GL_FALSE);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_INTERNAL_FORMAT), 4);
    int s = 8 >> l;
    // Our block decoder gives what GL's own decompression gives, give or take
    // the rounding of the thirds.
    std::vector<uint8_t> ours = tex_image(l, GL_RGBA, static_cast<size_t>(s) * s * 4);
    ASSERT_EQ(ours.size(), gl_decoded[l].size());
    for (size_t i = 0; i < ours.size(); i++) EXPECT_NEAR(ours[i], gl_decoded[l][i], 1) << "byte " << i;
  }
  EXPECT_EQ(tm_entry(1)->depth, 32);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An uncompressed DDS brings its own smaller levels: every one goes to GL as
// stored, whatever the mode, rather than levels GL would make.
TEST_F(TextureManager, UncompressedDdsLevelsGoUpAsStored) {
  const std::string path = std::string(SOLSTARA_SOURCE_DIR) + "/tests/textures/fixtures/dds-argb-mips.dds";
  // Mode 1 makes no chain of its own, so levels 1 to 3 can only have come from the file.
  int32_t t = tm_load(path.c_str(), 1);
  ASSERT_NE(t, 0);
  EXPECT_EQ(tm_entry(0)->depth, 32);
  EXPECT_EQ(tex_param(GL_TEXTURE_MAX_LEVEL), 3);
  // The same file decoded directly gives the bytes each level should hold in GL.
  Decoded d;
  decode(fixture("dds-argb-mips.dds"), d);
  ASSERT_NE(d.b, nullptr) << d.error;
  for (int l = 0; l < 4; l++) {
    SCOPED_TRACE(l);
    EXPECT_EQ(tex_level(l, GL_TEXTURE_WIDTH), 8 >> l);
    EXPECT_EQ(tex_image(l, GL_RGBA, d.b->sizes[l]), std::vector<uint8_t>(d.b->images[l], d.b->images[l] + d.b->sizes[l]));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

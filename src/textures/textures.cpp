// The texture manager: one table entry per (name, mode), decoded by the
// texture loader module and uploaded to GL with the mode's filters.
#include "textures/textures.h"

#include "platform/platform.h"

#include <cstring>
#include <string>

namespace {

txNode g_table[TM_ENTRIES];

// The table is ready before anything runs, as when the program's units start.
struct TableInit {
  TableInit() { tm_start(); }
} g_table_init;

void set_name(txNode& n, const char* name) {
  size_t len = std::strlen(name);
  if (len > 255) len = 255; // a short string holds 255 characters
  std::memcpy(n.name, name, len);
  n.name[len] = 0;
}

void clear_entry(txNode& n) {
  set_name(n, "empty");
  n.handle = 0;
  n.uploaded = false;
  n.free = true;
  n.mode = 3;
  n.refs = 0;
  n.depth = 0;
}

// A record from the loader that would make GL read past its buffers is not
// uploaded: a level missing, or smaller than its size says.
bool bitmap_sound(const txBitmap& b, std::string& why) {
  if (b.width <= 0 || b.height <= 0 || b.levels < 1 || b.levels > TX_MAX_LEVELS) {
    why = "size or level count out of range";
    return false;
  }
  const bool compressed = b.kind == TX_KIND_COMPRESSED;
  if (!compressed && b.depth != 24 && b.depth != 32) {
    why = "depth " + std::to_string(b.depth) + " not 24 or 32";
    return false;
  }
  const int bpp = b.format ? 4 : 3; // what GL reads per pixel
  int32_t w = b.width, h = b.height;
  for (int l = 0; l < b.levels; l++) {
    if (!b.images[l] || b.sizes[l] <= 0) {
      why = "level " + std::to_string(l) + " missing";
      return false;
    }
    if (!compressed && static_cast<int64_t>(w) * h * bpp > b.sizes[l]) {
      why = "level " + std::to_string(l) + " smaller than its size";
      return false;
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return true;
}

// Uploads the image into the bound texture.
void upload(const txBitmap& b, bool mipmapped) {
  if (b.kind == TX_KIND_COMPRESSED) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    int32_t w = b.width, h = b.height;
    for (int l = 0; l < b.levels; l++) {
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      if (ext::glCompressedTexImage2DARB)
        ext::glCompressedTexImage2DARB(GL_TEXTURE_2D, l, b.format, w, h, 0, b.sizes[l], b.images[l]);
      w /= 2;
      h /= 2;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, b.levels - 1);
    return;
  }
  const GLenum format = b.format ? GL_RGBA : GL_RGB;
  const GLint internal = b.depth / 8;
  // Rows are packed tightly; GL's default alignment of 4 would read past the
  // end of an RGB image whose row is not a multiple of 4 bytes.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (b.levels > 1) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    int32_t w = b.width, h = b.height;
    for (int l = 0; l < b.levels; l++) {
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      glTexImage2D(GL_TEXTURE_2D, l, internal, w, h, 0, format, GL_UNSIGNED_BYTE, b.images[l]);
      w /= 2;
      h /= 2;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, b.levels - 1);
  } else if (!mipmapped) {
    glTexImage2D(GL_TEXTURE_2D, 0, internal, b.width, b.height, 0, format, GL_UNSIGNED_BYTE, b.images[0]);
  } else {
    gluBuild2DMipmaps(GL_TEXTURE_2D, internal, b.width, b.height, format, GL_UNSIGNED_BYTE, b.images[0]);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

} // namespace

void tm_start() {
  for (txNode& n : g_table) clear_entry(n);
}

const txNode* tm_entry(int index) {
  if (index < 0 || index >= TM_ENTRIES) return nullptr;
  return &g_table[index];
}

int32_t tm_load(const char* filename, int32_t mode) {
  if (!filename) filename = "";
  // The loader learns before every load which compressed formats GL takes.
  if (txOptions) {
    txOptions(TX_OPT_DXT1, gl_ext.dxt1 ? 1 : 0);
    txOptions(TX_OPT_DXT3, gl_ext.dxt3 ? 1 : 0);
    txOptions(TX_OPT_DXT5, gl_ext.dxt5 ? 1 : 0);
  }
  txNode probe;
  set_name(probe, filename); // compared as the short string it is stored as

  int32_t found = 0;
  for (txNode& n : g_table) {
    if (!n.free && n.uploaded && n.mode == mode && std::strcmp(n.name, probe.name) == 0) {
      n.refs++;
      found = n.handle;
    }
  }
  if (found) return found;

  txNode* entry = nullptr;
  for (txNode& n : g_table)
    if (n.free) {
      entry = &n;
      break;
    }
  if (!entry) {
    sys_log(std::string("[tm] texture table full (") + std::to_string(TM_ENTRIES) + " entries), not loaded: " +
            probe.name);
    return 0;
  }
  set_name(*entry, probe.name);
  entry->free = false;
  entry->mode = mode;
  entry->refs = 1;

  txBitmap* bmp = txLoad ? txLoad(probe.name) : nullptr;
  std::string why;
  if (bmp && !bitmap_sound(*bmp, why)) {
    sys_log("[tm] image record from the loader refused (" + why + "): " + probe.name);
    if (txFree) txFree(&bmp);
    bmp = nullptr;
  }
  if (!bmp) {
    sys_log(std::string("Error occoured ! Texture Loader Error. ( ") + probe.name + " )");
    clear_entry(*entry); // nothing was made: the entry goes back
    return 0;
  }

  GLuint name = 0;
  glGenTextures(1, &name);
  entry->handle = static_cast<int32_t>(name);
  glBindTexture(GL_TEXTURE_2D, name);
  entry->depth = bmp->depth;

  static const GLint mag[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_LINEAR};
  static const GLint min[4] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  if (mode >= 0 && mode <= 3) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag[mode]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min[mode]);
    upload(*bmp, mode >= 2);
  }
  entry->uploaded = true;
  if (txFree) txFree(&bmp);
  return entry->handle;
}

int32_t tm_reload(const char* filename, std::string& error) {
  txNode probe;
  set_name(probe, filename ? filename : "");
  bool named = false;
  for (const txNode& n : g_table) named |= !n.free && n.uploaded && std::strcmp(n.name, probe.name) == 0;
  if (!named) {
    error = "no texture is made from it";
    return 0;
  }
  txBitmap* bmp = txLoad ? txLoad(probe.name) : nullptr;
  std::string why;
  if (bmp && !bitmap_sound(*bmp, why)) {
    if (txFree) txFree(&bmp);
    bmp = nullptr;
  }
  if (!bmp) {
    error = why.empty() ? "the texture loader cannot read it" : "image record refused (" + why + ")";
    return 0;
  }
  int32_t count = 0;
  for (txNode& n : g_table) {
    if (n.free || !n.uploaded || std::strcmp(n.name, probe.name) != 0) continue;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(n.handle));
    if (n.mode >= 0 && n.mode <= 3) upload(*bmp, n.mode >= 2);
    n.depth = bmp->depth;
    count++;
  }
  if (txFree) txFree(&bmp);
  return count;
}

// PNG, JPEG and BMP for the texture loader: checks on the file before
// stb_image sees it (what the decoder would size or index by without
// checking), then the decode through the guard of tl_stb.cpp.
#include "TL/tl_internal.h"
#include "TL/tl_stb.h"

#include <cstring>
#include <vector>

namespace tl {
namespace {

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A chunk type as text, for messages; bytes that are not letters shown as '?'.
std::string chunk_name(const uint8_t* type) {
  std::string s(reinterpret_cast<const char*>(type), 4);
  for (char& c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '?';
  return s;
}

// What the decode needs to know of a PNG before stb_image reads it.
struct PngFacts {
  int colour_type = -1, depth = 0;        // from IHDR
  size_t plte_at = 0;                     // offset of the PLTE chunk, 0 when none
  uint32_t plte_bytes = 0, trns_bytes = 0; // tRNS before the first IDAT only
};

// stb_image sizes its buffer for a PNG chunk by the chunk's length field
// before it reads the chunk, so a few bytes can ask for any amount. Every
// chunk up to IEND must lie inside the file, checksum included, and the
// file must reach its IEND: the decoder reads a missing one as a chunk of
// type zero and refuses without a reason.
bool png_walk(const uint8_t* data, size_t size, PngFacts& png, std::string& error) {
  Reader r{data, size};
  r.skip(8); // the signature
  std::string last;
  size_t last_at = 0;
  bool idat = false;
  while (true) {
    const size_t at = r.pos;
    if (r.left() == 0) {
      error = last.empty() ? "PNG: no chunks after the signature"
                           : "PNG: no IEND chunk: the file ends after the " + last + " chunk at offset " +
                                 std::to_string(last_at) + " (cut short?)";
      return false;
    }
    const uint8_t* head = r.take(8); // length (big-endian), type
    if (!head) {
      error = fmt("PNG: file ends inside the header of the chunk at offset %lld (cut short?)", static_cast<long long>(at));
      return false;
    }
    const uint32_t len = be32(head);
    const std::string type = chunk_name(head + 4);
    const uint8_t* body = r.take(len);
    if (!body) {
      error = "PNG: chunk " + type + fmt(" at offset %lld says %lld bytes, the file holds %lld after its header",
                                          static_cast<long long>(at), static_cast<long long>(len),
                                          static_cast<long long>(size - at - 8));
      return false;
    }
    if (!r.skip(4)) {
      error = "PNG: file ends inside the checksum of the " + type + fmt(" chunk at offset %lld (cut short?)",
                                                                         static_cast<long long>(at));
      return false;
    }
    if (type == "IHDR" && len == 13) {
      png.depth = body[8];
      png.colour_type = body[9];
    } else if (type == "PLTE") {
      png.plte_at = at;
      png.plte_bytes = len;
    } else if (type == "tRNS" && !idat) {
      png.trns_bytes = len;
    } else if (type == "IDAT") {
      idat = true;
    } else if (type == "IEND") {
      return true;
    }
    last = type;
    last_at = at;
  }
}

// stb_image keeps a palette image's colours in a table of 256 it fills only
// as far as the PLTE chunk goes: an index past the palette read whatever the
// stack held. Such a file is decoded from a copy whose palette is padded
// with black to every index its bit depth can hold, so those pixels come out
// opaque black, as other decoders make them. The copy's PLTE checksum is
// left as it was: the decoder does not read checksums. Empty when no copy is
// needed; a tRNS longer than the palette is refused (the decoder would have
// refused it against the short palette).
bool png_full_palette(const uint8_t* data, size_t size, const PngFacts& png, std::vector<uint8_t>& copy,
                      std::string& error) {
  if (png.colour_type != 3 || png.plte_at == 0 || png.plte_bytes % 3 != 0 || png.depth < 1 || png.depth > 8)
    return true; // nothing to pad, or the decoder refuses the file itself
  const uint32_t colours = png.plte_bytes / 3, room = 1u << png.depth;
  if (png.trns_bytes > colours) {
    error = fmt("PNG: tRNS holds %lld alpha values for a palette of %lld colours", png.trns_bytes, colours);
    return false;
  }
  if (colours >= room) return true;
  const size_t end_of_colours = png.plte_at + 8 + png.plte_bytes;
  copy.reserve(size + (room - colours) * 3);
  copy.assign(data, data + end_of_colours);
  copy.insert(copy.end(), (room - colours) * 3, 0);
  copy.insert(copy.end(), data + end_of_colours, data + size);
  const uint32_t len = room * 3;
  for (int i = 0; i < 4; i++) copy[png.plte_at + i] = static_cast<uint8_t>(len >> (24 - 8 * i));
  return true;
}

// stb_image builds a JPEG Huffman table by its 16 code counts without
// checking that they add up to at most 256, the room it has for one table's
// codes; more runs over the table. Every DHT segment is walked the way the
// decoder will read it and a table of more than 256 codes is refused. Bytes
// between segments are skipped up to the next 0xFF, as the decoder does
// before the frame header; inside a scan only 0xFF followed by a byte other
// than 0 and 0xFF starts a marker.
//
// A scan must also name only tables that a DHT segment before it defined:
// the decoder would otherwise decode through a table it never filled in.
// It reads a baseline scan with its DC and AC tables; a progressive one with
// its DC table for a first DC scan, none for a DC refinement, its AC table
// for an AC scan.
//
// Each scan decodes the whole picture, read from whatever data it has (zeros
// once that runs out), so scans are counted too: a baseline frame codes each
// of its components in one scan, a progressive one in at most
// kMaxProgressiveScans (encoders write about ten). Without that, 11 KB of
// scan headers over a 511 x 7433 frame took 1.3 s to decode; 32 scans over
// the largest frame a 1 KB file may have take 0.3 s.
constexpr int kMaxProgressiveScans = 32;

// The frame types the decoder does not read, which it would call an unknown marker.
const char* unsupported_frame(uint8_t marker) {
  switch (marker) {
  case 0xC3: return "lossless";
  case 0xC5: return "hierarchical sequential";
  case 0xC6: return "hierarchical progressive";
  case 0xC7: return "hierarchical lossless";
  case 0xC9: return "arithmetic-coded sequential";
  case 0xCA: return "arithmetic-coded progressive";
  case 0xCB: return "arithmetic-coded lossless";
  case 0xCD: return "arithmetic-coded hierarchical sequential";
  case 0xCE: return "arithmetic-coded hierarchical progressive";
  case 0xCF: return "arithmetic-coded hierarchical lossless";
  default: return nullptr;
  }
}

bool jpeg_tables_fit(const uint8_t* data, size_t size, std::string& error) {
  Reader r{data, size};
  r.skip(2); // SOI
  uint8_t b = 0;
  bool defined[2][4] = {}; // [DC, AC][table]
  bool progressive = false;
  int components = 4, scans = 0; // the frame's components, as far as known
  while (true) {
    // The next marker: 0xFF, any fill 0xFFs, then its code.
    do {
      if (!r.u8(b)) return true;
    } while (b != 0xFF);
    do {
      if (!r.u8(b)) return true;
    } while (b == 0xFF);
    const uint8_t marker = b;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
    if (const char* kind = unsupported_frame(marker)) {
      error = std::string("JPEG: ") + kind + fmt(" frame (marker 0xFF%02llX) not supported: baseline and progressive only", marker);
      return false;
    }
    if (marker == 0xD9) return true;                                                        // EOI
    const size_t at = r.pos - 2;
    uint8_t hi, lo;
    if (!r.u8(hi) || !r.u8(lo)) return true; // the decoder stops there too
    long left = (hi << 8 | lo) - 2;
    if (marker == 0xC4) {
      while (left > 0) {
        // Past the end of the file the decoder reads zeros: so does this.
        uint8_t counts[17] = {};
        const size_t have = r.left() < 17 ? r.left() : 17;
        if (have == 0) return true;
        std::memcpy(counts, r.take(have), have);
        if (counts[0] >> 4 < 2 && (counts[0] & 15) < 4) defined[counts[0] >> 4][counts[0] & 15] = true;
        int codes = 0;
        for (int i = 1; i < 17; i++) codes += counts[i];
        if (codes > 256) {
          error = fmt("JPEG: Huffman table at offset %lld holds %lld codes, 256 at most", static_cast<long long>(at),
                      codes);
          return false;
        }
        if (!r.skip(static_cast<size_t>(codes))) return true;
        left -= 17 + codes;
      }
      if (left != 0) {
        error = fmt("JPEG: Huffman tables at offset %lld run past their segment", static_cast<long long>(at));
        return false;
      }
      continue;
    }
    if (left < 0 || left > static_cast<long>(r.left())) return true;
    Reader seg{r.take(static_cast<size_t>(left)), static_cast<size_t>(left)};
    if (marker == 0xC2) progressive = true;
    if ((marker == 0xC0 || marker == 0xC1 || marker == 0xC2) && left >= 6 && seg.data[5] >= 1)
      components = seg.data[5];
    if (marker == 0xDA) {
      const int most = progressive ? kMaxProgressiveScans : components;
      if (++scans > most) {
        error = progressive ? fmt("JPEG: more than %lld scans in a progressive frame", most)
                            : fmt("JPEG: more scans than components (%lld) in a baseline frame", components);
        return false;
      }
    }
    uint8_t ns;
    if (marker == 0xDA && seg.u8(ns) && seg.left() >= 2u * ns + 3) {
      const uint8_t* comps = seg.take(2u * ns);
      const uint8_t ss = seg.data[seg.pos], ah = seg.data[seg.pos + 2] >> 4;
      const bool uses_dc = !progressive || (ss == 0 && ah == 0), uses_ac = !progressive || ss != 0;
      for (int i = 0; i < ns; i++) {
        const int dc = comps[2 * i + 1] >> 4, ac = comps[2 * i + 1] & 15;
        const bool dc_missing = uses_dc && dc < 4 && !defined[0][dc];
        if (dc_missing || (uses_ac && ac < 4 && !defined[1][ac])) {
          error = fmt(dc_missing ? "JPEG: scan at offset %lld uses DC Huffman table %lld, which no DHT segment defined"
                                 : "JPEG: scan at offset %lld uses AC Huffman table %lld, which no DHT segment defined",
                      static_cast<long long>(at), dc_missing ? dc : ac);
          return false;
        }
      }
    }
    // After a scan header, the entropy-coded data runs to the next marker,
    // which the loop above finds: 0xFF 0x00 is a data byte, skipped as "no length".
  }
}

// stb_image reads uncompressed and bit-field BMPs; it refuses the others with
// a word that names the wrong thing once its own header check has passed.
bool bmp_supported(const uint8_t* data, size_t size, std::string& error) {
  Reader r{data, size};
  uint32_t header_size, compression;
  uint16_t planes, bpp;
  if (!r.skip(14) || !r.u32(header_size)) {
    error = "BMP: file shorter than its headers";
    return false;
  }
  if (header_size != 12 && header_size != 40 && header_size != 56 && header_size != 108 && header_size != 124) {
    error = fmt("BMP: header of %lld bytes, not one the decoder reads (12, 40, 56, 108 or 124)", header_size);
    return false;
  }
  if (header_size < 40 || !r.skip(8) || !r.u16(planes) || !r.u16(bpp) || !r.u32(compression))
    return true; // an old header has no compression field; a short one, the decoder's own checks speak
  switch (compression) {
  case 0:
  case 3: return true;
  case 1: error = "BMP: RLE8 compression not supported (uncompressed and bit-field BMPs only)"; return false;
  case 2: error = "BMP: RLE4 compression not supported (uncompressed and bit-field BMPs only)"; return false;
  case 4: error = "BMP: a JPEG inside a BMP not supported"; return false;
  case 5: error = "BMP: a PNG inside a BMP not supported"; return false;
  default: error = fmt("BMP: compression %lld not supported (uncompressed and bit-field BMPs only)", compression); return false;
  }
}

// stb_image's reasons are short codes; these are what they mean.
const struct {
  const char* code;
  const char* text;
} kStbReasons[] = {
    {"outofmem", "out of memory"},
    {"too large", "picture too large to decode"},
    {"unknown image type", "not a picture the decoder recognises"},
    // PNG
    {"bad png sig", "not a PNG signature"},
    {"first not IHDR", "the first chunk is not IHDR"},
    {"multiple IHDR", "more than one IHDR chunk"},
    {"bad IHDR len", "IHDR chunk of the wrong length"},
    {"1/2/4/8/16-bit only", "bit depth other than 1, 2, 4, 8 or 16"},
    {"bad ctype", "colour type and bit depth that do not go together"},
    {"bad comp method", "unknown compression method"},
    {"bad filter method", "unknown filter method"},
    {"bad interlace method", "unknown interlace method"},
    {"0-pixel image", "width or height of zero"},
    {"invalid PLTE", "PLTE chunk that is not a whole number of colours, or more than 256"},
    {"tRNS after IDAT", "tRNS chunk after the image data"},
    {"tRNS before PLTE", "tRNS chunk before the palette"},
    {"bad tRNS len", "tRNS chunk of the wrong length"},
    {"tRNS with alpha", "tRNS chunk in a picture that has an alpha channel"},
    {"no PLTE", "palette picture without a PLTE chunk"},
    {"no IDAT", "no IDAT chunk"},
    {"outofdata", "image data cut short"},
    {"not enough pixels", "image data shorter than the picture"},
    {"invalid filter", "unknown row filter"},
    {"invalid width", "rows of the wrong length"},
    {"bad zlib header", "compressed data with a bad zlib header"},
    {"no preset dict", "compressed data that needs a preset dictionary"},
    {"bad compression", "compressed data corrupt (bad block type)"},
    {"bad huffman code", "corrupt Huffman codes"},
    {"bad codelengths", "compressed data corrupt (bad code lengths)"},
    {"bad dist", "compressed data corrupt (bad distance)"},
    {"bad sizes", "compressed data corrupt (bad stored block)"},
    {"read past buffer", "compressed data cut short"},
    {"unexpected end", "compressed data cut short"},
    {"output buffer limit", "compressed data longer than the picture"},
    {"zlib corrupt", "compressed data corrupt"},
    // JPEG
    {"no SOI", "no start-of-image marker"},
    {"no SOF", "no frame header"},
    {"only 8-bit", "samples of more than 8 bits"},
    {"bad SOF len", "frame header of the wrong length"},
    {"bad component count", "unsupported number of components"},
    {"bad H", "bad horizontal sampling factor"},
    {"bad V", "bad vertical sampling factor"},
    {"bad TQ", "frame names a quantisation table that does not exist"},
    {"0 width", "width of zero"},
    {"no header height", "height given only after the first scan (DNL)"},
    {"bad DNL len", "DNL segment of the wrong length"},
    {"bad DNL height", "DNL height that differs from the frame's"},
    {"bad DHT header", "bad Huffman table header"},
    {"bad code lengths", "Huffman table with bad code lengths"},
    {"bad DQT type", "bad quantisation table type"},
    {"bad DQT table", "bad quantisation table number"},
    {"bad DRI len", "restart interval segment of the wrong length"},
    {"bad SOS len", "scan header of the wrong length"},
    {"bad SOS component count", "scan with a bad number of components"},
    {"bad SOS", "bad scan header"},
    {"bad COM len", "comment segment of the wrong length"},
    {"bad APP len", "application segment of the wrong length"},
    {"bad AC huff", "scan names a bad AC Huffman table"},
    {"bad DC huff", "scan names a bad DC Huffman table"},
    {"can't merge dc and ac", "progressive scan that codes DC and AC together"},
    {"expected marker", "data where a marker should be"},
    {"unknown marker", "unknown or unsupported marker"},
    // BMP
    {"not BMP", "not a BMP header"},
    {"unknown BMP", "header of unknown size"},
    {"bad BMP", "corrupt header"},
    {"bad bpp", "unsupported bits per pixel"},
    {"bad masks", "bad colour masks"},
    {"bad offset", "pixel data offset inside the header"},
    {"invalid", "corrupt header"},
};

// The format, then what the decoder found wrong, in words.
std::string stb_reason(const char* format, const std::string& code) {
  std::string text = code;
  for (const auto& r : kStbReasons)
    if (code == r.code) text = r.text;
  if (code.size() > 20 && code.compare(code.size() - 20, 20, " PNG chunk not known") == 0)
    text = "unknown critical chunk '" + code.substr(0, code.size() - 20) + "'";
  if (text.empty()) text = "corrupt data";
  return std::string(format) + ": " + text;
}

} // namespace

txBitmap* decode_stb(const uint8_t* data, size_t size, const char* name, std::string& error) {
  const bool is_png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
  const bool is_jpeg = size >= 3 && std::memcmp(data, "\xFF\xD8\xFF", 3) == 0;
  const char* const format = is_jpeg ? "JPEG" : data[0] == 'B' ? "BMP" : "PNG";
  if (!is_png && !is_jpeg && data[0] != 'B') {
    error = "PNG: signature cut short or damaged";
    return nullptr;
  }
  PngFacts png;
  std::vector<uint8_t> padded;
  if (is_png && (!png_walk(data, size, png, error) || !png_full_palette(data, size, png, padded, error)))
    return nullptr;
  if (!padded.empty()) {
    data = padded.data();
    size = padded.size();
  }
  if (is_jpeg && !jpeg_tables_fit(data, size, error)) return nullptr;
  if (!is_png && !is_jpeg && !bmp_supported(data, size, error)) return nullptr;
  int w = 0, h = 0, comp = 0;
  bool is16 = false;
  std::string why;
  if (!tl_stb_info(data, size, w, h, comp, is16, why)) {
    error = stb_reason(format, why);
    return nullptr;
  }
  if (w <= 0 || h <= 0 || w > TX_MAX_DIMENSION || h > TX_MAX_DIMENSION) {
    error = std::string(format) + fmt(": size %lldx%lld out of range", w, h);
    return nullptr;
  }
  // A grey or RGB PNG with a tRNS colour key has alpha the header does not
  // show: ask for RGBA, or the key's transparency is lost.
  const bool colour_key = is_png && (png.colour_type == 0 || png.colour_type == 2) && png.trns_bytes > 0;
  int want = (comp == 2 || comp == 4 || colour_key) ? 4 : 3;
  // The header alone sets what the decoder allocates; the data that would
  // fill it has not been looked at. Its largest block is the picture, at 16
  // bits a channel for a 16-bit PNG.
  const size_t pixel_bytes = static_cast<size_t>(w) * h * want * (is16 ? 2 : 1);
  if (!decoded_size_fits(pixel_bytes, size)) {
    error = std::string(format) + fmt(": image of %lldx%lld would decode to %lld bytes, more than a file of %lld bytes may",
                                      w, h, static_cast<long long>(pixel_bytes), static_cast<long long>(size));
    return nullptr;
  }
  unsigned char* pixels = tl_stb_load(data, size, want, !options().top_first, w, h, why);
  if (!pixels) {
    error = stb_reason(format, why);
    return nullptr;
  }
  return single_level(name, pixels, w, h, want, error);
}

} // namespace tl

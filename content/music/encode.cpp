// Writers: 16-bit WAV for listening (the engine's WAV writer), Ogg Vorbis
// for the demo. Both write to a temporary name and rename, so a failed build
// never leaves half a file.
#include "synth.h"

#include "formats/picture_file.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Turns 16-bit PCM into files, and a Vorbis file back into float audio. The Ogg writer feeds
// interleaved samples to libvorbis block by block, lets libogg gather the packets into pages, and
// hands the completed temporary file to finish, which puts it in place. The reader decodes a whole
// file into separate left and right vectors, so that main can measure what lossy coding did to the
// peaks. Failures are printed to stderr and returned as false.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Takes over the open file and closes it whatever happens. The target is replaced only after
// flush, error check and close have all succeeded; otherwise the temporary file is removed.
bool finish(File f, const std::string& tmp, const std::string& path) {
  FILE* raw = f.release();
  const bool ok = std::fflush(raw) == 0 && !std::ferror(raw);
  // fclose stands first in the chain so that it runs even when ok is already false; its own result
  // counts because the last write can still fail there.
  if (std::fclose(raw) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "music: cannot write \"%s\"\n", path.c_str());
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool mus_write_wav(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate) {
  std::string error;
  if (sound_write_wav(path, pcm, channels, rate, error)) return true;
  std::fprintf(stderr, "music: WAV \"%s\": %s\n", path.c_str(), error.c_str());
  return false;
}

// pcm is interleaved, and each entry of tags is a complete NAME=value string.
bool mus_write_ogg(const std::string& path, const std::vector<int16_t>& pcm, int channels, int rate,
                   float quality, int serial, const std::vector<std::string>& tags) {
  if (channels < 1 || channels > 2) {
    std::fprintf(stderr, "music: Ogg writer takes 1 or 2 channels, not %d\n", channels);
    return false;
  }
  const std::string tmp = path + ".tmp";
  File f(std::fopen(tmp.c_str(), "wb"));
  if (!f) {
    std::fprintf(stderr, "music: cannot open \"%s\"\n", tmp.c_str());
    return false;
  }
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    std::fprintf(stderr, "music: the Vorbis encoder refused %d Hz, %d channels, quality %.2f\n", rate,
                 channels, quality);
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Solstara 2006 Invitation");
  vorbis_comment_add_tag(&vc, "ARTIST", "KORVAX");
  for (const std::string& t : tags) vorbis_comment_add(&vc, t.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);

  // Once a write fails, ok stays false and later pages are skipped, while encoding runs on to the
  // shared cleanup below.
  bool ok = true;
  auto write_page = [&](const ogg_page& pg) {
    ok = ok && std::fwrite(pg.header, 1, static_cast<size_t>(pg.header_len), f.get()) ==
                   static_cast<size_t>(pg.header_len);
    ok = ok && std::fwrite(pg.body, 1, static_cast<size_t>(pg.body_len), f.get()) ==
                   static_cast<size_t>(pg.body_len);
  };
  {
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    ogg_page pg;
    // Audio starts on a fresh page, as players expect.
    while (ogg_stream_flush(&os, &pg)) write_page(pg);
  }
  // Integer division drops an incomplete last frame: 9 stereo samples give 4 frames.
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  constexpr size_t kBlock = 4096;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min(kBlock, frames - at);
    if (n == 0) {
      // Zero tells the encoder that the input has ended, so it releases the remaining blocks and
      // marks the last packet. Empty pcm gets here at once.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      // The encoder wants one float array per channel; the factor 1/32768 maps -32768 to -1.0 and
      // 16384 to 0.5.
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = pcm[(at + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] * (1.0f / 32768.0f);
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        ogg_page pg;
        while (ogg_stream_pageout(&os, &pg)) {
          write_page(pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
    // The end was signalled but no page carried the end mark; without this exit the loop would go
    // round forever.
    if (n == 0 && !eos) {
      // Nothing more to flush: close the stream.
      ogg_page pg;
      while (ogg_stream_flush(&os, &pg)) write_page(pg);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  if (!ok) {
    std::fprintf(stderr, "music: write error on \"%s\"\n", tmp.c_str());
    f.reset();
    std::remove(tmp.c_str());
    return false;
  }
  return finish(std::move(f), tmp, path);
}

// The earlier content of out is dropped once the file proves to be stereo; after a decoding error
// it holds the part decoded so far.
bool mus_read_ogg(const std::string& path, MusAudio& out, std::vector<std::string>* tags) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) {
    std::fprintf(stderr, "music: cannot decode \"%s\"\n", path.c_str());
    return false;
  }
  const vorbis_info* vi = ov_info(&vf, -1);
  if (!vi || vi->channels != 2) {
    std::fprintf(stderr, "music: \"%s\" is not stereo Vorbis\n", path.c_str());
    ov_clear(&vf);
    return false;
  }
  out = MusAudio{};
  out.rate = static_cast<int>(vi->rate);
  if (tags) {
    tags->clear();
    if (const vorbis_comment* vc = ov_comment(&vf, -1))
      for (int i = 0; i < vc->comments; ++i)
        tags->emplace_back(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i]));
  }
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  // Only a hint for the allocation: total is negative when unknown, and the upper bound keeps a
  // bogus length from reserving huge memory.
  if (total > 0 && total < (ogg_int64_t{1} << 31)) {
    out.left.reserve(static_cast<size_t>(total));
    out.right.reserve(static_cast<size_t>(total));
  }
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    // n counts frames per channel. pcm points into the decoder's own buffers, which the next call
    // reuses, so the samples are copied out.
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      std::fprintf(stderr, "music: decoding \"%s\" failed (%ld)\n", path.c_str(), n);
      ov_clear(&vf);
      return false;
    }
    out.left.insert(out.left.end(), pcm[0], pcm[0] + n);
    out.right.insert(out.right.end(), pcm[1], pcm[1] + n);
  }
  ov_clear(&vf);
  return true;
}

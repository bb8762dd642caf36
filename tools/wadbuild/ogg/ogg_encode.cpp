// The builder's Ogg Vorbis encoder. It lives apart from the chunk writers so that nothing which
// links the engine's integer decoder also links the encoder library (both export the same names).
#include <vorbis/vorbisenc.h>

#include <algorithm>

#include "wadbuild/sounds.h"

namespace wadbuild {

// Feeds interleaved floats through libvorbis in blocks and collects the finished Ogg pages in one
// byte vector. Samples become analysis blocks, blocks become packets and packets become pages; the
// three header packets go in before any audio.
std::vector<uint8_t> encodeOgg(const std::vector<float>& samples, int32_t channels, int32_t rate, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    throw BuildError("Ogg encoder refused the format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed serial number keeps this field the same from run to run.
  ogg_stream_init(&os, 0x5EED);
  std::vector<uint8_t> out;
  auto flushPages = [&](bool force) {
    ogg_page og;
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      // The page points into the stream's own buffers, so it is copied out before the next libogg
      // call.
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  // Forced out so that audio starts on a fresh page, as Vorbis in Ogg requires.
  flushPages(true);
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  size_t done = 0;
  for (;;) {
    // 2500 frames go in as 1024, 1024, 452, then 0.
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      // Zero marks the end of input, so the drain below still yields the last blocks.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < channels; ++c) buf[c][i] = samples[(done + i) * channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flushPages(false);
      }
    }
    if (n == 0) break;
  }
  flushPages(true);
  // The info goes last because the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace wadbuild

/*
 * Renders a mono tone into interleaved 16-bit samples and wraps them as WAVE or Ogg Vorbis bytes.
 * MakeTone splits the length evenly among the notes, shapes each note with fade edges and an
 * optional decay, and copies every sample to all channels. WaveFile and VorbisFile then take that
 * output with the same channel count. The noise seed and the stream serial are fixed, so the same
 * settings give the same samples and the same serial on every run.
 */
#include "tone.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/wave.h"

namespace velmora::soundgen {

namespace {

// Each note fades in and out over this long, so notes join without clicks.
constexpr double kEdgeSeconds = 0.005;
// A fixed stream serial number keeps the encoded bytes the same every run.
constexpr int kSerial = 0x56454C4D;

}  // namespace

std::vector<std::int16_t> MakeTone(const ToneShape& shape) {
  // For 1 second at 44100 Hz this is 44100 frames; with three notes, each note gets 14700 of them.
  const std::size_t frames = static_cast<std::size_t>(std::llround(shape.seconds * shape.sampleRate));
  const std::size_t notes = shape.notes.empty() ? 1 : shape.notes.size();
  const std::size_t noteFrames = std::max<std::size_t>(1, frames / notes);
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(shape.channels));
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    // The min keeps the rounding remainder in the last note: with 44101 frames and three notes,
    // frame 44100 gives 3, which is held at note 2.
    std::size_t note = std::min(i / noteFrames, notes - 1);
    double frequency = shape.notes.empty() ? 0 : shape.notes[note];
    // t restarts at zero for each note, so every note begins at phase zero.
    double t = static_cast<double>(i - note * noteFrames) / shape.sampleRate;
    // The last note's length includes the remainder, so its fade-out ends exactly on the final
    // frame.
    double noteSeconds =
        static_cast<double>(note + 1 == notes ? frames - note * noteFrames : noteFrames) /
        shape.sampleRate;
    double phase = std::fmod(frequency * t, 1.0);
    double v = 0;
    if (shape.wave == "sine") v = std::sin(2 * std::numbers::pi * phase);
    if (shape.wave == "square") v = phase < 0.5 ? 1.0 : -1.0;
    if (shape.wave == "noise") {
      // The seed is a local that restarts at 12345 on each call, so the noise is identical every
      // run.
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits of the seed divided by 2^23 give 0 to just under 2, which is shifted to -1
      // to just under 1.
      v = static_cast<double>(seed >> 8) / (1u << 23) - 1.0;
    }
    double envelope = shape.amplitude;
    if (notes > 1 || shape.decayMs > 0) {
      // The envelope rises over the first 5 ms of each note and falls over its last 5 ms; a single
      // note without decay keeps hard edges.
      envelope *= std::min({1.0, t / kEdgeSeconds, (noteSeconds - t) / kEdgeSeconds});
    }
    // With a 100 ms decay, the level falls to about 37 percent of amplitude 0.1 s into each note.
    if (shape.decayMs > 0) envelope *= std::exp(-t * 1000.0 / shape.decayMs);
    auto sample =
        static_cast<std::int16_t>(std::lrint(std::clamp(v * envelope, -1.0, 1.0) * 32767.0));
    for (int c = 0; c < shape.channels; ++c)
      out[i * static_cast<std::size_t>(shape.channels) + c] = sample;
  }
  return out;
}

std::string WaveFile(const std::vector<std::int16_t>& samples, int channels, int sampleRate,
                     int bits) {
  if (bits == 16)
    return EncodeWaveFile(samples.data(), samples.size() * 2, channels, sampleRate, 16);
  std::string pcm;
  pcm.reserve(samples.size());
  // Keeps the high byte and shifts it to unsigned 8-bit: 32767 gives 255, 0 gives 128 and -32768
  // gives 0.
  for (std::int16_t s : samples) pcm.push_back(static_cast<char>((s >> 8) + 128));
  return EncodeWaveFile(pcm.data(), pcm.size(), channels, sampleRate, 8);
}

std::string VorbisFile(const std::vector<std::int16_t>& samples, int channels, int sampleRate,
                       float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  // A failed setup returns an empty string, which main reports as a refusal by the encoder.
  if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
    vorbis_info_clear(&info);
    return {};
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, kSerial);

  std::string out;
  ogg_page page;
  auto writePage = [&out](const ogg_page& p) {
    out.append(reinterpret_cast<const char*>(p.header), static_cast<std::size_t>(p.header_len));
    out.append(reinterpret_cast<const char*>(p.body), static_cast<std::size_t>(p.body_len));
  };
  ogg_packet header, headerComment, headerCode;
  // The three header packets are flushed onto their own pages before any audio.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t kChunk = 1024;
  ogg_packet packet;
  for (std::size_t done = 0;;) {
    // Frames are fed 1024 at a time; when none remain, a zero-length write tells the encoder the
    // stream has ended.
    std::size_t n = std::min(kChunk, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          // Interleaved samples are split per channel and scaled to floats from -1 to just under
          // 1.
          buffer[c][i] = samples[(done + i) * static_cast<std::size_t>(channels) + c] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    // Packets are drained after every write, and once more after the end marker, before the loop
    // breaks.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) writePage(page);
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) writePage(page);

  // The final flush above writes the last partial page; the states are then cleared in reverse
  // order of setup.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace velmora::soundgen

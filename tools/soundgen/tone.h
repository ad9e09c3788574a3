// Test and demo sounds: tones, note sequences and clicks as 16-bit PCM,
// written as WAVE files or encoded as Ogg Vorbis with libvorbisenc. The
// output is the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::soundgen {

struct ToneShape {
  std::string wave = "sine";       // sine, square, noise or silence
  std::vector<double> notes{440};  // Hz, played one after another
  double amplitude = 0.5;          // of full scale
  double seconds = 1.0;
  double decayMs = 0;  // exponential decay time of each note; 0 = none
  int sampleRate = 44100;
  int channels = 2;
};

// Interleaved 16-bit samples.
std::vector<std::int16_t> MakeTone(const ToneShape& shape);

// A WAVE file of the samples at 16 bits, or at 8 bits (unsigned).
std::string WaveFile(const std::vector<std::int16_t>& samples, int channels, int sampleRate,
                     int bits);
// An Ogg Vorbis file (quality -0.1 to 1.0); "" when the encoder refuses.
std::string VorbisFile(const std::vector<std::int16_t>& samples, int channels, int sampleRate,
                       float quality);

}  // namespace velmora::soundgen

// velmora-soundgen: writes a tone, a note sequence or a click as a WAVE or
// Ogg Vorbis file, for test games and the demo.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "tone.h"

using namespace velmora;

namespace {

// Reads the output path and the option pairs into a ToneShape plus two encoder settings, checks
// them, renders samples with MakeTone and encodes them with VorbisFile or WaveFile according to
// the output's extension. The file is written only after encoding succeeds; bad arguments give
// status 2, and encoder or write failures give status 1.
void Usage() {
  std::fputs(
      "usage: velmora-soundgen OUT.wav|OUT.ogg [options]\n"
      "  --wave sine|square|noise|silence (sine)\n"
      "  --freq HZ                    one note (440)\n"
      "  --notes HZ,HZ,...            notes one after another\n"
      "  --amp A                      amplitude 0..1 (0.5)\n"
      "  --seconds S                  length (1)\n"
      "  --decay MS                   exponential decay of each note (none)\n"
      "  --rate HZ                    sample rate (44100)\n"
      "  --channels 1|2               (2)\n"
      "  --bits 8|16                  WAVE only (16)\n"
      "  --quality Q                  Ogg only, -0.1..1 (0.3)\n",
      stderr);
}

std::vector<double> ParseList(const std::string& text) {
  std::vector<double> values;
  std::size_t start = 0;
  // The <= runs one more pass after the last comma, so "440,880," yields 440, 880 and 0, and an
  // empty string yields a single 0.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    // atof gives 0 for text it cannot read, so a bad field becomes a silent 0 Hz note rather than
    // an error.
    values.push_back(std::atof(text.substr(start, comma - start).c_str()));
    start = comma + 1;
  }
  return values;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::string out = argv[1];
  soundgen::ToneShape shape;
  int bits = 16;
  float quality = 0.3f;
  for (int i = 2; i < argc; ++i) {
    std::string option = argv[i];
    // Every option takes a value; one left without it is a usage error.
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    std::string value = argv[++i];
    if (option == "--wave") {
      shape.wave = value;
    } else if (option == "--freq") {
      // --freq and --notes both replace the note list, so whichever comes later wins.
      shape.notes = {std::atof(value.c_str())};
    } else if (option == "--notes") {
      shape.notes = ParseList(value);
    } else if (option == "--amp") {
      shape.amplitude = std::atof(value.c_str());
    } else if (option == "--seconds") {
      shape.seconds = std::atof(value.c_str());
    } else if (option == "--decay") {
      shape.decayMs = std::atof(value.c_str());
    } else if (option == "--rate") {
      shape.sampleRate = std::atoi(value.c_str());
    } else if (option == "--channels") {
      shape.channels = std::atoi(value.c_str());
    } else if (option == "--bits") {
      bits = std::atoi(value.c_str());
    } else if (option == "--quality") {
      quality = static_cast<float>(std::atof(value.c_str()));
    } else {
      Usage();
      return 2;
    }
  }
  // Amplitude and quality are not checked here; MakeTone clamps each sample to the 16-bit range,
  // and the Vorbis encoder judges the quality itself.
  if (shape.sampleRate <= 0 || shape.channels < 1 || shape.channels > 2 || (bits != 8 && bits != 16) ||
      shape.seconds < 0 ||
      (shape.wave != "sine" && shape.wave != "square" && shape.wave != "noise" &&
       shape.wave != "silence")) {
    Usage();
    return 2;
  }
  std::vector<std::int16_t> samples = soundgen::MakeTone(shape);
  std::string data;
  // Only ".ogg" or ".OGG" picks Vorbis; any other name, mixed case included, gets a WAVE file.
  if (EndsWith(out, ".ogg") || EndsWith(out, ".OGG")) {
    data = soundgen::VorbisFile(samples, shape.channels, shape.sampleRate, quality);
    if (data.empty()) {
      std::fprintf(stderr, "velmora-soundgen: the Vorbis encoder refused these settings\n");
      return 1;
    }
  } else {
    data = soundgen::WaveFile(samples, shape.channels, shape.sampleRate, bits);
  }
  std::string error;
  if (!WriteFileAtomic(out, data, &error)) {
    std::fprintf(stderr, "velmora-soundgen: cannot write %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// The WAVE and Ogg Vorbis readers, the loader search order and the
// "_a"/"_b" intro-and-loop pairing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/memory_file.h"
#include "host/data_paths.h"
#include "host/file.h"
#include "platform/charset.h"
#include "platform/filesystem.h"
#include "sound/sound_loaders.h"
#include "sound/vorbis.h"
#include "sound/wave.h"
#include "sound_test_support.h"
#include "support/test_support.h"
#include "tone.h"

namespace velmora::test {
namespace {

using namespace std::string_literals;

// Wraps bytes in an in-memory CFile, so decoders read test data without any file on disk.
std::shared_ptr<CFile> Memory(std::string bytes) {
  return std::make_shared<CMemoryFile>(std::move(bytes));
}

// ---------------------------------------------------------------- WAVE

struct WaveCase {
  const char* name;
  std::string file;
  int channels, rate, bits;
};

// The reader must find "fmt " and "data" whatever chunks surround them. The cases put a LIST chunk
// before, between or after them, use an odd-sized LIST with its pad byte, and use an 18-byte fmt.
// OpenSound returns false on success, and every case must yield exactly the PCM bytes.
TEST(Wave, OpensWhateverChunksSurroundFmtAndData) {
  const std::string pcm = Bytes(Ramp(100, 2, 7));
  const std::string list = Chunk("LIST", "INFOISFT\x04\0\0\0abc\0"s);  // 16 bytes
  const std::string odd = Chunk("LIST", "INFOISFT\x03\0\0\0ab\0"s);    // 15 bytes and a pad byte
  const std::string fmt16 = Chunk("fmt ", FmtBody(2, 22050, 16));
  // A "fmt " with the two extra bytes an extended header carries.
  const std::string fmt18 = Chunk("fmt ", FmtBody(2, 22050, 16) + std::string(2, '\0'));
  const std::string data = Chunk("data", pcm);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain", Riff(fmt16 + data)},
      {"LIST before fmt", Riff(list + fmt16 + data)},
      {"LIST between fmt and data", Riff(fmt16 + list + data)},
      {"odd LIST before fmt", Riff(odd + fmt16 + data)},
      {"odd LIST between fmt and data", Riff(fmt16 + odd + data)},
      {"extended fmt", Riff(fmt18 + odd + data)},
      {"chunk after data", Riff(fmt16 + data + list)},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    CWave wave;
    ASSERT_FALSE(wave.OpenSound(Memory(file)));
    EXPECT_EQ(wave.GetChannels(), 2);
    EXPECT_EQ(wave.GetSampleRate(), 22050);
    EXPECT_EQ(wave.GetBitsPerSample(), 16);
    // GetByteSize counts only the data chunk's payload, not the headers or any LIST chunk.
    EXPECT_EQ(wave.GetByteSize(), static_cast<std::int64_t>(pcm.size()));
    EXPECT_EQ(ReadAll(wave), pcm);
  }
}

// Appending "x" makes the fmt body odd-sized, so the reader must skip that body plus one pad byte
// to land on "data".
TEST(Wave, AnOddSizedFmtIsSkippedWithItsPadByte) {
  const std::string pcm = "\x10\x20\x30\x40\x50";  // 8-bit mono
  CWave wave;
  ASSERT_FALSE(
      wave.OpenSound(Memory(Riff(Chunk("fmt ", FmtBody(1, 8000, 8) + "x") + Chunk("data", pcm)))));
  EXPECT_EQ(wave.GetBitsPerSample(), 8);
  EXPECT_EQ(ReadAll(wave), pcm);
}

// Each file must fail to open, and Read afterwards must return -1, so a refused decoder never
// hands out bytes. The cases cover unsupported channel counts, a non-PCM format, 24 bits,
// block-align and byte-rate fields that disagree with the rest, a fmt shorter than 14 bytes kept,
// missing chunks, wrong magic, a cut header and an empty file.
TEST(Wave, RefusesWhatItCannotPlay) {
  const std::string data = Chunk("data", std::string(64, '\0'));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"3 channels", Riff(Chunk("fmt ", FmtBody(1, 3, 44100, 6 * 44100, 6, 16)) + data)},
      {"0 channels", Riff(Chunk("fmt ", FmtBody(1, 0, 44100, 0, 0, 16)) + data)},
      {"float format", Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 8 * 44100, 8, 32)) + data)},
      {"24 bits", Riff(Chunk("fmt ", FmtBody(2, 44100, 24)) + data)},
      {"block align", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 4 * 44100, 2, 16)) + data)},
      {"byte rate", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 4 * 22050, 4, 16)) + data)},
      {"short fmt", Riff(Chunk("fmt ", FmtBody(2, 44100, 16).substr(0, 14)) + data)},
      {"no data chunk", Riff(Chunk("fmt ", FmtBody(2, 44100, 16)))},
      {"no fmt chunk", Riff(data)},
      {"not RIFF", "RIFX" + Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + data).substr(4)},
      {"not WAVE", Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + data).replace(8, 4, "AVI ")},
      {"cut in the header", Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + data).substr(0, 30)},
      {"empty", ""},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    CWave wave;
    EXPECT_TRUE(wave.OpenSound(Memory(file)));
    char buffer[16];
    EXPECT_EQ(wave.Read(buffer, sizeof buffer), -1);
  }
}

// The data chunk holds 100 stereo 16-bit frames, 400 bytes. Cutting 43 bytes leaves 357, which is
// 89 frames and 1 stray byte. The reader must round down to 89*4 = 356 bytes even though the chunk
// header still claims 400.
TEST(Wave, ACutOffFilePlaysTheWholeFramesItHolds) {
  std::string file =
      Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + Chunk("data", Bytes(Ramp(100, 2, 1))));
  file.resize(file.size() - 4 * 10 - 3);  // 10 frames and part of another gone
  CWave wave;
  ASSERT_FALSE(wave.OpenSound(Memory(file)));
  EXPECT_EQ(wave.GetByteSize(), 89 * 4);
  EXPECT_EQ(ReadAll(wave).size(), 89u * 4);
}

// EncodeWaveFile takes a byte count, two bytes per 16-bit sample, and its output must read back as
// the same samples.
TEST(Wave, WriterRoundTrips) {
  std::vector<std::int16_t> samples = Ramp(333, 1, -500);
  CWave wave;
  ASSERT_FALSE(
      wave.OpenSound(Memory(EncodeWaveFile(samples.data(), samples.size() * 2, 1, 11025, 16))));
  EXPECT_EQ(wave.GetSampleRate(), 11025);
  EXPECT_EQ(wave.GetChannels(), 1);
  EXPECT_EQ(ReadAll(wave), Bytes(samples));
}

// ---------------------------------------------------------------- Vorbis

std::string OggTone(double seconds, int rate, int channels, double frequency = 440,
                    const char* wave = "sine") {
  // Encodes a synthesized tone as Vorbis, so each test can choose length, rate, channels and wave
  // shape.
  soundgen::ToneShape shape;
  shape.wave = wave;
  shape.seconds = seconds;
  shape.sampleRate = rate;
  shape.channels = channels;
  shape.notes = {frequency};
  return soundgen::VorbisFile(soundgen::MakeTone(shape), channels, rate, 0.2f);
}

TEST(Vorbis, DecodesExactlyTheEncodedSamples) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    CVorbis vorbis;
    ASSERT_FALSE(vorbis.OpenSound(Memory(OggTone(0.5, 22050, channels))));
    EXPECT_EQ(vorbis.GetSampleRate(), 22050);
    EXPECT_EQ(vorbis.GetChannels(), channels);
    EXPECT_EQ(vorbis.GetBitsPerSample(), 16);
    // Half a second at 22050 Hz is 11025 frames of 2 bytes per channel. Both GetByteSize and the
    // decoded length must equal exactly 11025*channels*2.
    const std::int64_t bytes = 11025 * channels * 2;
    EXPECT_EQ(vorbis.GetByteSize(), bytes);
    std::string pcm = ReadAll(vorbis);
    EXPECT_EQ(static_cast<std::int64_t>(pcm.size()), bytes);
    // Rewinding starts over with the same samples.
    vorbis.Rewind();
    EXPECT_EQ(ReadAll(vorbis), pcm);
  }
}

TEST(Vorbis, DecodesTheSameFromMemory) {
  TempDir dir;
  // The temp directory is made the data folder, so the relative name "tone.ogg" opens the file
  // just written.
  ScopedDataFolders folders(dir.Path());
  SetCharsetMode(kCharsetUtf8);
  dir.Write("tone.ogg", OggTone(0.3, 44100, 2));
  auto file = std::make_shared<CFile>();
  ASSERT_FALSE(file->OpenFile("tone.ogg"));
  CVorbis vorbis;
  ASSERT_FALSE(vorbis.OpenSound(file));
  std::string fromFile = ReadAll(vorbis);
  // The second ReadAll must start from the first sample again and match the file-backed decode
  // byte for byte.
  vorbis.LoadIntoMemory();
  EXPECT_EQ(ReadAll(vorbis), fromFile);
}

TEST(Vorbis, RefusesWhatIsNotVorbis) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"a WAVE file",
       Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + Chunk("data", std::string(64, '\0')))},
      {"headers only", OggTone(0.2, 22050, 1).substr(0, 60)},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    CVorbis vorbis;
    EXPECT_TRUE(vorbis.OpenSound(Memory(file)));
    char buffer[16];
    EXPECT_EQ(vorbis.Read(buffer, sizeof buffer), -1);
  }
}

// Byte offsets of the Ogg pages of a file.
std::vector<std::size_t> OggPages(const std::string& ogg) {
  std::vector<std::size_t> pages;
  // Each Ogg page has a 27-byte header whose byte 26 counts its lacing segments. The segment table
  // follows, and the page size is 27 plus that count plus the sum of the table's bytes. The walk
  // stops at the first spot without "OggS" or with fewer than 27 bytes left.
  for (std::size_t at = 0; at + 27 <= ogg.size();) {
    if (ogg.compare(at, 4, "OggS") != 0) break;
    pages.push_back(at);
    std::size_t segments = static_cast<unsigned char>(ogg[at + 26]);
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(ogg[at + 27 + i]);
    at += size;
  }
  return pages;
}

TEST(Vorbis, AHoleInTheDataIsSkipped) {
  std::string ogg = OggTone(3.0, 22050, 1, 0, "noise");
  std::vector<std::size_t> pages = OggPages(ogg);
  ASSERT_GE(pages.size(), 6u);
  // Cut out an audio page from the middle.
  std::size_t middle = pages.size() / 2;
  // The middle page is dropped whole, so the pages on either side still parse.
  std::string holed = ogg.substr(0, pages[middle]) + ogg.substr(pages[middle + 1]);
  // Samples up to the end of the page before the hole (its granule position).
  std::int64_t before = 0;
  // The granule position is 8 little-endian bytes at offset 6 of the page header; the loop builds
  // it from the most significant byte down.
  for (int i = 7; i >= 0; --i)
    before = before << 8 | static_cast<unsigned char>(ogg[pages[middle - 1] + 6 + i]);
  CVorbis vorbis;
  ASSERT_FALSE(vorbis.OpenSound(Memory(holed)));
  std::string pcm = ReadAll(vorbis);
  // Decoding went on past the hole.
  EXPECT_GT(static_cast<std::int64_t>(pcm.size()), before * 2 + 22050);
  EXPECT_LT(static_cast<std::int64_t>(pcm.size()), vorbis.GetByteSize());
}

// Every 7th byte from the fourth page on is flipped. If the headers still open, each Read must
// return no more than it was asked for, and the total must stay within GetByteSize. At most 1000
// reads are made, so a decoder that never reports an end cannot hang the test.
TEST(Vorbis, DamagedDataEndsTheReadWithinTheRequest) {
  std::string ogg = OggTone(2.0, 22050, 2, 0, "noise");
  std::vector<std::size_t> pages = OggPages(ogg);
  ASSERT_GE(pages.size(), 4u);
  // Scramble the bodies of the audio pages (their checksums then fail too).
  for (std::size_t i = pages[3]; i < ogg.size(); i += 7) ogg[i] = static_cast<char>(ogg[i] ^ 0x5A);
  CVorbis vorbis;
  if (vorbis.OpenSound(Memory(ogg))) GTEST_SKIP() << "the damage reached the headers";
  std::vector<char> buffer(10000);
  std::int64_t total = 0;
  for (int i = 0; i < 1000; ++i) {
    std::int32_t got = vorbis.Read(buffer.data(), 10000);
    ASSERT_LE(got, 10000);
    if (got <= 0) break;
    total += got;
  }
  EXPECT_LE(total, vorbis.GetByteSize());
}

// ---------------------------------------------------------------- search order

class LoaderFolder : public ::testing::Test {
 protected:
  // Each test gets a temp data folder, UTF-8 names and the default loaders with no problem
  // reporter.
  LoaderFolder() : folders_(dir_.Path()) {
    SetCharsetMode(kCharsetUtf8);
    loaders_ = CSoundLoaders::MakeDefault(files_, nullptr);
  }
  void Write(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    // Forgets remembered directory listings, so the next lookup sees the file just written.
    ForgetDirectoryListings();
  }
  // The sample rate of what `name` loads as; 0 when nothing loads.
  int RateOf(const std::string& name) {
    std::shared_ptr<ISound> sound;
    if (loaders_->LoadFile(sound, name)) return 0;
    return sound->GetSampleRate();
  }
  // A mono 16-bit WAVE of 200 zero bytes. Only the rate differs between files, so the rate shows
  // which file was loaded.
  static std::string Wave(int rate) {
    return Riff(Chunk("fmt ", FmtBody(1, static_cast<std::uint32_t>(rate), 16)) +
                Chunk("data", std::string(200, 0)));
  }

  TempDir dir_;
  ScopedDataFolders folders_;
  CFileFactory files_;
  std::unique_ptr<CSoundLoaders> loaders_;
};

// se.WAV and se.Wav are distinct files, so each lookup must open its own. An extension a loader
// lists exactly picks that loader; otherwise loaders are tried in turn. bad.wav fails every loader
// and "missing" has no file, so both give 0.
TEST_F(LoaderFolder, FindsTheDecoderByExtensionThenByTrial) {
  Write("se.WAV", Wave(11025));
  Write("se.Wav", Wave(12000));
  Write("bgm.ogg", OggTone(0.2, 22050, 1));
  Write("misnamed.wav", OggTone(0.2, 16000, 1));
  Write("noext", Wave(8000));
  Write("bad.wav", "not a sound");
  EXPECT_EQ(RateOf("se.WAV"), 11025);  // the WAVE loader's "WAV"
  EXPECT_EQ(RateOf("se.Wav"), 12000);  // no loader has "Wav": both tried
  EXPECT_EQ(RateOf("bgm.ogg"), 22050);
  EXPECT_EQ(RateOf("misnamed.wav"), 16000);  // WAVE refuses, Vorbis takes it
  EXPECT_EQ(RateOf("noext"), 8000);
  EXPECT_EQ(RateOf("bad.wav"), 0);
  EXPECT_EQ(RateOf("missing"), 0);
}

// With no extension, ".ogg" is tried before ".wav", and ".wav" before ".WAV". v3 only exists as
// ".WAV" and is still found, and v4's broken ogg falls through to its wav.
TEST_F(LoaderFolder, ANameWithoutExtensionTriesOggThenWave) {
  Write("v1.ogg", OggTone(0.2, 22050, 1));
  Write("v1.wav", Wave(11025));
  Write("v2.wav", Wave(11025));
  Write("v2.WAV", Wave(8000));
  Write("v3.WAV", Wave(8000));
  Write("v4.ogg", "broken");
  Write("v4.wav", Wave(11025));
  EXPECT_EQ(RateOf("v1"), 22050);
  EXPECT_EQ(RateOf("v2"), 11025);
  EXPECT_EQ(RateOf("v3"), 8000);
  EXPECT_EQ(RateOf("v4"), 11025);  // an ogg that does not decode is passed over
}

// ---------------------------------------------------------------- "_a" and "_b"

TEST(LoopPartner, NamesThePartner) {
  // The partner name swaps an "_a" that ends the stem, just before the first dot or at the end,
  // for "_b". Any directory prefix is kept, and the match is case-sensitive. When there is no
  // partner the result is empty, as for "bgm.x_a.ogg", whose "_a" comes after the first dot.
  const std::vector<std::tuple<const char*, const char*, int>> cases = {
      {"bgm01_a.ogg", "bgm01_b.ogg", kCharsetUtf8},
      {"sound\\title_a.wav", "sound\\title_b.wav", kCharsetUtf8},
      {"_a.ogg", "_b.ogg", kCharsetUtf8},
      {"bgm01_a", "bgm01_b", kCharsetUtf8},
      {"a.ogg", "", kCharsetUtf8},
      {"bgm01_A.ogg", "", kCharsetUtf8},
      {"bgm01_b.ogg", "", kCharsetUtf8},
      {"bgm_a.x.ogg", "bgm_b.x.ogg", kCharsetUtf8},  // the extension begins at the first dot
      {"bgm.x_a.ogg", "", kCharsetUtf8},
      // "ダ" is 0x83 0x5F in Shift_JIS: its trail byte is no "_".
      {"\x83\x5F"
       "a.ogg",
       "", kCharsetShiftJis},
      {"\x83\x5F"
       "_a.ogg",
       "\x83\x5F"
       "_b.ogg",
       kCharsetShiftJis},
  };
  for (const auto& [name, partner, charset] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(LoopPartnerName(name, charset), partner);
  }
}

class LoopPair : public LoaderFolder {
 protected:
  // Expects loading to succeed and returns the sound so each test can check its lengths.
  std::shared_ptr<ISound> Load(const std::string& name) {
    std::shared_ptr<ISound> sound;
    EXPECT_FALSE(loaders_->LoadFile(sound, name));
    return sound;
  }
};

// The pair plays as one sound: GetByteSize is the intro's 1001 frames of 4 bytes, and
// GetLoopByteSize the loop's 777 frames of 4 bytes. The first full read runs through the intro
// straight into one pass of the loop. Each later Rewind replays only the loop, so four reads give
// a, then b four times, with nothing between.
TEST_F(LoopPair, IntroOnceThenOnlyTheLoopWithNoGap) {
  const std::vector<std::int16_t> a = Ramp(1001, 2, 100), b = Ramp(777, 2, -9000);
  Write("title_a.wav", EncodeWaveFile(a.data(), a.size() * 2, 2, 44100, 16));
  Write("title_b.wav", EncodeWaveFile(b.data(), b.size() * 2, 2, 44100, 16));
  std::shared_ptr<ISound> sound = Load("title_a.wav");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetByteSize(), 1001 * 4);
  EXPECT_EQ(sound->GetLoopByteSize(), 777 * 4);
  // Before the hand-over a rewind restarts the intro.
  std::vector<char> few(40);
  ASSERT_EQ(sound->Read(few.data(), 40), 40);
  sound->Rewind();
  std::string played = ReadAll(*sound);
  for (int k = 0; k < 3; ++k) {
    sound->Rewind();
    played += ReadAll(*sound);
  }
  const std::string expected = Bytes(a) + Bytes(b) + Bytes(b) + Bytes(b) + Bytes(b);
  ASSERT_EQ(played.size(), expected.size());
  EXPECT_TRUE(played == expected);
}

// Loading by the bare name "bgm_a" still finds "bgm_b.ogg" as its partner. Both lengths must equal
// the encoded sample counts exactly, and each rewind after the first pass yields only the loop.
TEST_F(LoopPair, VorbisPairGivesTheIntroAndLoopSampleCounts) {
  soundgen::ToneShape shape;
  shape.sampleRate = 22050;
  shape.channels = 1;
  shape.seconds = 0.37;
  std::vector<std::int16_t> a = soundgen::MakeTone(shape);
  shape.seconds = 0.21;
  shape.notes = {660};
  std::vector<std::int16_t> b = soundgen::MakeTone(shape);
  Write("bgm_a.ogg", soundgen::VorbisFile(a, 1, 22050, 0.2f));
  Write("bgm_b.ogg", soundgen::VorbisFile(b, 1, 22050, 0.2f));
  std::shared_ptr<ISound> sound = Load("bgm_a");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetByteSize(), static_cast<std::int64_t>(a.size() * 2));
  EXPECT_EQ(sound->GetLoopByteSize(), static_cast<std::int64_t>(b.size() * 2));
  EXPECT_EQ(ReadAll(*sound).size(), (a.size() + b.size()) * 2);
  for (int k = 0; k < 2; ++k) {
    sound->Rewind();
    EXPECT_EQ(ReadAll(*sound).size(), b.size() * 2);
  }
}

// The partner's 22050 Hz does not match the intro's 44100 Hz, so no loop is attached and only the
// intro plays. The reporter must be called exactly once, with kLoopPartnerFormat and the partner's
// file name.
TEST_F(LoopPair, APartnerOfAnotherFormatIsNotUsedAndReported) {
  std::vector<std::pair<SoundProblem, std::string>> reports;
  loaders_ =
      CSoundLoaders::MakeDefault(files_, [&reports](SoundProblem problem, const std::string& file) {
        reports.emplace_back(problem, file);
      });
  const std::vector<std::int16_t> a = Ramp(500, 2, 1), b = Ramp(300, 2, 2);
  Write("x_a.wav", EncodeWaveFile(a.data(), a.size() * 2, 2, 44100, 16));
  Write("x_b.wav", EncodeWaveFile(b.data(), b.size() * 2, 2, 22050, 16));
  std::shared_ptr<ISound> sound = Load("x_a.wav");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetLoopByteSize(), 0);
  EXPECT_EQ(ReadAll(*sound), Bytes(a));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, SoundProblem::kLoopPartnerFormat);
  EXPECT_EQ(reports[0].second, "x_b.wav");
}

// Without a partner, the loop length is 0 and a rewind replays the intro itself.
TEST_F(LoopPair, AMissingPartnerIsNoError) {
  const std::vector<std::int16_t> a = Ramp(50, 1, 1);
  Write("y_a.wav", EncodeWaveFile(a.data(), a.size() * 2, 1, 44100, 16));
  std::shared_ptr<ISound> sound = Load("y_a.wav");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetLoopByteSize(), 0);
  sound->Rewind();
  EXPECT_EQ(ReadAll(*sound), Bytes(a));
}

}  // namespace
}  // namespace velmora::test

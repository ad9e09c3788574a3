/*
 * Builds the test inputs for the sound tests: ramps of 16-bit samples, the bytes of RIFF/WAVE
 * files put together chunk by chunk, a reader that drains an ISound in uneven pieces, a helper
 * that mixes stereo frames, and a sound whose reads run out and then fail. The WAVE helpers nest:
 * FmtBody gives a "fmt " body, Chunk wraps any body, and Riff wraps the chunks, with every integer
 * written little-endian by PutLe16 and PutLe32.
 */
#include "sound_test_support.h"

#include <algorithm>
#include <cstring>

namespace velmora::test {

namespace {

// Writes the lowest byte first: 0x11223344 comes out as 44 33 22 11.
void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

// Each sample is base plus its interleaved index modulo 20000, so the pattern repeats every 20,000
// samples and neighbouring samples differ until then.
std::vector<std::int16_t> Ramp(std::size_t frames, int channels, std::int16_t base) {
  std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(base + static_cast<int>(i % 20000));
  return out;
}

// The samples' bytes in the host's own order, two per sample, without conversion.
std::string Bytes(const std::vector<std::int16_t>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// Only the four characters of id are copied, not its terminator; the size field holds the body's
// own size, and the pad byte after an odd body is not counted in it.
std::string Chunk(const char (&id)[5], const std::string& body) {
  std::string out(id, 4);
  PutLe32(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  if (body.size() % 2 == 1) out.push_back('\0');
  return out;
}

std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                    std::uint32_t bytesPerSecond, std::uint16_t blockAlign, std::uint16_t bits) {
  std::string out;
  PutLe16(out, tag);
  PutLe16(out, channels);
  PutLe32(out, rate);
  PutLe32(out, bytesPerSecond);
  PutLe16(out, blockAlign);
  PutLe16(out, bits);
  return out;
}

std::string FmtBody(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  // Derives a PCM (tag 1) body: for 2 channels of 16 bits, block = 2 * 16 / 8 = 4 and bytes per
  // second = 4 * 44100 = 176400.
  std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  return FmtBody(1, channels, rate, block * rate, block, bits);
}

std::string Riff(const std::string& chunks) {
  std::string out = "RIFF";
  // The RIFF size counts the four bytes of "WAVE" plus the chunks, not the eight bytes of "RIFF"
  // and the size itself.
  PutLe32(out, static_cast<std::uint32_t>(4 + chunks.size()));
  out += "WAVE";
  out += chunks;
  return out;
}

std::string ReadAll(ISound& sound, std::size_t limit) {
  std::string out;
  // Sized for the largest piece in sizes.
  std::vector<char> buffer(4097);
  // Piece sizes that are not multiples of a frame on purpose.
  const std::int32_t sizes[] = {4097, 13, 1000, 7};
  // The limit is checked before each read, so the result can pass it by up to one piece.
  for (std::size_t n = 0; out.size() < limit; ++n) {
    std::int32_t got = sound.Read(buffer.data(), sizes[n % 4]);
    // Any result of zero or less ends the read: end of data, failure, or a live source with
    // nothing yet.
    if (got <= 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

std::vector<std::int16_t> MixFrames(CMixer& mixer, std::size_t frames) {
  // Mix writes interleaved left and right, so two samples per frame.
  std::vector<std::int16_t> out(frames * 2);
  mixer.Mix(out.data(), frames);
  return out;
}

std::int32_t CFailingSound::Read(void* buffer, std::int32_t bytes) {
  // Counts every call, failing ones included.
  ++reads;
  // position_ never goes back, since Rewind does nothing, so once good_ bytes have been given
  // every later read returns -1.
  if (position_ >= good_) return -1;
  // The last good read is cut short: with good_ 1000 and position_ 0, a read of 4000 bytes gets
  // 1000.
  std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(bytes, good_ - position_));
  std::memset(buffer, 0, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

}  // namespace velmora::test

// RIFF WAVE: the chunk walk to "fmt " and "data" (odd-sized chunks carry a
// pad byte), the format checks, reading with the "_b" hand-over, and the
// writer. Every read is checked; any short read or failed check refuses
// the file.
#include "sound/wave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora {

namespace {

// Packs four characters into the value Le32 gives for the same bytes in a file, first character in
// the low byte, so chunk ids compare directly.
constexpr std::uint32_t FourCc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

constexpr std::uint32_t kRiff = FourCc("RIFF");
constexpr std::uint32_t kWave = FourCc("WAVE");
constexpr std::uint32_t kFmt = FourCc("fmt ");
constexpr std::uint32_t kData = FourCc("data");
constexpr std::uint16_t kFormatPcm = 1;
// The PCM part of a "fmt " chunk is tag 2, channels 2, rate 4, bytes per second 4, block align 2
// and bits 2, which makes 16 bytes; a longer chunk is accepted and its extra bytes are skipped.
constexpr std::uint32_t kFmtFieldsSize = 16;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

bool ReadExact(CFile& file, unsigned char* out, std::size_t n) {
  return file.ReadBytes(out, n) == n;
}

// Reads a chunk header; false at the end of the file.
bool ReadChunkHeader(CFile& file, std::uint32_t& id, std::uint32_t& size) {
  unsigned char header[8];
  if (!ReadExact(file, header, sizeof header)) return false;
  id = Le32(header);
  size = Le32(header + 4);
  return true;
}

// The position after a chunk body of `size` bytes that starts at `start`,
// with the pad byte that follows an odd size.
std::int64_t ChunkEnd(std::int64_t start, std::uint32_t size) {
  // Computed in 64 bits so a size near 4 GiB cannot wrap. Example: start 100 and size 7 give 108
  // (seven bytes plus the pad); size 8 also gives 108.
  return start + static_cast<std::int64_t>(size) + static_cast<std::int64_t>(size & 1u);
}

}  // namespace

// State from a previous open is dropped first, so a failed open leaves the reader closed.
// ParseHeader leaves the file at the start of the data, where Read continues from position zero.
bool CWave::OpenSound(std::shared_ptr<CFile> file) {
  open_ = false;
  partner_.reset();
  partnerActive_ = false;
  file_ = std::move(file);
  if (!file_ || !ParseHeader()) {
    file_.reset();
    return true;
  }
  position_ = 0;
  open_ = true;
  partner_ = OpenLoopPartner<CWave>(*this, *file_, log_);
  return false;
}

// Unlike OpenSound, true here means success.
bool CWave::ParseHeader() {
  CFile& file = *file_;
  if (file.SeekTo(0, SEEK_SET) != 0) return false;
  unsigned char riff[12];
  if (!ReadExact(file, riff, sizeof riff) || Le32(riff) != kRiff || Le32(riff + 8) != kWave)
    return false;

  std::uint32_t id = 0, size = 0;
  // Chunks before "fmt " are skipped one by one; a file without it runs out, and ReadChunkHeader
  // fails.
  for (;;) {
    if (!ReadChunkHeader(file, id, size)) return false;
    if (id == kFmt) break;
    if (file.SeekTo(ChunkEnd(file.TellPosition(), size), SEEK_SET) != 0) return false;
  }
  std::int64_t fieldsStart = file.TellPosition();
  unsigned char fmt[kFmtFieldsSize];
  if (size < kFmtFieldsSize || fieldsStart < 0 || !ReadExact(file, fmt, sizeof fmt)) return false;
  std::uint16_t formatTag = Le16(fmt);
  std::uint16_t channels = Le16(fmt + 2);
  std::uint32_t rate = Le32(fmt + 4);
  std::uint32_t bytesPerSecond = Le32(fmt + 8);
  std::uint16_t blockAlign = Le16(fmt + 12);
  std::uint16_t bits = Le16(fmt + 14);
  if (formatTag != kFormatPcm || channels < 1 || channels > 2 || (bits != 8 && bits != 16))
    return false;
  std::uint32_t frameBytes = channels * (bits / 8u);
  // The derived fields must agree with channels and bits, and the product is taken in 64 bits so
  // it cannot wrap. Example: 2 channels of 16 bits give 4-byte frames, so 44100 Hz needs 176400
  // bytes per second.
  if (blockAlign != frameBytes ||
      static_cast<std::uint64_t>(bytesPerSecond) != std::uint64_t{frameBytes} * rate || rate == 0 ||
      rate > 0x7FFFFFFF) {
    return false;
  }
  // Seeking from the start of the fields, not the current position, skips the extension bytes of a
  // longer fmt chunk.
  if (file.SeekTo(ChunkEnd(fieldsStart, size), SEEK_SET) != 0) return false;

  // This walk starts after fmt, so a "data" chunk placed before "fmt " was already skipped and
  // such a file is refused.
  for (;;) {
    if (!ReadChunkHeader(file, id, size)) return false;
    if (id == kData) break;
    if (file.SeekTo(ChunkEnd(file.TellPosition(), size), SEEK_SET) != 0) return false;
  }
  dataStart_ = file.TellPosition();
  std::int64_t fileSize = file.GetSize();
  if (dataStart_ < 0 || fileSize < dataStart_) return false;
  // A cut-off file plays what it holds, in whole frames.
  std::int64_t available = std::min<std::int64_t>(size, fileSize - dataStart_);
  // Example: the header claims 1000 bytes, 998 remain in the file and frames are 4 bytes, so
  // dataSize_ becomes 996.
  dataSize_ = available - available % frameBytes;
  sampleRate_ = static_cast<std::int32_t>(rate);
  channels_ = static_cast<std::int16_t>(channels);
  bitsPerSample_ = static_cast<std::int16_t>(bits);
  return true;
}

std::int32_t CWave::Read(void* buffer, std::int32_t bytes) {
  if (partnerActive_) return partner_->Read(buffer, bytes);
  if (!open_) return kReadFailed;
  if (bytes <= 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  std::int64_t want = std::min<std::int64_t>(bytes, dataSize_ - position_);
  std::int32_t got = 0;
  if (want > 0) {
    got = static_cast<std::int32_t>(file_->ReadBytes(out, static_cast<std::size_t>(want)));
    position_ += got;
    // The file ended early (shrunk since it was opened): end the data here.
    if (got < want) dataSize_ = position_;
  }
  // The partner takes over only when this file's data is spent and the request is not filled.
  // partnerActive_ stays set, so later Read and Rewind calls go to the partner; a negative partner
  // result is not added.
  if (position_ >= dataSize_ && got < bytes && partner_) {
    partnerActive_ = true;
    std::int32_t rest = partner_->Read(out + got, bytes - got);
    if (rest > 0) got += rest;
  }
  return got;
}

// Once the partner is active, a rewind restarts only the partner, so a loop repeats the partner's
// data and not this file's.
void CWave::Rewind() {
  if (partnerActive_) {
    partner_->Rewind();
    return;
  }
  if (!open_) return;
  file_->SeekTo(dataStart_, SEEK_SET);
  position_ = 0;
}

void CWaveLoader::GetExtensions(std::vector<std::string>& out) const {
  out.push_back("wav");
  out.push_back("WAV");
}

bool CWaveLoader::Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  auto wave = std::make_shared<CWave>(log_);
  if (wave->OpenSound(file)) return true;
  out = std::move(wave);
  return false;
}

// Writes the 44-byte header in the layout the reader expects, then the data. Example: 10 bytes of
// 2-channel 16-bit PCM at 44100 Hz give block align 4, 176400 bytes per second and a RIFF size of
// 4 + 8 + 16 + 8 + 10 = 46.
std::string EncodeWaveFile(const void* pcm, std::size_t bytes, int channels, int sampleRate,
                           int bitsPerSample) {
  std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * (bitsPerSample / 8));
  std::uint32_t dataSize = static_cast<std::uint32_t>(bytes);
  std::string out;
  out.reserve(44 + bytes + 1);
  PutLe32(out, kRiff);
  PutLe32(out, 4 + 8 + kFmtFieldsSize + 8 + dataSize + (dataSize & 1u));
  PutLe32(out, kWave);
  PutLe32(out, kFmt);
  PutLe32(out, kFmtFieldsSize);
  PutLe16(out, kFormatPcm);
  PutLe16(out, static_cast<std::uint16_t>(channels));
  PutLe32(out, static_cast<std::uint32_t>(sampleRate));
  PutLe32(out, blockAlign * static_cast<std::uint32_t>(sampleRate));
  PutLe16(out, static_cast<std::uint16_t>(blockAlign));
  PutLe16(out, static_cast<std::uint16_t>(bitsPerSample));
  PutLe32(out, kData);
  PutLe32(out, dataSize);
  out.append(static_cast<const char*>(pcm), bytes);
  // The pad byte is counted in the RIFF size but not in the data size, as ChunkEnd expects when
  // the file is read back.
  if (dataSize & 1u) out.push_back('\0');
  return out;
}

}  // namespace velmora

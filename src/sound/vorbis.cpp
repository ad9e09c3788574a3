// Ogg Vorbis through libvorbisfile: the read, seek, close and tell callbacks
// over a game file or its in-memory copy, decoding to 16-bit little-endian
// PCM, and the hand-over to the "_b" partner. A hole in the data is skipped;
// any other decoding error ends the stream with what was decoded.
#include "sound/vorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velmora {

namespace {

// Holes come one per gap; more than this in one read means the data is
// hopeless and the read ends rather than spinning.
constexpr int kMaxHolesPerRead = 64;

}  // namespace

struct CVorbis::Stream {
  explicit Stream(CVorbis& owner) : owner(owner) {}
  ~Stream() { ov_clear(&vf); }

  static std::size_t Read(void* out, std::size_t size, std::size_t count, void* self);
  static int Seek(void* self, ogg_int64_t offset, int origin);
  static int Close(void*) { return 0; }
  static long Tell(void* self);

  CVorbis& owner;
  OggVorbis_File vf{};
};

std::size_t CVorbis::Stream::Read(void* out, std::size_t size, std::size_t count, void* self) {
  CVorbis& v = static_cast<Stream*>(self)->owner;
  if (size == 0 || count == 0) return 0;
  if (v.memory_) {
    std::size_t available = v.memory_->size() - std::min(v.memoryPosition_, v.memory_->size());
    std::size_t elements = std::min(count, available / size);
    std::memcpy(out, v.memory_->data() + v.memoryPosition_, elements * size);
    v.memoryPosition_ += elements * size;
    return elements;
  }
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  return v.file_->ReadBytes(out, size * count) / size;
}

int CVorbis::Stream::Seek(void* self, ogg_int64_t offset, int origin) {
  CVorbis& v = static_cast<Stream*>(self)->owner;
  if (!v.memory_) return v.file_->SeekTo(offset, origin);
  std::int64_t size = static_cast<std::int64_t>(v.memory_->size());
  std::int64_t base = origin == SEEK_SET   ? 0
                      : origin == SEEK_CUR ? static_cast<std::int64_t>(v.memoryPosition_)
                      : origin == SEEK_END ? size
                                           : -1;
  if (base < 0 || offset < -base || offset > size - base) return -1;
  v.memoryPosition_ = static_cast<std::size_t>(base + offset);
  return 0;
}

long CVorbis::Stream::Tell(void* self) {
  CVorbis& v = static_cast<Stream*>(self)->owner;
  if (v.memory_) return static_cast<long>(v.memoryPosition_);
  return static_cast<long>(v.file_->TellPosition());
}

CVorbis::CVorbis(SoundLog log) : log_(std::move(log)) {}

CVorbis::~CVorbis() = default;

void CVorbis::CloseStream() {
  stream_.reset();
}

bool CVorbis::OpenStream() {
  CloseStream();
  failed_ = false;
  if (memory_) {
    memoryPosition_ = 0;
  } else if (file_->SeekTo(0, SEEK_SET) != 0) {
    return true;
  }
  auto stream = std::make_unique<Stream>(*this);
  ov_callbacks callbacks{Stream::Read, Stream::Seek, Stream::Close, Stream::Tell};
  if (ov_open_callbacks(stream.get(), &stream->vf, nullptr, 0, callbacks) < 0) {
    // The library cleared its record already; nothing may be cleared twice.
    stream->vf = OggVorbis_File{};
    return true;
  }
  stream_ = std::move(stream);
  return false;
}

bool CVorbis::OpenSound(std::shared_ptr<CFile> file) {
  CloseStream();
  memory_.reset();
  partner_.reset();
  partnerActive_ = false;
  file_ = std::move(file);
  if (!file_ || OpenStream()) return true;
  vorbis_info* info = ov_info(&stream_->vf, -1);
  ogg_int64_t samples = ov_pcm_total(&stream_->vf, -1);
  // The players take one or two channels.
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 ||
      info->rate > 0x7FFFFFFF) {
    CloseStream();
    return true;
  }
  sampleRate_ = static_cast<std::int32_t>(info->rate);
  channels_ = info->channels;
  // A damaged stream can claim any length; the count saturates.
  constexpr ogg_int64_t kMaxSamples = INT64_MAX / 4;
  byteSize_ = samples > 0 ? std::min(samples, kMaxSamples) * channels_ * 2 : 0;
  partner_ = OpenLoopPartner<CVorbis>(*this, *file_, log_);
  return false;
}

std::int32_t CVorbis::Read(void* buffer, std::int32_t bytes) {
  if (partnerActive_) return partner_->Read(buffer, bytes);
  if (!stream_ || failed_) return kReadFailed;
  // The decoder refuses a request smaller than one frame.
  bytes -= bytes % (channels_ * 2);
  auto* out = static_cast<char*>(buffer);
  std::int32_t written = 0;
  int holes = 0;
  while (written < bytes) {
    int section = 0;
    long got = ov_read(&stream_->vf, out + written, bytes - written, 0, 2, 1, &section);
    if (got == OV_HOLE && ++holes <= kMaxHolesPerRead) continue;
    if (got < 0) {
      failed_ = true;
      return written > 0 ? written : kReadFailed;
    }
    if (got == 0) {
      if (partner_) {
        partnerActive_ = true;
        std::int32_t rest = partner_->Read(out + written, bytes - written);
        if (rest > 0) written += rest;
        if (rest < 0 && written == 0) return rest;
      }
      break;
    }
    written += static_cast<std::int32_t>(std::min<long>(got, bytes - written));
  }
  return written;
}

void CVorbis::Rewind() {
  if (partnerActive_) {
    partner_->Rewind();
    return;
  }
  if (file_) OpenStream();
}

void CVorbis::LoadIntoMemory() {
  if (!file_) return;
  std::int64_t size = file_->GetSize();
  if (size < 0) return;
  auto copy = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
  // The copy is taken from the start; the stream reopens over it.
  if (file_->SeekTo(0, SEEK_SET) != 0 ||
      file_->ReadBytes(copy->data(), copy->size()) != copy->size())
    return;
  CloseStream();
  memory_ = std::move(copy);
  memoryPosition_ = 0;
  bool wasPartner = partnerActive_;
  partnerActive_ = false;
  Rewind();
  partnerActive_ = wasPartner;
  if (partner_) partner_->LoadIntoMemory();
}

void CVorbisLoader::GetExtensions(std::vector<std::string>& out) const {
  out.push_back("ogg");
  out.push_back("OGG");
}

bool CVorbisLoader::Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  auto vorbis = std::make_shared<CVorbis>(log_);
  if (vorbis->OpenSound(file)) return true;
  out = std::move(vorbis);
  return false;
}

}  // namespace velmora

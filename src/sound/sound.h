// ISound, a source of little-endian PCM that a player reads half a buffer at
// a time, and ISoundLoader, which turns an opened game file into one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"

namespace velmora {

// Problems the sound subsystem reports; the engine words and logs them.
enum class SoundProblem {
  kLoopPartnerFormat,  // a "_b" file whose format differs from its "_a" (not used)
  kStreamFailed,       // a playing stream could not be read (the player stopped)
};
// Called with the problem and the game file name it concerns.
using SoundLog = std::function<void(SoundProblem problem, const std::string& file)>;

class ISound {
 public:
  virtual ~ISound() = default;
  // Takes an opened file. True on FAILURE.
  virtual bool OpenSound(std::shared_ptr<CFile> file) = 0;
  // Decodes from a copy of the whole file in memory from now on (only the
  // Vorbis decoder does anything).
  virtual void LoadIntoMemory() = 0;
  // PCM bytes written; 0 at the end; kReadFailed when nothing is open or
  // the stream failed before giving anything; kReadNothingYet from a live
  // source with nothing to give this time.
  virtual std::int32_t Read(void* buffer, std::int32_t bytes) = 0;
  static constexpr std::int32_t kReadFailed = -1;
  static constexpr std::int32_t kReadNothingYet = -2;
  // Back to the loop start: the file itself, or the "_b" partner once it
  // has taken over.
  virtual void Rewind() = 0;
  virtual std::int32_t GetSampleRate() const = 0;
  virtual std::int32_t GetBitsPerSample() const = 0;
  virtual std::int32_t GetChannels() const = 0;
  // PCM bytes of this file, and of its "_b" partner (0 without one).
  virtual std::int64_t GetByteSize() const = 0;
  virtual std::int64_t GetLoopByteSize() const = 0;
};

class ISoundLoader {
 public:
  virtual ~ISoundLoader() = default;
  // Appends the file extensions this loader is tried for first.
  virtual void GetExtensions(std::vector<std::string>& out) const = 0;
  // Decodes the opened `file` into `out`. True on FAILURE.
  virtual bool Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) = 0;
};

// The "_b" partner name of an "_a" intro (bgm01_a.ogg gives bgm01_b.ogg);
// "" when the name has no "_a" before its extension.
std::string LoopPartnerName(const std::string& name, int charsetMode);

// Opens the loop partner of `intro` (whose opened file is `file`) with a
// decoder of type T, through a clone of the file object. Null when there is
// none, it does not open, or its PCM format differs from the intro's (that
// one is reported, since it cannot be joined without a gap).
template <typename T>
std::shared_ptr<ISound> OpenLoopPartner(const ISound& intro, const CFile& file,
                                        const SoundLog& log) {
  std::string partnerName = LoopPartnerName(file.GetName(), file.GetCharsetMode());
  if (partnerName.empty()) return nullptr;
  std::shared_ptr<CFile> clone = file.CloneFile(false);
  if (clone->OpenFile(partnerName)) return nullptr;
  // The partner ends in "_b", so it has no partner of its own.
  auto partner = std::make_shared<T>(log);
  if (partner->OpenSound(clone)) return nullptr;
  if (partner->GetSampleRate() != intro.GetSampleRate() ||
      partner->GetChannels() != intro.GetChannels() ||
      partner->GetBitsPerSample() != intro.GetBitsPerSample()) {
    if (log) log(SoundProblem::kLoopPartnerFormat, partnerName);
    return nullptr;
  }
  return partner;
}

}  // namespace velmora

// Reading one archive file: the header (stand-alone or after an "MZ"
// executable), the index of each version, and an entry's bytes. Works on any
// byte source, so files and memory (the fuzzer) take the same path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "archive/pack_file.h"

namespace velmora {

class IPackSource {
 public:
  virtual ~IPackSource() = default;
  virtual std::uint64_t Size() = 0;
  // Reads exactly n bytes at offset; false (content undefined) otherwise.
  virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

class CMemoryPackSource : public IPackSource {
 public:
  explicit CMemoryPackSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  std::string_view bytes_;
};

// Reads through an open CFile (its position moves).
class CFilePackSource : public IPackSource {
 public:
  explicit CFilePackSource(CFile& file) : file_(file) {}
  std::uint64_t Size() override;
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  CFile& file_;
};

// Reads an OS path directly (tools).
class COsFilePackSource : public IPackSource {
 public:
  COsFilePackSource() = default;
  ~COsFilePackSource() override;
  bool Open(const std::string& osPath);  // true on success
  std::uint64_t Size() override { return size_; }
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

struct PackHeader {
  std::uint64_t base = 0;  // B: where "pf" stands
  int version = 0;
  std::uint32_t indexField = 0;  // entry count (version 0) or index length
};

// Finds and checks the header. False when the source is not an archive.
bool ReadPackHeader(IPackSource& source, PackHeader& header);

// An index entry whose bytes do not lie inside the archive file (a cut or
// damaged archive). The offset is absolute, as the entry would be read.
struct PackEntryOutside {
  std::string name;
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// Reads a whole archive. Entries whose bytes would lie outside the source
// are dropped (and listed in `outside` when given); an index that does not
// fit in the source makes the archive invalid (empty result). Every entry's
// volume path becomes `path`.
std::shared_ptr<CPackFile::CPackFileInfo> ReadPackArchive(IPackSource& source, const std::string& path,
                                                           std::vector<PackEntryOutside>* outside = nullptr);

// Decodes index bytes (already read, still scrambled as stored) of versions
// 1 to 9 into `info`; entries must end within `sourceSize`.
void DecodePackIndex(int version, std::string index, std::uint64_t sourceSize, CPackFile::CPackFileInfo& info,
                     std::vector<PackEntryOutside>* outside = nullptr);

// Reads one entry's bytes from the archive source, descrambled unless raw.
bool ReadPackEntry(IPackSource& source, const CPackFile::CPackFileInfo& archive,
                   const CPackFile::CFileInfo& entry, std::string& out, bool raw = false);

}  // namespace velmora

/*
 * CFile reads game files through a shared C stream. OpenFile resolves an engine name against the
 * game folder in the file's own charset mode. While nothing is open, ReadBytes answers 0 and the
 * seek, tell and size calls answer -1. A clone made with copyState shares the stream, so reading
 * through one moves the other's position. ReadRemaining reads from the current position to the
 * end.
 */
#include "host/file.h"

#include "host/data_paths.h"
#include "platform/filesystem.h"

namespace velmora {

// The charset mode is the process-wide one at construction and is not followed afterwards.
CFile::CFile() : CFile(CharsetMode()) {}
CFile::CFile(int charsetMode) : charsetMode_(charsetMode) {}
CFile::~CFile() = default;

std::shared_ptr<CFile> CFile::CloneFile(bool copyState) const {
  auto clone = std::make_shared<CFile>(charsetMode_);
  if (copyState) clone->CopyStateFrom(*this);
  return clone;
}

void CFile::CopyStateFrom(const CFile& other) {
  charsetMode_ = other.charsetMode_;
  stream_ = other.stream_;
  name_ = other.name_;
}

bool CFile::OpenOsPath(const std::string& osPath) {
  std::optional<std::string> found = FindExistingPath(osPath);
  // The path must exist and be a regular file, so a directory fails before fopen.
  if (!found || !IsRegularFile(*found)) return false;
  std::FILE* f = std::fopen(found->c_str(), "rb");
  if (!f) return false;
  // The stream is closed by this deleter only when the last sharer, clones included, lets go.
  stream_.reset(f, [](std::FILE* s) { std::fclose(s); });
  return true;
}

bool CFile::OpenFile(const std::string& name) {
  CloseFile();
  // OpenFile returns true on failure; the previous file is closed and its name cleared even then.
  if (!OpenOsPath(GameOsPath(name, charsetMode_))) return true;
  name_ = name;
  return false;
}

std::size_t CFile::ReadBytes(void* buffer, std::size_t n) {
  if (!stream_ || n == 0) return 0;
  return std::fread(buffer, 1, n, stream_.get());
}

int CFile::SeekTo(std::int64_t offset, int origin) {
  if (!stream_) return -1;
  return ::fseeko(stream_.get(), static_cast<off_t>(offset), origin);
}

std::int64_t CFile::TellPosition() {
  if (!stream_) return -1;
  return ::ftello(stream_.get());
}

std::int64_t CFile::GetSize() {
  if (!stream_) return -1;
  std::int64_t pos = ::ftello(stream_.get());
  // Size comes from seeking to the end and back to the saved position; a failing tell returns -1
  // without moving.
  if (pos < 0) return -1;
  ::fseeko(stream_.get(), 0, SEEK_END);
  std::int64_t size = ::ftello(stream_.get());
  ::fseeko(stream_.get(), static_cast<off_t>(pos), SEEK_SET);
  return size;
}

int CFile::CloseFile() {
  // The name is cleared even when nothing was open, in which case -1 is returned.
  name_.clear();
  if (!stream_) return -1;
  stream_.reset();
  return 0;
}

bool ReadRemaining(CFile& file, std::string& out) {
  out.clear();
  std::int64_t size = file.GetSize();
  std::int64_t pos = file.TellPosition();
  if (size < 0 || pos < 0) return false;
  // With size 100 and position 40, 60 bytes are read; a short read trims out and returns false,
  // and a position at or past the end leaves out empty and returns true.
  if (size > pos) {
    out.resize(static_cast<std::size_t>(size - pos));
    std::size_t got = file.ReadBytes(out.data(), out.size());
    out.resize(got);
    return got == static_cast<std::size_t>(size - pos);
  }
  return true;
}

std::shared_ptr<CFile> CFileFactory::CreateFile() { return std::make_shared<CFile>(); }

}  // namespace velmora

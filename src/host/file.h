// CFile, the readable file object every loader uses, and CFileFactory, which
// decides whether the packs are searched (see archive/pack_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace velmora {

class CFile {
 public:
  CFile();
  explicit CFile(int charsetMode);
  virtual ~CFile();

  // A new, closed object of the same class; with copyState it shares the
  // stream and copies the mode and name.
  virtual std::shared_ptr<CFile> CloneFile(bool copyState) const;

  int GetCharsetMode() const { return charsetMode_; }
  void SetCharsetMode(int mode) { charsetMode_ = mode; }

  // Opens a loose file for reading; relative names resolve in the game data
  // folder, exactly first and then case-insensitively. True on FAILURE.
  virtual bool OpenFile(const std::string& name);
  virtual std::size_t ReadBytes(void* buffer, std::size_t n);
  // C origins 0/1/2 (SEEK_SET/CUR/END). 0 on success, -1 when closed.
  virtual int SeekTo(std::int64_t offset, int origin);
  virtual std::int64_t TellPosition();
  virtual std::int64_t GetSize();
  virtual int CloseFile();
  virtual const std::string& GetName() const { return name_; }

  bool IsOpen() const { return stream_ != nullptr; }

 protected:
  // Opens an OS path as the stream; false when it is not a readable file.
  bool OpenOsPath(const std::string& osPath);
  void CopyStateFrom(const CFile& other);

  int charsetMode_;
  std::shared_ptr<std::FILE> stream_;
  std::string name_;
};

// Reads the rest of an open file into `out`. True on success.
bool ReadRemaining(CFile& file, std::string& out);

class CFileFactory {
 public:
  virtual ~CFileFactory() = default;
  virtual std::shared_ptr<CFile> CreateFile();
};

}  // namespace velmora

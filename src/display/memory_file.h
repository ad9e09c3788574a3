// CMemoryFile: a read-only CFile over bytes already in memory, so decoders
// that read through a file object can take data that never was a file.
#pragma once

#include <string>

#include "host/file.h"

namespace velmora {

class CMemoryFile : public CFile {
 public:
  explicit CMemoryFile(std::string bytes, std::string name = "")
      : bytes_(std::move(bytes)) {
    name_ = std::move(name);
  }
  bool OpenFile(const std::string&) override { return true; }
  std::size_t ReadBytes(void* buffer, std::size_t n) override;
  int SeekTo(std::int64_t offset, int origin) override;
  std::int64_t TellPosition() override { return static_cast<std::int64_t>(position_); }
  std::int64_t GetSize() override { return static_cast<std::int64_t>(bytes_.size()); }
  int CloseFile() override { return 0; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace velmora

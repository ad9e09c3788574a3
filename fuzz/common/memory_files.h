// A file factory over named byte strings, so targets can hand fuzzed data to
// code that opens files by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host/file.h"

namespace velmora::fuzz {

// Every file this factory creates shares one read-only map of names to contents, so opening a file
// never copies its bytes.
class CMemoryFiles : public CFileFactory {
 public:
  using Files = std::map<std::string, std::string>;

  class CMemoryNamedFile : public CFile {
   public:
    explicit CMemoryNamedFile(std::shared_ptr<const Files> files) : files_(std::move(files)) {}
    // The clone shares the map but starts unopened; the flag is ignored and the position is not
    // carried over.
    std::shared_ptr<CFile> CloneFile(bool) const override {
      return std::make_shared<CMemoryNamedFile>(files_);
    }
    bool OpenFile(const std::string& name) override {
      auto found = files_->find(name);
      // Returns true for an unknown name and false on success, and opening again rewinds to the
      // start.
      if (found == files_->end()) return true;
      // This points into the const map that files_ keeps alive, so the pointer stays valid for the
      // file's lifetime.
      bytes_ = &found->second;
      position_ = 0;
      name_ = name;
      return false;
    }
    std::size_t ReadBytes(void* buffer, std::size_t n) override {
      if (!bytes_ || position_ >= bytes_->size()) return 0;
      n = std::min(n, bytes_->size() - position_);
      std::memcpy(buffer, bytes_->data() + position_, n);
      position_ += n;
      return n;
    }
    int SeekTo(std::int64_t offset, int origin) override {
      if (!bytes_) return -1;
      std::int64_t base = origin == SEEK_SET   ? 0
                          : origin == SEEK_CUR ? static_cast<std::int64_t>(position_)
                                               : static_cast<std::int64_t>(bytes_->size());
      // Any origin other than SEEK_SET or SEEK_CUR counts from the end. A target below 0 or an
      // offset above 2^40 fails, but seeking past the end is allowed: size 100, SEEK_END, +5 gives
      // position 105, where reads return 0.
      if (offset < -base || offset > (INT64_C(1) << 40)) return -1;
      position_ = static_cast<std::size_t>(base + offset);
      return 0;
    }
    std::int64_t TellPosition() override {
      return bytes_ ? static_cast<std::int64_t>(position_) : -1;
    }
    std::int64_t GetSize() override {
      return bytes_ ? static_cast<std::int64_t>(bytes_->size()) : -1;
    }
    int CloseFile() override {
      bool open = bytes_ != nullptr;
      bytes_ = nullptr;
      return open ? 0 : -1;
    }

   private:
    std::shared_ptr<const Files> files_;
    const std::string* bytes_ = nullptr;
    std::size_t position_ = 0;
  };

  explicit CMemoryFiles(Files files) : files_(std::make_shared<const Files>(std::move(files))) {}
  std::shared_ptr<CFile> CreateFile() override {
    return std::make_shared<CMemoryNamedFile>(files_);
  }

 private:
  std::shared_ptr<const Files> files_;
};

}  // namespace velmora::fuzz

// Helpers shared by the unit tests: temporary folders and small files.
#pragma once

#include <string>
#include <string_view>

namespace velmora::test {

// A fresh folder under $TMPDIR, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Writes `data` to the relative OS name, creating folders; returns the path.
  std::string Write(std::string_view relative, std::string_view data) const;
  std::string Read(std::string_view relative) const;

 private:
  std::string path_;
};

// Points the game data and save folders at `folder` for the life of the
// object and restores the earlier ones afterwards.
class ScopedDataFolders {
 public:
  explicit ScopedDataFolders(const std::string& gameFolder, const std::string& saveFolder = "");
  ~ScopedDataFolders();

 private:
  std::string oldGame_, oldSave_;
  int oldCharset_;
};

// The source folder of the running test program (its fixtures).
std::string TestDataDir();

}  // namespace velmora::test

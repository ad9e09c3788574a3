// Helpers shared by the unit tests: temporary folders and small files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// How a program run by RunProgram ended: its exit code (-1 when it did not
// exit normally or could not start) and what it wrote to stdout and stderr.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` through the shell, every word quoted; in `folder`
// when it is not empty, so relative names in `args` resolve there.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder = "");

}  // namespace velmora::test

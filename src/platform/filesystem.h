// The one boundary between engine file names and the operating system.
// Engine names are bytes in CharsetMode with "\" separators; OS names are
// UTF-8 with "/". Nothing here changes the process's current directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Shift_JIS -> UTF-8 in mode 0, and "\" -> "/" outside multi-byte sequences.
std::string ToOsName(std::string_view engineName, int charsetMode);

// The engine name of a game file found on disk (tools listing a game folder):
// "/" -> "\", then UTF-8 -> Shift_JIS in mode 0. Folders the engine holds
// (game, save, program) never go through it: they stay in OS form.
std::string FromOsName(std::string_view osName, int charsetMode);

// How a script sees an OS path (s.datapath and the like): "/" -> "\" and the
// engine encoding, with "?" for what it cannot hold. Only for reading:
// nothing is opened or written through it.
std::string OsPathForScripts(std::string_view osPath, int charsetMode);

// True for "/x", "\x" and drive forms such as "C:\x".
bool IsAbsoluteName(std::string_view name);

// Joins an OS folder and a relative OS name ("" folder leaves the name).
std::string JoinOsPath(std::string_view folder, std::string_view relative);

// Finds an existing file or folder: the exact name first, then each component
// compared case-insensitively (ASCII), as Windows games expect. Listings are
// cached per folder; the cache is safe to use from several threads.
std::optional<std::string> FindExistingPath(const std::string& osPath);
void ForgetDirectoryListings();

bool IsRegularFile(const std::string& osPath);
bool IsDirectory(const std::string& osPath);

// Creates every missing folder of `osFolder` (mkdir -p). True on success.
bool MakeDirectories(const std::string& osFolder);

// Removes a file. True on success.
bool RemoveFile(const std::string& osPath);

// Last-write time of a file in local time; nullopt when it cannot be read.
std::optional<std::tm> LastWriteTime(const std::string& osPath);

// The OS form of a name that comes from a script, a save or the network and
// is used to write, delete or load something inside one folder. The name is
// converted strictly (in mode 0 it must be valid Shift_JIS, in mode 2 valid
// UTF-8), "\" becomes "/", and the result is checked component by component:
// no NUL, not absolute (nor a drive form such as "C:"), no ".." component, and
// a last component that names a file. nullopt when any of this fails.
std::optional<std::string> ToConfinedOsName(std::string_view engineName, int charsetMode);

// True when ToConfinedOsName accepts the name.
bool IsSafeRelativeName(std::string_view engineName, int charsetMode);

// Writes a user file atomically: data go to a temporary file in the target's
// folder (created when missing), which is flushed and renamed over the target
// by Commit. Until Commit succeeds the old file stays as it was; destroying an
// uncommitted writer removes the temporary file.
class CAtomicFile {
 public:
  CAtomicFile() = default;
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;
  ~CAtomicFile();

  bool Open(const std::string& osPath);  // true on success
  bool Write(const void* data, std::size_t size);
  std::FILE* Stream() const { return stream_; }
  bool Commit();  // true on success
  void Discard();
  const std::string& Error() const { return error_; }

 private:
  std::string target_;
  std::string temp_;
  std::FILE* stream_ = nullptr;
  bool failed_ = false;
  std::string error_;
};

// Whole-buffer form of CAtomicFile. True on success; `error` says why not.
bool WriteFileAtomic(const std::string& osPath, std::string_view data, std::string* error = nullptr);

// Reads a whole OS file. True on success.
bool ReadOsFile(const std::string& osPath, std::string& out);

}  // namespace velmora

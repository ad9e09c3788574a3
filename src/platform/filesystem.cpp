/*
 * Converts engine names to OS names and back, finds files case-insensitively through per-folder
 * listings cached behind one mutex, checks names from outside before they are written or deleted,
 * and writes files by temporary file and rename. CAtomicFile expects Open, then Write or Stream,
 * then Commit or Discard; its destructor discards whatever was not committed.
 */
#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/charset.h"

namespace velmora {

namespace {

// Folder, as FindExistingPath builds it, to its entry names; read and filled only with
// g_listingMutex held, and never refreshed until ForgetDirectoryListings.
std::mutex g_listingMutex;
std::unordered_map<std::string, std::vector<std::string>> g_listings;

// Bytes 0x80 and above compare exactly, so non-ASCII letters that differ in case do not match.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The caller must hold g_listingMutex. A folder that cannot be opened is cached as empty, so
// lookups in it keep failing until the cache is forgotten.
const std::vector<std::string>& Listing(const std::string& folder) {
  auto it = g_listings.find(folder);
  if (it != g_listings.end()) return it->second;
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    ::closedir(dir);
  }
  return g_listings.emplace(folder, std::move(names)).first->second;
}

}  // namespace

std::string ToOsName(std::string_view engineName, int charsetMode) {
  std::string slashed(engineName);
  if (charsetMode != kCharsetShiftJis) {
    // No UTF-8 sequence holds 0x5C, so a malformed lead byte must not hide
    // the separator after it.
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return slashed;
  }
  // Stepping by characters keeps a trail byte of 0x5C: for 0x95 0x5C the lead 0x95 makes NextChar
  // skip both bytes, so the 0x5C is not turned into '/'.
  for (std::size_t i = 0; i < slashed.size();) {
    if (slashed[i] == '\\') slashed[i] = '/';
    i = NextChar(charsetMode, slashed, i);
  }
  return ShiftJisToUtf8(slashed);
}

std::string FromOsName(std::string_view osName, int charsetMode) {
  std::string name(osName);
  std::replace(name.begin(), name.end(), '/', '\\');
  return charsetMode == kCharsetShiftJis ? Utf8ToShiftJis(name) : name;
}

std::string OsPathForScripts(std::string_view osPath, int charsetMode) {
  std::string name = Utf8ToEngineLossy(charsetMode, osPath);
  // "/" is never part of a converted character, in either encoding.
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool IsAbsoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// A separator is added only when missing: "/" and "a" give "/a", "x" and "a" give "x/a".
std::string JoinOsPath(std::string_view folder, std::string_view relative) {
  if (folder.empty()) return std::string(relative);
  if (relative.empty()) return std::string(folder);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += relative;
  return out;
}

std::optional<std::string> FindExistingPath(const std::string& osPath) {
  if (osPath.empty()) return std::nullopt;
  if (Exists(osPath)) return osPath;

  // Walk the components, keeping exact matches and looking the others up in
  // the folder listings.
  std::string current = osPath[0] == '/' ? "/" : "";
  std::size_t pos = osPath[0] == '/' ? 1 : 0;
  std::lock_guard<std::mutex> lock(g_listingMutex);
  // The <= lets the part after the last slash be handled; empty parts from "//" or a trailing "/"
  // and "." parts are dropped.
  while (pos <= osPath.size()) {
    std::size_t slash = osPath.find('/', pos);
    if (slash == std::string::npos) slash = osPath.size();
    std::string_view part(osPath.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    std::string candidate = JoinOsPath(current, part);
    // ".." is kept without lookup. Otherwise the exact name is tried first, then the first
    // case-insensitive match in readdir order wins when several entries differ only in case.
    if (part != ".." && !Exists(candidate)) {
      bool found = false;
      for (const std::string& entry : Listing(current)) {
        if (EqualsNoCase(entry, part)) {
          candidate = JoinOsPath(current, entry);
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
    current = std::move(candidate);
  }
  return current;
}

// Needed after files are created or removed, since a cached listing does not show them.
void ForgetDirectoryListings() {
  std::lock_guard<std::mutex> lock(g_listingMutex);
  g_listings.clear();
}

bool IsRegularFile(const std::string& osPath) {
  struct stat st;
  return ::stat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& osPath) {
  struct stat st;
  return ::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& osFolder) {
  if (osFolder.empty() || IsDirectory(osFolder)) return true;
  // Starting at 1 keeps a leading "/" from producing an empty prefix: "a/b/c" makes "a", "a/b",
  // then "a/b/c". EEXIST is tolerated for each, so the final IsDirectory catches a prefix that
  // exists as a file.
  for (std::size_t pos = 1; pos <= osFolder.size(); ++pos) {
    if (pos == osFolder.size() || osFolder[pos] == '/') {
      std::string prefix = osFolder.substr(0, pos);
      if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return IsDirectory(osFolder);
}

bool RemoveFile(const std::string& osPath) { return ::unlink(osPath.c_str()) == 0; }

std::optional<std::tm> LastWriteTime(const std::string& osPath) {
  struct stat st;
  if (::stat(osPath.c_str(), &st) != 0) return std::nullopt;
  std::tm out{};
  if (!::localtime_r(&st.st_mtime, &out)) return std::nullopt;
  return out;
}

std::optional<std::string> ToConfinedOsName(std::string_view engineName, int charsetMode) {
  // An embedded NUL is refused because c_str() would end the name there.
  if (engineName.empty() || engineName.find('\0') != std::string_view::npos) return std::nullopt;
  // Convert first: the checks below must see the name exactly as the system
  // will, with no multi-byte rule that a malformed byte could steer.
  std::string os;
  if (charsetMode == kCharsetShiftJis) {
    if (!ConvertEncoding("CP932", "UTF-8", engineName, os)) return std::nullopt;
  } else {
    if (!IsValidUtf8(engineName)) return std::nullopt;
    os.assign(engineName);
  }
  // In UTF-8 a 0x5C byte is always the backslash itself.
  std::replace(os.begin(), os.end(), '\\', '/');
  // After the replace, "\x" has become "/x", and drive forms such as "C:x" are caught here too.
  if (IsAbsoluteName(os)) return std::nullopt;
  std::size_t start = 0;
  std::string_view last;
  // Each '/' and the end close a component; ".." anywhere is refused, and last ends as the final
  // component. "a/./b" passes, "a/b/" leaves last empty and fails below.
  for (std::size_t i = 0; i <= os.size(); ++i) {
    if (i < os.size() && os[i] != '/') continue;
    last = std::string_view(os).substr(start, i - start);
    if (last == "..") return std::nullopt;
    start = i + 1;
  }
  if (last.empty() || last == ".") return std::nullopt;
  return os;
}

bool IsSafeRelativeName(std::string_view name, int charsetMode) {
  return ToConfinedOsName(name, charsetMode).has_value();
}

CAtomicFile::~CAtomicFile() { Discard(); }

bool CAtomicFile::Open(const std::string& osPath) {
  Discard();
  target_ = osPath;
  failed_ = false;
  error_.clear();
  std::size_t slash = osPath.rfind('/');
  // With no slash the temporary file goes in the current directory.
  std::string folder = slash == std::string::npos ? std::string() : osPath.substr(0, slash);
  if (!folder.empty() && !MakeDirectories(folder)) {
    error_ = "cannot create folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  temp_ = osPath + ".tmpXXXXXX";
  int fd = ::mkstemp(temp_.data());
  if (fd < 0) {
    error_ = "cannot create " + temp_ + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  ::fchmod(fd, 0644);
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
    error_ = "cannot open " + osPath;
    return false;
  }
  return true;
}

bool CAtomicFile::Write(const void* data, std::size_t size) {
  if (!stream_) return false;
  // failed_ is sticky: after one short write every later Write and Commit fails. A zero size
  // writes nothing and returns the current state.
  if (size && std::fwrite(data, 1, size, stream_) != size) failed_ = true;
  return !failed_;
}

bool CAtomicFile::Commit() {
  if (!stream_) return false;
  // Data are flushed and synced before the rename, so the renamed file holds them on disk; errno
  // is saved first because fclose may change it.
  bool ok = !failed_ && std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  int savedErrno = errno;
  if (std::fclose(stream_) != 0) ok = false;
  stream_ = nullptr;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  // When the rename itself failed, its errno replaces the saved one.
  if (ok) savedErrno = errno;
  error_ = "cannot write " + target_ + ": " + std::strerror(savedErrno);
  ::unlink(temp_.c_str());
  temp_.clear();
  return false;
}

// Repeated calls do nothing; after Commit both members are already cleared.
void CAtomicFile::Discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

bool WriteFileAtomic(const std::string& osPath, std::string_view data, std::string* error) {
  CAtomicFile file;
  bool ok = file.Open(osPath) && file.Write(data.data(), data.size()) && file.Commit();
  // Write sets no message, so a failed write falls back to the generic one.
  if (!ok && error) *error = file.Error().empty() ? "cannot write " + osPath : file.Error();
  return ok;
}

bool ReadOsFile(const std::string& osPath, std::string& out) {
  out.clear();
  std::FILE* f = std::fopen(osPath.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // fread returning 0 means end or error; ferror tells which. On failure out keeps what was read.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace velmora

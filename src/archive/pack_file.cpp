// CPackFile: name resolution through the root archive, its patches and the
// sub-archives, entry reads confined to the entry, and the process-wide
// caches (shared with the image preload thread, so guarded by one mutex).
#include "archive/pack_file.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "archive/pack_index.h"
#include "host/data_paths.h"
#include "host/magic_paths.h"
#include "platform/charset.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

// Every cache and the root path live in one function-local static created on first use, and every
// access below takes its mutex.
struct PackState {
  // Recursive: opening a root opens its patches through the same entry point.
  std::recursive_mutex mutex;
  std::string rootPackPath;
  // Keyed by engine archive path, with root volumes keyed by OS path. Patches are cached under
  // their own ".NNN" path, which is how an entry from a patch finds that patch's key.
  std::unordered_map<std::string, std::shared_ptr<CPackFile::CPackFileInfo>> packCache;
  // A name held here skips the sub-archive search until ClearPackCaches.
  std::unordered_set<std::string> missingNames;
  std::uint64_t probes = 0;
};

PackState& State() {
  static PackState state;
  return state;
}

constexpr int kPatchCount = 1000;

// The name split at "\" outside multi-byte sequences.
std::vector<std::string> SplitComponents(const std::string& name, int charsetMode) {
  // A name without "\" gives one part, and a trailing "\" gives an empty last part.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = ++i;
      continue;
    }
    // Steps over a whole character so that a trail byte equal to "\" is not taken as a separator.
    i = NextChar(charsetMode, name, i);
  }
  parts.push_back(name.substr(start));
  return parts;
}

std::string JoinComponents(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\\';
    out += parts[i];
  }
  return out;
}

std::string PatchPath(const std::string& path, int n) {
  char suffix[8];
  // Three digits, so n must stay below 1000: "data.pfs" and 7 give "data.pfs.007".
  std::snprintf(suffix, sizeof suffix, ".%03d", n);
  return path + suffix;
}

// The root and its patches (ROOT.000 to ROOT.999) are held by OS path.
bool IsRootVolume(const std::string& path, const std::string& root) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) return true;
  // With root "data.pfs", "data.pfs.012" matches, while "data.pfs.12" and "data.pfs.0123" fail the
  // length test.
  if (path.size() != root.size() + 4 || path[root.size()] != '.') return false;
  for (std::size_t i = root.size() + 1; i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9') return false;
  }
  return true;
}

// Where an archive lies: a root volume as its OS path says, any other
// archive named by its engine name in the game data folder.
std::string ArchiveOsPath(const std::string& path, int charsetMode) {
  if (IsRootVolume(path, State().rootPackPath)) {
    // An absolute root path is used as given, and a relative one is joined to the game data
    // folder.
    return !path.empty() && path[0] == '/' ? path : JoinOsPath(GameDataFolder(), path);
  }
  return GameOsPath(path, charsetMode);
}

}  // namespace

void SetRootPackPath(std::string osPath) {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().rootPackPath = std::move(osPath);
}

std::string RootPackPath() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  return State().rootPackPath;
}

PackCacheStats GetPackCacheStats() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  PackCacheStats stats;
  stats.probes = State().probes;
  stats.cachedArchives = State().packCache.size();
  stats.missingNames = State().missingNames.size();
  return stats;
}

void ClearPackCaches() {
  std::lock_guard<std::recursive_mutex> lock(State().mutex);
  State().packCache.clear();
  State().missingNames.clear();
}

// ------------------------------------------------------------- CFileInfo

void CPackFile::CFileInfo::Serialize(CSerializer& s) const {
  s.WriteString(volumePath);
  s.WriteInt(offset);
  s.WriteInt(size);
}

void CPackFile::CFileInfo::Deserialize(CSerializer& s) {
  s.ReadString(volumePath);
  s.ReadInt(offset);
  s.ReadInt(size);
}

// ------------------------------------------------------------- CPackFile

CPackFile::CPackFile() = default;
CPackFile::CPackFile(int charsetMode) : CFile(charsetMode) {}
CPackFile::~CPackFile() = default;

void CPackFile::CopyPackStateFrom(const CPackFile& other) {
  // The archive pointer is shared rather than reopened, so both objects descramble with the same
  // key.
  CopyStateFrom(other);
  volumePath_ = other.volumePath_;
  entryStart_ = other.entryStart_;
  entrySize_ = other.entrySize_;
  archive_ = other.archive_;
  raw_ = other.raw_;
}

std::shared_ptr<CFile> CPackFile::CloneFile(bool copyState) const {
  std::shared_ptr<CPackFile> clone;
  // The clone keeps the dynamic class, so a copy of a CVelmoraPackFile still expands magic paths.
  if (dynamic_cast<const CVelmoraPackFile*>(this)) {
    clone = std::make_shared<CVelmoraPackFile>(charsetMode_);
  } else {
    clone = std::make_shared<CPackFile>(charsetMode_);
  }
  if (copyState) clone->CopyPackStateFrom(*this);
  return clone;
}

bool CPackFile::OpenFile(const std::string& requested) {
  std::string name = requested;
  std::replace(name.begin(), name.end(), '/', '\\');  // "/" is never a trail byte
  // CFile::OpenFile, like this one, returns true on failure, so this branch is a loose file found
  // on disk.
  if (!CFile::OpenFile(name)) {
    // A loose file: the entry is the whole file and nothing is descrambled.
    volumePath_.clear();
    entryStart_ = 0;
    entrySize_ = CFile::GetSize();
    archive_.reset();
    // A negative size means the loose file cannot be measured, so it is closed and reported as a
    // failure.
    if (entrySize_ < 0) {
      CloseFile();
      return true;
    }
    return false;
  }
  return OpenInArchives(name);
}

bool CPackFile::OpenInArchives(const std::string& name) {
  PackState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);

  std::vector<std::string> parts = SplitComponents(name, charsetMode_);
  // The whole name is looked up in the root first. Only names with at least two parts then go on
  // to the sub-archives.
  if (std::shared_ptr<CPackFileInfo> root = GetPack(state.rootPackPath)) {
    auto it = root->entries.find(name);
    if (it != root->entries.end()) return OpenEntry(name, it->second);
  }
  if (parts.size() < 2) return true;
  if (state.missingNames.count(name)) return true;

  // A sub-archive is named by a leading part of the name (with or without
  // the suffix); the rest of the name is the entry inside it. Archives
  // already open are searched before any new one is opened.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t j = 1; j < parts.size(); ++j) {
      // For "bgm\a\x.ogg", j = 1 tries archive "bgm" or "bgm.pfs" with entry "a\x.ogg", then j = 2
      // tries "bgm\a" with entry "x.ogg". Within a pass the shortest prefix wins.
      std::string prefix = JoinComponents(parts, 0, j);
      std::shared_ptr<CPackFileInfo> pack;
      if (pass == 0) {
        auto it = state.packCache.find(prefix);
        if (it == state.packCache.end()) it = state.packCache.find(prefix + kPackSuffix);
        if (it != state.packCache.end()) pack = it->second;
      } else {
        // Each prefix not yet cached is probed on disk, once bare and once with the suffix, and
        // each archive found also probes its patches.
        pack = GetPack(prefix);
        if (!pack) pack = GetPack(prefix + kPackSuffix);
      }
      if (!pack) continue;
      auto entry = pack->entries.find(JoinComponents(parts, j, parts.size()));
      if (entry != pack->entries.end()) return OpenEntry(name, entry->second);
    }
  }
  state.missingNames.insert(name);
  return true;
}

bool CPackFile::OpenEntry(const std::string& name, const CFileInfo& info) {
  std::shared_ptr<CPackFileInfo> archive;
  std::string osPath;
  {
    // Only the cache lookup and the path resolution hold the lock; the file is opened outside it.
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto it = State().packCache.find(info.volumePath);
    // A volume absent from the cache leaves archive_ empty, and its bytes are then read without
    // descrambling.
    if (it != State().packCache.end()) archive = it->second;
    osPath = ArchiveOsPath(info.volumePath, charsetMode_);
  }
  CloseFile();
  if (!OpenOsPath(osPath)) return true;
  // After the seek the stream stands at the entry's first byte, which TellPosition reports as 0.
  if (::fseeko(stream_.get(), static_cast<off_t>(info.offset), SEEK_SET) != 0) {
    CloseFile();
    return true;
  }
  name_ = name;
  volumePath_ = info.volumePath;
  entryStart_ = info.offset;
  entrySize_ = info.size;
  archive_ = std::move(archive);
  return false;
}

std::size_t CPackFile::ReadBytes(void* buffer, std::size_t n) {
  std::int64_t position = TellPosition();
  if (position < 0 || n == 0) return 0;
  // Clamped to the entry's end: a 100-byte entry at position 90 with n = 50 reads 10 bytes.
  std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), entrySize_ - position));
  if (want == 0) return 0;
  std::size_t got = CFile::ReadBytes(buffer, want);
  if (archive_ && archive_->dataScrambled && !raw_) {
    // The key is applied from the entry-relative position of the read, so a read that starts
    // mid-entry is descrambled from that offset.
    XorWithKey(buffer, got, archive_->dataKey, static_cast<std::uint64_t>(position));
  }
  return got;
}

int CPackFile::SeekTo(std::int64_t offset, int origin) {
  if (!stream_) return -1;
  std::int64_t base;
  switch (origin) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = TellPosition();
      if (base < 0) return -1;
      break;
    case SEEK_END:
      // SEEK_END counts from the entry's end: offset -10 in a 100-byte entry lands at 90, and
      // offset 1 is refused.
      base = entrySize_;
      break;
    default:
      return -1;
  }
  // Overflow-free check that base + offset lies in [0, size].
  if (offset < -base || offset > entrySize_ - base) return -1;
  return ::fseeko(stream_.get(), static_cast<off_t>(entryStart_ + base + offset), SEEK_SET);
}

std::int64_t CPackFile::TellPosition() {
  if (!stream_) return -1;
  std::int64_t position = static_cast<std::int64_t>(::ftello(stream_.get())) - entryStart_;
  // A stream moved outside the entry, before its start or past its end, reports -1.
  if (position < 0 || position > entrySize_) return -1;
  return position;
}

std::int64_t CPackFile::GetSize() { return entrySize_; }

int CPackFile::CloseFile() {
  volumePath_.clear();
  entryStart_ = 0;
  // Cleared before the base close, so GetSize reports 0 and no archive is held after closing.
  entrySize_ = 0;
  archive_.reset();
  return CFile::CloseFile();
}

std::string CPackFile::GetPackName() const { return archive_ ? archive_->name : std::string(); }

bool CPackFile::ListPackEntries(const std::string& archivePath, std::vector<std::string>& names) {
  std::shared_ptr<CPackFileInfo> pack = GetPack(archivePath);
  // True on failure, and `names` is then left as it was.
  if (!pack) return true;
  names.clear();
  names.reserve(pack->entries.size());
  for (const auto& entry : pack->entries) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return false;
}

void CPackFile::SetRawRead(bool raw) { raw_ = raw; }

std::shared_ptr<CPackFile::CPackFileInfo> CPackFile::OpenPack(const std::string& path, bool isPatch) {
  PackState& state = State();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  // A cache hit is not counted as a probe.
  if (auto it = state.packCache.find(path); it != state.packCache.end()) return it->second;
  ++state.probes;
  // An unset root path arrives here empty and still counts as one probe.
  if (path.empty()) return nullptr;

  std::shared_ptr<CPackFileInfo> pack;
  {
    std::optional<std::string> osPath = FindExistingPath(ArchiveOsPath(path, charsetMode_));
    COsFilePackSource source;
    if (!osPath || !IsRegularFile(*osPath) || !source.Open(*osPath)) return nullptr;
    pack = ReadPackArchive(source, path);
  }
  if (!pack) return nullptr;  // damaged: absent, and probed again next time

  if (!isPatch) {
    // Patches are merged in ascending number, each replacing same-named entries, so .999 wins over
    // .000 and any patch wins over the base archive. A new non-patch archive costs up to 1000
    // probes.
    for (int n = 0; n < kPatchCount; ++n) {
      // Each patch found is also cached under its own path, where OpenEntry later finds its key.
      std::shared_ptr<CPackFileInfo> patch = OpenPack(PatchPath(path, n), true);
      if (!patch) continue;
      for (const auto& [entryName, info] : patch->entries) pack->entries.insert_or_assign(entryName, info);
    }
  }
  // Stored only after the merge, so a cached archive already holds all its patches.
  state.packCache.emplace(path, pack);
  return pack;
}

std::shared_ptr<CPackFile::CPackFileInfo> CPackFile::GetPack(const std::string& path) { return OpenPack(path, false); }

// ------------------------------------------------------ CVelmoraPackFile

bool CVelmoraPackFile::OpenFile(const std::string& name) {
  std::optional<std::string> expanded = ExpandMagicPath(name);
  if (!expanded) {
    // A magic path that cannot be expanded closes any open entry and fails.
    CloseFile();
    return true;
  }
  return CPackFile::OpenFile(*expanded);
}

std::shared_ptr<CFile> CVelmoraPackFileFactory::CreateFile() { return std::make_shared<CVelmoraPackFile>(); }

}  // namespace velmora

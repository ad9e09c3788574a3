// The pack-aware file layer: CPackFile (entries of "pf0"-"pf9" archives with
// their patches and sub-archives), CVelmoraPackFile (adds magic paths), their
// factory, RootPackPath and the process-wide archive caches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/pack_key.h"
#include "host/file.h"
#include "save/serializer.h"

namespace velmora {

inline constexpr const char* kPackSuffix = ".pfs";

// OS path of the root archive, as the system names it (relative paths resolve
// in the game data folder). Set once at boot. It is never converted to the
// engine encoding: the root and its patches are opened by this path, other
// archives (sub-archives such as "bgm.pfs") by their engine names.
void SetRootPackPath(std::string osPath);
std::string RootPackPath();

// What the caches hold; `probes` counts the archive paths looked for on disk
// (every OpenPack that missed PackCache, patches included).
struct PackCacheStats {
  std::uint64_t probes = 0;
  std::size_t cachedArchives = 0;
  std::size_t missingNames = 0;
};
PackCacheStats GetPackCacheStats();
// Forgets every cached archive and missing name (tests, tools).
void ClearPackCaches();

class CPackFile : public CFile {
 public:
  // One entry: where its bytes are. Serialized as volume path, offset, size.
  class CFileInfo : public ISerializable {
   public:
    CFileInfo() = default;
    CFileInfo(std::string volume, std::int32_t at, std::int32_t length)
        : volumePath(std::move(volume)), offset(at), size(length) {}
    void Serialize(CSerializer& s) const override;
    void Deserialize(CSerializer& s) override;

    std::string volumePath;
    std::int32_t offset = 0;  // absolute, in the volume file
    std::int32_t size = 0;
  };

  // One opened archive (with its patches merged in, for a root).
  class CPackFileInfo {
   public:
    std::string name;
    std::unordered_map<std::string, CFileInfo> entries;
    bool dataScrambled = false;
    PackKey dataKey{};
  };

  CPackFile();
  explicit CPackFile(int charsetMode);
  ~CPackFile() override;

  // Same class as this object (a CVelmoraPackFile clones as one).
  std::shared_ptr<CFile> CloneFile(bool copyState) const override;
  // "/" becomes "\"; a loose file first, then the archives. True on FAILURE.
  bool OpenFile(const std::string& name) override;
  // At most the rest of the entry, descrambled unless raw reads are set.
  std::size_t ReadBytes(void* buffer, std::size_t n) override;
  // Targets outside the entry are refused (-1) and do not move.
  int SeekTo(std::int64_t offset, int origin) override;
  std::int64_t TellPosition() override;
  std::int64_t GetSize() override;
  int CloseFile() override;

  virtual std::string GetPackName() const;
  // Every entry name of the archive with its patches, sorted bytewise.
  // True when the archive cannot be opened.
  virtual bool ListPackEntries(const std::string& archivePath, std::vector<std::string>& names);
  virtual void SetRawRead(bool raw);
  // The cached archive of `path` (opened, with its patches unless isPatch,
  // on first use); empty when it is absent or damaged.
  virtual std::shared_ptr<CPackFileInfo> OpenPack(const std::string& path, bool isPatch);
  virtual std::shared_ptr<CPackFileInfo> GetPack(const std::string& path);

 protected:
  bool OpenInArchives(const std::string& name);
  bool OpenEntry(const std::string& name, const CFileInfo& info);
  void CopyPackStateFrom(const CPackFile& other);

  std::string volumePath_;
  std::int64_t entryStart_ = 0;
  std::int64_t entrySize_ = 0;
  std::shared_ptr<CPackFileInfo> archive_;
  bool raw_ = false;
};

// Adds magic paths (":alias/rest") in front of the CPackFile lookup.
class CVelmoraPackFile : public CPackFile {
 public:
  using CPackFile::CPackFile;
  bool OpenFile(const std::string& name) override;
};

class CVelmoraPackFileFactory : public CFileFactory {
 public:
  std::shared_ptr<CFile> CreateFile() override;
};

}  // namespace velmora

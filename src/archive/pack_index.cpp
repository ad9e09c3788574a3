// Archive header and index parsing. Every count, offset and length read from
// an archive is checked against the size of the file before it is used.
#include "archive/pack_index.h"

#include <cstring>
#include <limits>
#include <map>

namespace velmora {

namespace {

constexpr std::size_t kV0Record = 268;
constexpr std::size_t kV0NameBytes = 260;
constexpr std::uint64_t kHeaderSize = 7;

std::uint32_t LoadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// An entry is kept only when all its bytes lie inside the archive file and
// its offset fits the 32-bit field.
void AddEntry(CPackFile::CPackFileInfo& info, std::string name, std::int64_t offset, std::int64_t size,
              std::uint64_t sourceSize) {
  if (offset < 0 || size < 0 || offset > std::numeric_limits<std::int32_t>::max()) return;
  if (static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > sourceSize) return;
  info.entries.insert_or_assign(std::move(name), CPackFile::CFileInfo(info.name, static_cast<std::int32_t>(offset),
                                                                      static_cast<std::int32_t>(size)));
}

}  // namespace

bool CMemoryPackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

std::uint64_t CFilePackSource::Size() {
  std::int64_t size = file_.GetSize();
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool CFilePackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  if (file_.SeekTo(static_cast<std::int64_t>(offset), SEEK_SET) != 0) return false;
  return file_.ReadBytes(buffer, n) == n;
}

COsFilePackSource::~COsFilePackSource() {
  if (file_) std::fclose(file_);
}

bool COsFilePackSource::Open(const std::string& osPath) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(osPath.c_str(), "rb");
  if (!file_) return false;
  if (::fseeko(file_, 0, SEEK_END) != 0) return false;
  off_t end = ::ftello(file_);
  size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  return end >= 0;
}

bool COsFilePackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (!file_ || offset > size_ || n > size_ - offset) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, n, file_) == n;
}

bool ReadPackHeader(IPackSource& source, PackHeader& header) {
  const std::uint64_t size = source.Size();
  if (size < kHeaderSize) return false;
  unsigned char head[4];
  if (!source.ReadAt(0, head, 2)) return false;
  std::uint64_t base = 0;
  if (head[0] == 'M') {
    // An archive appended to an executable: its start is stored at 28, or
    // in the last four bytes when that is 0.
    if (head[1] != 'Z' || size < 32 || !source.ReadAt(28, head, 4)) return false;
    base = LoadU32(head);
    if (base == 0) {
      if (!source.ReadAt(size - 4, head, 4)) return false;
      base = LoadU32(head);
    }
  }
  if (base > size || size - base < kHeaderSize) return false;
  unsigned char fixed[kHeaderSize];
  if (!source.ReadAt(base, fixed, kHeaderSize)) return false;
  if (fixed[0] != 'p' || fixed[1] != 'f' || fixed[2] < '0' || fixed[2] > '9') return false;
  header.base = base;
  header.version = fixed[2] - '0';
  header.indexField = LoadU32(fixed + 3);
  return true;
}

void DecodePackIndex(int version, std::string index, std::uint64_t sourceSize, CPackFile::CPackFileInfo& info) {
  if (IsIndexScrambled(version)) XorWithKey(index.data(), index.size(), IndexKey(), 0);
  if (IsDataScrambled(version)) {
    info.dataKey = Sha1Digest(index.data(), index.size());
    info.dataScrambled = true;
  }
  CSerializer reader;
  // An unusable directory reads as an empty stream: the archive is empty.
  reader.Attach(UsesInlineHeaders(version) ? CSerializer::kInlineHeaders : CSerializer::kTrailingDirectory,
                std::move(index));
  std::size_t count = reader.ReadCount();
  if (version == 1) {
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name;
      std::int32_t offset = 0, size = 0;
      reader.ReadString(name);
      reader.ReadInt(offset);
      reader.ReadInt(size);
      pairs[std::move(name)] = {offset, size};
    }
    for (auto& [name, where] : pairs) AddEntry(info, name, where.first, where.second, sourceSize);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    CPackFile::CFileInfo entry;
    reader.ReadString(name);
    reader.ReadObject(entry);
    AddEntry(info, std::move(name), entry.offset, entry.size, sourceSize);
  }
}

std::shared_ptr<CPackFile::CPackFileInfo> ReadPackArchive(IPackSource& source, const std::string& path) {
  PackHeader header;
  if (!ReadPackHeader(source, header)) return nullptr;
  const std::uint64_t size = source.Size();
  const std::uint64_t indexStart = header.base + kHeaderSize;
  const std::uint64_t room = size - indexStart;
  auto info = std::make_shared<CPackFile::CPackFileInfo>();
  info->name = path;

  if (header.version == 0) {
    std::uint64_t bytes = std::uint64_t{header.indexField} * kV0Record;
    if (bytes > room) return nullptr;  // a short record: not an archive
    std::string records(static_cast<std::size_t>(bytes), '\0');
    if (!source.ReadAt(indexStart, records.data(), records.size())) return nullptr;
    for (std::size_t at = 0; at < records.size(); at += kV0Record) {
      const char* record = records.data() + at;
      std::size_t nameLength = ::strnlen(record, kV0NameBytes);
      const auto* numbers = reinterpret_cast<const unsigned char*>(record + kV0NameBytes);
      std::int64_t offset = static_cast<std::int32_t>(LoadU32(numbers));
      std::int64_t length = static_cast<std::int32_t>(LoadU32(numbers + 4));
      AddEntry(*info, std::string(record, nameLength), offset + static_cast<std::int64_t>(header.base), length, size);
    }
    return info;
  }

  if (header.indexField > room) return nullptr;  // index cut short
  std::string index(header.indexField, '\0');
  if (!source.ReadAt(indexStart, index.data(), index.size())) return nullptr;
  DecodePackIndex(header.version, std::move(index), size, *info);
  return info;
}

bool ReadPackEntry(IPackSource& source, const CPackFile::CPackFileInfo& archive, const CPackFile::CFileInfo& entry,
                   std::string& out, bool raw) {
  out.clear();
  if (entry.offset < 0 || entry.size < 0) return false;
  out.resize(static_cast<std::size_t>(entry.size));
  if (!source.ReadAt(static_cast<std::uint64_t>(entry.offset), out.data(), out.size())) {
    out.clear();
    return false;
  }
  if (archive.dataScrambled && !raw) XorWithKey(out.data(), out.size(), archive.dataKey, 0);
  return true;
}

}  // namespace velmora

// Archive header and index parsing. Every count, offset and length read from
// an archive is checked against the size of the file before it is used.
#include "archive/pack_index.h"

#include <cstring>
#include <limits>
#include <map>

#include "archive/pack_format.h"
#include "save/little_endian.h"

namespace velmora {

namespace {

// An entry is kept only when all its bytes lie inside the archive file and
// its offset fits the 32-bit field; the others go to `outside` when asked.
void AddEntry(CPackFile::CPackFileInfo& info, std::string name, std::int64_t offset, std::int64_t size,
              std::uint64_t sourceSize, std::vector<PackEntryOutside>* outside) {
  // The offset limit matches the signed 32-bit field of CFileInfo. The end is summed unsigned in
  // 64 bits, so two values this small cannot wrap. Example: offset 100 and size 50 in a 120-byte
  // file end at 150 > 120, so the entry is not kept.
  if (offset < 0 || size < 0 || offset > std::numeric_limits<std::int32_t>::max() ||
      static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > sourceSize) {
    // Without a list, an entry outside the file is dropped without a trace.
    if (outside) outside->push_back({std::move(name), offset, size});
    return;
  }
  // insert_or_assign lets a later entry of the same name replace an earlier one. Every kept entry
  // takes the archive's own name as its volume path.
  info.entries.insert_or_assign(std::move(name), CPackFile::CFileInfo(info.name, static_cast<std::int32_t>(offset),
                                                                      static_cast<std::int32_t>(size)));
}

}  // namespace

bool CMemoryPackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  // Written as n > size - offset so that offset + n cannot wrap. An offset equal to the size
  // passes only for an empty read.
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  // memcpy is skipped for zero bytes, so an empty read needs no usable buffer.
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

std::uint64_t CFilePackSource::Size() {
  std::int64_t size = file_.GetSize();
  // A negative size from GetSize is treated as an empty source, which ReadPackHeader then rejects
  // as too short.
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool CFilePackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  // Larger offsets cannot be passed to SeekTo as signed values. A read past the end fails only
  // through ReadBytes returning fewer than n bytes.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  if (file_.SeekTo(static_cast<std::int64_t>(offset), SEEK_SET) != 0) return false;
  return file_.ReadBytes(buffer, n) == n;
}

COsFilePackSource::~COsFilePackSource() {
  if (file_) std::fclose(file_);
}

bool COsFilePackSource::Open(const std::string& osPath) {
  // Calling Open again closes the previous file first, so one object can be reused.
  if (file_) std::fclose(file_);
  file_ = std::fopen(osPath.c_str(), "rb");
  if (!file_) return false;
  // The size comes from seeking to the end. ReadAt seeks before every read, so the position left
  // here does not matter.
  if (::fseeko(file_, 0, SEEK_END) != 0) return false;
  off_t end = ::ftello(file_);
  size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
  return end >= 0;
}

bool COsFilePackSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  // The same range check as the memory source, written so that offset + n cannot wrap.
  if (!file_ || offset > size_ || n > size_ - offset) return false;
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, n, file_) == n;
}

bool ReadPackHeader(IPackSource& source, PackHeader& header) {
  const std::uint64_t size = source.Size();
  // A source shorter than the seven-byte header cannot be an archive.
  if (size < kPackHeaderSize) return false;
  unsigned char head[4];
  if (!source.ReadAt(0, head, 2)) return false;
  std::uint64_t base = 0;
  if (head[0] == 'M') {
    // An archive appended to an executable: its start is stored at 28, or
    // in the last four bytes when that is 0.
    if (head[1] != 'Z' || size < 32 || !source.ReadAt(28, head, 4)) return false;
    // base is the absolute file offset at which "pf" must stand.
    base = ReadLe32(head);
    if (base == 0) {
      if (!source.ReadAt(size - 4, head, 4)) return false;
      base = ReadLe32(head);
    }
  }
  // After this check size - base is at least 7. ReadPackArchive relies on this when it subtracts
  // the index start from the size.
  if (base > size || size - base < kPackHeaderSize) return false;
  unsigned char fixed[kPackHeaderSize];
  if (!source.ReadAt(base, fixed, kPackHeaderSize)) return false;
  // The version is one ASCII digit, so versions run from 0 to 9.
  if (fixed[0] != 'p' || fixed[1] != 'f' || fixed[2] < '0' || fixed[2] > '9') return false;
  header.base = base;
  header.version = fixed[2] - '0';
  // For version 0 this field is an entry count; for other versions it is the index length in
  // bytes.
  header.indexField = ReadLe32(fixed + 3);
  return true;
}

void DecodePackIndex(int version, std::string index, std::uint64_t sourceSize, CPackFile::CPackFileInfo& info,
                     std::vector<PackEntryOutside>* outside) {
  // The index is descrambled before hashing, so the data key is the SHA-1 of the plain index. This
  // matches the writer, which hashes before it scrambles.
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
    // Version 1 gathers the pairs in a map first. A later duplicate name overwrites an earlier
    // one, and the entries are then added in name order.
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name;
      std::int32_t offset = 0, size = 0;
      reader.ReadString(name);
      reader.ReadInt(offset);
      reader.ReadInt(size);
      pairs[std::move(name)] = {offset, size};
    }
    for (auto& [name, where] : pairs) AddEntry(info, name, where.first, where.second, sourceSize, outside);
    return;
  }
  // Other versions read a whole CFileInfo per entry. Its stored volume path is ignored, because
  // AddEntry uses the archive's name.
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    CPackFile::CFileInfo entry;
    reader.ReadString(name);
    reader.ReadObject(entry);
    AddEntry(info, std::move(name), entry.offset, entry.size, sourceSize, outside);
  }
}

std::shared_ptr<CPackFile::CPackFileInfo> ReadPackArchive(IPackSource& source, const std::string& path,
                                                           std::vector<PackEntryOutside>* outside) {
  PackHeader header;
  if (!ReadPackHeader(source, header)) return nullptr;
  const std::uint64_t size = source.Size();
  const std::uint64_t indexStart = header.base + kPackHeaderSize;
  // ReadPackHeader guarantees that size - base is at least 7, so this subtraction cannot
  // underflow.
  const std::uint64_t room = size - indexStart;
  auto info = std::make_shared<CPackFile::CPackFileInfo>();
  info->name = path;

  if (header.version == 0) {
    // The product is computed in 64 bits, so even a count of 2^32 - 1 times 268 cannot wrap.
    // Example: 3 records need 804 bytes after the header.
    std::uint64_t bytes = std::uint64_t{header.indexField} * PackV0Record::kBytes;
    if (bytes > room) return nullptr;  // a short record: not an archive
    std::string records(static_cast<std::size_t>(bytes), '\0');
    if (!source.ReadAt(indexStart, records.data(), records.size())) return nullptr;
    for (std::size_t at = 0; at < records.size(); at += PackV0Record::kBytes) {
      PackV0Record record = PackV0Record::Read(records.data() + at);
      // Version 0 offsets count from base, so base is added to make them absolute. Example: offset
      // 600 behind a 64-byte stub becomes 664.
      AddEntry(*info, std::move(record.name), std::int64_t{record.offset} + static_cast<std::int64_t>(header.base),
               record.size, size, outside);
    }
    return info;
  }

  // The whole index must fit between the header and the end of the file, or nothing is returned.
  if (header.indexField > room) return nullptr;  // index cut short
  std::string index(header.indexField, '\0');
  if (!source.ReadAt(indexStart, index.data(), index.size())) return nullptr;
  DecodePackIndex(header.version, std::move(index), size, *info, outside);
  return info;
}

bool ReadPackEntry(IPackSource& source, const CPackFile::CPackFileInfo& archive, const CPackFile::CFileInfo& entry,
                   std::string& out, bool raw) {
  // out is cleared on every failing path, so the caller never sees partial bytes.
  out.clear();
  if (entry.offset < 0 || entry.size < 0) return false;
  out.resize(static_cast<std::size_t>(entry.size));
  if (!source.ReadAt(static_cast<std::uint64_t>(entry.offset), out.data(), out.size())) {
    out.clear();
    return false;
  }
  // Each entry is XORed from key phase 0, because the writer scrambles each entry separately.
  if (archive.dataScrambled && !raw) XorWithKey(out.data(), out.size(), archive.dataKey, 0);
  return true;
}

}  // namespace velmora

// Archive writer: header, index in the version's layout (scrambled where the
// version says), then the entries' bytes in order.
#include "archive/pack_writer.h"

#include <cstdint>
#include <limits>

#include "archive/pack_file.h"
#include "archive/pack_format.h"
#include "archive/pack_key.h"
#include "save/little_endian.h"
#include "save/serializer.h"

namespace velmora {

namespace {

// 64 bytes leave room for the start field at 28 and meet the reader's 32-byte minimum for an "MZ"
// file.
constexpr std::size_t kStubSize = 64;

// The message is stored only when the caller passed a place for it. The result is always false, so
// callers can return it directly.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Index of versions 1 to 5: an empty root directory, then the values; each
// entry object starts with its length and an empty field directory.
std::string InlineIndex(int version, const PackEntryList& entries, const std::vector<std::uint32_t>& offsets) {
  std::string out;
  // The leading 0 is the empty root directory; the entry count follows it.
  AppendLe32(out, 0);
  AppendLe32(out, static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].first;
    AppendLe32(out, static_cast<std::uint32_t>(name.size()));
    out += name;
    // Version 1 entries hold only the name, offset and size.
    if (version >= 2) {
      AppendLe32(out, 16);  // after this length: field count, empty volume path, offset, size
      AppendLe32(out, 0);
      AppendLe32(out, 0);
    }
    AppendLe32(out, offsets[i]);
    AppendLe32(out, static_cast<std::uint32_t>(entries[i].second.size()));
  }
  return out;
}

// Index of versions 6 to 9: the serialized stream with its trailing directory.
std::string TrailingIndex(const PackEntryList& entries, const std::vector<std::uint32_t>& offsets) {
  CSerializer writer;
  writer.WriteCount(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    writer.WriteString(entries[i].first);
    // The volume path is written empty; the reader replaces it with the archive's path.
    writer.WriteObject(CPackFile::CFileInfo("", static_cast<std::int32_t>(offsets[i]),
                                            static_cast<std::int32_t>(entries[i].second.size())));
  }
  return writer.Finish();
}

}  // namespace

bool BuildPackArchive(const PackEntryList& entries, const PackWriteOptions& options, std::string& archive,
                      std::string* error) {
  const int version = options.version;
  if (version < 0 || version > 9) return Fail(error, "version must be 0 to 9");
  // With a stub, the archive header starts at byte 64 of the file.
  const std::size_t base = options.executableStub ? kStubSize : 0;

  std::uint64_t dataBytes = 0;
  for (const auto& [name, bytes] : entries) {
    // Only version 0 limits names, because its records have a fixed 260-byte name field.
    if (version == 0 && !PackV0Record::NameFits(name)) {
      return Fail(error, "name too long for a version 0 archive: " + name);
    }
    dataBytes += bytes.size();
  }

  std::vector<std::uint32_t> offsets(entries.size(), 0);
  std::string index;
  // Offsets are laid end to end from dataStart, in entry order.
  auto layOut = [&](std::uint64_t dataStart) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      offsets[i] = static_cast<std::uint32_t>(dataStart);
      dataStart += entries[i].second.size();
    }
  };
  std::uint64_t dataStart = 0;
  // Version 0 records have a fixed size, so the data start follows from the count alone. Example:
  // two entries give 7 + 2 * 268 = 543 as the first offset.
  if (version == 0) {
    dataStart = kPackHeaderSize + entries.size() * PackV0Record::kBytes;  // relative to the archive start
  } else {
    // The index length does not depend on the offsets' values.
    auto build = [&] { return UsesInlineHeaders(version) ? InlineIndex(version, entries, offsets) : TrailingIndex(entries, offsets); };
    // The first build uses zero offsets only to learn the index length. The second build, after
    // layOut, holds the real offsets.
    dataStart = base + kPackHeaderSize + build().size();
    layOut(dataStart);
    index = build();
  }
  // For version 0, base is added back to get the absolute end; the other versions already include
  // it. The limit matches the reader, which keeps only offsets in the signed 32-bit range.
  const std::uint64_t dataEnd = (version == 0 ? base : 0) + dataStart + dataBytes;
  if (dataEnd > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return Fail(error, "archive larger than 2 GiB");
  }

  if (version == 0) {
    layOut(dataStart);
    index.assign(entries.size() * PackV0Record::kBytes, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
      PackV0Record::Write(index.data() + i * PackV0Record::kBytes, entries[i].first, offsets[i],
                          static_cast<std::uint32_t>(entries[i].second.size()));
    }
  }

  PackKey dataKey{};
  // The data key is hashed from the plain index before the index is scrambled, because the reader
  // hashes after descrambling.
  if (IsDataScrambled(version)) dataKey = Sha1Digest(index.data(), index.size());
  if (IsIndexScrambled(version)) XorWithKey(index.data(), index.size(), IndexKey(), 0);

  archive.clear();
  // The four extra bytes leave room for a start stored at the end.
  archive.reserve(static_cast<std::size_t>(dataEnd + 4));
  if (options.executableStub) {
    archive.assign(kStubSize, '\0');
    archive[0] = 'M';
    archive[1] = 'Z';
    // With startAtEnd the field holds 0, which sends the reader to the file's last four bytes.
    WriteLe32(archive.data() + 28, options.startAtEnd ? 0 : static_cast<std::uint32_t>(base));
  }
  archive += "pf";
  archive.push_back(static_cast<char>('0' + version));
  // The field holds the entry count for version 0 and the index length for the others.
  AppendLe32(archive, static_cast<std::uint32_t>(version == 0 ? entries.size() : index.size()));
  archive += index;
  for (const auto& entry : entries) {
    std::size_t at = archive.size();
    archive += entry.second;
    // Each entry is scrambled from phase 0 on its own, as ReadPackEntry descrambles it.
    if (IsDataScrambled(version)) XorWithKey(archive.data() + at, entry.second.size(), dataKey, 0);
  }
  // The last four bytes hold the header's offset when the field at 28 is 0.
  if (options.executableStub && options.startAtEnd) AppendLe32(archive, static_cast<std::uint32_t>(base));
  return true;
}

}  // namespace velmora

// CRenderedFontFile: magic check, the code tables of the four versions, the
// rft3 charset decision, and a read window over one glyph entry.
#include "text/rendered_font_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/ini.h"
#include "text/le_bytes.h"

namespace velmora {

namespace {

// One inclusive run of character codes; each code in it owns one consecutive index slot.
struct CodeRange {
  unsigned first;
  unsigned last;
};

// rft0 starts its double-byte codes at 0x8141 and rft1 at 0x8140; apart from that the two tables
// hold the same runs.
constexpr CodeRange kRft0Table[] = {
    {0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
constexpr CodeRange kRft1Table[] = {
    {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Both rft3 tables begin with the single code 0, so code 0 maps to slot 0, which UsesUnicodeTable
// reads as the FONT text that picks between the two rft3 tables.
constexpr CodeRange kRft3ShiftJisTable[] = {{0x0000, 0x0000}, {0x21, 0x7E},     {0xA1, 0xDF},
                                            {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Covers 0x80 to 0xFFFF except 0xD800–0xDFFF; codes above 0xFFFF have no slot.
constexpr CodeRange kRft3UnicodeTable[] = {
    {0x0000, 0x0000}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

struct Table {
  const CodeRange* ranges;
  std::size_t count;
};
// Ordered to match the enum below: RftEntryIndex and RftEntryCount use the enum value as the
// position in this array.
constexpr Table kTables[] = {
    {kRft0Table, std::size(kRft0Table)},
    {kRft1Table, std::size(kRft1Table)},
    {kRft3ShiftJisTable, std::size(kRft3ShiftJisTable)},
    {kRft3UnicodeTable, std::size(kRft3UnicodeTable)},
};
enum : int { kTableRft0, kTableRft1, kTableRft3ShiftJis, kTableRft3Unicode };

// The FONT text of an rft3 file is a few lines; anything longer is damage.
constexpr std::int32_t kMaxFontTextBytes = 64 * 1024;

// File name -> uses the Unicode table. Decided once per name.
std::map<std::string, bool>& Rft3Tables() {
  // Keyed by name, not content: a different file opened later under the same name reuses the first
  // answer until ForgetRft3Tables clears the map.
  static std::map<std::string, bool> tables;
  return tables;
}

// Reads index slot `index` and checks that its window lies inside the file.
bool ReadEntry(CFile& file, std::int64_t index, std::int32_t& offset, std::int32_t& length) {
  unsigned char bytes[8];
  // Slots are 8 bytes each and follow the 4 magic bytes, so slot 3 is read from byte 28 as a
  // little-endian offset followed by a length.
  if (file.SeekTo(4 + 8 * index, SEEK_SET) != 0 || file.ReadBytes(bytes, 8) != 8) return false;
  offset = LoadLeI32(bytes);
  length = LoadLeI32(bytes + 4);
  std::int64_t size = file.GetSize();
  // The sum is taken in 64 bits so offset plus length cannot overflow int32; a zero length counts
  // as a missing entry.
  return offset >= 0 && length > 0 && static_cast<std::int64_t>(offset) + length <= size;
}

// The Shift_JIS table is chosen whenever slot 0 cannot be read, is over the size limit or lacks
// CHARSET=UTF-8, and that answer is cached too.
bool UsesUnicodeTable(CFile& file, const std::string& fileName, int charsetMode) {
  auto known = Rft3Tables().find(fileName);
  if (known != Rft3Tables().end()) return known->second;
  bool unicode = false;
  std::int32_t offset = 0, length = 0;
  if (ReadEntry(file, 0, offset, length) && length <= kMaxFontTextBytes &&
      file.SeekTo(offset, SEEK_SET) == 0) {
    std::string text(static_cast<std::size_t>(length), '\0');
    if (file.ReadBytes(text.data(), text.size()) == text.size()) {
      // The text is parsed in the engine's charset mode, and only the exact value "UTF-8" selects
      // the Unicode table.
      CIni ini(charsetMode);
      ini.Parse(text);
      unicode = ini.Get("FONT", "CHARSET") == "UTF-8";
    }
  }
  Rft3Tables()[fileName] = unicode;
  return unicode;
}

}  // namespace

// Walks the runs in order, summing the sizes of those before the run that holds the code. Example,
// rft0 and code 0x8141: 94 slots for 0x21–0x7E plus 63 for 0xA1–0xDF give 157. Codes in gaps, such
// as 0x7F, give -1.
std::int64_t RftEntryIndex(int table, unsigned code) {
  if (table < 0 || table >= static_cast<int>(std::size(kTables))) return -1;
  std::int64_t before = 0;
  const Table& t = kTables[table];
  for (std::size_t i = 0; i < t.count; ++i) {
    const CodeRange& r = t.ranges[i];
    if (code >= r.first && code <= r.last) return before + (code - r.first);
    before += r.last - r.first + 1;
  }
  return -1;
}

// The same sum taken over every run, which is one past the last slot index.
std::int64_t RftEntryCount(int table) {
  if (table < 0 || table >= static_cast<int>(std::size(kTables))) return 0;
  std::int64_t count = 0;
  const Table& t = kTables[table];
  for (std::size_t i = 0; i < t.count; ++i) count += t.ranges[i].last - t.ranges[i].first + 1;
  return count;
}

void ForgetRft3Tables() {
  Rft3Tables().clear();
}

CRenderedFontFile::CRenderedFontFile(std::shared_ptr<CFileFactory> fileFactory, int charsetMode)
    : CFile(charsetMode),
      fileFactory_(fileFactory ? std::move(fileFactory) : std::make_shared<CFileFactory>()) {}

// Without copyState the clone starts closed. With it, the clone uses the same shared stream but
// keeps its own position_.
std::shared_ptr<CFile> CRenderedFontFile::CloneFile(bool copyState) const {
  auto clone = std::make_shared<CRenderedFontFile>(fileFactory_, charsetMode_);
  if (copyState) {
    clone->CopyStateFrom(*this);
    clone->file_ = file_;
    clone->start_ = start_;
    clone->length_ = length_;
    clone->position_ = position_;
    clone->version_ = version_;
    clone->color_ = color_;
  }
  return clone;
}

bool CRenderedFontFile::OpenFile(const std::string&) {
  return true;
}

std::size_t CRenderedFontFile::ReadBytes(void* buffer, std::size_t n) {
  // Negative or past-end positions, reachable through SEEK_SET or SEEK_END, read nothing here
  // instead of failing at the seek.
  if (!file_ || position_ < 0 || position_ >= length_ || n == 0) return 0;
  // Clipped to what is left of the entry: with length_ 100, position_ 90 and n 50, 10 bytes are
  // read.
  n = std::min<std::size_t>(n, static_cast<std::size_t>(length_ - position_));
  // Clones share the underlying stream, so every read places it first.
  if (file_->SeekTo(start_ + position_, SEEK_SET) != 0) return 0;
  std::size_t got = file_->ReadBytes(buffer, n);
  // Advances by the bytes actually delivered, so a short read leaves position_ just after the last
  // byte received.
  position_ += static_cast<std::int64_t>(got);
  return got;
}

int CRenderedFontFile::SeekTo(std::int64_t offset, int origin) {
  if (!file_) return -1;
  switch (origin) {
    case SEEK_SET:
      // SEEK_SET and SEEK_END store any target unchecked; ReadBytes and TellPosition then treat an
      // out-of-range target as outside the entry.
      position_ = offset;
      break;
    case SEEK_END:
      position_ = length_ + offset;
      break;
    case SEEK_CUR: {
      std::int64_t target = position_ + offset;
      // A relative move out of range still returns 0 and leaves position_ as it was.
      if (target >= 0 && target <= length_) position_ = target;
      break;
    }
    default:
      return -1;
  }
  return 0;
}

std::int64_t CRenderedFontFile::TellPosition() {
  if (!file_ || position_ < 0 || position_ > length_) return -1;
  return position_;
}

std::int64_t CRenderedFontFile::GetSize() {
  return file_ ? length_ : -1;
}

int CRenderedFontFile::CloseFile() {
  // Clears the name and the window either way; only the return value tells whether something was
  // open.
  name_.clear();
  bool wasOpen = file_ != nullptr;
  file_.reset();
  start_ = length_ = 0;
  position_ = 0;
  return wasOpen ? 0 : -1;
}

bool CRenderedFontFile::OpenGlyphEntry(const std::string& fileName, unsigned code) {
  // Closing first means every failure below leaves the object closed rather than still on its
  // previous entry.
  CloseFile();
  std::shared_ptr<CFile> file = fileFactory_->CreateFile();
  // OpenFile reports failure as true, so this fails only when both the plain name and the name
  // with ".rft" appended fail.
  if (file->OpenFile(fileName) && file->OpenFile(fileName + ".rft")) return true;

  char magic[4];
  // Only the first three bytes must be "rft"; the fourth picks the version in the switch.
  if (file->ReadBytes(magic, 4) != 4 || std::memcmp(magic, "rft", 3) != 0) return true;
  int version;
  int table;
  bool color = false;
  switch (magic[3]) {
    case '0':
      version = kRft0;
      table = kTableRft0;
      break;
    case '1':
      version = kRft1;
      table = kTableRft1;
      break;
    // rft2 uses rft1's layout and table and reports itself as rft1; only IsColor tells the two
    // apart.
    case '2':
      version = kRft1;
      table = kTableRft1;
      color = true;
      break;
    case '3':
      version = kRft3;
      // The reads done by UsesUnicodeTable do not matter afterwards, because ReadEntry seeks to an
      // absolute position.
      table =
          UsesUnicodeTable(*file, fileName, charsetMode_) ? kTableRft3Unicode : kTableRft3ShiftJis;
      break;
    default:
      return true;
  }

  std::int64_t index = RftEntryIndex(table, code);
  std::int32_t offset = 0, length = 0;
  // This fails both for codes outside the version's table and for slots that point past the end of
  // the file.
  if (index < 0 || !ReadEntry(*file, index, offset, length)) return true;
  // ReadBytes seeks again before every read, because clones may share this stream.
  if (file->SeekTo(offset, SEEK_SET) != 0) return true;
  // The object's state is assigned only after every check above has passed.
  file_ = std::move(file);
  start_ = offset;
  length_ = length;
  position_ = 0;
  version_ = version;
  color_ = color;
  name_ = fileName;
  return false;
}

}  // namespace velmora

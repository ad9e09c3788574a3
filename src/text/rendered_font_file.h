// CRenderedFontFile: the reader of pre-rendered .rft font files. One object
// presents one glyph entry of such a file as a file of its own, so the image
// decoders read the glyph picture through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/file.h"

namespace velmora {

// Versions as OpenGlyphEntry reports them ("rft1" and "rft2" share one).
enum RftVersion : int { kRft0 = 0, kRft1 = 1, kRft3 = 3 };

class CRenderedFontFile : public CFile {
 public:
  CRenderedFontFile(std::shared_ptr<CFileFactory> fileFactory, int charsetMode);

  // A new object over the same file factory; with copyState it shares the
  // open file and its entry window.
  std::shared_ptr<CFile> CloneFile(bool copyState) const override;
  // Always fails: an entry is opened only through OpenGlyphEntry.
  bool OpenFile(const std::string& name) override;
  // At most to the end of the entry.
  std::size_t ReadBytes(void* buffer, std::size_t n) override;
  // Origin 0 counts from the entry start, 2 from its end; origin 1 moves from
  // the current position and is refused (0, no move) when the target leaves
  // the entry. -1 when nothing is open.
  int SeekTo(std::int64_t offset, int origin) override;
  // Relative to the entry start; -1 outside the entry or when closed.
  std::int64_t TellPosition() override;
  std::int64_t GetSize() override;
  int CloseFile() override;

  // Opens the entry of `code` in the file `fileName` (tried as given, then
  // with ".rft" appended). True on FAILURE: no file, unknown magic, a code
  // outside the version's table, or an entry that does not lie in the file.
  virtual bool OpenGlyphEntry(const std::string& fileName, unsigned code);
  virtual int GetVersion() const { return version_; }
  virtual bool IsColor() const { return color_; }

 private:
  std::shared_ptr<CFileFactory> fileFactory_;
  std::shared_ptr<CFile> file_;
  std::int32_t start_ = 0;
  std::int32_t length_ = 0;
  std::int64_t position_ = 0;
  int version_ = kRft0;
  bool color_ = false;
};

// The index slot of `code` in a table, or -1 when the table has none.
// `table`: 0 rft0, 1 rft1/rft2, 2 rft3 Shift_JIS, 3 rft3 Unicode.
std::int64_t RftEntryIndex(int table, unsigned code);
// Number of entries in a table.
std::int64_t RftEntryCount(int table);

// Forgets which table every rft3 file uses (tests and fuzzing reuse names).
void ForgetRft3Tables();

}  // namespace velmora

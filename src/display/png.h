// CPng: PNG decoding (every colour type, into the engine's B, G, R, A byte
// order) with text chunks, and PNG encoding for screenshots and layer saves.
#pragma once

#include <map>
#include <string>

#include "display/image_loader.h"

namespace velmora {

class CPng : public IImageLoader {
 public:
  using TextMap = std::map<std::string, std::string>;

  // With readWholeFileFirst the file is read into memory before decoding;
  // otherwise libpng reads through the file object.
  explicit CPng(bool readWholeFileFirst = false) : readWholeFileFirst_(readWholeFileFirst) {}

  void GetExtensions(std::vector<std::string>& out) const override { out = {"png", "PNG"}; }
  bool Load(ISurface* surface, CFile& file) override { return LoadWithText(surface, file, nullptr); }
  // Also fills `texts` (keyword -> text) when given. Without a surface only
  // the header and the text chunks before the image data are read.
  bool LoadWithText(ISurface* surface, CFile& file, TextMap* texts);
  // Encodes the surface (8-bit samples, no interlace, no row filter) with an
  // uncompressed text chunk per entry. `out` receives the file bytes. True on
  // FAILURE.
  bool SaveWithText(ISurface& surface, std::string& out, const TextMap& texts);
  bool Save(ISurface& surface, std::string& out) { return SaveWithText(surface, out, {}); }

 private:
  bool readWholeFileFirst_;
};

}  // namespace velmora

// Image decoders (IImageLoader) and CImageLoaders, the registry that turns a
// file name into a surface: by extension, then by offering the open file to
// every decoder, then by trying the decoders' extensions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"

namespace velmora {

class CFile;
class CFileFactory;

// What layer tags report when LoadFile fails.
inline constexpr char kImageNotFoundMessage[] =
    "指定されたファイルは見つからないか、非対応形式です。";

class IImageLoader {
 public:
  virtual ~IImageLoader() = default;
  // Replaces `out` with the decoder's extensions (compared byte for byte).
  virtual void GetExtensions(std::vector<std::string>& out) const = 0;
  // Decodes the whole open file (from its start) into the surface. True on
  // FAILURE; the surface is then in whatever state Create left it.
  virtual bool Load(ISurface* surface, CFile& file) = 0;
};

class CImageLoaders {
 public:
  explicit CImageLoaders(std::shared_ptr<CFileFactory> fileFactory);

  // The registry the stage uses: CPng, CJpg, CPsdLoader in this order.
  static std::unique_ptr<CImageLoaders> MakeStandard(std::shared_ptr<CFileFactory> fileFactory);

  // Offers the open file to every decoder in order. True on FAILURE.
  bool LoadFrom(ISurface& surface, CFile& file);
  // Appends a decoder unless present; false when it was added.
  bool AddLoader(std::shared_ptr<IImageLoader> loader);
  // True on FAILURE (no decoder produced the surface).
  bool LoadFile(ISurface& surface, const std::string& name);

  const std::vector<std::shared_ptr<IImageLoader>>& Loaders() const { return loaders_; }

 private:
  std::shared_ptr<CFileFactory> fileFactory_;
  std::vector<std::shared_ptr<IImageLoader>> loaders_;
};

}  // namespace velmora

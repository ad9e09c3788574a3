// CImageLoaders: name resolution over the registered decoders.
#include "display/image_loader.h"

#include <algorithm>
#include <cstdio>

#include "display/jpeg.h"
#include "display/png.h"
#include "display/psd.h"
#include "host/file.h"
#include "host/file_name.h"

namespace velmora {

CImageLoaders::CImageLoaders(std::shared_ptr<CFileFactory> fileFactory)
    : fileFactory_(fileFactory ? std::move(fileFactory) : std::make_shared<CFileFactory>()) {}

std::unique_ptr<CImageLoaders> CImageLoaders::MakeStandard(
    std::shared_ptr<CFileFactory> fileFactory) {
  auto loaders = std::make_unique<CImageLoaders>(std::move(fileFactory));
  loaders->AddLoader(std::make_shared<CPng>());
  loaders->AddLoader(std::make_shared<CJpg>());
  loaders->AddLoader(std::make_shared<CPsdLoader>());
  return loaders;
}

bool CImageLoaders::AddLoader(std::shared_ptr<IImageLoader> loader) {
  // A null decoder, or the same pointer registered twice, is refused with true, so the order of
  // first registration decides the order in which decoders are tried.
  if (!loader || std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end()) {
    return true;
  }
  loaders_.push_back(std::move(loader));
  return false;
}

bool CImageLoaders::LoadFrom(ISurface& surface, CFile& file) {
  for (const auto& loader : loaders_) {
    // Every decoder gets the file rewound to its start, since the decoder before it may have read
    // part of it; the first false return ends the search with success.
    file.SeekTo(0, SEEK_SET);
    if (!loader->Load(&surface, file)) return false;
  }
  return true;
}

bool CImageLoaders::LoadFile(ISurface& surface, const std::string& name) {
  std::vector<std::string> extensions;
  std::shared_ptr<CFile> file = fileFactory_->CreateFile();
  // OpenFile reports failure with true, so this branch runs when the name opens as given. Decoders
  // listing the name's extension get the file first, and then LoadFrom offers it to every decoder.
  if (!file->OpenFile(name)) {
    std::string extension = CFileName(name, file->GetCharsetMode()).Extension();
    if (!extension.empty()) {
      for (const auto& loader : loaders_) {
        loader->GetExtensions(extensions);
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
          continue;
        }
        file->SeekTo(0, SEEK_SET);
        if (!loader->Load(&surface, *file)) return false;
      }
    }
    if (!LoadFrom(surface, *file)) return false;
    // The file is closed only on this path, after every decoder has failed on it.
    file->CloseFile();
  }
  // When the name does not open, or nothing decoded it, each decoder's own extensions are
  // appended: for "bg" and a decoder listing "png", "bg.png" is opened and offered to that decoder
  // only.
  for (const auto& loader : loaders_) {
    loader->GetExtensions(extensions);
    for (const std::string& extension : extensions) {
      std::shared_ptr<CFile> candidate = fileFactory_->CreateFile();
      if (candidate->OpenFile(name + "." + extension)) continue;
      if (!loader->Load(&surface, *candidate)) return false;
    }
  }
  return true;
}

}  // namespace velmora

// CSoundLoaders: picks a decoder for a sound file by its extension, then by
// trying every decoder, then by trying the name with each known extension.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "sound/sound.h"

namespace velmora {

class CSoundLoaders final : public ISoundLoader {
 public:
  // `files` makes the file objects (loose files or packs); it must outlive
  // the registry.
  explicit CSoundLoaders(CFileFactory& files) : files_(files) {}

  // Loaders are tried in the order they were added.
  void AddLoader(std::shared_ptr<ISoundLoader> loader) { loaders_.push_back(std::move(loader)); }
  // The engine's registry: Ogg Vorbis, then WAVE.
  static std::unique_ptr<CSoundLoaders> MakeDefault(CFileFactory& files, const SoundLog& log);

  // Every extension of every loader, in order.
  void GetExtensions(std::vector<std::string>& out) const override;
  // Tries the loaders for the file's extension (exact case), then all.
  bool Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) override;
  // Opens the game file `name` and decodes it; when nothing takes it, tries
  // name + "." + each extension of each loader. True on FAILURE.
  bool LoadFile(std::shared_ptr<ISound>& out, const std::string& name);

 private:
  CFileFactory& files_;
  std::vector<std::shared_ptr<ISoundLoader>> loaders_;
};

}  // namespace velmora

// The decoder search and the "_a"/"_b" partner naming.
#include "sound/sound_loaders.h"

#include <algorithm>

#include "host/file_name.h"
#include "platform/charset.h"
#include "sound/vorbis.h"
#include "sound/wave.h"

namespace velmora {

// The base is the name without its extension, so an "_a" just before the extension is what is
// matched.
std::string LoopPartnerName(const std::string& name, int charsetMode) {
  CFileName fileName(name, charsetMode);
  std::string base = fileName.WithoutExtension();
  // This check comes first because the compare and the walk below use base.size() - 2, which would
  // wrap around for a shorter base.
  if (base.size() < 2 || base.compare(base.size() - 2, 2, "_a") != 0) return {};
  // A Shift_JIS trail byte can be "_": the "_" must begin a character.
  std::size_t pos = 0;
  while (pos < base.size() - 2) pos = NextChar(charsetMode, base, pos);
  // The walk steps whole characters from 0; if a double-byte character covers the "_" position,
  // pos passes it and the name gets no partner.
  if (pos != base.size() - 2) return {};
  // Windows drops a trailing dot, so a name without extension pairs with
  // a partner without one.
  std::string extension = fileName.Extension();
  return base.substr(0, pos) + (extension.empty() ? "_b" : "_b." + extension);
}

std::unique_ptr<CSoundLoaders> CSoundLoaders::MakeDefault(CFileFactory& files,
                                                          const SoundLog& log) {
  // Vorbis is added first, so it gets the first try in both passes of Load.
  auto loaders = std::make_unique<CSoundLoaders>(files);
  loaders->AddLoader(std::make_shared<CVorbisLoader>(log));
  loaders->AddLoader(std::make_shared<CWaveLoader>(log));
  return loaders;
}

void CSoundLoaders::GetExtensions(std::vector<std::string>& out) const {
  for (const auto& loader : loaders_) loader->GetExtensions(out);
}

bool CSoundLoaders::Load(std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file) {
  std::string extension = CFileName(file->GetName(), file->GetCharsetMode()).Extension();
  std::vector<std::string> extensions;
  // A name without extension skips this pass; a loader that fails here is tried again below with
  // the same file object.
  if (!extension.empty()) {
    for (const auto& loader : loaders_) {
      extensions.clear();
      loader->GetExtensions(extensions);
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
      if (!loader->Load(out, file)) return false;
    }
  }
  for (const auto& loader : loaders_) {
    if (!loader->Load(out, file)) return false;
  }
  return true;
}

bool CSoundLoaders::LoadFile(std::shared_ptr<ISound>& out, const std::string& name) {
  std::shared_ptr<CFile> file = files_.CreateFile();
  // OpenFile returns true on failure; a name that opens and decodes returns at once, without
  // trying any extension.
  if (!file->OpenFile(name) && !Load(out, file)) return false;
  std::vector<std::string> extensions;
  for (const auto& loader : loaders_) {
    extensions.clear();
    loader->GetExtensions(extensions);
    for (const std::string& extension : extensions) {
      // Each candidate gets a new file object, and only the loader listing that extension decodes
      // it: a loader listing "ogg" is the only one given "bgm01.ogg".
      std::shared_ptr<CFile> candidate = files_.CreateFile();
      if (candidate->OpenFile(name + "." + extension)) continue;
      if (!loader->Load(out, candidate)) return false;
    }
  }
  // On failure `out` is null, whatever the failed loaders left in it.
  out.reset();
  return true;
}

}  // namespace velmora

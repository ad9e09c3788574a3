// CPsdLoader: the flattened composite image of an RGB, 8-bit Photoshop file
// (raw or run-length), with the rules for all-transparent alpha and for
// composites stored blended with white.
#pragma once

#include "display/image_loader.h"

namespace velmora {

class CPsdLoader : public IImageLoader {
 public:
  explicit CPsdLoader(bool removeWhiteMatte = true) : removeWhiteMatte_(removeWhiteMatte) {}

  void GetExtensions(std::vector<std::string>& out) const override { out = {"psd", "PSD"}; }
  bool Load(ISurface* surface, CFile& file) override;

 private:
  bool removeWhiteMatte_;
};

}  // namespace velmora

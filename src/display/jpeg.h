// CJpg: JPEG decoding with libjpeg-turbo straight into the surface rows in the
// engine's byte order, with an optional second JPEG as the alpha plane (the
// motion-JPEG video frames).
#pragma once

#include <cstdint>
#include <vector>

#include "display/image_loader.h"

namespace velmora {

class CJpg : public IImageLoader {
 public:
  void GetExtensions(std::vector<std::string>& out) const override {
    out = {"jpg", "jpeg", "JPG", "JPEG"};
  }
  // Reads the whole file into memory and decodes it without an alpha plane.
  bool Load(ISurface* surface, CFile& file) override;
  // A colour image gives format 1 (format 2 with an alpha plane: a JPEG of
  // the same size, gray or colour, read as one byte per pixel); a grayscale
  // one without an alpha plane gives format 0. True on FAILURE, including
  // truncated data and sides above 16384 pixels.
  bool LoadFromMemory(ISurface* surface, const std::uint8_t* bytes, std::size_t count,
                      const std::uint8_t* alphaBytes = nullptr, std::size_t alphaCount = 0);

 private:
  // Kept between calls: one alpha plane per video frame would otherwise
  // allocate every frame. Not shared between threads.
  std::vector<std::uint8_t> alphaBuffer_;
};

}  // namespace velmora

// ISurface, the pixel buffer every renderer, loader and font draws into, and
// CSurface, the software surface: a heap buffer with optional padding whose
// edges are replicated on Unlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/geometry.h"

namespace velmora {

// Pixel formats (the number given to Create). Bytes in memory are blue,
// green, red, alpha: a 32-bit pixel read little-endian is 0xAARRGGBB.
enum PixelFormat : int {
  kFormatGray8 = 0,   // one byte: grayscale images, masks
  kFormatOpaque = 1,  // 4 bytes, fourth byte 255 after decoding
  kFormatAlpha = 2,   // 4 bytes, straight alpha
};

// Bit 0 of Create's flags: the surface may become a render target.
inline constexpr unsigned kSurfaceRenderTarget = 0x1;

// The largest allocation a surface accepts; larger or overflowing sizes fail.
inline constexpr std::uint64_t kMaxSurfaceBytes = 512ull << 20;

class ISurface {
 public:
  virtual ~ISurface() = default;
  // True on FAILURE (size <= 0, unknown format, too large, no memory); a
  // failed Create leaves the surface empty.
  virtual bool Create(int width, int height, int format, unsigned flags) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetFormat() const = 0;
  virtual unsigned GetFlags() const = 0;
  virtual int GetAllocWidth() const = 0;
  virtual int GetAllocHeight() const = 0;
  virtual int GetBytesPerPixel() const = 0;
  virtual int GetPitch() const = 0;
  // Bytes per pixel x width x height: what the image cache charges.
  virtual std::size_t GetSize() const = 0;
  // True on FAILURE.
  virtual bool Lock() = 0;
  // Null outside the allocated rows or when the surface is empty.
  virtual std::uint8_t* GetRow(int y) = 0;
  // The 32-bit pixel, or the byte itself for format 0; 0 outside.
  virtual std::uint32_t GetPixel(TPoint<int> p) = 0;
  virtual void Fill(std::uint32_t value) = 0;
  virtual void Clear() = 0;
  virtual void Unlock() = 0;
};

// Bytes per pixel of a format; 0 for an unknown one.
int BytesPerPixel(int format);

class CSurface : public ISurface {
 public:
  CSurface() = default;
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  bool Create(int width, int height, int format, unsigned flags) override;
  // Like Create with an allocation larger than the picture (padding that
  // Unlock fills with the edge pixels). True on FAILURE.
  bool CreatePadded(int width, int height, int allocWidth, int allocHeight, int format,
                    unsigned flags);
  void Release();

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int GetFormat() const override { return format_; }
  unsigned GetFlags() const override { return flags_; }
  int GetAllocWidth() const override { return allocWidth_; }
  int GetAllocHeight() const override { return allocHeight_; }
  int GetBytesPerPixel() const override { return bytesPerPixel_; }
  int GetPitch() const override { return pitch_; }
  std::size_t GetSize() const override;
  bool Lock() override { return false; }
  std::uint8_t* GetRow(int y) override;
  std::uint32_t GetPixel(TPoint<int> p) override;
  void Fill(std::uint32_t value) override;
  void Clear() override;
  void Unlock() override;

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* p) const;
  };

  std::unique_ptr<std::uint8_t, FreeDeleter> buffer_;
  int width_ = 0, height_ = 0, allocWidth_ = 0, allocHeight_ = 0;
  int format_ = 0, bytesPerPixel_ = 0, pitch_ = 0;
  unsigned flags_ = 0;
};

}  // namespace velmora

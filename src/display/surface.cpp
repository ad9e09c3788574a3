// CSurface: the software pixel buffer.
#include "display/surface.h"

#include <cstdlib>
#include <cstring>

namespace velmora {

int BytesPerPixel(int format) {
  switch (format) {
    case kFormatGray8: return 1;
    case kFormatOpaque:
    case kFormatAlpha: return 4;
    // 0 marks an unknown format, which CreatePadded rejects.
    default: return 0;
  }
}

// The buffer comes from calloc, so it is released with free rather than delete.
void CSurface::FreeDeleter::operator()(std::uint8_t* p) const { std::free(p); }

void CSurface::Release() {
  buffer_.reset();
  // Every field returns to zero, so a failed Create leaves an empty surface that GetRow and Fill
  // treat as absent.
  width_ = height_ = allocWidth_ = allocHeight_ = 0;
  format_ = bytesPerPixel_ = pitch_ = 0;
  flags_ = 0;
}

bool CSurface::Create(int width, int height, int format, unsigned flags) {
  return CreatePadded(width, height, width, height, format, flags);
}

bool CSurface::CreatePadded(int width, int height, int allocWidth, int allocHeight, int format,
                            unsigned flags) {
  Release();
  int bpp = BytesPerPixel(format);
  // Returns true on failure, the convention every Create caller in the stage checks.
  if (bpp == 0 || width <= 0 || height <= 0 || allocWidth < width || allocHeight < height) {
    return true;
  }
  // The product is taken in 64 bits, so oversized dimensions cannot wrap before the
  // kMaxSurfaceBytes check.
  std::uint64_t bytes = static_cast<std::uint64_t>(allocWidth) * static_cast<std::uint64_t>(bpp) *
                        static_cast<std::uint64_t>(allocHeight);
  if (bytes > kMaxSurfaceBytes) return true;
  // calloc: large buffers come zeroed from the system without a pass over them.
  auto* memory = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
  if (!memory) return true;
  buffer_.reset(memory);
  width_ = width;
  height_ = height;
  allocWidth_ = allocWidth;
  allocHeight_ = allocHeight;
  format_ = format;
  bytesPerPixel_ = bpp;
  pitch_ = allocWidth * bpp;
  flags_ = flags;
  return false;
}

// Counts only the visible width and height, not the padding or the pitch.
std::size_t CSurface::GetSize() const {
  return static_cast<std::size_t>(bytesPerPixel_) * static_cast<std::size_t>(width_) *
         static_cast<std::size_t>(height_);
}

std::uint8_t* CSurface::GetRow(int y) {
  // Rows up to allocHeight_ are reachable, so the padding row below the visible area can be read
  // and written.
  if (!buffer_ || y < 0 || y >= allocHeight_) return nullptr;
  return buffer_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_);
}

std::uint32_t CSurface::GetPixel(TPoint<int> p) {
  if (p.x < 0 || p.x >= allocWidth_) return 0;
  const std::uint8_t* row = GetRow(p.y);
  if (!row) return 0;
  const std::uint8_t* px = row + static_cast<std::size_t>(p.x) * bytesPerPixel_;
  // Four-byte pixels are packed low byte first, the same order Fill unpacks them in.
  if (bytesPerPixel_ == 1) return *px;
  return static_cast<std::uint32_t>(px[0]) | static_cast<std::uint32_t>(px[1]) << 8 |
         static_cast<std::uint32_t>(px[2]) << 16 | static_cast<std::uint32_t>(px[3]) << 24;
}

void CSurface::Fill(std::uint32_t value) {
  if (!buffer_) return;
  // Covers the whole allocation, padding included, in 4-byte steps for 4-byte formats.
  std::size_t total = static_cast<std::size_t>(pitch_) * allocHeight_;
  if (bytesPerPixel_ == 1) {
    std::memset(buffer_.get(), static_cast<int>(value & 0xFF), total);
    return;
  }
  std::uint8_t px[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16),
                        static_cast<std::uint8_t>(value >> 24)};
  std::uint8_t* p = buffer_.get();
  for (std::size_t i = 0; i < total; i += 4) std::memcpy(p + i, px, 4);
}

void CSurface::Clear() {
  if (buffer_) std::memset(buffer_.get(), 0, static_cast<std::size_t>(pitch_) * allocHeight_);
}

void CSurface::Unlock() {
  if (!buffer_) return;
  // Copies the last visible column into the first padding column, and below the last row into the
  // padding row, so a one-pixel read past the edge finds the edge value.
  if (allocWidth_ > width_) {
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* row = GetRow(y);
      std::memcpy(row + static_cast<std::size_t>(width_) * bytesPerPixel_,
                  row + static_cast<std::size_t>(width_ - 1) * bytesPerPixel_, bytesPerPixel_);
    }
  }
  if (allocHeight_ > height_) {
    std::memcpy(GetRow(height_), GetRow(height_ - 1), static_cast<std::size_t>(pitch_));
  }
}

}  // namespace velmora

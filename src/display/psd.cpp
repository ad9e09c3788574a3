// CPsdLoader: header checks, raw and run-length planes, alpha fix-ups. Every
// read and write is bounds-checked; a short or overrunning file fails.
#include "display/psd.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/file.h"

namespace velmora {

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Skips a section that starts with its 4-byte length. False when short.
bool SkipSection(CFile& file) {
  std::uint8_t length[4];
  if (file.ReadBytes(length, 4) != 4) return false;
  return file.SeekTo(Be32(length), SEEK_CUR) == 0;
}

// Byte offset of channel c inside a B, G, R, A pixel.
int ChannelByte(int c) { return c < 3 ? 2 - c : 3; }

// Unpacks one run-length row of `width` samples into every 4th byte of
// `row`. False when the data would run past `size` or past the row.
bool UnpackRow(const std::uint8_t* src, std::size_t size, std::uint8_t* row, int width) {
  std::size_t in = 0;
  int x = 0;
  while (in < size) {
    unsigned header = src[in++];
    if (header < 128) {
      std::size_t n = header + 1;
      if (size - in < n || static_cast<std::size_t>(width - x) < n) return false;
      for (std::size_t i = 0; i < n; ++i) row[static_cast<std::size_t>(x++) * 4] = src[in++];
    } else {
      std::size_t n = 257 - header;
      if (in >= size || static_cast<std::size_t>(width - x) < n) return false;
      std::uint8_t value = src[in++];
      for (std::size_t i = 0; i < n; ++i) row[static_cast<std::size_t>(x++) * 4] = value;
    }
  }
  return true;
}

}  // namespace

bool CPsdLoader::Load(ISurface* surface, CFile& file) {
  if (!surface || file.SeekTo(0, SEEK_SET) != 0) return true;
  std::uint8_t header[26];
  if (file.ReadBytes(header, sizeof header) != sizeof header) return true;
  if (std::memcmp(header, "8BPS", 4) != 0) return true;
  std::uint32_t channels = Be16(header + 12);
  std::uint32_t height = Be32(header + 14);
  std::uint32_t width = Be32(header + 18);
  if ((channels != 3 && channels != 4) || Be16(header + 22) != 8 || Be16(header + 24) != 3) {
    return true;
  }
  // Colour mode data, image resources, layer and mask information.
  for (int i = 0; i < 3; ++i) {
    if (!SkipSection(file)) return true;
  }
  std::uint8_t compressionBytes[2];
  if (file.ReadBytes(compressionBytes, 2) != 2) return true;
  std::uint32_t compression = Be16(compressionBytes);
  if (compression > 1) return true;
  if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) return true;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Check the size against the surface cap before reading the rest.
  if (static_cast<std::uint64_t>(width) * height * 4 > kMaxSurfaceBytes) return true;

  std::string data;
  if (!ReadRemaining(file, data)) return true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  if (compression == 0) {
    if (data.size() / channels < plane) return true;
  } else if (data.size() < static_cast<std::size_t>(channels) * height * 2) {
    return true;
  }

  if (surface->Create(w, h, channels == 3 ? kFormatOpaque : kFormatAlpha, 0)) return true;
  if (surface->Lock()) return true;
  bool ok = true;
  if (compression == 0) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::uint8_t* src = bytes + plane * c;
      for (int y = 0; y < h && ok; ++y) {
        std::uint8_t* row = surface->GetRow(y);
        if (!row) {
          ok = false;
          break;
        }
        std::uint8_t* dst = row + ChannelByte(static_cast<int>(c));
        const std::uint8_t* line = src + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) dst[static_cast<std::size_t>(x) * 4] = line[x];
      }
    }
  } else {
    const std::uint8_t* table = bytes;
    std::size_t position = static_cast<std::size_t>(channels) * height * 2;
    for (std::uint32_t c = 0; c < channels && ok; ++c) {
      for (int y = 0; y < h && ok; ++y) {
        std::size_t count = Be16(table + (static_cast<std::size_t>(c) * height + y) * 2);
        if (count == 0) continue;
        std::uint8_t* row = surface->GetRow(y);
        if (!row || data.size() - position < count ||
            !UnpackRow(bytes + position, count, row + ChannelByte(static_cast<int>(c)), w)) {
          ok = false;
          break;
        }
        position += count;
      }
    }
  }
  if (ok) {
    bool anyAlpha = false;
    for (int y = 0; y < h && channels == 4 && !anyAlpha; ++y) {
      const std::uint8_t* row = surface->GetRow(y);
      for (int x = 0; x < w; ++x) {
        if (row[static_cast<std::size_t>(x) * 4 + 3] != 0) {
          anyAlpha = true;
          break;
        }
      }
    }
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = surface->GetRow(y);
      for (int x = 0; x < w; ++x) {
        std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
        if (channels == 3 || !anyAlpha) {
          px[3] = 255;  // no real transparency: shown opaque
        } else if (removeWhiteMatte_ && px[3] != 0 && px[3] != 255) {
          // The composite is stored blended with white: restore straight colour.
          int a = px[3];
          for (int i = 0; i < 3; ++i) {
            int v = ((px[i] - 255) * 256) / a + 255;
            px[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
          }
        }
      }
    }
  }
  surface->Unlock();
  return !ok;
}

}  // namespace velmora

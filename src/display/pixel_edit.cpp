// The lyedit pixel modes and the copies they work on.
#include "display/pixel_edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/blend.h"
#include "host/ini.h"

namespace velmora {

namespace {

// Looks up a tag parameter and returns null when the key is absent, so callers can tell a missing
// parameter from one given as empty text.
const std::string* Get(const TagParams& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? nullptr : &it->second;
}

// Byte `n` of a 32-bit value, counting from the lowest byte: for 0x80FF2010, n=0 gives 0x10 and
// n=3 gives 0x80. The modes below pair byte i of the colour with pixel byte i.
std::uint8_t Byte(std::uint32_t value, int n) {
  return static_cast<std::uint8_t>(value >> (8 * n));
}

// The weights of a gray value: red, green, blue.
constexpr double kRedWeight = 0.298912;
constexpr double kGreenWeight = 0.586611;
constexpr double kBlueWeight = 0.114478;

// Calls `f` with a pointer to each 4-byte pixel, row by row, and skips rows the surface cannot
// give. Callers must lock the surface and make sure it has 4 bytes per pixel.
template <typename F>
void ForEachPixel(ISurface& surface, F&& f) {
  const int width = surface.GetWidth();
  for (int y = 0; y < surface.GetHeight(); ++y) {
    std::uint8_t* row = surface.GetRow(y);
    if (!row) continue;
    for (int x = 0; x < width; ++x) f(row + static_cast<std::ptrdiff_t>(x) * 4);
  }
}

}  // namespace

// "ff8000" and "0xff8000" become opaque 0xFFFF8000. "80ff8000" has eight characters and no prefix,
// so it is taken as ARGB 0x80FF8000 with alpha.
LayerColor ParseLayerColor(std::string_view text) {
  const bool prefixed = text.size() == 8 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (text.size() == 6 || prefixed) return {ParseHex32(text) | 0xFF000000u, kFormatOpaque};
  return {ParseHex32(text), kFormatAlpha};
}

// An empty surface answers false without locking. Otherwise a non-null first row after a
// successful lock counts as pixels in memory, and the surface is unlocked before returning.
bool HasPixelsInMemory(ISurface& surface) {
  if (surface.GetWidth() <= 0 || surface.GetHeight() <= 0 || surface.Lock()) return false;
  const bool readable = surface.GetRow(0) != nullptr;
  surface.Unlock();
  return readable;
}

std::shared_ptr<ISurface> CopyForEditing(IGraphicsRenderer* renderer, ISurface& source) {
  const int width = source.GetWidth(), height = source.GetHeight();
  const bool gray = source.GetFormat() == kFormatGray8;
  std::shared_ptr<ISurface> copy = renderer ? renderer->CreateSurface() : nullptr;
  if (!copy) copy = std::make_shared<CSurface>();
  // Each failure after this point unlocks whatever it has already locked before returning null.
  if (copy->Create(width, height, gray ? kFormatAlpha : source.GetFormat(), 0)) return nullptr;
  if (source.Lock()) return nullptr;
  if (copy->Lock()) {
    source.Unlock();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source.GetRow(y);
    std::uint8_t* out = copy->GetRow(y);
    // Rows that either surface cannot give are left as Create made them.
    if (!in || !out) continue;
    if (!gray) {
      std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
      continue;
    }
    // A gray source has one byte per pixel. Each value becomes a black pixel with that value as
    // its fourth byte, so gray 200 becomes (0,0,0,200).
    for (int x = 0; x < width; ++x) {
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = 0;
      out[4 * x + 3] = in[x];
    }
  }
  copy->Unlock();
  source.Unlock();
  return copy;
}

void DrawImageOver(ISurface& target, ISurface& image, int left, int top) {
  // Clipping example: left=-3, image width 10, target width 5. This gives x0=0, right=min(7,5)=5
  // and count=5, and each source row starts 3 pixels in.
  const int x0 = std::max(left, 0), y0 = std::max(top, 0);
  const long long right =
      std::min<long long>(static_cast<long long>(left) + image.GetWidth(), target.GetWidth());
  const long long bottom =
      std::min<long long>(static_cast<long long>(top) + image.GetHeight(), target.GetHeight());
  if (x0 >= right || y0 >= bottom) return;
  const int count = static_cast<int>(right - x0);
  const bool gray = image.GetFormat() == kFormatGray8;
  // Picks a normal-mode row blender. A gray image is blended as the alpha format once its rows are
  // widened below. When no routine exists for the pair, nothing is drawn.
  BlendRowFn blend = SelectBlendRow(GetBestBlendRoutines(), target.GetFormat(), kLayerModeNormal,
                                    gray ? kFormatAlpha : image.GetFormat(), 255);
  if (!blend) return;
  std::vector<std::uint8_t> wide(gray ? static_cast<std::size_t>(count) * 4 : 0);
  for (int y = y0; y < bottom; ++y) {
    std::uint8_t* out = target.GetRow(y);
    const std::uint8_t* in = image.GetRow(y - top);
    if (!out || !in) continue;
    in += static_cast<std::ptrdiff_t>(x0 - left) * (gray ? 1 : 4);
    if (gray) {
      // A gray image is black with its value as alpha.
      for (int i = 0; i < count; ++i) {
        wide[4 * i] = wide[4 * i + 1] = wide[4 * i + 2] = 0;
        wide[4 * i + 3] = in[i];
      }
      in = wide.data();
    }
    blend(out + static_cast<std::ptrdiff_t>(x0) * 4, in, count, BlendParams{});
  }
}

// Surfaces that are not 4 bytes per pixel are left untouched. A missing "mode" becomes empty text,
// which matches none of the branches.
void ApplyPixelProperties(ISurface& surface, const TagParams& params, ISurface* blendImage) {
  if (surface.GetBytesPerPixel() != 4) return;
  const std::string* modeParam = Get(params, "mode");
  const std::string mode = modeParam ? *modeParam : std::string();
  const std::string* colorParam = Get(params, "color");
  const std::uint32_t color = ParseLayerColor(colorParam ? *colorParam : std::string()).argb;

  if (mode == "negative") {
    // Inverts the three colour bytes and leaves the fourth byte as it was.
    ForEachPixel(surface, [](std::uint8_t* p) {
      p[0] = static_cast<std::uint8_t>(255 - p[0]);
      p[1] = static_cast<std::uint8_t>(255 - p[1]);
      p[2] = static_cast<std::uint8_t>(255 - p[2]);
    });
  } else if (mode == "gray") {
    ForEachPixel(surface, [](std::uint8_t* p) {
      // The weights sum to a hair above 1, so std::min keeps the result inside a byte even for
      // white.
      const double v = p[1] * kGreenWeight + p[2] * kRedWeight + p[0] * kBlueWeight;
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(v)));
    });
  } else if (mode == "sepia") {
    ForEachPixel(surface, [](std::uint8_t* p) {
      // Sepia example: c=200 gives red 200*240/256=187, green 156 and blue 113.
      const double c = p[2] * kRedWeight + p[1] * kGreenWeight + p[0] * kBlueWeight;
      p[2] = static_cast<std::uint8_t>(static_cast<int>(c * 240) / 256);
      p[1] = static_cast<std::uint8_t>(static_cast<int>(c * 200) / 256);
      p[0] = static_cast<std::uint8_t>(static_cast<int>(c * 145) / 256);
    });
  } else if (mode == "add") {
    // Adds with saturation on all four bytes. A six-digit colour has 0xFF in its top byte, so byte
    // 3 of every pixel becomes 255.
    ForEachPixel(surface, [color](std::uint8_t* p) {
      for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(std::min(255, p[i] + Byte(color, i)));
    });
  } else if (mode == "multiply") {
    ForEachPixel(surface, [color](std::uint8_t* p) {
      // Scales only the three colour bytes. For example, 200 with a colour byte of 128 gives
      // 200*128/256=100.
      for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(p[i] * Byte(color, i) / 256);
    });
  } else if (mode == "blend" && blendImage) {
    const std::string* left = Get(params, "left");
    const std::string* top = Get(params, "top");
    DrawImageOver(surface, *blendImage, left ? Atoi32(*left) : 0, top ? Atoi32(*top) : 0);
  }
}

}  // namespace velmora

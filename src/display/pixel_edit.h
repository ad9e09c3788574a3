// Pixel edits of layer surfaces (the lyedit tag): the colour forms of the
// layer tags, the per-pixel modes, drawing one image over another, and the
// copy a layer edits instead of pixels it shares through the image cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "display/basic_properties.h"
#include "display/renderer.h"
#include "display/surface.h"

namespace velmora {

inline constexpr char kNoSurfaceMessage[] = "このレイヤーにはサーフェイスがありません。";
inline constexpr char kNoPixelsMessage[] = "このレイヤーはピクセル操作できません。";
inline constexpr char kFrameWithoutSurfaceMessage[] =
    "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。";
inline constexpr char kFrameWithoutPixelsMessage[] =
    "このアニメーションレイヤーにはピクセル操作できないフレームがあります。";
inline constexpr char kEconomizedImageMessage[] =
    "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。";

// A colour of the layer tags: 6 hexadecimal digits (or "0x" and 6) are an
// opaque RGB colour (alpha 0xFF, surface format 1); any other text is ARGB
// (format 2).
struct LayerColor {
  std::uint32_t argb = 0;
  int format = kFormatAlpha;
};
LayerColor ParseLayerColor(std::string_view text);

// The surface's pixels can be read and written here (it locks).
bool HasPixelsInMemory(ISurface& surface);

// A 32-bit copy of `source` made by `renderer` (a plain software surface
// without one); a gray image becomes black with its value as alpha, as it
// is drawn. Null when it cannot be made or `source` cannot be read.
std::shared_ptr<ISurface> CopyForEditing(IGraphicsRenderer* renderer, ISurface& source);

// Applies `mode` of the tag's parameters to every pixel of a 32-bit surface
// (locked by the caller). "blend" draws `blendImage` (locked) at `left`,
// `top`; unknown modes change nothing.
void ApplyPixelProperties(ISurface& surface, const TagParams& params, ISurface* blendImage);

// Draws `image` over `target` with its top-left corner at (left, top),
// clipped: copied when opaque, alpha-blended otherwise.
void DrawImageOver(ISurface& target, ISurface& image, int left, int top);

}  // namespace velmora

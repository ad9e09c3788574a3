// The software compositor's pixel routines: one row blend per target format,
// layer mode, source kind and opacity kind, and the row samplers that
// resample a layer (nearest, bilinear, 16.16 fixed point). Each routine has a
// scalar version, which defines the bytes, and SSE2/AVX2 versions that must
// produce the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Per row: `count` pixels of 4 bytes (blue, green, red, alpha) each.
struct BlendParams {
  int opacity = 255;           // 0-255; only the partial-opacity routines read it
  std::uint32_t colorKey = 0;  // 0xRRGGBB, mode 3 only
};
using BlendRowFn = void (*)(std::uint8_t* dst, const std::uint8_t* src, int count,
                            const BlendParams& params);

// Where a sampled row lies in the source. Positions are 16.16 fixed point;
// the integer part picks the pixel, the next 8 bits are the bilinear weight.
struct SampleSource {
  const std::uint8_t* pixels = nullptr;  // pixel (0, 0)
  std::ptrdiff_t pitch = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // readable area [x0, x1) x [y0, y1)
};
struct SampleStep {
  std::int64_t u = 0, v = 0;    // position of the first pixel of the row
  std::int64_t du = 0, dv = 0;  // step from one pixel to the next
};
// The pixels of a row whose position was inside the source: [begin, end).
struct SampleSpan {
  int begin = 0, end = 0;
};
// Fills `count` pixels (4 bytes, or 1 byte for the 1-byte samplers); a
// position outside the source gives 0 in every byte.
using SampleRowFn = SampleSpan (*)(std::uint8_t* out, int count, const SampleSource& source,
                                   const SampleStep& step);

inline constexpr int kBlendModeCount = 5;  // normal, add, multiply, colour key, screen

struct BlendRoutines {
  const char* name;
  // [target has alpha][layer mode][source has alpha][partial opacity]
  BlendRowFn rows[2][kBlendModeCount][2][2];
  SampleRowFn nearest4, bilinear4;  // 32-bit sources
  SampleRowFn nearest1, bilinear1;  // 8-bit sources (masks, gray images)
};

enum class BlendVariant { kScalar, kSse2, kAvx2 };

// The routines of one variant; null when this CPU cannot run them.
const BlendRoutines* GetBlendRoutines(BlendVariant variant);
// The fastest variant this CPU runs (AVX2 when present, else SSE2).
const BlendRoutines& GetBestBlendRoutines();

// The routine for a target format (1 or 2), a layer mode (anything outside
// 0-4 blends as normal), a source format (2 = with alpha) and an opacity
// (255 = full). Null for a target format other than 1 or 2.
BlendRowFn SelectBlendRow(const BlendRoutines& routines, int targetFormat, int layerMode,
                          int sourceFormat, int opacity);

// Per variant, for the table above (defined in blend_*.cpp).
namespace blend_scalar {
extern const BlendRoutines kRoutines;
}
namespace blend_sse2 {
extern const BlendRoutines kRoutines;
}
namespace blend_avx2 {
extern const BlendRoutines kRoutines;
}

}  // namespace velmora

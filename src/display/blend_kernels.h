// The scalar blend and sampling routines, written as the rules read (>> 8 of
// a negative product rounds down). Included only by blend_*.cpp: each of
// them compiles its own copy with its own instruction set, so everything here
// has internal linkage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/blend.h"

namespace velmora {
namespace {

// ---------------------------------------------------------------- opaque target

// One colour byte of the opaque-target table; a is the source alpha, f the
// opacity (both 0-255).
template <int kMode, bool kAlpha, bool kPartial>
inline int OpaqueByte(int s, int d, int a, int f) {
  // Add and screen share a scaled source t, with opacity applied before alpha when both apply: s =
  // 200, f = 128, a = 255 gives 100, then 99.
  if constexpr (kMode == 1 || kMode == 4) {
    int t = s;
    if constexpr (kAlpha && kPartial) t = a * (f * s >> 8) >> 8;
    else if constexpr (kAlpha) t = s * a >> 8;
    else if constexpr (kPartial) t = f * s >> 8;
    // Screen can exceed 255: t = d = 255 gives 255 + 255 − 254 = 256, which is clamped to 255.
    if constexpr (kMode == 1) return std::min(d + t, 255);
    else return std::min(t + d - (t * d >> 8), 255);
  } else if constexpr (kMode == 2) {
    // These forms scale the inverse 255 − s, so a weak source darkens less; with no weight left
    // the result is d × 255 >> 8, e.g. 100 becomes 99.
    if constexpr (kAlpha && kPartial) return d * (255 - (a * (f * (255 - s) >> 8) >> 8)) >> 8;
    else if constexpr (kAlpha) return d * (255 - ((255 - s) * a >> 8)) >> 8;
    else if constexpr (kPartial) return d * (255 - (f * (255 - s) >> 8)) >> 8;
    else return s * d >> 8;
  } else {
    // Normal; colour key ignores the source alpha.
    constexpr bool kUseAlpha = kAlpha && kMode == 0;
    // s − d may be negative, and the shift then rounds down: d = 200, s = 100, a = 100 gives
    // −10000 >> 8 = −40, so the result is 160.
    if constexpr (kUseAlpha && kPartial) return d + (a * (f * (s - d) >> 8) >> 8);
    else if constexpr (kUseAlpha) return d + (a * (s - d) >> 8);
    else if constexpr (kPartial) return d + (f * (s - d) >> 8);
    else return s;
  }
}

// The bytes are blue, green, red, so this builds 0xRRGGBB; the alpha byte never takes part in the
// match.
inline bool IsColorKey(const std::uint8_t* s, std::uint32_t key) {
  std::uint32_t rgb = static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
                      static_cast<std::uint32_t>(s[2]) << 16;
  return rgb == key;
}

// Blends into a 32-bit opaque target; its fourth byte is kept, except that
// normal opaque full-opacity copies whole rows.
template <int kMode, bool kAlpha, bool kPartial>
void OpaqueRowScalar(std::uint8_t* dst, const std::uint8_t* src, int count,
                     const BlendParams& params) {
  // Only this case writes the fourth byte, copying it from the source.
  if constexpr (kMode == 0 && !kAlpha && !kPartial) {
    std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
  } else {
    const int f = params.opacity;
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
      if constexpr (kMode == 3) {
        // A keyed pixel leaves the target as it was.
        if (IsColorKey(src, params.colorKey)) continue;
      } else if constexpr (kAlpha) {
        // Skipping matters beyond speed: multiply with a = 0 would still turn d into d × 255 >> 8.
        if (src[3] == 0) continue;
      }
      const int a = src[3];
      // Bytes 0-2 only; the target keeps its fourth byte.
      for (int c = 0; c < 3; ++c) {
        dst[c] = static_cast<std::uint8_t>(OpaqueByte<kMode, kAlpha, kPartial>(src[c], dst[c], a, f));
      }
    }
  }
}

// ----------------------------------------------------------------- alpha target

inline void ZeroPixel(std::uint8_t* d) { std::memset(d, 0, 4); }

// Normal, source with alpha, full opacity: the whole formula in floating point.
inline void AlphaNormalFloatPixel(std::uint8_t* d, const std::uint8_t* s) {
  const int a = s[3], da = d[3];
  // A transparent source leaves the target, except that a target that is also transparent is
  // cleared to all zero bytes.
  if (a == 0) {
    if (da == 0) ZeroPixel(d);
    return;
  }
  // The new alpha: da = 255, a = 128 gives 32385 / 256 + 128 = 254.5, stored as 254.
  const float out = static_cast<float>(da * (255 - a)) / 256.0f + static_cast<float>(a);
  const float scale = out / 255.0f;
  for (int c = 0; c < 3; ++c) {
    float num = static_cast<float>(d[c] * da) / 256.0f * static_cast<float>(255 - a) / 256.0f +
                static_cast<float>(a * s[c]) / 256.0f;
    // Dividing by out / 255 removes the alpha weighting from the colour; the int cast truncates.
    d[c] = static_cast<std::uint8_t>(static_cast<int>(num / scale));
  }
  d[3] = static_cast<std::uint8_t>(static_cast<int>(out));
}

// The mode's combination of target and source colour, weighted by the target
// alpha da and the effective alpha e (>> 8 after each product).
template <int kMode>
inline int AlphaCombined(int s, int d, int da, int e) {
  if constexpr (kMode == 1) return (std::min(d + s, 255) * da >> 8) * e >> 8;
  else if constexpr (kMode == 4) return (std::min(s + d - (s * d >> 8), 255) * da >> 8) * e >> 8;
  else return (d * da >> 8) * (s * e >> 8) >> 8;  // multiply
}

template <int kMode, bool kAlpha, bool kPartial>
void AlphaPixel(std::uint8_t* d, const std::uint8_t* s, const BlendParams& params) {
  // Colour key and any mode above 4 blend as normal.
  constexpr bool kNormal = kMode == 0 || kMode == 3 || kMode > 4;
  constexpr bool kUseAlpha = kAlpha && kMode != 3;
  if constexpr (kMode == 3) {
    // A keyed pixel keeps its colour and its alpha.
    if (IsColorKey(s, params.colorKey)) return;
  }
  const int da = d[3];
  // An opaque source at full opacity replaces the colour and makes the pixel opaque.
  if constexpr (kNormal && !kPartial && !kUseAlpha) {
    std::memcpy(d, s, 3);
    d[3] = 255;
  } else if constexpr (kNormal && !kPartial) {
    AlphaNormalFloatPixel(d, s);
  } else if constexpr (!kNormal && !kPartial && !kUseAlpha) {
    // e = 255: the products with e drop out and the alpha becomes 255.
    for (int c = 0; c < 3; ++c) {
      int combined = kMode == 2 ? (d[c] * da >> 8) * s[c] >> 8
                                : AlphaCombined<kMode>(s[c], d[c], da, 256);
      // Adds the source where the target was transparent, weighted by 255 − da.
      d[c] = static_cast<std::uint8_t>(combined + (s[c] * (255 - da) >> 8));
    }
    d[3] = 255;
  } else {
    const int a = s[3];
    int e = params.opacity;
    if constexpr (kUseAlpha) {
      if (a == 0) {
        if (da == 0) ZeroPixel(d);
        return;
      }
      // The effective alpha is the opacity, the source alpha, or their product >> 8 when both
      // apply.
      e = kPartial ? a * params.opacity >> 8 : a;
    }
    // For example, da = 0 and e = 0 give out = 0, which the next branch handles.
    const int out = (da * (255 - e) >> 8) + e;
    // A zero alpha would make scale 0 and the division undefined, so the pixel is cleared instead.
    if (out == 0) {
      ZeroPixel(d);
      return;
    }
    const float scale = static_cast<float>(out) / 255.0f;
    for (int c = 0; c < 3; ++c) {
      int num;
      if constexpr (kNormal) {
        num = ((d[c] * da >> 8) * (255 - e) >> 8) + (e * s[c] >> 8);
      } else {
        // The mode's result where both are present, plus the target alone and the source alone,
        // each weighted by how much of the other is missing.
        num = AlphaCombined<kMode>(s[c], d[c], da, e) + ((d[c] * da >> 8) * (255 - e) >> 8) +
              ((s[c] * e >> 8) * (255 - da) >> 8);
      }
      d[c] = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(num) / scale));
    }
    d[3] = static_cast<std::uint8_t>(out);
  }
}

template <int kMode, bool kAlpha, bool kPartial>
void AlphaRowScalar(std::uint8_t* dst, const std::uint8_t* src, int count,
                    const BlendParams& params) {
  for (int i = 0; i < count; ++i, src += 4, dst += 4) {
    AlphaPixel<kMode, kAlpha, kPartial>(dst, src, params);
  }
}

// --------------------------------------------------------------------- sampling

inline bool Inside(const SampleSource& s, std::int64_t x, std::int64_t y) {
  // Half-open bounds, compared in 64 bits so that far-off positions cannot wrap.
  return x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
}

// Bilinear weights of the fractions fx, fy (0-255), in the order 00, 10, 01, 11.
struct BilinearWeights {
  int w00, w10, w01, w11;
};
inline BilinearWeights Weights(int fx, int fy) {
  // Each weight gets + 1, so none is 0: fx = fy = 0 gives 256, 1, 1, 1, and a flat 255 samples as
  // 255 + 0 + 0 + 0 = 255.
  return {((256 - fy) * (255 - fx) >> 8) + 1, ((256 - fy) * fx >> 8) + 1,
          ((fy + 1) * (255 - fx) >> 8) + 1, ((fy + 1) * fx >> 8) + 1};
}

template <int kBytes, bool kBilinear>
SampleSpan SampleRowScalar(std::uint8_t* out, int count, const SampleSource& source,
                           const SampleStep& step) {
  SampleSpan span{0, 0};
  bool any = false;
  std::int64_t u = step.u, v = step.v;
  for (int i = 0; i < count; ++i, u += step.du, v += step.dv, out += kBytes) {
    // The arithmetic shift floors, so u = −1 gives sx = −1, which lies outside rather than at 0.
    const std::int64_t sx = u >> 16, sy = v >> 16;
    if (!Inside(source, sx, sy)) {
      std::memset(out, 0, kBytes);
      continue;
    }
    if (!any) span.begin = i;
    any = true;
    // The span runs from the first inside pixel to one past the last, so outside pixels between
    // them stay in it.
    span.end = i + 1;
    const std::uint8_t* p00 = source.pixels + sy * source.pitch + sx * kBytes;
    // Bilinear reads the right and lower neighbours, so the last column and last row fall back to
    // the pixel itself.
    if (!kBilinear || sx + 1 >= source.x1 || sy + 1 >= source.y1) {
      std::memcpy(out, p00, kBytes);
      continue;
    }
    const std::uint8_t* p01 = p00 + source.pitch;
    // The weights come from bits 8-15 of each 16.16 position.
    const BilinearWeights w =
        Weights(static_cast<int>((u >> 8) & 0xFF), static_cast<int>((v >> 8) & 0xFF));
    for (int c = 0; c < kBytes; ++c) {
      out[c] = static_cast<std::uint8_t>((p00[c] * w.w00 >> 8) + (p00[kBytes + c] * w.w10 >> 8) +
                                         (p01[c] * w.w01 >> 8) + (p01[kBytes + c] * w.w11 >> 8));
    }
  }
  return span;
}

// ------------------------------------------------------------------------ table

template <template <int, bool, bool> class TRows>
constexpr BlendRoutines MakeRoutines(const char* name, SampleRowFn nearest4,
                                     SampleRowFn bilinear4) {
  // Zero-initialised; fill then sets all 80 row routines.
  BlendRoutines r{};
  r.name = name;
  // A templated lambda, so that kMode is a constant for the template arguments; each call sets all
  // eight row routines of one mode.
  auto fill = [&r]<int kMode>() {
    r.rows[0][kMode][0][0] = &TRows<kMode, false, false>::Opaque;
    r.rows[0][kMode][0][1] = &TRows<kMode, false, true>::Opaque;
    r.rows[0][kMode][1][0] = &TRows<kMode, true, false>::Opaque;
    r.rows[0][kMode][1][1] = &TRows<kMode, true, true>::Opaque;
    r.rows[1][kMode][0][0] = &TRows<kMode, false, false>::Alpha;
    r.rows[1][kMode][0][1] = &TRows<kMode, false, true>::Alpha;
    r.rows[1][kMode][1][0] = &TRows<kMode, true, false>::Alpha;
    r.rows[1][kMode][1][1] = &TRows<kMode, true, true>::Alpha;
  };
  fill.template operator()<0>();
  fill.template operator()<1>();
  fill.template operator()<2>();
  fill.template operator()<3>();
  fill.template operator()<4>();
  r.nearest4 = nearest4;
  r.bilinear4 = bilinear4;
  // The 1-byte samplers are scalar in every variant.
  r.nearest1 = &SampleRowScalar<1, false>;
  r.bilinear1 = &SampleRowScalar<1, true>;
  return r;
}

}  // namespace
}  // namespace velmora

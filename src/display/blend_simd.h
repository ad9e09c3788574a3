// Vector forms of the opaque-target blend routines and the bilinear sampler,
// written once over a small traits class (T::Vec of 4 or 8 pixels). Included
// only by blend_sse2.cpp and blend_avx2.cpp, after blend_kernels.h.
//
// Every form is an exact rewrite of the scalar rule with unsigned 16-bit
// products: d + (a × (s − d) >> 8) = (d × (256 − a) + s × a) >> 8, because
// d × 256 is a multiple of 256 (floor division then splits exactly), and no
// sum exceeds 255 × 256.
#pragma once

#include <emmintrin.h>

namespace velmora {
namespace {

template <class T, int kMode, bool kAlpha, bool kPartial>
struct SimdRows {
  using V = typename T::Vec;

  // (d × (256 − w) + s × w) >> 8 for 16-bit lanes.
  static V Lerp(V d, V s, V w, V c256) {
    return T::Shr8(T::Add(T::Mul(d, T::Sub(c256, w)), T::Mul(s, w)));
  }

  // One half (16-bit lanes) of the colour result; the fourth lane is fixed later.
  static V Half(V s, V d, V f, V c255, V c256) {
    if constexpr (kMode == 1 || kMode == 4) {
      V t = s;
      if constexpr (kAlpha && kPartial) {
        t = T::Shr8(T::Mul(T::Alpha(s), T::Shr8(T::Mul(f, s))));
      } else if constexpr (kAlpha) {
        t = T::Shr8(T::Mul(s, T::Alpha(s)));
      } else if constexpr (kPartial) {
        t = T::Shr8(T::Mul(f, s));
      }
      if constexpr (kMode == 1) return T::Add(d, t);  // the pack saturates at 255
      else return T::Sub(T::Add(t, d), T::Shr8(T::Mul(t, d)));
    } else if constexpr (kMode == 2) {
      if constexpr (!kAlpha && !kPartial) return T::Shr8(T::Mul(s, d));
      V inv = T::Sub(c255, s);
      V k;
      if constexpr (kAlpha && kPartial) {
        k = T::Sub(c255, T::Shr8(T::Mul(T::Alpha(s), T::Shr8(T::Mul(f, inv)))));
      } else if constexpr (kAlpha) {
        k = T::Sub(c255, T::Shr8(T::Mul(inv, T::Alpha(s))));
      } else {
        k = T::Sub(c255, T::Shr8(T::Mul(f, inv)));
      }
      return T::Shr8(T::Mul(d, k));
    } else {
      constexpr bool kUseAlpha = kAlpha && kMode == 0;
      if constexpr (kUseAlpha && kPartial) return Lerp(d, Lerp(d, s, f, c256), T::Alpha(s), c256);
      else if constexpr (kUseAlpha) return Lerp(d, s, T::Alpha(s), c256);
      else if constexpr (kPartial) return Lerp(d, s, f, c256);
      else return s;
    }
  }

  static void Opaque(std::uint8_t* dst, const std::uint8_t* src, int count,
                     const BlendParams& params) {
    if constexpr (kMode == 0 && !kAlpha && !kPartial) {
      std::memcpy(dst, src, static_cast<std::size_t>(count) * 4);
      return;
    }
    const V alphaMask = T::Set32(0xFF000000u);
    const V colourMask = T::Set32(0x00FFFFFFu);
    const V key = T::Set32(params.colorKey & 0xFFFFFFu);
    const V f = T::Set16(params.opacity);
    const V c255 = T::Set16(255), c256 = T::Set16(256);
    int i = 0;
    for (; i + T::kPixels <= count; i += T::kPixels) {
      const V s = T::Load(src + 4 * i);
      const V d = T::Load(dst + 4 * i);
      // Pixels that stay as they are: colour-key pixels, or transparent ones.
      V keep = T::Zero();
      if constexpr (kMode == 3) {
        keep = T::CmpEq32(T::And(s, colourMask), key);
        if (T::AllSet(keep)) continue;
      } else if constexpr (kAlpha) {
        keep = T::CmpEq32(T::And(s, alphaMask), T::Zero());
        if (T::AllSet(keep)) continue;
        if constexpr (kMode == 0 && !kPartial) {
          // All opaque: (d + 255 s) >> 8 = s - 1 where d < s, else s.
          if (T::AllSet(T::CmpEq32(T::And(s, alphaMask), alphaMask))) {
            const V dAtLeastS = T::CmpEq8(T::MaxU8(d, s), d);
            const V r = T::Add8(s, T::AndNot(dAtLeastS, T::Set32(0xFFFFFFFFu)));
            T::Store(dst + 4 * i, T::Or(T::And(r, colourMask), T::And(d, alphaMask)));
            continue;
          }
        }
      }
      V lo = Half(T::Lo16(s), T::Lo16(d), f, c255, c256);
      V hi = Half(T::Hi16(s), T::Hi16(d), f, c255, c256);
      V r = T::Or(T::And(T::Pack(lo, hi), colourMask), T::And(d, alphaMask));
      if constexpr (kMode == 3 || (kMode == 2 && kAlpha)) r = T::Or(T::And(keep, d), T::AndNot(keep, r));
      T::Store(dst + 4 * i, r);
    }
    OpaqueRowScalar<kMode, kAlpha, kPartial>(dst + 4 * i, src + 4 * i, count - i, params);
  }

  // ---- target with alpha ----
  using F = typename T::FVec;

  // trunc(num / (out / 255)) per 16-bit lane, the division in float.
  static V Divide(V num, V out) {
    const F c255 = T::SetF(255.0f);
    V lo = T::Trunc(T::DivF(T::ToFloat(T::Lo32(num)), T::DivF(T::ToFloat(T::Lo32(out)), c255)));
    V hi = T::Trunc(T::DivF(T::ToFloat(T::Hi32(num)), T::DivF(T::ToFloat(T::Hi32(out)), c255)));
    return T::Pack32(lo, hi);
  }
  // Colour lanes from `colour`, the fourth lane of every pixel from `alpha`.
  static V WithAlpha(V colour, V alpha) {
    const V lane = T::Set64(0xFFFF000000000000ull);
    return T::Or(T::AndNot(lane, colour), T::And(lane, alpha));
  }
  // The mode's colour combined with the target, before the e and da weights.
  static V Combined(V s, V d, V c255) {
    if constexpr (kMode == 1) return T::Min16(T::Add(d, s), c255);
    else return T::Min16(T::Sub(T::Add(s, d), T::Shr8(T::Mul(s, d))), c255);  // screen
  }

  // Normal, source with alpha, full opacity: every step in float.
  static V FloatHalf(V s, V d) {
    const V c255 = T::Set16(255);
    const V a = T::Alpha(s), da = T::Alpha(d), inv = T::Sub(c255, a);
    const V dda = T::Mul(d, da), as = T::Mul(a, s), outInt = T::Mul(da, inv);
    const F c256 = T::SetF(256.0f), c255f = T::SetF(255.0f);
    V colour[2], alpha[2];
    for (int k = 0; k < 2; ++k) {
      auto wide = [k](V x) { return T::ToFloat(k == 0 ? T::Lo32(x) : T::Hi32(x)); };
      const F out = T::AddF(T::DivF(wide(outInt), c256), wide(a));
      const F num = T::AddF(T::DivF(T::MulF(T::DivF(wide(dda), c256), wide(inv)), c256),
                            T::DivF(wide(as), c256));
      colour[k] = T::Trunc(T::DivF(num, T::DivF(out, c255f)));
      alpha[k] = T::Trunc(out);
    }
    return WithAlpha(T::Pack32(colour[0], colour[1]), T::Pack32(alpha[0], alpha[1]));
  }

  static V AlphaHalf(V s, V d, V f) {
    constexpr bool kNormal = kMode == 0 || kMode == 3;
    constexpr bool kUseAlpha = kAlpha && kMode != 3;
    const V c255 = T::Set16(255);
    const V da = T::Alpha(d);
    if constexpr (kNormal && !kPartial && kUseAlpha) {
      return FloatHalf(s, d);
    } else if constexpr (kNormal && !kPartial) {
      return WithAlpha(s, c255);
    } else if constexpr (!kPartial && !kUseAlpha) {
      // e = 255: the products with e drop out and the alpha becomes 255.
      V first = kMode == 2 ? T::Shr8(T::Mul(T::Shr8(T::Mul(d, da)), s))
                           : T::Shr8(T::Mul(Combined(s, d, c255), da));
      return WithAlpha(T::Add(first, T::Shr8(T::Mul(s, T::Sub(c255, da)))), c255);
    } else {
      V e = f;
      if constexpr (kUseAlpha) e = kPartial ? T::Shr8(T::Mul(T::Alpha(s), f)) : T::Alpha(s);
      const V out = T::Add(T::Shr8(T::Mul(da, T::Sub(c255, e))), e);
      const V kept = T::Shr8(T::Mul(T::Shr8(T::Mul(d, da)), T::Sub(c255, e)));
      V num;
      if constexpr (kNormal) {
        num = T::Add(kept, T::Shr8(T::Mul(e, s)));
      } else {
        const V se = T::Shr8(T::Mul(s, e));
        V first = kMode == 2 ? T::Shr8(T::Mul(T::Shr8(T::Mul(d, da)), se))
                             : T::Shr8(T::Mul(T::Shr8(T::Mul(Combined(s, d, c255), da)), e));
        num = T::Add(T::Add(first, kept), T::Shr8(T::Mul(se, T::Sub(c255, da))));
      }
      return WithAlpha(Divide(num, out), out);
    }
  }

  static void Alpha(std::uint8_t* dst, const std::uint8_t* src, int count,
                    const BlendParams& params) {
    const V alphaMask = T::Set32(0xFF000000u);
    const V colourMask = T::Set32(0x00FFFFFFu);
    const V key = T::Set32(params.colorKey & 0xFFFFFFu);
    const V f = T::Set16(params.opacity);
    int i = 0;
    for (; i + T::kPixels <= count; i += T::kPixels) {
      const V s = T::Load(src + 4 * i);
      const V d = T::Load(dst + 4 * i);
      V r = T::Pack(AlphaHalf(T::Lo16(s), T::Lo16(d), f), AlphaHalf(T::Hi16(s), T::Hi16(d), f));
      // A zero out alpha is (0, 0, 0, 0); a transparent source leaves the rest.
      r = T::AndNot(T::CmpEq32(T::And(r, alphaMask), T::Zero()), r);
      if constexpr (kAlpha && kMode != 3) {
        const V transparent = T::CmpEq32(T::And(s, alphaMask), T::Zero());
        const V clearTarget = T::CmpEq32(T::And(d, alphaMask), T::Zero());
        const V keep = T::AndNot(clearTarget, transparent);
        r = T::AndNot(T::And(transparent, clearTarget), r);
        r = T::Or(T::And(keep, d), T::AndNot(keep, r));
      }
      if constexpr (kMode == 3) {
        const V keep = T::CmpEq32(T::And(s, colourMask), key);
        r = T::Or(T::And(keep, d), T::AndNot(keep, r));
      }
      T::Store(dst + 4 * i, r);
    }
    AlphaRowScalar<kMode, kAlpha, kPartial>(dst + 4 * i, src + 4 * i, count - i, params);
  }
};

// Bilinear 32-bit sampling, one pixel per step in 16-bit lanes. Pixels with
// their whole 2x2 block inside take the short path; the rest (edges, outside)
// go through the scalar rules.
SampleSpan SampleBilinear4Simd(std::uint8_t* out, int count, const SampleSource& source,
                               const SampleStep& step) {
  int first = -1, last = -1;
  const __m128i zero = _mm_setzero_si128();
  // sx in [x0, x1 - 1) and sy in [y0, y1 - 1), as one unsigned compare each.
  const std::uint64_t spanX = static_cast<std::uint64_t>(std::max(source.x1 - 1 - source.x0, 0));
  const std::uint64_t spanY = static_cast<std::uint64_t>(std::max(source.y1 - 1 - source.y0, 0));
  std::int64_t u = step.u, v = step.v;
  for (int i = 0; i < count; ++i, u += step.du, v += step.dv, out += 4) {
    const std::int64_t sx = u >> 16, sy = v >> 16;
    if (static_cast<std::uint64_t>(sx - source.x0) < spanX &&
        static_cast<std::uint64_t>(sy - source.y0) < spanY) {
      if (first < 0) first = i;
      last = i;
      const int fx = static_cast<int>((u >> 8) & 0xFF), fy = static_cast<int>((v >> 8) & 0xFF);
      const BilinearWeights w = Weights(fx, fy);
      // (w00, w10, w01, w11) -> (w00 x4, w10 x4) and (w01 x4, w11 x4).
      const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(
          static_cast<std::uint64_t>(w.w00) | static_cast<std::uint64_t>(w.w10) << 16 |
          static_cast<std::uint64_t>(w.w01) << 32 | static_cast<std::uint64_t>(w.w11) << 48));
      const __m128i pairs = _mm_unpacklo_epi16(packed, packed);
      const __m128i wTop = _mm_unpacklo_epi32(pairs, pairs);
      const __m128i wBottom = _mm_unpackhi_epi32(pairs, pairs);
      const std::uint8_t* p00 = source.pixels + sy * source.pitch + sx * 4;
      const __m128i top =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00)), zero);
      const __m128i bottom = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00 + source.pitch)), zero);
      __m128i sum = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(top, wTop), 8),
                                  _mm_srli_epi16(_mm_mullo_epi16(bottom, wBottom), 8));
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      const int result = _mm_cvtsi128_si32(_mm_packus_epi16(sum, zero));
      std::memcpy(out, &result, 4);
      continue;
    }
    if (!Inside(source, sx, sy)) {
      std::memset(out, 0, 4);
      continue;
    }
    // The right or bottom edge: the pixel itself.
    if (first < 0) first = i;
    last = i;
    std::memcpy(out, source.pixels + sy * source.pitch + sx * 4, 4);
  }
  return first < 0 ? SampleSpan{0, 0} : SampleSpan{first, last + 1};
}

}  // namespace
}  // namespace velmora

// SSE2 blend routines (the x86-64 baseline): four pixels per step.
#include <emmintrin.h>

#include "display/blend_kernels.h"
#include "display/blend_simd.h"

namespace velmora::blend_sse2 {
namespace {

struct Sse2 {
  using Vec = __m128i;
  static constexpr int kPixels = 4;
  static Vec Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
  static void Store(std::uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
  static Vec Zero() { return _mm_setzero_si128(); }
  static Vec Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Vec Set32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Vec Lo16(Vec v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static Vec Hi16(Vec v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  static Vec Pack(Vec lo, Vec hi) { return _mm_packus_epi16(lo, hi); }
  static Vec Add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec Mul(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
  static Vec Shr8(Vec a) { return _mm_srli_epi16(a, 8); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
  static Vec CmpEq32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
  static Vec CmpEq8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec MaxU8(Vec a, Vec b) { return _mm_max_epu8(a, b); }
  static Vec Add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
  // 32-bit lanes and float, for the division of targets with alpha.
  using FVec = __m128;
  static Vec Set64(std::uint64_t v) { return _mm_set1_epi64x(static_cast<long long>(v)); }
  static Vec Lo32(Vec v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
  static Vec Hi32(Vec v) { return _mm_unpackhi_epi16(v, _mm_setzero_si128()); }
  static Vec Pack32(Vec lo, Vec hi) { return _mm_packs_epi32(lo, hi); }
  static Vec Min16(Vec a, Vec b) { return _mm_min_epi16(a, b); }
  static FVec ToFloat(Vec v) { return _mm_cvtepi32_ps(v); }
  static Vec Trunc(FVec v) { return _mm_cvttps_epi32(v); }
  static FVec SetF(float v) { return _mm_set1_ps(v); }
  static FVec AddF(FVec a, FVec b) { return _mm_add_ps(a, b); }
  static FVec MulF(FVec a, FVec b) { return _mm_mul_ps(a, b); }
  static FVec DivF(FVec a, FVec b) { return _mm_div_ps(a, b); }
  static bool AllSet(Vec m) { return _mm_movemask_epi8(m) == 0xFFFF; }
  // The fourth lane of every pixel (16-bit lanes) in all four.
  static Vec Alpha(Vec v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
};

template <int kMode, bool kAlpha, bool kPartial>
using Rows = SimdRows<Sse2, kMode, kAlpha, kPartial>;

}  // namespace

const BlendRoutines kRoutines =
    MakeRoutines<Rows>("sse2", &SampleRowScalar<4, false>, &SampleBilinear4Simd);

}  // namespace velmora::blend_sse2

// AVX2 blend routines: eight pixels per step. Built with -mavx2 and used only
// when the CPU reports AVX2 (see blend.cpp).
#include <immintrin.h>

#include "display/blend_kernels.h"
#include "display/blend_simd.h"

namespace velmora::blend_avx2 {
namespace {

// The traits SimdRows calls for each vector step: a Vec holds eight 4-byte pixels, which Lo16 and
// Hi16 widen into two Vecs of 16-bit lanes (four pixels each) for the arithmetic, and Pack narrows
// back.
struct Avx2 {
  using Vec = __m256i;
  // SimdRows steps through a row eight pixels at a time and hands the last count % 8 pixels to the
  // scalar rows.
  static constexpr int kPixels = 8;
  static Vec Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p));
  }
  static void Store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
  static Vec Zero() { return _mm256_setzero_si256(); }
  static Vec Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Vec Set32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  // Unpack and pack both work per 128-bit lane, so a pack undoes the unpacks.
  static Vec Lo16(Vec v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  static Vec Hi16(Vec v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  // The unsigned saturation clamps each lane to 0-255, which add mode relies on, since its Half
  // returns d + t without a min.
  static Vec Pack(Vec lo, Vec hi) { return _mm256_packus_epi16(lo, hi); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  // Only the low 16 bits are kept; products here reach at most 255 × 256 = 65280, and Shr8 is a
  // logical shift, so they read as unsigned.
  static Vec Mul(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
  static Vec Shr8(Vec a) { return _mm256_srli_epi16(a, 8); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  // All ones per 32-bit pixel, used as a per-pixel keep mask.
  static Vec CmpEq32(Vec a, Vec b) { return _mm256_cmpeq_epi32(a, b); }
  // Together with MaxU8, marks the bytes where d >= s for the opaque normal shortcut.
  static Vec CmpEq8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec MaxU8(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
  static Vec Add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
  // 32-bit lanes and float, for the division of targets with alpha.
  using FVec = __m256;
  static Vec Set64(std::uint64_t v) { return _mm256_set1_epi64x(static_cast<long long>(v)); }
  static Vec Lo32(Vec v) { return _mm256_unpacklo_epi16(v, _mm256_setzero_si256()); }
  static Vec Hi32(Vec v) { return _mm256_unpackhi_epi16(v, _mm256_setzero_si256()); }
  // Signed saturation to 16 bits, per 128-bit lane like Lo32 and Hi32, so the pixel order comes
  // back.
  static Vec Pack32(Vec lo, Vec hi) { return _mm256_packs_epi32(lo, hi); }
  static Vec Min16(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
  static FVec ToFloat(Vec v) { return _mm256_cvtepi32_ps(v); }
  // Truncates toward zero, as the scalar static_cast<int> does.
  static Vec Trunc(FVec v) { return _mm256_cvttps_epi32(v); }
  static FVec SetF(float v) { return _mm256_set1_ps(v); }
  static FVec AddF(FVec a, FVec b) { return _mm256_add_ps(a, b); }
  static FVec MulF(FVec a, FVec b) { return _mm256_mul_ps(a, b); }
  static FVec DivF(FVec a, FVec b) { return _mm256_div_ps(a, b); }
  // Lets a loop skip a whole eight-pixel block when every mask byte is set.
  static bool AllSet(Vec m) { return _mm256_movemask_epi8(m) == -1; }
  // Copies the fourth 16-bit lane of each widened pixel into its four lanes, so every colour lane
  // sees its own pixel's alpha.
  static Vec Alpha(Vec v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
  }
};

// Fixes the traits to Avx2, so MakeRoutines gets the three-parameter template it fills the table
// from.
template <int kMode, bool kAlpha, bool kPartial>
using Rows = SimdRows<Avx2, kMode, kAlpha, kPartial>;

}  // namespace

// Nearest sampling stays scalar, and bilinear uses the SSE2 sampler from blend_simd.h;
// MakeRoutines adds the scalar 1-byte samplers.
const BlendRoutines kRoutines =
    MakeRoutines<Rows>("avx2", &SampleRowScalar<4, false>, &SampleBilinear4Simd);

}  // namespace velmora::blend_avx2

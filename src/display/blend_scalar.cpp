// The scalar blend routines: the reference that defines every byte. Built
// without vectorisation so it stays the plain form.
#include "display/blend_kernels.h"

namespace velmora::blend_scalar {
namespace {

template <int kMode, bool kAlpha, bool kPartial>
struct Rows {
  static void Opaque(std::uint8_t* dst, const std::uint8_t* src, int count,
                     const BlendParams& params) {
    OpaqueRowScalar<kMode, kAlpha, kPartial>(dst, src, count, params);
  }
  static void Alpha(std::uint8_t* dst, const std::uint8_t* src, int count,
                    const BlendParams& params) {
    AlphaRowScalar<kMode, kAlpha, kPartial>(dst, src, count, params);
  }
};

}  // namespace

const BlendRoutines kRoutines =
    MakeRoutines<Rows>("scalar", &SampleRowScalar<4, false>, &SampleRowScalar<4, true>);

}  // namespace velmora::blend_scalar

// Choice of the blend routines: the table of a variant, the best one this
// CPU runs, and the routine for a target, mode, source and opacity.
#include "display/blend.h"

#include "display/surface.h"

namespace velmora {

const BlendRoutines* GetBlendRoutines(BlendVariant variant) {
  switch (variant) {
    case BlendVariant::kScalar: return &blend_scalar::kRoutines;
    case BlendVariant::kSse2: return &blend_sse2::kRoutines;
    case BlendVariant::kAvx2:
      return __builtin_cpu_supports("avx2") ? &blend_avx2::kRoutines : nullptr;
  }
  return nullptr;
}

const BlendRoutines& GetBestBlendRoutines() {
  static const BlendRoutines* best = [] {
    const BlendRoutines* avx2 = GetBlendRoutines(BlendVariant::kAvx2);
    return avx2 ? avx2 : &blend_sse2::kRoutines;
  }();
  return *best;
}

BlendRowFn SelectBlendRow(const BlendRoutines& routines, int targetFormat, int layerMode,
                          int sourceFormat, int opacity) {
  if (targetFormat != kFormatOpaque && targetFormat != kFormatAlpha) return nullptr;
  const int mode = layerMode >= 0 && layerMode < kBlendModeCount ? layerMode : 0;
  return routines.rows[targetFormat == kFormatAlpha ? 1 : 0][mode][sourceFormat == kFormatAlpha ? 1 : 0]
                      [opacity >= 255 ? 0 : 1];
}

}  // namespace velmora

// CLayer's software drawing: the rule mask, the prepared (resampled) copy of
// the surface with its rectangle and row spans, and the blend into the
// canvas's current target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/renderer_layer.h"

namespace velmora {

namespace {

// Float to int truncated toward zero, without overflow on far-off values.
int TruncToInt(float v) {
  // NaN fails the first test and returns -1000000000.
  if (!(v > -1e9f)) return -1000000000;
  if (!(v < 1e9f)) return 1000000000;
  return static_cast<int>(v);
}

// 16.16 fixed point of a coordinate or step.
std::int64_t Fixed(double v) {
  // NaN gives 0; the clamp keeps the product within 64 bits. Example: 1.5 gives 98304.
  if (std::isnan(v)) return 0;
  return std::llround(std::clamp(v, -1e12, 1e12) * 65536.0);
}

// The mask byte of a pixel: the gray value, or the alpha of a 32-bit mask.
const std::uint8_t* MaskByte(ISurface& mask, int x, int y) {
  // The alpha sits in byte 3 of a B, G, R, A pixel; other masks use their first byte.
  const int bpp = mask.GetBytesPerPixel();
  return mask.GetRow(y) + static_cast<std::ptrdiff_t>(x) * bpp + (bpp == 4 ? 3 : 0);
}

// Negative, grayscale and colour multiply on the colour bytes of a row.
void ApplyColourEffects(std::uint8_t* row, int begin, int end, bool negative, bool grayscale,
                        std::uint32_t multiply) {
  // The multiply colour is packed 0xRRGGBB, so blue is its low byte. Example: red factor 0x80
  // turns 255 into 255 * 129 >> 8 = 128.
  const int mb = static_cast<int>(multiply & 0xFF), mg = static_cast<int>((multiply >> 8) & 0xFF),
            mr = static_cast<int>((multiply >> 16) & 0xFF);
  for (int i = begin; i < end; ++i) {
    std::uint8_t* p = row + static_cast<std::ptrdiff_t>(i) * 4;
    int b = p[0], g = p[1], r = p[2];
    // Inversion comes before grayscale, so the gray is taken from the inverted colour.
    if (negative) b = 255 - b, g = 255 - g, r = 255 - r;
    if (grayscale) {
      // 0.298912 R + 0.586611 G + 0.114478 B in 16-bit fixed point (the
      // weights add up to 65536, so white stays 255).
      b = g = r = (r * 19589 + g * 38444 + b * 7503) >> 16;
    }
    if (multiply != 0) {
      // (m + 1) >> 8: 0xFF keeps the colour.
      b = b * (mb + 1) >> 8, g = g * (mg + 1) >> 8, r = r * (mr + 1) >> 8;
    }
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
  }
}

}  // namespace

// canvas_ stays null when the owner is not a software canvas; OnRender then draws nothing.
CLayer::CLayer(IGraphicsRenderer* owner)
    : owner_(owner), canvas_(dynamic_cast<ISoftwareCanvas*>(owner)) {}

// With no mask, or one of zero size, the cached rule mask is dropped. Otherwise the cache is
// rebuilt only when the appearance bit is set.
void CLayer::BuildRuleMask(std::uint32_t dirtyFlags) {
  if (!mask_ || mask_->GetWidth() <= 0 || mask_->GetHeight() <= 0) {
    maskAlpha_.reset();
    return;
  }
  if (maskAlpha_ && !(dirtyFlags & kDirtyAppearance)) return;
  const int vague = maskWindow_.vague, step = maskWindow_.step;
  // A plain gray mask is shared as it is, without a copy.
  if (vague < 0 && mask_->GetFormat() == kFormatGray8) {
    maskAlpha_ = mask_;
    return;
  }
  const int w = mask_->GetWidth(), h = mask_->GetHeight();
  auto out = std::make_shared<CSurface>();
  if (out->Create(w, h, kFormatGray8, 0)) {
    maskAlpha_.reset();
    return;
  }
  // A negative vague with a 32-bit mask takes this path too and copies the mask's alpha byte
  // unchanged.
  mask_->Lock();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* dst = out->GetRow(y);
    for (int x = 0; x < w; ++x) {
      const int u = *MaskByte(*mask_, x, y);
      int value = u;
      // Example: step 128, vague 32. u up to 96 gives 255, u 128 gives (160 - 128) * 256 / 64 =
      // 128, u from 160 gives 0. With vague 0 the middle branch is never reached, so nothing
      // divides by zero.
      if (vague >= 0) {
        if (u <= step - vague) value = 255;
        else if (u < step + vague) value = (step + vague - u) * 256 / (2 * vague);
        else value = 0;
      }
      dst[x] = static_cast<std::uint8_t>(value);
    }
  }
  mask_->Unlock();
  maskAlpha_ = std::move(out);
}

void CLayer::PrepareSoftware(const CMatrix2D& m, std::uint32_t dirtyFlags, bool bilinear) {
  // These early returns keep the previous prepared copy and flags.
  if (!surface_ || xScale_ <= 0 || yScale_ <= 0 || !visible_) return;
  // A move changes the rectangle (and sub-pixel sampling), so the matrix bit
  // counts as much as the appearance bit.
  if (!redo_ && !(dirtyFlags & (kDirtyAppearance | kDirtyMatrix)) && prepared_) return;
  redo_ = false;
  passThrough_ = false;
  spans_.clear();
  preparedRect_ = {};
  // The old copy is kept aside so that its buffer can be reused when size and format still match.
  std::shared_ptr<ISurface> reusable = std::move(prepared_);
  prepared_.reset();

  const int sw = surface_->GetWidth(), sh = surface_->GetHeight();
  if (sw <= 0 || sh <= 0) return;
  int w = sw, h = sh, clipX = 0, clipY = 0;
  const bool hasClip = clip_.width > 0 && clip_.height > 0;
  if (hasClip) {
    w = std::min(sw, TruncToInt(clip_.width));
    h = std::min(sh, TruncToInt(clip_.height));
    clipX = TruncToInt(clip_.left);
    clipY = TruncToInt(clip_.top);
    if (w <= 0 || h <= 0) return;
  }

  // The rectangle covers the transformed pixel centres.
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Only pixel centres are mapped, and the box is truncated. Example: a translation by 10 of a
  // 100-wide surface maps centres 10.5 to 109.5, giving columns 10 to 109.
  const TPoint<float> corners[4] = {m.Apply(0.5f, 0.5f), m.Apply(fw - 0.5f, 0.5f),
                                    m.Apply(0.5f, fh - 0.5f), m.Apply(fw - 0.5f, fh - 0.5f)};
  float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
  for (const auto& c : corners) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  int left = TruncToInt(minX), top = TruncToInt(minY);
  int right = TruncToInt(maxX), bottom = TruncToInt(maxY);

  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  // A singular matrix leaves nothing prepared.
  if (det == 0) return;
  CMatrix2D inverse = m;
  inverse.Invert();

  const bool effects = negative_ || grayscale_ || colorMultiply_ != 0;
  const bool identity = m.IsIdentityLinear();
  // Pass-through lets the surface be drawn directly. It needs a linear part of identity, though a
  // translation is allowed.
  const bool passThrough = identity && !hasClip && !mask_ && !effects &&
                           surface_->GetFormat() != kFormatGray8;

  // Cut to the current target; the cut part must be prepared again later.
  ISurface* target = canvas_ ? canvas_->GetDrawTarget() : nullptr;
  // A layer wholly off the target prepares nothing but sets redo_, so the next frame tries again
  // even with no dirty bits. A partial cut clamps the box and sets redo_ as well.
  if (target) {
    const int tw = target->GetWidth(), th = target->GetHeight();
    if (left > tw - 1 || top > th - 1 || right < 0 || bottom < 0) {
      redo_ = true;
      return;
    }
    if (left < 0) left = 0, redo_ = true;
    if (top < 0) top = 0, redo_ = true;
    if (right > tw - 1) right = tw - 1, redo_ = true;
    if (bottom > th - 1) bottom = th - 1, redo_ = true;
  }
  if (right < left || bottom < top) return;

  if (passThrough) {
    // The surface itself, read from the pixel the sampling would pick.
    const int sx = static_cast<int>(
        Fixed(inverse.a * static_cast<double>(left) + inverse.b * top + inverse.tx) >> 16);
    const int sy = static_cast<int>(
        Fixed(inverse.c * static_cast<double>(left) + inverse.d * top + inverse.ty) >> 16);
    // Keep to the columns and rows that exist in the source.
    const int x0 = std::max(left, left - sx), x1 = std::min(right, left - sx + sw - 1);
    const int y0 = std::max(top, top - sy), y1 = std::min(bottom, top - sy + sh - 1);
    if (x1 < x0 || y1 < y0) return;
    prepared_ = surface_;
    passThrough_ = true;
    passOffset_ = {sx + (x0 - left), sy + (y0 - top)};
    preparedRect_ = TRect<int>::FromSize(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return;
  }

  // A mask or a gray source adds alpha, so the copy gets an alpha format.
  const int format =
      (mask_ || surface_->GetFormat() == kFormatGray8) ? kFormatAlpha : surface_->GetFormat();
  const int rw = right - left + 1, rh = bottom - top + 1;
  // The buffer is reused only when it is not the surface itself, left over from pass-through, and
  // this layer holds the only reference. Its size and format must also match.
  if (reusable && reusable != surface_ && reusable.use_count() == 1 &&
      reusable->GetWidth() == rw && reusable->GetHeight() == rh &&
      reusable->GetFormat() == format) {
    prepared_ = std::move(reusable);
  } else {
    prepared_ = std::make_shared<CSurface>();
    if (prepared_->Create(rw, rh, format, 0)) {
      prepared_.reset();
      return;
    }
  }
  preparedRect_ = TRect<int>::FromSize(left, top, rw, rh);
  // The source area: the surface, or the clip's part of it.
  Resample(inverse, clipX, clipY, w, h, identity ? false : bilinear);
}

void CLayer::Resample(const CMatrix2D& inverse, int clipX, int clipY, int width, int height,
                      bool bilinear) {
  const BlendRoutines& routines =
      canvas_ ? canvas_->GetBlendRoutines() : GetBestBlendRoutines();
  const int sourceFormat = surface_->GetFormat();
  const bool gray = sourceFormat == kFormatGray8;
  const int rw = preparedRect_.width, rh = preparedRect_.height;
  const int left = preparedRect_.left, top = preparedRect_.top;

  surface_->Lock();
  // The sampled area is the clip's part of the surface. A negative clip origin is clamped to 0
  // here, while u0 and v0 still add the raw offset.
  SampleSource source{surface_->GetRow(0), surface_->GetPitch(), std::max(clipX, 0),
                      std::max(clipY, 0), 0, 0};
  source.x1 = std::min(clipX + width, surface_->GetWidth());
  source.y1 = std::min(clipY + height, surface_->GetHeight());
  SampleSource maskSource{};
  // The mask is read at the same source positions as the surface, limited to the mask's own size.
  if (maskAlpha_) {
    maskSource = source;
    maskSource.pixels = maskAlpha_->GetRow(0);
    maskSource.pitch = maskAlpha_->GetPitch();
    maskSource.x1 = std::min(source.x1, maskAlpha_->GetWidth());
    maskSource.y1 = std::min(source.y1, maskAlpha_->GetHeight());
  }
  SampleRowFn sample4 = bilinear ? routines.bilinear4 : routines.nearest4;
  SampleRowFn sample1 = bilinear ? routines.bilinear1 : routines.nearest1;

  // Source position of target pixel (left + i, top + j), shifted by the clip.
  const std::int64_t du = Fixed(inverse.a), dv = Fixed(inverse.c);
  const std::int64_t duRow = Fixed(inverse.b), dvRow = Fixed(inverse.d);
  const std::int64_t u0 = Fixed(inverse.a * static_cast<double>(left) +
                                inverse.b * static_cast<double>(top) + inverse.tx + clipX);
  const std::int64_t v0 = Fixed(inverse.c * static_cast<double>(left) +
                                inverse.d * static_cast<double>(top) + inverse.ty + clipY);

  // scratch holds gray samples and then the mask samples of each row.
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(rw));
  spans_.assign(static_cast<std::size_t>(rh), SampleSpan{});
  for (int j = 0; j < rh; ++j) {
    const SampleStep step{u0 + j * duRow, v0 + j * dvRow, du, dv};
    std::uint8_t* out = prepared_->GetRow(j);
    SampleSpan span;
    if (gray) {
      // A gray image draws as black with its gray value as alpha.
      span = sample1(scratch.data(), rw, source, step);
      for (int i = 0; i < rw; ++i) {
        out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
        out[i * 4 + 3] = scratch[i];
      }
    } else {
      span = sample4(out, rw, source, step);
    }
    spans_[j] = span;
    // A row with an empty span has no source pixels; DrawPrepared skips it.
    if (span.begin >= span.end) continue;
    if (negative_ || grayscale_ || colorMultiply_ != 0) {
      ApplyColourEffects(out, span.begin, span.end, negative_, grayscale_, colorMultiply_);
    }
    if (maskAlpha_) {
      // a * (m + 1) >> 8: mask 255 keeps the alpha, and mask 0 gives 0. An opaque source counts as
      // alpha 255, since its fourth byte is not used.
      sample1(scratch.data(), rw, maskSource, step);
      const bool opaque = sourceFormat == kFormatOpaque;
      for (int i = span.begin; i < span.end; ++i) {
        const int a = opaque ? 255 : out[i * 4 + 3];
        out[i * 4 + 3] = static_cast<std::uint8_t>(a * (scratch[i] + 1) >> 8);
      }
    }
  }
  surface_->Unlock();
}

void CLayer::OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) {
  if (!canvas_) return;
  // The blend routines test the colour key themselves: nothing to rewrite.
  if (dirtyFlags & kDirtyColorKey) AddHandled(kDirtyColorKey);
  if (!surface_) return;
  ISurface* target = canvas_->GetDrawTarget();
  if (!target) return;
  // The rule mask comes first because Resample reads maskAlpha_.
  BuildRuleMask(dirtyFlags);
  PrepareSoftware(worldMatrix, dirtyFlags, true);
  if (prepared_) DrawPrepared(*target, alpha);
}

void CLayer::DrawPrepared(ISurface& target, float alpha) {
  const TRect<int>& r = preparedRect_;
  const int x0 = std::max(r.left, 0), y0 = std::max(r.top, 0);
  const int x1 = std::min(r.right, target.GetWidth() - 1);
  const int y1 = std::min(r.bottom, target.GetHeight() - 1);
  if (x1 < x0 || y1 < y0) return;
  const int targetFormat = target.GetFormat();
  // Only the opaque and alpha target formats are drawn into.
  if (targetFormat != kFormatOpaque && targetFormat != kFormatAlpha) return;
  ISurface& source = *prepared_;
  // Where the prepared pixel of target (x, y) is.
  const int offsetX = passThrough_ ? passOffset_.x - r.left : -r.left;
  const int offsetY = passThrough_ ? passOffset_.y - r.top : -r.top;

  // When a clear is pending, the prepared pixels are copied raw, ignoring opacity, colour key and
  // spans. The rest of the target is cleared first unless the copy covers all of it. Resetting the
  // flag lets later layers blend.
  if (owner_ && owner_->GetPendingClear() == 1) {
    const bool coversAll = x0 == 0 && y0 == 0 && x1 == target.GetWidth() - 1 &&
                           y1 == target.GetHeight() - 1;
    if (!coversAll) target.Clear();
    for (int y = y0; y <= y1; ++y) {
      std::memcpy(target.GetRow(y) + static_cast<std::ptrdiff_t>(x0) * 4,
                  source.GetRow(y + offsetY) + static_cast<std::ptrdiff_t>(x0 + offsetX) * 4,
                  static_cast<std::size_t>(x1 - x0 + 1) * 4);
    }
    owner_->SetPendingClear(0);
    return;
  }

  // Rounded to the nearest step: alpha 0.5 gives 128.
  const int opacity = std::clamp(static_cast<int>(std::floor(alpha * 255.0f + 0.5f)), 0, 255);
  const int sourceFormat = mask_ ? kFormatAlpha : source.GetFormat();
  BlendRowFn blend =
      SelectBlendRow(canvas_->GetBlendRoutines(), targetFormat, layerMode_, sourceFormat, opacity);
  // No blend routine for this mix of formats, mode and opacity: nothing is drawn.
  if (!blend) return;
  const BlendParams params{opacity, colorKey_};
  for (int y = y0; y <= y1; ++y) {
    int from = x0, to = x1 + 1;
    // Spans are stored per prepared row, with columns relative to the rect's left. They are empty
    // in pass-through, where every row is drawn whole.
    if (!spans_.empty()) {
      const SampleSpan& span = spans_[static_cast<std::size_t>(y - r.top)];
      from = std::max(from, r.left + span.begin);
      to = std::min(to, r.left + span.end);
    }
    if (from >= to) continue;
    blend(target.GetRow(y) + static_cast<std::ptrdiff_t>(from) * 4,
          source.GetRow(y + offsetY) + static_cast<std::ptrdiff_t>(from + offsetX) * 4, to - from,
          params);
  }
}

}  // namespace velmora

// Software compositor costs on 1280x720 pictures, side by side with pixman
// (a bench-only reference): normal blend of a straight-alpha layer onto an
// opaque target against pixman's OVER of the same bytes, a bilinear scaled
// and rotated layer against pixman's bilinear transform, the other modes
// against our normal blend, and a whole frame of a background plus eight
// full-screen alpha layers.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/blend.h"
#include "display/gdi_renderer.h"
#include "display/renderer_layer.h"
#include "display/velmora_layer.h"

namespace velmora {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A character-like layer: an opaque ellipse with a soft 48-pixel edge on a
// transparent field, noisy colours. Colours never exceed the alpha, so the
// same bytes are valid premultiplied pixels for pixman too.
std::shared_ptr<CSurface> LayerPicture(std::uint32_t seed) {
  auto s = std::make_shared<CSurface>();
  s->Create(kWidth, kHeight, kFormatAlpha, 0);
  const float cx = kWidth * 0.5f, cy = kHeight * 0.55f, rx = kWidth * 0.33f, ry = kHeight * 0.5f;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = s->GetRow(y);
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const float dx = (x - cx) / rx, dy = (y - cy) / ry;
      const float edge = (1.0f - std::sqrt(dx * dx + dy * dy)) * rx / 48.0f;
      const int a = static_cast<int>(std::clamp(edge, 0.0f, 1.0f) * 255.0f);
      std::uint8_t* p = row + x * 4;
      p[0] = static_cast<std::uint8_t>(((x + (seed >> 28)) & 0xFF) * a / 255);
      p[1] = static_cast<std::uint8_t>(((y * 2 + (seed >> 26)) & 0xFF) * a / 255);
      p[2] = static_cast<std::uint8_t>(((seed >> 24) & 0xFF) * a / 255);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  return s;
}

std::shared_ptr<CSurface> Background() {
  auto s = std::make_shared<CSurface>();
  s->Create(kWidth, kHeight, kFormatOpaque, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = s->GetRow(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y), p[3] = 255;
    }
  }
  return s;
}

const std::shared_ptr<CSurface>& SharedLayer() {
  static auto layer = LayerPicture(1);
  return layer;
}

pixman_image_t* Wrap(CSurface& s, pixman_format_code_t format) {
  return pixman_image_create_bits(format, s.GetWidth(), s.GetHeight(),
                                  reinterpret_cast<std::uint32_t*>(s.GetRow(0)), s.GetPitch());
}

const BlendRoutines& Variant(int index) {
  static const BlendVariant kVariants[] = {BlendVariant::kScalar, BlendVariant::kSse2,
                                           BlendVariant::kAvx2};
  const BlendRoutines* r = GetBlendRoutines(kVariants[index]);
  return r ? *r : GetBestBlendRoutines();
}

void BlendWhole(const BlendRoutines& routines, int mode, int sourceFormat, int opacity,
                CSurface& target, CSurface& source) {
  BlendRowFn fn = SelectBlendRow(routines, kFormatOpaque, mode, sourceFormat, opacity);
  const BlendParams params{opacity, 0};
  for (int y = 0; y < kHeight; ++y) fn(target.GetRow(y), source.GetRow(y), kWidth, params);
}

// ---- normal blend against pixman OVER ----

// Arg: 0 scalar, 1 SSE2, 2 AVX2 (or the best one without it).
void BM_NormalStraightAlpha(benchmark::State& state) {
  const BlendRoutines& routines = Variant(static_cast<int>(state.range(0)));
  auto target = Background();
  auto& layer = *SharedLayer();
  for (auto _ : state) {
    BlendWhole(routines, kLayerModeNormal, kFormatAlpha, 255, *target, layer);
    benchmark::ClobberMemory();
  }
  state.SetLabel(routines.name);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_NormalStraightAlpha)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PixmanOver(benchmark::State& state) {
  auto target = Background();
  auto& layer = *SharedLayer();
  pixman_image_t* src = Wrap(layer, PIXMAN_a8r8g8b8);
  pixman_image_t* dst = Wrap(*target, PIXMAN_x8r8g8b8);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);

// ---- the other modes against our normal blend ----

// Arg: layer mode (0 normal, 1 add, 2 multiply, 4 screen), straight alpha.
void BM_ModeStraightAlpha(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto target = Background();
  auto& layer = *SharedLayer();
  for (auto _ : state) {
    BlendWhole(GetBestBlendRoutines(), mode, kFormatAlpha, 255, *target, layer);
    benchmark::ClobberMemory();
  }
  static const char* kNames[] = {"normal", "add", "multiply", "colour key", "screen"};
  state.SetLabel(kNames[mode]);
}
BENCHMARK(BM_ModeStraightAlpha)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// ---- a bilinear scaled and rotated layer against pixman ----

// 1.1 times larger, turned 10 degrees about the picture centre.
CMatrix2D Transform() {
  auto probe = std::make_shared<CLayer>();
  probe->SetAnchorX(kWidth / 2.0f);
  probe->SetAnchorY(kHeight / 2.0f);
  probe->SetXScale(1.1f);
  probe->SetYScale(1.1f);
  probe->SetRotate(10);
  CMatrix2D m;
  probe->ApplyLocalTransform(m);
  return m;
}

void BM_TransformedLayer(benchmark::State& state) {
  auto renderer = std::make_shared<CGdiRenderer>(kWidth, kHeight);
  renderer->Initialize(nullptr);
  std::memcpy(renderer->GetBackBuffer().GetRow(0), Background()->GetRow(0),
              static_cast<std::size_t>(kWidth) * kHeight * 4);
  CLayer layer(renderer.get());
  layer.SetSurface(SharedLayer());
  const CMatrix2D m = Transform();
  for (auto _ : state) {
    // The appearance bit makes every iteration resample, as a moving layer does.
    layer.OnRender(m, 1.0f, kDirtyAppearance);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TransformedLayer)->Unit(benchmark::kMicrosecond);

void BM_PixmanTransformedBilinear(benchmark::State& state) {
  auto target = Background();
  auto& layer = *SharedLayer();
  pixman_image_t* src = Wrap(layer, PIXMAN_a8r8g8b8);
  pixman_image_t* dst = Wrap(*target, PIXMAN_x8r8g8b8);
  // pixman maps target pixels to source positions: the inverse transform.
  CMatrix2D inverse = Transform();
  inverse.Invert();
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(inverse.a);
  t.matrix[0][1] = pixman_double_to_fixed(inverse.b);
  t.matrix[0][2] = pixman_double_to_fixed(inverse.tx);
  t.matrix[1][0] = pixman_double_to_fixed(inverse.c);
  t.matrix[1][1] = pixman_double_to_fixed(inverse.d);
  t.matrix[1][2] = pixman_double_to_fixed(inverse.ty);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixmanTransformedBilinear)->Unit(benchmark::kMicrosecond);

// ---- a whole frame through the tree ----

// A full-screen background and eight full-screen straight-alpha layers (each
// its own picture), drawn by the renderer as the stage does every frame.
// Arg: opacity of the eight layers in percent.
void BM_FrameBackgroundPlusEightLayers(benchmark::State& state) {
  auto renderer = std::make_shared<CGdiRenderer>(kWidth, kHeight);
  renderer->Initialize(nullptr);
  auto root = CVelmoraLayer::MakeContainer(renderer, nullptr);
  auto image = [&](std::shared_ptr<ISurface> surface) {
    auto layer = renderer->CreateLayer();
    layer->SetSurface(std::move(surface));
    return CVelmoraLayer::MakeImage(renderer, nullptr, layer);
  };
  root->SetChild("0", image(Background()));
  for (int i = 1; i <= 8; ++i) {
    auto layer = image(LayerPicture(static_cast<std::uint32_t>(i)));
    layer->SetAlpha(static_cast<float>(state.range(0)) / 100.0f);
    root->SetChild(std::to_string(i), layer);
  }
  root->Flip();
  for (auto _ : state) {
    renderer->BeginFrame();
    root->Update(CMatrix2D{}, 1.0f);
    root->Render(CMatrix2D{}, 1.0f);
    root->ClearHandled();
    renderer->EndFrame();
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameBackgroundPlusEightLayers)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

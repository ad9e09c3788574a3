// Glyph costs at 24 px: rendering and caching 3,000 distinct Japanese
// characters (kanji from Shift_JIS 0x889F on) with a font file through
// FreeType and with an installed face, and serving one character that is
// already cached. Text layout: a page of 2,000 characters with ruby, laid
// out, animated and walked. Uses the IPA Gothic font that scripts/setup.sh
// installs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/image_loader.h"
#include "display/renderer.h"
#include "display/renderer_layer.h"
#include "display/tween.h"
#include "host/file.h"
#include "platform/charset.h"
#include "text/font_renderer.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/system_font.h"
#include "text/text_layer.h"

namespace velmora {
namespace {

// Japanese faces go by fixed byte strings in the engine encoding, and kind 1 of MakeRenderer asks
// for this one by name.
constexpr int kCharacters = 3000;
constexpr int kSize = 24;
const char kMsGothicSjis[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック

// The first 3,000 Shift_JIS characters from the kanji block on.
const std::vector<unsigned>& Kanji() {
  // The list is built on the first call and then shared by every benchmark. Both loops stop once
  // 3,000 codes are collected, so the list is shorter only if the lead bytes run out first.
  static const std::vector<unsigned> codes = [] {
    std::vector<unsigned> out;
    for (unsigned lead = 0x88; out.size() < kCharacters && lead <= 0xEA; ++lead) {
      // Lead bytes 0xA0 to 0xDF are single-byte characters in Shift_JIS, so the scan jumps to
      // 0xE0, and the inner loop then runs for 0xE0 itself.
      if (lead == 0xA0) lead = 0xE0;
      for (unsigned trail = 0x40; out.size() < kCharacters && trail <= 0xFC; ++trail) {
        unsigned code = lead << 8 | trail;
        // 0x7F is never a Shift_JIS trail byte, and codes for which ShiftJisCodeToUtf16 returns 0
        // are dropped. With lead 0x88, trails 0x40 to 0x9E fall below 0x889F, so 0x889F is the
        // first code kept.
        if (trail != 0x7F && code >= 0x889F && ShiftJisCodeToUtf16(code) != 0) out.push_back(code);
      }
    }
    return out;
  }();
  return codes;
}

std::string IpaGothicFile() {
  CSystemFont fill(kCharsetShiftJis);
  auto choice = ResolveInstalledFace("IPAGothic", kCharsetShiftJis, false, false);
  // An empty path means the face did not resolve, and MakeRenderer treats it as a missing font.
  return choice ? choice->font->file : std::string();
}

// Font kind 0: the font file through the standard chain; 1: the installed
// face by its Windows name.
std::unique_ptr<CFontRenderer> MakeRenderer(int kind, std::uint8_t style) {
  auto files = std::make_shared<CFileFactory>();
  std::shared_ptr<CImageLoaders> loaders = CImageLoaders::MakeStandard(files);
  auto renderer = std::make_unique<CFontRenderer>(
      CFontRenderer::MakeStandardChain(files, loaders, kCharsetShiftJis),
      [] { return std::make_shared<CSurface>(); }, kCharsetShiftJis);
  // Kind 0 hands SetFont a file path and kind 1 a face name, so both kinds go through the same
  // call.
  std::string face = kind == 0 ? IpaGothicFile() : std::string(kMsGothicSjis);
  // A nonzero SetFont result counts as failure, and so does an empty path; callers then get
  // nullptr and skip.
  if (face.empty() || renderer->SetFont(face, kSize, false, false, false, false)) return nullptr;
  // The requested style bits are added to the renderer's current style rather than replacing it.
  renderer->SetStyle(renderer->GetStyle() | style);
  return renderer;
}

void BM_RenderDistinctCharacters(benchmark::State& state) {
  auto renderer =
      MakeRenderer(static_cast<int>(state.range(0)), static_cast<std::uint8_t>(state.range(1)));
  if (!renderer) {
    state.SkipWithError("IPA Gothic is not installed");
    return;
  }
  int cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The cache is emptied outside the timed region, so every iteration renders each character
    // from scratch instead of finding cells left by the one before.
    ClearGlyphCache();
    state.ResumeTiming();
    // This is reset per iteration, so the counter reports the non-empty cells of the last
    // iteration only.
    cells = 0;
    for (unsigned code : Kanji()) {
      cells += renderer->RenderChar(code, 0xFFFFFF, 0x202020, 0x000000).IsEmpty() ? 0 : 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
  state.counters["cells"] = cells;
  // Integer division rounds down: 3,000,000 bytes in use give 2, not 2.86.
  state.counters["pages"] = GlyphCacheBytesUsed() / (512 * 512 * 4);
}
BENCHMARK(BM_RenderDistinctCharacters)
    ->ArgNames({"installed", "style"})
    ->Args({0, 0})
    ->Args({0, kFontShadow | kFontOutline})
    ->Args({1, 0})
    ->Args({1, kFontShadow | kFontOutline})
    ->Unit(benchmark::kMillisecond);

void BM_CachedCharacter(benchmark::State& state) {
  auto renderer = MakeRenderer(0, kFontShadow);
  if (!renderer) {
    state.SkipWithError("IPA Gothic is not installed");
    return;
  }
  ClearGlyphCache();
  // Every code is rendered once before timing, so each timed call finds its character already
  // cached.
  for (unsigned code : Kanji()) renderer->RenderChar(code, 0xFFFFFF, 0x202020, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->RenderChar(Kanji()[i], 0xFFFFFF, 0x202020, 0));
    // The index cycles through all codes instead of repeating one, so every timed lookup is not
    // served by the same entry.
    if (++i == Kanji().size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedCharacter);

// ---------------------------------------------------------------- layout

constexpr int kPageChars = 2000;  // base characters; every tenth pair has ruby
// Each group is eight plain kanji plus two ruby-base kanji, so 200 groups give exactly 2,000 base
// characters.
constexpr int kGroups = kPageChars / 10;

// Hands out plain renderer layers and software surfaces.
class CPlainLayerMaker final : public IGraphicsRenderer {
 public:
  bool Initialize(CWindow*) override { return false; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void Clear() override {}
  int GetWidth() const override { return 1920; }
  int GetHeight() const override { return 1080; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return nullptr; }
  void SetRenderTarget(std::shared_ptr<ISurface>) override {}
  void Capture(ISurface&) override {}
  int GetPendingClear() const override { return 0; }
  void SetPendingClear(int) override {}
  std::shared_ptr<ILayer> CreateLayer() override { return std::make_shared<CLayer>(this); }
  std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
};

std::string SjisChar(unsigned code) {
  // The high byte comes first: 0x889F becomes the bytes 0x88, 0x9F.
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Each group: eight kanji as one text, then two kanji with three kana of ruby.
struct PageText {
  std::vector<std::string> plain, rubyBase, ruby;
};
const PageText& Page() {
  static const PageText page = [] {
    PageText out;
    std::size_t next = 0;
    auto kanji = [&](int n) {
      std::string s;
      // next keeps counting across groups, so each group picks up where the last stopped. The
      // modulo wraps to the start if the page needs more codes than Kanji() holds.
      for (int i = 0; i < n; ++i) s += SjisChar(Kanji()[next++ % Kanji().size()]);
      return s;
    };
    for (int g = 0; g < kGroups; ++g) {
      out.plain.push_back(kanji(8));
      out.rubyBase.push_back(kanji(2));
      std::string kana;
      // Each group takes three consecutive codes from a window of 80: group 0 gets 0x82A0 to
      // 0x82A2, and for group 27 the indices 81 to 83 wrap to 0x82A1 to 0x82A3.
      for (unsigned i = 0; i < 3; ++i) kana += SjisChar(0x82A0 + (g * 3 + i) % 80);
      out.ruby.push_back(kana);
    }
    return out;
  }();
  return page;
}

struct LayoutRig {
  std::shared_ptr<CFontRenderer> fonts;
  std::shared_ptr<CPlainLayerMaker> layers = std::make_shared<CPlainLayerMaker>();
  CTweenRegistry tweens;
  CTextProperty property{kCharsetShiftJis};
};

std::unique_ptr<LayoutRig> MakeLayoutRig() {
  auto rig = std::make_unique<LayoutRig>();
  std::unique_ptr<CFontRenderer> renderer = MakeRenderer(0, 0);
  if (!renderer) return nullptr;
  // The ruby uses the same face as the body text, at size 10 against the body's 24.
  rig->property.face = rig->property.rubyFace = renderer->GetFaceName();
  rig->property.size = kSize;
  rig->property.rubySize = 10;
  rig->property.width = 1920;
  rig->property.height = 1080;
  rig->fonts = std::move(renderer);
  return rig;
}

// Writes the page; false when it did not fit.
bool WritePage(CTextLayer& layer) {
  const PageText& page = Page();
  for (int g = 0; g < kGroups; ++g) {
    // A negative result from either call means the text was refused, and writing stops at the
    // first refusal.
    if (layer.AppendText(page.plain[g]) < 0) return false;
    if (layer.AddBlock(page.rubyBase[g], page.ruby[g]) < 0) return false;
  }
  return true;
}

void PerCharacter(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kPageChars);
  // The iteration-invariant rate, times iterations over elapsed time and then inverted, gives
  // seconds per character: 200 iterations in 1 s are 400,000 characters per second, shown as 2.5
  // us.
  state.counters["per_char"] = benchmark::Counter(
      kPageChars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Cutting, making the characters (glyph cells from the warm cache), placing
// and laying out; mode 1 also starts a typing animation over the page.
void BM_LayoutPageWithRuby(benchmark::State& state) {
  auto rig = MakeLayoutRig();
  if (!rig) {
    state.SkipWithError("IPA Gothic is not installed");
    return;
  }
  const CTextLayer::TweenList typing = [] {
    CTextLayer::CTweenInfo info;
    info.property = kTextTweenAlpha;
    info.diff = -1;
    info.delay = 30;
    info.time = 200;
    return CTextLayer::TweenList{info};
  }();
  {
    // An untimed first page fills the glyph cache and checks that the page fits; the inner scope
    // destroys this layer before timing starts.
    CTextLayer warm(rig->fonts, rig->layers, &rig->tweens, kCharsetShiftJis);
    warm.SetProperty(rig->property);
    if (!WritePage(warm)) {
      state.SkipWithError("the page does not fit");
      return;
    }
  }
  for (auto _ : state) {
    CTextLayer layer(rig->fonts, rig->layers, &rig->tweens, kCharsetShiftJis);
    layer.SetProperty(rig->property);
    // The result goes unchecked here because the warm-up already showed that this page fits.
    WritePage(layer);
    // Mode 1 calls AnimateNewText in place of LayoutLines, so it times that path instead of adding
    // it to the plain layout.
    if (state.range(0) == 1) {
      layer.AnimateNewText(typing, true);
    } else {
      layer.LayoutLines();
    }
    benchmark::DoNotOptimize(layer.GetTextHeight());
    state.PauseTiming();
    // The shared registry is emptied outside timing, so entries from one iteration do not pile up
    // into the next. The layer itself is destroyed after ResumeTiming, inside the timed region.
    rig->tweens.DropAll();
    state.ResumeTiming();
  }
  PerCharacter(state);
}
BENCHMARK(BM_LayoutPageWithRuby)->ArgName("animate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One frame's update and draw walk over the laid-out page (nothing moves).
void BM_WalkPageWithRuby(benchmark::State& state) {
  auto rig = MakeLayoutRig();
  if (!rig) {
    state.SkipWithError("IPA Gothic is not installed");
    return;
  }
  // The page is written once before the loop, so iterations time only the update and draw over an
  // existing layout.
  CTextLayer layer(rig->fonts, rig->layers, &rig->tweens, kCharsetShiftJis);
  layer.SetProperty(rig->property);
  if (!WritePage(layer)) {
    state.SkipWithError("the page does not fit");
    return;
  }
  for (auto _ : state) {
    layer.Update(CMatrix2D{}, 1.0f);
    layer.Render(CMatrix2D{}, 1.0f);
    layer.ClearHandled();
  }
  PerCharacter(state);
}
BENCHMARK(BM_WalkPageWithRuby)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();

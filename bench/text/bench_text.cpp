// Glyph costs at 24 px: rendering and caching 3,000 distinct Japanese
// characters (kanji from Shift_JIS 0x889F on) with a font file through
// FreeType and with an installed face, and serving one character that is
// already cached. Uses the IPA Gothic font that scripts/setup.sh installs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/image_loader.h"
#include "host/file.h"
#include "platform/charset.h"
#include "text/font_renderer.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/system_font.h"

namespace velmora {
namespace {

constexpr int kCharacters = 3000;
constexpr int kSize = 24;
const char kMsGothicSjis[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック

// The first 3,000 Shift_JIS characters from the kanji block on.
const std::vector<unsigned>& Kanji() {
  static const std::vector<unsigned> codes = [] {
    std::vector<unsigned> out;
    for (unsigned lead = 0x88; out.size() < kCharacters && lead <= 0xEA; ++lead) {
      if (lead == 0xA0) lead = 0xE0;
      for (unsigned trail = 0x40; out.size() < kCharacters && trail <= 0xFC; ++trail) {
        unsigned code = lead << 8 | trail;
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
  std::string face = kind == 0 ? IpaGothicFile() : std::string(kMsGothicSjis);
  if (face.empty() || renderer->SetFont(face, kSize, false, false, false, false)) return nullptr;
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
    ClearGlyphCache();
    state.ResumeTiming();
    cells = 0;
    for (unsigned code : Kanji()) {
      cells += renderer->RenderChar(code, 0xFFFFFF, 0x202020, 0x000000).IsEmpty() ? 0 : 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
  state.counters["cells"] = cells;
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
  for (unsigned code : Kanji()) renderer->RenderChar(code, 0xFFFFFF, 0x202020, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(renderer->RenderChar(Kanji()[i], 0xFFFFFF, 0x202020, 0));
    if (++i == Kanji().size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedCharacter);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();

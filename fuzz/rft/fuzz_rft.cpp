// Feeds bytes to the .rft reader as a pre-rendered font file in both
// encodings: opening (magic, index, the rft3 FONT text), glyph entries read
// through their window and decoded, and composition into cells with every
// decoration. Every cell must lie inside its surface.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/memory_files.h"
#include "display/image_loader.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"
#include "text/rendered_font_file.h"

namespace {

using velmora::CFontRenderer;

constexpr unsigned kCodes[] = {0x00,   0x20,   0x21,   'A',    0x7E,   0xA1,   0x8140,
                               0x82A0, 0x9FFC, 0xF9FC, 0x3000, 0x3042, 0xE000, 0xFFFF};

void CheckCell(const CFontRenderer::CClippedSurface& cell) {
  if (cell.IsEmpty()) return;
  if (cell.rect.left < 0 || cell.rect.top < 0 ||
      cell.rect.right >= static_cast<float>(cell.surface->GetWidth()) ||
      cell.rect.bottom >= static_cast<float>(cell.surface->GetHeight())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto files = std::make_shared<velmora::fuzz::CMemoryFiles>(
      velmora::fuzz::CMemoryFiles::Files{{"fuzz_16.rft", bytes}});
  std::shared_ptr<velmora::CImageLoaders> loaders = velmora::CImageLoaders::MakeStandard(files);
  for (int mode : {0, 2}) {
    velmora::ForgetRft3Tables();
    // Atlas pages stay from run to run: making a page costs more than a run.
    velmora::GlyphCache().clear();
    auto font = std::make_shared<velmora::CRenderedFont>(
        loaders, std::make_shared<velmora::CRenderedFontFile>(files, mode), mode);
    CFontRenderer renderer(
        {font}, [] { return std::make_shared<velmora::CSurface>(); }, mode);
    if (renderer.SetFont("fuzz", 16, false, false, true, true)) continue;
    for (std::uint8_t style : {0x0C, 0x1C, 0x2C, 0x3C}) {
      renderer.SetStyle(style);
      for (unsigned code : kCodes)
        CheckCell(renderer.RenderChar(code, 0xFFFFFF, 0x000080, 0x404040));
    }
  }

  // The entry window on its own: reads never leave it.
  velmora::CRenderedFontFile file(files, 2);
  if (!file.OpenGlyphEntry("fuzz_16", 'A')) {
    std::int64_t length = file.GetSize();
    std::string all;
    char buffer[64];
    std::size_t got;
    while ((got = file.ReadBytes(buffer, sizeof buffer)) > 0) all.append(buffer, got);
    if (static_cast<std::int64_t>(all.size()) != length) std::abort();
    file.SeekTo(-1, SEEK_END);
    if (file.SeekTo(2, SEEK_CUR) != 0 || file.TellPosition() != length - 1) std::abort();
  }
  velmora::GlyphCache().clear();
  return 0;
}

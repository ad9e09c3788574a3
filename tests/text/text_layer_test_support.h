// Text layer tests: fixed-advance fonts so that every position is exact
// (face "fx": every glyph a solid 16 x 16 cell at size 16, 8 x 8 at size 8),
// a recording renderer for the characters' layers, and a tween registry on a
// manual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_test_support.h"
#include "display/tween.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "text/text_layer.h"
#include "text_test_support.h"

namespace velmora::test {

// Every character the "fx" fonts have besides ASCII 0x21-0x7E. "ゑ" is
// missing on purpose: it gives an empty cell.
inline constexpr std::string_view kFixedFontChars =
    "、。「」『』あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
    "やゆよらりるれろわをんじ漢字東京";

class TextLayerFixture : public TextFixture {
 protected:
  TextLayerFixture() {
    WriteFixedFont(16);
    WriteFixedFont(8);
    fonts_ = std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{NewRenderedFont()},
                                             SoftwareSurfaces(), kCharsetUtf8);
    SetEngineClock(&clock_);
  }
  ~TextLayerFixture() override { SetEngineClock(nullptr); }

  void WriteFixedFont(int size) {
    RftContents contents{"rft3", 3, {{0, "[FONT]\nCHARSET=UTF-8\n"}}};
    const std::string cell =
        GrayPng(size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 255));
    for (unsigned c = 0x21; c <= 0x7E; ++c) contents.entries[RftEntryIndex(3, c)] = cell;
    for (std::size_t pos = 0; pos < kFixedFontChars.size();
         pos = NextChar(kCharsetUtf8, kFixedFontChars, pos)) {
      contents.entries[RftEntryIndex(3, FirstUtf16Unit(kFixedFontChars.substr(pos)))] = cell;
    }
    dir_.Write("fx_" + std::to_string(size) + ".rft", BuildRft(contents));
  }

  // The test property: faces "fx" at 16 with ruby at 8, a row of 24.
  static CTextProperty FixedProperty(float width, float height) {
    CTextProperty p;
    p.face = p.rubyFace = "fx";
    p.size = 16;
    p.rubySize = 8;
    p.width = width;
    p.height = height;
    return p;
  }

  template <typename Layer = CTextLayer>
  std::shared_ptr<Layer> NewLayer(float width = 640, float height = 480) {
    auto layer = std::make_shared<Layer>(fonts_, layers_, &tweens_, kCharsetUtf8);
    layer->SetProperty(FixedProperty(width, height));
    return layer;
  }
  template <typename Layer = CTextLayer>
  std::shared_ptr<Layer> NewLayer(const CTextProperty& property) {
    auto layer = std::make_shared<Layer>(fonts_, layers_, &tweens_, kCharsetUtf8);
    layer->SetProperty(property);
    return layer;
  }

  // Steps the registry at `ms` after the clock's start.
  void StepAt(std::uint32_t ms) {
    clock_.Set(kStart + ms);
    tweens_.StepTweens();
  }

  static constexpr std::uint32_t kStart = 1000;
  CManualClock clock_{kStart};
  CTweenRegistry tweens_;
  std::shared_ptr<CFontRenderer> fonts_;
  std::shared_ptr<CFakeRenderer> layers_ = std::make_shared<CFakeRenderer>();
};

using Block = CTextLayer::COneBlock;
using Char = CTextLayer::COneChar;

// Line i's blocks as their widths.
inline std::vector<float> BlockWidths(const CTextLayer& layer, std::size_t line) {
  std::vector<float> out;
  for (const auto& b : layer.GetLines().at(line)->GetBlocks()) out.push_back(b->GetWidth());
  return out;
}

// Line i's blocks as their x positions (after the line is finished).
inline std::vector<float> BlockXs(const CTextLayer& layer, std::size_t line) {
  std::vector<float> out;
  for (const auto& b : layer.GetLines().at(line)->GetBlocks()) out.push_back(b->GetX());
  return out;
}

// Every base character of the current page in text order.
inline std::vector<std::shared_ptr<Char>> BaseChars(const CTextLayer::Lines& lines) {
  std::vector<std::shared_ptr<Char>> out;
  for (const auto& line : lines) {
    for (const auto& b : line->GetBlocks())
      out.insert(out.end(), b->Base().begin(), b->Base().end());
  }
  return out;
}

// Where a character's cell begins on the stage after an update walk.
inline const CMatrix2D& CellMatrix(const Char& c) {
  return dynamic_cast<const CDisplayObject&>(*c.GetLayer()).GetWorldMatrix();
}
inline TPoint<float> CellOrigin(const Char& c) {
  return CellMatrix(c).Apply(0, 0);
}

}  // namespace velmora::test

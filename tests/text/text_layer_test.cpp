// Text layer layout on fixed-advance fonts: cutting text into blocks,
// kinsoku, hanging and pull-back, carrying to the next line and page, the
// failure answers, ruby, alignment, indents, vertical writing, the entire
// transform and the click-wait glyph.
#include <gtest/gtest.h>

#include "text_layer_test_support.h"

namespace velmora {
namespace {

using test::BlockWidths;
using test::BlockXs;
using test::Char;

// Each layer comes from the fixture's NewLayer, which installs the "fx" faces at 16 with ruby at
// 8, so every plain cell advances 16 and every plain row is 24 high.
class TextLayerTest : public test::TextLayerFixture {};

TEST_F(TextLayerTest, CutsTextIntoBlocks) {
  struct Case {
    std::string text;
    TextCharSet wordParts;
    std::vector<float> widths;
  };
  const Case cases[] = {
      // The space is the font's blank half-width cell.
      {"Hello, world", {}, {80, 16, 8, 80}},
      {"aあb12", {}, {16, 16, 16, 16, 16}},
      {"あいうあ", {"あ", "い"}, {32, 16, 16}},
      {"abcab", {"a", "b"}, {32, 16, 32}},
      {std::string(1030, 'a'), {}, {1023 * 16, 7 * 16}},
  };
  for (const Case& c : cases) {
    auto layer = NewLayer(20000, 480);
    layer->SetWordParts(c.wordParts);
    // 99 is a sentinel: a successful AddText must leave it untouched.
    std::size_t rest = 99;
    // On success AddText answers with a character count, so the expected value is the number of
    // characters the charset splitter finds, not the byte length.
    const int chars = static_cast<int>(SplitCharacters(kCharsetUtf8, c.text).size());
    EXPECT_EQ(layer->AddText(c.text, &rest), chars) << c.text.substr(0, 20);
    EXPECT_EQ(rest, 99u) << "rest is written only on failure";
    EXPECT_EQ(BlockWidths(*layer, 0), c.widths) << c.text.substr(0, 20);
  }
}

TEST_F(TextLayerTest, KinsokuFlagsOfOneCharacterBlocks) {
  auto layer = NewLayer();
  // Each call builds a fresh one-block line item, so the flags come only from the block's text and
  // the layer's current kinsoku sets and line state.
  auto flagsOf = [&](std::string_view text) { return layer->MakeBlock(text, "")->GetKinsoku(); };
  EXPECT_EQ(flagsOf("、"), kBlockLineStartForbidden);
  EXPECT_EQ(flagsOf("!"), kBlockLineStartForbidden);
  EXPECT_EQ(flagsOf("「"), kBlockLineEndForbidden);
  EXPECT_EQ(flagsOf("("), kBlockLineEndForbidden);
  EXPECT_EQ(flagsOf("あ"), 0);
  EXPECT_EQ(flagsOf("、、"), 0) << "only a one-character block";
  // A block made right after a line break is exempt from the start-forbidden flag; the next one
  // made is flagged again.
  layer->NewLine(false);
  EXPECT_EQ(flagsOf("、"), 0) << "the first block after a line break";
  EXPECT_EQ(flagsOf("、"), kBlockLineStartForbidden) << "only the first";

  // The first set replaces the start-forbidden defaults, so 、 loses its flag; the empty second set
  // leaves the end-forbidden defaults in force, so 「 keeps its flag.
  layer->SetKinsoku({"あ"}, {});
  EXPECT_EQ(flagsOf("あ"), kBlockLineStartForbidden);
  EXPECT_EQ(flagsOf("、"), 0);
  EXPECT_EQ(flagsOf("「"), kBlockLineEndForbidden) << "an empty set installs the default";
  // ResetKinsoku puts back both default sets, whose sizes are 26 start-forbidden and 10
  // end-forbidden entries.
  layer->ResetKinsoku();
  EXPECT_EQ(flagsOf("あ"), 0);
  EXPECT_EQ(layer->GetLineStartForbidden().size(), 26u);
  EXPECT_EQ(layer->GetLineEndForbidden().size(), 10u);
}

TEST_F(TextLayerTest, DefaultSetsFollowTheCharsetMode) {
  auto layer = NewLayer();
  layer->SetKinsoku({"x"}, {"y"});
  // The mode is passed on to the font renderer and to each of its fonts, as the next two checks
  // show.
  layer->SetCharsetMode(kCharsetShiftJis);
  EXPECT_EQ(layer->GetFontRenderer()->GetCharsetMode(), kCharsetShiftJis);
  EXPECT_EQ(layer->GetFontRenderer()->GetFonts()[0]->GetCharsetMode(), kCharsetShiftJis);
  EXPECT_TRUE(layer->GetLineStartForbidden().count("\x81\x41")) << "、 in Shift_JIS";
  EXPECT_TRUE(layer->GetLineEndForbidden().count("\x81\x75")) << "「 in Shift_JIS";
  EXPECT_FALSE(layer->GetLineStartForbidden().count("x"));
  // The default face of a property depends on the charset it is built for.
  EXPECT_EQ(CTextProperty(kCharsetShiftJis).face,
            "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(CTextProperty(kCharsetUtf8).rubyFace, "ＭＳ ゴシック");
}

TEST_F(TextLayerTest, LineStartForbiddenHangsOrPullsBack) {
  struct Case {
    const char* text;
    bool hung;
    std::vector<float> line0, line1;
  };
  const Case cases[] = {
      // 、 hangs past the width of 64.
      {"あいうえ、お", true, {16, 16, 16, 16, 16}, {16}},
      // Without hanging え comes down with it.
      {"あいうえ、お", false, {16, 16, 16}, {16, 16, 16}},
      // A second 、 cannot hang on a line that already sticks out: both
      // come down, and え with them.
      {"あいうえ、、お", true, {16, 16, 16}, {16, 16, 16, 16}},
      // After an explicit break nothing moves.
      {"あいうえ\n、お", true, {16, 16, 16, 16}, {16, 16}},
  };
  for (const Case& c : cases) {
    // Width 64 holds exactly four 16-wide cells; the fifth character decides between hanging and
    // pulling back.
    CTextProperty p = FixedProperty(64, 480);
    p.hung = c.hung;
    auto layer = NewLayer(p);
    EXPECT_GT(layer->AddText(c.text, nullptr), 0) << c.text;
    // Each case must give exactly two lines before either line is indexed.
    ASSERT_EQ(layer->GetLines().size(), 2u) << c.text;
    EXPECT_EQ(BlockWidths(*layer, 0), c.line0) << c.text << " hung " << c.hung;
    EXPECT_EQ(BlockWidths(*layer, 1), c.line1) << c.text << " hung " << c.hung;
  }
}

TEST_F(TextLayerTest, LineEndForbiddenGoesToTheNextLineWithWhatFollows) {
  auto layer = NewLayer(64, 480);
  layer->AddText("あいう「えお", nullptr);
  EXPECT_EQ(BlockWidths(*layer, 0), (std::vector<float>{16, 16, 16}));
  ASSERT_EQ(layer->GetLines().size(), 2u);
  EXPECT_EQ(layer->GetLines()[1]->GetBlocks()[0]->GetKinsoku(), kBlockLineEndForbidden);
  EXPECT_EQ(layer->GetLines()[1]->GetBlocks().size(), 3u);

  auto two = NewLayer(64, 480);
  two->AddText("あい「『えお", nullptr);
  EXPECT_EQ(BlockWidths(*two, 0), (std::vector<float>{16, 16}));
  EXPECT_EQ(two->GetLines()[1]->GetBlocks().size(), 4u);
}

TEST_F(TextLayerTest, BracketAtTheEndOfAFullPageGoesToTheNextPage) {
  // Two lines of four characters: 「 ends the second line, け overflows.
  auto layer = NewLayer(64, 48);
  // Height 48 holds two rows of 24, so あいうえ and かきく「 fill the page and け overflows.
  const std::string text = "あいうえかきく「けこ";
  std::size_t rest = 0;
  // Because 「 came from this same call, it is handed back through rest rather than carried: rest
  // is 21, the byte offset of 「 after seven three-byte characters.
  EXPECT_EQ(layer->AddText(text, &rest), kTextOverflow);
  EXPECT_EQ(text.substr(rest), "「けこ") << "the bracket is part of the rest";
  EXPECT_EQ(BlockWidths(*layer, 1), (std::vector<float>{16, 16, 16}));
  EXPECT_EQ(layer->GetCharCount(), 7);
  EXPECT_TRUE(layer->GetCarriedBlocks().empty());

  layer->ClearPageNow();
  // Feeding the rest to a cleared page rebuilds 「けこ on one line, with 「 flagged again.
  EXPECT_GT(layer->AddText(text.substr(rest), nullptr), 0);
  ASSERT_EQ(layer->GetLines().size(), 1u);
  EXPECT_EQ(BlockWidths(*layer, 0), (std::vector<float>{16, 16, 16}));
  EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetKinsoku(), kBlockLineEndForbidden);
}

TEST_F(TextLayerTest, BracketFromAnEarlierTextIsCarriedToTheNextPage) {
  auto layer = NewLayer(64, 48);
  // Here 「 is placed by an earlier call, which succeeds with 8 characters.
  EXPECT_EQ(layer->AddText("あいうえかきく「", nullptr), 8);
  std::size_t rest = 99;
  // The overflow cannot hand 「 back inside this string, so rest is 0 and 「 becomes a carried
  // block, leaving 7 characters on the page.
  EXPECT_EQ(layer->AddText("けこ", &rest), kTextOverflow);
  EXPECT_EQ(rest, 0u);
  ASSERT_EQ(layer->GetCarriedBlocks().size(), 1u);
  EXPECT_EQ(layer->GetCharCount(), 7);

  // Clearing the page places carried blocks at the start of the new page, so the count starts at
  // 1.
  layer->ClearPageNow();
  EXPECT_TRUE(layer->GetCarriedBlocks().empty());
  EXPECT_EQ(layer->GetCharCount(), 1);
  // The answer 3 counts the carried 「 as well as けこ: it is the page's character count after the
  // call, not the length of this text.
  EXPECT_EQ(layer->AddText("けこ", nullptr), 3);
  const auto& blocks = layer->GetLines()[0]->GetBlocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]->GetKinsoku(), kBlockLineEndForbidden);
  // Character indexes restart on the new page: 「 is 0, け 1, こ 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(blocks[static_cast<std::size_t>(i)]->GetFirstIndex(), i);
}

TEST_F(TextLayerTest, PulledBackBlockThatNoLongerFitsGoesToTheNextPage) {
  // Plain rows are 24 high; outlined ones 28, with cells 18 wide.
  CTextProperty plain = FixedProperty(66, 76);
  // Hanging is off so that 、 must pull the previous block down rather than stick out.
  plain.hung = false;
  CTextProperty outlined = plain;
  outlined.style = kTextStyleOutline;
  auto layer = NewLayer(plain);
  auto add = [&](const CTextProperty& p, const char* text) {
    layer->SetProperty(p);
    return layer->AddText(text, nullptr);
  };
  add(plain, "あいうえ");
  add(outlined, "か");
  add(plain, "き");
  add(outlined, "け");
  layer->SetProperty(plain);
  // 、 fits the third row (52 + 24), but け pulled down to it would not (52 + 28).
  std::size_t rest = 99;
  EXPECT_EQ(layer->AddText("、", &rest), kTextOverflow);
  EXPECT_EQ(rest, 0u);
  EXPECT_EQ(BlockWidths(*layer, 1), (std::vector<float>{18, 16})) << "け left the second line";
  ASSERT_EQ(layer->GetCarriedBlocks().size(), 1u);
  EXPECT_EQ(layer->GetCharCount(), 6);

  layer->ClearPageNow();
  layer->AddText("、", nullptr);
  // On the new page the carried け (18 wide, outlined) comes first, then 、.
  EXPECT_EQ(BlockWidths(*layer, 0), (std::vector<float>{18, 16}));  // け, then 、
}

TEST_F(TextLayerTest, FailureAnswers) {
  struct Case {
    float width, height;
    std::string text;
    int result;
    std::size_t rest;
  };
  // Too large means one unbreakable block is wider than the layer; overflow means the row does not
  // fit the height. In both, rest is the byte offset of the first unwritten character.
  const Case cases[] = {
      {64, 480, "abcde", kTextTooLarge, 0},       // one word wider than the layer
      {64, 480, "あabcde", kTextTooLarge, 3},     // ... after some text
      {64, 20, "あ", kTextOverflow, 0},           // a row taller than the layer
      {64, 24, "あいうえお", kTextOverflow, 12},  // the page is full
      {64, 48, "あ\nい\nう", kTextOverflow, 8},
  };
  for (const Case& c : cases) {
    auto layer = NewLayer(c.width, c.height);
    std::size_t rest = 99;
    EXPECT_EQ(layer->AddText(c.text, &rest), c.result) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
    // The count covers what stands on the page.
    std::string written = c.text.substr(0, c.rest);
    // Line breaks are not characters on the page, so they are dropped before counting.
    std::erase(written, '\n');
    EXPECT_EQ(layer->GetCharCount(),
              static_cast<int>(SplitCharacters(kCharsetUtf8, written).size()))
        << c.text;
  }
  auto layer = NewLayer(64, 480);
  // Nine ruby characters at 8 each make a 72-wide block, wider than 64, so the block is refused
  // and nothing is counted.
  EXPECT_EQ(layer->AddBlock("字", "かんじかんじかんじ"), kTextTooLarge);
  EXPECT_EQ(layer->GetCharCount(), 0);
  EXPECT_EQ(layer->AddBlock("字", "かんじ"), 4);
}

TEST_F(TextLayerTest, BlockTallerThanThePageOverflowsEveryFreshPage) {
  // Too tall is not too wide: the interpreter keeps giving it new pages.
  auto layer = NewLayer(640, 20);
  for (int page = 0; page < 2; ++page) {
    std::size_t rest = 99;
    EXPECT_EQ(layer->AddText("あい", &rest), kTextOverflow);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(layer->GetCharCount(), 0);
    layer->ClearPageNow();
  }
  // A fresh page that begins with an indent is empty all the same.
  auto indented = NewLayer(640, 24);
  // Range 0 lets the pair indent wherever 「 stands, so the page cleared next starts with an indent
  // block.
  indented->SetIndent({{"「", "」"}}, 0, false);
  EXPECT_GT(indented->AddText("「", nullptr), 0);
  indented->ClearPageNow();
  ASSERT_TRUE(indented->CurrentLine()->GetBlocks().at(0)->IsIndent());
  CTextProperty outlined = indented->GetProperty();
  outlined.style = kTextStyleOutline;  // a row of 28
  indented->SetProperty(outlined);
  // The indent alone does not make the page non-empty: a 28-high row on a 24-high page still
  // overflows, for text and for ruby blocks alike.
  EXPECT_EQ(indented->AddText("東", nullptr), kTextOverflow);
  EXPECT_EQ(indented->AddBlock("東", "とう"), kTextOverflow);
}

TEST_F(TextLayerTest, RubySpreadsTheNarrowerRun) {
  struct Case {
    const char* base;
    const char* ruby;
    float kerning, rubyKerning;
    float width;
    std::vector<float> baseX, rubyX;
  };
  // The 8-pixel surplus of the 40-wide ruby over the 32-wide base is shared by three gaps, one at
  // each end and one between the two characters.
  const float third = 8.0f / 3;
  // Base wider case: 16 spare pixels over three gaps give 16/3; the second ruby cell sits at 8 + 2
  // × 16/3. Kerning case: base advances 18, ruby 9; inner widths 34 and 44 differ by 10, split
  // into thirds.
  const Case cases[] = {
      // Ruby wider: the base spreads with equal gaps at both ends.
      {"字", "かんじ", 0, 0, 24, {4}, {0, 8, 16}},
      {"漢字", "かんじかな", 0, 0, 40, {third, 16 + 2 * third}, {0, 8, 16, 24, 32}},
      // Base wider: the ruby spreads.
      {"漢字", "かん", 0, 0, 32, {0, 16}, {16.0f / 3, 8 + 32.0f / 3}},
      // Equal: both from the start.
      {"字", "かな", 0, 0, 16, {0}, {0, 8}},
      // The inner widths leave the last kerning out.
      {"漢字", "かんじかな", 2, 1, 45, {10.0f / 3, 18 + 20.0f / 3}, {0, 9, 18, 27, 36}},
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(640, 480);
    p.kerning = c.kerning;
    p.rubyKerning = c.rubyKerning;
    auto layer = NewLayer(p);
    auto block = layer->MakeBlock(c.base, c.ruby);
    EXPECT_FLOAT_EQ(block->GetWidth(), c.width) << c.base << "/" << c.ruby;
    ASSERT_EQ(block->Base().size(), c.baseX.size());
    ASSERT_EQ(block->Ruby().size(), c.rubyX.size());
    for (std::size_t i = 0; i < c.baseX.size(); ++i) {
      EXPECT_NEAR(block->Base()[i]->GetX(), c.baseX[i], 1e-4) << c.base << " base " << i;
    }
    for (std::size_t i = 0; i < c.rubyX.size(); ++i) {
      EXPECT_NEAR(block->Ruby()[i]->GetX(), c.rubyX[i], 1e-4) << c.base << " ruby " << i;
    }
  }
}

TEST_F(TextLayerTest, RowHeightsWithSpacingAndStyles) {
  struct Case {
    std::uint32_t style;
    float baseY, height;
  };
  // Ruby 8, space top 2, middle 3, bottom 1, size 16.
  const Case cases[] = {
      {0, 13, 30},
      {kTextStyleShadow, 14, 32},
      {kTextStyleOutline, 15, 34},
      {kTextStyleShadow | kTextStyleOutline, 16, 36},
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(640, 480);
    p.spaceTop = 2;
    p.spaceMiddle = 3;
    p.spaceBottom = 1;
    p.style = c.style;
    auto layer = NewLayer(p);
    auto block = layer->MakeBlock("字", "じ");
    EXPECT_EQ(block->GetHeight(), c.height) << c.style;
    EXPECT_EQ(block->Base()[0]->GetY(), c.baseY) << c.style;
    EXPECT_EQ(block->Ruby()[0]->GetY(), 2) << c.style;
    // An empty line is as high as a row.
    layer->NewLine(false);
    EXPECT_EQ(layer->GetLines()[0]->GetHeight(), c.height) << c.style;
  }
}

TEST_F(TextLayerTest, Alignment) {
  struct Case {
    std::int32_t align;
    const char* text;
    std::vector<float> xs;
  };
  // Width 100 leaves 52 beside three 16-wide blocks: centre starts at 26, right at 52, and
  // equalize puts 26 between blocks, giving 0, 42, 84.
  const Case cases[] = {
      {kAlignLeft, "あいう", {0, 16, 32}},   {kAlignCenter, "あいう", {26, 42, 58}},
      {kAlignRight, "あいう", {52, 68, 84}}, {kAlignEqualize, "あいう", {0, 42, 84}},
      {kAlignEqualize, "あ", {0}},  // one block: as left
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(100, 480);
    p.align = c.align;
    auto layer = NewLayer(p);
    layer->AddText(c.text, nullptr);
    // Block x positions are only final after LayoutLines applies alignment.
    layer->LayoutLines();
    EXPECT_EQ(BlockXs(*layer, 0), c.xs) << "align " << c.align << " " << c.text;
  }
}

TEST_F(TextLayerTest, BlocksStandOnTheBottomOfTheirLine) {
  auto layer = NewLayer();
  CTextProperty p = layer->GetProperty();
  layer->AddText("あ", nullptr);
  // From here on blocks are outlined, 28 high against the plain 24.
  p.style = kTextStyleOutline;  // a row of 28
  layer->SetProperty(p);
  layer->AddText("い", nullptr);
  layer->LayoutLines();
  const auto& line = *layer->GetLines()[0];
  EXPECT_EQ(line.GetHeight(), 28);
  // The line takes its tallest block's height, and the 24-high あ is pushed down by 28 − 24 = 4 so
  // both blocks share the bottom edge.
  EXPECT_EQ(line.GetBlocks()[0]->GetYOffset(), 4);
  EXPECT_EQ(line.GetBlocks()[1]->GetYOffset(), 0);
}

TEST_F(TextLayerTest, IndentPairsIndentTheFollowingLines) {
  struct Case {
    std::int32_t range;
    std::vector<float> line1, line2;
  };
  const Case cases[] = {
      // 「 at 16 indents by 32 until 」 closes the pair.
      {0, {0, 32, 48, 64, 80}, {0, 16, 32}},
      // 「 is the second character of its line: outside a range of 1.
      {1, {0, 16, 32, 48, 64, 80}, {0}},
  };
  for (const Case& c : cases) {
    auto layer = NewLayer(96, 480);
    layer->SetIndent({{"「", "」"}}, c.range, false);
    EXPECT_GT(layer->AddText("あ「いうえおかき」くけこさ", nullptr), 0);
    layer->LayoutLines();
    ASSERT_EQ(layer->GetLines().size(), 3u) << c.range;
    EXPECT_EQ(BlockXs(*layer, 1), c.line1) << c.range;
    EXPECT_EQ(BlockXs(*layer, 2), c.line2) << c.range;
    // Once 」 closes the pair, or when the pair never opened, no indent width remains.
    EXPECT_TRUE(layer->GetIndentWidths().empty());
  }
}

TEST_F(TextLayerTest, IndentNestingAndExplicitBreaks) {
  for (bool nest : {false, true}) {
    auto layer = NewLayer();
    layer->SetIndent({{"「", "」"}}, 0, nest);
    // 「 at 0 gives 16 and 「 at 32 gives 48; without nesting the second 「 is ignored.
    layer->AddText("「あ「い", nullptr);
    EXPECT_EQ(layer->GetIndentWidths().size(), nest ? 2u : 1u);
    layer->NewLine(false);
    const auto& first = layer->CurrentLine()->GetBlocks();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0]->IsIndent());
    EXPECT_EQ(first[0]->GetWidth(), nest ? 48 : 16);
    layer->NewLine(true);
    EXPECT_EQ(layer->GetLines().size(), 2u) << "an indent alone is a blank line";
    // Clearing the page keeps an open indent, which starts the next page as its only block.
    layer->ClearPageNow();
    ASSERT_EQ(layer->CurrentLine()->GetBlocks().size(), 1u) << "a new page keeps the indent";
    EXPECT_TRUE(layer->CurrentLine()->GetBlocks()[0]->IsIndent());
  }
}

TEST_F(TextLayerTest, ForbiddenBlockAfterAnIndentDoesNotLoop) {
  // The second line holds the indent and 『; without a text block before
  // 『 carrying it would rebuild the same line forever.
  auto layer = NewLayer(72, 480);
  layer->SetIndent({{"「", "」"}}, 0, false);
  // The indent blocks are not counted, so six characters give 6.
  EXPECT_EQ(layer->AddText("あい「う『お", nullptr), 6);
  layer->LayoutLines();
  ASSERT_EQ(layer->GetLines().size(), 3u);
  EXPECT_EQ(BlockXs(*layer, 1), (std::vector<float>{0, 48}));
  EXPECT_EQ(layer->GetLines()[1]->GetBlocks()[1]->GetKinsoku(), kBlockLineEndForbidden);
  EXPECT_EQ(BlockXs(*layer, 2), (std::vector<float>{0, 48}));
}

TEST_F(TextLayerTest, CharacterPositionsHorizontalAndVertical) {
  struct Case {
    bool vertical;
    std::vector<TPoint<float>> origins;
  };
  // Rows of 24 with the base 8 below the row's top. Vertical lines turn
  // about the text's top-left corner, so columns run down and leftwards.
  const Case cases[] = {
      {false, {{200, 18}, {216, 18}, {200, 42}}},
      {true, {{192, 10}, {192, 26}, {168, 10}}},
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(640, 480);
    p.left = 200;
    p.top = 10;
    p.vertical = c.vertical;
    auto layer = NewLayer(p);
    layer->AddText("あい\nう", nullptr);
    // The update walk fills the world matrices that CellOrigin reads.
    layer->Update(CMatrix2D{}, 1.0f);
    auto chars = test::BaseChars(layer->GetLines());
    ASSERT_EQ(chars.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(test::CellOrigin(*chars[i]), c.origins[i]) << "vertical " << c.vertical << " " << i;
    }
    const CMatrix2D& m = test::CellMatrix(*chars[0]);
    // A vertical cell turns by 90 degrees, which shows in the matrix as b = −1 and c = 1.
    EXPECT_FLOAT_EQ(m.b, c.vertical ? -1.0f : 0.0f);
    EXPECT_FLOAT_EQ(m.c, c.vertical ? 1.0f : 0.0f);
    EXPECT_EQ(layer->GetLines()[1]->GetRotate(), c.vertical ? 90.0f : 0.0f);
  }
}

TEST_F(TextLayerTest, EntireTransformTurnsTheTextAboutItsAnchor) {
  struct Case {
    bool anchorCenter;
    TPoint<float> first, second;
  };
  // The anchor uses the text's own size, 32 × 24 with centre (16, 12), not the layer's width of
  // 100: あ's origin (0, 8) turned 180 degrees about it lands at (32, 16).
  const Case cases[] = {
      // About the centre of "あい" (32 x 24): the two characters swap sides.
      {true, {32, 16}, {16, 16}},
      // About the text's corner (entire anchor 0, 0).
      {false, {0, -8}, {-16, -8}},
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(100, 480);
    p.entireRotate = 180;
    p.anchorCenter = c.anchorCenter;
    auto layer = NewLayer(p);
    layer->AddText("あい", nullptr);
    layer->Update(CMatrix2D{}, 1.0f);
    auto chars = test::BaseChars(layer->GetLines());
    TPoint<float> first = test::CellOrigin(*chars[0]), second = test::CellOrigin(*chars[1]);
    EXPECT_NEAR(first.x, c.first.x, 1e-4);
    EXPECT_NEAR(first.y, c.first.y, 1e-4);
    EXPECT_NEAR(second.x, c.second.x, 1e-4);
    EXPECT_NEAR(second.y, c.second.y, 1e-4);
  }
}

TEST_F(TextLayerTest, CharactersCopyTheirPropertiesAndDrawTheirCell) {
  CTextProperty p = FixedProperty(640, 480);
  p.alpha = 0.5f;
  p.xScale = 2;
  p.rotate = 30;
  p.layerMode = kLayerModeScreen;
  p.entireAlpha = 0.25f;
  auto layer = NewLayer(p);
  layer->AddText("あゑ", nullptr);
  layer->LayoutLines();
  auto chars = test::BaseChars(layer->GetLines());
  ASSERT_EQ(chars.size(), 2u);
  const Char& a = *chars[0];
  EXPECT_EQ(a.GetAlpha(), 0.5f);
  EXPECT_EQ(a.GetXScale(), 2.0f);
  EXPECT_EQ(a.GetRotate(), 30.0f);
  // The anchor is the middle of the 16 × 16 cell.
  EXPECT_EQ(a.GetAnchorX(), 8.0f);
  EXPECT_EQ(a.GetAnchorY(), 8.0f);
  ASSERT_TRUE(a.GetLayer());
  EXPECT_EQ(a.GetLayer()->GetLayerMode(), kLayerModeScreen);
  // The character's layer clips to exactly one cell width.
  EXPECT_EQ(a.GetLayer()->GetClip().width, 16);
  // The entire alpha goes to the block, not to the character, which keeps its own alpha of 0.5.
  EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetAlpha(), 0.25f);
  // A character the font lacks: no layer, no advance.
  EXPECT_FALSE(chars[1]->GetLayer());
  EXPECT_EQ(chars[1]->GetAdvance(), 0);
  // The text width is only あ's 16, because ゑ adds no advance.
  EXPECT_EQ(layer->GetTextWidth(), 16);
}

TEST_F(TextLayerTest, ClickWaitGlyphFollowsTheText) {
  auto glyph = std::make_shared<test::CRecordingObject>("glyph", nullptr, 16, 16);
  struct Case {
    const char* text;
    bool hung;
    int line;   // the line that holds it, -1: a block holds it
    int block;  // which block of the current line
    TPoint<float> at;
  };
  // Width 64: after あい the glyph follows block 1 at its right edge. When あいうえ fills the line
  // without hanging, the glyph moves to the next row, 24 down from block 0.
  const Case cases[] = {
      {"あい", true, -1, 1, {16, 0}},
      // Glyph and line do not fit the width: the start of the next row.
      {"あいうえ", false, -1, 0, {0, 24}},
      {"あいうえ", true, -1, 3, {16, 0}},
      // After a hanging 、 the current line is the next, still empty one.
      {"あいうえ、", true, 1, 0, {0, 0}},
      {"あ\n", true, 1, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    CTextProperty p = FixedProperty(64, 480);
    p.hung = c.hung;
    auto layer = NewLayer(p);
    layer->AddText(c.text, nullptr);
    // The glyph is attached to whatever ends the text at the time of the call, so it is set only
    // after AddText.
    layer->SetGlyph(glyph);
    const auto& line = layer->CurrentLine();
    if (c.line >= 0) {
      EXPECT_EQ(layer->GetLines()[static_cast<std::size_t>(c.line)]->GetGlyph(), glyph) << c.text;
    } else {
      const auto& block = line->GetBlocks()[static_cast<std::size_t>(c.block)];
      EXPECT_EQ(block->GetGlyph(), glyph) << c.text;
      EXPECT_EQ(block->GetGlyphPosition(), c.at) << c.text;
    }
    // Drawn through its holder.
    glyph->lastAlpha = -1;
    layer->Render(CMatrix2D{}, 1.0f);
    EXPECT_EQ(glyph->lastAlpha, 1.0f);
    // Clearing the glyph must remove it from every line and every block of the page.
    layer->SetGlyph(nullptr);
    for (const auto& l : layer->GetLines()) {
      EXPECT_FALSE(l->GetGlyph());
      for (const auto& b : l->GetBlocks()) EXPECT_FALSE(b->GetGlyph()) << c.text;
    }
  }
  auto layer = NewLayer(640, 480);
  layer->AddText("あい", nullptr);
  layer->SetGlyph(glyph);
  layer->Update(CMatrix2D{}, 1.0f);
  // The second block stands at 16; the glyph after it at 32.
  EXPECT_EQ(glyph->lastMatrix.Apply(0, 0), (TPoint<float>{32, 0}));
}

TEST_F(TextLayerTest, TextSizeAndOutline) {
  auto layer = NewLayer(640, 480);
  layer->AddText("あいう\nえ", nullptr);
  EXPECT_EQ(layer->GetTextWidth(), 48);
  // Two rows of 24 give a height of 48; the width is the widest line, あいう at 48.
  EXPECT_EQ(layer->GetTextHeight(), 48);
  std::vector<Polygon> outline;
  layer->CollectOutline(outline, CMatrix2D{}, false);
  ASSERT_EQ(outline.size(), 4u);
  // The second row starts at 24, and the cell stands 8 below the row's top, so え begins at y 32.
  EXPECT_EQ(outline[3][0], (TPoint<float>{0, 32}));  // え on the second row
  TRect<float> bounds{};
  layer->ExtendBounds(bounds, CMatrix2D{}, false);
  // The bounds cover the drawn cells from y 8 to y 48, not the space above the first cell.
  EXPECT_EQ(bounds, TRect<float>::FromSize(0, 8, 48, 40));
}

TEST_F(TextLayerTest, CloneKeepsTheSettingsAndStartsAnEmptyPage) {
  auto layer = NewLayer(64, 480);
  layer->SetKinsoku({"あ"}, {"い"});
  layer->SetLeft(5);
  layer->AddText("あいう", nullptr);
  // Clone(true) copies the property, the kinsoku sets and the left position, but starts an empty
  // page: no characters and a single line.
  auto clone = std::dynamic_pointer_cast<CTextLayer>(layer->Clone(true));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetProperty(), layer->GetProperty());
  EXPECT_EQ(clone->GetLineStartForbidden(), layer->GetLineStartForbidden());
  EXPECT_EQ(clone->GetLeft(), 5);
  EXPECT_EQ(clone->GetCharCount(), 0);
  EXPECT_EQ(clone->GetLines().size(), 1u);
  auto fresh = std::dynamic_pointer_cast<CTextLayer>(layer->Clone(false));
  ASSERT_TRUE(fresh);
  // Clone(false) does not take the source property: the width is 640, not the source's 64.
  EXPECT_EQ(fresh->GetProperty().width, 640);
}

TEST_F(TextLayerTest, ChangesBelowShowInTheLayersDirtyFlags) {
  auto layer = NewLayer();
  layer->AddText("あい", nullptr);
  layer->Update(CMatrix2D{}, 1.0f);
  layer->Render(CMatrix2D{}, 1.0f);
  // After an update, a render and ClearHandled, the layer reports nothing dirty.
  layer->ClearHandled();
  EXPECT_EQ(layer->GetDirtyFlags(), 0u);
  // A change deep in one character's alpha shows at the layer as alpha-dirty only.
  test::BaseChars(layer->GetLines())[1]->SetAlpha(0.5f);
  EXPECT_EQ(layer->GetDirtyFlags(), kDirtyAlpha);
  layer->Render(CMatrix2D{}, 1.0f);
  layer->ClearHandled();
  layer->AddText("う", nullptr);
  // Adding text sets at least the appearance bit.
  EXPECT_NE(layer->GetDirtyFlags() & kDirtyAppearance, 0u);
}

}  // namespace
}  // namespace velmora

// Text animation on a manual clock: order numbers, delays and start values
// of the per-character and per-block tweens, random order, the out animation
// of a page change, stopping, and the save form of a definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "text_layer_test_support.h"

namespace velmora {
namespace {

using Info = CTextLayer::CTweenInfo;

// Sets only property, diff, delay and time. ease, entire, randomOrder, yoyo and outgoing keep
// their defaults unless a test sets them.
Info Def(std::int32_t property, float diff, std::int32_t delay, std::int32_t time) {
  Info info;
  info.property = property;
  info.diff = diff;
  info.delay = delay;
  info.time = time;
  return info;
}

class TextAnimationTest : public test::TextLayerFixture {};

TEST_F(TextAnimationTest, TypingStartsEachCharacterLaterAndShowsTheStartAtOnce) {
  auto layer = NewLayer();
  layer->AddText("あいう", nullptr);
  // An alpha diff of -1 makes each character start at 1 - 1 = 0 and rise to 1 over 200 ms, each
  // one starting 30 ms after the one before. Passing true continues from the first character not
  // yet animated.
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 30, 200)}, true);
  auto chars = test::BaseChars(layer->GetLines());
  for (const auto& c : chars) EXPECT_EQ(c->GetAlpha(), 0.0f) << "start value before any step";
  EXPECT_EQ(layer->GetInTweenKeys().size(), 3u);
  // GetFirstNotAnimated is the index after the last animated character, which is 3 here.
  EXPECT_EQ(layer->GetFirstNotAnimated(), 3);

  StepAt(0);
  StepAt(100);
  // At 100 ms the values are 100/200 = 0.5, (100 - 30)/200 = 0.35 and (100 - 60)/200 = 0.2.
  EXPECT_FLOAT_EQ(chars[0]->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(chars[1]->GetAlpha(), 0.35f);  // 30 ms later
  EXPECT_FLOAT_EQ(chars[2]->GetAlpha(), 0.2f);   // 60 ms later
  // The last character starts at 60 ms and runs for 200 ms, so the in tweens end at 260.
  StepAt(259);
  EXPECT_FALSE(layer->InTweensDone());
  StepAt(260);
  EXPECT_TRUE(layer->InTweensDone());
  for (const auto& c : chars) EXPECT_EQ(c->GetAlpha(), 1.0f);
}

TEST_F(TextAnimationTest, EaseAndDirectionOfADefinition) {
  struct Case {
    std::int32_t property;
    float diff;
    std::int32_t ease;
    bool outgoing;
    float atStart, atHalf, atEnd;
  };
  // An incoming tween runs from rest plus diff to rest (alpha 0 to 1, XScale 2 to 1, left 10 to
  // 0), and an outgoing one runs from rest to rest plus diff. Ease 1 squares the progress, so half
  // way gives 0.25.
  const Case cases[] = {
      {kTextTweenAlpha, -1, 0, false, 0, 0.5f, 1},
      {kTextTweenAlpha, -1, 1, false, 0, 0.25f, 1},  // easein_quad
      {kTextTweenAlpha, -1, 0, true, 1, 0.5f, 0},    // goes out: from the value
      {kTextTweenLeft, 10, 0, false, 10, 5, 0},
      {kTextTweenXScale, 1, 0, false, 2, 1.5f, 1},
      {kTextTweenRotate, 90, 0, true, 0, 45, 90},
  };
  for (const Case& c : cases) {
    auto layer = NewLayer();
    layer->AddText("あ", nullptr);
    Info info = Def(c.property, c.diff, 0, 100);
    info.ease = c.ease;
    info.outgoing = c.outgoing;
    layer->AnimateNewText({info}, true);
    auto ch = test::BaseChars(layer->GetLines())[0];
    auto value = [&] {
      switch (c.property) {
        case kTextTweenLeft:
          return ch->GetLeft();
        case kTextTweenXScale:
          return ch->GetXScale();
        case kTextTweenRotate:
          return ch->GetRotate();
        default:
          return ch->GetAlpha();
      }
    };
    StepAt(0);
    EXPECT_FLOAT_EQ(value(), c.atStart) << c.property << " ease " << c.ease;
    StepAt(50);
    EXPECT_FLOAT_EQ(value(), c.atHalf) << c.property << " ease " << c.ease;
    StepAt(100);
    EXPECT_FLOAT_EQ(value(), c.atEnd) << c.property << " ease " << c.ease;
    // Stepping past the end lets the tweens finish before the next case.
    StepAt(200);
  }
  auto layer = NewLayer();
  layer->AddText("あ", nullptr);
  layer->AnimateNewText({Def(6, 1, 0, 100)}, true);
  EXPECT_TRUE(layer->GetInTweenKeys().empty()) << "property 6 animates nothing";
}

TEST_F(TextAnimationTest, ContinueAnimatesOnlyTheNewText) {
  auto layer = NewLayer();
  layer->AddText("あい", nullptr);
  // The first call animates あい. Once it finishes, the second call with true animates only う, which
  // gets order 0.
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 30, 100)}, true);
  StepAt(0);
  StepAt(200);
  ASSERT_TRUE(layer->InTweensDone());
  layer->AddText("う", nullptr);
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 30, 100)}, true);
  auto chars = test::BaseChars(layer->GetLines());
  EXPECT_EQ(layer->GetInTweenKeys().size(), 1u);
  EXPECT_EQ(chars[0]->GetAlpha(), 1.0f);
  EXPECT_EQ(chars[2]->GetAlpha(), 0.0f);
  StepAt(200);
  StepAt(250);
  EXPECT_FLOAT_EQ(chars[2]->GetAlpha(), 0.5f) << "the first new character has order 0";
  StepAt(300);
  ASSERT_TRUE(layer->InTweensDone());
  // Passing false ignores where the last call stopped.
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 30, 100)}, false);
  EXPECT_EQ(layer->GetInTweenKeys().size(), 3u) << "from the first character again";
}

TEST_F(TextAnimationTest, OrderNumbersOfCharactersRubyAndBlocks) {
  auto layer = NewLayer();
  layer->AddText("あ", nullptr);
  layer->AddBlock("字", "かんじ");
  layer->AddText("い", nullptr);
  // The base characters あ, 字 and い take orders 0, 1 and 2, and so do their blocks. The three ruby
  // characters take their base block's order plus i/3, giving 1, 1.33 and 1.67.
  CTextLayer::DelayQueues all;
  layer->ComputeDelays(0, all);
  EXPECT_EQ(all.chars, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(all.blocks, (std::vector<std::int32_t>{0, 1, 2}));
  ASSERT_EQ(all.ruby.size(), 3u);
  EXPECT_FLOAT_EQ(all.ruby[0], 1);
  EXPECT_FLOAT_EQ(all.ruby[1], 1 + 1.0f / 3);
  EXPECT_FLOAT_EQ(all.ruby[2], 1 + 2.0f / 3);

  // From the ruby block on (its first character has index 1).
  CTextLayer::DelayQueues later;
  // Starting at character 1 numbers from 0 again, so 字 and い get 0 and 1 and the third ruby
  // character gets 0 + 2/3.
  layer->ComputeDelays(1, later);
  EXPECT_EQ(later.chars, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(later.blocks, (std::vector<std::int32_t>{0, 1}));
  EXPECT_FLOAT_EQ(later.ruby[2], 2.0f / 3);
}

TEST_F(TextAnimationTest, RubyDelaysAreWholeMillisecondsAndEmptyCellsKeepTheirTurn) {
  auto layer = NewLayer();
  layer->AddText("あ", nullptr);
  layer->AddBlock("字", "かんじ");
  layer->AddText("ゑい", nullptr);  // ゑ is not in the font
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 10, 100)}, true);
  // The six tweens are あ, 字, its three ruby characters and い.
  EXPECT_EQ(layer->GetInTweenKeys().size(), 6u) << "no tween for the empty cell";
  const auto& lines = layer->GetLines();
  auto ruby = lines[0]->GetBlocks()[1]->Ruby();
  auto last = test::BaseChars(lines).back();
  StepAt(0);
  // Ruby numbers 1, 1.33, 1.67: delays 10, 13 and 16 ms.
  StepAt(13);
  // At 13 ms the second ruby tween has just started, so its alpha is still 0; a millisecond later
  // it is above 0.
  EXPECT_EQ(ruby[1]->GetAlpha(), 0.0f);
  StepAt(14);
  EXPECT_GT(ruby[1]->GetAlpha(), 0.0f);
  StepAt(16);
  EXPECT_EQ(ruby[2]->GetAlpha(), 0.0f);
  StepAt(17);
  EXPECT_GT(ruby[2]->GetAlpha(), 0.0f);
  // い has order 3 although ゑ shows nothing.
  StepAt(30);
  // い's delay is 3 * 10 = 30 ms.
  EXPECT_EQ(last->GetAlpha(), 0.0f);
  StepAt(31);
  EXPECT_GT(last->GetAlpha(), 0.0f);
}

TEST_F(TextAnimationTest, EntireDefinitionMovesEachBlock) {
  auto layer = NewLayer();
  layer->AddText("Hi あ", nullptr);
  Info info = Def(kTextTweenTop, 10, 100, 100);
  info.entire = true;
  // With entire set, one tween moves each block: "Hi", the space and あ.
  layer->AnimateNewText({info}, true);
  const auto& blocks = layer->GetLines()[0]->GetBlocks();
  EXPECT_EQ(layer->GetInTweenKeys().size(), 3u) << "one per block";
  // The start value of top is 10, since the diff of 10 is incoming, and it is shown before any
  // step.
  for (const auto& b : blocks) EXPECT_EQ(b->GetTop(), 10.0f);
  StepAt(0);
  StepAt(50);
  // A block's order is that of its first character: Hi is 0, the space 2 (after H and i), and あ 3.
  // With 100 ms per order they start at 0, 200 and 300, so at 250 the space is 50 ms in, with top
  // 5.
  EXPECT_FLOAT_EQ(blocks[0]->GetTop(), 5);
  EXPECT_FLOAT_EQ(blocks[1]->GetTop(), 10) << "the space block waits for order 2";
  StepAt(250);
  EXPECT_FLOAT_EQ(blocks[1]->GetTop(), 5);
  EXPECT_FLOAT_EQ(blocks[2]->GetTop(), 10) << "あ has order 3";
}

TEST_F(TextAnimationTest, RandomOrderSharesOneShuffleAcrossDefinitions) {
  auto layer = NewLayer();
  // A fixed seed makes the shuffled order the same on every run.
  layer->SeedRandomOrder(7);
  layer->AddText("あいうえおかきく", nullptr);
  Info alpha = Def(kTextTweenAlpha, -1, 10, 1000);
  alpha.randomOrder = true;
  Info left = Def(kTextTweenLeft, 1000, 10, 1000);
  left.randomOrder = true;
  Info top = Def(kTextTweenTop, 1000, 10, 1000);  // in text order
  // The two randomOrder definitions must share one shuffle. top, without randomOrder, stays in
  // text order.
  layer->AnimateNewText({alpha, left, top}, true);
  StepAt(0);
  StepAt(100);
  std::vector<int> alphaDelays, leftDelays, topDelays;
  auto chars = test::BaseChars(layer->GetLines());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const auto& c = chars[i];
    // Each delay is recovered from the values at 100 ms of 1000 ms tweens. Alpha gives 100 -
    // alpha*1000. For left, X + 1000 - Left is the elapsed time, and likewise Y and Top for top.
    alphaDelays.push_back(static_cast<int>(std::lround(100 - c->GetAlpha() * 1000)));
    leftDelays.push_back(static_cast<int>(std::lround(100 - (c->GetX() + 1000 - c->GetLeft()))));
    topDelays.push_back(static_cast<int>(std::lround(100 - (c->GetY() + 1000 - c->GetTop()))));
  }
  const std::vector<int> inOrder = {0, 10, 20, 30, 40, 50, 60, 70};
  EXPECT_EQ(topDelays, inOrder);
  EXPECT_EQ(alphaDelays, leftDelays);
  EXPECT_NE(alphaDelays, inOrder);
  // Sorted, the shuffled delays must be 0 to 70 in 10 ms steps, each used once.
  std::sort(alphaDelays.begin(), alphaDelays.end());
  EXPECT_EQ(alphaDelays, inOrder) << "the same span, each number once";
}

TEST_F(TextAnimationTest, PageChangeAnimatesTheOldPageOut) {
  auto layer = NewLayer();
  layer->AddText("あい", nullptr);
  // At 100 ms into a 1000 ms tween from 0, alpha is 0.1.
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 0, 1000)}, true);
  StepAt(0);
  StepAt(100);
  auto chars = test::BaseChars(layer->GetLines());
  ASSERT_FLOAT_EQ(chars[0]->GetAlpha(), 0.1f);

  Info out = Def(kTextTweenXScale, 1, 0, 100);
  out.outgoing = true;
  // The page goes out: typing stops where it was, the old line moves to the outgoing lines, and
  // the page keeps one empty current line.
  layer->ClearPage({out});
  EXPECT_TRUE(layer->InTweensDone()) << "typing stops";
  EXPECT_FALSE(layer->OutTweensDone());
  EXPECT_EQ(layer->GetOutgoingLines().size(), 1u);
  EXPECT_EQ(chars[0]->GetXScale(), 1.0f) << "an outgoing start value is the current one";
  EXPECT_EQ(layer->GetCharCount(), 0);
  EXPECT_EQ(layer->GetLines().size(), 1u);
  EXPECT_TRUE(layer->CurrentLine()->GetBlocks().empty());

  // The out tween starts at the first step after ClearPage, which is 150, so at 200 it is half way
  // from 1 to 2. Alpha stays at the stopped 0.1.
  StepAt(150);
  StepAt(200);
  EXPECT_FLOAT_EQ(chars[0]->GetXScale(), 1.5f);
  EXPECT_FLOAT_EQ(chars[0]->GetAlpha(), 0.1f);
  // A page with nothing on it is not cleared: the out animation goes on.
  layer->ClearPage({out});
  EXPECT_FALSE(layer->OutTweensDone());
  StepAt(250);
  EXPECT_TRUE(layer->OutTweensDone());
  EXPECT_EQ(chars[1]->GetXScale(), 2.0f);
  EXPECT_EQ(layer->GetOutgoingLines().size(), 1u) << "drawn until replaced";

  // ClearPageNow on a page with text drops the outgoing lines as well.
  layer->AddText("う", nullptr);
  layer->ClearPageNow();
  EXPECT_TRUE(layer->GetOutgoingLines().empty());
}

TEST_F(TextAnimationTest, StoppedTypingStaysWhereItWasUntilRelayout) {
  auto layer = NewLayer();
  layer->AddText("あ", nullptr);
  layer->AnimateNewText({Def(kTextTweenAlpha, -1, 0, 100)}, true);
  auto ch = test::BaseChars(layer->GetLines())[0];
  StepAt(0);
  StepAt(50);
  // StopInTweens freezes values where they are, at 50 of 100 ms, so alpha is 0.5 and stays there
  // as the clock goes on.
  layer->StopInTweens();
  EXPECT_TRUE(layer->InTweensDone());
  StepAt(80);
  EXPECT_FLOAT_EQ(ch->GetAlpha(), 0.5f);
  // The relayout on the next Update puts the characters back at rest, with alpha 1.
  layer->StopInTweensAndRelayout();
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(ch->GetAlpha(), 1.0f);
}

TEST_F(TextAnimationTest, DefinitionSaveFormRoundTrips) {
  // Every field is set away from its default, so any field the save form drops or misreads breaks
  // the equality.
  Info info = Def(kTextTweenYScale, -0.25f, 30, 200);
  info.entire = true;
  info.ease = 7;
  info.randomOrder = true;
  info.yoyo = 3;
  info.outgoing = true;
  CSerializer writer;
  writer.WriteObject(info, 4);
  CSerializer reader;
  ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, writer.Finish()));
  Info back;
  ASSERT_TRUE(reader.ReadObject(back, 4));
  EXPECT_EQ(back, info);
}

TEST_F(TextAnimationTest, OlderSavesStoredTheDiffAsAnInteger) {
  struct Case {
    std::int32_t property;
    std::int32_t raw;
    float diff;
  };
  // For the older integer diffs, alpha is out of 255 (51/255 = 0.2) and scales are 16.16 fixed
  // point (0x18000/65536 = 1.5, and 80904/65536 = 1.2345 cut to 1.23, or -1.23 when negative).
  // Rotate and left are used as they are.
  const Case cases[] = {
      {kTextTweenAlpha, -255, -1.0f},     {kTextTweenAlpha, 51, 0.2f},
      {kTextTweenXScale, 0x18000, 1.5f},  // 16.16
      {kTextTweenYScale, 80904, 1.23f},   // 1.2345 cut to hundredths
      {kTextTweenYScale, -80904, -1.23f}, {kTextTweenRotate, 45, 45.0f},
      {kTextTweenLeft, -12, -12.0f},
  };
  for (const Case& c : cases) {
    CSerializer writer;
    // Only property, diff and time are written. The diff arrives as an integer, and the time shows
    // that the rest of the object still reads.
    writer.BeginObject(4);
    writer.WriteInt(c.property, Info::kIdProperty);
    writer.WriteInt(c.raw, Info::kIdDiff);
    writer.WriteInt(150, Info::kIdTime);
    writer.EndObject();
    CSerializer reader;
    ASSERT_TRUE(reader.Attach(CSerializer::kTrailingDirectory, writer.Finish()));
    Info back;
    ASSERT_TRUE(reader.ReadObject(back, 4));
    EXPECT_FLOAT_EQ(back.diff, c.diff) << c.property << " " << c.raw;
    EXPECT_EQ(back.time, 150);
  }
}

}  // namespace
}  // namespace velmora

// Links in a text layer: the highlight of link characters, its pulse while
// hovered and its rest after, clicks, switching links off and on, and the
// links across layout and page changes.
#include <gtest/gtest.h>

#include "text/linkable_text_layer.h"
#include "text_layer_test_support.h"

namespace velmora {
namespace {

using LinkChar = CLinkableTextLayer::CLinkableOneChar;

// Fire calls a character's highlight handler directly, as if the event had arrived. Glow reads the
// highlight's alpha, which is the pulse value these tests check.
class LinkableTextLayerTest : public test::TextLayerFixture {
 protected:
  std::shared_ptr<CLinkableTextLayer> NewLinkLayer(float width = 640, float height = 480) {
    return NewLayer<CLinkableTextLayer>(width, height);
  }
  // The handler is called without checking that it is set, so Fire is only used on characters
  // whose link is enabled.
  static void Fire(const LinkChar& c, int type) { c.GetHighlight()->GetEventHandler(type)(); }
  static float Glow(const LinkChar& c) { return c.GetHighlight()->GetAlpha(); }
};

TEST_F(LinkableTextLayerTest, LinkCharactersGetAHighlightOverTheirRow) {
  CTextProperty p = FixedProperty(640, 480);
  p.spaceTop = 2;
  p.spaceMiddle = 3;
  p.spaceBottom = 1;
  auto layer = NewLayer<CLinkableTextLayer>(p);
  // The link is open from BeginLink to EndLink, so 字 and its ruby かん join it and う, added after,
  // does not.
  layer->BeginLink([] {});
  layer->AddBlock("字", "かん");
  layer->EndLink();
  layer->AddText("う", nullptr);
  ASSERT_EQ(layer->GetLinks().size(), 1u);
  const auto& chars = layer->GetLinks()[0]->GetChars();
  // There are three link characters, the base 字 followed by its two ruby characters, so GetChars
  // holds ruby as well as base characters.
  ASSERT_EQ(chars.size(), 3u);
  struct Expect {
    int width, height;
    float top;
  };
  const Expect expected[] = {{16, 20, -3}, {8, 10, -2}, {8, 10, -2}};  // base, then ruby
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& highlight = chars[i]->GetHighlight();
    ASSERT_TRUE(highlight) << i;
    EXPECT_EQ(highlight->GetSurface()->GetWidth(), expected[i].width) << i;
    EXPECT_EQ(highlight->GetSurface()->GetHeight(), expected[i].height) << i;
    // The highlight is opaque white drawn in add mode, so at alpha 0 it leaves the text unchanged
    // and any higher alpha brightens it.
    EXPECT_EQ(highlight->GetSurface()->GetPixel({0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(highlight->GetTop(), expected[i].top) << i;
    EXPECT_EQ(highlight->GetLayerMode(), kLayerModeAdd);
    EXPECT_EQ(highlight->GetAlpha(), 0.0f);
    EXPECT_TRUE(highlight->GetEventHandler(kEventClick));
  }
  // The last base character is う, still a CLinkableOneChar but without a highlight.
  auto after = std::dynamic_pointer_cast<LinkChar>(test::BaseChars(layer->GetLines()).back());
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->GetHighlight()) << "made after EndLink";
}

TEST_F(LinkableTextLayerTest, HoverPulsesTheWholeLinkAndComesToRestAtZero) {
  auto layer = NewLinkLayer();
  layer->BeginLink([] {});
  layer->AddText("あい", nullptr);
  layer->EndLink();
  layer->BeginLink([] {});
  layer->AddText("う", nullptr);
  const LinkChar& first = *layer->GetLinks()[0]->GetChars()[0];
  const LinkChar& second = *layer->GetLinks()[0]->GetChars()[1];
  const LinkChar& other = *layer->GetLinks()[1]->GetChars()[0];

  // Hovering one character pulses every character of its link. The tests follow each Fire with an
  // Update before stepping the clock.
  Fire(first, kEventRollover);
  layer->Update(CMatrix2D{}, 1.0f);
  StepAt(0);
  // The pulse rises linearly by 0.5 over 500 ms and then falls back. So at 250 ms it is 0.25
  // rising, at 750 ms 0.25 falling, and at 1250 ms 0.25 rising again.
  StepAt(250);
  EXPECT_FLOAT_EQ(Glow(first), 0.25f);
  EXPECT_FLOAT_EQ(Glow(second), 0.25f);
  EXPECT_EQ(Glow(other), 0.0f);
  StepAt(500);
  StepAt(750);
  EXPECT_FLOAT_EQ(Glow(first), 0.25f) << "on its way back";
  StepAt(1000);
  StepAt(1250);
  EXPECT_FLOAT_EQ(Glow(first), 0.25f) << "and up again while hovered";

  // Leaving on the way up: up to 0.5, then down to rest.
  Fire(first, kEventRollout);
  layer->Update(CMatrix2D{}, 1.0f);
  // The rollout at 1250 came while rising, so the pulse first reaches its 0.5 peak at 1500, then
  // falls to 0 by 2000, where its tween is removed.
  StepAt(1500);
  EXPECT_FLOAT_EQ(Glow(second), 0.5f);
  StepAt(2000);
  EXPECT_EQ(Glow(second), 0.0f);
  EXPECT_FALSE(tweens_.FindTween(second.GetHighlightTween()));

  // Leaving on the way down: straight to rest.
  Fire(second, kEventRollover);
  layer->Update(CMatrix2D{}, 1.0f);
  StepAt(2000);
  // A new hover started at 2000 is 750 ms in, and falling, when it ends. It finishes that fall and
  // reaches 0 at 3000 without rising again.
  StepAt(2750);
  Fire(second, kEventRollout);
  layer->Update(CMatrix2D{}, 1.0f);
  StepAt(3000);
  EXPECT_EQ(Glow(first), 0.0f);
  EXPECT_FALSE(tweens_.FindTween(first.GetHighlightTween()));
}

TEST_F(LinkableTextLayerTest, ClickRunsTheActionOnceAndDisablesTheLinks) {
  auto layer = NewLinkLayer();
  int runs = 0;
  layer->BeginLink([&] { ++runs; });
  layer->AddText("あい", nullptr);
  layer->EndLink();
  const auto& link = *layer->GetLinks()[0];
  Fire(*link.GetChars()[0], kEventRollover);
  layer->Update(CMatrix2D{}, 1.0f);
  StepAt(0);
  StepAt(100);
  // The click comes from the second character while the first is hovered and pulsing. The count
  // stays 1 across two Updates, so the action runs once.
  Fire(*link.GetChars()[1], kEventClick);
  layer->Update(CMatrix2D{}, 1.0f);
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(runs, 1);
  // A click disables every character of the link: its handlers are removed, the hover is cleared
  // and the glow goes back to 0.
  for (const auto& c : link.GetChars()) {
    EXPECT_FALSE(c->GetHighlight()->GetEventHandler(kEventClick));
    EXPECT_FALSE(c->GetHighlight()->GetEventHandler(kEventRollover));
    EXPECT_EQ(Glow(*c), 0.0f);
    EXPECT_FALSE(c->IsHovered());
  }
  StepAt(200);
  EXPECT_EQ(Glow(*link.GetChars()[0]), 0.0f) << "the pulse stopped";

  // EnableLinks restores the click handler, so a click works again without a hover first.
  layer->EnableLinks();
  Fire(*link.GetChars()[0], kEventClick);
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(runs, 2);
}

TEST_F(LinkableTextLayerTest, ActionMayClearThePage) {
  auto layer = NewLinkLayer();
  // The action clears the page from inside the click handling. Afterwards the layer must hold no
  // characters and must have dropped the closed link.
  layer->BeginLink([&] { layer->ClearPageNow(); });
  layer->AddText("あ", nullptr);
  layer->EndLink();
  Fire(*layer->GetLinks()[0]->GetChars()[0], kEventClick);
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(layer->GetCharCount(), 0);
  EXPECT_TRUE(layer->GetLinks().empty()) << "the links went with the page";
}

TEST_F(LinkableTextLayerTest, OpenLinkGoesOnOverAPageChange) {
  auto layer = NewLinkLayer();
  layer->BeginLink([] {});
  layer->AddText("い", nullptr);
  // The link is still open when the page clears, so it survives with no characters and goes on
  // taking new text.
  layer->ClearPageNow();
  ASSERT_EQ(layer->GetLinks().size(), 1u);
  EXPECT_TRUE(layer->GetLinks()[0]->GetChars().empty());
  EXPECT_TRUE(layer->IsLinkOpen());
  layer->AddText("う", nullptr);
  EXPECT_EQ(layer->GetLinks()[0]->GetChars().size(), 1u);
}

TEST_F(LinkableTextLayerTest, LayoutClosesAnOpenLink) {
  auto layer = NewLinkLayer();
  layer->BeginLink([] {});
  layer->AddText("あ", nullptr);
  // Update lays the text out and closes the open link, so い is not added to it.
  layer->Update(CMatrix2D{}, 1.0f);
  EXPECT_FALSE(layer->IsLinkOpen());
  layer->AddText("い", nullptr);
  EXPECT_EQ(layer->GetLinks()[0]->GetChars().size(), 1u);
}

TEST_F(LinkableTextLayerTest, OnlyPlacedCharactersJoinTheLink) {
  auto layer = NewLinkLayer(32, 24);
  layer->BeginLink([] {});
  // The small layer has room for two of the three characters. The overflowing one is neither
  // placed nor added to the link.
  EXPECT_EQ(layer->AddText("あいう", nullptr), kTextOverflow);
  EXPECT_EQ(layer->GetLinks()[0]->GetChars().size(), 2u);
}

TEST_F(LinkableTextLayerTest, CloneIsLinkableWithAnEmptyPage) {
  auto layer = NewLinkLayer();
  layer->SetLinksEnabled(0);
  layer->BeginLink([] {});
  layer->AddText("あ", nullptr);
  // Clone(true) keeps the disabled-links flag but carries no links. Clone(false) is checked only
  // for its linkable type.
  auto clone = std::dynamic_pointer_cast<CLinkableTextLayer>(layer->Clone(true));
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetLinksEnabled(), 0);
  EXPECT_TRUE(clone->GetLinks().empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<CLinkableTextLayer>(layer->Clone(false)));
}

}  // namespace
}  // namespace velmora

/*
 * Exercises the layer tree built from containers and image layers, with every render and update
 * call recorded in a shared log. Children live in a name-ordered map: numeric names compare by
 * value, and other names compare bytewise. Dotted paths reach into nested containers. Each layer
 * keeps a fore page, which is shown, and a back page, which collects pending edits until Flip. The
 * tests check the Update, Render and ClearHandled walk over that tree: draw and update order,
 * world matrices, alpha, busy state, deletion, cloning and offscreen intermediate rendering.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "display/layer_set.h"
#include "display/velmora_layer.h"
#include "display_test_support.h"

namespace velmora {
namespace {

using test::CFakeRenderer;
using test::CRecordingLayer;
using test::CRecordingObject;
using test::WalkLog;

// Keys come out in the map's own iteration order, so comparing this list checks the order the
// ChildMap keeps.
std::vector<std::string> Names(const CLayerSet::ChildMap& map) {
  std::vector<std::string> names;
  for (const auto& [name, child] : map) names.push_back(name);
  return names;
}

// log_ is declared before renderer_, so its address is already valid when renderer_ is initialised
// with it; members initialise in declaration order.
class LayerTree : public ::testing::Test {
 protected:
  std::shared_ptr<CVelmoraLayer> Container() {
    return CVelmoraLayer::MakeContainer(renderer_, nullptr);
  }
  // An image layer whose renderer layer logs as `name`, with a w x h surface.
  std::shared_ptr<CVelmoraLayer> Image(const std::string& name, int w = 10, int h = 10) {
    auto layer = std::make_shared<CRecordingLayer>(renderer_.get(), name, &log_);
    auto surface = std::make_shared<CSurface>();
    surface->Create(w, h, kFormatAlpha, 0);
    layer->SetSurface(surface);
    return CVelmoraLayer::MakeImage(renderer_, nullptr, layer);
  }
  // One frame as the stage walks it: Update first, so world matrices are current, then Render,
  // then ClearHandled. Checks on lastMatrix and dirty flags depend on this order.
  void Frame(CVelmoraLayer& root, const CMatrix2D& view = {}) {
    root.Update(view, 1.0f);
    root.Render(view, 1.0f);
    root.ClearHandled();
  }

  WalkLog log_;
  std::shared_ptr<CFakeRenderer> renderer_ = std::make_shared<CFakeRenderer>(&log_);
};

// The expected value is the sign of a against b. "1" equals "01" by value. "10" precedes "9a"
// because "9a" is not numeric and falls back to bytes, where '1' is below '9'.
TEST(ChildOrder, NumericNamesByValueOthersBytewise) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"2", "10", -1},   {"-1", "2", -1},  {"1", "01", 0},   {"", "0", 0},      {"-", "-0", 0},
      {"9", "10", -1},   {"a10", "a9", -1}, {"10", "9a", -1}, {"10", "1a", -1}, {"1a", "2", 1},
      {"abc", "ab", 1},  {"-5", "-10", 1},
      {"99999999999999999999", "99999999999999999998", 1},  // no overflow, no saturation
      {"-99999999999999999999", "-3", -1},
      {"\xE3\x81\x82", "z", 1},  // bytes compare unsigned
  };
  // Each pair is also checked reversed, so the comparison must be antisymmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(CompareChildNames(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareChildNames(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
  // The empty name and a lone minus count as numeric, which is why they compare equal to "0" and
  // "-0" above.
  EXPECT_TRUE(IsNumericChildName(""));
  EXPECT_TRUE(IsNumericChildName("-"));
  EXPECT_FALSE(IsNumericChildName("1-"));
  EXPECT_FALSE(IsNumericChildName("+1"));
}

// All 720 insertion orders of six names must yield one order: numeric names by value, then the
// rest. Without that rule, the pairwise results in the comment would form a cycle.
TEST_F(LayerTree, ChildMapOrderIsTheSameForEveryInsertionOrder) {
  // "2" < "10" by value, "10" < "1a" and "1a" < "2" by bytes would be a cycle.
  std::vector<std::string> names = {"2", "10", "1a", "-1", "a9", "a10"};
  // next_permutation only visits every ordering when it starts from the sorted one.
  std::sort(names.begin(), names.end());
  do {
    auto root = Container();
    for (const auto& n : names) root->SetChild(n, Container());
    EXPECT_EQ(Names(root->GetBackChildren()),
              (std::vector<std::string>{"-1", "2", "10", "1a", "a10", "a9"}));
  } while (std::next_permutation(names.begin(), names.end()));
}

TEST_F(LayerTree, ChildrenDrawAscendingAndUpdateDescending) {
  auto root = Container();
  root->SetChild("10", Image("ten"));
  root->SetChild("-1", Image("minus"));
  root->SetChild("2", Image("two"));
  // New children sit on the back page until Flip; without it, Render would draw nothing.
  root->Flip();
  root->Render(CMatrix2D{}, 1.0f);
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"minus:render@screen", "two:render@screen",
                                                    "ten:render@screen"}));

  // A separate log, so the update order is not mixed with the render entries above.
  WalkLog updates;
  auto tree = Container();
  for (const char* n : {"1", "3", "2"}) {
    tree->SetChild(n, CVelmoraLayer::MakeWrapped(renderer_, nullptr,
                                                 std::make_shared<CRecordingObject>(n, &updates)));
  }
  tree->Flip();
  tree->Update(CMatrix2D{}, 1.0f);
  EXPECT_EQ(updates.entries, (std::vector<std::string>{"3:update", "2:update", "1:update"}));
}

// "1" and "01" are the same number, so the second SetChild replaces the first child. The stored
// key becomes the newer spelling, "01".
TEST_F(LayerTree, SameNumberReplacesTheChild) {
  auto root = Container();
  auto first = Container();
  auto second = Container();
  root->SetChild("1", first);
  root->SetChild("01", second);
  ASSERT_EQ(root->GetBackChildren().size(), 1u);
  EXPECT_EQ(root->Find("1"), second);
  EXPECT_EQ(Names(root->GetBackChildren()), std::vector<std::string>{"01"});
}

// Setting "a.b" creates the missing head "a" as a container and places the image under it.
TEST_F(LayerTree, DottedPathsCreateContainersAndSkipImages) {
  auto root = Container();
  auto b = Image("b");
  root->SetChild("a.b", b);
  auto a = std::dynamic_pointer_cast<CVelmoraLayer>(root->Find("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetKind(), CLayerSet::kContainer);
  EXPECT_EQ(root->Find("a.b"), b);
  EXPECT_EQ(root->Find("a.c"), nullptr);

  root->SetChild("x", Image("x"));
  // A path whose head is an image layer is dropped, and deeper lookups through it find nothing.
  root->SetChild("x.y", Image("y"));  // through an image layer: ignored
  EXPECT_EQ(root->Find("x.y"), nullptr);
  EXPECT_EQ(root->Find("x.y.z"), nullptr);
  root->SetChild("none.y", nullptr);  // removing under a missing head creates nothing
  EXPECT_EQ(root->Find("none"), nullptr);

  // Removing a leaf leaves its auto-created container in place.
  root->SetChild("a.b", nullptr);
  EXPECT_EQ(root->Find("a.b"), nullptr);
  EXPECT_NE(root->Find("a"), nullptr);
  root->SetChild("missing", nullptr);
  // Two children remain: the container "a" and the image "x".
  EXPECT_EQ(root->GetBackChildren().size(), 2u);
}

// ApplyProperties writes only the back page. The plain getters read the fore page, while GetHolder
// returns the back holder. Flip moves the value to the fore page and drops the back page.
TEST_F(LayerTree, LyPropWritesTheBackPageUntilFlip) {
  auto root = Container();
  auto x = Image("x");
  root->SetChild("x", x);
  root->Flip();
  Frame(*root);

  x->ApplyProperties({{"left", "100"}});
  EXPECT_EQ(x->GetLeft(), 0);  // the fore page is what is shown
  EXPECT_FLOAT_EQ(x->GetHolder()->GetLeft(), 100);
  EXPECT_TRUE(x->HasBackPage());
  Frame(*root);
  EXPECT_EQ(std::dynamic_pointer_cast<CRecordingLayer>(x->GetForeHolder())->lastMatrix.tx, 0);

  root->Flip();
  EXPECT_EQ(x->GetLeft(), 100);
  EXPECT_FALSE(x->HasBackPage());
  Frame(*root);
  EXPECT_EQ(std::dynamic_pointer_cast<CRecordingLayer>(x->GetForeHolder())->lastMatrix.tx, 100);
}

// Direct setters write both pages at once, whereas ApplyProperties' "top" waits for Flip. So after
// the flip left is still 7 and top becomes 5.
TEST_F(LayerTree, DirectSettersWriteBothPages) {
  auto x = Image("x");
  x->ApplyProperties({{"top", "5"}});
  x->SetLeft(7);
  x->SetClickableThreshold(128);
  EXPECT_EQ(x->GetLeft(), 7);
  EXPECT_EQ(x->GetHolder()->GetLeft(), 7);
  EXPECT_EQ(x->GetTop(), 0);
  x->Flip();
  EXPECT_EQ(x->GetLeft(), 7);
  EXPECT_EQ(x->GetTop(), 5);
  EXPECT_EQ(x->GetClickableThreshold(), 128);  // the back renderer layer got it too
  EXPECT_NE(x->GetSurface(), nullptr);
}

TEST_F(LayerTree, NewChildrenAppearAfterFlip) {
  auto root = Container();
  root->SetChild("a", Image("a"));
  EXPECT_TRUE(root->GetForeChildren().empty());
  EXPECT_EQ(root->GetBackChildren().size(), 1u);
  root->Render(CMatrix2D{}, 1.0f);
  EXPECT_TRUE(log_.entries.empty());
  root->Flip();
  EXPECT_EQ(root->GetForeChildren().size(), 1u);
  EXPECT_FALSE(root->HasBackChildren());
  root->Render(CMatrix2D{}, 1.0f);
  EXPECT_EQ(log_.entries, std::vector<std::string>{"a:render@screen"});
}

// RenderBack draws the pending back page at tx 30, and the fore holder is expected to keep
// lastAlpha -1. ExtendBoundsBack follows the back page (left 30); ExtendBounds follows the fore
// page (left 0).
TEST_F(LayerTree, RenderBackShowsEveryPendingPage) {
  auto root = Container();
  auto x = Image("x");
  root->SetChild("x", x);
  root->Flip();
  x->ApplyProperties({{"left", "30"}});
  root->RenderBack(CMatrix2D{}, 1.0f);
  auto back = std::dynamic_pointer_cast<CRecordingLayer>(x->GetHolder());
  EXPECT_EQ(back->lastMatrix.tx, 30);
  EXPECT_EQ(std::dynamic_pointer_cast<CRecordingLayer>(x->GetForeHolder())->lastAlpha, -1);

  TRect<float> bounds{};
  root->ExtendBoundsBack(bounds, CMatrix2D{}, false);
  EXPECT_EQ(bounds.left, 30);
  TRect<float> fore{};
  root->ExtendBounds(fore, CMatrix2D{}, false);
  EXPECT_EQ(fore.left, 0);
}

// World matrices chain through the tree: root 100 + a 10 + b 1 gives 111. After the frame the root
// reports no dirty flags left.
TEST_F(LayerTree, RootMoveRecomputesEveryWorldMatrix) {
  auto root = Container();
  auto a = Container();
  auto b = Image("b");
  root->SetChild("a", a);
  root->SetChild("a.b", b);
  a->SetLeft(10);
  b->SetLeft(1);
  root->Flip();
  Frame(*root);
  root->SetLeft(100);
  Frame(*root);
  auto layer = std::dynamic_pointer_cast<CRecordingLayer>(b->GetForeHolder());
  EXPECT_FLOAT_EQ(layer->GetWorldMatrix().tx, 111);
  EXPECT_FLOAT_EQ(layer->lastMatrix.tx, 111);
  EXPECT_EQ(root->GetDirtyFlags(), 0u);
}

// Alpha multiplies down the tree: 0.5 x 0.5 reaches the image as 0.25. A zero x-scale makes the
// subtree draw nothing while its visible flag stays true.
TEST_F(LayerTree, AlphaAndHiddenSubtrees) {
  auto root = Container();
  auto a = Container();
  root->SetChild("a", a);
  root->SetChild("a.b", Image("b"));
  root->Flip();
  a->SetAlpha(0.5f);
  root->SetAlpha(0.5f);
  Frame(*root);
  auto b = std::dynamic_pointer_cast<CVelmoraLayer>(root->Find("a.b"));
  EXPECT_FLOAT_EQ(std::dynamic_pointer_cast<CRecordingLayer>(b->GetForeHolder())->lastAlpha, 0.25f);
  log_.entries.clear();
  a->SetXScale(0);
  Frame(*root);
  EXPECT_TRUE(log_.entries.empty());
  EXPECT_TRUE(a->GetVisible());
}

// A direct setter on a grandchild makes the root busy until the next frame. A back-page edit from
// ApplyProperties only counts when IsBusy is asked with true, and image layers never report it
// themselves.
TEST_F(LayerTree, BusyWhenAChildHasPendingChanges) {
  auto root = Container();
  auto a = Container();
  root->SetChild("a", a);
  root->SetChild("a.b", Image("b"));
  root->Flip();
  Frame(*root);
  EXPECT_FALSE(root->IsBusy(false));
  auto b = std::dynamic_pointer_cast<CVelmoraLayer>(root->Find("a.b"));
  b->SetTop(3);
  EXPECT_TRUE(root->IsBusy(false));  // through the container a
  Frame(*root);
  EXPECT_FALSE(root->IsBusy(false));
  b->ApplyProperties({{"alpha", "10"}});
  EXPECT_FALSE(root->IsBusy(false));
  EXPECT_TRUE(root->IsBusy(true));
  EXPECT_FALSE(b->IsBusy(true));  // image layers are never busy themselves
}

// DeleteLayer returns the full dotted name of the removed layer and each descendant, and an empty
// set for an unknown name.
TEST_F(LayerTree, DeleteLayerReturnsEveryDescendant) {
  auto root = Container();
  root->SetChild("a.b.c", Image("c"));
  root->SetChild("a.d", Image("d"));
  root->SetChild("e", Image("e"));
  std::set<std::string> names = DeleteLayer(*root, "a");
  EXPECT_EQ(names, (std::set<std::string>{"a", "a.b", "a.b.c", "a.d"}));
  EXPECT_EQ(root->Find("a"), nullptr);
  EXPECT_NE(root->Find("e"), nullptr);
  EXPECT_TRUE(DeleteLayer(*root, "zz").empty());
  EXPECT_EQ(DeleteLayer(*root, "e"), std::set<std::string>{"e"});

  CVelmoraLayer::LayerMap all;
  root->SetChild("p.q", Image("q"));
  // The map ends with two entries, keyed with "!" in front of the dotted path, as "!p.q" shows.
  root->CollectLayers("", all, "!");
  EXPECT_EQ(all.size(), 2u);
  EXPECT_TRUE(all.count("!p.q"));
}

// With no back page, property edits land directly on the fore page.
TEST_F(LayerTree, NoBackPageLayersEditTheForePage) {
  auto x = Image("x");
  x->SetNoBackPage(true);
  x->ApplyProperties({{"left", "9"}});
  EXPECT_EQ(x->GetLeft(), 9);
  EXPECT_FALSE(x->HasBackPage());
}

// Clone(true) copies kind, position and layer alpha into a new holder that shares the surface.
// Clone(false) gives a fresh container at the origin.
TEST_F(LayerTree, CloneCopiesPagesOrMakesAnEmptyContainer) {
  auto x = Image("x");
  x->SetLeft(4);
  x->SetLayerAlpha(0.5f);
  auto copy = std::dynamic_pointer_cast<CVelmoraLayer>(x->Clone(true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetKind(), CLayerSet::kImage);
  EXPECT_EQ(copy->GetLeft(), 4);
  EXPECT_EQ(copy->GetLayerAlpha(), 0.5f);
  EXPECT_NE(copy->GetForeHolder(), x->GetForeHolder());
  EXPECT_EQ(copy->GetSurface(), x->GetSurface());
  auto blank = std::dynamic_pointer_cast<CVelmoraLayer>(x->Clone(false));
  EXPECT_EQ(blank->GetKind(), CLayerSet::kContainer);
  EXPECT_EQ(blank->GetLeft(), 0);
}

// Bounds are a at x 0..9 and b (5 wide at left 20) at 20..24, hence 25 x 10. The children draw
// offscreen, then the target draws to the screen with the group's mode and a clip of the same
// size.
TEST_F(LayerTree, IntermediateRenderDrawsChildrenOffscreenOnlyWhenNeeded) {
  auto root = Container();
  auto group = Container();
  root->SetChild("g", group);
  root->SetChild("g.a", Image("a", 10, 10));
  root->SetChild("g.b", Image("b", 5, 5));
  std::dynamic_pointer_cast<CVelmoraLayer>(root->Find("g.b"))->SetLeft(20);
  root->Flip();
  group->SetIntermediateRender(true);
  group->SetLayerMode(kLayerModeAdd);
  group->SetLeft(100);
  Frame(*root);
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"a:render@offscreen", "b:render@offscreen",
                                                    "target0:render@screen"}));
  auto target = group->GetIntermediateTarget(false);
  std::shared_ptr<ISurface> surface = group->GetSurface();
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->GetWidth(), 25);  // children's bounds: x 0..24, y 0..9
  EXPECT_EQ(surface->GetHeight(), 10);
  EXPECT_EQ(surface->GetFormat(), kFormatAlpha);
  EXPECT_EQ(target->GetLayerMode(), kLayerModeAdd);
  EXPECT_EQ(target->GetClip(), TRect<float>::FromSize(0, 0, 25, 10));
  EXPECT_EQ(renderer_->GetRenderTarget(), nullptr);  // restored

  log_.entries.clear();
  // Only the target draws, since no child changed.
  Frame(*root);  // nothing changed below: the offscreen picture is reused
  EXPECT_EQ(log_.entries, std::vector<std::string>{"target0:render@screen"});

  log_.entries.clear();
  std::dynamic_pointer_cast<CVelmoraLayer>(root->Find("g.a"))->SetAlpha(0.5f);
  Frame(*root);
  // A child's alpha change redraws both children offscreen plus the target: three entries.
  EXPECT_EQ(log_.entries.size(), 3u);

  // With a mask the offscreen size is the mask's.
  auto mask = std::make_shared<CSurface>();
  mask->Create(40, 30, kFormatGray8, 0);
  group->SetMask(mask);
  Frame(*root);
  EXPECT_EQ(group->GetSurface()->GetWidth(), 40);
  EXPECT_EQ(group->GetSurface()->GetHeight(), 30);
  EXPECT_EQ(target->GetMask(), mask);

  // A mode change drops the surface; if none can be made nothing is drawn.
  log_.entries.clear();
  // With surface creation failing after the mode change, nothing reaches the log. The next frame,
  // with creation working, builds an opaque surface.
  renderer_->failSurfaces = true;
  group->SetIntermediateMode(kFormatOpaque);
  Frame(*root);
  EXPECT_TRUE(log_.entries.empty());
  renderer_->failSurfaces = false;
  Frame(*root);
  EXPECT_EQ(group->GetSurface()->GetFormat(), kFormatOpaque);
}

// Adding a child to an intermediate group sets kLayerSetBackChildren. Flip clears it, and the next
// frame redraws both children offscreen.
TEST_F(LayerTree, ChildChangesUnderAnIntermediateTargetRedrawAfterFlip) {
  auto root = Container();
  auto group = Container();
  root->SetChild("g", group);
  root->SetChild("g.a", Image("a"));
  root->Flip();
  group->SetIntermediateRender(true);
  Frame(*root);
  group->SetChild("b", Image("b"));
  EXPECT_EQ(group->GetLayerSetFlags(), kLayerSetBackChildren);
  root->Flip();
  EXPECT_EQ(group->GetLayerSetFlags(), 0u);
  log_.entries.clear();
  Frame(*root);
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"a:render@offscreen", "b:render@offscreen",
                                                    "target0:render@screen"}));
}

}  // namespace
}  // namespace velmora

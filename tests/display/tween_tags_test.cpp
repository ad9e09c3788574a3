/*
 * Tests the tween tags (lytween, lytweendel and the tween set tags) against a fake host and a real
 * CTweenRegistry, which the tests step by hand with absolute millisecond times. The fixture builds
 * a root container with one child "bg" and hands CTweenTags the registry plus a CFakeHost that
 * serves both host interfaces. The fake host appends each callback to a public vector: errors, tag
 * records, removals, sync tokens, deletions and handler runs. Each test then compares what the
 * tags asked of the host. Tweens move only when StepTo runs the registry, and the first step of a
 * tween starts it rather than moving it.
 */
#include <gtest/gtest.h>

#include "display/tween_tags.h"
#include "display_test_support.h"

namespace velmora {
namespace {

using test::CFakeRenderer;
using test::CRecordingObject;

// One host record call in a form that can be compared with ==. RecordCurrentTag stores the name
// "<tag>" with no args, which tells a whole-tag record apart from an end-state lyprop record.
struct Record {
  std::string id, name;
  TagArgs args;
  bool operator==(const Record&) const = default;
};

// Resolves only the name "msg" as a message layer and returns null for any other name, so a lookup
// such as "~nobody" fails.
class CFakeHost : public ITweenTagHost, public IDisplayEvents {
 public:
  std::shared_ptr<CVelmoraLayer> GetRootLayer() override { return root; }
  std::shared_ptr<IDisplayObject> FindMessageLayer(const std::string& name) override {
    return name == "msg" ? message : nullptr;
  }
  // Hands out a pointer to its own key set, so the tags add and erase the message layer's tween
  // keys there and tests read them through messageKeys.
  std::set<TweenKey>* GetMessageLayerTweenKeys(const std::string& name) override {
    return name == "msg" ? &messageKeys : nullptr;
  }
  void LogTagError(const std::string& message) override { errors.push_back(message); }
  // When a test sets this to true, the tags are expected to make no records and no removals.
  bool IsReplaying() const override { return replaying; }
  std::string CurrentScriptFile() const override { return "current.iet"; }
  void RecordCurrentTag(const std::string& id) override { records.push_back({id, "<tag>", {}}); }
  void RecordTag(const std::string& id, const std::string& name, const TagArgs& args) override {
    records.push_back({id, name, args});
  }
  void RemoveRecordedTags(const std::string& id, const std::string& name) override {
    removed.push_back(id + "/" + name);
  }
  void OnTweenSyncFinished(SyncToken token) override { syncTokens.push_back(token); }
  void OnTweenDeleteLayer(const std::string& id) override { deleted.push_back(id); }
  // Calls onHandler after recording, which lets a test start a new tween from inside a completion
  // action while the registry is stepping.
  void RunTagHandler(const std::map<std::string, std::string>& handler) override {
    handlers.push_back(handler);
    if (onHandler) onHandler();
  }

  std::shared_ptr<CVelmoraLayer> root;
  std::shared_ptr<CRecordingObject> message = std::make_shared<CRecordingObject>("msg", nullptr);
  std::set<TweenKey> messageKeys;
  std::vector<std::string> errors, removed, deleted;
  std::vector<Record> records;
  std::vector<std::map<std::string, std::string>> handlers;
  std::function<void()> onHandler;
  bool replaying = false;
  std::vector<SyncToken> syncTokens;
};

class TweenTags : public ::testing::Test {
 protected:
  // Flip is called after SetChild so each test starts with no pending back page and "bg" can be
  // found from the root.
  TweenTags() {
    host_.root = CVelmoraLayer::MakeContainer(renderer_, nullptr);
    layer_ = CVelmoraLayer::MakeContainer(renderer_, nullptr);
    host_.root->SetChild("bg", layer_);
    host_.root->Flip();
  }
  // The first StepTo for a tween only starts it, so tests step at 1000 first and count elapsed
  // time from there.
  void StepTo(std::uint32_t now) { registry_.StepTweens(now); }

  std::shared_ptr<CFakeRenderer> renderer_ = std::make_shared<CFakeRenderer>();
  CFakeHost host_;
  CTweenRegistry registry_;
  // The host is passed twice because CFakeHost implements both interfaces the tags need.
  CTweenTags tags_{registry_, host_, host_};
  std::shared_ptr<CVelmoraLayer> layer_;
};

// easein_quad over 1000 ms: at 1500 the run is half done, u = 0.5 gives 0.5² = 0.25, and alpha 255
// maps to 1.0. LyTween returns a zero token because no sync was asked for. On completion the end
// state is recorded as an lyprop with alpha 255.
TEST_F(TweenTags, AlphaFadeWithEasingAndEndStateRecord) {
  layer_->SetAlpha(0.7f);
  EXPECT_FALSE(tags_.LyTween(
      {{"id", "bg"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"time", "1000"},
       {"ease", "easein_quad"}}));
  EXPECT_EQ(layer_->GetAlpha(), 0);  // from is set at once
  EXPECT_EQ(layer_->GetTweenKeys().size(), 1u);
  StepTo(1000);
  StepTo(1500);
  EXPECT_FLOAT_EQ(layer_->GetAlpha(), 0.25f);
  StepTo(2000);
  EXPECT_FLOAT_EQ(layer_->GetAlpha(), 1.0f);
  // The finished tween has left the registry after the step at 2000.
  EXPECT_EQ(registry_.Count(), 0u);
  EXPECT_EQ(host_.records,
            (std::vector<Record>{{"bg", "lyprop", {{"id", "bg"}, {"alpha", "255"}}}}));
}

// With a back page pending, from and each stepped value reach both the layer and its holder. At
// 1050, 50 of 100 ms gives 10 + (20 - 10) * 0.5 = 15.
TEST_F(TweenTags, TweensWriteBothPagesAtOnce) {
  layer_->ApplyProperties({{"top", "1"}});  // a pending back page
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "10"}, {"to", "20"}, {"msec", "100"}});
  EXPECT_EQ(layer_->GetLeft(), 10);
  EXPECT_EQ(layer_->GetHolder()->GetLeft(), 10);
  StepTo(1000);
  StepTo(1050);
  EXPECT_FLOAT_EQ(layer_->GetLeft(), 15);
  EXPECT_FLOAT_EQ(layer_->GetHolder()->GetLeft(), 15);
}

// Every case applies from=50 at once, so the table shows each property's unit: left, top and
// rotate as given, alpha divided by 255, the scales divided by 100.
TEST_F(TweenTags, UnitsOfEachProperty) {
  struct Case {
    const char* param;
    float (IDisplayObject::*get)() const;
    float expected;
  } cases[] = {{"left", &IDisplayObject::GetLeft, 50},     {"top", &IDisplayObject::GetTop, 50},
               {"alpha", &IDisplayObject::GetAlpha, 50 / 255.0f},
               {"xscale", &IDisplayObject::GetXScale, 0.5f},
               {"yscale", &IDisplayObject::GetYScale, 0.5f},
               {"rotate", &IDisplayObject::GetRotate, 50}};
  for (const Case& c : cases) {
    tags_.LyTween({{"id", "bg"}, {"param", c.param}, {"from", "50"}, {"to", "60"}});
    // Calls the getter through its member pointer on the shared layer; the parameter name labels a
    // failure.
    EXPECT_FLOAT_EQ(((*layer_).*c.get)(), c.expected) << c.param;
  }
}

// Only the missing layer logs an error. An unknown parameter such as width creates no tween and no
// record, and logs no second error.
TEST_F(TweenTags, MissingLayerAndUnknownProperty) {
  tags_.LyTween({{"id", "nope"}, {"param", "left"}, {"to", "5"}});
  EXPECT_EQ(host_.errors, std::vector<std::string>{"指定されたレイヤーが見つかりません。"});
  tags_.LyTween({{"id", "bg"}, {"param", "width"}, {"to", "5"}});
  EXPECT_EQ(registry_.Count(), 0u);
  EXPECT_TRUE(host_.records.empty());
  EXPECT_EQ(host_.errors.size(), 1u);
}

// loop=-1 never ends, so the whole tag is recorded instead of an end state, and after 4000 ms the
// tween is still registered. LyTweenDel finishes it at once: left jumps to 100, the keys are
// cleared and recorded bg/lytween tags are removed. The registry drops the ended tween on the next
// step.
TEST_F(TweenTags, EndlessLoopIsRecordedAsItselfAndLyTweenDelStopsAtTheEnd) {
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "0"}, {"to", "100"}, {"time", "100"},
                 {"loop", "-1"}});
  EXPECT_EQ(host_.records, (std::vector<Record>{{"bg", "<tag>", {}}}));
  StepTo(1000);
  StepTo(1050);
  StepTo(5050);
  EXPECT_EQ(registry_.Count(), 1u);
  tags_.LyTweenDel({{"id", "bg"}});
  EXPECT_EQ(layer_->GetLeft(), 100);
  EXPECT_TRUE(layer_->GetTweenKeys().empty());
  EXPECT_EQ(host_.removed, std::vector<std::string>{"bg/lytween"});
  StepTo(5100);
  EXPECT_EQ(registry_.Count(), 0u);
  tags_.LyTweenDel({{"id", "ghost"}});  // silently ignored, records still cleaned
  EXPECT_TRUE(host_.errors.empty());
}

// Each case adds its extra parameters to the same top tween from 1 to 9. The expected record shows
// the value the motion ends on, or a whole-tag record for an endless yoyo and for delete=1.
// delete=0 behaves as no delete.
TEST_F(TweenTags, RecordsPickTheValueTheMotionEndsOn) {
  struct Case {
    TagParams extra;
    Record expected;
  } cases[] = {
      {{{"yoyo", "1"}}, {"bg", "lyprop", {{"id", "bg"}, {"top", "1"}}}},
      {{{"yoyo", "2"}}, {"bg", "lyprop", {{"id", "bg"}, {"top", "9"}}}},
      {{{"loop", "1"}, {"yoyo", "1"}}, {"bg", "lyprop", {{"id", "bg"}, {"top", "9"}}}},
      {{{"repeat", "3"}}, {"bg", "lyprop", {{"id", "bg"}, {"top", "9"}}}},
      {{{"yoyo", "-1"}}, {"bg", "<tag>", {}}},
      {{{"delete", "1"}}, {"bg", "<tag>", {}}},
      {{{"delete", "0"}}, {"bg", "lyprop", {{"id", "bg"}, {"top", "9"}}}},
  };
  for (const Case& c : cases) {
    host_.records.clear();
    TagParams params = {{"id", "bg"}, {"param", "top"}, {"from", "1"}, {"to", "9"}};
    // insert keeps existing keys, and every extra key here is new to params.
    params.insert(c.extra.begin(), c.extra.end());
    tags_.LyTween(params);
    EXPECT_EQ(host_.records, std::vector<Record>{c.expected});
  }
  host_.records.clear();
  // While replaying, neither LyTween nor LyTweenDel records or removes anything.
  host_.replaying = true;
  tags_.LyTween({{"id", "bg"}, {"param", "top"}, {"loop", "-1"}});
  tags_.LyTweenDel({{"id", "bg"}});
  EXPECT_TRUE(host_.records.empty());
  EXPECT_TRUE(host_.removed.empty());
}

// All four tweens end in the step at 1010, and each one runs a single action in the order sync,
// then delete, then label or handler. The first reports its token but neither deletes nor jumps.
// The second deletes bg without jumping, the third jumps to *x with call and the current script
// file, and the fourth runs lua_fn.
TEST_F(TweenTags, CompletionActionsInOrderOfPrecedence) {
  SyncToken token = tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"time", "10"}, {"sync", "1"},
                                   {"delete", "1"}, {"label", "*x"}});
  EXPECT_NE(token, 0u);
  tags_.LyTween({{"id", "bg"}, {"param", "top"}, {"time", "10"}, {"delete", "1"}, {"label", "*x"}});
  tags_.LyTween({{"id", "bg"}, {"param", "alpha"}, {"time", "10"}, {"label", "*x"}, {"call", "1"}});
  tags_.LyTween({{"id", "bg"}, {"param", "rotate"}, {"time", "10"}, {"handler", "lua_fn"}});
  StepTo(1000);
  StepTo(1010);
  EXPECT_EQ(host_.syncTokens, std::vector<SyncToken>{token});
  EXPECT_EQ(host_.deleted, std::vector<std::string>{"bg"});
  ASSERT_EQ(host_.handlers.size(), 2u);
  // The handlers are compared as a set so the test does not depend on the order of completions
  // within one step.
  std::set<std::map<std::string, std::string>> handlers(host_.handlers.begin(),
                                                        host_.handlers.end());
  EXPECT_TRUE(handlers.count({{"file", "current.iet"}, {"label", "*x"}, {"call", "1"}}));
  EXPECT_TRUE(handlers.count({{"handler", "lua_fn"}}));
}

// The handler runs during the step at 1010 and starts a top tween whose from=5 is applied at once.
// The new tween stays pending until the next step, so it starts at 1060 and reaches 5.5 at 1110,
// 50 of its 100 ms.
TEST_F(TweenTags, ATweenMadeByACompletionStartsNextFrame) {
  host_.onHandler = [&] {
    tags_.LyTween({{"id", "bg"}, {"param", "top"}, {"from", "5"}, {"to", "6"}, {"time", "100"}});
  };
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"time", "10"}, {"handler", "h"}});
  StepTo(1000);
  StepTo(1010);
  EXPECT_EQ(layer_->GetTop(), 5);
  EXPECT_EQ(registry_.Count(), 1u);
  StepTo(1060);  // first step of the new tween: it starts here
  EXPECT_EQ(layer_->GetTop(), 5);
  StepTo(1110);
  EXPECT_FLOAT_EQ(layer_->GetTop(), 5.5f);
}

// Inside an open set, LyTween queues its tween instead of starting it. Nothing is registered until
// EndTweenSet registers one queue whose key both layers carry. bg runs from 1000 to 1100, and fg
// starts in that same step at 30 and reaches 35 at 1150.
TEST_F(TweenTags, TweenSetRunsOneAfterAnother) {
  auto other = CVelmoraLayer::MakeContainer(renderer_, nullptr);
  host_.root->SetChild("fg", other);
  tags_.TweenSet({});
  EXPECT_TRUE(tags_.IsTweenSetOpen());
  tags_.TweenSet({});  // nested: ignored
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "10"}, {"to", "20"}, {"time", "100"}});
  tags_.LyTween({{"id", "fg"}, {"param", "left"}, {"from", "30"}, {"to", "40"}, {"time", "100"}});
  EXPECT_EQ(layer_->GetLeft(), 0);  // from waits for the tween's turn
  EXPECT_EQ(registry_.Count(), 0u);
  tags_.EndTweenSet({});
  EXPECT_FALSE(tags_.IsTweenSetOpen());
  ASSERT_EQ(layer_->GetTweenKeys().size(), 1u);
  EXPECT_EQ(layer_->GetTweenKeys(), other->GetTweenKeys());
  StepTo(1000);
  EXPECT_EQ(layer_->GetLeft(), 10);
  EXPECT_EQ(other->GetLeft(), 0);
  StepTo(1100);
  EXPECT_EQ(layer_->GetLeft(), 20);
  EXPECT_EQ(other->GetLeft(), 30);
  StepTo(1150);
  EXPECT_FLOAT_EQ(other->GetLeft(), 35);
  // lytweendel on any target ends the whole queue.
  tags_.LyTweenDel({{"id", "bg"}});
  // Deleting by bg finishes the whole queue, so fg jumps to its to value 40 as well.
  EXPECT_EQ(other->GetLeft(), 40);
  StepTo(1160);
  EXPECT_EQ(registry_.Count(), 0u);
  tags_.EndTweenSet({});  // without an open set: nothing
  EXPECT_EQ(registry_.Count(), 0u);
}

// A sync inside a set makes EndTweenSet return a new token, which is reported only when the set's
// last tween ends. The 10 ms single tween ends by 1100, and the set ends at 1200 after its two 100
// ms tweens.
TEST_F(TweenTags, SyncInATweenSetWaitsFromTheEndOfTheSetForAllOfIt) {
  SyncToken single = tags_.LyTween({{"id", "bg"}, {"param", "top"}, {"time", "10"}, {"sync", "1"}});
  tags_.TweenSet({});
  EXPECT_EQ(tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "0"}, {"to", "10"}, {"time", "100"},
                           {"sync", "1"}}),
            0u);  // no wait inside the set
  tags_.LyTween({{"id", "bg"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"}, {"time", "100"}});
  SyncToken set = tags_.EndTweenSet({});
  EXPECT_NE(set, 0u);
  EXPECT_NE(set, single);
  StepTo(1000);
  StepTo(1100);  // the single tween and the set's first are done
  EXPECT_EQ(host_.syncTokens, std::vector<SyncToken>{single});
  StepTo(1200);
  EXPECT_EQ(host_.syncTokens, (std::vector<SyncToken>{single, set}));
  // A set without sync asks for no wait.
  tags_.TweenSet({});
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"time", "100"}});
  EXPECT_EQ(tags_.EndTweenSet({}), 0u);
}

// DropOpenSet discards the queued tweens: nothing is registered, no keys are set, and a later
// EndTweenSet finds no set and returns 0.
TEST_F(TweenTags, DroppedOpenSetIsForgotten) {
  tags_.TweenSet({});
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "5"}, {"to", "10"}, {"time", "100"}, {"sync", "1"}});
  tags_.DropOpenSet();
  EXPECT_FALSE(tags_.IsTweenSetOpen());
  EXPECT_EQ(tags_.EndTweenSet({}), 0u);
  EXPECT_EQ(registry_.Count(), 0u);
  EXPECT_TRUE(layer_->GetTweenKeys().empty());
}

// "!" targets the root layer and "~msg" the host's message layer, whose keys live in the host's
// set. The endless alpha tween is at 0.5 halfway, and LyTweenDel finishes it on to=255, which is
// 1.0, and clears the keys. An unknown message layer logs exactly one error.
TEST_F(TweenTags, RootAndMessageLayers) {
  tags_.LyTween({{"id", "!"}, {"param", "top"}, {"from", "3"}, {"to", "4"}, {"time", "100"}});
  EXPECT_EQ(host_.root->GetTop(), 3);
  EXPECT_EQ(host_.root->GetTweenKeys().size(), 1u);
  tags_.LyTween({{"id", "~msg"}, {"param", "alpha"}, {"from", "0"}, {"to", "255"},
                 {"time", "100"}, {"loop", "-1"}});
  EXPECT_EQ(host_.message->GetAlpha(), 0);
  EXPECT_EQ(host_.messageKeys.size(), 1u);
  StepTo(1000);
  StepTo(1050);
  EXPECT_FLOAT_EQ(host_.message->GetAlpha(), 0.5f);
  tags_.LyTweenDel({{"id", "~msg"}});
  EXPECT_EQ(host_.message->GetAlpha(), 1.0f);
  EXPECT_TRUE(host_.messageKeys.empty());
  tags_.LyTweenDel({{"id", "!"}});
  EXPECT_EQ(host_.root->GetTop(), 4);
  tags_.LyTween({{"id", "~nobody"}, {"param", "top"}});
  EXPECT_EQ(host_.errors.size(), 1u);
}

// After the layer is removed from the root and the fixture drops its pointer, the running tween
// still keeps it alive. The weak pointer expires only once the tween ends at 1100.
TEST_F(TweenTags, DeletedLayerStaysAliveWhileItsTweenRuns) {
  tags_.LyTween({{"id", "bg"}, {"param", "left"}, {"from", "0"}, {"to", "10"}, {"time", "100"}});
  std::weak_ptr<CVelmoraLayer> weak = layer_;
  DeleteLayer(*host_.root, "bg");
  host_.root->Flip();
  layer_.reset();
  EXPECT_FALSE(weak.expired());
  StepTo(1000);
  StepTo(1100);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace velmora

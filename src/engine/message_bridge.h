// The interpreter's side of the message layers: the text layers by name with
// their font stacks, text animation definitions and click-wait glyph
// settings, the current layer and the chgmsg stack, the ruby capture, and
// the records a load replays to rebuild each layer's page.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/tween.h"
#include "display/velmora_layer.h"
#include "engine/display_bridge.h"
#include "engine/engine_services.h"
#include "script/script_block.h"
#include "text/font_property.h"
#include "text/linkable_text_layer.h"

namespace velmora {

class CVelmora;

class CMessageBridge final : public IMessageLayerHost, public IMessageLayerDirectory {
 public:
  using TweenList = CTextLayer::TweenList;

  // The `glyph` tag's settings of one message layer.
  struct GlyphSettings {
    bool clickSet = false;
    std::string clickLayer;
    float clickLeft = 0, clickTop = 0;
    bool pageSet = false;
    std::string pageLayer;
    float pageLeft = 0, pageTop = 0;
    bool homing = false;
  };

  // The text animation definitions of `scetween` for one message layer.
  struct TweenLists {
    TweenList in, out, show, hide;
  };
  // The backlog's definitions (one set for the whole game).
  struct BacklogTweenLists {
    TweenList downIn, downOut, upIn, upOut;
  };

  struct MessageLayer {
    std::shared_ptr<CLinkableTextLayer> text;
    // The tree's layer around the text while it stands in the tree.
    std::shared_ptr<CVelmoraLayer> wrapper;
    // Its top always equals the text layer's property block.
    std::deque<CFontProperty> fontStack;
    TweenLists tweens;
    GlyphSettings glyph;
    // Tweens that "~name" ids started on the layer.
    std::set<TweenKey> tweenKeys;
  };

  // What a load replays, per message layer name; the numbers are the ids of
  // the game-state save.
  struct Records {
    // 24: the tags that built the current page (restarted by rp).
    std::map<std::string, std::vector<CScriptBlock>> tagLog;
    // 25: the font stack as it stood at the last rp (or first use).
    std::map<std::string, std::vector<CFontProperty>> fontStacks;
    // 66, 67: the prohibit tag in force since the last rp, and a later one.
    std::map<std::string, CScriptBlock> kinsoku, pendingKinsoku;
    // 75, 76: the same for indent and wordparts (one record for both).
    std::map<std::string, CScriptBlock> indent, pendingIndent;
  };

  struct RubyCapture {
    bool on = false;
    std::string base;
    std::string ruby;
  };

  // Where a switched-to layer stands.
  enum class Placement { kKeep, kOutOfTree, kInTree };

  explicit CMessageBridge(CVelmora& engine);
  ~CMessageBridge() override;
  CMessageBridge(const CMessageBridge&) = delete;
  CMessageBridge& operator=(const CMessageBridge&) = delete;

  // Engine start and reset: only the default layer (named "") remains, new
  // and empty; every setting and record starts over.
  void Reset();

  // ---- Layers ----
  const std::string& CurrentName() const { return current_; }
  MessageLayer& Current() { return layers_.at(current_); }
  MessageLayer* Find(const std::string& name);
  const std::map<std::string, MessageLayer>& Layers() const { return layers_; }
  // Makes `name` current (creating it on first use with the default
  // property as its only font style) and places it. Sets
  // s.current_message_layer.
  MessageLayer& SwitchTo(const std::string& name, Placement placement);
  // chgmsg without id: a new decimal name each time.
  std::string IssueName() { return std::to_string(++issuedNames_); }
  std::deque<std::string>& LayerStack() { return layerStack_; }
  // The property new layers start with (fontdefault, fontinit).
  CFontProperty& DefaultFont() { return defaultFont_; }
  // Writes `property` to the current layer's text block and font-stack top.
  void SetCurrentProperty(const CFontProperty& property);
  BacklogTweenLists& BacklogTweens() { return backlogTweens_; }
  RubyCapture& Ruby() { return ruby_; }

  // ---- Records ----
  Records& GetRecords() { return records_; }
  bool IsReplaying() const;
  // Appends `block` to the current layer's page record (not while replaying).
  void Record(const CScriptBlock& block);
  // rp: the page record starts over, pending line-breaking records come
  // into force, and the font stack is kept for a load.
  void RestartRecords();
  // The font stack of the current layer as a load restores it.
  void KeepFontStack();

  // ---- The click-wait glyph ----
  bool GlyphShown() const { return !shownGlyph_.empty(); }
  const std::string& ShownGlyph() const { return shownGlyph_; }

  // IMessageLayerHost
  void RemoveClickWaitIndication() override;
  void ShowClickWaitIndication() override;
  void AnimateNewText(bool complete) override;
  bool InTweensDone() override;
  bool OutTweensDone() override;
  void StopInTweens() override;
  void HideWindow() override;
  void ShowWindow() override;
  std::string CurrentLayerName() override { return current_; }

  // IMessageLayerDirectory
  std::shared_ptr<IDisplayObject> FindMessageLayer(const std::string& name) override;
  std::set<TweenKey>* GetMessageLayerTweenKeys(const std::string& name) override;

 private:
  class CLayerMaker;

  MessageLayer MakeLayer();
  void Place(const std::string& name, MessageLayer& layer, Placement placement);
  void DropLayers();
  // The next block the script runs is rp.
  bool NextTagIsPageEnd() const;

  CVelmora& engine_;
  std::shared_ptr<CLayerMaker> layerMaker_;
  std::map<std::string, MessageLayer> layers_;
  std::string current_;
  std::deque<std::string> layerStack_;
  CFontProperty defaultFont_;
  BacklogTweenLists backlogTweens_;
  RubyCapture ruby_;
  Records records_;
  std::uint32_t issuedNames_ = 0;
  // The glyph being shown: its layer name, the layer, the message layer
  // that carries it when homing.
  std::string shownGlyph_;
  std::shared_ptr<ILayer> shownObject_;
  std::string shownCarrier_;
  bool shownHoming_ = false;
};

}  // namespace velmora

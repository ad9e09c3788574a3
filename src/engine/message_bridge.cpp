// The message layers: making and placing them, the current layer, the
// records of their pages, the click-wait glyph and the interpreter's calls
// on the current layer.
#include "engine/message_bridge.h"

#include <functional>

#include "engine/velmora.h"
#include "host/file.h"
#include "text/font_renderer.h"

namespace velmora {

namespace {

constexpr char kCurrentLayerVariable[] = "s.current_message_layer";

}  // namespace

// The renderer as the text layers see it: every layer they make (glyph cells,
// link highlights) is a layer of the stage, which reads the pointer, so link
// highlights get their clicks.
class CMessageBridge::CLayerMaker final : public IGraphicsRenderer {
 public:
  CLayerMaker(std::shared_ptr<IGraphicsRenderer> renderer, std::function<std::shared_ptr<ILayer>()> makeLayer)
      : renderer_(std::move(renderer)), makeLayer_(std::move(makeLayer)) {}

  bool Initialize(CWindow* window) override { return renderer_->Initialize(window); }
  void BeginFrame() override { renderer_->BeginFrame(); }
  void EndFrame() override { renderer_->EndFrame(); }
  void Clear() override { renderer_->Clear(); }
  int GetWidth() const override { return renderer_->GetWidth(); }
  int GetHeight() const override { return renderer_->GetHeight(); }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return renderer_->GetRenderTarget(); }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override {
    renderer_->SetRenderTarget(std::move(surface));
  }
  void Capture(ISurface& surface) override { renderer_->Capture(surface); }
  int GetPendingClear() const override { return renderer_->GetPendingClear(); }
  void SetPendingClear(int pending) override { renderer_->SetPendingClear(pending); }
  std::shared_ptr<ILayer> CreateLayer() override { return makeLayer_(); }
  std::shared_ptr<ISurface> CreateSurface() override { return renderer_->CreateSurface(); }

 private:
  std::shared_ptr<IGraphicsRenderer> renderer_;
  std::function<std::shared_ptr<ILayer>()> makeLayer_;
};

CMessageBridge::CMessageBridge(CVelmora& engine)
    : engine_(engine), defaultFont_(engine.CharsetMode()) {
  CDisplayBridge& display = engine.Display();
  // The stage outlives the text layers' use of it: it holds them itself.
  layerMaker_ = std::make_shared<CLayerMaker>(display.Stage().Renderer(),
                                              [&display] { return display.CreateRendererLayer(); });
  display.SetMessageLayers(this);
  SwitchTo("", Placement::kOutOfTree);
}

CMessageBridge::~CMessageBridge() {
  engine_.Display().SetMessageLayers(nullptr);
  DropLayers();
}

CMessageBridge::MessageLayer CMessageBridge::MakeLayer() {
  CDisplayBridge& display = engine_.Display();
  const int mode = engine_.CharsetMode();
  // The engine owns the file service; the fonts only borrow it.
  std::shared_ptr<CFileFactory> files(engine_.GetServices().files, [](CFileFactory*) {});
  std::shared_ptr<IGraphicsRenderer> renderer = display.Stage().Renderer();
  auto fonts = std::make_shared<CFontRenderer>(
      CFontRenderer::MakeStandardChain(files, display.Stage().Loaders(), mode),
      [renderer] { return renderer->CreateSurface(); }, mode);
  MessageLayer layer;
  layer.text = std::make_shared<CLinkableTextLayer>(fonts, layerMaker_, &display.Tweens(), mode);
  return layer;
}

void CMessageBridge::DropLayers() {
  CDisplayBridge& display = engine_.Display();
  for (auto& [name, layer] : layers_) {
    for (TweenKey key : layer.tweenKeys) {
      if (ITween* tween = display.Tweens().FindTween(key)) tween->Stop();
    }
    layer.text->StopInTweens();
    display.Stage().RemoveMessageLayer(name);
  }
  layers_.clear();
}

void CMessageBridge::Reset() {
  // The tree the glyph came from is gone already.
  if (shownHoming_) {
    if (MessageLayer* carrier = Find(shownCarrier_)) carrier->text->SetGlyph(nullptr);
  }
  shownGlyph_.clear();
  shownObject_.reset();
  shownCarrier_.clear();
  shownHoming_ = false;
  DropLayers();
  current_.clear();
  layerStack_.clear();
  defaultFont_ = CFontProperty(engine_.CharsetMode());
  backlogTweens_ = BacklogTweenLists();
  ruby_ = RubyCapture();
  records_ = Records();
  SwitchTo("", Placement::kOutOfTree);
}

CMessageBridge::MessageLayer* CMessageBridge::Find(const std::string& name) {
  auto it = layers_.find(name);
  return it == layers_.end() ? nullptr : &it->second;
}

CMessageBridge::MessageLayer& CMessageBridge::SwitchTo(const std::string& name, Placement placement) {
  auto [it, made] = layers_.try_emplace(name);
  MessageLayer& layer = it->second;
  if (made) {
    layer = MakeLayer();
    layer.text->SetProperty(defaultFont_);
    layer.fontStack = {defaultFont_};
    // A new layer stands outside the tree unless told otherwise.
    if (placement == Placement::kKeep) placement = Placement::kOutOfTree;
  }
  current_ = name;
  if (made) KeepFontStack();
  Place(name, layer, placement);
  engine_.Variables().SetText(kCurrentLayerVariable, name);
  return layer;
}

void CMessageBridge::Place(const std::string& name, MessageLayer& layer, Placement placement) {
  CDisplayBridge& display = engine_.Display();
  CVelmoraLayer& root = *display.Root();
  // The default layer has no name to stand under in the tree.
  if (placement == Placement::kInTree && name.empty()) placement = Placement::kOutOfTree;
  switch (placement) {
    case Placement::kKeep:
      return;
    case Placement::kOutOfTree:
      if (layer.wrapper) {
        // Off both pages at once: from now on the stage draws it itself.
        if (root.Find(name) == layer.wrapper) root.DetachChild(name);
        layer.wrapper.reset();
      }
      display.Stage().SetMessageLayer(name, layer.text, false);
      return;
    case Placement::kInTree:
      if (!layer.wrapper || root.Find(name) != layer.wrapper) {
        layer.wrapper = CVelmoraLayer::MakeWrapped(display.Stage().Renderer(),
                                                   display.Stage().ImageCache(), layer.text);
        // A back page would be an empty clone of the text: edits go to the
        // page that is shown.
        layer.wrapper->SetNoBackPage(true);
        root.AttachChild(name, layer.wrapper);
      }
      display.Stage().SetMessageLayer(name, layer.text, true);
      return;
  }
}

void CMessageBridge::SetCurrentProperty(const CFontProperty& property) {
  MessageLayer& layer = Current();
  layer.text->SetProperty(property);
  if (layer.fontStack.empty()) {
    layer.fontStack.push_back(property);
  } else {
    layer.fontStack.back() = property;
  }
}

// ---------------------------------------------------------------- records

bool CMessageBridge::IsReplaying() const { return engine_.Display().IsReplaying(); }

void CMessageBridge::Record(const CScriptBlock& block) {
  if (!IsReplaying()) records_.tagLog[current_].push_back(block);
}

void CMessageBridge::RestartRecords() {
  if (IsReplaying()) return;
  std::vector<CScriptBlock>& log = records_.tagLog[current_];
  log.clear();
  if (ruby_.on) {
    // A ruby block that overflowed is written again on the new page by its
    // /ruby; the new page's record must open it as the old one did.
    const int line = engine_.Caret().block.Line();
    log.emplace_back("ruby", CScriptBlock::ParamMap{{"text", ruby_.ruby}}, line);
    log.emplace_back("print", CScriptBlock::ParamMap{{"data", ruby_.base}}, line);
  }
  auto promote = [this](std::map<std::string, CScriptBlock>& pending,
                        std::map<std::string, CScriptBlock>& inForce) {
    auto it = pending.find(current_);
    if (it == pending.end()) return;
    inForce[current_] = std::move(it->second);
    pending.erase(it);
  };
  promote(records_.pendingKinsoku, records_.kinsoku);
  promote(records_.pendingIndent, records_.indent);
  KeepFontStack();
}

void CMessageBridge::KeepFontStack() {
  if (IsReplaying()) return;
  const MessageLayer& layer = Current();
  records_.fontStacks[current_].assign(layer.fontStack.begin(), layer.fontStack.end());
}

// ---------------------------------------------------------------- glyph

bool CMessageBridge::NextTagIsPageEnd() const {
  const CCaret& caret = engine_.Caret();
  if (!caret.insertQueue.empty()) return caret.insertQueue.front().Name() == "rp";
  const LoadedScript* script = engine_.FindScript(caret.file);
  if (!script || caret.index < 0 || static_cast<std::size_t>(caret.index) >= script->blocks.size()) {
    return false;
  }
  return script->blocks[static_cast<std::size_t>(caret.index)].Name() == "rp";
}

void CMessageBridge::ShowClickWaitIndication() {
  if (GlyphShown()) return;
  MessageLayer& layer = Current();
  const GlyphSettings& g = layer.glyph;
  std::string name;
  float left = 0, top = 0;
  if (g.pageSet && !g.pageLayer.empty() && NextTagIsPageEnd()) {
    name = g.pageLayer, left = g.pageLeft, top = g.pageTop;
  } else if (g.clickSet && !g.clickLayer.empty()) {
    name = g.clickLayer, left = g.clickLeft, top = g.clickTop;
  } else {
    return;
  }
  CVelmoraLayer& root = *engine_.Display().Root();
  std::shared_ptr<ILayer> glyph = root.Find(name);
  if (!glyph) return;
  shownGlyph_ = name;
  shownHoming_ = g.homing;
  if (!g.homing) {
    glyph->SetVisible(true);
    return;
  }
  glyph->SetLeft(left);
  glyph->SetTop(top);
  glyph->SetVisible(true);
  // It follows the end of the text, so it leaves the tree meanwhile.
  root.DetachChild(name);
  layer.text->SetGlyph(glyph);
  shownObject_ = std::move(glyph);
  shownCarrier_ = current_;
}

void CMessageBridge::RemoveClickWaitIndication() {
  if (!GlyphShown()) return;
  CVelmoraLayer& root = *engine_.Display().Root();
  if (shownHoming_) {
    if (shownObject_) {
      shownObject_->SetVisible(false);
      if (MessageLayer* carrier = Find(shownCarrier_)) carrier->text->SetGlyph(nullptr);
      root.AttachChild(shownGlyph_, shownObject_);
    }
  } else if (std::shared_ptr<ILayer> glyph = root.Find(shownGlyph_)) {
    glyph->SetVisible(false);
  }
  shownGlyph_.clear();
  shownObject_.reset();
  shownCarrier_.clear();
  shownHoming_ = false;
}

// ---------------------------------------------------------------- the current layer

void CMessageBridge::AnimateNewText(bool complete) {
  MessageLayer& layer = Current();
  layer.text->AnimateNewText(complete ? TweenList{} : layer.tweens.in, true);
}

bool CMessageBridge::InTweensDone() { return Current().text->InTweensDone(); }

bool CMessageBridge::OutTweensDone() { return Current().text->OutTweensDone(); }

// The text must stand complete: stopped tweens leave characters mid-way
// until the layout puts every one back at its place and full alpha.
void CMessageBridge::StopInTweens() { Current().text->StopInTweensAndRelayout(); }

void CMessageBridge::HideWindow() {
  MessageLayer& layer = Current();
  layer.text->DisableLinks();
  layer.text->StopInTweensAndRelayout();
  layer.text->AnimateNewText(layer.tweens.hide, false);
}

void CMessageBridge::ShowWindow() {
  MessageLayer& layer = Current();
  layer.text->EnableLinks();
  layer.text->StopInTweensAndRelayout();
  layer.text->AnimateNewText(layer.tweens.show, false);
}

std::shared_ptr<IDisplayObject> CMessageBridge::FindMessageLayer(const std::string& name) {
  MessageLayer* layer = Find(name);
  return layer ? layer->text : nullptr;
}

std::set<TweenKey>* CMessageBridge::GetMessageLayerTweenKeys(const std::string& name) {
  MessageLayer* layer = Find(name);
  return layer ? &layer->tweenKeys : nullptr;
}

}  // namespace velmora

/*
 * Connects the engine to the display. The constructor builds a CStage from the ini settings and
 * the engine's services, and falls back to a software renderer when no renderer is given. The
 * bridge then serves CTweenTags as both its host and its event sink, and tween completions come
 * back through it into the engine. It keeps a log of script blocks for each layer, which tags
 * append to and which deletions and renames rewrite; writes to this log are skipped while
 * replaying. The tag functions at the end route the four tween tags and start an engine wait when
 * a token comes back.
 */
#include "engine/display_bridge.h"

#include <cstring>

#include "display/gdi_renderer.h"
#include "display/image_loader.h"
#include "display/surface_manager.h"
#include "engine/velmora.h"
#include "host/dynamic_variables.h"
#include "platform/charset.h"

namespace velmora {

namespace {

// Length of FadeLayer's alpha tween, in milliseconds.
constexpr std::uint32_t kFadeMs = 1000;
// The stage size used when headless and ini.Width or ini.Height is 0 or negative.
constexpr int kDefaultStageWidth = 800;
constexpr int kDefaultStageHeight = 600;

// The files service is the engine's; the loaders only borrow it.
std::shared_ptr<CFileFactory> Borrowed(CFileFactory* files) {
  // The no-op deleter leaves ownership with the engine. The factory must outlive every loader and
  // cache that holds this pointer.
  return std::shared_ptr<CFileFactory>(files, [](CFileFactory*) {});
}

}  // namespace

// The stage tells the pointer input how window pixels map to stage pixels.
class CDisplayBridge::CInputMapping final : public IViewMapping {
 public:
  explicit CInputMapping(CInputBase& input) : input_(input) {}
  void SetScale(float scale) override { input_.SetScale(scale); }
  void SetOrigin(float x, float y) override { input_.SetOrigin(x, y); }

 private:
  CInputBase& input_;
};

// What layers see of the pointer: the input's game point (stage pixels),
// that point through the stage's view for hit tests, and the primary button.
class CDisplayBridge::CPointer final : public IPointerSource {
 public:
  explicit CPointer(CVelmoraInput& input) : input_(input) {}
  void SetStage(const CStage* stage) { stage_ = stage; }
  TPoint<float> GetPointerPosition() const override {
    const TGamePoint p = input_.GamePoint();
    return {p.x, p.y};
  }
  TPoint<float> GetPointerViewPosition() const override {
    const TPoint<float> p = GetPointerPosition();
    // Without a stage, the view position equals the stage position.
    return stage_ ? stage_->ViewMatrix().Apply(p.x, p.y) : p;
  }
  // Clicked reports the button's up edge, Pressed its down edge and Held its current state.
  bool PrimaryClicked() const override { return input_.IsUpEdge(kKeyPrimaryButton); }
  bool PrimaryPressed() const override { return input_.IsDownEdge(kKeyPrimaryButton); }
  bool PrimaryHeld() const override { return input_.IsDown(kKeyPrimaryButton); }

 private:
  CVelmoraInput& input_;
  const CStage* stage_ = nullptr;
};

// tweenTags_ receives *this twice: once as the host and once as the event sink.
CDisplayBridge::CDisplayBridge(CVelmora& engine)
    : engine_(engine),
      inputMapping_(std::make_unique<CInputMapping>(engine.GetServices().input->Input())),
      pointer_(std::make_unique<CPointer>(engine.GetServices().input->Input())),
      tweenTags_(tweens_, *this, *this) {
  const CDynamicVariables& config = CDynamicVariables::Instance();
  const CVelmora::Services& services = engine.GetServices();
  StageSetup setup;
  setup.renderer = services.renderer;
  setup.softwareRenderer = services.softwareRenderer;
  setup.stageWidth = config.GetInt("ini.Width");
  setup.stageHeight = config.GetInt("ini.Height");
  if (!setup.renderer) {
    // Headless: the back buffer is the stage itself.
    if (setup.stageWidth <= 0) setup.stageWidth = kDefaultStageWidth;
    if (setup.stageHeight <= 0) setup.stageHeight = kDefaultStageHeight;
    auto software = std::make_shared<CGdiRenderer>(setup.stageWidth, setup.stageHeight);
    software->Initialize(nullptr);
    setup.renderer = software;
    setup.softwareRenderer = true;
  }
  loaders_ = CImageLoaders::MakeStandard(Borrowed(services.files));
  // A negative ini.SurfaceCacheSize is clamped to 0 before the cast to size_t, where it would
  // otherwise become a huge size.
  imageCache_ = std::make_shared<CSurfaceManager>(
      setup.renderer, CSurfaceManager::StandardLoaders(Borrowed(services.files)),
      static_cast<std::size_t>(std::max(0, config.GetInt("ini.SurfaceCacheSize"))));
  setup.sideCut = config.GetBool("ini.SideCut");
  setup.sidePicture = config.GetString("ini.SidePicture");
  setup.powerSaving = config.GetInt("ini.PowerSaving");
  setup.loaders = loaders_;
  setup.imageCache = imageCache_;
  setup.input = inputMapping_.get();
  setup.pointer = pointer_.get();
  setup.tweens = &tweens_;
  stage_ = std::make_unique<CStage>(std::move(setup));
  // The pointer had to exist before the stage, because setup hands it to the stage. Until this
  // call its view position equals its stage position.
  pointer_->SetStage(stage_.get());
}

CDisplayBridge::~CDisplayBridge() {
  // Tweens hold setters into the stage's layers.
  tweens_.DropAll();
}

void CDisplayBridge::Rebuild() {
  // Finishing would run completion actions, which jump the fresh script.
  DropTweens();
  stage_->ResetRoot();
  RemoveCover();
  // The save log goes together with the layers it describes.
  layerTagLog_.clear();
}

void CDisplayBridge::FinishTransition() {
  stage_->FinishTransition();
  EndTransition();
}

// The engine resumes only when the stage reports that the transition has now ended.
void CDisplayBridge::EndTransition() {
  if (stage_->EndTransition()) engine_.ResumeStatus();
}

std::unique_ptr<CSurface> CDisplayBridge::StagePicture() { return stage_->CaptureStage(); }

// A half-built tween set is discarded too, so a later lytween is not queued into it.
void CDisplayBridge::DropTweens() {
  tweens_.DropAll();
  tweenTags_.DropOpenSet();
}

// Returns null when nothing is at the path or when what is found is not a CVelmoraLayer.
std::shared_ptr<CVelmoraLayer> CDisplayBridge::FindLayer(const std::string& path) const {
  return std::dynamic_pointer_cast<CVelmoraLayer>(Root()->Find(path));
}

void CDisplayBridge::Update() { stage_->Update(); }

void CDisplayBridge::SetPaused(bool paused) { Root()->SetPaused(paused); }

bool CDisplayBridge::SetLayerVisible(const std::string& path, bool visible) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(path);
  if (!layer) return false;
  layer->SetVisible(visible);
  return true;
}

// Earlier tweens on the layer are finished first, so none of them keeps setting the layer after
// the fade. Fading out runs from the current alpha to 0 and does not hide the layer. Fading in
// starts at 0 and ends on the layer alpha; a layer alpha of 0.6 fades from 0 to 0.6 over 1000 ms.
void CDisplayBridge::FadeLayer(const std::string& path, bool in) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(path);
  if (!layer) return;
  layer->FinishTweens(tweens_);
  float from = layer->GetAlpha();
  float to = 0.0f;
  if (in) {
    layer->SetAlpha(0.0f);
    layer->SetVisible(true);
    from = 0.0f;
    to = layer->GetLayerAlpha();
  }
  // The weak_ptr keeps the tween from holding a deleted layer alive; once the layer is gone, the
  // setter does nothing.
  std::weak_ptr<CVelmoraLayer> target = layer;
  auto tween = std::make_unique<TTween<float>>(
      [target](float alpha) {
        if (auto l = target.lock()) l->SetAlpha(alpha);
      },
      from, to, kFadeMs, 0);
  layer->RegisterTween(tweens_.AddTween(std::move(tween)));
}

// The previous cover is always removed first. If the picture does not load, false is returned and
// no cover is shown.
bool CDisplayBridge::ShowCover(const std::string& picture) {
  RemoveCover();
  coverSurface_ = imageCache_->GetImage(picture);
  if (!coverSurface_) return false;
  std::shared_ptr<ILayer> cover = stage_->Renderer()->CreateLayer();
  cover->SetSurface(coverSurface_);
  stage_->SetCover(std::move(cover));
  return true;
}

void CDisplayBridge::RemoveCover() {
  stage_->SetCover(nullptr);
  // The surface came from GetImage, so it is handed back through ReleaseImage.
  if (coverSurface_) imageCache_->ReleaseImage(coverSurface_);
  coverSurface_.reset();
}

// Until message layers are connected, every message-layer lookup returns null.
std::shared_ptr<IDisplayObject> CDisplayBridge::FindMessageLayer(const std::string& name) {
  return messageLayers_ ? messageLayers_->FindMessageLayer(name) : nullptr;
}

std::set<TweenKey>* CDisplayBridge::GetMessageLayerTweenKeys(const std::string& name) {
  return messageLayers_ ? messageLayers_->GetMessageLayerTweenKeys(name) : nullptr;
}

void CDisplayBridge::LogTagError(const std::string& message) {
  std::string text = Utf8ToEngine(engine_.CharsetMode(), message);
  // The message is converted to the engine's charset, and the current block supplies the location.
  engine_.LogTagError(1, engine_.Caret().block, "%s", text.c_str());
}

std::string CDisplayBridge::CurrentScriptFile() const { return engine_.Caret().file; }

void CDisplayBridge::RecordCurrentTag(const std::string& id) {
  // The whole current block is stored, so a replay runs the same tag again.
  if (!replaying_) layerTagLog_[id].push_back(engine_.Caret().block);
}

void CDisplayBridge::RecordTag(const std::string& id, const std::string& name, const TagArgs& args) {
  if (replaying_) return;
  // The new block carries the line number of the tag now running.
  CScriptBlock block(name, {}, engine_.Caret().block.Line());
  for (const auto& [key, value] : args) block.SetParam(key, value);
  layerTagLog_[id].push_back(std::move(block));
}

// Unlike RemoveRecords, this leaves an emptied list in the log.
void CDisplayBridge::RemoveRecordedTags(const std::string& id, const std::string& name) {
  auto it = layerTagLog_.find(id);
  if (it == layerTagLog_.end()) return;
  std::erase_if(it->second, [&name](const CScriptBlock& b) { return b.Name() == name; });
}

// Replaces the layer's whole list with this one block.
void CDisplayBridge::SetRecords(const std::string& id, const CScriptBlock& block) {
  if (!replaying_) layerTagLog_[id] = {block};
}

void CDisplayBridge::AppendRecord(const std::string& id, const CScriptBlock& block) {
  if (!replaying_) layerTagLog_[id].push_back(block);
}

void CDisplayBridge::RemoveRecords(const std::string& id,
                                   const std::function<bool(const CScriptBlock&)>& match) {
  if (replaying_) return;
  auto it = layerTagLog_.find(id);
  if (it == layerTagLog_.end()) return;
  std::erase_if(it->second, match);
  // A list that becomes empty drops its id from the log.
  if (it->second.empty()) layerTagLog_.erase(it);
}

void CDisplayBridge::DeleteLayerWithRecords(const std::string& id) {
  // The layer and each of its dotted descendants lose their records.
  for (const std::string& name : DeleteLayer(*Root(), id)) {
    if (!replaying_) layerTagLog_.erase(name);
  }
}

// Returns kNotFound without a source layer and kNoPlace when the target path runs through a layer
// that is not a container. Otherwise it moves the layer together with its records.
CDisplayBridge::RenameResult CDisplayBridge::RenameLayer(const std::string& id,
                                                         const std::string& to) {
  std::shared_ptr<ILayer> layer = Root()->Find(id);
  if (!layer) return RenameResult::kNotFound;
  if (to == id) return RenameResult::kDone;
  // A path through an image layer cannot hold the layer: keep it where it is
  // rather than lose it.
  for (std::size_t dot = to.find('.'); dot != std::string::npos; dot = to.find('.', dot + 1)) {
    const std::string prefix = to.substr(0, dot);
    if (prefix == id) break;  // goes away with the move
    auto* parent = dynamic_cast<CLayerSet*>(Root()->Find(prefix).get());
    if (parent && parent->GetKind() != CLayerSet::kContainer) return RenameResult::kNoPlace;
    if (!parent) break;
  }
  // The layer object stays alive in `layer` while it is out of the tree.
  std::set<std::string> names = DeleteLayer(*Root(), id);
  // Taken out before the target goes: the target may hold the layer itself.
  TagLog moved;
  if (!replaying_) {
    for (const std::string& name : names) {
      auto it = layerTagLog_.find(name);
      if (it == layerTagLog_.end()) continue;
      // The id prefix is swapped for `to`: renaming "a" to "x" turns the records of "a.b" into
      // "x.b", and each record's id parameter is rewritten to match.
      const std::string newName = to + name.substr(std::min(id.size(), name.size()));
      for (CScriptBlock& record : it->second) record.SetParam("id", newName);
      moved[newName] = std::move(it->second);
      layerTagLog_.erase(it);
    }
  }
  // An existing layer at the target is deleted with its records. The moved records are put back
  // only after that, so they are not erased with it.
  if (Root()->Find(to)) DeleteLayerWithRecords(to);
  Root()->SetChild(to, layer);
  for (auto& [name, records] : moved) layerTagLog_[name] = std::move(records);
  return RenameResult::kDone;
}

const IPointerSource* CDisplayBridge::Pointer() const {
  return pointer_.get();
}

std::shared_ptr<ISurface> CDisplayBridge::LeaseImage(const std::string& name) {
  return CSurfaceManager::Lease(imageCache_, name);
}

// The engine receives the token that BeginTweenWait was given.
void CDisplayBridge::OnTweenSyncFinished(SyncToken token) {
  engine_.EndTweenWait(token);
}

void CDisplayBridge::OnTweenDeleteLayer(const std::string& id) {
  DeleteLayerWithRecords(id);
}

void CDisplayBridge::RunTagHandler(const std::map<std::string, std::string>& handler) {
  // Tween completions always reach the interpreter, once per completion.
  engine_.RaiseEvent(2, true, CScriptBlock("tweenfinish", handler, engine_.Caret().block.Line()));
}

namespace {

CDisplayBridge& Bridge(CVelmora& engine) { return engine.Display(); }

// A nonzero token makes the engine wait for that tween; 0 lets the script go on at once.
void TagLyTween(CVelmora& engine, CScriptBlock& block, bool) {
  SyncToken token = Bridge(engine).TweenTags().LyTween(block.Params());
  if (token != 0) engine.BeginTweenWait(token);
}
void TagLyTweenDel(CVelmora& engine, CScriptBlock& block, bool) { Bridge(engine).TweenTags().LyTweenDel(block.Params()); }
void TagTweenSet(CVelmora& engine, CScriptBlock& block, bool) { Bridge(engine).TweenTags().TweenSet(block.Params()); }
void TagEndTweenSet(CVelmora& engine, CScriptBlock& block, bool) {
  SyncToken token = Bridge(engine).TweenTags().EndTweenSet(block.Params());
  if (token != 0) engine.BeginTweenWait(token);
}

}  // namespace

// The set's closing tag is registered under its own name, "/tweenset".
void RegisterTweenTags(TagTable& tags) {
  tags["lytween"] = TagLyTween;
  tags["lytweendel"] = TagLyTweenDel;
  tags["tweenset"] = TagTweenSet;
  tags["/tweenset"] = TagEndTweenSet;
}

}  // namespace velmora

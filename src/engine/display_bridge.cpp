#include "engine/display_bridge.h"

#include "platform/charset.h"
#include "engine/velmora.h"

namespace velmora {

namespace {

constexpr std::uint32_t kFadeMs = 1000;

}  // namespace

CDisplayBridge::CDisplayBridge(CVelmora& engine)
    : engine_(engine), root_(CVelmoraLayer::MakeContainer(nullptr, nullptr)), tweenTags_(tweens_, *this, *this) {}

void CDisplayBridge::Rebuild() {
  // Finishing would run completion actions, which jump the fresh script.
  DropTweens();
  root_ = CVelmoraLayer::MakeContainer(nullptr, nullptr);
  layerTagLog_.clear();
}

void CDisplayBridge::DropTweens() {
  tweens_.DropAll();
  tweenTags_.DropOpenSet();
}

std::shared_ptr<CVelmoraLayer> CDisplayBridge::FindLayer(const std::string& path) const {
  return std::dynamic_pointer_cast<CVelmoraLayer>(root_->Find(path));
}

void CDisplayBridge::Update() { root_->Update(CMatrix2D(), 1.0f); }

void CDisplayBridge::SetPaused(bool paused) { root_->SetPaused(paused); }

bool CDisplayBridge::SetLayerVisible(const std::string& path, bool visible) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(path);
  if (!layer) return false;
  layer->SetVisible(visible);
  return true;
}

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
  std::weak_ptr<CVelmoraLayer> target = layer;
  auto tween = std::make_unique<TTween<float>>(
      [target](float alpha) {
        if (auto l = target.lock()) l->SetAlpha(alpha);
      },
      from, to, kFadeMs, 0);
  layer->RegisterTween(tweens_.AddTween(std::move(tween)));
}

bool CDisplayBridge::ShowCover(const std::string& picture) {
  // The cover is drawn by the stage; until then it is only remembered.
  coverPicture_ = picture;
  return true;
}

void CDisplayBridge::RemoveCover() { coverPicture_.clear(); }

std::shared_ptr<IDisplayObject> CDisplayBridge::FindMessageLayer(const std::string&) { return nullptr; }

std::set<TweenKey>* CDisplayBridge::GetMessageLayerTweenKeys(const std::string&) { return nullptr; }

void CDisplayBridge::LogTagError(const std::string& message) {
  std::string text = Utf8ToEngine(engine_.CharsetMode(), message);
  engine_.LogTagError(1, engine_.Caret().block, "%s", text.c_str());
}

std::string CDisplayBridge::CurrentScriptFile() const { return engine_.Caret().file; }

void CDisplayBridge::RecordCurrentTag(const std::string& id) {
  if (!replaying_) layerTagLog_[id].push_back(engine_.Caret().block);
}

void CDisplayBridge::RecordTag(const std::string& id, const std::string& name, const TagArgs& args) {
  if (replaying_) return;
  CScriptBlock block(name, {}, engine_.Caret().block.Line());
  for (const auto& [key, value] : args) block.SetParam(key, value);
  layerTagLog_[id].push_back(std::move(block));
}

void CDisplayBridge::RemoveRecordedTags(const std::string& id, const std::string& name) {
  auto it = layerTagLog_.find(id);
  if (it == layerTagLog_.end()) return;
  std::erase_if(it->second, [&name](const CScriptBlock& b) { return b.Name() == name; });
}

void CDisplayBridge::OnTweenSyncFinished(SyncToken token) { engine_.EndTweenWait(token); }

void CDisplayBridge::OnTweenDeleteLayer(const std::string& id) {
  for (const std::string& name : DeleteLayer(*root_, id)) layerTagLog_.erase(name);
}

void CDisplayBridge::RunTagHandler(const std::map<std::string, std::string>& handler) {
  // Tween completions always reach the interpreter, once per completion.
  engine_.RaiseEvent(2, true, CScriptBlock("tweenfinish", handler, engine_.Caret().block.Line()));
}

namespace {

CDisplayBridge& Bridge(CVelmora& engine) { return engine.Display(); }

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

void RegisterTweenTags(TagTable& tags) {
  tags["lytween"] = TagLyTween;
  tags["lytweendel"] = TagLyTweenDel;
  tags["tweenset"] = TagTweenSet;
  tags["/tweenset"] = TagEndTweenSet;
}

}  // namespace velmora

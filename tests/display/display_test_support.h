// Display test helpers: a node that records its walks, a renderer that
// records targets and hands out recording layers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "display/renderer.h"
#include "display/renderer_layer.h"

namespace velmora::test {

// Shared between nodes and layers, so a test can check the order of calls across several objects.
struct WalkLog {
  std::vector<std::string> entries;
};

// A node with a content size that logs "name:update" / "name:render".
class CRecordingObject : public CDisplayObject {
 public:
  // log may be null; the object then records only its last* fields.
  CRecordingObject(std::string name, WalkLog* log, float width = 0, float height = 0)
      : name_(std::move(name)), log_(log), width_(width), height_(height) {}
  // With copyProperties the copy keeps every field, including the last* values. Without it, the
  // copy keeps only the name, log and size.
  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override {
    if (copyProperties) return std::make_shared<CRecordingObject>(*this);
    return std::make_shared<CRecordingObject>(name_, log_, width_, height_);
  }
  // Reports a fixed content size, which the bounds and outline tests rely on, where the base
  // object reports 0.
  float GetWidth() const override { return width_; }
  float GetHeight() const override { return height_; }
  void OnUpdate(const CMatrix2D& m, float alpha, std::uint32_t dirty) override {
    Record("update", m, alpha, dirty);
  }
  void OnRender(const CMatrix2D& m, float alpha, std::uint32_t dirty) override {
    Record("render", m, alpha, dirty);
  }
  // These hold the arguments of the most recent OnUpdate or OnRender, whichever ran last.
  CMatrix2D lastMatrix{};
  float lastAlpha = -1;
  std::uint32_t lastDirty = 0;

 private:
  void Record(const char* what, const CMatrix2D& m, float alpha, std::uint32_t dirty) {
    if (log_) log_->entries.push_back(name_ + ":" + what);
    lastMatrix = m;
    lastAlpha = alpha;
    lastDirty = dirty;
  }
  std::string name_;
  WalkLog* log_;
  float width_, height_;
};

// A renderer layer that logs its draws with the target it drew into.
class CRecordingLayer : public CLayer {
 public:
  CRecordingLayer(IGraphicsRenderer* owner, std::string name, WalkLog* log)
      : CLayer(owner), name_(std::move(name)), log_(log) {}
  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override {
    if (copyProperties) return std::make_shared<CRecordingLayer>(*this);
    return std::make_shared<CRecordingLayer>(owner_, name_, log_);
  }
  // Logs "offscreen" whenever the owning renderer has a render target set at draw time, and
  // "screen" otherwise.
  void OnRender(const CMatrix2D& m, float alpha, std::uint32_t) override {
    lastMatrix = m;
    lastAlpha = alpha;
    if (!log_) return;
    std::string target = "screen";
    if (owner_ && owner_->GetRenderTarget()) target = "offscreen";
    log_->entries.push_back(name_ + ":render@" + target);
  }
  void SetName(std::string name) { name_ = std::move(name); }
  CMatrix2D lastMatrix{};
  float lastAlpha = -1;

 private:
  std::string name_;
  WalkLog* log_;
};

class CFakeRenderer : public IGraphicsRenderer {
 public:
  explicit CFakeRenderer(WalkLog* log = nullptr) : log_(log) {}
  // Initialize always reports failure; the fake is driven only through its other calls.
  bool Initialize(CWindow*) override { return false; }
  void BeginFrame() override {}
  void EndFrame() override {}
  // Counts each clear and passes it on to the current target, if there is one.
  void Clear() override {
    ++clears;
    if (target_) target_->Clear();
  }
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  // Counts every switch, including switching back to the screen with null.
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override {
    target_ = std::move(surface);
    ++targetSwitches;
  }
  void Capture(ISurface& surface) override { surface.Create(GetWidth(), GetHeight(), 1, 0); }
  int GetPendingClear() const override { return pendingClear_; }
  void SetPendingClear(int pending) override { pendingClear_ = pending; }
  std::shared_ptr<ILayer> CreateLayer() override {
    // Layers are named target0, target1 and so on, in creation order.
    auto layer = std::make_shared<CRecordingLayer>(this, "target" + std::to_string(layers), log_);
    ++layers;
    return layer;
  }
  std::shared_ptr<ISurface> CreateSurface() override {
    // Counted before the failure check, so failed requests are counted too.
    ++surfaces;
    if (failSurfaces) return nullptr;
    return std::make_shared<CSurface>();
  }
  int clears = 0, targetSwitches = 0, layers = 0, surfaces = 0;
  bool failSurfaces = false;

 private:
  WalkLog* log_;
  std::shared_ptr<ISurface> target_;
  int pendingClear_ = 0;
};

}  // namespace velmora::test

// CStage: the top of the display. Owns the root layer, the transition layer
// with its capture and rule surfaces, the side bars and the screenshot
// surface; maps the fixed stage size onto the renderer's client size and
// draws everything once per frame in a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/geometry.h"
#include "display/renderer.h"
#include "display/renderer_layer.h"
#include "display/surface.h"
#include "display/tween.h"
#include "display/velmora_layer.h"

namespace velmora {

class CImageLoaders;
class CSurfaceManager;

// Where the stage reports the inverse of its view (the pointer input).
class IViewMapping {
 public:
  virtual ~IViewMapping() = default;
  virtual void SetScale(float scale) = 0;
  virtual void SetOrigin(float x, float y) = 0;
};

struct StageSetup {
  std::shared_ptr<IGraphicsRenderer> renderer;
  bool softwareRenderer = true;
  // 0 takes the renderer's width or height.
  int stageWidth = 0;
  int stageHeight = 0;
  bool sideCut = false;
  std::string sidePicture;  // image name, "" for none
  int powerSaving = 0;
  std::shared_ptr<CImageLoaders> loaders;
  std::shared_ptr<CSurfaceManager> imageCache;
  IViewMapping* input = nullptr;
  // What the layers made by CreateLayer read the pointer from.
  const IPointerSource* pointer = nullptr;
  CTweenRegistry* tweens = nullptr;  // drives the transitions
  // True while a full-window video plays: nothing is drawn then.
  std::function<bool()> fullWindowVideoPlaying;
};

// Transition states.
enum TransitionState : int { kTransitionNone = 0, kTransitionFade = 1, kTransitionRule = 2 };

class CStage {
 public:
  explicit CStage(StageSetup setup);
  ~CStage();
  CStage(const CStage&) = delete;
  CStage& operator=(const CStage&) = delete;

  // ---- View ----
  void UpdateView();
  // The client size changed (a GPU renderer's back buffer follows it).
  void Resize();
  float ViewScale() const { return viewScale_; }
  float ViewOffsetX() const { return viewOffsetX_; }
  float ViewOffsetY() const { return viewOffsetY_; }
  const CMatrix2D& ViewMatrix() const { return viewMatrix_; }
  int StageWidth() const { return stageWidth_; }
  int StageHeight() const { return stageHeight_; }
  bool IsSoftwareRenderer() const { return softwareRenderer_; }
  const std::shared_ptr<IGraphicsRenderer>& Renderer() const { return renderer_; }
  const std::shared_ptr<CImageLoaders>& Loaders() const { return loaders_; }
  const std::shared_ptr<CSurfaceManager>& ImageCache() const { return imageCache_; }
  // A renderer layer for the tree, reading the pointer the stage was given.
  std::shared_ptr<ILayer> CreateLayer();
  const IPointerSource* Pointer() const { return pointer_; }
  // The bars (null when none was made): the left or top one, then the other.
  const std::shared_ptr<ILayer>& SideLayer(int n) const { return sideLayers_[n == 1 ? 0 : 1]; }

  // ---- Frame ----
  void Update();
  void Render();
  // A paint request of the window system: the next frame is drawn even when
  // nothing changed (power-saving mode 2).
  void RequestRedraw();
  int PowerSaving() const { return powerSaving_; }

  // ---- The tree ----
  const std::shared_ptr<CVelmoraLayer>& Root() const { return root_; }
  // A fresh, empty tree (engine start and reset).
  void ResetRoot();
  // Message layers drawn by the stage itself (not standing in the tree),
  // above the tree, in name order; controls above the tree, by id.
  void SetMessageLayer(const std::string& name, std::shared_ptr<IDisplayObject> layer, bool inTree);
  void RemoveMessageLayer(const std::string& name);
  void SetControl(const std::string& id, std::shared_ptr<IDisplayObject> control);
  void RemoveControl(const std::string& id);
  // The avoid cover, drawn above everything but the bars; null removes it.
  void SetCover(std::shared_ptr<IDisplayObject> cover) { cover_ = std::move(cover); }
  bool HasCover() const { return cover_ != nullptr; }

  // ---- Transitions ----
  int GetTransitionState() const { return transitionState_; }
  bool TransitionRunning() const { return transitionState_ != kTransitionNone; }
  // Shows the back page at once. A running transition is dropped first (its
  // tween stopped without completion).
  void Flip();
  // A cross-fade of `timeMs`; `onEnd` runs when the tween completes.
  void BeginFade(std::uint32_t timeMs, std::function<void()> onEnd);
  // A rule wipe through the grayscale `rule`, tiled to the stage; vague is
  // clamped to 0-255. False when the rule is not grayscale (nothing starts).
  bool BeginRule(ISurface& rule, int vague, std::uint32_t timeMs, std::function<void()> onEnd);
  // Completes the running transition now: the tween's final value and its
  // completion action.
  void FinishTransition();
  // Drops the running transition: its tween stops without completion and
  // the pages stay as they are.
  void AbortTransition();
  // The completion of a transition: nothing when none runs, else the
  // transition ends and the pages flip.
  bool EndTransition();
  int RuleStep() const { return step_; }
  int RuleVague() const { return vague_; }
  const std::shared_ptr<ILayer>& TransitionLayer() const { return transitionLayer_; }

  // ---- Screenshots ----
  // Captures the window as last drawn (bars included).
  void TakeScreenshot();
  bool HasScreenshot() const { return screenshot_.GetWidth() > 0; }
  // The stage area of the last screenshot resampled to width x height;
  // null without a screenshot or with a size below 1.
  std::unique_ptr<CSurface> MakeScreenshot(int width, int height);
  // The stage as last drawn, at the stage's own size, without the bars; the
  // screenshot of the scripts is left alone.
  std::unique_ptr<CSurface> CaptureStage();

 private:
  void DropTransitionTween();
  void ClearTransitionMask();
  void DrawTransition();
  bool NeedsDrawing() const;
  void TileSidePicture();

  std::shared_ptr<IGraphicsRenderer> renderer_;
  bool softwareRenderer_;
  std::shared_ptr<CImageLoaders> loaders_;
  std::shared_ptr<CSurfaceManager> imageCache_;
  IViewMapping* input_;
  const IPointerSource* pointer_;
  CTweenRegistry* tweens_;
  std::function<bool()> videoPlaying_;

  int stageWidth_ = 0;
  int stageHeight_ = 0;
  bool sideCut_ = false;
  int powerSaving_ = 0;
  int clearCountdown_ = 2;

  std::shared_ptr<CVelmoraLayer> root_;
  std::shared_ptr<ILayer> transitionLayer_;
  std::shared_ptr<ISurface> ruleSurface_;
  std::shared_ptr<ISurface> captureSurface_;
  int transitionState_ = kTransitionNone;
  int step_ = 0;
  int vague_ = 32;
  bool captureNeeded_ = true;
  TweenKey transitionTween_ = 0;

  std::map<std::string, std::pair<std::shared_ptr<IDisplayObject>, bool>> messageLayers_;
  std::map<std::string, std::shared_ptr<IDisplayObject>> controls_;
  std::shared_ptr<IDisplayObject> cover_;

  float viewScale_ = 1.0f;
  float viewOffsetX_ = 0;
  float viewOffsetY_ = 0;
  CMatrix2D viewMatrix_{};
  CMatrix2D windowMatrix_{};
  std::shared_ptr<ILayer> sideLayers_[2];
  std::shared_ptr<ISurface> sideSurface_;
  std::unique_ptr<CSurface> sidePicture_;

  CSurface screenshot_;
  float shotOffsetX_ = 0;
  float shotOffsetY_ = 0;
};

// Copies `source` row by row into `target`, each target row y taking source
// row y modulo the source height repeated from the left (the last copy cut).
// Both surfaces must have the same bytes per pixel.
void TileRows(ISurface& source, ISurface& target);

// Bilinear resampling in 16.16 fixed point (steps of 65535), with halving
// passes for reductions below one half. Source positions are clamped into the
// source surface.
void Resample(ISurface& source, TRect<float> from, ISurface& target, TRect<int> to);

}  // namespace velmora

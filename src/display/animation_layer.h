// CAnimationLayer: a renderer layer that shows one of several frame layers
// by time (the anime tag). Frames are keyed by their start in milliseconds;
// a null frame ends the cycle, which repeats `loop` more times (-1: for
// ever). The layer keeps its own properties and input state; the frames only
// lend their pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "display/renderer_layer.h"
#include "display/video_layer.h"

namespace velmora {

class CAnimationLayer : public CLayer, public IPausable {
 public:
  using FrameMap = std::map<std::uint32_t, std::shared_ptr<CLayer>>;

  explicit CAnimationLayer(IGraphicsRenderer* owner = nullptr);
  // The copy gets frame layers of its own (sharing their pictures): a frame
  // keeps the prepared copy of its last drawing, and two pages may draw
  // it at two places in one frame.
  CAnimationLayer(const CAnimationLayer& other);

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;

  // Only `first` remains, at time 0; the clock starts again with the next
  // Advance and the loop count is endless.
  void ResetFrames(std::shared_ptr<CLayer> first);
  // A frame from `timeMs` on; null marks the end of the cycle there (an end
  // at 0 is ignored: the animation then stays on its last frame).
  void AddFrame(std::uint32_t timeMs, std::shared_ptr<CLayer> frame);
  // A later frame (or the end mark) is still to come in this cycle.
  bool HasNextFrame() const;
  void SetLoop(std::int32_t count) { loop_ = count; }
  std::int32_t GetLoop() const { return loop_; }
  const FrameMap& GetFrames() const { return frames_; }
  std::uint32_t GetCurrentKey() const { return currentKey_; }
  // Moves to the frame due now (engine clock); marks the picture changed
  // when the frame changes.
  void Advance();

  void SetPaused(bool paused) override;

  // The current frame's picture and size.
  std::shared_ptr<ISurface> GetSurface() const override;
  float GetWidth() const override;
  float GetHeight() const override;
  float GetRight() const override;
  float GetBottom() const override;
  std::uint32_t GetDirtyFlags() const override;
  void OnUpdate(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;
  // Draws the current frame with this layer's matrix, alpha and appearance.
  void OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;

 private:
  CLayer* CurrentFrame() const;

  FrameMap frames_;
  std::uint32_t start_ = 0;  // 0: not started
  std::uint32_t currentKey_ = 0;
  std::int32_t loop_ = -1;
  bool paused_ = false;
  std::uint32_t pausedAt_ = 0;
  const CLayer* drawnFrame_ = nullptr;  // the frame drawn last, to redo its copy on a change
};

}  // namespace velmora

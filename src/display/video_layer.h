// IVideoLayer: a video that a layer shows (decoded by the sound and video
// subsystem). The owning layer advances it before each draw.
#pragma once

#include <functional>
#include <memory>

#include "display/surface.h"

namespace velmora {

class CFile;

class IVideoLayer {
 public:
  using SurfaceMaker = std::function<std::shared_ptr<ISurface>()>;
  virtual ~IVideoLayer() = default;
  // Makes the picture surface. True on FAILURE.
  virtual bool OpenVideo(SurfaceMaker surfaceMaker, std::shared_ptr<CFile> file, bool loop) = 0;
  // Brings the surface to the frame due now.
  virtual void AdvanceVideo() = 0;
  virtual bool IsVideoPlaying() = 0;
  virtual void SetDelayMargin(int ms) = 0;
  // Run once when a non-looping video ends.
  virtual void SetVideoFinishAction(std::function<void()> action) = 0;
};

// Content that animates by itself (frame animations, videos) and can be held.
class IPausable {
 public:
  virtual ~IPausable() = default;
  virtual void SetPaused(bool paused) = 0;
};

}  // namespace velmora

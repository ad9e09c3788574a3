// Helpers of the OpenGL renderer tests: a hidden OpenGL window with its
// renderer (SDL's offscreen driver, so no display is needed), pictures made
// through any renderer, frames drawn and captured, and per-channel compares.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "display/velmora_layer.h"
#include "platform/gl_renderer.h"

struct SDL_Window;

namespace velmora::test {

// A hidden OpenGL window and a GPU renderer of its size. Fails the test
// loudly when no OpenGL 3.3 context can be made.
class CGlWindow {
 public:
  CGlWindow(int width, int height);
  ~CGlWindow();
  CGlWindow(const CGlWindow&) = delete;
  CGlWindow& operator=(const CGlWindow&) = delete;
  SDL_Window* Window() const { return window_; }
  const std::shared_ptr<CGpuRenderer>& Renderer() const { return renderer_; }
  bool Ok() const { return renderer_ != nullptr; }

 private:
  SDL_Window* window_ = nullptr;
  std::shared_ptr<CGpuRenderer> renderer_;
};

// Starts SDL video once, on the offscreen driver unless the environment
// names another. False (with the reason) when it cannot start.
bool StartVideo(std::string* error);
// SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN, or null.
SDL_Window* MakeWindow(int width, int height, bool opengl);
void DestroyWindow(SDL_Window* window);

using Pixel = std::array<int, 4>;  // blue, green, red, alpha
using PixelFunction = std::function<Pixel(int x, int y)>;

// A picture of `format` (format 0 takes the first value) made by `renderer`.
std::shared_ptr<ISurface> MakePicture(IGraphicsRenderer& renderer, int width, int height,
                                      int format, const PixelFunction& pixel);
// An image layer of the tree showing `surface`.
std::shared_ptr<CVelmoraLayer> ImageLayer(const std::shared_ptr<IGraphicsRenderer>& renderer,
                                          std::shared_ptr<ISurface> surface);

// One frame of `root` the way the stage draws it (begin, clear, render,
// end), then the back buffer captured.
std::unique_ptr<CSurface> DrawFrame(IGraphicsRenderer& renderer, CVelmoraLayer& root);
// A copy of any surface's pixels (locking it, so render targets read back).
std::unique_ptr<CSurface> CopyOf(ISurface& surface);

struct CompareResult {
  int maxDifference = 0;   // over the compared pixels and channels
  int maxAbove = 0;        // the largest amount by which b is above a
  int maxBelow = 0;        // the largest amount by which b is below a
  int compared = 0;        // pixels compared
  int excluded = 0;        // pixels left out by the exclusion
  int excludedOver = 0;    // of those, pixels that differ by more than the limit
  std::string worst;       // where the largest difference is
  std::string worstBelow;  // where b is furthest below a
};
enum class Channels {
  kColour,         // blue, green, red (opaque pictures)
  kPremultiplied,  // colour x alpha / 255, and alpha (pictures with alpha)
};
// Compares two pictures of the same size channel by channel, leaving out
// the pixels for which `exclude` says true.
CompareResult Compare(ISurface& a, ISurface& b, Channels channels, int limit = 2,
                      const std::function<bool(int x, int y)>& exclude = nullptr);

}  // namespace velmora::test

// OpenGL test helpers: the video driver, hidden windows, pictures, frames and
// compares.
#include "platform/gl_test_support.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

namespace velmora::test {

// Keeps its outcome in statics. After one success it returns true at once. After one failure it
// hands back the same message on every later call without starting SDL again.
bool StartVideo(std::string* error) {
  static bool started = false;
  static std::string failure;
  if (started) return true;
  if (!failure.empty()) {
    if (error) *error = failure;
    return false;
  }
  // The offscreen driver gives an EGL context with no display at all; the
  // dummy driver (the unit tests' default) has no OpenGL.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Only an unset variable or "dummy" is replaced by "offscreen"; any other driver named in the
  // environment is kept and tried as it is.
  if (!driver || std::strcmp(driver, "dummy") == 0) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = std::string("SDL video does not start: ") + SDL_GetError();
    if (error) *error = failure;
    return false;
  }
  started = true;
  return true;
}

SDL_Window* MakeWindow(int width, int height, bool opengl) {
  Uint32 flags = SDL_WINDOW_HIDDEN | (opengl ? SDL_WINDOW_OPENGL : 0);
  return SDL_CreateWindow("velmora gl test", 0, 0, width, height, flags);
}

void DestroyWindow(SDL_Window* window) {
  if (window) SDL_DestroyWindow(window);
}

namespace {

// Keeps every shared object loaded now (the OpenGL driver among them)
// mapped until exit, so leak reports from inside the driver name it and
// the suppressions file can match them.
void PinLoadedLibraries() {
  // The static flag makes the library walk happen once per process, however many windows the tests
  // open.
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        // Only entries with an absolute path are reopened. RTLD_NOLOAD loads nothing new: it only
        // raises the count of a library already mapped and marks it not to be unloaded. Returning
        // 0 keeps the walk going.
        if (info->dlpi_name && info->dlpi_name[0] == '/') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

// Each failed step adds a non-fatal test failure and returns early, leaving the later members
// unset.
CGlWindow::CGlWindow(int width, int height) {
  std::string error;
  if (!StartVideo(&error)) {
    ADD_FAILURE() << "no OpenGL for the GPU renderer tests: " << error;
    return;
  }
  window_ = MakeWindow(width, height, true);
  if (!window_) {
    ADD_FAILURE() << "no OpenGL window: " << SDL_GetError();
    return;
  }
  renderer_ = CreateGpuRenderer(window_, false, &error);
  if (!renderer_) {
    ADD_FAILURE() << "no OpenGL 3.3 renderer (" << SDL_GetCurrentVideoDriver() << "): " << error;
    return;
  }
  // Called only after the renderer exists, so the OpenGL driver is already among the mapped
  // libraries.
  PinLoadedLibraries();
  EXPECT_EQ(renderer_->GetWidth(), width);
  EXPECT_EQ(renderer_->GetHeight(), height);
}

CGlWindow::~CGlWindow() {
  // The renderer was made for this window, so it is released before the window is destroyed.
  renderer_.reset();
  DestroyWindow(window_);
}

// Gray8 pictures take only channel 0, one byte per pixel. The other formats copy all four values
// as given, and the cast keeps the low 8 bits (256 becomes 0). Rows are reached through GetRow, so
// the surface's pitch is respected.
std::shared_ptr<ISurface> MakePicture(IGraphicsRenderer& renderer, int width, int height,
                                      int format, const PixelFunction& pixel) {
  std::shared_ptr<ISurface> s = renderer.CreateSurface();
  EXPECT_FALSE(s->Create(width, height, format, 0));
  EXPECT_FALSE(s->Lock());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = s->GetRow(y);
    for (int x = 0; x < width; ++x) {
      const Pixel p = pixel(x, y);
      if (format == kFormatGray8) {
        row[x] = static_cast<std::uint8_t>(p[0]);
      } else {
        for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<std::uint8_t>(p[k]);
      }
    }
  }
  s->Unlock();
  return s;
}

std::shared_ptr<CVelmoraLayer> ImageLayer(const std::shared_ptr<IGraphicsRenderer>& renderer,
                                          std::shared_ptr<ISurface> surface) {
  std::shared_ptr<ILayer> layer = renderer->CreateLayer();
  layer->SetSurface(std::move(surface));
  return CVelmoraLayer::MakeImage(renderer, nullptr, layer);
}

// Clears, then updates and renders the tree with the identity matrix and opacity 1. It ends the
// frame before Capture reads the finished back buffer into a new CSurface.
std::unique_ptr<CSurface> DrawFrame(IGraphicsRenderer& renderer, CVelmoraLayer& root) {
  renderer.BeginFrame();
  renderer.Clear();
  root.Update(CMatrix2D{}, 1.0f);
  root.Render(CMatrix2D{}, 1.0f);
  root.ClearHandled();
  renderer.EndFrame();
  auto shot = std::make_unique<CSurface>();
  renderer.Capture(*shot);
  return shot;
}

std::unique_ptr<CSurface> CopyOf(ISurface& surface) {
  auto copy = std::make_unique<CSurface>();
  // The Lock makes a GPU surface's pixels readable here, as the render-target test relies on.
  EXPECT_FALSE(surface.Lock());
  if (!copy->Create(surface.GetWidth(), surface.GetHeight(), surface.GetFormat(), 0)) {
    // Each row copies only width x bytes per pixel, so any padding in the pitch is left out and
    // the two pitches may differ.
    const std::size_t bytes = static_cast<std::size_t>(surface.GetWidth()) *
                              static_cast<std::size_t>(surface.GetBytesPerPixel());
    for (int y = 0; y < surface.GetHeight(); ++y)
      std::memcpy(copy->GetRow(y), surface.GetRow(y), bytes);
  }
  surface.Unlock();
  return copy;
}

// Differences are b minus a, so "above" means b is larger; the tests pass the software frame as a
// and the GPU frame as b. Sizes that differ give a result with nothing compared.
CompareResult Compare(ISurface& a, ISurface& b, Channels channels, int limit,
                      const std::function<bool(int x, int y)>& exclude) {
  CompareResult r;
  EXPECT_EQ(a.GetWidth(), b.GetWidth());
  EXPECT_EQ(a.GetHeight(), b.GetHeight());
  EXPECT_EQ(a.GetBytesPerPixel(), 4);
  EXPECT_EQ(b.GetBytesPerPixel(), 4);
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return r;
  const bool premultiplied = channels == Channels::kPremultiplied;
  auto value = [&](const std::uint8_t* p, int c) {
    if (!premultiplied || c == 3) return static_cast<int>(p[c]);
    // Colour is scaled by alpha and rounded. Example: 200 at alpha 128 gives (25600 + 127) / 255 =
    // 100. Alpha itself is compared unscaled.
    return (p[c] * p[3] + 127) / 255;
  };
  for (int y = 0; y < a.GetHeight(); ++y) {
    const std::uint8_t* pa = a.GetRow(y);
    const std::uint8_t* pb = b.GetRow(y);
    for (int x = 0; x < a.GetWidth(); ++x) {
      int worst = 0;
      int above = 0, below = 0;
      // Colour mode leaves alpha out. Each pixel keeps its largest rise and its largest fall
      // across the channels it compares.
      for (int c = 0; c < (premultiplied ? 4 : 3); ++c) {
        const int d = value(pb + x * 4, c) - value(pa + x * 4, c);
        above = std::max(above, d);
        below = std::max(below, -d);
      }
      worst = std::max(above, below);
      // Excluded pixels never touch the maxima. They are only counted, and a second count records
      // those beyond `limit`.
      if (exclude && exclude(x, y)) {
        ++r.excluded;
        if (worst > limit) ++r.excludedOver;
        continue;
      }
      ++r.compared;
      r.maxAbove = std::max(r.maxAbove, above);
      auto show = [&](const std::uint8_t* p) {
        std::string text = "(";
        for (int c = 0; c < 4; ++c) {
          text += std::to_string(p[x * 4 + c]);
          text += c < 3 ? "," : ")";
        }
        return text;
      };
      std::string place = "at (";
      place += std::to_string(x);
      place += ", ";
      place += std::to_string(y);
      place += "): ";
      auto describe = [&] {
        std::string text = place;
        text += show(pa);
        text += " vs ";
        text += show(pb);
        return text;
      };
      // Only a strictly larger value replaces a report, so the first pixel to reach each maximum
      // is the one described. The text shows the raw bytes, not the premultiplied values.
      if (below > r.maxBelow) r.worstBelow = describe();
      r.maxBelow = std::max(r.maxBelow, below);
      if (worst > r.maxDifference) {
        r.maxDifference = worst;
        r.worst = describe();
      }
    }
  }
  return r;
}

}  // namespace velmora::test

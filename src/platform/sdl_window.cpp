/*
 * Creates and runs the game's SDL window. Create starts the video subsystem and, when asked, tries
 * an OpenGL window with a GPU renderer. If that fails it falls back to a plain window drawn by the
 * software renderer through CSurfacePresenter, then sizes and centres the window with PlaceWindow
 * before showing it. All state lives in Impl, which owns the window, the renderers and the SDL
 * input device and tears them down in a fixed order. PumpEvents drains SDL's queue: it turns
 * window events and Alt shortcuts into IWindowEvents calls, keeps the renderer and the input pixel
 * ratio in step with size changes, and hands the rest to the input device.
 */
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/window_placement.h"
#include "platform/gl_renderer.h"
#include "platform/sdl_input.h"

namespace velmora {

namespace {

// Shows software frames: the back buffer is blitted to the window surface,
// scaled when the window no longer has the back buffer's size.
class CSurfacePresenter final : public IFramePresenter {
 public:
  explicit CSurfacePresenter(SDL_Window* window) : window_(window) {}
  void Present(ISurface& backBuffer) override {
    // Without a window surface there is nowhere to draw, so the frame is dropped.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target) return;
    // Wraps the back buffer's own pixel memory (SDL uses the given memory rather than copying it)
    // as a 32-bit ARGB surface with the buffer's width, height and pitch.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        backBuffer.GetRow(0), backBuffer.GetWidth(), backBuffer.GetHeight(), 32, backBuffer.GetPitch(),
        SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    // Pixels replace the window's as they are instead of being mixed by their alpha byte.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (source->w == target->w && source->h == target->h) {
      SDL_BlitSurface(source, nullptr, target, nullptr);
    } else {
      // A window surface of another size gets the whole frame stretched to fill it; an 800x600
      // buffer on a 1600x1200 surface is doubled each way.
      SDL_BlitScaled(source, nullptr, target, nullptr);
    }
    SDL_FreeSurface(source);
    // Nothing appears until the window surface is pushed to the screen.
    SDL_UpdateWindowSurface(window_);
  }

 private:
  SDL_Window* window_;
};

}  // namespace

struct CSdlGameWindow::Impl {
  SDL_Window* window = nullptr;
  WindowSettings settings;
  std::unique_ptr<CSdlInputDevice> input;
  std::shared_ptr<IGraphicsRenderer> renderer;
  std::shared_ptr<CGdiRenderer> software;
  std::shared_ptr<CGpuRenderer> gpu;
  // Tracked here rather than read back from SDL: ToggleFullScreen flips it, and KeepAspect leaves
  // sizing alone while it is set.
  bool fullScreen = false;
  // Width over height of the placed client area, for example 800/600 = 1.333; KeepAspect sizes
  // against it.
  float aspect = 1.0f;
  // Client size from the last size-change event, so KeepAspect can tell which side the user
  // dragged.
  int lastWidth = 0, lastHeight = 0;
  // Raised while KeepAspect itself calls SDL_SetWindowSize, so any KeepAspect call made during
  // that call returns at once.
  bool adjusting = false;
  // Screen-saver mode: the first pointer position seen; later motion elsewhere counts as input.
  bool haveFirstMouse = false;
  int firstMouseX = 0, firstMouseY = 0;

  // Releases input first, then both references to the chosen renderer, and only then destroys the
  // window and drops the video subsystem; the subsystem is left running when no window was stored.
  ~Impl() {
    input.reset();
    renderer.reset();
    software.reset();
    gpu.reset();  // the GL context goes before its window
    if (window) {
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  // Drawable pixels per window unit across: a 1600-pixel drawable in an 800-unit window gives 2.0,
  // and a zero width gives 1 instead of dividing by zero.
  float PixelRatio() const {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &dw, &dh);
    return w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
  }

  // Sizing keeps the ratio of the asked client size: the side that changed
  // more drives the other.
  void KeepAspect(int width, int height) {
    // Only a windowed, unmaximised window with fixedAspectRatio set is corrected; maximised and
    // full-screen sizes are left as the system set them.
    if (!settings.fixedAspectRatio || adjusting || fullScreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED)) {
      return;
    }
    // With aspect 4:3 and a last size of 800x600, a drag to 820x700 changes height by 100 and
    // width by 20, so height drives and width becomes int(700 * 1.333) = 933, giving 933x700.
    const bool heightDrives = std::abs(height - lastHeight) > std::abs(width - lastWidth);
    int w = width, h = height;
    if (heightDrives) {
      w = static_cast<int>(static_cast<float>(height) * aspect);
    } else {
      h = static_cast<int>(static_cast<float>(width) / aspect);
    }
    // A size already on the ratio ends here without another SetWindowSize.
    if (w != width || h != height) {
      adjusting = true;
      SDL_SetWindowSize(window, w, h);
      adjusting = false;
    }
  }
};

CSdlGameWindow::CSdlGameWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CSdlGameWindow::~CSdlGameWindow() = default;

std::unique_ptr<CSdlGameWindow> CSdlGameWindow::Create(const WindowSettings& settings, std::string& error) {
  // The video subsystem is started only when it is not running already.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start the video system: ") + SDL_GetError();
    return nullptr;
  }
  SDL_DisplayMode desktop{};
  // Display 0's desktop mode supplies the size used when the settings ask for 0.
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    error = std::string("cannot read the desktop size: ") + SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  // A width or height of 0 or less takes the desktop's; PlaceWindow later sets the real client
  // size.
  const int askedWidth = settings.width > 0 ? settings.width : desktop.w;
  const int askedHeight = settings.height > 0 ? settings.height : desktop.h;
  auto makeWindow = [&](bool opengl) {
    // Windows start hidden so they appear only once sized and placed; high-DPI lets the drawable
    // exceed the window size, which PixelRatio measures.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.frameless) flags |= SDL_WINDOW_BORDERLESS;
    // A software back buffer keeps the size it was made with: only an
    // OpenGL window may be resized by the user.
    if (opengl) flags |= SDL_WINDOW_OPENGL | (settings.resizable ? SDL_WINDOW_RESIZABLE : 0);
    return SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, askedWidth,
                            askedHeight, flags);
  };
  // OpenGL path: when the GPU renderer cannot be made, the reason is printed and that window is
  // destroyed so a software window takes its place.
  if (settings.tryGpu) {
    impl->window = makeWindow(true);
    if (impl->window) {
      std::string gpuError;
      impl->gpu = CreateGpuRenderer(impl->window, true, &gpuError);
      if (!impl->gpu) {
        std::fprintf(stderr, "velmora: OpenGL unavailable (%s); drawing in software\n", gpuError.c_str());
        SDL_DestroyWindow(impl->window);
        impl->window = nullptr;
      }
    }
  }
  if (!impl->window) impl->window = makeWindow(false);
  if (!impl->window) {
    error = std::string("cannot create the window: ") + SDL_GetError();
    return nullptr;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  // The border sizes are the frame PlaceWindow adds to the client size; where SDL cannot report
  // them the frame counts as 0.
  if (SDL_GetWindowBordersSize(impl->window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  SDL_Rect usable{0, 0, desktop.w, desktop.h};
  // Placement happens inside display 0's usable area, which starts as the whole desktop mode.
  SDL_GetDisplayUsableBounds(0, &usable);
  // The raw settings size goes in rather than askedWidth, so 0 still means cover the usable area.
  WindowPlacement place = PlaceWindow(usable.w, usable.h, left + right, top + bottom, settings.width,
                                      settings.height);
  // A software window that had to shrink cannot show the whole stage.
  if (!place.fits || (place.shrunk && !impl->gpu)) {
    error = kDesktopTooSmall;
    return nullptr;
  }
  SDL_SetWindowSize(impl->window, place.clientWidth, place.clientHeight);
  // place.x and place.y are outer positions within the usable area; the left and top borders are
  // added to reach where the client area begins.
  SDL_SetWindowPosition(impl->window, usable.x + place.x + left, usable.y + place.y + top);
  SDL_ShowWindow(impl->window);
  // KeepAspect holds the placed ratio, which equals the asked one unless shrinking rounded it.
  impl->aspect = static_cast<float>(place.clientWidth) / static_cast<float>(place.clientHeight);
  impl->lastWidth = place.clientWidth;
  impl->lastHeight = place.clientHeight;

  // Renderers are sized in drawable pixels, which exceed the window size on a high-DPI display.
  int pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSizeInPixels(impl->window, &pixelWidth, &pixelHeight);
  if (impl->gpu) {
    impl->gpu->Resize(pixelWidth, pixelHeight);
    impl->renderer = impl->gpu;
  } else {
    impl->software = std::make_shared<CGdiRenderer>(pixelWidth, pixelHeight,
                                                    std::make_shared<CSurfacePresenter>(impl->window));
    if (impl->software->Initialize(nullptr)) {
      error = "cannot make the back buffer";
      return nullptr;
    }
    impl->renderer = impl->software;
  }
  impl->input = std::make_unique<CSdlInputDevice>(impl->window);
  // The current ratio is passed on here, and PumpEvents passes it again after every size change.
  impl->input->SetPixelRatio(impl->PixelRatio());
  return std::unique_ptr<CSdlGameWindow>(new CSdlGameWindow(std::move(impl)));
}

std::shared_ptr<IGraphicsRenderer> CSdlGameWindow::Renderer() const { return impl_->renderer; }
// Pointer comparison: true only when the renderer handed out is the software one.
bool CSdlGameWindow::IsSoftware() const { return impl_->renderer == impl_->software; }
IInputDevice& CSdlGameWindow::InputDevice() { return *impl_->input; }
ICursorControl& CSdlGameWindow::CursorControl() { return *impl_->input; }

void CSdlGameWindow::SetInputTargets(CInputBase* input, CMultiTouch* touch, CTextInputQueue* text) {
  impl_->input->SetTargets(input, touch, text);
}

// In drawable pixels, not window units; ClientHeight does the same.
int CSdlGameWindow::ClientWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(impl_->window, &w, &h);
  return w;
}

int CSdlGameWindow::ClientHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(impl_->window, &w, &h);
  return h;
}

void CSdlGameWindow::SetTitle(const std::string& utf8) { SDL_SetWindowTitle(impl_->window, utf8.c_str()); }

// A minimised window is restored first; desktop full screen keeps the display mode and stretches
// the window over the screen.
void CSdlGameWindow::ToggleFullScreen() {
  if (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(impl_->window);
  impl_->fullScreen = !impl_->fullScreen;
  SDL_SetWindowFullscreen(impl_->window, impl_->fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool CSdlGameWindow::IsFullScreen() const { return impl_->fullScreen; }

void CSdlGameWindow::Restore() { SDL_RestoreWindow(impl_->window); }

void CSdlGameWindow::MinimizeOrRestore() {
  if (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) {
    SDL_RestoreWindow(impl_->window);
  } else {
    SDL_MinimizeWindow(impl_->window);
  }
}

bool CSdlGameWindow::IsMaximized() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0; }

// After Create exactly one of gpu and software is set, so one branch always has a renderer.
void CSdlGameWindow::ResizeRenderer() {
  if (impl_->gpu) {
    impl_->gpu->Resize(ClientWidth(), ClientHeight());
  } else {
    impl_->software->Resize(ClientWidth(), ClientHeight());
  }
}

void CSdlGameWindow::PumpEvents(IWindowEvents& events) {
  Impl& w = *impl_;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Screen-saver checks come before normal handling, so a key, button or wheel event still goes
    // on through the rest of this loop.
    if (w.settings.screenSaver) {
      bool close = event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEWHEEL;
      if (event.type == SDL_MOUSEMOTION) {
        // The first motion only records a position: motion at 400,300 and then at 401,300 closes
        // the window, while a repeat at 400,300 does not.
        if (!w.haveFirstMouse) {
          w.haveFirstMouse = true;
          w.firstMouseX = event.motion.x;
          w.firstMouseY = event.motion.y;
        } else if (event.motion.x != w.firstMouseX || event.motion.y != w.firstMouseY) {
          close = true;
        }
      }
      if (close) events.OnScreenSaverInput();
    }
    switch (event.type) {
      case SDL_QUIT:
        events.OnCloseRequest();
        // continue skips OnPointerMoved and the input device, so events handled as window requests
        // never reach the game as input.
        continue;
      case SDL_KEYDOWN:
        // Auto-repeat is ignored so that holding Alt+Enter toggles only once.
        if ((event.key.keysym.mod & KMOD_ALT) != 0 && !event.key.repeat) {
          if (event.key.keysym.scancode == SDL_SCANCODE_RETURN || event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) {
            events.OnFullScreenRequest();
            continue;
          }
          if (event.key.keysym.scancode == SDL_SCANCODE_F4) {
            events.OnCloseRequest();
            continue;
          }
        }
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            events.OnCloseRequest();
            continue;
          case SDL_WINDOWEVENT_MAXIMIZED:
            events.OnMaximized();
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            events.OnMinimized();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // KeepAspect compares against the previous size, so lastWidth and lastHeight are
            // updated only after it.
            w.KeepAspect(event.window.data1, event.window.data2);
            w.lastWidth = event.window.data1;
            w.lastHeight = event.window.data2;
            w.input->SetPixelRatio(w.PixelRatio());
            // The back buffer is resized before OnResized so the handler already draws at the new
            // size.
            ResizeRenderer();
            events.OnResized();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            events.OnExposed();
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
    // Runs for motion in every mode, after the screen-saver check.
    if (event.type == SDL_MOUSEMOTION) events.OnPointerMoved();
    w.input->HandleEvent(event);
  }
}

}  // namespace velmora

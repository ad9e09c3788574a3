// The OpenGL renderer on its own: start-up and its failure, every program,
// frame size, surfaces (formats, render targets read back) and the image
// cache's loader thread, which must never touch GL.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <thread>

#include "display/surface_manager.h"
#include "platform/gl_layer.h"
#include "platform/gl_shaders.h"
#include "platform/gl_surface.h"
#include "platform/gl_test_support.h"

namespace velmora::test {
namespace {

TEST(GlRenderer, EveryProgramCompiles) {
  CGlWindow gl(16, 16);
  ASSERT_TRUE(gl.Ok());
  CGlPrograms& programs = *gl.Renderer()->GetPrograms();
  for (int i = 0; i < kGlProgramCount; ++i) {
    EXPECT_NE(programs.Get(i), nullptr) << "program " << i << ": " << programs.GetLastLog();
  }
  EXPECT_EQ(programs.Get(kGlProgramCount), nullptr);
  EXPECT_EQ(programs.Get(-1), nullptr);
}

TEST(GlRenderer, ProgramIndexAndDefines) {
  EXPECT_EQ(ProgramIndex(72, 2, true, false, true), 72 + 16 + 4 + 1);
  EXPECT_EQ(ProgramIndex(0, 1, false, true, false), 8 + 2);
  // Slot 6 is the multiply into an alpha target, mask kind from bits 3-4.
  const std::string source = GlFragmentSource(144 + 16 + 2);
  EXPECT_NE(source.find("#define BLEND 7\n"), std::string::npos);
  EXPECT_NE(source.find("#define MASK 2\n"), std::string::npos);
  EXPECT_NE(source.find("#define NEGATIVE 0\n"), std::string::npos);
  EXPECT_NE(source.find("#define GRAYSCALE 1\n"), std::string::npos);
  EXPECT_NE(source.find("#define MULTIPLY 0\n"), std::string::npos);
}

// A window without OpenGL gets no renderer and a reason: the caller falls
// back to the software renderer.
TEST(GlRenderer, NoOpenGlWindowGivesNoRenderer) {
  std::string error;
  ASSERT_TRUE(StartVideo(&error)) << error;
  SDL_Window* window = MakeWindow(32, 32, false);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  EXPECT_EQ(CreateGpuRenderer(window, false, &error), nullptr);
  EXPECT_FALSE(error.empty());
  DestroyWindow(window);
  EXPECT_EQ(CreateGpuRenderer(nullptr, false, &error), nullptr);
}

TEST(GlRenderer, CaptureAndResize) {
  CGlWindow gl(40, 30);
  ASSERT_TRUE(gl.Ok());
  CGpuRenderer& r = *gl.Renderer();
  auto root = CVelmoraLayer::MakeContainer(gl.Renderer(), nullptr);
  auto image = ImageLayer(gl.Renderer(), MakePicture(r, 4, 4, kFormatOpaque, [](int x, int y) {
                            return Pixel{x, y, 7, 9};
                          }));
  image->SetLeft(2);
  image->SetTop(3);
  root->SetChild("0", image);
  root->Flip();
  std::unique_ptr<CSurface> shot = DrawFrame(r, *root);
  ASSERT_EQ(shot->GetWidth(), 40);
  ASSERT_EQ(shot->GetHeight(), 30);
  EXPECT_EQ(shot->GetFormat(), kFormatOpaque);
  // Top row first, and the frame reads as opaque.
  EXPECT_EQ(shot->GetPixel({2 + 3, 3 + 1}), 0xFF070103u);
  EXPECT_EQ(shot->GetPixel({0, 0}), 0xFF000000u);

  ASSERT_FALSE(r.Resize(64, 20));
  EXPECT_EQ(r.GetWidth(), 64);
  shot = DrawFrame(r, *root);
  EXPECT_EQ(shot->GetWidth(), 64);
  EXPECT_EQ(shot->GetHeight(), 20);
  EXPECT_EQ(shot->GetPixel({2 + 1, 3 + 2}), 0xFF070201u);
}

TEST(GlSurface, FormatsAndRenderTargets) {
  CGlWindow gl(16, 16);
  ASSERT_TRUE(gl.Ok());
  std::shared_ptr<ISurface> s = gl.Renderer()->CreateSurface();
  EXPECT_TRUE(s->Create(4, 4, 3, 0));
  EXPECT_EQ(s->GetWidth(), 0);
  EXPECT_EQ(s->GetRow(0), nullptr);
  ASSERT_FALSE(s->Create(5, 3, kFormatGray8, 0));
  EXPECT_EQ(s->GetBytesPerPixel(), 1);
  EXPECT_EQ(s->GetPitch(), 5);
  EXPECT_EQ(s->GetSize(), 15u);
  EXPECT_EQ(s->GetAllocWidth(), 5);

  // A render target starts cleared, takes draws, and Lock reads them back;
  // bytes written after a Lock go to the texture.
  auto target = std::static_pointer_cast<CGpuSurface>(gl.Renderer()->CreateSurface());
  ASSERT_FALSE(target->Create(6, 5, kFormatAlpha, kSurfaceRenderTarget));
  ASSERT_FALSE(target->Lock());
  EXPECT_EQ(target->GetPixel({5, 4}), 0u);
  target->Unlock();
  auto layer = gl.Renderer()->CreateLayer();
  layer->SetSurface(MakePicture(*gl.Renderer(), 2, 2, kFormatOpaque, [](int, int) {
    return Pixel{10, 20, 30, 255};
  }));
  layer->SetLeft(4);
  layer->SetTop(3);
  gl.Renderer()->SetRenderTarget(target);
  layer->Update(CMatrix2D{}, 1.0f);
  layer->Render(CMatrix2D{}, 1.0f);
  gl.Renderer()->SetRenderTarget(nullptr);
  ASSERT_FALSE(target->Lock());
  EXPECT_EQ(target->GetPixel({4, 3}), 0xFF1E140Au);
  EXPECT_EQ(target->GetPixel({3, 3}), 0u);
  target->GetRow(0)[0] = 99;
  target->Unlock();
  auto show = gl.Renderer()->CreateLayer();
  show->SetSurface(target);
  gl.Renderer()->BeginFrame();
  gl.Renderer()->Clear();
  show->Update(CMatrix2D{}, 1.0f);
  show->Render(CMatrix2D{}, 1.0f);
  gl.Renderer()->EndFrame();
  CSurface capture;
  gl.Renderer()->Capture(capture);
  EXPECT_EQ(capture.GetPixel({4, 3}), 0xFF1E140Au);
  EXPECT_EQ(capture.GetRow(0)[0], 0);  // (99, 0, 0) with alpha 0 draws nothing
}

// The image cache decodes on its loader thread into a GPU surface; the
// texture is made by the first draw on the context's thread.
TEST(GlSurface, PreloadedImagesAreUploadedOnTheDrawingThread) {
  CGlWindow gl(24, 24);
  ASSERT_TRUE(gl.Ok());
  std::atomic<int> offThreadTextures{0};
  std::atomic<int> loads{0};
  ImageLoaderFactory loaders = [&]() -> ImageLoadFunction {
    return [&](ISurface& surface, const std::string& name) {
      if (surface.Create(8, 8, kFormatAlpha, 0) || surface.Lock()) return true;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          std::uint8_t* p = surface.GetRow(y) + x * 4;
          p[0] = static_cast<std::uint8_t>(name.size() * 10), p[1] = 50, p[2] = 60, p[3] = 255;
        }
      }
      surface.Unlock();
      // Off the context's thread a surface never makes its texture.
      if (static_cast<CGpuSurface&>(surface).GetTexture() != 0) ++offThreadTextures;
      ++loads;
      return false;
    };
  };
  CSurfaceManager cache(gl.Renderer(), loaders);
  EXPECT_EQ(cache.GetImage("abc", true), nullptr);
  ASSERT_TRUE(cache.WaitForPreloads(std::chrono::seconds(10)));
  std::shared_ptr<ISurface> surface = cache.GetImage("abc");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(loads.load(), 1);
  EXPECT_EQ(offThreadTextures.load(), 0);
  auto root = CVelmoraLayer::MakeContainer(gl.Renderer(), nullptr);
  root->SetChild("0", ImageLayer(gl.Renderer(), surface));
  root->Flip();
  std::unique_ptr<CSurface> shot = DrawFrame(*gl.Renderer(), *root);
  EXPECT_EQ(shot->GetPixel({7, 7}), 0xFF3C321Eu);
  cache.ReleaseImage(surface);
}

// A surface whose texture exists can die on another thread: its objects
// wait for the context's thread instead of being deleted there.
TEST(GlSurface, DiesOnAnotherThread) {
  CGlWindow gl(8, 8);
  ASSERT_TRUE(gl.Ok());
  auto surface = std::static_pointer_cast<CGpuSurface>(
      MakePicture(*gl.Renderer(), 4, 4, kFormatOpaque, [](int, int) {
        return Pixel{1, 2, 3, 4};
      }));
  ASSERT_NE(surface->GetTexture(), 0u);
  std::thread([s = std::move(surface)]() mutable { s.reset(); }).join();
  gl.Renderer()->BeginFrame();  // deletes it here
  gl.Renderer()->EndFrame();
  EXPECT_EQ(gl.Renderer()->GetDevice()->gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace velmora::test

// The OpenGL 3.3 core entry points the GPU renderer uses, loaded through
// SDL_GL_GetProcAddress (no loader library), and CGlDevice, which owns them
// with the objects that must be deleted on the thread of the context.
#pragma once

// Prototypes only give the function types below (decltype); nothing calls
// or links them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL2/SDL_opengl.h>

#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// X(name): every function the renderer calls, as gl + name.
#define VELMORA_GL_FUNCTIONS(X) \
  X(GetString)                  \
  X(GetIntegerv)                \
  X(GetError)                   \
  X(Viewport)                   \
  X(Scissor)                    \
  X(ClearColor)                 \
  X(Clear)                      \
  X(Enable)                     \
  X(Disable)                    \
  X(BlendFuncSeparate)          \
  X(BlendEquation)              \
  X(PixelStorei)                \
  X(GenTextures)                \
  X(DeleteTextures)             \
  X(BindTexture)                \
  X(ActiveTexture)              \
  X(TexImage2D)                 \
  X(TexSubImage2D)              \
  X(TexParameteri)              \
  X(CopyTexSubImage2D)          \
  X(GenFramebuffers)            \
  X(DeleteFramebuffers)         \
  X(BindFramebuffer)            \
  X(FramebufferTexture2D)       \
  X(CheckFramebufferStatus)     \
  X(BlitFramebuffer)            \
  X(ReadBuffer)                 \
  X(ReadPixels)                 \
  X(CreateShader)               \
  X(ShaderSource)               \
  X(CompileShader)              \
  X(GetShaderiv)                \
  X(GetShaderInfoLog)           \
  X(DeleteShader)               \
  X(CreateProgram)              \
  X(AttachShader)               \
  X(BindAttribLocation)         \
  X(BindFragDataLocation)       \
  X(LinkProgram)                \
  X(GetProgramiv)               \
  X(GetProgramInfoLog)          \
  X(DeleteProgram)              \
  X(UseProgram)                 \
  X(GetUniformLocation)         \
  X(Uniform1i)                  \
  X(Uniform2i)                  \
  X(Uniform4i)                  \
  X(Uniform1f)                  \
  X(Uniform2f)                  \
  X(Uniform3f)                  \
  X(Uniform4f)                  \
  X(GenVertexArrays)            \
  X(DeleteVertexArrays)         \
  X(BindVertexArray)            \
  X(GenBuffers)                 \
  X(DeleteBuffers)              \
  X(BindBuffer)                 \
  X(BufferData)                 \
  X(VertexAttribPointer)        \
  X(EnableVertexAttribArray)    \
  X(DrawArrays)

struct GlFunctions {
#define VELMORA_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
  VELMORA_GL_FUNCTIONS(VELMORA_GL_MEMBER)
#undef VELMORA_GL_MEMBER

  // Fills every pointer from the current context. True on FAILURE (one is
  // missing).
  bool Load();
};

// The functions of one context, and the textures and framebuffers whose
// owners died away from the context's thread (the image cache's loader
// thread drops surfaces it loaded too late). They are deleted by the next
// call on the context's thread.
class CGlDevice {
 public:
  CGlDevice() : thread_(std::this_thread::get_id()) {}
  CGlDevice(const CGlDevice&) = delete;
  CGlDevice& operator=(const CGlDevice&) = delete;

  GlFunctions gl;

  bool OnContextThread() const { return std::this_thread::get_id() == thread_; }
  // Deletes now on the context's thread, else queues.
  void Release(GLuint texture, GLuint framebuffer);
  // Deletes what other threads queued; context thread only.
  void FlushReleases();

 private:
  std::thread::id thread_;
  std::mutex mutex_;
  std::vector<GLuint> textures_;
  std::vector<GLuint> framebuffers_;
};

}  // namespace velmora

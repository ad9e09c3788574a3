// Loading of the OpenGL entry points and the deferred deletes of CGlDevice.
#include "platform/gl_api.h"

#include <SDL2/SDL.h>

namespace velmora {

bool GlFunctions::Load() {
  bool missing = false;
// Every pointer is tried even after one is missing; the context must be current.
#define VELMORA_GL_LOAD(name)                                                 \
  name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name)); \
  if (!name) missing = true;
  VELMORA_GL_FUNCTIONS(VELMORA_GL_LOAD)
#undef VELMORA_GL_LOAD
  return missing;
}

void CGlDevice::Release(GLuint texture, GLuint framebuffer) {
  if (texture == 0 && framebuffer == 0) return;
  // On the context's thread both are deleted at once, the framebuffer before the texture; zero ids
  // are skipped.
  if (OnContextThread()) {
    if (framebuffer != 0) gl.DeleteFramebuffers(1, &framebuffer);
    if (texture != 0) gl.DeleteTextures(1, &texture);
    return;
  }
  std::lock_guard lock(mutex_);
  if (texture != 0) textures_.push_back(texture);
  if (framebuffer != 0) framebuffers_.push_back(framebuffer);
}

void CGlDevice::FlushReleases() {
  std::vector<GLuint> textures, framebuffers;
  {
    std::lock_guard lock(mutex_);
    textures.swap(textures_);
    framebuffers.swap(framebuffers_);
  }
  if (!framebuffers.empty()) {
    gl.DeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
  }
  if (!textures.empty()) gl.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

}  // namespace velmora

// The blend programs of the GPU renderer: one GLSL source specialised by
// #defines into 168 variants (blend slot x mask kind x negative x grayscale x
// colour multiply), each compiled and linked on first use and kept.
#pragma once

#include <array>
#include <string>

#include "platform/gl_api.h"

namespace velmora {

inline constexpr int kGlProgramCount = 168;

// The output formula of each slot of 24 programs: 0, 2, 3 blend with the
// framebuffer (normal/add, screen, multiply); 4-7 compute the blend with the
// target's back copy (normal, add, screen, multiply).
inline constexpr int kGlBlendOfSlot[7] = {0, 2, 3, 4, 5, 6, 7};

// Program index = slot base + mask kind x 8 + negative x 4 + grayscale x 2 +
// multiply, mask kind 0 none, 1 plain, 2 rule window.
inline constexpr int ProgramIndex(int base, int maskKind, bool negative, bool grayscale,
                                  bool multiply) {
  return base + maskKind * 8 + (negative ? 4 : 0) + (grayscale ? 2 : 0) + (multiply ? 1 : 0);
}

// The GLSL of one variant (vertex and fragment), for tests and diagnostics.
std::string GlVertexSource();
std::string GlFragmentSource(int index);

struct GlProgram {
  GLuint id = 0;
  bool failed = false;
  GLint targetSize = -1, origin = -1, columnStep = -1, rowStep = -1, rectOrigin = -1;
  GLint sourceArea = -1, maskArea = -1, nearest = -1, foreOpaque = -1;
  GLint alpha = -1, vague = -1, step = -1, colorMultiply = -1;
};

class CGlPrograms {
 public:
  explicit CGlPrograms(const GlFunctions& gl) : gl_(gl) {}
  ~CGlPrograms();
  CGlPrograms(const CGlPrograms&) = delete;
  CGlPrograms& operator=(const CGlPrograms&) = delete;

  // The linked program of `index`, compiled now when first asked for; null
  // when it does not compile or link (the log says why).
  const GlProgram* Get(int index);
  const std::string& GetLastLog() const { return log_; }

 private:
  GLuint Compile(GLenum kind, const std::string& source);

  const GlFunctions& gl_;
  std::array<GlProgram, kGlProgramCount> programs_{};
  std::string log_;
};

}  // namespace velmora

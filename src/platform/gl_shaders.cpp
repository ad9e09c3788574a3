// The GLSL of the blend programs and their cache. A layer is drawn as its
// software rectangle; each pixel finds its source position and texels the
// way the software sampler does, so both renderers cover and sample alike
// and differ only in the blend arithmetic.
#include "platform/gl_shaders.h"

#include <vector>

namespace velmora {

namespace {

// Maps a position given in target pixels to clip space. With a targetSize of 800 x 600, pixel (0,
// 0) lands at (-1, -1) and pixel (800, 600) at (1, 1). Pixel row 0 therefore goes to framebuffer
// row 0, so the picture's top row is stored first and nothing is flipped here.
constexpr char kVertexSource[] = R"(#version 330 core
uniform vec2 targetSize;
layout(location = 0) in vec2 position;  // target pixels, rows top down
void main() {
  gl_Position = vec4(position / targetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// BLEND, MASK, NEGATIVE, GRAYSCALE and MULTIPLY come from the defines.
constexpr char kFragmentSource[] = R"(
uniform sampler2D textureFore;
uniform sampler2D textureMask;
uniform sampler2D textureBack;
// Source positions in 16.16 fixed point, each split into its whole part and
// its 16-bit fraction: at the rectangle's first pixel, per column, per row.
uniform ivec4 origin;      // u whole, u fraction, v whole, v fraction
uniform ivec4 columnStep;
uniform ivec4 rowStep;
uniform ivec2 rectOrigin;  // the rectangle's first pixel
uniform ivec4 sourceArea;  // readable texels [x0, x1) x [y0, y1)
uniform ivec4 maskArea;
uniform int nearestSampling;
uniform int foreOpaque;
uniform float alpha;
uniform float maskTransitionVague;
uniform float maskTransitionStep;
uniform vec3 colorMultiply;
out vec4 fragColor;

// A texel as whole numbers 0-255 (float arithmetic on them is exact).
vec4 Texel(sampler2D tex, ivec2 c) { return floor(texelFetch(tex, c, 0) * 255.0 + 0.5); }

// Bilinear with the 8-bit fractions and the integer weights of the
// software sampler; the last column or row of the area is read as it is.
vec4 Sample(sampler2D tex, ivec4 area, ivec2 c, vec2 f) {
  if (nearestSampling != 0 || c.x + 1 >= area.z || c.y + 1 >= area.w) return Texel(tex, c);
  float w00 = floor((256.0 - f.y) * (255.0 - f.x) / 256.0) + 1.0;
  float w10 = floor((256.0 - f.y) * f.x / 256.0) + 1.0;
  float w01 = floor((f.y + 1.0) * (255.0 - f.x) / 256.0) + 1.0;
  float w11 = floor((f.y + 1.0) * f.x / 256.0) + 1.0;
  return floor(Texel(tex, c) * w00 / 256.0) + floor(Texel(tex, c + ivec2(1, 0)) * w10 / 256.0) +
         floor(Texel(tex, c + ivec2(0, 1)) * w01 / 256.0) +
         floor(Texel(tex, c + ivec2(1, 1)) * w11 / 256.0);
}

bool Inside(ivec4 area, ivec2 c) {
  return all(greaterThanEqual(c, area.xy)) && all(lessThan(c, area.zw));
}

void main() {
  // The source position of this pixel, added up exactly as the software
  // sampler steps it (the fractions stay below 2^30).
  ivec2 ij = ivec2(gl_FragCoord.xy) - rectOrigin;
  ivec2 low = origin.yw + ij.x * columnStep.yw + ij.y * rowStep.yw;
  ivec2 cell = origin.xz + ij.x * columnStep.xz + ij.y * rowStep.xz + (low >> 16);
  vec2 fraction = vec2((low & 0xFFFF) >> 8);
  if (!Inside(sourceArea, cell)) discard;

  vec4 f = Sample(textureFore, sourceArea, cell, fraction) / 255.0;
  if (foreOpaque != 0) f.a = 1.0;
  float a = f.a;
#if MASK != 0
  // Outside the mask (smaller than the picture) the mask reads 0.
  float m = Inside(maskArea, cell) ? Sample(textureMask, maskArea, cell, fraction).a / 255.0 : 0.0;
#if MASK == 1
  a *= m;
#else
  if (maskTransitionVague > 0.0) {
    a *= clamp((maskTransitionStep + maskTransitionVague - m) / (2.0 * maskTransitionVague),
               0.0, 1.0);
  } else {
    // No soft edge: a hard threshold (half a step of slack for the 8-bit texel).
    a *= m <= maskTransitionStep + 0.5 / 255.0 ? 1.0 : 0.0;
  }
#endif
#endif
  a *= alpha;
  vec3 rgb = f.rgb;
#if NEGATIVE
  rgb = 1.0 - rgb;
#endif
#if GRAYSCALE
  rgb = vec3(dot(rgb, vec3(0.298912, 0.586611, 0.114478)));
#endif
#if MULTIPLY
  rgb *= colorMultiply;
#endif

#if BLEND == 0
  fragColor = vec4(rgb, a);
#elif BLEND == 2
  fragColor = vec4(rgb * a, 0.0);
#elif BLEND == 3
  fragColor = vec4(rgb + (1.0 - rgb) * (1.0 - a), 1.0);
#else
  vec4 b = texelFetch(textureBack, ivec2(gl_FragCoord.xy), 0);
  float outA = b.a * (1.0 - a) + a;
  if (outA <= 0.0) {
    fragColor = vec4(0.0);  // both alphas 0: nothing there
    return;
  }
#if BLEND == 4
  vec3 mixed = b.rgb * b.a * (1.0 - a) + rgb * a;
#else
#if BLEND == 5
  vec3 both = min(b.rgb + rgb, 1.0) * b.a * a;
#elif BLEND == 6
  vec3 both = (1.0 - (1.0 - b.rgb) * (1.0 - rgb)) * b.a * a;
#else
  vec3 both = (b.rgb * b.a) * (rgb * a);
#endif
  vec3 mixed = both + b.rgb * b.a * (1.0 - a) + rgb * a * (1.0 - b.a);
#endif
  fragColor = vec4(mixed / outA, outA);
#endif
}
)";

// The log of a shader or program that failed to compile or link.
template <typename GetParameter, typename GetLog>
std::string InfoLog(GLuint object, GetParameter getParameter, GetLog getLog) {
  // GL_INFO_LOG_LENGTH counts the terminating zero. When it reports 0, a one-byte buffer is still
  // made; it is value-initialised to zero, so the result is an empty string rather than a read of
  // no memory.
  GLint length = 0;
  getParameter(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<GLchar> text(static_cast<std::size_t>(length > 0 ? length : 1));
  getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  // Builds the string up to the first zero byte that the driver wrote.
  return text.data();
}

}  // namespace

// The vertex stage is the same for all 168 variants; only the fragment stage differs.
std::string GlVertexSource() {
  return kVertexSource;
}

// Decodes the layout made by ProgramIndex. The index must lie within 0 to 167 so that slot stays
// within 0 to 6. Example: index 77 gives slot 3 (base 72), 77 % 24 = 5, mask kind 5 / 8 = 0,
// negative 1, grayscale 0, multiply 1, and BLEND is kGlBlendOfSlot[3] = 4. The feature bits can be
// read from the index itself because every slot base is a multiple of 8.
std::string GlFragmentSource(int index) {
  const int slot = index / 24, kind = index % 24 / 8;
  // GLSL needs #version before anything else. The defines therefore come right after it, and the
  // shared body, which has no #version of its own, is appended last.
  std::string s = "#version 330 core\n";
  s += "#define BLEND " + std::to_string(kGlBlendOfSlot[slot]) + "\n";
  s += "#define MASK " + std::to_string(kind) + "\n";
  s += "#define NEGATIVE " + std::to_string(index >> 2 & 1) + "\n";
  s += "#define GRAYSCALE " + std::to_string(index >> 1 & 1) + "\n";
  s += "#define MULTIPLY " + std::to_string(index & 1) + "\n";
  s += kFragmentSource;
  return s;
}

// Only linked programs have an id; slots never asked for, or marked failed, hold 0.
// CGpuRenderer::Shutdown makes the context current before it resets this cache.
CGlPrograms::~CGlPrograms() {
  for (GlProgram& p : programs_) {
    if (p.id != 0) gl_.DeleteProgram(p.id);
  }
}

// Returns the compiled shader, or 0. On failure the compiler's log replaces log_ and the shader is
// deleted.
GLuint CGlPrograms::Compile(GLenum kind, const std::string& source) {
  GLuint shader = gl_.CreateShader(kind);
  if (shader == 0) return 0;
  const GLchar* text = source.c_str();
  gl_.ShaderSource(shader, 1, &text, nullptr);
  gl_.CompileShader(shader);
  // Starting at GL_FALSE means that a status query which writes nothing counts as a failure.
  GLint ok = GL_FALSE;
  gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    log_ = InfoLog(shader, gl_.GetShaderiv, gl_.GetShaderInfoLog);
    gl_.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// Compiles lazily and caches the result. A program that is already linked returns at once. A
// variant that failed once is never tried again, so a bad variant costs one compile per renderer,
// and GetLastLog keeps only the most recent failure.
const GlProgram* CGlPrograms::Get(int index) {
  if (index < 0 || index >= kGlProgramCount) return nullptr;
  GlProgram& p = programs_[static_cast<std::size_t>(index)];
  if (p.id != 0) return &p;
  if (p.failed) return nullptr;
  // The slot is marked failed before any GL work, so every early return below leaves it marked.
  // The mark is lifted only after a successful link.
  p.failed = true;
  GLuint vertex = Compile(GL_VERTEX_SHADER, GlVertexSource());
  if (vertex == 0) return nullptr;
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, GlFragmentSource(index));
  if (fragment == 0) {
    gl_.DeleteShader(vertex);
    return nullptr;
  }
  GLuint program = gl_.CreateProgram();
  gl_.AttachShader(program, vertex);
  gl_.AttachShader(program, fragment);
  // The output binding takes effect at link time, so it must be set before LinkProgram.
  gl_.BindFragDataLocation(program, 0, "fragColor");
  gl_.LinkProgram(program);
  // The linked program keeps its shaders attached, so deleting them here only frees them together
  // with the program.
  gl_.DeleteShader(vertex);
  gl_.DeleteShader(fragment);
  GLint ok = GL_FALSE;
  gl_.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    log_ = InfoLog(program, gl_.GetProgramiv, gl_.GetProgramInfoLog);
    gl_.DeleteProgram(program);
    return nullptr;
  }
  p.id = program;
  p.failed = false;
  // A uniform that a variant does not use, such as maskArea when MASK is 0, gets location -1. GL
  // ignores glUniform calls at -1, so DrawLayer can set every uniform regardless of the variant.
  auto at = [&](const char* name) { return gl_.GetUniformLocation(program, name); };
  p.targetSize = at("targetSize");
  p.origin = at("origin");
  p.columnStep = at("columnStep");
  p.rowStep = at("rowStep");
  p.rectOrigin = at("rectOrigin");
  p.sourceArea = at("sourceArea");
  p.maskArea = at("maskArea");
  p.nearest = at("nearestSampling");
  p.foreOpaque = at("foreOpaque");
  p.alpha = at("alpha");
  p.vague = at("maskTransitionVague");
  p.step = at("maskTransitionStep");
  p.colorMultiply = at("colorMultiply");
  // Fixed texture units: fore 0, mask 1, back copy 2.
  gl_.UseProgram(program);
  gl_.Uniform1i(at("textureFore"), 0);
  gl_.Uniform1i(at("textureMask"), 1);
  gl_.Uniform1i(at("textureBack"), 2);
  return &p;
}

}  // namespace velmora

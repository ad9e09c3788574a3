// Rectangles and points of the display tree: pixel-inclusive rectangles
// (right = left + width - 1) and the 2-D affine matrix with its snapping rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace velmora {

// Elements smaller than this are noise: snapped to 0 and ignored in compares.
inline constexpr float kMatrixEpsilon = 1.1920929e-7f;  // 2^-23

template <typename T>
struct TPoint {
  T x{};
  T y{};
  bool operator==(const TPoint&) const = default;
};

template <typename T>
struct TRect {
  T left{};
  T top{};
  T width{};
  T height{};
  T right{};
  T bottom{};

  static TRect FromSize(T left, T top, T width, T height) {
    return TRect{left, top, width, height, static_cast<T>(left + width - 1),
                 static_cast<T>(top + height - 1)};
  }
  // All six zero.
  bool IsEmpty() const {
    return left == 0 && top == 0 && width == 0 && height == 0 && right == 0 && bottom == 0;
  }
  bool operator==(const TRect&) const = default;

  // Grows the rectangle to include (x, y); a rectangle without area becomes
  // the single pixel at that point.
  void Include(T x, T y) {
    if (width <= 0 || height <= 0) {
      left = right = x;
      top = bottom = y;
    } else {
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
    width = static_cast<T>(right - left + 1);
    height = static_cast<T>(bottom - top + 1);
  }
};

// a, b, tx, c, d, ty: (x, y) maps to (a x + b y + tx, c x + d y + ty).
struct CMatrix2D {
  float a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;

  static CMatrix2D Translation(float x, float y) { return {1, 0, x, 0, 1, y}; }

  TPoint<float> Apply(float x, float y) const {
    return {a * x + b * y + tx, c * x + d * y + ty};
  }

  void Snap() {
    for (float* v : {&a, &b, &tx, &c, &d, &ty}) {
      if (std::fabs(*v) < kMatrixEpsilon) *v = 0;
    }
  }

  // Post-multiplies a translation (the point is moved before this matrix).
  void Translate(float x, float y) {
    tx += a * x + b * y;
    ty += c * x + d * y;
  }

  // Equal when every element differs by less than 2^-23.
  bool Equals(const CMatrix2D& o) const {
    return SameLinearPart(o) && Near(tx, o.tx) && Near(ty, o.ty);
  }
  bool SameLinearPart(const CMatrix2D& o) const {
    return Near(a, o.a) && Near(b, o.b) && Near(c, o.c) && Near(d, o.d);
  }
  bool IsIdentityLinear() const { return SameLinearPart(CMatrix2D{}); }

  // Leaves a singular matrix as it is.
  void Invert();

  // this := this * other (other's mapping is applied first).
  void Multiply(const CMatrix2D& other);

 private:
  static bool Near(float x, float y) { return std::fabs(x - y) < kMatrixEpsilon; }
};

}  // namespace velmora

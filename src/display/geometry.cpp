// CMatrix2D operations that are too long for the header.
#include "display/geometry.h"

namespace velmora {

// Uses the closed-form inverse of the 2x2 part plus the translation: Translation(5, 3) has det 1
// and inverts to tx -5, ty -3.
void CMatrix2D::Invert() {
  float det = a * d - b * c;
  if (det == 0) return;
  CMatrix2D r;
  r.a = d / det;
  r.b = -b / det;
  r.tx = (b * ty - d * tx) / det;
  r.c = -c / det;
  r.d = a / det;
  r.ty = (c * tx - a * ty) / det;
  *this = r;
  Snap();
}

// Composes the two matrices with `o` mapping first: Translation(1,0) times Translation(2,0) gives
// tx 3. Snap then clears rounding residue.
void CMatrix2D::Multiply(const CMatrix2D& o) {
  CMatrix2D r;
  r.a = a * o.a + b * o.c;
  r.b = a * o.b + b * o.d;
  r.tx = a * o.tx + b * o.ty + tx;
  r.c = c * o.a + d * o.c;
  r.d = c * o.b + d * o.d;
  r.ty = c * o.tx + d * o.ty + ty;
  *this = r;
  Snap();
}

}  // namespace velmora

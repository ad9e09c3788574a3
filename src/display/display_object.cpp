// CDisplayObject: property setters with their dirty bits, the local transform
// and the tree walk.
#include "display/display_object.h"

#include <cmath>

namespace velmora {

namespace {

constexpr float kPi = 3.1415927f;

// Writes `value` only when it differs and reports whether it did, so each setter below raises its
// dirty bits only on a real change; setting the same value twice leaves the flags as they were.
template <typename T>
bool Assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// fmod keeps the sign of the dividend: 450 gives 90, -450 gives -90 and 720 gives 0, so the stored
// angle stays within (-360, 360).
float NormalizeRotation(float degrees) {
  // degrees - 360 * (trunc(degrees) / 360); fmod gives the same without the
  // integer overflow of huge angles.
  return static_cast<float>(std::fmod(static_cast<double>(degrees), 360.0));
}

std::shared_ptr<IDisplayObject> CDisplayObject::Clone(bool copyProperties) const {
  // The copy constructor carries the dirty flags, the handled flags and both matrices along with
  // the properties; the bare node starts with kDirtyInitial and identity matrices.
  if (copyProperties) return std::make_shared<CDisplayObject>(*this);
  return std::make_shared<CDisplayObject>();
}

std::uint32_t CDisplayObject::GetDirtyFlags() const {
  // A transparent node's appearance changes show nothing.
  if (alpha_ == 0 && (dirtyFlags_ & ~kDirtyAppearance) == 0) return 0;
  return dirtyFlags_;
}

void CDisplayObject::SetLeft(float v) {
  if (Assign(left_, v)) dirtyFlags_ |= kDirtyMatrix;
}
void CDisplayObject::SetTop(float v) {
  if (Assign(top_, v)) dirtyFlags_ |= kDirtyMatrix;
}
void CDisplayObject::SetAlpha(float v) {
  if (Assign(alpha_, v)) dirtyFlags_ |= kDirtyAlpha;
}
void CDisplayObject::SetAnchorX(float v) {
  if (Assign(anchorX_, v)) dirtyFlags_ |= kDirtyMatrix;
}
void CDisplayObject::SetAnchorY(float v) {
  if (Assign(anchorY_, v)) dirtyFlags_ |= kDirtyMatrix;
}
void CDisplayObject::SetXScale(float v) {
  // Scale, rotation and mirroring change the drawn picture and not just its placement, so they
  // mark appearance as well as the matrix, while position and anchor only mark the matrix.
  if (Assign(xScale_, v)) dirtyFlags_ |= kDirtyMatrix | kDirtyAppearance;
}
void CDisplayObject::SetYScale(float v) {
  if (Assign(yScale_, v)) dirtyFlags_ |= kDirtyMatrix | kDirtyAppearance;
}
void CDisplayObject::SetRotate(float v) {
  if (Assign(rotate_, NormalizeRotation(v))) dirtyFlags_ |= kDirtyMatrix | kDirtyAppearance;
}
void CDisplayObject::SetReverseX(bool v) {
  if (Assign(reverseX_, v)) dirtyFlags_ |= kDirtyMatrix | kDirtyAppearance;
}
void CDisplayObject::SetReverseY(bool v) {
  if (Assign(reverseY_, v)) dirtyFlags_ |= kDirtyMatrix | kDirtyAppearance;
}
void CDisplayObject::SetClip(const TRect<float>& v) {
  if (Assign(clip_, v)) dirtyFlags_ |= kDirtyAppearance;
}
void CDisplayObject::SetLayerMode(int v) {
  if (!Assign(layerMode_, static_cast<std::int32_t>(v))) return;
  dirtyFlags_ |= kDirtyLayerMode;
  // Choosing colour key also marks kDirtyColorKey; switching away from colour key marks only the
  // layer-mode bit.
  if (v == kLayerModeColorKey) dirtyFlags_ |= kDirtyColorKey;
}
void CDisplayObject::SetNegative(bool v) {
  if (Assign(negative_, v)) dirtyFlags_ |= kDirtyAppearance;
}
void CDisplayObject::SetGrayscale(bool v) {
  if (Assign(grayscale_, v)) dirtyFlags_ |= kDirtyAppearance;
}
void CDisplayObject::SetColorMultiply(std::uint32_t v) {
  if (Assign(colorMultiply_, v)) dirtyFlags_ |= kDirtyAppearance;
}
void CDisplayObject::SetVisible(bool v) {
  if (Assign(visible_, v)) dirtyFlags_ |= kDirtyVisible;
}

void CDisplayObject::ApplyLocalTransform(CMatrix2D& m) const {
  // A Snap after every step turns rounding residue below 2^-23 into 0, so Equals in later walks
  // sees an unchanged matrix as equal.
  m.Translate(left_, top_);
  m.Snap();
  m.Translate(anchorX_, anchorY_);
  m.Snap();
  // The rotation post-multiplies the linear part. At 90 degrees cs is about -4e-8 and sn is 1, so
  // an identity becomes a=0 (after Snap), b=-1, c=1, d=0, which maps (1,0) to (0,1).
  if (rotate_ != 0) {
    float theta = rotate_ / 180.0f * kPi;
    double cs = std::cos(static_cast<double>(theta));
    double sn = std::sin(static_cast<double>(theta));
    float a = m.a, b = m.b, c = m.c, d = m.d;
    m.a = static_cast<float>(a * cs + b * sn);
    m.b = static_cast<float>(b * cs - a * sn);
    m.c = static_cast<float>(c * cs + d * sn);
    m.d = static_cast<float>(d * cs - c * sn);
  }
  m.Snap();
  // The x scale multiplies the column that x feeds (a, c) and the y scale the column that y feeds
  // (b, d), so each one stretches the node's own axis before the rotation acts.
  m.a *= xScale_;
  m.c *= xScale_;
  m.b *= yScale_;
  m.d *= yScale_;
  m.Snap();
  if (reverseX_) {
    m.a = -m.a;
    m.c = -m.c;
  }
  if (reverseY_) {
    m.b = -m.b;
    m.d = -m.d;
  }
  m.Snap();
  // Undoing the anchor translation makes the anchor the fixed point of rotation, scale and
  // mirroring. With anchor (10,0) at 180 degrees, local (10,0) stays at left+10 and (0,0) lands at
  // left+20.
  m.Translate(-anchorX_, -anchorY_);
  m.Snap();
}

// The world matrix is rebuilt from the parent matrix stored by the last Traverse, so parentMatrix_
// must already be current when this runs.
void CDisplayObject::UpdateWorldMatrix() {
  worldMatrix_ = parentMatrix_;
  ApplyLocalTransform(worldMatrix_);
}

void CDisplayObject::Traverse(const CMatrix2D& parentMatrix, float parentAlpha, bool draw) {
  // A zero or negative scale skips the node entirely: nothing is recomputed or marked handled, so
  // its dirty bits survive ClearHandled.
  if (xScale_ <= 0 || yScale_ <= 0) return;
  std::uint32_t localDirty = dirtyFlags_;
  // A new parent position only moves the node, but a new parent linear part also changes its
  // picture, so appearance is raised too. These bits go into localDirty only, never into
  // dirtyFlags_.
  if (!parentMatrix.Equals(parentMatrix_)) {
    localDirty |= parentMatrix.SameLinearPart(parentMatrix_) ? kDirtyMatrix
                                                             : kDirtyMatrix | kDirtyAppearance;
    parentMatrix_ = parentMatrix;
  }
  if (localDirty & kDirtyMatrix) {
    UpdateWorldMatrix();
    handledFlags_ |= kDirtyMatrix;
  }
  // Visibility counts as handled even for a hidden node, which returns here with its world matrix
  // already brought up to date.
  handledFlags_ |= kDirtyVisible;
  if (!visible_) return;
  float alpha = alpha_ * parentAlpha;
  if (draw) {
    // When the combined alpha is below 2^-23 nothing is drawn and appearance stays pending until a
    // walk draws the node, while alpha and layer mode count as handled either way.
    if (alpha >= kMatrixEpsilon) {
      OnRender(worldMatrix_, alpha, localDirty);
      handledFlags_ |= kDirtyAppearance;
    }
    handledFlags_ |= kDirtyAlpha | kDirtyLayerMode;
  } else {
    // An Update walk hands the merged flags to OnUpdate but marks nothing as handled beyond the
    // matrix and visibility.
    OnUpdate(worldMatrix_, alpha, localDirty);
  }
}

void CDisplayObject::OnUpdate(const CMatrix2D&, float, std::uint32_t) {}
void CDisplayObject::OnRender(const CMatrix2D&, float, std::uint32_t) {}

void CDisplayObject::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix,
                                  bool matrixIsFinal) {
  float w = GetWidth(), h = GetHeight();
  if (w == 0 || h == 0) return;
  CMatrix2D m = matrix;
  if (!matrixIsFinal) ApplyLocalTransform(m);
  // The corners use w - 1 and h - 1 because rectangles are pixel-inclusive: a 4x2 node spans local
  // corners (0,0) to (3,1).
  const float xs[4] = {0, w - 1, w - 1, 0};
  const float ys[4] = {0, 0, h - 1, h - 1};
  for (int i = 0; i < 4; ++i) {
    TPoint<float> p = m.Apply(xs[i], ys[i]);
    rect.Include(p.x, p.y);
  }
}

void CDisplayObject::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                                    bool matrixIsFinal) {
  float w = GetWidth(), h = GetHeight();
  if (w == 0 || h == 0) return;
  CMatrix2D m = matrix;
  if (!matrixIsFinal) ApplyLocalTransform(m);
  // One quad per node, listing the same inclusive corners in the order top-left, top-right,
  // bottom-right, bottom-left.
  polygons.push_back({m.Apply(0, 0), m.Apply(w - 1, 0), m.Apply(w - 1, h - 1), m.Apply(0, h - 1)});
}

void CDisplayObject::ClearHandled() {
  // Only the bits the last walk marked as handled are cleared; others, such as appearance on a
  // node too faint to draw, stay pending for the next walk.
  dirtyFlags_ &= ~handledFlags_;
  handledFlags_ = 0;
}

}  // namespace velmora

// IDisplayObject, the interface of every node of the display tree, and
// CDisplayObject, which keeps the visual properties, the dirty bits and the
// world matrix and walks the tree (Update / Render).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/geometry.h"

namespace velmora {

// Dirty flag bits.
inline constexpr std::uint32_t kDirtyMatrix = 0x01;      // world matrix must be recomputed
inline constexpr std::uint32_t kDirtyAlpha = 0x02;
inline constexpr std::uint32_t kDirtyAppearance = 0x04;  // the rendered picture changed
inline constexpr std::uint32_t kDirtyLayerMode = 0x08;
inline constexpr std::uint32_t kDirtyColorKey = 0x10;    // layer mode 3 selected
inline constexpr std::uint32_t kDirtyVisible = 0x20;
inline constexpr std::uint32_t kDirtyInitial = kDirtyMatrix | kDirtyAppearance;

// Layer modes (blend).
inline constexpr int kLayerModeNormal = 0;
inline constexpr int kLayerModeAdd = 1;
inline constexpr int kLayerModeMultiply = 2;
inline constexpr int kLayerModeColorKey = 3;
inline constexpr int kLayerModeScreen = 4;

using Polygon = std::vector<TPoint<float>>;

class IDisplayObject {
 public:
  virtual ~IDisplayObject() = default;
  // A new node of the same kind; with copyProperties every property is copied.
  virtual std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const = 0;
  virtual void Update(const CMatrix2D& parentMatrix, float parentAlpha) = 0;
  virtual void Render(const CMatrix2D& parentMatrix, float parentAlpha) = 0;
  virtual float GetLeft() const = 0;
  virtual float GetTop() const = 0;
  // Extent of the drawable content; 0 for a node without content.
  virtual float GetRight() const = 0;
  virtual float GetBottom() const = 0;
  virtual float GetWidth() const = 0;
  virtual float GetHeight() const = 0;
  virtual float GetAlpha() const = 0;
  virtual float GetAnchorX() const = 0;
  virtual float GetAnchorY() const = 0;
  virtual float GetXScale() const = 0;
  virtual float GetYScale() const = 0;
  virtual float GetRotate() const = 0;
  virtual bool GetReverseX() const = 0;
  virtual bool GetReverseY() const = 0;
  virtual TRect<float> GetClip() const = 0;
  virtual int GetLayerMode() const = 0;
  virtual bool GetNegative() const = 0;
  virtual bool GetGrayscale() const = 0;
  virtual std::uint32_t GetColorMultiply() const = 0;
  virtual bool GetVisible() const = 0;
  virtual std::uint32_t GetDirtyFlags() const = 0;
  virtual void SetLeft(float v) = 0;
  virtual void SetTop(float v) = 0;
  virtual void SetAlpha(float v) = 0;
  virtual void SetAnchorX(float v) = 0;
  virtual void SetAnchorY(float v) = 0;
  virtual void SetXScale(float v) = 0;
  virtual void SetYScale(float v) = 0;
  virtual void SetRotate(float v) = 0;
  virtual void SetReverseX(bool v) = 0;
  virtual void SetReverseY(bool v) = 0;
  virtual void SetClip(const TRect<float>& v) = 0;
  virtual void SetLayerMode(int v) = 0;
  virtual void SetNegative(bool v) = 0;
  virtual void SetGrayscale(bool v) = 0;
  virtual void SetColorMultiply(std::uint32_t v) = 0;
  virtual void SetVisible(bool v) = 0;
  virtual void MarkDirty(std::uint32_t bits) = 0;
  // Grows `rect` over the transformed content outline; unless matrixIsFinal
  // the node's own local transform is applied to `matrix` first.
  virtual void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) = 0;
  virtual void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                              bool matrixIsFinal) = 0;
  // Removes the bits handled by the last walk from the dirty flags.
  virtual void ClearHandled() = 0;
};

class CDisplayObject : public virtual IDisplayObject {
 public:
  CDisplayObject() = default;
  CDisplayObject(const CDisplayObject&) = default;
  CDisplayObject& operator=(const CDisplayObject&) = delete;

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  void Update(const CMatrix2D& parentMatrix, float parentAlpha) override {
    Traverse(parentMatrix, parentAlpha, false);
  }
  void Render(const CMatrix2D& parentMatrix, float parentAlpha) override {
    Traverse(parentMatrix, parentAlpha, true);
  }

  float GetLeft() const override { return left_; }
  float GetTop() const override { return top_; }
  float GetRight() const override { return 0; }
  float GetBottom() const override { return 0; }
  float GetWidth() const override { return 0; }
  float GetHeight() const override { return 0; }
  float GetAlpha() const override { return alpha_; }
  float GetAnchorX() const override { return anchorX_; }
  float GetAnchorY() const override { return anchorY_; }
  float GetXScale() const override { return xScale_; }
  float GetYScale() const override { return yScale_; }
  float GetRotate() const override { return rotate_; }
  bool GetReverseX() const override { return reverseX_; }
  bool GetReverseY() const override { return reverseY_; }
  TRect<float> GetClip() const override { return clip_; }
  int GetLayerMode() const override { return layerMode_; }
  bool GetNegative() const override { return negative_; }
  bool GetGrayscale() const override { return grayscale_; }
  std::uint32_t GetColorMultiply() const override { return colorMultiply_; }
  bool GetVisible() const override { return visible_; }
  std::uint32_t GetDirtyFlags() const override;

  void SetLeft(float v) override;
  void SetTop(float v) override;
  void SetAlpha(float v) override;
  void SetAnchorX(float v) override;
  void SetAnchorY(float v) override;
  void SetXScale(float v) override;
  void SetYScale(float v) override;
  void SetRotate(float v) override;
  void SetReverseX(bool v) override;
  void SetReverseY(bool v) override;
  void SetClip(const TRect<float>& v) override;
  void SetLayerMode(int v) override;
  void SetNegative(bool v) override;
  void SetGrayscale(bool v) override;
  void SetColorMultiply(std::uint32_t v) override;
  void SetVisible(bool v) override;
  void MarkDirty(std::uint32_t bits) override { dirtyFlags_ |= bits; }
  void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
  void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                      bool matrixIsFinal) override;
  void ClearHandled() override;

  // Post-multiplies the node's local transform into `m` (translate to the
  // position, pivot on the anchor, rotate, scale, mirror).
  virtual void ApplyLocalTransform(CMatrix2D& m) const;
  virtual void Traverse(const CMatrix2D& parentMatrix, float parentAlpha, bool draw);
  virtual void UpdateWorldMatrix();
  // What content-bearing nodes override; nothing in the base.
  virtual void OnUpdate(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags);
  virtual void OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags);

  const CMatrix2D& GetWorldMatrix() const { return worldMatrix_; }
  const CMatrix2D& GetParentMatrix() const { return parentMatrix_; }
  std::uint32_t GetRawDirtyFlags() const { return dirtyFlags_; }
  std::uint32_t GetHandledFlags() const { return handledFlags_; }

 protected:
  void AddHandled(std::uint32_t bits) { handledFlags_ |= bits; }

  float left_ = 0;
  float top_ = 0;
  float alpha_ = 1.0f;
  float anchorX_ = 0;
  float anchorY_ = 0;
  float xScale_ = 1.0f;
  float yScale_ = 1.0f;
  float rotate_ = 0;
  bool reverseX_ = false;
  bool reverseY_ = false;
  TRect<float> clip_{};
  std::int32_t layerMode_ = 0;
  bool negative_ = false;
  bool grayscale_ = false;
  std::uint32_t colorMultiply_ = 0;
  bool visible_ = true;
  std::uint32_t dirtyFlags_ = kDirtyInitial;
  std::uint32_t handledFlags_ = 0;
  CMatrix2D worldMatrix_{};
  CMatrix2D parentMatrix_{};
};

// Rotation normalised into (-360, 360) as the setter stores it.
float NormalizeRotation(float degrees);

}  // namespace velmora

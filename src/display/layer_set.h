// CLayerSet: a layer that keeps its properties, content and children twice
// (a fore page that is shown and a back page that scripts edit, swapped by
// Flip), finds and creates children by dotted path, and can draw its
// children through an offscreen target.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "display/layer.h"
#include "display/renderer.h"

namespace velmora {

// Child order: numeric names ("", "-", optional "-" then digits) before all
// others and by exact value ("1" and "01" are the same child); other names
// bytewise. A strict weak ordering, unlike comparing mixed pairs by kind.
bool IsNumericChildName(std::string_view name);
int CompareChildNames(std::string_view a, std::string_view b);
struct ChildNameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareChildNames(a, b) < 0;
  }
};

// Layer-set flags: children of the fore / back page changed.
inline constexpr std::uint32_t kLayerSetForeChildren = 0x01;
inline constexpr std::uint32_t kLayerSetBackChildren = 0x02;

class CLayerSet : public ILayer {
 public:
  enum Kind : int { kContainer = 0, kWrapped = 1, kImage = 2 };
  using ChildMap = std::map<std::string, std::shared_ptr<ILayer>, ChildNameLess>;

  // What a container's pages hold: the page's properties; walking it walks
  // the owner's children.
  class CPropertyHolder : public CDisplayObject {
   public:
    explicit CPropertyHolder(CLayerSet* owner) : owner_(owner) {}
    CPropertyHolder(const CPropertyHolder&) = default;
    std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
    void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
    void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                        bool matrixIsFinal) override;
    void OnUpdate(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;
    void OnRender(const CMatrix2D& worldMatrix, float alpha, std::uint32_t dirtyFlags) override;
    CLayerSet* GetOwner() const { return owner_; }
    void SetOwner(CLayerSet* owner) { owner_ = owner; }

   private:
    CLayerSet* owner_;  // cleared when the owner lets go of the holder
  };

  // kContainer ignores `content`; kWrapped holds any display object; kImage
  // needs a renderer layer (an ILayer) and falls back to kWrapped otherwise.
  CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, int kind,
            std::shared_ptr<IDisplayObject> content = nullptr);
  ~CLayerSet() override;
  CLayerSet(const CLayerSet&) = delete;
  CLayerSet& operator=(const CLayerSet&) = delete;

  // ---- IDisplayObject: getters read the fore page, setters write both ----
  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  void Update(const CMatrix2D& parentMatrix, float parentAlpha) override;
  void Render(const CMatrix2D& parentMatrix, float parentAlpha) override;
  float GetLeft() const override { return Fore().GetLeft(); }
  float GetTop() const override { return Fore().GetTop(); }
  float GetRight() const override { return Fore().GetRight(); }
  float GetBottom() const override { return Fore().GetBottom(); }
  float GetWidth() const override { return Fore().GetWidth(); }
  float GetHeight() const override { return Fore().GetHeight(); }
  float GetAlpha() const override { return Fore().GetAlpha(); }
  float GetAnchorX() const override { return Fore().GetAnchorX(); }
  float GetAnchorY() const override { return Fore().GetAnchorY(); }
  float GetXScale() const override { return Fore().GetXScale(); }
  float GetYScale() const override { return Fore().GetYScale(); }
  float GetRotate() const override { return Fore().GetRotate(); }
  bool GetReverseX() const override { return Fore().GetReverseX(); }
  bool GetReverseY() const override { return Fore().GetReverseY(); }
  TRect<float> GetClip() const override { return Fore().GetClip(); }
  int GetLayerMode() const override { return Fore().GetLayerMode(); }
  bool GetNegative() const override { return Fore().GetNegative(); }
  bool GetGrayscale() const override { return Fore().GetGrayscale(); }
  std::uint32_t GetColorMultiply() const override { return Fore().GetColorMultiply(); }
  bool GetVisible() const override { return Fore().GetVisible(); }
  std::uint32_t GetDirtyFlags() const override { return Fore().GetDirtyFlags(); }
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
  void MarkDirty(std::uint32_t bits) override;
  void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
  void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                      bool matrixIsFinal) override;
  void ClearHandled() override;

  // ---- ILayer: kImage answers from its renderer layers ----
  std::shared_ptr<ISurface> GetSurface() const override;
  std::shared_ptr<ISurface> GetMask() const override;
  std::uint32_t GetColorKey() const override;
  MaskWindow GetMaskWindow() const override;
  int GetClickableThreshold() const override;
  bool GetDraggable() const override;
  TRect<float> GetDragArea() const override;
  LayerEventHandler GetEventHandler(int type) const override;
  bool IsEventEnabled(int type) const override;
  void SetSurface(std::shared_ptr<ISurface> surface) override;
  // On a container: the mask of the offscreen target.
  void SetMask(std::shared_ptr<ISurface> mask) override;
  void SetColorKey(std::uint32_t rgb) override;
  void SetMaskWindow(int vague, int step) override;
  void SetClickableThreshold(int threshold) override;
  void SetDraggable(bool draggable) override;
  void SetDragArea(const TRect<float>& area) override;
  void SetEventHandler(int type, LayerEventHandler handler) override;
  void EnableEvent(int type, bool enabled) override;
  void BeginDrag() override;

  // ---- The layer set ----
  virtual void UpdateBack(const CMatrix2D& matrix, float alpha);
  virtual void RenderBack(const CMatrix2D& matrix, float alpha);
  int GetKind() const { return kind_; }
  // The holder of the page being edited (the fore one when none is pending).
  std::shared_ptr<IDisplayObject> GetHolder() const { return holders_[backIndex_]; }
  std::shared_ptr<IDisplayObject> GetForeHolder() const { return holders_[foreIndex_]; }
  // Holder of the back page, made as a copy of the fore page first if needed.
  virtual std::shared_ptr<IDisplayObject> BeginBack();
  bool HasBackPage() const { return foreIndex_ != backIndex_; }
  bool HasBackChildren() const { return foreChildIndex_ != backChildIndex_; }
  // Child by dotted path in the edited child map, or null.
  std::shared_ptr<ILayer> Find(std::string_view path) const;
  const ChildMap& GetForeChildren() const { return children_[foreChildIndex_]; }
  const ChildMap& GetBackChildren() const { return children_[backChildIndex_]; }
  // A child of that page has pending changes or is itself busy.
  virtual bool IsBusy(bool back) const;
  // Inserts, replaces or (null) removes a child by dotted path; missing path
  // elements become empty containers, paths through non-containers are ignored.
  void SetChild(std::string_view path, std::shared_ptr<ILayer> layer);
  // Takes the child at `path` off the shown and the edited page at once and
  // returns it (null when neither page has it). A homing click-wait glyph
  // leaves the tree this way while a message layer carries it.
  std::shared_ptr<ILayer> DetachChild(std::string_view path);
  // Puts `layer` at `path` on both pages at once; a missing parent path is
  // made on the edited page, as SetChild makes it.
  void AttachChild(std::string_view path, std::shared_ptr<ILayer> layer);
  void SetIntermediateRender(bool on);
  void SetIntermediateMode(int mode);
  bool IsIntermediateRender() const { return targets_[0] != nullptr; }
  int GetIntermediateMode() const { return intermediateMode_; }
  std::shared_ptr<ILayer> GetIntermediateTarget(bool back) const { return targets_[back ? 1 : 0]; }
  void ExtendBoundsBack(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal);
  void CollectOutlineBack(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                          bool matrixIsFinal);
  // Publishes the back page (recursively): it becomes the fore page.
  virtual void Flip();
  void OnChildrenUpdate(const CMatrix2D& matrix, float alpha);
  void OnChildrenRender(const CMatrix2D& matrix, float alpha);
  void ExtendChildrenBounds(TRect<float>& rect, const CMatrix2D& matrix);
  void CollectChildrenOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix);

  const std::shared_ptr<IGraphicsRenderer>& GetRenderer() const { return renderer_; }
  std::uint32_t GetLayerSetFlags() const { return layerSetFlags_; }

 protected:
  // A new empty container of the most derived class (for Clone and paths).
  virtual std::shared_ptr<CLayerSet> MakeEmpty() const;
  // Copies every page, child map and setting of `from` (for Clone(true)).
  void CopyPagesFrom(const CLayerSet& from);
  // False for layers whose edits go straight to the fore page.
  virtual bool UsesBackPage() const { return true; }
  void PrepareBackChildren();

  IDisplayObject& Fore() const { return *holders_[foreIndex_]; }
  template <typename F>
  void ForEachPage(F&& f);
  template <typename F>
  void ForEachContent(F&& f);
  ILayer* ForeContent() const { return kind_ == kImage ? contents_[foreIndex_].get() : nullptr; }
  void AdoptHolder(const std::shared_ptr<IDisplayObject>& holder);
  void ReleaseHolder(std::shared_ptr<IDisplayObject>& holder);
  void RenderThroughTarget(const CMatrix2D& matrix, float alpha);
  void WalkChild(ILayer& child, const CMatrix2D& matrix, float alpha, bool draw);

  std::shared_ptr<IGraphicsRenderer> renderer_;
  int kind_;
  std::shared_ptr<IDisplayObject> holders_[2];
  std::shared_ptr<ILayer> contents_[2];
  ChildMap children_[2];
  int foreIndex_ = 0, backIndex_ = 0;
  int foreChildIndex_ = 0, backChildIndex_ = 0;
  std::shared_ptr<ILayer> targets_[2];  // fore, back
  int intermediateMode_ = kFormatAlpha;
  std::shared_ptr<ISurface> mask_;
  std::uint32_t layerSetFlags_ = 0;
  bool renderingBack_ = false;
};

}  // namespace velmora

// CLayerSet: fore and back pages, child maps, dotted paths, walks and the
// offscreen (intermediate) rendering of a container's children.
#include "display/layer_set.h"

#include <cmath>
#include <vector>

namespace velmora {

// ---------------------------------------------------------------- names

bool IsNumericChildName(std::string_view name) {
  // A name is numeric when it is an optional leading '-' followed only by digits. The loop rejects
  // nothing in an empty name or a lone "-", so both count as numeric, and CompareNumeric then
  // ranks them equal to "0".
  std::size_t i = (!name.empty() && name[0] == '-') ? 1 : 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

namespace {

// Compares two numeric names by exact value, any length.
int CompareNumeric(std::string_view a, std::string_view b) {
  // Strips the sign and any leading zeros and returns the remaining digits. An all-zero or empty
  // magnitude comes back empty with negative cleared, so "-000", "00", "0" and "" all compare
  // equal.
  auto split = [](std::string_view s, bool& negative) {
    negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    while (!s.empty() && s[0] == '0') s.remove_prefix(1);
    if (s.empty()) negative = false;  // -0 is 0
    return s;
  };
  bool negA, negB;
  std::string_view da = split(a, negA), db = split(b, negB);
  // Opposite signs decide at once: the negative name is the smaller.
  if (negA != negB) return negA ? -1 : 1;
  int magnitude = 0;
  // With leading zeros gone, more digits means a larger magnitude, and equal lengths compare
  // character by character, which matches numeric order for digits. Example: "010" against "9"
  // gives digits "10" and "9", so size 2 > 1 and the result is 1.
  if (da.size() != db.size()) {
    magnitude = da.size() < db.size() ? -1 : 1;
  } else {
    int c = da.compare(db);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // For two negatives the magnitude order is reversed. Example: "-12" against "-3" has magnitude
  // 1, which becomes -1, so -12 sorts first.
  return negA ? -magnitude : magnitude;
}

}  // namespace

// Three-way child-name order returning -1, 0 or 1. Numbers come first, by value, so "9" < "10" <
// "a". Other names are ordered bytewise. "01" and "1" compare equal (0).
int CompareChildNames(std::string_view a, std::string_view b) {
  bool numA = IsNumericChildName(a), numB = IsNumericChildName(b);
  if (numA && numB) return CompareNumeric(a, b);
  // Exactly one name is numeric here. The numeric one sorts first.
  if (numA != numB) return numA ? -1 : 1;
  int c = a.compare(b);  // bytewise: char_traits<char> compares as unsigned char
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- holder

std::shared_ptr<IDisplayObject> CLayerSet::CPropertyHolder::Clone(bool copyProperties) const {
  // A full copy also copies owner_, so the clone still points at the source set until a caller
  // re-owns it with AdoptHolder, as CopyPagesFrom and BeginBack do.
  if (copyProperties) return std::make_shared<CPropertyHolder>(*this);
  return std::make_shared<CPropertyHolder>(owner_);
}

// A container page has no content of its own. Its bounds are its owner's children under the page's
// transform. The transform is applied here unless the caller's matrix already includes it. A
// holder whose owner was released adds nothing.
void CLayerSet::CPropertyHolder::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix,
                                              bool matrixIsFinal) {
  if (!owner_) return;
  CMatrix2D m = matrix;
  if (!matrixIsFinal) ApplyLocalTransform(m);
  owner_->ExtendChildrenBounds(rect, m);
}

void CLayerSet::CPropertyHolder::CollectOutline(std::vector<Polygon>& polygons,
                                                const CMatrix2D& matrix, bool matrixIsFinal) {
  if (!owner_) return;
  CMatrix2D m = matrix;
  if (!matrixIsFinal) ApplyLocalTransform(m);
  owner_->CollectChildrenOutline(polygons, m);
}

// Per-frame update of a container page means updating the owner's children with the page's world
// matrix and alpha. The third argument is unused.
void CLayerSet::CPropertyHolder::OnUpdate(const CMatrix2D& worldMatrix, float alpha,
                                          std::uint32_t) {
  if (owner_) owner_->OnChildrenUpdate(worldMatrix, alpha);
}

// Drawing a container page draws the owner's children, or their offscreen picture when the owner
// has targets.
void CLayerSet::CPropertyHolder::OnRender(const CMatrix2D& worldMatrix, float alpha,
                                          std::uint32_t) {
  if (owner_) owner_->OnChildrenRender(worldMatrix, alpha);
}

// ---------------------------------------------------------------- pages

CLayerSet::CLayerSet(std::shared_ptr<IGraphicsRenderer> renderer, int kind,
                     std::shared_ptr<IDisplayObject> content)
    : renderer_(std::move(renderer)), kind_(kind) {
  // Any kind other than kContainer needs content and falls back to a container without it. An
  // image set whose content is not an ILayer becomes kWrapped. contents_ is filled only for
  // kImage, so ForEachContent and the image getters can use it.
  if (kind_ != kContainer && !content) kind_ = kContainer;
  if (kind_ == kImage && !std::dynamic_pointer_cast<ILayer>(content)) kind_ = kWrapped;
  if (kind_ == kContainer) {
    holders_[0] = std::make_shared<CPropertyHolder>(this);
  } else {
    holders_[0] = std::move(content);
    if (kind_ == kImage) contents_[0] = std::dynamic_pointer_cast<ILayer>(holders_[0]);
  }
}

// Holders can outlive this set through other shared owners. Clearing their owner stops them from
// forwarding to a destroyed set.
CLayerSet::~CLayerSet() {
  for (auto& holder : holders_) ReleaseHolder(holder);
}

// Only property holders carry an owner. Content holders of image or wrapped sets are left
// untouched.
void CLayerSet::AdoptHolder(const std::shared_ptr<IDisplayObject>& holder) {
  if (auto* h = dynamic_cast<CPropertyHolder*>(holder.get())) h->SetOwner(this);
}

// The owner is cleared only if it is this set, because a cloned holder may already belong to
// another set. The slot is reset in every case.
void CLayerSet::ReleaseHolder(std::shared_ptr<IDisplayObject>& holder) {
  if (auto* h = dynamic_cast<CPropertyHolder*>(holder.get()); h && h->GetOwner() == this) {
    h->SetOwner(nullptr);
  }
  holder.reset();
}

std::shared_ptr<CLayerSet> CLayerSet::MakeEmpty() const {
  return std::make_shared<CLayerSet>(renderer_, kContainer);
}

// Clone(false) yields an empty container with the same renderer. Clone(true) also copies pages,
// child maps and offscreen settings.
std::shared_ptr<IDisplayObject> CLayerSet::Clone(bool copyProperties) const {
  std::shared_ptr<CLayerSet> copy = MakeEmpty();
  if (copyProperties) copy->CopyPagesFrom(*this);
  return copy;
}

// Replaces this set's state with a copy of another's. Holders are cloned and adopted. The child
// maps are copied, so both sets point at the same child layers. Empty source slots are skipped
// together with their child map.
void CLayerSet::CopyPagesFrom(const CLayerSet& from) {
  for (auto& holder : holders_) ReleaseHolder(holder);
  kind_ = from.kind_;
  for (int i = 0; i < 2; ++i) {
    contents_[i].reset();
    if (!from.holders_[i]) continue;
    // A slot that shares slot 0's holder in the source stays shared in the copy, instead of
    // becoming two separate clones.
    if (i == 1 && from.holders_[1] == from.holders_[0]) {
      holders_[1] = holders_[0];
    } else {
      holders_[i] = from.holders_[i]->Clone(true);
    }
    AdoptHolder(holders_[i]);
    if (kind_ == kImage) contents_[i] = std::dynamic_pointer_cast<ILayer>(holders_[i]);
    children_[i] = from.children_[i];
  }
  foreIndex_ = from.foreIndex_;
  backIndex_ = from.backIndex_;
  foreChildIndex_ = from.foreChildIndex_;
  backChildIndex_ = from.backChildIndex_;
  intermediateMode_ = from.intermediateMode_;
  mask_ = from.mask_;
  // Offscreen targets are not copied: fresh layers are created, separate only where the source had
  // separate ones. Both change flags are set so that both pages render their picture anew. Without
  // a renderer, targets_[0] stays null and offscreen rendering is off.
  if (from.targets_[0]) {
    targets_[0] = renderer_ ? renderer_->CreateLayer() : nullptr;
    targets_[1] = (from.targets_[1] == from.targets_[0] || !renderer_) ? targets_[0]
                                                                      : renderer_->CreateLayer();
    layerSetFlags_ = kLayerSetForeChildren | kLayerSetBackChildren;
  }
}

template <typename F>
void CLayerSet::ForEachPage(F&& f) {
  // The shown page is always visited. The back page is visited only when one is pending, so a
  // property set before BeginBack's clone still reaches both pages.
  f(*holders_[foreIndex_]);
  if (backIndex_ != foreIndex_) f(*holders_[backIndex_]);
}

template <typename F>
void CLayerSet::ForEachContent(F&& f) {
  // Only image sets have ILayer content. For containers and wrapped sets, every content setter is
  // a no-op.
  if (kind_ != kImage) return;
  f(*contents_[foreIndex_]);
  if (backIndex_ != foreIndex_) f(*contents_[backIndex_]);
}

// Returns the page that edits should go to. The first call after a Flip clones the shown page into
// the other slot (foreIndex_ 0 gives backIndex_ 1) and adopts it. Later calls return that same
// back page until Flip publishes it.
std::shared_ptr<IDisplayObject> CLayerSet::BeginBack() {
  if (!UsesBackPage()) return holders_[foreIndex_];
  if (foreIndex_ == backIndex_) {
    backIndex_ = 1 - foreIndex_;
    holders_[backIndex_] = holders_[foreIndex_]->Clone(true);
    AdoptHolder(holders_[backIndex_]);
    if (kind_ == kImage) {
      contents_[backIndex_] = std::dynamic_pointer_cast<ILayer>(holders_[backIndex_]);
    }
  }
  return holders_[backIndex_];
}

// Copy-on-write for the child map: the first edit after a Flip copies the shown map into the other
// slot. Edits then change only the back map, and the shown children stay as they are until Flip.
void CLayerSet::PrepareBackChildren() {
  if (!UsesBackPage()) return;
  if (foreChildIndex_ == backChildIndex_) {
    backChildIndex_ = 1 - foreChildIndex_;
    children_[backChildIndex_] = children_[foreChildIndex_];
  }
}

void CLayerSet::Flip() {
  // Children first: the map may change below.
  for (auto& [name, child] : children_[backChildIndex_]) {
    // Only CLayerSet children have pages to flip. Other layers are left alone.
    if (auto* set = dynamic_cast<CLayerSet*>(child.get())) set->Flip();
  }
  // The back page becomes the shown one and the old shown holder is released. Afterwards
  // foreIndex_ equals backIndex_, so the next BeginBack clones again.
  if (foreIndex_ != backIndex_) {
    ReleaseHolder(holders_[foreIndex_]);
    contents_[foreIndex_].reset();
    foreIndex_ = backIndex_;
  }
  if (foreChildIndex_ != backChildIndex_) {
    children_[foreChildIndex_].clear();
    foreChildIndex_ = backChildIndex_;
  }
  // The back target becomes the shown one, and afterwards both slots refer to the same target.
  targets_[0] = targets_[1];
  // Nonzero flags mean the child maps changed while offscreen rendering was on. Marking the new
  // shown page dirty makes RenderThroughTarget redraw its picture. These flags are cleared only
  // here and when offscreen rendering is turned off.
  if (layerSetFlags_ != 0) {
    layerSetFlags_ = 0;
    holders_[foreIndex_]->MarkDirty(kDirtyAppearance);
  }
}

// ---------------------------------------------------------------- properties

void CLayerSet::SetLeft(float v) {
  // Each property setter writes the shown page and any pending back page, so the two pages agree
  // on the property until the next edit.
  ForEachPage([&](IDisplayObject& h) { h.SetLeft(v); });
}
void CLayerSet::SetTop(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetTop(v); });
}
void CLayerSet::SetAlpha(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetAlpha(v); });
}
void CLayerSet::SetAnchorX(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetAnchorX(v); });
}
void CLayerSet::SetAnchorY(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetAnchorY(v); });
}
void CLayerSet::SetXScale(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetXScale(v); });
}
void CLayerSet::SetYScale(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetYScale(v); });
}
void CLayerSet::SetRotate(float v) {
  ForEachPage([&](IDisplayObject& h) { h.SetRotate(v); });
}
void CLayerSet::SetReverseX(bool v) {
  ForEachPage([&](IDisplayObject& h) { h.SetReverseX(v); });
}
void CLayerSet::SetReverseY(bool v) {
  ForEachPage([&](IDisplayObject& h) { h.SetReverseY(v); });
}
void CLayerSet::SetClip(const TRect<float>& v) {
  ForEachPage([&](IDisplayObject& h) { h.SetClip(v); });
}
void CLayerSet::SetLayerMode(int v) {
  ForEachPage([&](IDisplayObject& h) { h.SetLayerMode(v); });
}
void CLayerSet::SetNegative(bool v) {
  ForEachPage([&](IDisplayObject& h) { h.SetNegative(v); });
}
void CLayerSet::SetGrayscale(bool v) {
  ForEachPage([&](IDisplayObject& h) { h.SetGrayscale(v); });
}
void CLayerSet::SetColorMultiply(std::uint32_t v) {
  ForEachPage([&](IDisplayObject& h) { h.SetColorMultiply(v); });
}
void CLayerSet::SetVisible(bool v) {
  ForEachPage([&](IDisplayObject& h) { h.SetVisible(v); });
}
void CLayerSet::MarkDirty(std::uint32_t bits) {
  ForEachPage([&](IDisplayObject& h) { h.MarkDirty(bits); });
}

// ---------------------------------------------------------------- content

std::shared_ptr<ISurface> CLayerSet::GetSurface() const {
  // Image sets report their shown content's surface. Containers report the surface of the shown
  // offscreen target, which RenderThroughTarget fills. All other cases give null.
  if (kind_ == kImage) return contents_[foreIndex_]->GetSurface();
  if (kind_ == kContainer && targets_[0]) return targets_[0]->GetSurface();
  return nullptr;
}

// A container's mask belongs to the set itself: it is applied to the offscreen picture and sets
// that picture's size.
std::shared_ptr<ISurface> CLayerSet::GetMask() const {
  if (kind_ == kImage) return contents_[foreIndex_]->GetMask();
  return kind_ == kContainer ? mask_ : nullptr;
}

std::uint32_t CLayerSet::GetColorKey() const {
  // The getters read the shown content only. Sets without content give defaults: 0, false, an
  // empty rect, an empty handler, or a MaskWindow with vague -1, meaning a plain mask.
  return ForeContent() ? ForeContent()->GetColorKey() : 0;
}
MaskWindow CLayerSet::GetMaskWindow() const {
  return ForeContent() ? ForeContent()->GetMaskWindow() : MaskWindow{};
}
int CLayerSet::GetClickableThreshold() const {
  return ForeContent() ? ForeContent()->GetClickableThreshold() : 0;
}
bool CLayerSet::GetDraggable() const {
  return ForeContent() ? ForeContent()->GetDraggable() : false;
}
TRect<float> CLayerSet::GetDragArea() const {
  return ForeContent() ? ForeContent()->GetDragArea() : TRect<float>{};
}
LayerEventHandler CLayerSet::GetEventHandler(int type) const {
  return ForeContent() ? ForeContent()->GetEventHandler(type) : LayerEventHandler{};
}
bool CLayerSet::IsEventEnabled(int type) const {
  return ForeContent() ? ForeContent()->IsEventEnabled(type) : false;
}

void CLayerSet::SetSurface(std::shared_ptr<ISurface> surface) {
  ForEachContent([&](ILayer& c) { c.SetSurface(surface); });
}

void CLayerSet::SetMask(std::shared_ptr<ISurface> mask) {
  // For containers, an unchanged mask is ignored. A new one marks both pages dirty, which triggers
  // an offscreen redraw because RenderThroughTarget checks kDirtyAppearance on the page. Wrapped
  // sets ignore masks.
  if (kind_ == kImage) {
    ForEachContent([&](ILayer& c) { c.SetMask(mask); });
  } else if (kind_ == kContainer && mask_ != mask) {
    mask_ = std::move(mask);
    MarkDirty(kDirtyAppearance);
  }
}

void CLayerSet::SetColorKey(std::uint32_t rgb) {
  ForEachContent([&](ILayer& c) { c.SetColorKey(rgb); });
}
void CLayerSet::SetMaskWindow(int vague, int step) {
  ForEachContent([&](ILayer& c) { c.SetMaskWindow(vague, step); });
}
void CLayerSet::SetClickableThreshold(int threshold) {
  ForEachContent([&](ILayer& c) { c.SetClickableThreshold(threshold); });
}
void CLayerSet::SetDraggable(bool draggable) {
  ForEachContent([&](ILayer& c) { c.SetDraggable(draggable); });
}
void CLayerSet::SetDragArea(const TRect<float>& area) {
  ForEachContent([&](ILayer& c) { c.SetDragArea(area); });
}
void CLayerSet::SetEventHandler(int type, LayerEventHandler handler) {
  ForEachContent([&](ILayer& c) { c.SetEventHandler(type, handler); });
}
void CLayerSet::EnableEvent(int type, bool enabled) {
  ForEachContent([&](ILayer& c) { c.EnableEvent(type, enabled); });
}
void CLayerSet::BeginDrag() {
  // The shown page alone: a drag is processed there, and "dragin" must run
  // once. A back page cloned later copies the drag state.
  if (ILayer* content = ForeContent()) content->BeginDrag();
}

// ---------------------------------------------------------------- children

std::shared_ptr<ILayer> CLayerSet::Find(std::string_view path) const {
  // Resolves a dotted path such as "hud.icon" against the edited (back) child map, one segment at
  // a time. The walk descends only into container sets, so a path through an image set or a plain
  // layer, or a missing name, gives null.
  std::size_t dot = path.find('.');
  std::string head(path.substr(0, dot));
  const ChildMap& map = children_[backChildIndex_];
  auto it = map.find(head);
  if (it == map.end()) return nullptr;
  if (dot == std::string_view::npos) return it->second;
  auto* set = dynamic_cast<CLayerSet*>(it->second.get());
  if (!set || set->GetKind() != kContainer) return nullptr;
  return set->Find(path.substr(dot + 1));
}

// Sets or, with a null layer, removes the child at a dotted path. Every change lands in back maps
// and shows only after Flip. A missing intermediate container is created empty, but only when a
// layer is being set. Clearing through a missing path does nothing, and so does a path through an
// existing child that is not a container.
void CLayerSet::SetChild(std::string_view path, std::shared_ptr<ILayer> layer) {
  std::size_t dot = path.find('.');
  std::string head(path.substr(0, dot));
  if (dot != std::string_view::npos) {
    ChildMap& map = children_[backChildIndex_];
    std::shared_ptr<ILayer> child;
    if (auto it = map.find(head); it != map.end()) {
      child = it->second;
    } else {
      if (!layer) return;
      child = std::dynamic_pointer_cast<ILayer>(Clone(false));
      // The map is indexed again below instead of reusing map, because PrepareBackChildren can
      // move backChildIndex_ to the other slot, and the new container must go into the copied map.
      PrepareBackChildren();
      children_[backChildIndex_].emplace(head, child);
    }
    auto* set = dynamic_cast<CLayerSet*>(child.get());
    if (!set || set->GetKind() != kContainer) return;
    set->SetChild(path.substr(dot + 1), std::move(layer));
  } else {
    PrepareBackChildren();
    ChildMap& map = children_[backChildIndex_];
    // Erase first so that the new name is kept ("01" replaces "1").
    map.erase(head);
    if (layer) map.emplace(std::move(head), std::move(layer));
  }
  // The flag is set only when offscreen rendering is on, so that the pending page's picture is
  // redrawn.
  if (targets_[0]) layerSetFlags_ |= kLayerSetBackChildren;
}

// Removes a child from both maps, so unlike SetChild the removal also shows at once. The child
// found in the back map is returned in preference to the fore map's. When both maps hold the same
// child set, the second recursion finds nothing and the first result is kept.
std::shared_ptr<ILayer> CLayerSet::DetachChild(std::string_view path) {
  const std::size_t dot = path.find('.');
  const std::string head(path.substr(0, dot));
  std::shared_ptr<ILayer> found;
  // The edited page first: its child is the one scripts address.
  for (int index : {backChildIndex_, foreChildIndex_}) {
    ChildMap& map = children_[index];
    auto it = map.find(head);
    if (it == map.end()) continue;
    std::shared_ptr<ILayer> taken;
    if (dot == std::string_view::npos) {
      taken = std::move(it->second);
      map.erase(it);
    } else if (auto* set = dynamic_cast<CLayerSet*>(it->second.get());
               set && set->GetKind() == kContainer) {
      taken = set->DetachChild(path.substr(dot + 1));
    }
    if (!found) found = std::move(taken);
    if (foreChildIndex_ == backChildIndex_) break;
  }
  // Both maps may have changed, so both pages' pictures are marked for redraw.
  if (found && targets_[0]) layerSetFlags_ |= kLayerSetForeChildren | kLayerSetBackChildren;
  return found;
}

// Inserts a detached layer again, for example one returned by DetachChild. A null layer is
// ignored. For a dotted path, the parent is looked up with Find and the call recurses there.
// Otherwise it falls to SetChild, which creates missing containers and does nothing when the
// parent exists but is not a container.
void CLayerSet::AttachChild(std::string_view path, std::shared_ptr<ILayer> layer) {
  if (!layer) return;
  const std::size_t last = path.rfind('.');
  if (last != std::string_view::npos) {
    auto* parent = dynamic_cast<CLayerSet*>(Find(path.substr(0, last)).get());
    if (parent && parent->GetKind() == kContainer) {
      parent->AttachChild(path.substr(last + 1), std::move(layer));
    } else {
      SetChild(path, std::move(layer));
    }
    return;
  }
  const std::string name(path);
  // An undotted name replaces any equal name in both maps, so the change shows immediately.
  // Erasing first lets the new spelling be kept.
  for (int index : {backChildIndex_, foreChildIndex_}) {
    children_[index].erase(name);
    children_[index].emplace(name, layer);
    if (foreChildIndex_ == backChildIndex_) break;
  }
  if (targets_[0]) layerSetFlags_ |= kLayerSetForeChildren | kLayerSetBackChildren;
}

// Returns true if any child, at any depth, has dirty flags pending on the chosen page.
// RenderThroughTarget uses this to decide whether to redraw. Sets that are not containers are
// never busy.
bool CLayerSet::IsBusy(bool back) const {
  if (kind_ != kContainer) return false;
  const ChildMap& map = children_[back ? backChildIndex_ : foreChildIndex_];
  for (const auto& [name, child] : map) {
    auto* set = dynamic_cast<CLayerSet*>(child.get());
    // For the back page a child's edited page is what will be shown.
    std::uint32_t dirty =
        (back && set) ? set->GetHolder()->GetDirtyFlags() : child->GetDirtyFlags();
    if (dirty != 0) return true;
    if (set && set->IsBusy(back)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- walks

namespace {

// Sets a flag for the duration of a walk and restores it.
class CFlagScope {
 public:
  // Restoring the old value instead of clearing it keeps the outer walk's setting when walks nest,
  // for example when a child set's RenderBack runs inside its parent's back walk. The value is
  // also restored if the walk throws.
  CFlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~CFlagScope() { flag_ = old_; }
  CFlagScope(const CFlagScope&) = delete;
  CFlagScope& operator=(const CFlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

// Forces the fore walk, so the children are taken from the shown map.
void CLayerSet::Update(const CMatrix2D& parentMatrix, float parentAlpha) {
  CFlagScope scope(renderingBack_, false);
  IDisplayObject& fore = *holders_[foreIndex_];
  const float left = fore.GetLeft(), top = fore.GetTop();
  fore.Update(parentMatrix, parentAlpha);
  // A drag moves the shown page during the update; a pending page follows,
  // as it does for every direct setter.
  if (foreIndex_ != backIndex_ && (fore.GetLeft() != left || fore.GetTop() != top)) {
    holders_[backIndex_]->SetLeft(fore.GetLeft());
    holders_[backIndex_]->SetTop(fore.GetTop());
  }
}

void CLayerSet::Render(const CMatrix2D& parentMatrix, float parentAlpha) {
  CFlagScope scope(renderingBack_, false);
  holders_[foreIndex_]->Render(parentMatrix, parentAlpha);
}

// Walks the back page with renderingBack_ set, so nested container pages and child maps follow the
// back indices.
void CLayerSet::UpdateBack(const CMatrix2D& matrix, float alpha) {
  CFlagScope scope(renderingBack_, true);
  holders_[backIndex_]->Update(matrix, alpha);
}

void CLayerSet::RenderBack(const CMatrix2D& matrix, float alpha) {
  CFlagScope scope(renderingBack_, true);
  holders_[backIndex_]->Render(matrix, alpha);
}

// Bounds and outline of the shown page, computed in the same walk mode as Render.
void CLayerSet::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) {
  CFlagScope scope(renderingBack_, false);
  holders_[foreIndex_]->ExtendBounds(rect, matrix, matrixIsFinal);
}

void CLayerSet::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                               bool matrixIsFinal) {
  CFlagScope scope(renderingBack_, false);
  holders_[foreIndex_]->CollectOutline(polygons, matrix, matrixIsFinal);
}

// Back-page versions, used by a parent's back walk so the result matches what the next Flip will
// show.
void CLayerSet::ExtendBoundsBack(TRect<float>& rect, const CMatrix2D& matrix,
                                 bool matrixIsFinal) {
  CFlagScope scope(renderingBack_, true);
  holders_[backIndex_]->ExtendBounds(rect, matrix, matrixIsFinal);
}

void CLayerSet::CollectOutlineBack(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                                   bool matrixIsFinal) {
  CFlagScope scope(renderingBack_, true);
  holders_[backIndex_]->CollectOutline(polygons, matrix, matrixIsFinal);
}

// Visits both holders, both child maps and both targets. Anything shared between slots is visited
// only once, except a child present in both maps.
void CLayerSet::ClearHandled() {
  holders_[foreIndex_]->ClearHandled();
  if (backIndex_ != foreIndex_) holders_[backIndex_]->ClearHandled();
  for (auto& [name, child] : children_[foreChildIndex_]) child->ClearHandled();
  if (backChildIndex_ != foreChildIndex_) {
    for (auto& [name, child] : children_[backChildIndex_]) child->ClearHandled();
  }
  if (targets_[0]) targets_[0]->ClearHandled();
  if (targets_[1] && targets_[1] != targets_[0]) targets_[1]->ClearHandled();
}

// While the back page is walked, child layers show their back pages too, so
// a captured back page is the picture that the next Flip will publish.
void CLayerSet::WalkChild(ILayer& child, const CMatrix2D& matrix, float alpha, bool draw) {
  // A layer that is not a CLayerSet has only one page, which is used in both walks.
  if (renderingBack_) {
    if (auto* set = dynamic_cast<CLayerSet*>(&child)) {
      draw ? set->RenderBack(matrix, alpha) : set->UpdateBack(matrix, alpha);
      return;
    }
  }
  draw ? child.Render(matrix, alpha) : child.Update(matrix, alpha);
}

// A child update runs in the reverse of render order. The snapshot holds shared pointers, so
// layers that a handler removes stay alive until the walk ends.
void CLayerSet::OnChildrenUpdate(const CMatrix2D& matrix, float alpha) {
  const ChildMap& map = children_[renderingBack_ ? backChildIndex_ : foreChildIndex_];
  // Event handlers run during updates may change the map: walk a snapshot.
  std::vector<std::shared_ptr<ILayer>> snapshot;
  snapshot.reserve(map.size());
  for (auto it = map.rbegin(); it != map.rend(); ++it) snapshot.push_back(it->second);
  for (const auto& child : snapshot) WalkChild(*child, matrix, alpha, false);
}

void CLayerSet::OnChildrenRender(const CMatrix2D& matrix, float alpha) {
  // With offscreen rendering on, the children are drawn into the target and the target is drawn in
  // their place.
  if (targets_[0]) {
    RenderThroughTarget(matrix, alpha);
    return;
  }
  const ChildMap& map = children_[renderingBack_ ? backChildIndex_ : foreChildIndex_];
  for (const auto& [name, child] : map) WalkChild(*child, matrix, alpha, true);
}

// A back walk takes child sets' back-page bounds. Passing false makes each child apply its own
// transform.
void CLayerSet::ExtendChildrenBounds(TRect<float>& rect, const CMatrix2D& matrix) {
  const ChildMap& map = children_[renderingBack_ ? backChildIndex_ : foreChildIndex_];
  for (const auto& [name, child] : map) {
    auto* set = dynamic_cast<CLayerSet*>(child.get());
    if (renderingBack_ && set) {
      set->ExtendBoundsBack(rect, matrix, false);
    } else {
      child->ExtendBounds(rect, matrix, false);
    }
  }
}

void CLayerSet::CollectChildrenOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix) {
  const ChildMap& map = children_[renderingBack_ ? backChildIndex_ : foreChildIndex_];
  for (const auto& [name, child] : map) {
    auto* set = dynamic_cast<CLayerSet*>(child.get());
    if (renderingBack_ && set) {
      set->CollectOutlineBack(polygons, matrix, false);
    } else {
      child->CollectOutline(polygons, matrix, false);
    }
  }
}

// ---------------------------------------------------------------- offscreen

void CLayerSet::SetIntermediateRender(bool on) {
  // Does nothing if offscreen rendering is already in the requested state. Turning it on without a
  // renderer, or when the layer cannot be created, leaves it off.
  if (on == (targets_[0] != nullptr)) return;
  if (on) {
    if (!renderer_) return;
    targets_[0] = renderer_->CreateLayer();
    if (!targets_[0]) return;
    // A separate second target is made only while a back page or back child map is pending, so the
    // pending picture cannot overwrite the shown one. The targets are shared if the second
    // creation fails.
    bool pending = HasBackPage() || HasBackChildren();
    targets_[1] = pending ? renderer_->CreateLayer() : targets_[0];
    if (!targets_[1]) targets_[1] = targets_[0];
  } else {
    targets_[0].reset();
    targets_[1].reset();
    layerSetFlags_ = 0;
  }
  MarkDirty(kDirtyAppearance);
}

// Dropping the target surfaces makes the next render create new ones in the new mode.
void CLayerSet::SetIntermediateMode(int mode) {
  if (mode == intermediateMode_) return;
  intermediateMode_ = mode;
  for (auto& target : targets_) {
    if (target) target->SetSurface(nullptr);
  }
  MarkDirty(kDirtyAppearance);
}

// Draws the current page's children into an offscreen surface when needed, then draws that surface
// through a target layer. The target slot, page and child map are chosen by renderingBack_.
void CLayerSet::RenderThroughTarget(const CMatrix2D& matrix, float alpha) {
  const bool back = renderingBack_;
  ILayer& target = *targets_[back ? 1 : 0];
  const IDisplayObject& holder = *holders_[back ? backIndex_ : foreIndex_];
  std::shared_ptr<ISurface> surface = target.GetSurface();
  // A redraw happens when there is no surface yet, when this page's change flag is set, when the
  // page or target is dirty, or when any child is busy. Otherwise the last picture is shown again.
  bool redraw = !surface ||
                (layerSetFlags_ & (back ? kLayerSetBackChildren : kLayerSetForeChildren)) ||
                (holder.GetDirtyFlags() & kDirtyAppearance) || target.GetDirtyFlags() != 0 ||
                IsBusy(back);
  if (redraw) {
    // The offscreen area: the mask's size, else the clip, else the children.
    int width = 0, height = 0;
    float originX = 0, originY = 0;
    TRect<float> clip = holder.GetClip();
    if (mask_) {
      width = mask_->GetWidth();
      height = mask_->GetHeight();
    } else if (clip.width > 0 && clip.height > 0) {
      width = static_cast<int>(std::ceil(clip.width));
      height = static_cast<int>(std::ceil(clip.height));
      originX = clip.left;
      originY = clip.top;
    } else {
      // Bounds come from the identity matrix, in the children's own space. Example: left 3.2, top
      // 1.7, right 50.1, bottom 20.0 gives origin (3, 1), width 51 - 3 + 1 = 49 and height 20 - 1
      // + 1 = 20.
      TRect<float> bounds{};
      ExtendChildrenBounds(bounds, CMatrix2D{});
      if (bounds.width > 0 && bounds.height > 0) {
        originX = std::floor(bounds.left);
        originY = std::floor(bounds.top);
        width = static_cast<int>(std::ceil(bounds.right) - originX) + 1;
        height = static_cast<int>(std::ceil(bounds.bottom) - originY) + 1;
      }
    }
    // With nothing to cover, this call draws nothing at all, not even the previous picture.
    if (width <= 0 || height <= 0) return;
    // A larger surface is reused, and the clip set below limits drawing to the needed area.
    // Example: a 200 by 100 surface serves a 150 by 80 need, unless there is a mask, which needs
    // an exact size. Create returning true counts as failure. The target's surface is already
    // cleared by then, so the next render tries again.
    bool recreate = !surface || surface->GetWidth() < width || surface->GetHeight() < height ||
                    (mask_ && (surface->GetWidth() != width || surface->GetHeight() != height));
    if (recreate) {
      target.SetSurface(nullptr);
      surface = renderer_->CreateSurface();
      if (!surface || surface->Create(width, height, intermediateMode_, kSurfaceRenderTarget)) {
        return;
      }
    }
    // The caller's render target is saved and restored, so the parent's drawing, possibly into its
    // own offscreen surface, goes on where it left off.
    std::shared_ptr<ISurface> previous = renderer_->GetRenderTarget();
    renderer_->SetRenderTarget(surface);
    renderer_->Clear();
    // The children are drawn in local space, shifted so the origin lands at (0, 0), with full
    // alpha. The page's transform and alpha are applied once, when the target is rendered with the
    // caller's matrix.
    CMatrix2D shift = CMatrix2D::Translation(-originX, -originY);
    const ChildMap& map = children_[back ? backChildIndex_ : foreChildIndex_];
    for (const auto& [name, child] : map) WalkChild(*child, shift, 1.0f, true);
    renderer_->SetRenderTarget(previous);

    target.SetSurface(surface);
    target.SetClip(TRect<float>::FromSize(0, 0, static_cast<float>(width),
                                          static_cast<float>(height)));
    target.SetMask(mask_);
    // Placing the target at the origin cancels the shift. The page's mode, negative, grayscale and
    // colour multiply are copied onto the target so that they apply to the composited picture.
    target.SetLeft(originX);
    target.SetTop(originY);
    target.SetLayerMode(holder.GetLayerMode());
    target.SetNegative(holder.GetNegative());
    target.SetGrayscale(holder.GetGrayscale());
    target.SetColorMultiply(holder.GetColorMultiply());
    target.MarkDirty(kDirtyAppearance);
  }
  // Runs on every call, with or without a redraw.
  target.Render(matrix, alpha);
}

}  // namespace velmora

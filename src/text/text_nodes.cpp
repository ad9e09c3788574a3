// The nodes below a text layer: characters (one glyph cell each), blocks
// (base characters with their ruby) and lines, with their layout, their
// walks and the click-wait glyph they may carry.
#include <algorithm>

#include "text/text_layer.h"

namespace velmora {

namespace {

using COneLine = CTextLayer::COneLine;
using COneBlock = CTextLayer::COneBlock;
using COneChar = CTextLayer::COneChar;

// Applies the node's own transform to a copy of `matrix` unless the caller marks it final. Callers
// pass false on to their children, so each level adds its own transform exactly once.
CMatrix2D Local(const CDisplayObject& node, const CMatrix2D& matrix, bool matrixIsFinal) {
  CMatrix2D m = matrix;
  if (!matrixIsFinal) node.ApplyLocalTransform(m);
  return m;
}

// Positions a click-wait glyph. The copy of the parent's world matrix is moved to the glyph's
// offset, so the offset is measured in the parent's space.
CMatrix2D Shifted(const CMatrix2D& matrix, TPoint<float> at) {
  CMatrix2D m = matrix;
  m.Translate(at.x, at.y);
  return m;
}

// A transparent node's children show nothing of their changes.
template <typename F>
std::uint32_t WithChildren(const CDisplayObject& node, F children) {
  // The qualified call skips virtual dispatch. Calling the override here would re-enter
  // WithChildren without end.
  std::uint32_t own = node.CDisplayObject::GetDirtyFlags();
  // At zero alpha the children lambda is never run, so only the node's own flags come back.
  if (node.GetAlpha() == 0) return own;
  return own | children();
}

}  // namespace

// ---------------------------------------------------------------- COneChar

COneChar::COneChar(std::int32_t index, std::shared_ptr<ILayer> layer, float advance,
                   const CProperty& property)
    : index_(index),
      layer_(std::move(layer)),
      advance_(advance),
      baseAlpha_(property.alpha),
      baseXScale_(property.xScale),
      baseYScale_(property.yScale),
      baseRotate_(property.rotate) {
  // Without a layer the anchors keep their defaults.
  if (layer_) {
    // Each character turns and scales about the centre of its cell.
    anchorX_ = layer_->GetWidth() * 0.5f;
    anchorY_ = layer_->GetHeight() * 0.5f;
  }
}

float COneChar::GetHeight() const {
  return layer_ ? layer_->GetHeight() : 0;
}

std::uint32_t COneChar::GetDirtyFlags() const {
  // The layer is this character's only child. A missing layer adds no flags.
  return WithChildren(*this, [&] { return layer_ ? layer_->GetDirtyFlags() : 0u; });
}

void COneChar::ClearHandled() {
  CDisplayObject::ClearHandled();
  if (layer_) layer_->ClearHandled();
}

// The flags argument is unused. The layer gets the world matrix and alpha as passed in.
void COneChar::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t) {
  if (layer_) layer_->Update(world, alpha);
}

void COneChar::OnRender(const CMatrix2D& world, float alpha, std::uint32_t) {
  if (layer_) layer_->Render(world, alpha);
}

void COneChar::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) {
  // Only the outer matrix may be final. The layer is always told false, so it still applies its
  // own transform.
  if (layer_) layer_->ExtendBounds(rect, Local(*this, matrix, matrixIsFinal), false);
}

void COneChar::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                              bool matrixIsFinal) {
  if (layer_) layer_->CollectOutline(polygons, Local(*this, matrix, matrixIsFinal), false);
}

// Overwrites whatever has changed position, alpha, scale or rotation since. It restores the
// laid-out cell and the per-character values taken from the property at construction.
void COneChar::ApplyLayout() {
  SetLeft(x_);
  SetTop(y_);
  SetAlpha(baseAlpha_);
  SetXScale(baseXScale_);
  SetYScale(baseYScale_);
  SetRotate(baseRotate_);
}

// ---------------------------------------------------------------- COneBlock

COneBlock::COneBlock(std::int32_t countBefore, const CProperty& property)
    : countBefore_(countBefore),
      entireAlpha_(property.entireAlpha),
      entireXScale_(property.entireXScale),
      entireYScale_(property.entireYScale),
      entireRotate_(property.entireRotate),
      style_(property.style) {}

std::uint32_t COneBlock::GetDirtyFlags() const {
  return WithChildren(*this, [&] {
    std::uint32_t flags = 0;
    // The block is dirty if any base character, ruby character or its glyph is.
    for (const CharPtr& c : base_) flags |= c->GetDirtyFlags();
    for (const CharPtr& c : ruby_) flags |= c->GetDirtyFlags();
    if (glyph_) flags |= glyph_->GetDirtyFlags();
    return flags;
  });
}

void COneBlock::ClearHandled() {
  CDisplayObject::ClearHandled();
  for (const CharPtr& c : base_) c->ClearHandled();
  for (const CharPtr& c : ruby_) c->ClearHandled();
  if (glyph_) glyph_->ClearHandled();
}

void COneBlock::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t) {
  // Base and ruby characters share the block's world matrix; their own cells place them inside it.
  for (const CharPtr& c : base_) c->Update(world, alpha);
  for (const CharPtr& c : ruby_) c->Update(world, alpha);
  // The glyph draws at `glyphAt_` but is left out of bounds and outlines.
  if (glyph_) glyph_->Update(Shifted(world, glyphAt_), alpha);
}

void COneBlock::OnRender(const CMatrix2D& world, float alpha, std::uint32_t) {
  for (const CharPtr& c : base_) c->Render(world, alpha);
  for (const CharPtr& c : ruby_) c->Render(world, alpha);
  if (glyph_) glyph_->Render(Shifted(world, glyphAt_), alpha);
}

void COneBlock::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) {
  CMatrix2D m = Local(*this, matrix, matrixIsFinal);
  for (const CharPtr& c : base_) c->ExtendBounds(rect, m, false);
  for (const CharPtr& c : ruby_) c->ExtendBounds(rect, m, false);
}

void COneBlock::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                               bool matrixIsFinal) {
  CMatrix2D m = Local(*this, matrix, matrixIsFinal);
  for (const CharPtr& c : base_) c->CollectOutline(polygons, m, false);
  for (const CharPtr& c : ruby_) c->CollectOutline(polygons, m, false);
}

// The block's top is `yOffset_`, set by FinishLine, and its transform comes from the whole-text
// values. Every character is then reset too.
void COneBlock::ApplyLayout() {
  SetLeft(x_);
  SetTop(yOffset_);
  SetAlpha(entireAlpha_);
  SetXScale(entireXScale_);
  SetYScale(entireYScale_);
  SetRotate(entireRotate_);
  for (const CharPtr& c : base_) c->ApplyLayout();
  for (const CharPtr& c : ruby_) c->ApplyLayout();
}

void COneBlock::SetBlockGlyph(std::shared_ptr<IDisplayObject> glyph, float x, float y) {
  // Clearing a glyph that was never set does nothing and marks nothing dirty. Passing null for an
  // existing glyph removes it.
  if (!glyph_ && !glyph) return;
  glyph_ = std::move(glyph);
  glyphAt_ = {x, y};
  MarkDirty(kDirtyAppearance);
}

std::int32_t COneBlock::GetFirstIndex() const {
  // Renumber numbers base characters before ruby. So the first index is the first base character,
  // or the first ruby one when there is no base; an empty block gives -1.
  if (!base_.empty()) return base_.front()->GetIndex();
  return ruby_.empty() ? -1 : ruby_.front()->GetIndex();
}

std::int32_t COneBlock::GetLastIndex() const {
  if (!ruby_.empty()) return ruby_.back()->GetIndex();
  return base_.empty() ? -1 : base_.back()->GetIndex();
}

// Example: first = 10 with two base characters and one ruby gives base 10, 11 and ruby 12.
// `countBefore_` becomes 10.
void COneBlock::Renumber(std::int32_t first) {
  countBefore_ = first;
  for (const CharPtr& c : base_) c->SetIndex(first++);
  for (const CharPtr& c : ruby_) c->SetIndex(first++);
}

// ---------------------------------------------------------------- COneLine

std::uint32_t COneLine::GetDirtyFlags() const {
  return WithChildren(*this, [&] {
    std::uint32_t flags = 0;
    for (const BlockPtr& b : blocks_) flags |= b->GetDirtyFlags();
    if (glyph_) flags |= glyph_->GetDirtyFlags();
    return flags;
  });
}

void COneLine::ClearHandled() {
  CDisplayObject::ClearHandled();
  for (const BlockPtr& b : blocks_) b->ClearHandled();
  if (glyph_) glyph_->ClearHandled();
}

void COneLine::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t) {
  for (const BlockPtr& b : blocks_) b->Update(world, alpha);
  if (glyph_) glyph_->Update(Shifted(world, glyphAt_), alpha);
}

void COneLine::OnRender(const CMatrix2D& world, float alpha, std::uint32_t) {
  for (const BlockPtr& b : blocks_) b->Render(world, alpha);
  if (glyph_) glyph_->Render(Shifted(world, glyphAt_), alpha);
}

void COneLine::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) {
  CMatrix2D m = Local(*this, matrix, matrixIsFinal);
  for (const BlockPtr& b : blocks_) b->ExtendBounds(rect, m, false);
}

void COneLine::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                              bool matrixIsFinal) {
  CMatrix2D m = Local(*this, matrix, matrixIsFinal);
  for (const BlockPtr& b : blocks_) b->CollectOutline(polygons, m, false);
}

void COneLine::ApplyEntire(const CProperty& property, float anchorX, float anchorY) {
  // Puts the line's anchor at the text area's origin, expressed in the line's own coordinates.
  SetAnchorX(property.left - GetLeft());
  SetAnchorY(property.top - GetTop());
  const float lineOffset = GetTop() - property.top;
  for (const BlockPtr& b : blocks_) {
    b->SetAnchorX(anchorX - b->GetX());
    // Expresses the shared anchor point in each block's coordinates. Example: line top 60, area
    // top 20, so lineOffset is 40; with anchorY 100 and block yOffset 4, the block anchor is 56.
    b->SetAnchorY(anchorY - lineOffset - b->GetYOffset());
    b->ApplyLayout();
  }
}

void COneLine::AddBlockToLine(BlockPtr block) {
  // Each block starts where the previous one ended. Only base characters are counted, never ruby.
  block->SetX(width_);
  width_ += block->GetWidth();
  height_ = std::max(height_, block->GetHeight());
  charCount_ += static_cast<std::int32_t>(block->Base().size());
  blocks_.push_back(std::move(block));
}

COneLine::BlockPtr COneLine::RemoveLastBlock() {
  if (blocks_.empty()) return nullptr;
  BlockPtr block = std::move(blocks_.back());
  blocks_.pop_back();
  width_ -= block->GetWidth();
  charCount_ -= static_cast<std::int32_t>(block->Base().size());
  // The tallest remaining block is found again. A line left empty gets height 0, and an empty line
  // returns nullptr.
  height_ = 0;
  for (const BlockPtr& b : blocks_) height_ = std::max(height_, b->GetHeight());
  return block;
}

std::size_t COneLine::TextBlockCount() const {
  // Indent blocks are not counted as text.
  return static_cast<std::size_t>(std::count_if(blocks_.begin(), blocks_.end(),
                                                [](const BlockPtr& b) { return !b->IsIndent(); }));
}

void COneLine::FinishLine(const CProperty& property) {
  const float W = property.width;
  float x = 0, gap = 0;
  switch (property.align) {
    case kAlignCenter:
      // Example: area width 640 and line width 600 give x = 20 centred and 40 right-aligned. A
      // line wider than the area gets a negative x.
      x = (W - width_) * 0.5f;
      break;
    case kAlignRight:
      x = W - width_;
      break;
    case kAlignEqualize:
      // With 5 blocks and 40 units left over, the gap is 10. With fewer than two blocks the line
      // stays left-aligned.
      if (blocks_.size() >= 2) gap = (W - width_) / static_cast<float>(blocks_.size() - 1);
      break;
    default:
      break;
  }
  height_ = 0;
  for (const BlockPtr& b : blocks_) {
    b->SetX(x);
    x += b->GetWidth() + gap;
    height_ = std::max(height_, b->GetHeight());
  }
  // A line with no height, such as an empty one, still takes a full row.
  if (height_ == 0) height_ = property.RowHeight();
  // Blocks stand on the bottom of the line.
  for (const BlockPtr& b : blocks_) b->SetYOffset(height_ - b->GetHeight());
  // Vertical writing turns the whole line by 90 degrees.
  SetRotate(property.vertical ? 90.0f : 0.0f);
}

void COneLine::SetLineGlyph(std::shared_ptr<IDisplayObject> glyph, float x, float y) {
  // Same rule as SetBlockGlyph: a null glyph only matters when one is already set.
  if (!glyph_ && !glyph) return;
  glyph_ = std::move(glyph);
  glyphAt_ = {x, y};
  MarkDirty(kDirtyAppearance);
}

}  // namespace velmora

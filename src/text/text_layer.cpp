// CTextLayer: making characters and blocks, cutting text, placing blocks into
// lines (kinsoku carry, hanging, pull-back, indents, overflow), the layout of
// the lines and the click-wait glyph.
#include "text/text_layer.h"

#include <algorithm>

#include "text/font_renderer.h"

namespace velmora {

// The layer begins with exactly one empty line, so Line() and CurrentLine(), which read
// lines_.back(), have a line to return before any text is added.
CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer,
                       std::shared_ptr<IGraphicsRenderer> layerMaker, CTweenRegistry* tweens,
                       int charsetMode)
    : fontRenderer_(std::move(fontRenderer)),
      layerMaker_(std::move(layerMaker)),
      tweens_(tweens),
      property_(charsetMode),
      charsetMode_(charsetMode),
      lineStart_(DefaultLineStartForbidden(charsetMode)),
      lineEnd_(DefaultLineEndForbidden(charsetMode)) {
  lines_.push_back(std::make_shared<COneLine>());
}

// The copy takes only the renderers, the tween registry, the properties and the line-breaking
// settings; the lines, the indent stacks, the counters and the tween keys start empty, so the copy
// holds an empty page.
CTextLayer::CTextLayer(const CTextLayer& from, CloneTag)
    : CDisplayObject(from),
      fontRenderer_(from.fontRenderer_),
      layerMaker_(from.layerMaker_),
      tweens_(from.tweens_),
      property_(from.property_),
      charsetMode_(from.charsetMode_),
      lineStart_(from.lineStart_),
      lineEnd_(from.lineEnd_),
      indentPairs_(from.indentPairs_),
      indentRange_(from.indentRange_),
      indentNest_(from.indentNest_),
      wordParts_(from.wordParts_),
      random_(from.random_) {
  // The copy's dirty state starts over instead of keeping whatever was inherited from the source
  // through CDisplayObject.
  dirtyFlags_ = kDirtyInitial;
  handledFlags_ = 0;
  lines_.push_back(std::make_shared<COneLine>());
}

CTextLayer::~CTextLayer() = default;

// With copyProperties the protected clone constructor is called through new, since make_shared
// cannot reach a protected constructor; without it the new layer gets only the property defaults
// for the charset mode.
std::shared_ptr<IDisplayObject> CTextLayer::Clone(bool copyProperties) const {
  if (copyProperties) return std::shared_ptr<CTextLayer>(new CTextLayer(*this, CloneTag{}));
  return std::make_shared<CTextLayer>(fontRenderer_, layerMaker_, tweens_, charsetMode_);
}

// ---------------------------------------------------------------- walks

std::uint32_t CTextLayer::GetDirtyFlags() const {
  // A fully transparent layer reports only its own flags, so changes in its lines do not cause
  // work while it cannot be seen.
  std::uint32_t flags = CDisplayObject::GetDirtyFlags();
  if (alpha_ == 0) return flags;
  // An invalid layout is reported as an appearance change so that the next walk reaches OnUpdate,
  // which lays the lines out.
  if (!layoutValid_) flags |= kDirtyAppearance;
  for (const LinePtr& l : outgoing_) flags |= l->GetDirtyFlags();
  for (const LinePtr& l : lines_) flags |= l->GetDirtyFlags();
  return flags;
}

void CTextLayer::ClearHandled() {
  CDisplayObject::ClearHandled();
  for (const LinePtr& l : outgoing_) l->ClearHandled();
  for (const LinePtr& l : lines_) l->ClearHandled();
}

void CTextLayer::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t) {
  // Layout is done lazily on the first walk after a change; outgoing lines are updated and
  // rendered before the current page.
  if (!layoutValid_) LayoutLines();
  for (const LinePtr& l : outgoing_) l->Update(world, alpha);
  for (const LinePtr& l : lines_) l->Update(world, alpha);
}

void CTextLayer::OnRender(const CMatrix2D& world, float alpha, std::uint32_t) {
  if (!layoutValid_) LayoutLines();
  for (const LinePtr& l : outgoing_) l->Render(world, alpha);
  for (const LinePtr& l : lines_) l->Render(world, alpha);
}

void CTextLayer::ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) {
  if (!layoutValid_) LayoutLines();
  CMatrix2D m = matrix;
  // The local transform is applied once here unless the caller already did; each line is then
  // passed false so it applies its own. Outgoing lines do not count toward bounds or outlines.
  if (!matrixIsFinal) ApplyLocalTransform(m);
  for (const LinePtr& l : lines_) l->ExtendBounds(rect, m, false);
}

void CTextLayer::CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                                bool matrixIsFinal) {
  if (!layoutValid_) LayoutLines();
  CMatrix2D m = matrix;
  if (!matrixIsFinal) ApplyLocalTransform(m);
  for (const LinePtr& l : lines_) l->CollectOutline(polygons, m, false);
}

// ---------------------------------------------------------------- settings

float CTextLayer::GetTextWidth() const {
  // The text width is the widest line's width, not a sum over the lines.
  float widest = 0;
  for (const LinePtr& l : lines_) widest = std::max(widest, l->GetWidth());
  return widest;
}

float CTextLayer::GetTextHeight() const {
  // lineY_ is the summed height of the finished lines above the current one, so adding the current
  // line's height gives the page's text height.
  return lineY_ + CurrentLine()->GetHeight();
}

void CTextLayer::SetCharsetMode(int mode) {
  charsetMode_ = mode;
  if (fontRenderer_) fontRenderer_->SetCharsetMode(mode);
  // Changing the mode replaces any custom kinsoku sets with the new mode's defaults.
  ResetKinsoku();
}

void CTextLayer::SetKinsoku(const TextCharSet& lineStart, const TextCharSet& lineEnd) {
  // An empty set means the default set for the current charset mode, never an empty set.
  lineStart_ = lineStart.empty() ? DefaultLineStartForbidden(charsetMode_) : lineStart;
  lineEnd_ = lineEnd.empty() ? DefaultLineEndForbidden(charsetMode_) : lineEnd;
}

void CTextLayer::ResetKinsoku() {
  SetKinsoku({}, {});
}

void CTextLayer::SetIndent(const IndentPairMap& pairs, std::int32_t range, bool nest) {
  indentPairs_ = pairs;
  indentRange_ = range;
  indentNest_ = nest;
}

void CTextLayer::SetWordParts(const TextCharSet& parts) {
  wordParts_ = parts;
}

void CTextLayer::SetProperty(const CProperty& property) {
  property_ = property;
  // Blocks already made keep the characters they were rendered with; only the next layout reads
  // the new values.
  layoutValid_ = false;
}

// ---------------------------------------------------------------- making

CTextLayer::LinePtr CTextLayer::MakeLine() {
  return std::make_shared<COneLine>();
}

CTextLayer::CharCell CTextLayer::NewCharCell(unsigned code, bool isRuby) {
  CharCell out;
  // The index is used up even when the glyph cell is empty; such a character then has no layer and
  // an advance of 0.
  out.index = charCount_++;
  CFontRenderer::CClippedSurface cell;
  if (fontRenderer_) {
    cell = fontRenderer_->RenderChar(code, property_.color, property_.shadowColor,
                                     property_.outlineColor);
  }
  if (cell.IsEmpty()) return out;
  if (layerMaker_) out.layer = layerMaker_->CreateLayer();
  if (out.layer) {
    out.layer->SetSurface(cell.surface);
    out.layer->SetClip(cell.rect);
    out.layer->SetLayerMode(property_.layerMode);
  }
  // The advance is the clipped cell width plus the kerning, for example a 20-wide cell with
  // kerning 2 gives 22; ruby uses its own kerning.
  out.advance = cell.rect.width + (isRuby ? property_.rubyKerning : property_.kerning);
  return out;
}

CTextLayer::CharPtr CTextLayer::MakeChar(unsigned code, bool isRuby) {
  CharCell cell = NewCharCell(code, isRuby);
  return std::make_shared<COneChar>(cell.index, std::move(cell.layer), cell.advance, property_);
}

namespace {

// Opens face and size with the wanted style bits unless the renderer holds
// them already. False when the face cannot be opened.
bool EnsureFont(CFontRenderer& renderer, const std::string& face, std::uint8_t size,
                std::uint8_t styleBits) {
  // Only the four face bits are compared, so a shadow or outline change alone does not reopen the
  // font.
  constexpr std::uint8_t kFaceBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeout;
  if (renderer.GetFont() && renderer.GetFaceName() == face && renderer.GetSize() == size &&
      (renderer.GetStyle() & kFaceBits) == styleBits) {
    return true;
  }
  // SetFont answering zero counts as success here.
  return !renderer.SetFont(face, size, styleBits & kFontBold, styleBits & kFontItalic,
                           styleBits & kFontUnderline, styleBits & kFontStrikeout);
}

// Places characters one after another from x = start with `gap` after each.
void Spread(std::vector<CTextLayer::CharPtr>& chars, float start, float gap, float y) {
  // For example, start 6, gap 6 and advances of 22 put the characters at x = 6 and 34.
  float x = start;
  for (const CTextLayer::CharPtr& c : chars) {
    c->SetPosition(x, y);
    x += c->GetAdvance() + gap;
  }
}

}  // namespace

CTextLayer::BlockPtr CTextLayer::MakeBlock(std::string_view text, std::string_view ruby) {
  auto block = std::make_shared<COneBlock>(charCount_, property_);
  const std::string key(text);
  std::int32_t flags = 0;
  // The text is one character when the end of its first character is the end of the string.
  const bool oneChar = !text.empty() && NextChar(charsetMode_, text, 0) == text.size();
  // Kinsoku flags are given only to a one-character block and never to the first block after an
  // explicit line break, so that block neither hangs nor pulls a block back.
  if (oneChar && !lineJustBroken_) {
    if (lineStart_.count(key)) flags |= kBlockLineStartForbidden;
    if (lineEnd_.count(key)) flags |= kBlockLineEndForbidden;
  }
  // A block closes an indent only when it matches the innermost pending closer; closers further
  // out are not matched.
  if (indentPairs_.count(key)) {
    flags |= kBlockOpensIndent;
  } else if (!indentClosers_.empty() && key == indentClosers_.back()) {
    flags |= kBlockClosesIndent;
  }
  block->SetKinsoku(flags);
  lineJustBroken_ = false;

  // Base characters, then ruby characters, each in their own face and size.
  auto makeRun = [&](std::string_view run, const std::string& face, std::uint8_t size, bool isRuby,
                     std::vector<CharPtr>& out) {
    float width = 0;
    // A run with no size, no text, no renderer or a face that cannot be opened yields no
    // characters and a width of 0.
    if (size == 0 || run.empty() || !fontRenderer_) return width;
    if (!EnsureFont(*fontRenderer_, face, size, property_.FontStyleBits())) return width;
    // The shadow and outline bits are cleared, then replaced with this property's effect bits, so
    // effects from an earlier block do not carry over.
    std::uint8_t style = fontRenderer_->GetStyle() & ~(kFontShadow | kFontOutline);
    fontRenderer_->SetStyle(style | property_.FontEffectBits());
    for (std::size_t pos = 0; pos < run.size(); pos = NextChar(charsetMode_, run, pos)) {
      CharPtr c = MakeChar(fontRenderer_->DecodeCharCode(run.substr(pos)), isRuby);
      width += c->GetAdvance();
      out.push_back(std::move(c));
    }
    return width;
  };
  std::vector<CharPtr>& base = block->Base();
  std::vector<CharPtr>& rubyChars = block->Ruby();
  const float baseWidth = makeRun(text, property_.face, property_.size, false, base);
  const float rubyWidth = makeRun(ruby, property_.rubyFace, property_.rubySize, true, rubyChars);

  // The inner widths drop the kerning after the last character; two base characters with an
  // advance of 22 and kerning 2 give a width of 44 and an inner width of 42.
  const float baseInner = base.empty() ? 0 : baseWidth - property_.kerning;
  const float rubyInner = rubyChars.empty() ? 0 : rubyWidth - property_.rubyKerning;
  // The base row sits below the ruby row: ruby size, top space, middle space, then the style's
  // glyph offset.
  const float baseY = static_cast<float>(property_.rubySize) + property_.spaceTop +
                      property_.spaceMiddle + property_.StyleGlyphOffset();
  const float rubyY = property_.spaceTop;
  float width = baseWidth;
  if (rubyInner > baseInner) {
    // Ruby wider than its base: the base spreads with equal gaps at both ends.
    width = rubyWidth;
    // For a ruby inner width of 60 and a base inner width of 42 over 2 base characters, the gap is
    // 18 / 3 = 6 at both ends and between the characters.
    const float gap = (rubyInner - baseInner) / static_cast<float>(base.size() + 1);
    Spread(rubyChars, 0, 0, rubyY);
    Spread(base, gap, gap, baseY);
  } else if (baseInner > rubyInner) {
    const float gap = (baseInner - rubyInner) / static_cast<float>(rubyChars.size() + 1);
    Spread(base, 0, 0, baseY);
    Spread(rubyChars, gap, gap, rubyY);
  } else {
    Spread(base, 0, 0, baseY);
    Spread(rubyChars, 0, 0, rubyY);
  }
  block->SetSize(width, property_.RowHeight());
  return block;
}

// ---------------------------------------------------------------- adding text

int CTextLayer::AddText(std::string_view text, std::size_t* rest) {
  // Blocks of this text already placed, with the position of their first byte.
  std::vector<std::pair<const COneBlock*, std::size_t>> made;
  // Each block is one word or character as NextBlockLength cuts it with the word parts, added
  // without ruby.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = NextBlockLength(charsetMode_, text, pos, wordParts_);
    const int result = AddBlock(text.substr(pos, length), {});
    if (result < 0) {
      // By default the rest begins at the block that failed; kTextTooLarge skips the scan below.
      std::size_t restAt = pos;
      // Blocks of this same text that the overflow pushed off the page are
      // written again from the rest; earlier ones stay carried.
      for (std::size_t i = 0; result == kTextOverflow && i < carried_.size(); ++i) {
        // The first carried block that came from this same call moves the rest back to its byte
        // position; it and every later carried block are dropped because they will be written
        // again from that position.
        auto it = std::find_if(made.begin(), made.end(),
                               [&](const auto& m) { return m.first == carried_[i].get(); });
        if (it != made.end()) {
          restAt = it->second;
          carried_.resize(i);
          break;
        }
      }
      if (rest) *rest = restAt;
      return result;
    }
    // lastAdded_ is null after a "\n", so line breaks are not recorded.
    if (lastAdded_) made.emplace_back(lastAdded_.get(), pos);
    pos += length;
  }
  return charCount_;
}

int CTextLayer::AddBlock(std::string_view text, std::string_view ruby) {
  // Cleared first so that it names a block only when this call placed one.
  lastAdded_.reset();
  if (text == "\n") {
    NewLine(false);
    return 0;
  }
  const std::int32_t countBefore = charCount_;
  BlockPtr block = MakeBlock(text, ruby);
  // A block wider than a line can never fit, so the character indices used by MakeBlock are given
  // back.
  if (block->GetWidth() > property_.width) {
    charCount_ = countBefore;
    return kTextTooLarge;
  }
  displaced_.clear();
  // A block taller than the page overflows every page, an empty one too: the
  // interpreter then gives it a fresh page per click, as the player sees it.
  if (PlaceBlock(block)) {
    // The indices go back to before this block, or further back to the first displaced block, so
    // the next page numbers its characters from there.
    charCount_ = countBefore;
    std::int32_t firstDisplaced = KeepDisplacedBlocks();
    if (firstDisplaced >= 0) charCount_ = firstDisplaced;
    return kTextOverflow;
  }
  const std::int32_t flags = block->GetKinsoku();
  // An indent opens when there is no range limit (0) or the line holds at most that many base
  // characters, and either no indent is pending or nesting is allowed. The width is read after
  // placing, so it includes the opener.
  if ((flags & kBlockOpensIndent) && (indentRange_ == 0 || Line().GetCharCount() <= indentRange_) &&
      (indentClosers_.empty() || indentNest_)) {
    indentWidths_.push_back(Line().GetWidth());
    indentClosers_.push_back(indentPairs_[std::string(text)]);
    indentOpeners_.push_back(block.get());
  } else if (flags & kBlockClosesIndent) {
    PopIndent();
  }
  lastAdded_ = std::move(block);
  return charCount_;
}

std::int32_t CTextLayer::KeepDisplacedBlocks() {
  if (displaced_.empty()) return -1;
  // The first displaced block is the earliest one in text order, so its count before is where
  // renumbering restarts.
  const std::int32_t first = displaced_.front()->GetCountBefore();
  auto displaced = [&](const COneBlock* b) {
    return std::any_of(displaced_.begin(), displaced_.end(),
                       [&](const BlockPtr& d) { return d.get() == b; });
  };
  // An indent opened by a block that left the page is not in force.
  while (!indentOpeners_.empty() && displaced(indentOpeners_.back())) PopIndent();
  carried_.insert(carried_.end(), displaced_.begin(), displaced_.end());
  displaced_.clear();
  return first;
}

// ---------------------------------------------------------------- placing

void CTextLayer::StartNewLine() {
  // currentLine_ stays equal to the index of lines_.back().
  ++currentLine_;
  lines_.push_back(MakeLine());
}

void CTextLayer::PushIndentBlock() {
  auto block = std::make_shared<COneBlock>(charCount_, property_);
  // The indent block has no height and is marked as an indent, so TextBlockCount does not count
  // it.
  block->SetSize(indentWidths_.back(), 0);
  block->SetIndent(true);
  Line().AddBlockToLine(std::move(block));
}

void CTextLayer::PopIndent() {
  // The three indent stacks are pushed and popped together and stay the same length; popping an
  // empty stack does nothing.
  if (indentWidths_.empty()) return;
  indentWidths_.pop_back();
  indentClosers_.pop_back();
  indentOpeners_.pop_back();
}

float CTextLayer::FinishAndMeasure(COneLine& line) {
  // The height is measured after FinishLine, which sets the height of an empty line.
  line.FinishLine(property_);
  return line.GetHeight();
}

bool CTextLayer::PlaceBlock(const BlockPtr& block) {
  return PlaceBlockInLayer(block);
}

bool CTextLayer::PlaceBlockInLayer(const BlockPtr& block) {
  layoutValid_ = false;
  const float W = property_.width, H = property_.height;
  COneLine& line = Line();
  // The block does not fit the line's width, so it starts a new line.
  if (line.GetWidth() + block->GetWidth() > W) {
    // Line-end-forbidden blocks go down with the block. One text block
    // always stays: a line of only an indent and 「 would be rebuilt forever.
    std::vector<BlockPtr> carry;
    // The trailing line-end-forbidden blocks are removed last-first and put in front, so they keep
    // their order on the next line.
    while (line.TextBlockCount() > 1 &&
           (line.GetBlocks().back()->GetKinsoku() & kBlockLineEndForbidden)) {
      carry.insert(carry.begin(), line.RemoveLastBlock());
    }
    lineY_ += FinishAndMeasure(line);
    StartNewLine();
    if (!indentWidths_.empty()) {
      // When the indent plus this block would not fit, the innermost indent is dropped for the
      // rest of the text instead of being applied.
      if (W < indentWidths_.back() + block->GetWidth()) {
        PopIndent();
      } else {
        PushIndentBlock();
      }
    }
    for (std::size_t i = 0; i < carry.size(); ++i) {
      // If a carried block overflows the page, it and every carried block after it are displaced,
      // and the new block is not placed.
      if (PlaceBlockInLayer(carry[i])) {
        displaced_.insert(displaced_.end(), carry.begin() + static_cast<std::ptrdiff_t>(i),
                          carry.end());
        return true;
      }
    }
    return PlaceBlockInLayer(block);
  }
  // For example, lineY_ = 80 and a block 24 high on a page 100 high give 104, which overflows, and
  // the block is not placed.
  if (lineY_ + block->GetHeight() > H) return true;

  // A line-start-forbidden block at the start of any line but the first is fixed up against the
  // line above.
  if (currentLine_ > 0 && (block->GetKinsoku() & kBlockLineStartForbidden) &&
      line.TextBlockCount() == 0) {
    COneLine& previous = *lines_[static_cast<std::size_t>(currentLine_ - 1)];
    const float previousHeight = previous.GetHeight();
    // Hanging is refused during a pull-back and once the line above is already wider than the
    // area, so one line takes at most one hung block.
    if (property_.hung && !pullBack_ && previous.GetWidth() > 0 && previous.GetWidth() <= W) {
      // Hangs past the end of the previous line.
      previous.AddBlockToLine(block);
      // The line above was counted in lineY_ at its old height, so only the change in its height
      // is added.
      lineY_ += FinishAndMeasure(previous) - previousHeight;
      return false;
    }
    if (previous.TextBlockCount() > 1) {
      // The previous line's last block comes down to begin this line.
      pullBack_ = true;
      BlockPtr pulled = previous.RemoveLastBlock();
      lineY_ += FinishAndMeasure(previous) - previousHeight;
      if (PlaceBlockInLayer(pulled)) {
        // A pulled block that no longer fits on the page is displaced along with the blocks after
        // it, and the new block is not placed.
        displaced_.push_back(std::move(pulled));
        return true;
      }
      return PlaceBlockInLayer(block);
    }
  }
  // If the line above has one text block or fewer, the block just begins this line.
  pullBack_ = false;
  line.AddBlockToLine(block);
  return false;
}

void CTextLayer::NewLine(bool omitBlank) {
  // A line holding only an indent block counts as blank.
  if (omitBlank && Line().TextBlockCount() == 0) return;
  layoutValid_ = false;
  // The next block gets no kinsoku flags, so a forbidden character right after an explicit break
  // stays where it is.
  lineJustBroken_ = true;
  lineY_ += FinishAndMeasure(Line());
  StartNewLine();
  if (!indentWidths_.empty()) PushIndentBlock();
}

// ---------------------------------------------------------------- layout

void CTextLayer::LayoutLines() {
  // Earlier lines were finished when they were closed; only the current line still needs
  // finishing, and only when it has blocks.
  if (!Line().GetBlocks().empty()) Line().FinishLine(property_);
  float y = 0;
  for (const LinePtr& l : lines_) {
    l->SetLeft(property_.left);
    l->SetTop(property_.top + y);
    y += l->GetHeight();
  }
  float anchorX = property_.entireAnchorX, anchorY = property_.entireAnchorY;
  if (property_.anchorCenter) {
    const float widest = GetTextWidth();
    switch (property_.align) {
      case kAlignCenter:
        // With a width of 400 and a widest line of 300, right alignment gives an anchor x of 400 -
        // 150 = 250, and left alignment gives 150.
        anchorX = property_.width * 0.5f;
        break;
      case kAlignRight:
        anchorX = property_.width - widest * 0.5f;
        break;
      default:
        anchorX = widest * 0.5f;
        break;
    }
    anchorY = y * 0.5f;
  }
  for (const LinePtr& l : lines_) l->ApplyEntire(property_, anchorX, anchorY);
  layoutValid_ = true;
  MarkDirty(kDirtyAppearance);
}

void CTextLayer::SetGlyph(std::shared_ptr<IDisplayObject> glyph) {
  // The glyph is first removed from every line and block on both pages, so at most one place holds
  // it.
  for (const Lines* list : {&lines_, &outgoing_}) {
    for (const LinePtr& l : *list) {
      l->SetLineGlyph(nullptr);
      for (const BlockPtr& b : l->GetBlocks()) b->SetBlockGlyph(nullptr);
    }
  }
  MarkDirty(kDirtyAppearance);
  if (!glyph) return;
  COneLine& line = Line();
  const std::vector<BlockPtr>& blocks = line.GetBlocks();
  if (blocks.empty()) {
    // An empty current line holds the glyph itself at its origin.
    line.SetLineGlyph(std::move(glyph), 0, 0);
    return;
  }
  const float W = property_.width;
  const bool nextRow =
      property_.hung ? W < line.GetWidth() : W < glyph->GetWidth() + line.GetWidth();
  if (nextRow) {
    // Under the line's first text block: the start of the next row.
    auto first = std::find_if(blocks.begin(), blocks.end(),
                              [](const BlockPtr& b) { return !b->IsIndent(); });
    // A line made only of indent blocks falls back to its first block.
    const BlockPtr& b = first != blocks.end() ? *first : blocks.front();
    b->SetBlockGlyph(std::move(glyph), 0, b->GetHeight());
  } else {
    const BlockPtr& b = blocks.back();
    b->SetBlockGlyph(std::move(glyph), b->GetWidth(), 0);
  }
}

}  // namespace velmora

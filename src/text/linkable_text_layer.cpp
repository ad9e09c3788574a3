// CLinkableTextLayer: link characters with their highlight and handlers, the
// per-frame hover pulse and click of each link, and switching links off/on.
#include "text/linkable_text_layer.h"

#include <cmath>

namespace velmora {

using CLinkableOneChar = CLinkableTextLayer::CLinkableOneChar;

// ---------------------------------------------------------------- characters

std::uint32_t CLinkableOneChar::GetDirtyFlags() const {
  // The highlight's flags are added only when the highlight exists and alpha_ is nonzero.
  std::uint32_t flags = COneChar::GetDirtyFlags();
  if (highlight_ && alpha_ != 0) flags |= highlight_->GetDirtyFlags();
  return flags;
}

// The highlight is cleared as well, since its flags are merged in GetDirtyFlags.
void CLinkableOneChar::ClearHandled() {
  COneChar::ClearHandled();
  if (highlight_) highlight_->ClearHandled();
}

// The highlight is updated and drawn after the character itself, so it lies on top of it.
void CLinkableOneChar::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) {
  COneChar::OnUpdate(world, alpha, dirty);
  if (highlight_) highlight_->Update(world, alpha);
}

void CLinkableOneChar::OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) {
  COneChar::OnRender(world, alpha, dirty);
  if (highlight_) highlight_->Render(world, alpha);
}

// Without a highlight, the character cannot be hovered or clicked.
void CLinkableOneChar::RegisterHandlers() {
  if (!highlight_) return;
  // The highlight belongs to this character alone, so it never outlives it.
  highlight_->SetEventHandler(kEventClick, [this] { clicked_ = true; });
  highlight_->SetEventHandler(kEventRollover, [this] { hovered_ = true; });
  highlight_->SetEventHandler(kEventRollout, [this] { hovered_ = false; });
}

// The flags are cleared too, so a pending click or hover does not outlive the handlers.
void CLinkableOneChar::DropHandlers() {
  if (highlight_) {
    for (int type : {kEventClick, kEventRollover, kEventRollout}) {
      highlight_->SetEventHandler(type, nullptr);
    }
  }
  clicked_ = false;
  hovered_ = false;
}

// Any pulse found under the stored key is stopped first, so repeated hover starts do not stack
// tweens. The lambda holds its own reference to the highlight layer.
void CLinkableOneChar::StartPulse(CTweenRegistry* tweens) {
  if (!highlight_ || !tweens) return;
  if (ITween* running = tweens->FindTween(highlightTween_)) running->Stop();
  std::shared_ptr<ILayer> highlight = highlight_;
  auto pulse = std::make_unique<TTween<float>>([highlight](float v) { highlight->SetAlpha(v); },
                                               0.0f, kHighlightAlpha, kHighlightPulseMs, 0);
  pulse->SetYoyo(-1);
  highlightTween_ = tweens->AddTween(std::move(pulse));
}

void CLinkableOneChar::SettlePulse(CTweenRegistry* tweens) {
  if (!tweens) return;
  if (ITween* running = tweens->FindTween(highlightTween_)) {
    // Only StartPulse registers under this key.
    auto* pulse = static_cast<TTween<float>*>(running);
    // A pulse already running back toward 0 gets no more turns. One running upward gets one more
    // turn. Either way it ends at 0.
    pulse->SetYoyo(pulse->IsReversed() ? 0 : 1);
  }
}

void CLinkableOneChar::DropHighlight(CTweenRegistry* tweens) {
  if (tweens) {
    if (ITween* running = tweens->FindTween(highlightTween_)) running->Stop();
  }
  // The key is reset so later lookups cannot reach the stopped tween. Alpha 0 hides the highlight,
  // because nothing drives it anymore.
  highlightTween_ = 0;
  if (highlight_) highlight_->SetAlpha(0);
}

// ---------------------------------------------------------------- links

bool CLinkableTextLayer::COneLink::Check() {
  // Hover and click are gathered across all characters, so pointing at any one of them pulses the
  // whole link.
  bool clicked = false, hovered = false;
  for (const LinkCharPtr& c : chars_) {
    clicked |= c->IsClicked();
    hovered |= c->IsHovered();
  }
  // The clicked flags are cleared and every link of the owner is disabled before the action runs.
  // This link cannot fire twice.
  if (clicked) {
    for (const LinkCharPtr& c : chars_) c->ClearClicked();
    LinkAction action = action_;  // the action may end this link
    owner_->DisableLinks();
    if (action) action();
    return true;
  }
  // The pulse changes only when the hover state changes, never on every frame.
  if (hovered != hovered_) {
    for (const LinkCharPtr& c : chars_) {
      if (hovered) {
        c->StartPulse(owner_->Tweens());
      } else {
        c->SettlePulse(owner_->Tweens());
      }
    }
    hovered_ = hovered;
  }
  return false;
}

// ---------------------------------------------------------------- layer

std::shared_ptr<IDisplayObject> CLinkableTextLayer::Clone(bool copyProperties) const {
  // The protected copy constructor is reached through new. It copies the base layer and
  // linksEnabled_, but the links, the open state and the highlight surfaces start empty. Without
  // copyProperties, a fresh layer shares the renderer, layer maker, tweens and charset.
  if (copyProperties) {
    return std::shared_ptr<CLinkableTextLayer>(new CLinkableTextLayer(*this, CloneTag{}));
  }
  return std::make_shared<CLinkableTextLayer>(GetFontRenderer(), LayerMaker(), Tweens(),
                                              GetCharsetMode());
}

void CLinkableTextLayer::OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) {
  CTextLayer::OnUpdate(world, alpha, dirty);
  // A copy: an action may clear the page and with it the links.
  std::vector<std::shared_ptr<COneLink>> links = links_;
  // Checking stops at the first link that was clicked.
  for (const std::shared_ptr<COneLink>& link : links) {
    if (link->Check()) break;
  }
}

bool CLinkableTextLayer::PlaceBlock(const BlockPtr& block) {
  if (CTextLayer::PlaceBlock(block)) return true;
  // Characters of both the base text and the ruby join the newest link, but only while a link is
  // open. Characters not of the linkable type are skipped.
  if (linkOpen_ && !links_.empty()) {
    for (const auto* list : {&block->Base(), &block->Ruby()}) {
      for (const CharPtr& c : *list) {
        if (auto linkChar = std::dynamic_pointer_cast<CLinkableOneChar>(c)) {
          links_.back()->AddChar(std::move(linkChar));
        }
      }
    }
  }
  return false;
}

std::shared_ptr<ILayer> CLinkableTextLayer::MakeHighlight(float width, float height, float top) {
  // Sizes round up, so a 12.3 x 20 highlight uses a 13 x 20 surface. A zero or negative size gives
  // no highlight.
  const int w = static_cast<int>(std::ceil(width)), h = static_cast<int>(std::ceil(height));
  if (w <= 0 || h <= 0 || !LayerMaker()) return nullptr;
  // The surface is cached per size, so characters of equal size share one. On failure the slot
  // stays empty and a later call tries again.
  std::shared_ptr<ISurface>& surface = highlightSurfaces_[{w, h}];
  if (!surface) {
    std::shared_ptr<ISurface> white = LayerMaker()->CreateSurface();
    if (!white || white->Create(w, h, kFormatAlpha, 0) || white->Lock()) return nullptr;
    white->Fill(0xFFFFFFFFu);
    white->Unlock();
    surface = std::move(white);
  }
  std::shared_ptr<ILayer> highlight = LayerMaker()->CreateLayer();
  if (!highlight) return nullptr;
  highlight->SetSurface(surface);
  highlight->SetTop(top);
  // With additive mode and alpha 0, the highlight is invisible until a pulse raises the alpha.
  highlight->SetLayerMode(kLayerModeAdd);
  highlight->SetAlpha(0);
  return highlight;
}

CTextLayer::CharPtr CLinkableTextLayer::MakeChar(unsigned code, bool isRuby) {
  CharCell cell = NewCharCell(code, isRuby);
  auto c = std::make_shared<CLinkableOneChar>(cell.index, std::move(cell.layer), cell.advance,
                                              GetProperty());
  if (linkOpen_) {
    const CProperty& p = GetProperty();
    if (isRuby) {
      // The highlight covers the whole row. A base character of size 24 with spaceMiddle 4 and
      // spaceBottom 2 gets a highlight 30 high, starting 4 above it.
      c->SetHighlight(MakeHighlight(c->GetAdvance(), p.rubySize + p.spaceTop, -p.spaceTop));
    } else {
      c->SetHighlight(
          MakeHighlight(c->GetAdvance(), p.size + p.spaceMiddle + p.spaceBottom, -p.spaceMiddle));
    }
    c->RegisterHandlers();
  }
  return c;
}

void CLinkableTextLayer::LayoutLines() {
  // Any open link is closed first, so characters made afterwards get no highlight.
  EndLink();
  CTextLayer::LayoutLines();
}

void CLinkableTextLayer::ClearPage(const TweenList& out) {
  const LinePtr before = CurrentLine();
  CTextLayer::ClearPage(out);
  // A cleared page is detected by a change of the current line.
  if (CurrentLine() == before) return;  // nothing to clear
  // The links of the old page go with it; an open link goes on.
  for (const std::shared_ptr<COneLink>& link : links_) {
    for (const LinkCharPtr& c : link->GetChars()) {
      c->DropHandlers();
      c->DropHighlight(Tweens());
    }
  }
  // The open link's action carries into a fresh, empty link, so characters on the new page still
  // belong to it.
  LinkAction open = linkOpen_ && !links_.empty() ? links_.back()->GetAction() : LinkAction{};
  links_.clear();
  if (linkOpen_) links_.push_back(std::make_shared<COneLink>(this, std::move(open)));
}

void CLinkableTextLayer::BeginLink(LinkAction action) {
  EndLink();
  links_.push_back(std::make_shared<COneLink>(this, std::move(action)));
  linkOpen_ = true;
}

// Handlers come back on every link's characters. Pulses restart only on the next hover change.
void CLinkableTextLayer::EnableLinks() {
  for (const std::shared_ptr<COneLink>& link : links_) {
    for (const LinkCharPtr& c : link->GetChars()) c->RegisterHandlers();
  }
}

void CLinkableTextLayer::DisableLinks() {
  for (const std::shared_ptr<COneLink>& link : links_) {
    for (const LinkCharPtr& c : link->GetChars()) {
      c->DropHandlers();
      c->DropHighlight(Tweens());
    }
    // Resetting hover lets a later rollover start the pulse again, because Check compares against
    // this value.
    link->SetHovered(false);
  }
}

}  // namespace velmora

// CLinkableTextLayer: a text layer whose text can hold links. Characters
// written inside a link get a highlight that pulses while the pointer is over
// the link; a click disables the links and runs the link's action.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "text/text_layer.h"

namespace velmora {

class CLinkableTextLayer : public CTextLayer {
 public:
  using LinkAction = std::function<void()>;

  // The highlight pulses between these alphas, one way in this time.
  static constexpr float kHighlightAlpha = 0.5f;
  static constexpr std::uint32_t kHighlightPulseMs = 500;

  class CLinkableOneChar : public COneChar {
   public:
    using COneChar::COneChar;

    std::uint32_t GetDirtyFlags() const override;
    void ClearHandled() override;
    void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
    void OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;

    // The white rectangle over the character's row, drawn additively.
    void SetHighlight(std::shared_ptr<ILayer> highlight) { highlight_ = std::move(highlight); }
    const std::shared_ptr<ILayer>& GetHighlight() const { return highlight_; }
    // Click, rollover and rollout on the highlight set the two flags.
    void RegisterHandlers();
    void DropHandlers();
    // Pulses from 0 to the highlight alpha and back while hovered.
    void StartPulse(CTweenRegistry* tweens);
    // Lets the pulse come to rest at 0 after its current run.
    void SettlePulse(CTweenRegistry* tweens);
    // Stops the pulse and hides the highlight.
    void DropHighlight(CTweenRegistry* tweens);

    bool IsClicked() const { return clicked_; }
    bool IsHovered() const { return hovered_; }
    void ClearClicked() { clicked_ = false; }
    TweenKey GetHighlightTween() const { return highlightTween_; }

   private:
    std::shared_ptr<ILayer> highlight_;
    bool clicked_ = false;
    bool hovered_ = false;
    TweenKey highlightTween_ = 0;
  };
  using LinkCharPtr = std::shared_ptr<CLinkableOneChar>;

  class COneLink {
   public:
    COneLink(CLinkableTextLayer* owner, LinkAction action)
        : owner_(owner), action_(std::move(action)) {}

    void AddChar(LinkCharPtr c) { chars_.push_back(std::move(c)); }
    // Once per frame: a click disables the links and runs the action (true
    // then); otherwise a change of hover starts or settles the pulse.
    bool Check();

    const std::vector<LinkCharPtr>& GetChars() const { return chars_; }
    bool IsHovered() const { return hovered_; }
    void SetHovered(bool hovered) { hovered_ = hovered; }
    const LinkAction& GetAction() const { return action_; }

   private:
    CLinkableTextLayer* owner_;
    std::vector<LinkCharPtr> chars_;
    bool hovered_ = false;
    LinkAction action_;
  };

  using CTextLayer::CTextLayer;

  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
  bool PlaceBlock(const BlockPtr& block) override;
  CharPtr MakeChar(unsigned code, bool isRuby) override;
  void LayoutLines() override;
  void ClearPage(const TweenList& out) override;

  virtual std::uint8_t GetLinksEnabled() const { return linksEnabled_; }
  virtual void SetLinksEnabled(std::uint8_t enabled) { linksEnabled_ = enabled; }
  // Characters made from now on belong to a new link (an open one closes).
  virtual void BeginLink(LinkAction action);
  virtual void EndLink() { linkOpen_ = false; }
  virtual void EnableLinks();
  virtual void DisableLinks();

  const std::vector<std::shared_ptr<COneLink>>& GetLinks() const { return links_; }
  bool IsLinkOpen() const { return linkOpen_; }

 protected:
  CLinkableTextLayer(const CLinkableTextLayer& from, CloneTag)
      : CTextLayer(from, CloneTag{}), linksEnabled_(from.linksEnabled_) {}

 private:
  std::shared_ptr<ILayer> MakeHighlight(float width, float height, float top);

  std::vector<std::shared_ptr<COneLink>> links_;
  bool linkOpen_ = false;
  std::uint8_t linksEnabled_ = 1;
  // One white surface per highlight size.
  std::map<std::pair<int, int>, std::shared_ptr<ISurface>> highlightSurfaces_;
};

}  // namespace velmora

// CTextLayer: the display node of a message layer's text. It cuts text into
// blocks (words or characters with their ruby), places them into lines with
// kinsoku, hanging punctuation, indents and alignment, knows when a page
// overflows, carries the click-wait glyph and starts the per-character
// animations. Lines, blocks and characters are display nodes of their own.
#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_object.h"
#include "display/layer.h"
#include "display/renderer.h"
#include "display/tween.h"
#include "text/kinsoku.h"
#include "text/text_properties.h"
#include "text/text_tween_info.h"

namespace velmora {

class CFontRenderer;

// Kinsoku flags of a block.
enum : std::int32_t {
  kBlockLineStartForbidden = 0x01,
  kBlockLineEndForbidden = 0x02,
  kBlockOpensIndent = 0x04,
  kBlockClosesIndent = 0x08,
};

// AddText and AddBlock answers.
inline constexpr int kTextTooLarge = -1;  // the block is wider than any line
inline constexpr int kTextOverflow = -2;  // below the page; the rest goes on the next

class CTextLayer : public CDisplayObject {
 public:
  using CProperty = CTextProperty;
  using CTweenInfo = CTextTweenInfo;
  using TweenList = std::vector<CTweenInfo>;

  // Order numbers of the characters to animate, in text order.
  struct DelayQueues {
    std::vector<std::int32_t> chars;
    std::vector<float> ruby;  // spread over the span of their block's base
    std::vector<std::int32_t> blocks;
  };

  // Hands out the numbers of one set of queues, one definition at a time.
  class CDelayCursor {
   public:
    explicit CDelayCursor(const DelayQueues& queues) : queues_(queues) {}
    std::int32_t NextChar() { return Take(queues_.chars, char_); }
    float NextRuby() { return Take(queues_.ruby, ruby_); }
    std::int32_t NextBlock() { return Take(queues_.blocks, block_); }

   private:
    template <typename T>
    static T Take(const std::vector<T>& queue, std::size_t& at) {
      return at < queue.size() ? queue[at++] : T{};
    }
    const DelayQueues& queues_;
    std::size_t char_ = 0, ruby_ = 0, block_ = 0;
  };

  // Where the tweens of one animation call go.
  struct TweenSink {
    CTweenRegistry* registry = nullptr;
    std::set<TweenKey>* keys = nullptr;
  };

  class COneLine : public CDisplayObject {
   public:
    class COneBlock : public CDisplayObject, public std::enable_shared_from_this<COneBlock> {
     public:
      class COneChar : public CDisplayObject {
       public:
        // `layer` shows the glyph cell (null for an empty cell).
        COneChar(std::int32_t index, std::shared_ptr<ILayer> layer, float advance,
                 const CProperty& property);

        float GetWidth() const override { return advance_; }
        float GetHeight() const override;
        std::uint32_t GetDirtyFlags() const override;
        void ClearHandled() override;
        void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
        void OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
        void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
        void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                            bool matrixIsFinal) override;

        // Takes its place in the block and the copied transform.
        void ApplyLayout();

        std::int32_t GetIndex() const { return index_; }
        void SetIndex(std::int32_t index) { index_ = index; }
        float GetX() const { return x_; }
        float GetY() const { return y_; }
        void SetPosition(float x, float y) { x_ = x, y_ = y; }
        float GetAdvance() const { return advance_; }
        const std::shared_ptr<ILayer>& GetLayer() const { return layer_; }

       protected:
        std::int32_t index_;
        float x_ = 0, y_ = 0;
        std::shared_ptr<ILayer> layer_;
        float advance_;
        float baseAlpha_, baseXScale_, baseYScale_, baseRotate_;
      };
      using CharPtr = std::shared_ptr<COneChar>;

      COneBlock(std::int32_t countBefore, const CProperty& property);

      float GetWidth() const override { return width_; }
      float GetHeight() const override { return height_; }
      std::uint32_t GetDirtyFlags() const override;
      void ClearHandled() override;
      void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
      void OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
      void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
      void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                          bool matrixIsFinal) override;

      // Position, entire transform, then every character's layout.
      void ApplyLayout();
      // Order numbers from `cursor`; the tweens go to `sink`.
      void StartTweens(const CTweenInfo& info, CDelayCursor& cursor, const TweenSink& sink);
      // Attaches `glyph` at (x, y) of the block; null detaches.
      void SetBlockGlyph(std::shared_ptr<IDisplayObject> glyph, float x = 0, float y = 0);
      // Index of the first and last character, -1 when it has none.
      std::int32_t GetFirstIndex() const;
      std::int32_t GetLastIndex() const;
      bool HasChars() const { return !base_.empty() || !ruby_.empty(); }
      std::int32_t CharCount() const {
        return static_cast<std::int32_t>(base_.size() + ruby_.size());
      }
      // The layer's character count when the block was begun.
      std::int32_t GetCountBefore() const { return countBefore_; }
      // Gives the characters the indices first, first + 1, ... (base, then ruby).
      void Renumber(std::int32_t first);

      float GetX() const { return x_; }
      void SetX(float x) { x_ = x; }
      float GetYOffset() const { return yOffset_; }
      void SetYOffset(float y) { yOffset_ = y; }
      void SetSize(float width, float height) { width_ = width, height_ = height; }
      std::int32_t GetKinsoku() const { return kinsoku_; }
      void SetKinsoku(std::int32_t flags) { kinsoku_ = flags; }
      // The empty block that holds an indent at the start of a line.
      bool IsIndent() const { return indent_; }
      void SetIndent(bool indent) { indent_ = indent; }
      std::vector<CharPtr>& Base() { return base_; }
      std::vector<CharPtr>& Ruby() { return ruby_; }
      const std::vector<CharPtr>& Base() const { return base_; }
      const std::vector<CharPtr>& Ruby() const { return ruby_; }
      std::uint32_t GetStyle() const { return style_; }
      const std::shared_ptr<IDisplayObject>& GetGlyph() const { return glyph_; }
      TPoint<float> GetGlyphPosition() const { return glyphAt_; }

     private:
      float width_ = 0, height_ = 0, x_ = 0, yOffset_ = 0;
      std::int32_t kinsoku_ = 0;
      std::int32_t countBefore_;
      std::vector<CharPtr> base_;
      std::vector<CharPtr> ruby_;
      float entireAlpha_, entireXScale_, entireYScale_, entireRotate_;
      std::uint32_t style_;
      bool indent_ = false;
      std::shared_ptr<IDisplayObject> glyph_;
      TPoint<float> glyphAt_{};
    };
    using BlockPtr = std::shared_ptr<COneBlock>;

    float GetWidth() const override { return width_; }
    float GetHeight() const override { return height_; }
    std::uint32_t GetDirtyFlags() const override;
    void ClearHandled() override;
    void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
    void OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
    void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
    void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                        bool matrixIsFinal) override;

    // Anchors the line on the text's top-left corner and every block on the
    // entire anchor (both relative to the text area), then lays them out.
    void ApplyEntire(const CProperty& property, float anchorX, float anchorY);
    void StartTweensFrom(std::int32_t first, const CTweenInfo& info, CDelayCursor& cursor,
                         const TweenSink& sink);
    void AddBlockToLine(BlockPtr block);
    BlockPtr RemoveLastBlock();
    // Alignment, the height of an empty line, blocks on the bottom, vertical.
    void FinishLine(const CProperty& property);
    void SetLineGlyph(std::shared_ptr<IDisplayObject> glyph, float x = 0, float y = 0);

    const std::vector<BlockPtr>& GetBlocks() const { return blocks_; }
    // Blocks other than the indent block.
    std::size_t TextBlockCount() const;
    std::int32_t GetCharCount() const { return charCount_; }
    const std::shared_ptr<IDisplayObject>& GetGlyph() const { return glyph_; }

   private:
    float width_ = 0, height_ = 0;
    std::int32_t charCount_ = 0;  // base characters
    std::vector<BlockPtr> blocks_;
    std::shared_ptr<IDisplayObject> glyph_;
    TPoint<float> glyphAt_{};
  };
  using COneBlock = COneLine::COneBlock;
  using COneChar = COneBlock::COneChar;
  using LinePtr = std::shared_ptr<COneLine>;
  using BlockPtr = COneLine::BlockPtr;
  using CharPtr = COneBlock::CharPtr;
  using Lines = std::vector<LinePtr>;

  // `layerMaker` makes the drawable layer of each character; the tweens of
  // the text run in `tweens` (none without it).
  CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer,
             std::shared_ptr<IGraphicsRenderer> layerMaker, CTweenRegistry* tweens,
             int charsetMode);
  ~CTextLayer() override;

  // A text layer with the same renderer, properties and line-breaking
  // settings and an empty page.
  std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
  std::uint32_t GetDirtyFlags() const override;
  void ClearHandled() override;
  void OnUpdate(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
  void OnRender(const CMatrix2D& world, float alpha, std::uint32_t dirty) override;
  void ExtendBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal) override;
  void CollectOutline(std::vector<Polygon>& polygons, const CMatrix2D& matrix,
                      bool matrixIsFinal) override;

  virtual float GetTextWidth() const;
  virtual float GetTextHeight() const;
  virtual int GetCharsetMode() const { return charsetMode_; }
  virtual void SetCharsetMode(int mode);
  // An empty set installs the default one.
  virtual void SetKinsoku(const TextCharSet& lineStart, const TextCharSet& lineEnd);
  virtual void ResetKinsoku();
  virtual void SetIndent(const IndentPairMap& pairs, std::int32_t range, bool nest);
  virtual void SetWordParts(const TextCharSet& parts);
  // True when the block went below the text area (it is then not placed).
  virtual bool PlaceBlock(const BlockPtr& block);
  // The character count, or kTextTooLarge / kTextOverflow with `rest` (when
  // given) the byte position in `text` where the text not written begins.
  virtual int AddText(std::string_view text, std::size_t* rest);
  virtual int AppendText(std::string_view text) { return AddText(text, nullptr); }
  // The character count (0 for "\n"), or kTextTooLarge / kTextOverflow.
  virtual int AddBlock(std::string_view text, std::string_view ruby);
  virtual void NewLine(bool omitBlank);
  // Attaches the click-wait glyph after the text; null detaches it.
  virtual void SetGlyph(std::shared_ptr<IDisplayObject> glyph);
  // Starts a new page; with definitions the old page animates out.
  virtual void ClearPage(const TweenList& out);
  virtual void ClearPageNow() { ClearPage({}); }
  // Starts the definitions on the text not yet animated (all text unless
  // `continueFromLast`).
  virtual void AnimateNewText(const TweenList& in, bool continueFromLast);
  virtual void StopInTweens();
  virtual void StopInTweensAndRelayout();
  virtual bool InTweensDone();
  virtual bool OutTweensDone();
  virtual LinePtr MakeLine();
  virtual BlockPtr MakeBlock(std::string_view text, std::string_view ruby);
  virtual CharPtr MakeChar(unsigned code, bool isRuby);
  virtual void LayoutLines();
  // Order numbers of the current lines from character index `from` on.
  virtual void ComputeDelays(std::int32_t from, DelayQueues& queues) const;

  const CProperty& GetProperty() const { return property_; }
  // Takes effect for blocks made from now on and at the next layout.
  void SetProperty(const CProperty& property);
  const std::shared_ptr<CFontRenderer>& GetFontRenderer() const { return fontRenderer_; }
  const Lines& GetLines() const { return lines_; }
  const Lines& GetOutgoingLines() const { return outgoing_; }
  const LinePtr& CurrentLine() const { return lines_.back(); }
  std::int32_t GetCurrentLineIndex() const { return currentLine_; }
  float GetLineY() const { return lineY_; }
  std::int32_t GetCharCount() const { return charCount_; }
  std::int32_t GetFirstNotAnimated() const { return firstNotAnimated_; }
  bool IsLayoutValid() const { return layoutValid_; }
  const TextCharSet& GetLineStartForbidden() const { return lineStart_; }
  const TextCharSet& GetLineEndForbidden() const { return lineEnd_; }
  const std::deque<float>& GetIndentWidths() const { return indentWidths_; }
  const std::set<TweenKey>& GetInTweenKeys() const { return inTweens_; }
  const std::set<TweenKey>& GetOutTweenKeys() const { return outTweens_; }
  // Blocks pushed off a full page, placed first on the next one.
  const std::vector<BlockPtr>& GetCarriedBlocks() const { return carried_; }
  void SeedRandomOrder(std::uint32_t seed) { random_.seed(seed); }

  static void ComputeDelays(const Lines& lines, std::int32_t from, DelayQueues& queues);

 protected:
  struct CloneTag {};
  CTextLayer(const CTextLayer& from, CloneTag);

  // What MakeChar builds a character from: the next index, the drawable
  // layer of its glyph cell (null for an empty cell) and its advance.
  struct CharCell {
    std::int32_t index = 0;
    std::shared_ptr<ILayer> layer;
    float advance = 0;
  };
  CharCell NewCharCell(unsigned code, bool isRuby);
  // PlaceBlock without the hooks of derived layers (its own recursion).
  bool PlaceBlockInLayer(const BlockPtr& block);
  const std::shared_ptr<IGraphicsRenderer>& LayerMaker() const { return layerMaker_; }
  COneLine& Line() { return *lines_.back(); }
  TweenSink InSink() { return {tweens_, &inTweens_}; }
  CTweenRegistry* Tweens() const { return tweens_; }

 private:
  void StartNewLine();
  void PushIndentBlock();
  void PopIndent();
  void StopTweens(std::set<TweenKey>& keys);
  void ResetPage();
  void RunDefinitions(const Lines& lines, std::int32_t from, const TweenList& list,
                      const TweenSink& sink);
  // Blocks displaced by an overflow become the carried blocks of the next
  // page; answers the first one's index, or -1.
  std::int32_t KeepDisplacedBlocks();
  float FinishAndMeasure(COneLine& line);

  std::shared_ptr<CFontRenderer> fontRenderer_;
  std::shared_ptr<IGraphicsRenderer> layerMaker_;
  CTweenRegistry* tweens_;
  CProperty property_;
  int charsetMode_;
  TextCharSet lineStart_;
  TextCharSet lineEnd_;
  IndentPairMap indentPairs_;
  std::int32_t indentRange_ = 0;
  bool indentNest_ = false;
  TextCharSet wordParts_;
  std::deque<std::string> indentClosers_;
  std::deque<float> indentWidths_;
  std::deque<const COneBlock*> indentOpeners_;  // the block that pushed each entry
  std::int32_t currentLine_ = 0;
  float lineY_ = 0;
  std::int32_t charCount_ = 0;
  std::int32_t firstNotAnimated_ = 0;
  bool layoutValid_ = false;
  bool lineJustBroken_ = false;
  bool pullBack_ = false;
  Lines lines_;
  Lines outgoing_;
  std::set<TweenKey> inTweens_;
  std::set<TweenKey> outTweens_;
  std::vector<BlockPtr> displaced_;  // taken off the page by the running placement
  std::vector<BlockPtr> carried_;
  BlockPtr lastAdded_;
  boost::random::mt19937 random_;
};

}  // namespace velmora

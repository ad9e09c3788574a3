// Transition and screenshot tags: flip, trans (cross-fade and rule wipe),
// takess and savess.
#include <memory>

#include "display/image_loader.h"
#include "display/png.h"
#include "display/surface_manager.h"
#include "engine/display_bridge.h"
#include "engine/tags.h"
#include "engine/velmora.h"
#include "host/data_paths.h"
#include "host/file_name.h"
#include "host/ini.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

// These messages are passed to LogTagError and are written in the engine's own language.
constexpr char kRuleNotLoaded[] = "エクスターナルトランジション用のルール画像が読み込めません。";
constexpr char kRuleNotGray[] = "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";
constexpr char kBadSize[] = "不正なパラメータです。";
constexpr char kNoScreenshot[] = "takessタグを実行せずにsavessタグが実行されました。";
constexpr char kCannotWrite[] = "書き込み先ファイルが作成できません。";
// This is only the starting capacity of the PNG buffer; the string grows when the encoded image is
// larger.
constexpr std::size_t kPngBufferStart = 102400;

// While a debug skip target is set, flip and trans return at once, and no transition or wait
// starts.
bool FastForward(CVelmora& engine) { return engine.Modes().debugSkipTarget != 0; }

void TagFlip(CVelmora& engine, CScriptBlock&, bool) {
  if (FastForward(engine)) return;
  engine.Display().Stage().Flip();
}

// The wait a running transition holds: skippable (2) or not (4).
std::int32_t TransitionWait(CVelmora& engine, const CScriptBlock& block) {
  // input "0" always gives the waiting status and "2" gives the transition status only while
  // skipping; any other value, absent included, gives the transition status.
  const std::string& input = block.Param("input");
  if (input == "0") return kStatusWaiting;
  if (input == "2") return engine.IsSkipping() ? kStatusTransition : kStatusWaiting;
  return kStatusTransition;
}

void TagTrans(CVelmora& engine, CScriptBlock& block, bool) {
  if (FastForward(engine)) return;
  CDisplayBridge& display = engine.Display();
  CStage& stage = display.Stage();
  const std::string& type = block.Param("type");
  // A negative time is clamped to 0, so "-50" becomes 0 before the cast to unsigned.
  const auto time = static_cast<std::uint32_t>(std::max(0, Atoi32(block.Param("time"))));
  // The callback holds the display by reference and ends the transition on it when the fade or
  // wipe finishes.
  auto onEnd = [&display] { display.EndTransition(); };

  // Type 0 yields for one frame like exec: a locked status is left alone, and a clock of 0 is
  // stored as 1.
  if (type == "0") {
    // Flip and yield for exactly one frame.
    stage.Flip();
    if (engine.GetStatus() == kStatusLocked) return;
    engine.SetStatus(kStatusWaiting);
    CCaret& caret = engine.Caret();
    caret.deadline = static_cast<std::int32_t>(engine.Now() == 0 ? 1 : engine.Now());
    caret.waitTime = true;
    return;
  }
  if (type == "1") {
    stage.BeginFade(time, onEnd);
  } else if (type == "2") {
    std::shared_ptr<ISurface> rule = stage.Renderer()->CreateSurface();
    // LoadFile reports failure as true; a null surface is reported with the same message.
    if (!rule || display.Loaders().LoadFile(*rule, block.Param("rule"))) {
      engine.LogTagError(1, block, kRuleNotLoaded);
      return;
    }
    // A false return from BeginRule is reported as a rule image that is not grayscale.
    if (!stage.BeginRule(*rule, Atoi32(block.Param("vague")), time, onEnd)) {
      engine.LogTagError(1, block, kRuleNotGray);
      return;
    }
  } else {
    // Any other type, absent included, does nothing and leaves the status unchanged.
    return;
  }
  // The status changes only after a fade or rule wipe has begun.
  engine.SetStatus(TransitionWait(engine, block));
}

// The image taken here is what a later savess writes.
void TagTakeSs(CVelmora& engine, CScriptBlock&, bool) { engine.Display().Stage().TakeScreenshot(); }

void TagSaveSs(CVelmora& engine, CScriptBlock& block, bool) {
  CDisplayBridge& display = engine.Display();
  CStage& stage = display.Stage();
  // A missing width or height falls back to the stage size, while an explicit 0 or a negative
  // value is rejected below.
  const int width = block.HasParam("width") ? Atoi32(block.Param("width")) : stage.StageWidth();
  const int height = block.HasParam("height") ? Atoi32(block.Param("height")) : stage.StageHeight();
  if (width < 1 || height < 1) {
    engine.LogTagError(1, block, kBadSize);
    return;
  }
  // A null result means no takess ran before this tag.
  std::unique_ptr<CSurface> picture = stage.MakeScreenshot(width, height);
  if (!picture) {
    engine.LogTagError(1, block, kNoScreenshot);
    return;
  }
  SavePictureFile(engine, block, *picture);
}

}  // namespace

void SavePictureFile(CVelmora& engine, const CScriptBlock& block, ISurface& picture) {
  const std::string& file = block.Param("file");
  std::string name = file;
  // A name without an extension gets ".png"; the path must resolve inside the save folder.
  if (CFileName(name, engine.CharsetMode()).Extension().empty()) name += ".png";
  std::optional<std::string> path = ConfinedSaveOsPath(name, engine.CharsetMode());
  if (!path) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  std::string png;
  png.reserve(kPngBufferStart);
  // CPng().Save reports failure as true and WriteFileAtomic reports it as false, and both cases
  // log the same message.
  if (CPng().Save(picture, png) || !WriteFileAtomic(*path, png)) {
    engine.LogTagError(1, block, kCannotWrite);
    return;
  }
  // The next layer that loads this name reads the new file.
  engine.Display().ImageCache().ForgetImage(file);
}

// The stage tags are stored in the table under their script names.
void RegisterStageTags(TagTable& tags) {
  tags["flip"] = TagFlip;
  tags["trans"] = TagTrans;
  tags["takess"] = TagTakeSs;
  tags["savess"] = TagSaveSs;
}

}  // namespace velmora

// The layer tags: lyc, lydel, lyrename, lyprop, lyevent, lydrag, lyedit,
// lysave, anime and animedel, the set-on/del-on tags of layer events and of
// the end of a layer's video. Every one keeps the save records of its layer.
#include <algorithm>
#include <memory>

#include "display/animation_layer.h"
#include "display/image_loader.h"
#include "display/pixel_edit.h"
#include "display/surface_manager.h"
#include "engine/display_bridge.h"
#include "engine/tags.h"
#include "engine/velmora.h"
#include "host/data_paths.h"
#include "host/file_name.h"
#include "host/ini.h"
#include "platform/charset.h"
#include "platform/filesystem.h"

namespace velmora {

namespace {

constexpr char kAnimationNotFound[] = "指定されたアニメーションが見つかりません。";
constexpr char kBadMode[] = "modeパラメータが不正です。";
// The kind RaiseEvent gets for the end of a layer's video.
constexpr int kVideoFinishEventKind = 5;

// True while a debug skip targets a place. lyc then builds layers without pictures, and lyedit
// keeps records of edits that failed.
bool FastForward(CVelmora& engine) {
  return engine.Modes().debugSkipTarget != 0;
}

// A message kept in UTF-8 (the pixel edit's answer) as a tag error.
void Report(CVelmora& engine, const CScriptBlock& block, const std::string& utf8) {
  const std::string text = Utf8ToEngine(engine.CharsetMode(), utf8);
  engine.LogTagError(1, block, "%s", text.c_str());
}

// Null when the id is not in the tree or names a node that is not a CVelmoraLayer.
std::shared_ptr<CVelmoraLayer> FindLayer(CVelmora& engine, const std::string& id) {
  return std::dynamic_pointer_cast<CVelmoraLayer>(engine.Display().Root()->Find(id));
}

// A parameter given as empty counts as absent here, unlike HasParam.
bool Given(const CScriptBlock& block, const char* key) {
  return !block.Param(key).empty();
}

// Event type by its name in the tags; -1 for any other name.
int EventTypeOf(const std::string& name) {
  // A name's position is its type number, so drag gives 4 and any name not in the table gives -1.
  static const char* const kNames[kEventTypeCount] = {"click",  "rollover", "rollout",
                                                      "dragin", "drag",     "dragout"};
  for (int type = 0; type < kEventTypeCount; ++type) {
    if (name == kNames[type]) return type;
  }
  return -1;
}

// Only a click or a rollover can be kept from the layers below; the other
// events always pass through.
bool PassThrough(int type, const CScriptBlock& block) {
  // For a click or rollover, penetration must be present and not "0". Both an absent penetration
  // and penetration=0 keep the event from the layers below.
  if (type != kEventClick && type != kEventRollover) return true;
  return block.HasParam("penetration") && block.Param("penetration") != "0";
}

// The handler captures the engine by reference and keeps its own copy of the record, so every
// firing passes the record as it was when bound.
void Bind(CVelmora& engine, CVelmoraLayer& layer, int type, bool passThrough, CScriptBlock record) {
  layer.SetEventHandler(type, [&engine, type, passThrough, record = std::move(record)] {
    engine.OnLayerEvent(type, passThrough, record);
  });
}

// Wraps the content in an image-kind CVelmoraLayer built on the stage's renderer and image cache.
std::shared_ptr<CVelmoraLayer> MakeImageLayer(CDisplayBridge& display,
                                              std::shared_ptr<ILayer> content) {
  return CVelmoraLayer::MakeImage(display.Stage().Renderer(), display.Stage().ImageCache(),
                                  std::move(content));
}

// Adds the new layer; the records of `id` become this tag alone. A path
// through an image layer holds nothing, and then nothing is recorded either
// (a record would outlive every later lydel of the parent).
void AddAndRecord(CDisplayBridge& display, const std::string& id,
                  const std::shared_ptr<CVelmoraLayer>& layer, const CScriptBlock& block) {
  display.Root()->SetChild(id, layer);
  // The pointer comparison checks that SetChild really placed this layer at id before any record
  // is written.
  if (display.Root()->Find(id) == layer) display.SetRecords(id, block);
}

// A renderer layer showing `file` with the optional `mask`; null (reported)
// when either does not load.
std::shared_ptr<CLayer> LoadFrame(CVelmora& engine, const CScriptBlock& block) {
  CDisplayBridge& display = engine.Display();
  std::shared_ptr<ISurface> surface = display.LeaseImage(block.Param("file"));
  std::shared_ptr<ISurface> mask;
  if (surface && Given(block, "mask")) mask = display.LeaseImage(block.Param("mask"));
  // The renderer layer is created before the check, so a missing image, a missing mask and a
  // failed layer all end in the same message.
  auto frame = std::dynamic_pointer_cast<CLayer>(display.CreateRendererLayer());
  if (!surface || (Given(block, "mask") && !mask) || !frame) {
    engine.LogTagError(1, block, kImageNotFoundMessage);
    return nullptr;
  }
  frame->SetSurface(std::move(surface));
  frame->SetMask(std::move(mask));
  return frame;
}

// ---------------------------------------------------------------- lyc, lydel, lyrename

void TagLyc(CVelmora& engine, CScriptBlock& block, bool) {
  CDisplayBridge& display = engine.Display();
  const std::string& id = block.Param("id");
  std::shared_ptr<ILayer> content = display.CreateRendererLayer();
  // Without a renderer layer the tag ends with no log line and leaves the old layer and its
  // records in place.
  if (!content) return;
  // Skipping at full speed builds the tree without pictures; the records
  // made meanwhile bring them back when the skip ends.
  if (!FastForward(engine)) {
    std::shared_ptr<ISurface> surface;
    if (Given(block, "file")) surface = display.LeaseImage(block.Param("file"));
    // No file, or a file that did not load, falls back to a surface of one color, which needs
    // width, height and color all present.
    if (!surface) {
      if (!block.HasParam("width") || !block.HasParam("height") || !block.HasParam("color")) {
        engine.LogTagError(1, block, kImageNotFoundMessage);
        return;
      }
      const LayerColor color = ParseLayerColor(block.Param("color"));
      surface = display.Stage().Renderer()->CreateSurface();
      // Create and Lock give nonzero on failure; the fill runs between Lock and Unlock.
      if (!surface ||
          surface->Create(Atoi32(block.Param("width")), Atoi32(block.Param("height")), color.format,
                          0) ||
          surface->Lock()) {
        engine.LogTagError(1, block, kImageNotFoundMessage);
        return;
      }
      surface->Fill(color.argb);
      surface->Unlock();
    }
    std::shared_ptr<ISurface> mask;
    if (Given(block, "mask")) {
      mask = display.LeaseImage(block.Param("mask"));
      // A mask of zero width or height is reported like a mask that did not load.
      if (!mask || mask->GetWidth() <= 0 || mask->GetHeight() <= 0) {
        engine.LogTagError(1, block, kImageNotFoundMessage);
        return;
      }
    }
    content->SetSurface(std::move(surface));
    content->SetMask(std::move(mask));
    // The anchor is the picture's center, so a 640 by 480 surface gets 320, 240. In a fast-forward
    // this block is passed by and no anchor is set.
    content->SetAnchorX(content->GetWidth() * 0.5f);
    content->SetAnchorY(content->GetHeight() * 0.5f);
  }
  // The old layer and all its records go first, so after AddAndRecord the records of id hold this
  // tag alone.
  display.DeleteLayerWithRecords(id);
  AddAndRecord(display, id, MakeImageLayer(display, std::move(content)), block);
}

void TagLyDel(CVelmora& engine, CScriptBlock& block, bool) {
  engine.Display().DeleteLayerWithRecords(block.Param("id"));
}

void TagLyRename(CVelmora& engine, CScriptBlock& block, bool) {
  if (!Given(block, "to")) {
    engine.LogTagError(1, block, kMissingParameter);
    return;
  }
  // kNoPlace is reported as a bad parameter; kDone logs nothing.
  switch (engine.Display().RenameLayer(block.Param("id"), block.Param("to"))) {
    case CDisplayBridge::RenameResult::kNotFound:
      engine.LogTagError(1, block, kLayerNotFoundMessage);
      break;
    case CDisplayBridge::RenameResult::kNoPlace:
      engine.LogTagError(1, block, kBadParameter);
      break;
    case CDisplayBridge::RenameResult::kDone:
      break;
  }
}

// ---------------------------------------------------------------- lyprop

void TagLyProp(CVelmora& engine, CScriptBlock& block, bool) {
  CDisplayBridge& display = engine.Display();
  const std::string& id = block.Param("id");
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, id);
  // The id ! names the root, but only when no layer of that name exists.
  if (!layer && id == "!") layer = display.Root();
  if (layer) {
    layer->ApplyProperties(block.Params());
    if (block.HasParam("clickablethreshold")) {
      layer->SetClickableThreshold(Atoi32(block.Param("clickablethreshold")));
    }
    if (block.HasParam("draggable")) layer->SetDraggable(NotZero(block, "draggable"));
    if (block.HasParam("dragarea")) {
      std::vector<std::string> parts = SplitEscaped(block.Param("dragarea"), engine.CharsetMode());
      // The four fields are read as x1, y1, x2, y2 with both ends included: 0, 0, 99, 49 gives a
      // rectangle at 0, 0 of 100 by 50. Any other count is ignored without a log line.
      if (parts.size() == 4) {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(ParseFloatLenient(parts[i]));
        layer->SetDragArea(TRect<float>::FromSize(v[0], v[1], v[2] - v[0] + 1, v[3] - v[1] + 1));
      }
    }
    // "0" turns intermediate rendering off, "1" selects the alpha format and "2" the opaque one.
    // Any other value turns it on and leaves the mode as it was.
    if (block.HasParam("intermediate_render")) {
      const std::string& value = block.Param("intermediate_render");
      layer->SetIntermediateRender(value != "0");
      if (value == "1") layer->SetIntermediateMode(kFormatAlpha);
      if (value == "2") layer->SetIntermediateMode(kFormatOpaque);
    }
    if (block.HasParam("intermediate_render_mask")) {
      // A mask that does not load leaves the layer's earlier mask in place and logs nothing.
      if (std::shared_ptr<ISurface> mask =
              display.LeaseImage(block.Param("intermediate_render_mask"))) {
        layer->SetMask(std::move(mask));
      }
    }
    if (block.HasParam("alpha")) {
      // The script's alpha runs from 0 to 255 and the layer's from 0 to 1, so 255 gives 1.0 and 51
      // gives 0.2.
      layer->SetLayerAlpha(static_cast<float>(ParseFloatLenient(block.Param("alpha")) / 255.0));
    }
    // Appended, not replacing: each lyprop adds a record, and a replay applies them in order.
    display.AppendRecord(id, block);
    return;
  }
  // A ~ prefix names a message layer. Only the basic properties apply, and the record is kept
  // under the full id with its ~.
  if (!id.empty() && id[0] == '~') {
    if (std::shared_ptr<IDisplayObject> message = display.FindMessageLayer(id.substr(1))) {
      ApplyBasicProperties(*message, block.Params());
      display.AppendRecord(id, block);
      return;
    }
  }
  engine.LogTagError(1, block, kLayerNotFoundMessage);
}

// ---------------------------------------------------------------- events

void TagLyEvent(CVelmora& engine, CScriptBlock& block, bool) {
  CDisplayBridge& display = engine.Display();
  const std::string& id = block.Param("id");
  const std::string& typeName = block.Param("type");
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, id);
  const int type = EventTypeOf(typeName);
  // An unknown layer or event type ends the tag without a log line.
  if (!layer || type < 0) return;
  const std::string& mode = block.Param("mode");
  // Only image layers get their event switched on by init and reset.
  const bool image = layer->GetKind() == CLayerSet::kImage;
  auto sameType = [&typeName](const CScriptBlock& r) {
    return r.Name() == "lyevent" && r.Param("type") == typeName;
  };
  auto sameDisable = [&sameType](const CScriptBlock& r) {
    return sameType(r) && r.Param("mode") == "disable";
  };
  // init binds the handler and keeps one record for the type: every earlier lyevent record of the
  // same type, whatever its mode, is removed first.
  if (mode == "init") {
    CScriptBlock record = HandlerRecord(engine, block);
    Bind(engine, *layer, type, PassThrough(type, block), record);
    if (image) layer->EnableEvent(type, true);
    display.RemoveRecords(id, sameType);
    display.AppendRecord(id, record);
  } else if (mode == "reset") {
    layer->SetEventHandler(type, {});
    if (image) layer->EnableEvent(type, true);
    display.RemoveRecords(id, sameType);
  } else if (mode == "enable") {
    layer->EnableEvent(type, true);
    display.RemoveRecords(id, sameDisable);
  } else if (mode == "disable") {
    layer->EnableEvent(type, false);
    display.RemoveRecords(id, sameDisable);
    display.AppendRecord(id, block);
  }
}

// Records are appended without removing earlier ones of the same event, so a replay binds each in
// the order it was set.
template <int Type>
void TagSetOnLayerEvent(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& id = block.Param("id");
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, id);
  if (!layer) return;
  CScriptBlock record = HandlerRecord(engine, block);
  Bind(engine, *layer, Type, PassThrough(Type, block), record);
  engine.Display().AppendRecord(id, record);
}

// The del tag itself is recorded instead of the set records being removed, so a replay binds and
// then clears the handler again.
template <int Type>
void TagDelOnLayerEvent(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& id = block.Param("id");
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, id);
  if (!layer) return;
  layer->SetEventHandler(Type, {});
  engine.Display().AppendRecord(id, block);
}

// Starts a drag on the layer; nothing is recorded.
void TagLyDrag(CVelmora& engine, CScriptBlock& block, bool) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, block.Param("id"));
  if (!layer) {
    engine.LogTagError(1, block, kLayerNotFoundMessage);
    return;
  }
  layer->BeginDrag();
}

// A layer without an attachment ends the tag silently, like an unknown id. The action is not kept
// in the layer's records.
void TagSetOnVideoFinish(CVelmora& engine, CScriptBlock& block, bool) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, block.Param("id"));
  if (!layer || !layer->GetAttachment()) return;
  layer->GetAttachment()->SetVideoFinishAction([&engine, record = HandlerRecord(engine, block)] {
    engine.RaiseEvent(kVideoFinishEventKind, true, record);
  });
}

void TagDelOnVideoFinish(CVelmora& engine, CScriptBlock& block, bool) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, block.Param("id"));
  if (layer && layer->GetAttachment()) layer->GetAttachment()->SetVideoFinishAction(nullptr);
}

// ---------------------------------------------------------------- pixels

void TagLyEdit(CVelmora& engine, CScriptBlock& block, bool) {
  const std::string& id = block.Param("id");
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, id);
  if (!layer) {
    engine.LogTagError(1, block, kLayerNotFoundMessage);
    return;
  }
  // An empty answer means the edit worked; a non-empty one is a UTF-8 message.
  const std::string error = layer->PixelOperation(block.Params());
  if (!error.empty()) {
    Report(engine, block, error);
    // A skip leaves layers without pictures: the edit is kept for the load
    // that ends the skip.
    if (!FastForward(engine)) return;
  }
  // Reached after a successful edit, or after a failed one during a fast-forward.
  engine.Display().AppendRecord(id, block);
}

// Needs a layer with a surface and a non-empty file. Writing the picture is left to
// SavePictureFile, and nothing is recorded.
void TagLySave(CVelmora& engine, CScriptBlock& block, bool) {
  std::shared_ptr<CVelmoraLayer> layer = FindLayer(engine, block.Param("id"));
  if (!layer) {
    engine.LogTagError(1, block, kLayerNotFoundMessage);
    return;
  }
  std::shared_ptr<ISurface> surface = layer->GetSurface();
  if (!surface) {
    engine.LogTagError(1, block, kNoSurfaceMessage);
    return;
  }
  if (block.Param("file").empty()) {
    engine.LogTagError(1, block, kBadParameter);
    return;
  }
  SavePictureFile(engine, block, *surface);
}

// ---------------------------------------------------------------- anime

// The animations a layer shows on its two pages (one when they are alike).
std::vector<CAnimationLayer*> AnimationsOf(const std::shared_ptr<CVelmoraLayer>& layer) {
  // A layer not of image kind gives an empty list. The pointer check drops the second page when
  // both holders are the same animation.
  std::vector<CAnimationLayer*> out;
  if (!layer || layer->GetKind() != CLayerSet::kImage) return out;
  for (const auto& holder : {layer->GetForeHolder(), layer->GetHolder()}) {
    auto* animation = dynamic_cast<CAnimationLayer*>(holder.get());
    if (animation && std::find(out.begin(), out.end(), animation) == out.end())
      out.push_back(animation);
  }
  return out;
}

std::uint32_t FrameTime(const CScriptBlock& block) {
  // A negative time becomes 0, so time=-5 gives a frame time of 0.
  return static_cast<std::uint32_t>(std::max(0, Atoi32(block.Param("time"))));
}

void TagAnime(CVelmora& engine, CScriptBlock& block, bool) {
  CDisplayBridge& display = engine.Display();
  const std::string& id = block.Param("id");
  const std::string& mode = block.Param("mode");
  // The mode is checked before any picture loads, so a bad mode never leases images.
  if (mode != "init" && mode != "add" && mode != "end") {
    engine.LogTagError(1, block, kBadMode);
    return;
  }
  std::shared_ptr<CLayer> frame;
  // For end no frame is loaded, and the null frame is what AddFrame receives.
  if (mode != "end") {
    frame = LoadFrame(engine, block);
    if (!frame) return;
  }
  if (mode == "init") {
    // init builds a new animation with the loaded frame as its first, replacing the layer at id
    // and all its records.
    auto animation = std::make_shared<CAnimationLayer>(display.Stage().Renderer().get());
    animation->SetInputSource(display.Pointer());
    animation->ResetFrames(std::move(frame));
    if (block.HasParam("loop")) animation->SetLoop(Atoi32(block.Param("loop")));
    display.DeleteLayerWithRecords(id);
    AddAndRecord(display, id, MakeImageLayer(display, std::move(animation)), block);
    return;
  }
  std::vector<CAnimationLayer*> animations = AnimationsOf(FindLayer(engine, id));
  if (animations.empty()) {
    engine.LogTagError(1, block, kAnimationNotFound);
    return;
  }
  // Null ends the cycle: "end" gives its length. Each page keeps frame
  // layers of its own.
  for (CAnimationLayer* animation : animations) {
    // The loaded frame goes to the first page, and the clone made after each add goes to the next.
    animation->AddFrame(FrameTime(block), frame);
    if (frame) frame = std::dynamic_pointer_cast<CLayer>(frame->Clone(true));
  }
  // add and end append to the records that init started, so a replay rebuilds the frames in order.
  display.AppendRecord(id, block);
}

}  // namespace

// animedel shares lydel's function, and each set/del layer event tag is one template instance per
// event type.
void RegisterLayerTags(TagTable& tags) {
  tags["lyc"] = TagLyc;
  tags["lydel"] = TagLyDel;
  tags["animedel"] = TagLyDel;
  tags["lyrename"] = TagLyRename;
  tags["lyprop"] = TagLyProp;
  tags["lyevent"] = TagLyEvent;
  tags["lydrag"] = TagLyDrag;
  tags["lyedit"] = TagLyEdit;
  tags["lysave"] = TagLySave;
  tags["anime"] = TagAnime;
  tags["setonclick"] = TagSetOnLayerEvent<kEventClick>;
  tags["setonrollover"] = TagSetOnLayerEvent<kEventRollover>;
  tags["setonrollout"] = TagSetOnLayerEvent<kEventRollout>;
  tags["setondragin"] = TagSetOnLayerEvent<kEventDragIn>;
  tags["setondrag"] = TagSetOnLayerEvent<kEventDrag>;
  tags["setondragout"] = TagSetOnLayerEvent<kEventDragOut>;
  tags["delonclick"] = TagDelOnLayerEvent<kEventClick>;
  tags["delonrollover"] = TagDelOnLayerEvent<kEventRollover>;
  tags["delonrollout"] = TagDelOnLayerEvent<kEventRollout>;
  tags["delondragin"] = TagDelOnLayerEvent<kEventDragIn>;
  tags["delondrag"] = TagDelOnLayerEvent<kEventDrag>;
  tags["delondragout"] = TagDelOnLayerEvent<kEventDragOut>;
  tags["setonvideofinish"] = TagSetOnVideoFinish;
  tags["delonvideofinish"] = TagDelOnVideoFinish;
}

}  // namespace velmora

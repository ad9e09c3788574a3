// CFontProperty: the saveable text property block of a message layer. Tag
// parameters overwrite its fields (font, fontdefault), it has a text form
// for scripts (allfont) and a save form that also reads the older records
// whose numbers were stored as integers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "save/serializer.h"
#include "text/text_properties.h"

namespace velmora {

class CFontProperty : public CTextProperty, public ISerializable {
 public:
  using Params = std::map<std::string, std::string>;

  // Save field ids.
  enum : std::uint32_t {
    kIdFace = 1,
    kIdRubyFace = 2,
    kIdLeft = 3,
    kIdTop = 4,
    kIdWidth = 5,
    kIdHeight = 6,
    kIdEntireAnchorX = 7,
    kIdEntireAnchorY = 8,
    kIdAnchorCenter = 9,
    kIdEntireAlpha = 10,
    kIdEntireXScale = 11,
    kIdEntireYScale = 12,
    kIdEntireRotate = 13,
    kIdLayerMode = 14,
    kIdVisible = 15,
    kIdAlpha = 16,
    kIdXScale = 17,
    kIdYScale = 18,
    kIdRotate = 19,
    kIdSize = 20,
    kIdRubySize = 21,
    kIdSpaceTop = 22,
    kIdSpaceMiddle = 23,
    kIdSpaceBottom = 24,
    kIdColor = 25,
    kIdShadowColor = 26,
    kIdOutlineColor = 27,
    kIdAlign = 28,
    kIdStyle = 29,
    kIdVertical = 30,
    kIdHung = 31,
    kIdKerning = 33,
    kIdRubyKerning = 34,
    kIdFormat = 35,
  };
  // Records without the format field (or with 0) hold their numbers as int32.
  static constexpr std::int32_t kFormat = 1;

  explicit CFontProperty(int charsetMode = kCharsetUtf8) : CTextProperty(charsetMode) {}
  explicit CFontProperty(const CTextProperty& property) : CTextProperty(property) {}

  // Every parameter present overwrites its field; unknown words of
  // `layermode` and `align` leave theirs.
  void ApplyTag(const Params& params);
  // "font,left,0,top,0,...": the fields as a list-form tag (allfont).
  std::string ToText() const;

  void Serialize(CSerializer& s) const override;
  void Deserialize(CSerializer& s) override;
};

// The style bits of a `style` value ("bold,outline_shadow" gives 0x0E).
std::uint32_t TextStyleFromWords(const std::string& words);

}  // namespace velmora

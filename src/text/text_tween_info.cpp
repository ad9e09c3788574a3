// Save form of a text animation definition, with the conversion of the diff
// that older saves stored as an integer.
#include "text/text_tween_info.h"

#include <cmath>

namespace velmora {

void CTextTweenInfo::Serialize(CSerializer& s) const {
  s.WriteInt(kFormat, kIdFormat);
  s.WriteInt(property, kIdProperty);
  s.WriteBool(entire, kIdEntire);
  s.WriteInt(ease, kIdEase);
  s.WriteFloat(diff, kIdDiff);
  s.WriteInt(time, kIdTime);
  s.WriteInt(delay, kIdDelay);
  s.WriteBool(randomOrder, kIdRandomOrder);
  s.WriteInt(yoyo, kIdYoyo);
  s.WriteBool(outgoing, kIdOutgoing);
}

void CTextTweenInfo::Deserialize(CSerializer& s) {
  std::int32_t format = 0;
  s.ReadInt(format, kIdFormat);
  s.ReadInt(property, kIdProperty);
  s.ReadBool(entire, kIdEntire);
  s.ReadInt(ease, kIdEase);
  if (format != 0) {
    s.ReadFloat(diff, kIdDiff);
  } else {
    std::int32_t raw = 0;
    if (s.ReadInt(raw, kIdDiff)) {
      if (property == kTextTweenAlpha) {
        diff = static_cast<float>(raw) / 255.0f;
      } else if (property == kTextTweenXScale || property == kTextTweenYScale) {
        // 16.16 fixed point, cut toward zero to hundredths.
        double hundredths = std::trunc(static_cast<double>(raw) / 65536.0 * 100.0);
        diff = static_cast<float>(hundredths / 100.0);
      } else {
        diff = static_cast<float>(raw);
      }
    }
  }
  s.ReadInt(time, kIdTime);
  s.ReadInt(delay, kIdDelay);
  s.ReadBool(randomOrder, kIdRandomOrder);
  s.ReadInt(yoyo, kIdYoyo);
  s.ReadBool(outgoing, kIdOutgoing);
}

}  // namespace velmora

// One definition of a text animation (CTextLayer::CTweenInfo): which property
// of each character or block moves, how far, how fast, with what delay per
// order number, and its save form.
#pragma once

#include <cstdint>

#include "save/serializer.h"

namespace velmora {

// The animated property of a definition; any other number animates nothing.
enum TextTweenProperty : std::int32_t {
  kTextTweenLeft = 0,
  kTextTweenTop = 1,
  kTextTweenAlpha = 2,
  kTextTweenXScale = 3,
  kTextTweenYScale = 4,
  kTextTweenRotate = 5,
};

class CTextTweenInfo final : public ISerializable {
 public:
  // Save field ids.
  enum : std::uint32_t {
    kIdOutgoing = 1,
    kIdYoyo = 2,
    kIdDiff = 3,
    kIdEase = 4,
    kIdProperty = 5,
    kIdDelay = 6,
    kIdTime = 7,
    kIdEntire = 8,
    kIdRandomOrder = 9,
    kIdFormat = 10,
  };
  static constexpr std::int32_t kFormat = 1;

  std::int32_t property = kTextTweenAlpha;
  bool entire = false;  // one tween per block instead of one per character
  std::int32_t ease = 0;
  float diff = 0;          // offset from the current value
  std::int32_t time = 0;   // duration, ms
  std::int32_t delay = 0;  // ms per order number
  bool randomOrder = false;
  std::int32_t yoyo = 0;
  // false: from (current + diff) to current, the start value shown at once;
  // true: from current to (current + diff).
  bool outgoing = false;

  bool operator==(const CTextTweenInfo& o) const {
    return property == o.property && entire == o.entire && ease == o.ease && diff == o.diff &&
           time == o.time && delay == o.delay && randomOrder == o.randomOrder && yoyo == o.yoyo &&
           outgoing == o.outgoing;
  }

  // The fields under their ids, after the format code.
  void Serialize(CSerializer& s) const override;
  // Without the format code (older saves) the diff is an integer in the
  // property's script unit: alpha 0-255, scales in 16.16 fixed point.
  void Deserialize(CSerializer& s) override;
};

}  // namespace velmora

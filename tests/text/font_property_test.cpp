#include <gtest/gtest.h>

#include <cstdint>

#include "text/font_property.h"

namespace velmora {
namespace {

// Builds the property fresh so every field not named in `params` keeps its constructor default,
// which several tests rely on.
CFontProperty Applied(const CFontProperty::Params& params) {
  CFontProperty p(kCharsetUtf8);
  p.ApplyTag(params);
  return p;
}

TEST(FontProperty, TagParametersConvertToTheirUnits) {
  CFontProperty p = Applied({{"left", "12.5"},
                             {"entirealpha", "51"},
                             {"alpha", "128"},
                             {"entirexscale", "150"},
                             {"yscale", "50"},
                             {"size", "300"},
                             {"rubysize", "10"},
                             {"color", "0xff8000"},
                             {"shadowcolor", "123456"},
                             {"face", "fx"},
                             {"anchorcenter", "0"},
                             {"vertical", "2"},
                             {"hung", "x"},
                             {"layermode", "screen"},
                             {"align", "equalize"},
                             {"kerning", "-1.5"}});
  EXPECT_FLOAT_EQ(p.left, 12.5f);
  // Alpha parameters are bytes from 0 to 255 stored as fractions: 51 reads as 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(p.entireAlpha, 51.0f / 255.0f);
  EXPECT_FLOAT_EQ(p.alpha, 128.0f / 255.0f);
  // Scales are given as percentages: 150 reads as 1.5 and 50 as 0.5.
  EXPECT_FLOAT_EQ(p.entireXScale, 1.5f);
  EXPECT_FLOAT_EQ(p.yScale, 0.5f);
  EXPECT_EQ(p.size, 300 & 0xFF);  // kept in eight bits
  EXPECT_EQ(p.rubySize, 10);
  EXPECT_EQ(p.color, 0xFF8000u);
  EXPECT_EQ(p.shadowColor, 0x123456u);  // hexadecimal without the prefix too
  EXPECT_EQ(p.face, "fx");
  EXPECT_FALSE(p.anchorCenter);
  // Boolean flags are read as integers, so any non-zero value such as 2 counts as true.
  EXPECT_TRUE(p.vertical);
  EXPECT_FALSE(p.hung);  // an integer: "x" reads 0
  // Layer mode words map to numbers; "screen" gives 4.
  EXPECT_EQ(p.layerMode, 4);
  EXPECT_EQ(p.align, kAlignEqualize);
  EXPECT_FLOAT_EQ(p.kerning, -1.5f);
  // Untouched fields keep their defaults.
  EXPECT_FLOAT_EQ(p.top, 0);
  EXPECT_FLOAT_EQ(p.width, 640);
  // The ruby face default stays the full-width face name even though only `face` was set.
  EXPECT_EQ(p.rubyFace, "ＭＳ ゴシック");
}

// An unknown layer-mode or align word leaves the field as it was, so "lighten" and "middle" keep
// the values set by the first call.
TEST(FontProperty, UnknownWordsLeaveLayerModeAndAlign) {
  CFontProperty p = Applied({{"layermode", "multiply"}, {"align", "right"}});
  p.ApplyTag({{"layermode", "lighten"}, {"align", "middle"}});
  EXPECT_EQ(p.layerMode, 2);
  EXPECT_EQ(p.align, kAlignRight);
}

// The style word list is ORed into one value, repeated words count once, and each tag replaces the
// field entirely: the earlier "underline" never survives, and an empty list gives 0.
TEST(FontProperty, StyleWordsAddUpAndReplaceTheField) {
  struct Case {
    const char* words;
    std::uint32_t style;
  } cases[] = {
      {"bold,outline_shadow", 0x0E},
      {"single,italic,underline,strikeout", 0x71},
      {"shadow,shadow", 0x02},
      {"bold,heavy", 0x08},
      {"", 0},
  };
  for (const Case& c : cases) {
    // Every case starts from a style already holding "underline", which shows that the second tag
    // does not merge with it.
    CFontProperty p = Applied({{"style", "underline"}});
    p.ApplyTag({{"style", c.words}});
    EXPECT_EQ(p.style, c.style) << c.words;
  }
}

TEST(FontProperty, TextFormOfTheDefaults) {
  // Floats with integer values print without a decimal part, scales and alphas print back in tag
  // units, colours print in upper-case hex with a 0x prefix, and an empty style list leaves the
  // last value blank.
  EXPECT_EQ(CFontProperty(kCharsetUtf8).ToText(),
            "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,"
            "entireanchory,0,entirerotate,0,alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,"
            "spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,entirexscale,100,"
            "entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,"
            "outlinecolor,0x0,face,ＭＳ ゴシック,rubyface,ＭＳ ゴシック,anchorcenter,1,visible,1,"
            "vertical,0,hung,1,layermode,normal,align,left,style,");
}

// A float is written with nine significant digits, so 0.3f prints as 0.300000012. The style list
// is written in a fixed order rather than the order given, with each comma escaped by a backslash
// so the pair list stays parseable.
TEST(FontProperty, TextFormWritesFloatsAtNineDigitsAndEscapesTheStyleList) {
  CFontProperty p = Applied({{"spacetop", "0.3"},
                             {"rotate", "-45"},
                             {"style", "strikeout,single,outline"},
                             {"layermode", "add"},
                             {"align", "center"}});
  const std::string text = p.ToText();
  EXPECT_NE(text.find(",rotate,-45,"), std::string::npos) << text;
  EXPECT_NE(text.find(",spacetop,0.300000012,"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(",layermode,add,align,center,style,single\\,outline\\,strikeout"))
      << text;
  // A mode the form has no word for writes no pair.
  p.layerMode = 3;
  EXPECT_EQ(p.ToText().find("layermode"), std::string::npos);
}

// The record written under id 7 is read back under the same id into a property that starts with
// the Shift_JIS charset. The comparison goes through the CTextProperty base, so it checks the
// fields that base compares.
TEST(FontProperty, SaveFormRoundTrips) {
  CFontProperty p = Applied({{"left", "3.25"},
                             {"alpha", "64"},
                             {"xscale", "125"},
                             {"face", "fx"},
                             {"rubyface", "ruby"},
                             {"size", "32"},
                             {"color", "0x1234"},
                             {"style", "bold,italic"},
                             {"vertical", "1"},
                             {"hung", "0"},
                             {"rubykerning", "2.5"},
                             {"layermode", "add"}});
  CSerializer out;
  out.WriteObject(p, 7);
  CSerializer in;
  // Finish yields the serialized bytes; Attach with the trailing-directory layout must accept them
  // before ReadObject can find id 7.
  ASSERT_TRUE(in.Attach(CSerializer::kTrailingDirectory, out.Finish()));
  CFontProperty back(kCharsetShiftJis);
  ASSERT_TRUE(in.ReadObject(back, 7));
  EXPECT_EQ(static_cast<const CTextProperty&>(back), static_cast<const CTextProperty&>(p));
}

// CFontProperty itself always writes the current form, so a hand-written ISerializable stands in
// for an older writer, using the same field ids.
TEST(FontProperty, OlderRecordsHoldTheirNumbersAsIntegers) {
  // The form without the format field, or with 0 in it: int32 numbers in
  // script-like units.
  struct COldRecord final : ISerializable {
    // When true, a format field of 0 is written first, so both the missing-format path and the
    // format-0 path are exercised.
    bool withFormat = false;
    void Serialize(CSerializer& s) const override {
      if (withFormat) s.WriteInt(0, CFontProperty::kIdFormat);
      s.WriteInt(-7, CFontProperty::kIdLeft);
      s.WriteInt(300, CFontProperty::kIdWidth);
      s.WriteInt(51, CFontProperty::kIdEntireAlpha);
      s.WriteInt(12, CFontProperty::kIdEntireAnchorY);
      s.WriteInt(128, CFontProperty::kIdAlpha);
      // Scales in this form pack the integer part in the high 16 bits and hundredths in the low 16
      // bits: (1 << 16) | 50 reads as 1 + 50 / 100.
      s.WriteInt(1 << 16 | 50, CFontProperty::kIdEntireXScale);  // 1.50
      s.WriteInt(2 << 16 | 5, CFontProperty::kIdYScale);         // 2.05
      s.WriteInt(0 << 16 | 75, CFontProperty::kIdXScale);        // 0.75
      s.WriteInt(-30, CFontProperty::kIdEntireRotate);
      s.WriteInt(90, CFontProperty::kIdRotate);
      s.WriteInt(2, CFontProperty::kIdLayerMode);
      s.WriteInt(3, CFontProperty::kIdSpaceTop);
      s.WriteInt(4, CFontProperty::kIdSpaceMiddle);
      s.WriteInt(-1, CFontProperty::kIdKerning);
      s.WriteInt(2, CFontProperty::kIdRubyKerning);
      s.WriteString("old face", CFontProperty::kIdFace);
      s.WriteByte(18, CFontProperty::kIdSize);
      s.WriteUInt(0xABCDEF, CFontProperty::kIdColor);
      s.WriteUInt(0x08, CFontProperty::kIdStyle);
    }
    // Reading is not needed; the record only has to produce bytes.
    void Deserialize(CSerializer&) override {}
  };
  for (bool withFormat : {false, true}) {
    SCOPED_TRACE(withFormat ? "format 0" : "no format");
    COldRecord old;
    old.withFormat = withFormat;
    CSerializer out;
    out.WriteObject(old, 1);
    CSerializer in;
    ASSERT_TRUE(in.Attach(CSerializer::kTrailingDirectory, out.Finish()));
    CFontProperty p(kCharsetUtf8);
    ASSERT_TRUE(in.ReadObject(p, 1));
    EXPECT_FLOAT_EQ(p.left, -7);
    EXPECT_FLOAT_EQ(p.width, 300);
    EXPECT_FLOAT_EQ(p.height, 480);  // absent: unchanged
    // Alphas in the old form are bytes and are divided by 255, just as tag values are.
    EXPECT_FLOAT_EQ(p.entireAlpha, 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.entireAnchorY, 12);
    EXPECT_FLOAT_EQ(p.alpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(p.entireXScale, 1.5f);
    EXPECT_FLOAT_EQ(p.yScale, 2.05f);
    EXPECT_FLOAT_EQ(p.xScale, 0.75f);
    EXPECT_FLOAT_EQ(p.entireRotate, -30);
    EXPECT_FLOAT_EQ(p.rotate, 90);
    EXPECT_EQ(p.layerMode, 2);
    EXPECT_FLOAT_EQ(p.spaceTop, 3);
    EXPECT_FLOAT_EQ(p.spaceMiddle, 4);
    EXPECT_FLOAT_EQ(p.kerning, -1);
    EXPECT_FLOAT_EQ(p.rubyKerning, 2);
    EXPECT_EQ(p.face, "old face");
    EXPECT_EQ(p.size, 18);
    EXPECT_EQ(p.color, 0xABCDEFu);
    EXPECT_EQ(p.style, 0x08u);
  }
}

// The table below lists one entry per written field, in the order Serialize writes them, with its
// type and expected value.
TEST(FontProperty, SaveFormWritesItsFieldsInOrder) {
  // Every field a distinct value; the compact form has no ids, so the bytes
  // follow the writing order and widths alone.
  CFontProperty p(kCharsetUtf8);
  // Values are chosen so that no two neighbouring fields are equal, which lets a swapped or
  // missing field show up as a mismatch.
  p.left = 3, p.top = 4, p.width = 5, p.height = 6, p.entireAlpha = 0.1f;
  p.entireAnchorX = 7, p.entireAnchorY = 8, p.anchorCenter = false;
  p.entireXScale = 1.1f, p.entireYScale = 1.2f, p.entireRotate = 13, p.layerMode = 4;
  p.visible = false, p.alpha = 0.16f, p.xScale = 1.7f, p.yScale = 1.8f, p.rotate = 19;
  p.face = "face", p.rubyFace = "ruby", p.size = 20, p.rubySize = 21;
  p.spaceTop = 22, p.spaceMiddle = 23, p.spaceBottom = 24, p.kerning = 33, p.rubyKerning = 34;
  p.color = 25, p.shadowColor = 26, p.outlineColor = 27, p.align = 2, p.style = 29;
  p.vertical = true, p.hung = false;
  struct Field {
    char type;  // i int32, u uint32, f float, b bool, y byte, s string
    double number;
    const char* text;
  };
  // The leading int32 1 comes before any property field. Flags are single bools, size and ruby
  // size are bytes, colours and style are uint32, layer mode and align are int32, and every
  // position, scale and alpha is a float.
  const Field fields[] = {
      {'i', 1, ""},   {'f', 3, ""},   {'f', 4, ""},  {'f', 5, ""},     {'f', 6, ""},
      {'f', 0.1, ""}, {'f', 7, ""},   {'f', 8, ""},  {'b', 0, ""},     {'f', 1.1, ""},
      {'f', 1.2, ""}, {'f', 13, ""},  {'i', 4, ""},  {'b', 0, ""},     {'f', 0.16, ""},
      {'f', 1.7, ""}, {'f', 1.8, ""}, {'f', 19, ""}, {'s', 0, "face"}, {'s', 0, "ruby"},
      {'y', 20, ""},  {'y', 21, ""},  {'f', 22, ""}, {'f', 23, ""},    {'f', 24, ""},
      {'f', 33, ""},  {'f', 34, ""},  {'u', 25, ""}, {'u', 26, ""},    {'u', 27, ""},
      {'i', 2, ""},   {'u', 29, ""},  {'b', 1, ""},  {'b', 0, ""},
  };
  CSerializer out;
  // Both writer and reader must be compact, or the reader would expect ids that the writer never
  // wrote.
  out.SetCompact(true);
  p.Serialize(out);
  CSerializer in;
  in.SetCompact(true);
  ASSERT_TRUE(in.Attach(CSerializer::kTrailingDirectory, out.Finish()));
  int n = 0;
  for (const Field& field : fields) {
    SCOPED_TRACE(n++);
    double number = 0;
    std::string text;
    bool read = false;
    switch (field.type) {
      case 'i': {
        std::int32_t v = 0;
        read = in.ReadInt(v);
        number = v;
        break;
      }
      case 'u': {
        std::uint32_t v = 0;
        read = in.ReadUInt(v);
        number = v;
        break;
      }
      case 'f': {
        float v = 0;
        read = in.ReadFloat(v);
        number = v;
        break;
      }
      case 'b': {
        bool v = false;
        read = in.ReadBool(v);
        number = v;
        break;
      }
      case 'y': {
        std::uint8_t v = 0;
        read = in.ReadByte(v);
        number = v;
        break;
      }
      case 's':
        read = in.ReadString(text);
        break;
    }
    ASSERT_TRUE(read);
    // Both sides are cast to float, so a double table value such as 0.1 matches the float 0.1f
    // read back.
    EXPECT_FLOAT_EQ(static_cast<float>(number), static_cast<float>(field.number));
    EXPECT_EQ(text, field.text);
  }
  std::uint8_t after = 0;
  // A failed final read shows the writer added nothing after the last field.
  EXPECT_FALSE(in.ReadByte(after));
}

}  // namespace
}  // namespace velmora

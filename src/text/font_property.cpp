// Tag parameters, text form and save form of the text property block.
#include "text/font_property.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "display/basic_properties.h"
#include "host/ini.h"

namespace velmora {

namespace {

// Returns a pointer into params for the key, or null when the key is absent; the pointer stays
// good as long as params is not changed.
const std::string* Find(const CFontProperty::Params& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? nullptr : &it->second;
}

float Number(const std::string& text) { return static_cast<float>(ParseFloatLenient(text)); }

struct StyleWord {
  const char* word;
  std::uint32_t bits;
};

// In the order the text form writes them; "outline_shadow" is only read.
constexpr StyleWord kStyleWords[] = {
    {"single", kTextStyleSingle},       {"shadow", kTextStyleShadow},
    {"outline", kTextStyleOutline},     {"bold", kTextStyleBold},
    {"italic", kTextStyleItalic},       {"underline", kTextStyleUnderline},
    {"strikeout", kTextStyleStrikeout}, {"outline_shadow", kTextStyleOutline | kTextStyleShadow},
};
// ToText writes only the first seven entries, so the combined "outline_shadow" is never written;
// outline and shadow come out as two words. A new written word belongs before it, with this count
// raised.
constexpr std::size_t kWrittenStyleWords = 7;

// Indexed by TextAlign.
constexpr const char* kAlignWords[] = {"left", "center", "right", "equalize"};
// Taken from the table, so both ApplyTag's search and ToText's range check follow it.
constexpr auto kAlignCount = static_cast<std::int32_t>(std::size(kAlignWords));

// Every pair starts with a comma, so the text reads "font,key,value,key,value..."; the value goes
// in as given.
void AppendPair(std::string& out, const char* key, std::string_view value) {
  out += ',';
  out += key;
  out += ',';
  out += value;
}

void AppendFloat(std::string& out, const char* key, float value) {
  char buf[64];
  // Nine significant digits are enough to read back the same float. Example: 0.5 writes "0.5", and
  // one third writes "0.333333343".
  std::snprintf(buf, sizeof buf, "%.*g", 9, static_cast<double>(value));
  AppendPair(out, key, buf);
}

void AppendInt(std::string& out, const char* key, long long value) {
  AppendPair(out, key, std::to_string(value));
}

void AppendHex(std::string& out, const char* key, std::uint32_t value) {
  char buf[16];
  // Uppercase hex with a 0x prefix, at most ten characters plus the null, for example
  // "0xFF00FF00".
  std::snprintf(buf, sizeof buf, "0x%X", value);
  AppendPair(out, key, buf);
}

void AppendBool(std::string& out, const char* key, bool value) {
  // Written as 1 or 0, which ApplyTag reads back with Atoi32 != 0.
  AppendPair(out, key, value ? "1" : "0");
}

// Older records: scales in a fixed point whose high half holds whole units
// and whose low half holds hundredths.
float OldScale(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // v >> 16 keeps the sign of the whole part, while the low half is added as a positive count.
  // Examples: 0x00010032 is 1 * 100 + 50 = 150 hundredths, or 1.5; 0xFFFF0032 is -100 + 50, or
  // -0.5.
  const std::int64_t hundredths = static_cast<std::int64_t>(v >> 16) * 100 + (u & 0xFFFF);
  return static_cast<float>(hundredths) / 100.0f;
}

// Reads a float field, or in an older record the int32 it was, converted.
void ReadNumber(CSerializer& s, bool old, float& field, std::uint32_t id,
                float (*convert)(std::int32_t)) {
  if (!old) {
    s.ReadFloat(field, id);
    return;
  }
  std::int32_t raw = 0;
  // The field changes only when ReadInt reports a value; otherwise it keeps what it held.
  if (s.ReadInt(raw, id)) field = convert(raw);
}

float OldPlain(std::int32_t v) { return static_cast<float>(v); }
// Old alphas ran from 0 to 255; 255 becomes 1.0 and 128 about 0.502.
float OldAlpha(std::int32_t v) { return static_cast<float>(v) / 255.0f; }

}  // namespace

// Splits on plain commas and ORs the bits of each known word; unknown or empty pieces add nothing,
// and repeats are harmless. The loop runs while start <= size, so the piece after the last comma
// is still checked. Example: "bold,italic" gives bold | italic, and an empty string gives 0.
std::uint32_t TextStyleFromWords(const std::string& words) {
  std::uint32_t style = 0;
  std::size_t start = 0;
  while (start <= words.size()) {
    std::size_t comma = words.find(',', start);
    if (comma == std::string::npos) comma = words.size();
    const std::string_view word = std::string_view(words).substr(start, comma - start);
    for (const StyleWord& w : kStyleWords) {
      if (word == w.word) style |= w.bits;
    }
    start = comma + 1;
  }
  return style;
}

// Only keys present in params change fields; the rest keep their values. An unknown align word
// leaves align as it was, while "style" replaces the whole style rather than adding to it.
void CFontProperty::ApplyTag(const Params& params) {
  struct FloatKey {
    const char* key;
    float CTextProperty::*field;
    // A tag value is divided by this: alpha 128 stores about 0.502 and xscale 150 stores 1.5.
    // ToText multiplies by the same factor to write it back.
    float scale;  // the script unit per stored unit
  };
  static constexpr FloatKey kFloats[] = {
      {"left", &CTextProperty::left, 1},
      {"top", &CTextProperty::top, 1},
      {"width", &CTextProperty::width, 1},
      {"height", &CTextProperty::height, 1},
      {"entirealpha", &CTextProperty::entireAlpha, 255},
      {"alpha", &CTextProperty::alpha, 255},
      {"entireanchorx", &CTextProperty::entireAnchorX, 1},
      {"entireanchory", &CTextProperty::entireAnchorY, 1},
      {"entirerotate", &CTextProperty::entireRotate, 1},
      {"rotate", &CTextProperty::rotate, 1},
      {"entirexscale", &CTextProperty::entireXScale, 100},
      {"entireyscale", &CTextProperty::entireYScale, 100},
      {"xscale", &CTextProperty::xScale, 100},
      {"yscale", &CTextProperty::yScale, 100},
      {"spacetop", &CTextProperty::spaceTop, 1},
      {"spacemiddle", &CTextProperty::spaceMiddle, 1},
      {"spacebottom", &CTextProperty::spaceBottom, 1},
      {"kerning", &CTextProperty::kerning, 1},
      {"rubykerning", &CTextProperty::rubyKerning, 1},
  };
  for (const FloatKey& k : kFloats) {
    if (const std::string* v = Find(params, k.key)) {
      this->*k.field = k.scale == 1 ? Number(*v) : Number(*v) / k.scale;
    }
  }
  // The size is narrowed to eight bits, so 300 would store 44.
  if (const std::string* v = Find(params, "size")) size = static_cast<std::uint8_t>(Atoi32(*v));
  if (const std::string* v = Find(params, "rubysize")) {
    rubySize = static_cast<std::uint8_t>(Atoi32(*v));
  }
  if (const std::string* v = Find(params, "color")) color = ParseHex32(*v);
  if (const std::string* v = Find(params, "shadowcolor")) shadowColor = ParseHex32(*v);
  if (const std::string* v = Find(params, "outlinecolor")) outlineColor = ParseHex32(*v);
  if (const std::string* v = Find(params, "face")) face = *v;
  if (const std::string* v = Find(params, "rubyface")) rubyFace = *v;
  if (const std::string* v = Find(params, "anchorcenter")) anchorCenter = Atoi32(*v) != 0;
  if (const std::string* v = Find(params, "visible")) visible = Atoi32(*v) != 0;
  if (const std::string* v = Find(params, "vertical")) vertical = Atoi32(*v) != 0;
  if (const std::string* v = Find(params, "hung")) hung = Atoi32(*v) != 0;
  if (const std::string* v = Find(params, "layermode")) {
    // A negative result from LayerModeFromName leaves layerMode unchanged.
    if (int mode = LayerModeFromName(*v); mode >= 0) layerMode = mode;
  }
  if (const std::string* v = Find(params, "align")) {
    for (std::int32_t i = 0; i < kAlignCount; ++i) {
      if (*v == kAlignWords[i]) align = i;
    }
  }
  if (const std::string* v = Find(params, "style")) style = TextStyleFromWords(*v);
}

// Writes the fields in a fixed order after "font", converting alpha and the scales back to script
// units; for example, alpha 0.5 writes 127.5. A layer mode outside the four named ones and an
// align outside the table write no pair. The style pair is always written, and it is empty when no
// written bit is set.
std::string CFontProperty::ToText() const {
  std::string out = "font";
  AppendFloat(out, "left", left);
  AppendFloat(out, "top", top);
  AppendFloat(out, "width", width);
  AppendFloat(out, "height", height);
  AppendFloat(out, "entirealpha", entireAlpha * 255.0f);
  AppendFloat(out, "entireanchorx", entireAnchorX);
  AppendFloat(out, "entireanchory", entireAnchorY);
  AppendFloat(out, "entirerotate", entireRotate);
  AppendFloat(out, "alpha", alpha * 255.0f);
  AppendFloat(out, "rotate", rotate);
  AppendInt(out, "size", size);
  AppendInt(out, "rubysize", rubySize);
  AppendFloat(out, "spacetop", spaceTop);
  AppendFloat(out, "spacemiddle", spaceMiddle);
  AppendFloat(out, "spacebottom", spaceBottom);
  AppendFloat(out, "kerning", kerning);
  AppendFloat(out, "rubykerning", rubyKerning);
  AppendFloat(out, "entirexscale", entireXScale * 100.0f);
  AppendFloat(out, "entireyscale", entireYScale * 100.0f);
  AppendFloat(out, "xscale", xScale * 100.0f);
  AppendFloat(out, "yscale", yScale * 100.0f);
  AppendHex(out, "color", color);
  AppendHex(out, "shadowcolor", shadowColor);
  AppendHex(out, "outlinecolor", outlineColor);
  AppendPair(out, "face", face);
  AppendPair(out, "rubyface", rubyFace);
  AppendBool(out, "anchorcenter", anchorCenter);
  AppendBool(out, "visible", visible);
  AppendBool(out, "vertical", vertical);
  AppendBool(out, "hung", hung);
  switch (layerMode) {
    case kLayerModeNormal: out += ",layermode,normal"; break;
    case kLayerModeAdd: out += ",layermode,add"; break;
    case kLayerModeMultiply: out += ",layermode,multiply"; break;
    case kLayerModeScreen: out += ",layermode,screen"; break;
    default: break;
  }
  if (align >= 0 && align < kAlignCount) AppendPair(out, "align", kAlignWords[align]);
  // The words are one escaped list value, as the list form writes commas.
  out += ",style,";
  bool first = true;
  // Example: bold and italic write ",style,bold\,italic"; a style holding only bits outside the
  // seven written words leaves the value empty.
  for (std::size_t i = 0; i < kWrittenStyleWords; ++i) {
    if (!(style & kStyleWords[i].bits)) continue;
    if (!first) out += "\\,";
    out += kStyleWords[i].word;
    first = false;
  }
  return out;
}

// Each field goes out with its own id, the format marker first; Deserialize reads the same ids and
// uses the marker to tell older records from current ones.
void CFontProperty::Serialize(CSerializer& s) const {
  s.WriteInt(kFormat, kIdFormat);
  s.WriteFloat(left, kIdLeft);
  s.WriteFloat(top, kIdTop);
  s.WriteFloat(width, kIdWidth);
  s.WriteFloat(height, kIdHeight);
  s.WriteFloat(entireAlpha, kIdEntireAlpha);
  s.WriteFloat(entireAnchorX, kIdEntireAnchorX);
  s.WriteFloat(entireAnchorY, kIdEntireAnchorY);
  s.WriteBool(anchorCenter, kIdAnchorCenter);
  s.WriteFloat(entireXScale, kIdEntireXScale);
  s.WriteFloat(entireYScale, kIdEntireYScale);
  s.WriteFloat(entireRotate, kIdEntireRotate);
  s.WriteInt(layerMode, kIdLayerMode);
  s.WriteBool(visible, kIdVisible);
  s.WriteFloat(alpha, kIdAlpha);
  s.WriteFloat(xScale, kIdXScale);
  s.WriteFloat(yScale, kIdYScale);
  s.WriteFloat(rotate, kIdRotate);
  s.WriteString(face, kIdFace);
  s.WriteString(rubyFace, kIdRubyFace);
  s.WriteByte(size, kIdSize);
  s.WriteByte(rubySize, kIdRubySize);
  s.WriteFloat(spaceTop, kIdSpaceTop);
  s.WriteFloat(spaceMiddle, kIdSpaceMiddle);
  s.WriteFloat(spaceBottom, kIdSpaceBottom);
  s.WriteFloat(kerning, kIdKerning);
  s.WriteFloat(rubyKerning, kIdRubyKerning);
  s.WriteUInt(color, kIdColor);
  s.WriteUInt(shadowColor, kIdShadowColor);
  s.WriteUInt(outlineColor, kIdOutlineColor);
  s.WriteInt(align, kIdAlign);
  s.WriteUInt(style, kIdStyle);
  s.WriteBool(vertical, kIdVertical);
  s.WriteBool(hung, kIdHung);
}

void CFontProperty::Deserialize(CSerializer& s) {
  // format starts at 0, so unless ReadInt stores a value, the record is read as an older one.
  std::int32_t format = 0;
  s.ReadInt(format, kIdFormat);
  // In an older record only the float fields read through ReadNumber are converted; ints, bools,
  // strings, bytes and colors are read the same way in both forms.
  const bool old = format == 0;
  ReadNumber(s, old, left, kIdLeft, OldPlain);
  ReadNumber(s, old, top, kIdTop, OldPlain);
  ReadNumber(s, old, width, kIdWidth, OldPlain);
  ReadNumber(s, old, height, kIdHeight, OldPlain);
  ReadNumber(s, old, entireAlpha, kIdEntireAlpha, OldAlpha);
  ReadNumber(s, old, entireAnchorX, kIdEntireAnchorX, OldPlain);
  ReadNumber(s, old, entireAnchorY, kIdEntireAnchorY, OldPlain);
  s.ReadBool(anchorCenter, kIdAnchorCenter);
  // Older scales were fixed point and older alphas ran from 0 to 255; the other floats were plain
  // whole numbers.
  ReadNumber(s, old, entireXScale, kIdEntireXScale, OldScale);
  ReadNumber(s, old, entireYScale, kIdEntireYScale, OldScale);
  ReadNumber(s, old, entireRotate, kIdEntireRotate, OldPlain);
  s.ReadInt(layerMode, kIdLayerMode);
  s.ReadBool(visible, kIdVisible);
  ReadNumber(s, old, alpha, kIdAlpha, OldAlpha);
  ReadNumber(s, old, xScale, kIdXScale, OldScale);
  ReadNumber(s, old, yScale, kIdYScale, OldScale);
  ReadNumber(s, old, rotate, kIdRotate, OldPlain);
  s.ReadString(face, kIdFace);
  s.ReadString(rubyFace, kIdRubyFace);
  s.ReadByte(size, kIdSize);
  s.ReadByte(rubySize, kIdRubySize);
  ReadNumber(s, old, spaceTop, kIdSpaceTop, OldPlain);
  ReadNumber(s, old, spaceMiddle, kIdSpaceMiddle, OldPlain);
  ReadNumber(s, old, spaceBottom, kIdSpaceBottom, OldPlain);
  ReadNumber(s, old, kerning, kIdKerning, OldPlain);
  ReadNumber(s, old, rubyKerning, kIdRubyKerning, OldPlain);
  s.ReadUInt(color, kIdColor);
  s.ReadUInt(shadowColor, kIdShadowColor);
  s.ReadUInt(outlineColor, kIdOutlineColor);
  s.ReadInt(align, kIdAlign);
  s.ReadUInt(style, kIdStyle);
  s.ReadBool(vertical, kIdVertical);
  s.ReadBool(hung, kIdHung);
}

}  // namespace velmora

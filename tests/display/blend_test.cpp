// Blend routines: exact bytes worked out by hand from the rules (one table
// per target format), and every vector variant against the scalar one on
// random rows.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "display/blend.h"
#include "display/surface.h"

namespace velmora {
namespace {

using Pixel = std::array<int, 4>;  // blue, green, red, alpha

std::vector<const BlendRoutines*> Variants() {
  std::vector<const BlendRoutines*> v;
  for (BlendVariant b : {BlendVariant::kScalar, BlendVariant::kSse2, BlendVariant::kAvx2}) {
    if (const BlendRoutines* r = GetBlendRoutines(b)) v.push_back(r);
  }
  return v;
}

std::string Show(const Pixel& p) {
  std::string text = "(";
  for (int k = 0; k < 4; ++k) {
    text += std::to_string(p[k]);
    text += k < 3 ? ", " : ")";
  }
  return text;
}

// One case: a row of 11 copies of (src over dst) with two "special" source
// pixels at 2 and 9 (covering both the vector body and the scalar tail).
struct Case {
  const char* what;
  int mode;
  int sourceFormat;
  int opacity;
  Pixel src, dst, expected;
  std::optional<Pixel> special = std::nullopt;  // a source pixel whose result is given below
  std::optional<Pixel> dstSpecial = std::nullopt;  // the target under it (default: dst)
  std::optional<Pixel> expectedSpecial = std::nullopt;
};

void RunCases(int targetFormat, const std::vector<Case>& cases) {
  constexpr std::uint32_t kKey = 0x123456;
  for (const BlendRoutines* routines : Variants()) {
    for (const Case& c : cases) {
      const bool hasSpecial = c.special.has_value();
      std::vector<std::uint8_t> src(11 * 4), dst(11 * 4);
      for (int i = 0; i < 11; ++i) {
        const bool special = hasSpecial && (i == 2 || i == 9);
        const Pixel& s = special ? *c.special : c.src;
        const Pixel& d = special && c.dstSpecial ? *c.dstSpecial : c.dst;
        for (int k = 0; k < 4; ++k) {
          src[i * 4 + k] = static_cast<std::uint8_t>(s[k]);
          dst[i * 4 + k] = static_cast<std::uint8_t>(d[k]);
        }
      }
      BlendRowFn fn = SelectBlendRow(*routines, targetFormat, c.mode, c.sourceFormat, c.opacity);
      ASSERT_NE(fn, nullptr);
      fn(dst.data(), src.data(), 11, BlendParams{c.opacity, kKey});
      for (int i = 0; i < 11; ++i) {
        const bool special = hasSpecial && (i == 2 || i == 9);
        const Pixel& want = special ? *c.expectedSpecial : c.expected;
        Pixel got{dst[i * 4], dst[i * 4 + 1], dst[i * 4 + 2], dst[i * 4 + 3]};
        EXPECT_EQ(got, want) << routines->name << " " << c.what << " pixel " << i << ": got "
                             << Show(got) << ", want " << Show(want);
      }
    }
  }
}

// Source (200, 10, 255), target (100, 251, 40), source alpha 64, opacity
// 128. Green has a negative product that is not a multiple of 256, so
// rounding toward zero instead of down shows. The target's fourth byte (9)
// stays, except when normal opaque rows are copied.
TEST(BlendOpaqueTarget, EveryModeAndSourceKindByHand) {
  const Pixel s{200, 10, 255, 64}, d{100, 251, 40, 9};
  const Pixel transparent{200, 10, 255, 0};
  const Pixel key{0x56, 0x34, 0x12, 64};  // colour key 0x123456
  std::vector<Case> cases = {
      // Normal: d + (f x (s - d) >> 8) and friends.
      {"normal opaque full", 0, 1, 255, s, d, {200, 10, 255, 64}},
      {"normal opaque f", 0, 1, 128, s, d, {150, 130, 147, 9}},
      {"normal alpha full", 0, 2, 255, s, d, {125, 190, 93, 9}, transparent, {}, d},
      {"normal alpha f", 0, 2, 128, s, d, {112, 220, 66, 9}, transparent, {}, d},
      // Add: min(d + t, 255).
      {"add opaque full", 1, 1, 255, s, d, {255, 255, 255, 9}, Pixel{10, 0, 5, 0}, {}, Pixel{110, 251, 45, 9}},
      {"add opaque f", 1, 1, 128, s, d, {200, 255, 167, 9}},
      {"add alpha full", 1, 2, 255, s, d, {150, 253, 103, 9}, transparent, {}, d},
      {"add alpha f", 1, 2, 128, s, d, {125, 252, 71, 9}, transparent, {}, d},
      // Screen: min(t + d - (t x d >> 8), 255).
      {"screen opaque full", 4, 1, 255, s, d, {222, 252, 255, 9}},
      {"screen opaque f", 4, 1, 128, s, d, {161, 252, 148, 9}},
      {"screen alpha full", 4, 2, 255, s, d, {131, 252, 94, 9}, transparent, {}, d},
      {"screen alpha f", 4, 2, 128, s, d, {116, 252, 67, 9}, transparent, {}, d},
      // Multiply; a transparent source pixel is skipped, not multiplied by 255.
      {"multiply opaque full", 2, 1, 255, s, d, {78, 9, 39, 9}},
      {"multiply opaque f", 2, 1, 128, s, d, {89, 130, 39, 9}},
      {"multiply alpha full", 2, 2, 255, s, d, {94, 190, 39, 9}, transparent, {}, d},
      {"multiply alpha f", 2, 2, 128, s, d, {97, 220, 39, 9}, transparent, {}, d},
      // Colour key: key pixels skipped, the source alpha ignored.
      {"key opaque full", 3, 1, 255, s, d, {200, 10, 255, 9}, key, {}, d},
      {"key opaque f", 3, 1, 128, s, d, {150, 130, 147, 9}, key, {}, d},
      {"key alpha full", 3, 2, 255, transparent, d, {200, 10, 255, 9}, key, {}, d},
      {"key alpha f", 3, 2, 128, transparent, d, {150, 130, 147, 9}, key, {}, d},
      // Modes outside 0-4 blend as normal.
      {"mode 7 as normal", 7, 2, 255, s, d, {125, 190, 93, 9}},
  };
  RunCases(kFormatOpaque, cases);
}

// Layer mode 2 at half opacity over an opaque target: d x (f + (1 - f) x
// 0.5) up to the rounding down, e.g. black halves the target.
TEST(BlendOpaqueTarget, MultiplyAtHalfOpacity) {
  const int f = static_cast<int>(0.5f * 255 + 0.5f);  // 128
  std::vector<Case> cases = {
      {"black", 2, 1, f, {0, 0, 0, 255}, {200, 100, 1, 0}, {100, 50, 0, 0}},
      {"white", 2, 1, f, {255, 255, 255, 255}, {200, 100, 1, 0}, {199, 99, 0, 0}},
      {"mid", 2, 1, f, {128, 128, 128, 255}, {200, 100, 255, 0}, {150, 75, 191, 0}},
  };
  RunCases(kFormatOpaque, cases);
}

// Target with alpha: target (100, 251, 40) at alpha 128, source (200, 10,
// 255), source alpha 64, opacity 128. Out alpha (da x (255 - e) >> 8) + e,
// colours divided by out / 255 in floating point and truncated.
TEST(BlendAlphaTarget, EveryFormulaByHand) {
  const Pixel s{200, 10, 255, 64}, d{100, 251, 40, 128};
  const Pixel transparent{200, 10, 255, 0};
  const Pixel key{0x56, 0x34, 0x12, 64};
  const Pixel clearTarget{5, 6, 7, 0};
  const Pixel zero{0, 0, 0, 0};
  std::vector<Case> cases = {
      {"normal opaque full copies", 0, 1, 255, s, d, {200, 10, 255, 255}},
      {"normal opaque f", 0, 1, 128, s, d, {165, 89, 181, 191}},
      // The floating-point routine; both alphas 0 give (0, 0, 0, 0), a
      // transparent source over a visible target leaves it.
      {"normal alpha full", 0, 2, 255, s, d, {139, 153, 125, 159}, transparent, clearTarget, zero},
      {"normal alpha full, a = 0", 0, 2, 255, transparent, d, d},
      {"normal alpha f", 0, 2, 128, s, d, {121, 194, 85, 143}, Pixel{200, 10, 255, 1}, clearTarget,
       zero},
      {"add opaque full", 1, 1, 255, s, d, {226, 131, 253, 255}},
      {"add opaque f", 1, 1, 128, s, d, {181, 169, 180, 191}},
      {"screen opaque f", 4, 1, 128, s, d, {170, 169, 180, 191}},
      {"multiply opaque full", 2, 1, 255, s, d, {138, 8, 145, 255}},
      {"multiply alpha full", 2, 2, 255, s, d, {112, 149, 78, 159}, transparent, clearTarget, zero},
      {"key opaque full", 3, 1, 255, s, d, {200, 10, 255, 255}, key, {}, d},
      {"opacity 0 over a clear target", 0, 1, 0, s, clearTarget, zero},
  };
  RunCases(kFormatAlpha, cases);
}

TEST(BlendSelect, UnknownTargetFormatHasNoRoutine) {
  const BlendRoutines& r = GetBestBlendRoutines();
  EXPECT_EQ(SelectBlendRow(r, kFormatGray8, 0, 2, 255), nullptr);
  EXPECT_EQ(SelectBlendRow(r, 3, 0, 2, 255), nullptr);
  EXPECT_EQ(SelectBlendRow(r, kFormatOpaque, 0, 2, 255), r.rows[0][0][1][0]);
  EXPECT_EQ(SelectBlendRow(r, kFormatAlpha, 4, 1, 254), r.rows[1][4][0][1]);
}

// ---------------------------------------------------------------- agreement

class BlendVariants : public ::testing::TestWithParam<BlendVariant> {
 protected:
  void SetUp() override {
    routines_ = GetBlendRoutines(GetParam());
    if (!routines_) GTEST_SKIP() << "this CPU does not run the variant";
  }
  const BlendRoutines* routines_ = nullptr;
};

// Random rows with the values that take special paths mixed in: alpha 0 and
// 255, colour-key pixels, runs of transparent or opaque pixels, saturating
// colours.
std::vector<std::uint8_t> RandomRow(std::mt19937& rng, int count, std::uint32_t key) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(count) * 4);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 9);
  int transparentRun = 0, opaqueRun = 0;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* p = &row[static_cast<std::size_t>(i) * 4];
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(byte(rng));
    if (transparentRun > 0 || opaqueRun > 0) {
      p[3] = transparentRun > 0 ? 0 : 255;
      --(transparentRun > 0 ? transparentRun : opaqueRun);
      continue;
    }
    switch (kind(rng)) {
      case 0: p[3] = 0; break;
      case 1: p[3] = 255; break;
      case 2:
        p[0] = static_cast<std::uint8_t>(key), p[1] = static_cast<std::uint8_t>(key >> 8),
        p[2] = static_cast<std::uint8_t>(key >> 16);
        break;
      case 3: transparentRun = 20; break;
      case 4: p[0] = p[1] = p[2] = 255; break;
      case 5: opaqueRun = 20; break;
      default: break;
    }
  }
  return row;
}

TEST_P(BlendVariants, EveryRoutineMatchesScalarOnRandomRows) {
  const BlendRoutines& scalar = *GetBlendRoutines(BlendVariant::kScalar);
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> opacity(0, 255);
  for (int target = 0; target < 2; ++target) {
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
      for (int alpha = 0; alpha < 2; ++alpha) {
        for (int partial = 0; partial < 2; ++partial) {
          for (int round = 0; round < 20; ++round) {
            const int count = 1 + round * 13;  // vector bodies and every tail length
            const std::uint32_t key = rng() & 0xFFFFFF;
            const BlendParams params{partial ? opacity(rng) : 255, key};
            std::vector<std::uint8_t> src = RandomRow(rng, count, key);
            std::vector<std::uint8_t> dst = RandomRow(rng, count, key);
            std::vector<std::uint8_t> want = dst;
            scalar.rows[target][mode][alpha][partial](want.data(), src.data(), count, params);
            routines_->rows[target][mode][alpha][partial](dst.data(), src.data(), count, params);
            ASSERT_EQ(dst, want) << routines_->name << " target " << target << " mode " << mode
                                 << " alpha " << alpha << " partial " << partial << " opacity "
                                 << params.opacity << " count " << count;
          }
        }
      }
    }
  }
}

TEST_P(BlendVariants, SamplersMatchScalarOnRandomSteps) {
  const BlendRoutines& scalar = *GetBlendRoutines(BlendVariant::kScalar);
  std::mt19937 rng(77);
  constexpr int kW = 37, kH = 23;
  std::vector<std::uint8_t> pixels(kW * kH * 4);
  for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
  std::uniform_int_distribution<std::int64_t> pos(-8 << 16, (kW + 8) << 16);
  std::uniform_int_distribution<std::int64_t> step(-3 << 16, 3 << 16);
  for (int round = 0; round < 500; ++round) {
    for (int bytes : {4, 1}) {
      SampleSource source{pixels.data(), kW * bytes, 0, 0, kW, kH};
      if (round % 3 == 0) source.x0 = 3, source.y0 = 2, source.x1 = 30, source.y1 = 20;  // a clip
      SampleStep s{pos(rng), pos(rng) / 2, step(rng), step(rng)};
      if (round % 4 == 0) s.dv = 0;
      const int count = 1 + round % 97;
      for (int bilinear = 0; bilinear < 2; ++bilinear) {
        SampleRowFn mine = bytes == 4 ? (bilinear ? routines_->bilinear4 : routines_->nearest4)
                                      : (bilinear ? routines_->bilinear1 : routines_->nearest1);
        SampleRowFn ref = bytes == 4 ? (bilinear ? scalar.bilinear4 : scalar.nearest4)
                                     : (bilinear ? scalar.bilinear1 : scalar.nearest1);
        std::vector<std::uint8_t> got(count * bytes, 0xEE), want(count * bytes, 0xEE);
        SampleSpan a = mine(got.data(), count, source, s);
        SampleSpan b = ref(want.data(), count, source, s);
        ASSERT_EQ(got, want) << routines_->name << " round " << round;
        ASSERT_EQ(a.begin, b.begin);
        ASSERT_EQ(a.end, b.end);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, BlendVariants,
                         ::testing::Values(BlendVariant::kScalar, BlendVariant::kSse2,
                                           BlendVariant::kAvx2),
                         [](const auto& info) {
                           switch (info.param) {
                             case BlendVariant::kScalar: return std::string("Scalar");
                             case BlendVariant::kSse2: return std::string("Sse2");
                             default: return std::string("Avx2");
                           }
                         });

// ----------------------------------------------------------------- sampling

// Bilinear weights on a 2x2 source: position (0.5, 0.25) gives fx 128, fy
// 64: w00 = (192 x 127 >> 8) + 1 = 96, w10 = (192 x 128 >> 8) + 1 = 97,
// w01 = (65 x 127 >> 8) + 1 = 33, w11 = (65 x 128 >> 8) + 1 = 33.
TEST(BlendSampling, BilinearWeightsOnATwoByTwoSource) {
  // Gray values 0, 100 / 200, 255 in every byte.
  const std::uint8_t values[4] = {0, 100, 200, 255};
  std::uint8_t pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = values[i / 4];
  SampleSource source{pixels, 8, 0, 0, 2, 2};
  for (const BlendRoutines* r : Variants()) {
    std::uint8_t out[3 * 4];
    // Three pixels: (0.5, 0.25), then (1.5, 0.25) on the right edge (copied),
    // then (2.5, 0.25) outside (zero).
    SampleSpan span = r->bilinear4(out, 3, source, SampleStep{1 << 15, 1 << 14, 1 << 16, 0});
    // (0 x 96 >> 8) + (100 x 97 >> 8) + (200 x 33 >> 8) + (255 x 33 >> 8) = 0 + 37 + 25 + 32.
    EXPECT_EQ(out[0], 94) << r->name;
    EXPECT_EQ(out[3], 94) << r->name;
    EXPECT_EQ(out[4], 100) << r->name;
    EXPECT_EQ(out[8], 0) << r->name;
    EXPECT_EQ(span.begin, 0);
    EXPECT_EQ(span.end, 2);
    std::uint8_t near[3 * 4];
    r->nearest4(near, 3, source, SampleStep{1 << 15, (1 << 16) + 5, 1 << 16, 0});
    EXPECT_EQ(near[0], 200) << r->name;
    EXPECT_EQ(near[4], 255) << r->name;
    EXPECT_EQ(near[8], 0) << r->name;
  }
}

}  // namespace
}  // namespace velmora

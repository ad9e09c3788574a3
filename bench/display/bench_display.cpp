// Display costs: PNG and JPEG decoding against libpng's and libjpeg-turbo's
// own decode of the same 1280x720 file into a buffer, stepping 10,000
// tweens, and updating the world matrices of a 1,000-node tree after a root
// move.
#include <benchmark/benchmark.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/jpeg.h"
#include "display/png.h"
#include "display/renderer_layer.h"
#include "display/tween.h"
#include "display/velmora_layer.h"
#include "host/file.h"
#include "platform/filesystem.h"

namespace velmora {
namespace {

// These sizes are shared by the generated picture, the two files and the buffers of the libpng and
// libjpeg runs.
constexpr int kWidth = 1280, kHeight = 720;

// A photo-like picture: smooth gradients with some noise, so both codecs
// have real work to do.
std::vector<std::uint8_t> Picture() {
  // 3 bytes per pixel, RGB: 1280 × 720 × 3 = 2,764,800 bytes.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // seed >> 28 is 0..15, so the noise is -8..7.
      int noise = static_cast<int>(seed >> 28) - 8;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      // Red rises with x: at x = 640 it is 640 × 255 / 1280 = 127 before the noise; the clamp
      // keeps every channel in 0..255.
      p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
      // Blue wraps every 256 steps of x + y, which gives diagonal stripes.
      p[2] = static_cast<std::uint8_t>(std::clamp((x + y) % 256 + noise, 0, 255));
    }
  }
  return rgb;
}

struct Files {
  std::string folder, png, jpeg;
};

const Files& TestFiles() {
  // An immediately invoked lambda behind a function-local static, so both files are written once,
  // on the first call, and later calls reuse them.
  static Files files = [] {
    Files f;
    // mkdtemp rewrites the pattern, so it must be a writable array and not a string literal.
    char pattern[] = "/tmp/bench_display_XXXXXX";
    f.folder = mkdtemp(pattern);
    std::vector<std::uint8_t> rgb = Picture();
    CSurface surface;
    surface.Create(kWidth, kHeight, kFormatOpaque, 0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* s = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
        std::uint8_t* d = surface.GetRow(y) + x * 4;
        // Reverses the RGB bytes into blue, green, red order with an opaque fourth byte before the
        // surface is saved as PNG.
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      }
    }
    std::string png;
    CPng().Save(surface, png);
    f.png = f.folder + "/picture.png";
    WriteFileAtomic(f.png, png);

    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer and sets size as it compresses; the buffer is released
    // with free once written out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 90, with TRUE limiting the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline advances by one for each row written, so the loop ends after the last of the
    // 720 rows.
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3];
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    f.jpeg = f.folder + "/picture.jpg";
    WriteFileAtomic(f.jpeg, std::string(reinterpret_cast<char*>(buffer), size));
    std::free(buffer);
    return f;
  }();
  return files;
}

// A plain CFile on an absolute OS path.
class COsFile : public CFile {
 public:
  // Wraps OpenOsPath so a benchmark can open the absolute temporary path.
  bool OpenPath(const std::string& path) { return OpenOsPath(path); }
};

void BM_PngEngine(benchmark::State& state) {
  const Files& f = TestFiles();
  CPng png;
  for (auto _ : state) {
    // A fresh file and surface in each iteration, so opening and allocation are timed along with
    // the decode.
    COsFile file;
    file.OpenPath(f.png);
    CSurface surface;
    // A nonzero result from Load is taken as failure.
    if (png.Load(&surface, file)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.GetRow(0));
  }
}
BENCHMARK(BM_PngEngine)->Unit(benchmark::kMillisecond);

// libpng alone: the same transforms, streaming from the file into one buffer.
void BM_PngLibpng(benchmark::State& state) {
  const Files& f = TestFiles();
  for (auto _ : state) {
    std::FILE* fp = std::fopen(f.png.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, fp);
    png_read_info(png, info);
    // BGR order plus a 0xFF filler after each pixel give 4 bytes per pixel, the same order as the
    // surfaces.
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    // Read after png_read_update_info, so the row size already includes the filler byte.
    std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::uint8_t> pixels(rowBytes * kHeight);
    std::vector<png_bytep> rows(kHeight);
    // The row pointers all point into one contiguous buffer, as the engine fills one surface.
    for (int y = 0; y < kHeight; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);

void BM_JpegEngine(benchmark::State& state) {
  const Files& f = TestFiles();
  CJpg jpg;
  for (auto _ : state) {
    COsFile file;
    file.OpenPath(f.jpeg);
    CSurface surface;
    if (jpg.Load(&surface, file)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(surface.GetRow(0));
  }
}
BENCHMARK(BM_JpegEngine)->Unit(benchmark::kMillisecond);

// libjpeg-turbo alone: read the file, decode it as BGRX into one buffer.
void BM_JpegLibjpeg(benchmark::State& state) {
  const Files& f = TestFiles();
  for (auto _ : state) {
    std::string data;
    // The whole file is read into memory in every iteration, so file reading is timed on both
    // sides.
    ReadOsFile(f.jpeg, data);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&cinfo, TRUE);
    // JCS_EXT_BGRX is a libjpeg-turbo colour space that writes 4 bytes per pixel in the surface
    // byte order.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    // Sized for 4 bytes per pixel to match the BGRX output.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * kWidth * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_JpegLibjpeg)->Unit(benchmark::kMillisecond);

// 10,000 running tweens on layer properties, one frame per iteration.
void BM_StepTweens(benchmark::State& state) {
  CTweenRegistry registry;
  std::vector<std::shared_ptr<CDisplayObject>> targets;
  for (int i = 0; i < 10000; ++i) {
    auto target = std::make_shared<CDisplayObject>();
    targets.push_back(target);
    // Each tween's setter moves the left edge of its own target object.
    auto tween = std::make_unique<TTween<float>>([target](float v) { target->SetLeft(v); }, 0,
                                                 1000, 100000000u, 0);
    // The ease indices cycle through 0 to 30 across the 10,000 tweens.
    tween->SetEase(i % 31);
    registry.AddTween(std::move(tween));
  }
  // Time starts at 1000 and moves 16 per iteration, one frame at a time.
  std::uint32_t now = 1000;
  for (auto _ : state) {
    registry.StepTweens(now);
    now += 16;
  }
  // Reports how many tweens are still registered after the last frame.
  state.counters["tweens"] = static_cast<double>(registry.Count());
}
BENCHMARK(BM_StepTweens)->Unit(benchmark::kMicrosecond);

// 1,001 nodes: 10 containers of 99 image layers under the root; each frame
// moves the root and updates the tree.
void BM_TreeUpdateAfterRootMove(benchmark::State& state) {
  auto root = CVelmoraLayer::MakeContainer(nullptr, nullptr);
  // Counts the root, then 10 containers and 990 image layers: 1,001 in all.
  int nodes = 1;
  for (int g = 0; g < 10; ++g) {
    std::string group = std::to_string(g);
    root->SetChild(group, CVelmoraLayer::MakeContainer(nullptr, nullptr));
    ++nodes;
    for (int i = 0; i < 99; ++i) {
      auto layer = std::make_shared<CLayer>();
      layer->SetLeft(static_cast<float>(i));
      layer->SetRotate(static_cast<float>(i % 7));
      // Each child is set on the root under a name such as "3.42", built from the group name and
      // the layer index.
      root->SetChild(group + "." + std::to_string(i), CVelmoraLayer::MakeImage(nullptr, nullptr, layer));
      ++nodes;
    }
  }
  // One flip, update and clear before timing, so the timed loop measures only the work caused by
  // the root's move.
  root->Flip();
  root->Update(CMatrix2D{}, 1.0f);
  root->ClearHandled();
  float x = 0;
  for (auto _ : state) {
    // Alternates between 0 and 1, so every iteration really changes the root's position.
    x = x == 0 ? 1 : 0;
    root->SetLeft(x);
    root->Update(CMatrix2D{}, 1.0f);
    root->ClearHandled();
  }
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_TreeUpdateAfterRootMove)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();

// Encoders for the test images, on libpng and libjpeg directly.
#include "image_fixtures.h"

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <stdexcept>

namespace velmora::test {

namespace {

// This is the libpng write callback. EncodePng sets the io pointer to its output string, so every
// encoded block is appended there.
void Append(png_structp png, png_bytep data, std::size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
// Output goes to a string, so there is nothing to flush.
void NoFlush(png_structp) {}

// Most significant byte first, as the PSD header written by EncodePsd requires.
void Be16(std::string& out, unsigned v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
// Written as two Be16 values, high half first.
void Be32(std::string& out, std::uint32_t v) {
  Be16(out, v >> 16);
  Be16(out, v & 0xFFFF);
}

// PackBits with runs of three or more.
std::string PackRow(const std::uint8_t* row, int width) {
  // Worked example: the row {5, 5, 5, 1, 2} packs as 0xFE 0x05 (257 − 3 = 254, which is −2 as a
  // signed byte, meaning three repeats), then 0x01 0x01 0x02 (a literal of two bytes).
  std::string out;
  int x = 0;
  while (x < width) {
    int run = 1;
    while (x + run < width && run < 128 && row[x + run] == row[x]) ++run;
    // Runs of two are not worth a repeat header, so they fall through to the literal branch.
    if (run >= 3) {
      out += static_cast<char>(257 - run);
      out += static_cast<char>(row[x]);
      x += run;
      continue;
    }
    int start = x, n = 0;
    while (x < width && n < 128) {
      // A literal stops just before a run of three, so the next pass packs that run as a repeat.
      // Both kinds are capped at 128 bytes.
      if (x + 2 < width && row[x] == row[x + 1] && row[x] == row[x + 2]) break;
      ++x;
      ++n;
    }
    out += static_cast<char>(n - 1);
    out.append(reinterpret_cast<const char*>(row + start), n);
  }
  return out;
}

}  // namespace

std::string EncodePng(const PngPicture& picture) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On an error, libpng longjmps back to this point, and the error becomes an exception for the
  // calling test.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png fixture");
  png_set_write_fn(png, &out, Append, NoFlush);
  png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
               picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Palette bytes are taken as r, g, b triples, and a trailing incomplete triple is ignored.
  for (std::size_t i = 0; i + 2 < picture.palette.size(); i += 3) {
    palette.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!picture.paletteAlpha.empty()) {
    png_set_tRNS(png, info, picture.paletteAlpha.data(), static_cast<int>(picture.paletteAlpha.size()),
                 nullptr);
  }
  // A value of −1 means no gray transparency; otherwise the value becomes the tRNS gray sample.
  if (picture.transparentGray >= 0) {
    png_color_16 color{};
    color.gray = static_cast<png_uint_16>(picture.transparentGray);
    png_set_tRNS(png, info, nullptr, 0, &color);
  }
  if (picture.transparentRgb >= 0) {
    png_color_16 color{};
    // The 0xRRGGBB value is split into the three channel samples of the RGB tRNS entry.
    color.red = static_cast<png_uint_16>((picture.transparentRgb >> 16) & 0xFF);
    color.green = static_cast<png_uint_16>((picture.transparentRgb >> 8) & 0xFF);
    color.blue = static_cast<png_uint_16>(picture.transparentRgb & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &color);
  }
  std::vector<png_text> texts;
  for (const auto& [k, v] : picture.texts) {
    png_text t{};
    // Each text is written as a compressed zTXt chunk.
    t.compression = PNG_TEXT_COMPRESSION_zTXt;
    t.key = const_cast<char*>(k.c_str());
    t.text = const_cast<char*>(v.c_str());
    t.text_length = v.size();
    texts.push_back(t);
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
  png_write_info(png, info);
  // libpng derives rowBytes from the width, bit depth and colour type, so picture.rows must hold
  // height·rowBytes packed bytes.
  std::size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows;
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(const_cast<png_bytep>(picture.rows.data() + y * rowBytes));
  }
  // png_write_image runs the Adam7 passes itself when the header asks for interlacing, so the same
  // row pointers serve both cases.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeJpeg(int width, int height, int components,
                       const std::vector<std::uint8_t>& pixels, int quality, JpegMode mode) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // libjpeg's standard error manager ends the process on a fatal error, so there is no recovery
  // point here, unlike EncodePng.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets size when compression finishes. The bytes are
  // copied into a string, then the buffer is freed.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // This must follow jpeg_set_defaults, which sets the sampling factors. Setting 1x1 for every
  // component disables chroma subsampling.
  if (components == 3) {  // no chroma subsampling: colours survive exactly enough
    for (int i = 0; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  }
  // Zero initialisation leaves Ss, Se, Ah and Al at 0 for the DC scans. Six entries allow two
  // scans for each of up to three components.
  jpeg_scan_info scans[6] = {};
  if (mode == JpegMode::kProgressive) jpeg_simple_progression(&cinfo);
  if (mode == JpegMode::kComponentScans) {
    for (int c = 0; c < components; ++c) {
      // For three components, scans 0–2 are the DC scans of each component and scans 3–5 carry
      // coefficients 1..63 of each.
      scans[c].comps_in_scan = scans[components + c].comps_in_scan = 1;
      scans[c].component_index[0] = scans[components + c].component_index[0] = c;
      scans[components + c].Ss = 1;
      scans[components + c].Se = 63;
    }
    cinfo.scan_info = scans;
    cinfo.num_scans = 2 * components;
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed without padding, so scanline n starts at n·width·components.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() +
                                        static_cast<std::size_t>(cinfo.next_scanline) * width *
                                            components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

std::string EncodePsd(int channels, int width, int height, bool runLength,
                      const std::vector<std::uint8_t>& planes, int depth, int mode) {
  // Header fields: signature, version 1, six reserved zero bytes, then channels, height, width,
  // depth and colour mode.
  std::string out = "8BPS";
  Be16(out, 1);
  out.append(6, '\0');
  Be16(out, channels);
  Be32(out, height);
  Be32(out, width);
  Be16(out, depth);
  Be16(out, mode);
  Be32(out, 0);  // colour mode data
  // Four filler bytes in the resources section, which a reader can pass only by honouring the
  // length.
  Be32(out, 4);  // image resources, skipped
  out += "junk";
  Be32(out, 0);  // layers
  // Compression code 1 selects run-length data; 0 selects raw planes copied as they are.
  Be16(out, runLength ? 1 : 0);
  if (!runLength) {
    out.append(reinterpret_cast<const char*>(planes.data()), planes.size());
    return out;
  }
  std::vector<std::string> rows;
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < height; ++y) {
      // Row y of channel c starts at (c·height + y)·width in the channel-major planes.
      rows.push_back(PackRow(planes.data() + (static_cast<std::size_t>(c) * height + y) * width,
                             width));
    }
  }
  // A table of 16-bit packed byte counts covers every row of every channel and comes before any
  // row data.
  for (const auto& r : rows) Be16(out, static_cast<unsigned>(r.size()));
  for (const auto& r : rows) out += r;
  return out;
}

}  // namespace velmora::test

// CJpg on libjpeg-turbo. libjpeg's default error handler ends the process:
// errors longjmp back here instead, from functions that hold no objects with
// destructors. A premature end of data is a failure, not a gray picture, and
// no pixel memory is taken before the header has passed every check.
#include "display/jpeg.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "host/file.h"

namespace velmora {

namespace {

constexpr std::int64_t kMaxJpegFileBytes = 256ll << 20;
// Widest and tallest picture accepted, checked on the header before any
// pixel memory is taken.
constexpr unsigned kMaxJpegSide = 16384;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool truncated;
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Data are missing: the source ended (and made up an end marker), a marker
// came while a scan still needed bits, or a progressive scan builds on one
// that never came. libjpeg fills in zeros and goes on; the picture would
// have gray parts, so it counts as damaged.
void EmitMessage(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 &&
      (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_BOGUS_PROGRESSION)) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
  }
}

void OutputNothing(j_common_ptr) {}

struct DecodeJob {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  bool created;
  bool locked;
};

void InitJob(DecodeJob& job) {
  std::memset(&job, 0, sizeof job);
  job.cinfo.err = jpeg_std_error(&job.error.pub);
  job.error.pub.error_exit = ErrorExit;
  job.error.pub.emit_message = EmitMessage;
  job.error.pub.output_message = OutputNothing;
}

// Checks that need only the header, made before any pixel memory is taken.
// `count` is the size of the compressed data.
bool HeaderAcceptable(const jpeg_decompress_struct& cinfo, std::size_t count,
                      std::uint64_t bytesPerPixel) {
  const std::uint64_t width = cinfo.image_width, height = cinfo.image_height;
  if (width == 0 || height == 0 || width > kMaxJpegSide || height > kMaxJpegSide) return false;
  if (width * height * bytesPerPixel > kMaxSurfaceBytes) return false;
  if (!cinfo.arith_code) {
    // Huffman coding spends at least one bit on every block of every
    // component, so data shorter than that cannot hold the picture.
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      blocks +=
          std::uint64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
    }
    if (std::uint64_t{count} * 8 < blocks) return false;
  }
  return true;
}

// After jpeg_start_decompress: a multi-scan file has been read whole by then.
// True when data are missing: the input ran out, or a component never got
// the scan of its DC values (it would come out flat gray).
bool DataMissing(const DecodeJob& job) {
  if (job.error.truncated) return true;
  const jpeg_decompress_struct& cinfo = job.cinfo;
  if (cinfo.progressive_mode && cinfo.coef_bits) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      if (cinfo.coef_bits[c][0] < 0) return true;
    }
  }
  return false;
}

// Picks the surface format for the main image and sets the output colour
// space; -1 when the image cannot be shown.
int MainFormat(jpeg_decompress_struct& cinfo, bool withAlpha) {
  if (cinfo.num_components == 3 &&
      (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB)) {
    cinfo.out_color_space = withAlpha ? JCS_EXT_BGRA : JCS_EXT_BGRX;
    return withAlpha ? kFormatAlpha : kFormatOpaque;
  }
  if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1 && !withAlpha) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    return kFormatGray8;
  }
  return -1;
}

// Reads and checks the main image's header ahead of its alpha plane, so no
// plane is decoded for an image that would be refused. True on failure.
bool CheckMainHeader(DecodeJob* job, const std::uint8_t* bytes, std::size_t count, unsigned* width,
                     unsigned* height) {
  if (setjmp(job->error.jump)) return true;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&job->cinfo, TRUE);
  int format = MainFormat(job->cinfo, true);
  if (format < 0 || !HeaderAcceptable(job->cinfo, count, BytesPerPixel(format))) return true;
  *width = job->cinfo.image_width;
  *height = job->cinfo.image_height;
  return false;
}

// Decodes an alpha plane of the given size into `buffer` (grown when too
// small), one byte per pixel: a colour JPEG gives its luminance. True on
// failure.
bool DecodeAlpha(DecodeJob* job, const std::uint8_t* bytes, std::size_t count,
                 std::vector<std::uint8_t>* buffer, unsigned width, unsigned height) {
  if (setjmp(job->error.jump)) return true;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&job->cinfo, TRUE);
  jpeg_decompress_struct& cinfo = job->cinfo;
  // The size must be the image's before the buffer grows for it.
  if (cinfo.image_width != width || cinfo.image_height != height) return true;
  if (!HeaderAcceptable(cinfo, count, 1)) return true;
  cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != width || cinfo.output_height != height ||
      cinfo.output_components != 1) {
    return true;
  }
  if (DataMissing(*job)) return true;
  std::size_t needed = static_cast<std::size_t>(width) * height;
  if (buffer->size() < needed) buffer->resize(needed);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = buffer->data() + static_cast<std::size_t>(cinfo.output_scanline) * width;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return true;
  }
  jpeg_finish_decompress(&cinfo);
  return job->error.truncated;
}

// Decodes the main image into the surface. True on failure.
bool DecodeMain(DecodeJob* job, const std::uint8_t* bytes, std::size_t count, ISurface* surface,
                const std::uint8_t* alpha, unsigned alphaWidth, unsigned alphaHeight) {
  if (setjmp(job->error.jump)) return true;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&job->cinfo, TRUE);
  jpeg_decompress_struct& cinfo = job->cinfo;
  int format = MainFormat(cinfo, alpha != nullptr);
  if (format < 0) return true;
  if (alpha && (alphaWidth != cinfo.image_width || alphaHeight != cinfo.image_height)) return true;
  if (!HeaderAcceptable(cinfo, count, BytesPerPixel(format))) return true;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != BytesPerPixel(format)) {
    return true;
  }
  if (DataMissing(*job)) return true;
  int width = static_cast<int>(cinfo.image_width);
  int height = static_cast<int>(cinfo.image_height);
  if (surface->Create(width, height, format, 0)) return true;
  if (surface->Lock()) return true;
  job->locked = true;
  JSAMPROW rows[4];
  while (cinfo.output_scanline < cinfo.output_height) {
    int first = static_cast<int>(cinfo.output_scanline);
    int n = height - first < 4 ? height - first : 4;
    for (int i = 0; i < n; ++i) {
      rows[i] = surface->GetRow(first + i);
      if (!rows[i]) return true;
    }
    if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0) return true;
  }
  if (job->error.truncated) return true;
  if (alpha) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = surface->GetRow(y);
      const std::uint8_t* a = alpha + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) row[x * 4 + 3] = a[x];
    }
  }
  jpeg_finish_decompress(&cinfo);
  return job->error.truncated;
}

}  // namespace

bool CJpg::Load(ISurface* surface, CFile& file) {
  if (!surface || file.SeekTo(0, SEEK_SET) != 0) return true;
  std::int64_t size = file.GetSize();
  if (size < 2 || size > kMaxJpegFileBytes) return true;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (file.ReadBytes(data.data(), data.size()) != data.size()) return true;
  return LoadFromMemory(surface, data.data(), data.size());
}

bool CJpg::LoadFromMemory(ISurface* surface, const std::uint8_t* bytes, std::size_t count,
                          const std::uint8_t* alphaBytes, std::size_t alphaCount) {
  if (!surface || !bytes || count < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return true;
  unsigned alphaWidth = 0, alphaHeight = 0;
  const std::uint8_t* alpha = nullptr;
  if (alphaBytes) {
    DecodeJob header;
    InitJob(header);
    bool failed = CheckMainHeader(&header, bytes, count, &alphaWidth, &alphaHeight);
    if (header.created) jpeg_destroy_decompress(&header.cinfo);
    if (failed) return true;
    DecodeJob job;
    InitJob(job);
    failed = DecodeAlpha(&job, alphaBytes, alphaCount, &alphaBuffer_, alphaWidth, alphaHeight);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    if (failed) return true;
    alpha = alphaBuffer_.data();
  }
  DecodeJob job;
  InitJob(job);
  bool failed = DecodeMain(&job, bytes, count, surface, alpha, alphaWidth, alphaHeight);
  if (job.locked) surface->Unlock();
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  return failed;
}

}  // namespace velmora

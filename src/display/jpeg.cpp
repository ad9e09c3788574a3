// CJpg on libjpeg-turbo. libjpeg's default error handler ends the process:
// errors longjmp back here instead, from functions that hold no objects with
// destructors. A premature end of data is a failure, not a gray picture.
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

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool truncated;
};

void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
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

bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel) {
  return width > 0 && height > 0 && width * height * bytesPerPixel <= kMaxSurfaceBytes;
}

// Reads only the header: the image size. True on failure.
bool ReadSize(DecodeJob* job, const std::uint8_t* bytes, std::size_t count, unsigned* width,
              unsigned* height) {
  if (setjmp(job->error.jump)) return true;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&job->cinfo, TRUE);
  *width = job->cinfo.image_width;
  *height = job->cinfo.image_height;
  return false;
}

// Decodes a grayscale JPEG of the given size into `buffer` (grown when too
// small). True on failure.
bool DecodeAlpha(DecodeJob* job, const std::uint8_t* bytes, std::size_t count,
                 std::vector<std::uint8_t>* buffer, unsigned* width, unsigned* height) {
  if (setjmp(job->error.jump)) return true;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, bytes, static_cast<unsigned long>(count));
  jpeg_read_header(&job->cinfo, TRUE);
  if (job->cinfo.jpeg_color_space != JCS_GRAYSCALE || job->cinfo.num_components != 1) return true;
  // The size must be the image's before the buffer grows for it.
  if (job->cinfo.image_width != *width || job->cinfo.image_height != *height) return true;
  if (!SizeAllowed(job->cinfo.image_width, job->cinfo.image_height, 1)) return true;
  job->cinfo.out_color_space = JCS_GRAYSCALE;
  std::size_t needed = static_cast<std::size_t>(*width) * *height;
  if (buffer->size() < needed) buffer->resize(needed);
  jpeg_start_decompress(&job->cinfo);
  if (job->cinfo.output_width != *width || job->cinfo.output_components != 1) return true;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    JSAMPROW row = buffer->data() + static_cast<std::size_t>(job->cinfo.output_scanline) * *width;
    if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) return true;
  }
  jpeg_finish_decompress(&job->cinfo);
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
  int format;
  if (cinfo.num_components == 3 &&
      (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB)) {
    format = alpha ? kFormatAlpha : kFormatOpaque;
    cinfo.out_color_space = alpha ? JCS_EXT_BGRA : JCS_EXT_BGRX;
  } else if (cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1 && !alpha) {
    format = kFormatGray8;
    cinfo.out_color_space = JCS_GRAYSCALE;
  } else {
    return true;
  }
  if (alpha && (alphaWidth != cinfo.image_width || alphaHeight != cinfo.image_height)) return true;
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height, BytesPerPixel(format))) return true;
  int width = static_cast<int>(cinfo.image_width);
  int height = static_cast<int>(cinfo.image_height);
  if (surface->Create(width, height, format, 0)) return true;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
      cinfo.output_components != BytesPerPixel(format)) {
    return true;
  }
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
    bool failed = ReadSize(&header, bytes, count, &alphaWidth, &alphaHeight);
    if (header.created) jpeg_destroy_decompress(&header.cinfo);
    if (failed) return true;
    DecodeJob job;
    InitJob(job);
    failed = DecodeAlpha(&job, alphaBytes, alphaCount, &alphaBuffer_, &alphaWidth, &alphaHeight);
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

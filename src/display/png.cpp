// CPng on libpng. libpng reports errors by longjmp: the functions that call
// setjmp hold no objects with destructors, and every error handler returns
// control here instead of aborting.
#include "display/png.h"

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file.h"

namespace velmora {

namespace {

// 16u << 20 is 16 MiB, the largest single chunk libpng may allocate.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 512;

// A read cursor over the whole file held in memory, used when readWholeFileFirst_ is set.
struct MemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

// Carries the decode inputs into DecodePng. `locked` records a successful surface lock so the
// caller can unlock even after a longjmp.
struct ReadJob {
  CFile* file = nullptr;
  MemorySource* memory = nullptr;
  ISurface* surface = nullptr;
  CPng::TextMap* texts = nullptr;
  bool locked = false;
};

// Every libpng error jumps back to the setjmp in DecodePng or EncodePng. Warnings are dropped.
void ErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarningHandler(png_structp, png_const_charp) {}

void ReadFromFile(png_structp png, png_bytep data, std::size_t length) {
  auto* file = static_cast<CFile*>(png_get_io_ptr(png));
  // A short read is an error: png_error longjmps, so decoding stops at truncated data.
  if (file->ReadBytes(data, length) != length) png_error(png, "truncated");
}

void ReadFromMemory(png_structp png, png_bytep data, std::size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Written as a subtraction so that position + length cannot overflow. Position never passes
  // size, because it only advances by lengths that were checked.
  if (source->size - source->position < length) png_error(png, "truncated");
  std::memcpy(data, source->data + source->position, length);
  source->position += length;
}

// Replaces the map with every text chunk read so far. iTXt entries (compression above zTXt) keep
// their length in itxt_length, and a null text becomes empty.
void CollectTexts(png_structp png, png_infop info, CPng::TextMap* texts) {
  if (!texts) return;
  texts->clear();
  png_textp entries = nullptr;
  int count = 0;
  png_get_text(png, info, &entries, &count);
  for (int i = 0; i < count; ++i) {
    const png_text& t = entries[i];
    if (!t.key) continue;
    std::size_t length = t.compression > PNG_TEXT_COMPRESSION_zTXt ? t.itxt_length : t.text_length;
    (*texts)[t.key] = t.text ? std::string(t.text, length) : std::string();
  }
}

// True on failure. Sets up transforms for the engine's byte order.
bool DecodePng(png_structp png, png_infop info, ReadJob* job) {
  // Nonzero means ErrorHandler longjmped here, which is reported as failure.
  if (setjmp(png_jmpbuf(png))) return true;
  if (job->memory) {
    png_set_read_fn(png, job->memory, ReadFromMemory);
  } else {
    png_set_read_fn(png, job->file, ReadFromFile);
  }
  png_read_info(png, info);
  CollectTexts(png, info, job->texts);
  // A null surface asks only for the texts before the image data, so decoding stops after the
  // header chunks.
  if (!job->surface) return false;

  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  int format;
  // Gray stays at one byte per pixel. RGB, and palette without tRNS, get a 0xFF fourth byte and
  // the opaque format. Palette with tRNS, gray with alpha and RGBA become 4-byte alpha.
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      format = kFormatGray8;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (depth != 8 && depth != 16) return true;
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      format = kFormatOpaque;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        format = kFormatAlpha;
      } else {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        format = kFormatOpaque;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      format = kFormatAlpha;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (depth != 8 && depth != 16) return true;
      format = kFormatAlpha;
      break;
    default:
      return true;
  }
  // Cuts 16-bit samples to 8 bits. The surface stores colour as B, G, R, so png_set_bgr swaps red
  // and blue, which gray does not need.
  if (depth == 16) png_set_strip_16(png);
  if (format != kFormatGray8) png_set_bgr(png);
  // The number of passes, which is more than one for interlaced images. Every pass reads each row
  // again into the same surface row.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Create takes ints, so larger sizes are refused before the cast.
  if (width > INT_MAX || height > INT_MAX) return true;
  // The transforms must yield exactly width × BytesPerPixel bytes per row; a 100-pixel RGB row,
  // for example, must be 400 bytes. Any other size is refused before rows are written into the
  // surface.
  if (png_get_rowbytes(png, info) !=
      static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(format))) {
    return true;
  }
  ISurface* surface = job->surface;
  if (surface->Create(static_cast<int>(width), static_cast<int>(height), format, 0)) return true;
  if (surface->Lock()) return true;
  // Set right after the lock, so a longjmp from png_read_row still leaves the caller able to
  // unlock.
  job->locked = true;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < static_cast<int>(height); ++y) {
      png_bytep row = surface->GetRow(y);
      if (!row) return true;
      png_read_row(png, row, nullptr);
    }
  }
  // Reads the chunks after the image data. The texts are collected again so text stored there is
  // included.
  png_read_end(png, info);
  CollectTexts(png, info, job->texts);
  return false;
}

struct WriteJob {
  ISurface* surface = nullptr;
  std::string* out = nullptr;
  png_textp texts = nullptr;
  int textCount = 0;
};

// Appends each block of encoded bytes to the output string. Flushing has nothing to do for a
// string.
void WriteToString(png_structp png, png_bytep data, std::size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data),
                                                        length);
}
void FlushNothing(png_structp) {}

bool EncodePng(png_structp png, png_infop info, WriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return true;
  ISurface* surface = job->surface;
  int format = surface->GetFormat();
  // Gray is written as 8-bit gray, alpha as RGBA, and everything else as RGB.
  int type = format == kFormatGray8   ? PNG_COLOR_TYPE_GRAY
             : format == kFormatAlpha ? PNG_COLOR_TYPE_RGB_ALPHA
                                      : PNG_COLOR_TYPE_RGB;
  png_set_write_fn(png, job->out, WriteToString, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface->GetWidth()),
               static_cast<png_uint_32>(surface->GetHeight()), 8, type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Rows are written without filtering.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (job->textCount > 0) png_set_text(png, info, job->texts, job->textCount);
  png_write_info(png, info);
  if (format != kFormatGray8) png_set_bgr(png);
  // For the opaque format, the filler setting drops each pixel's fourth byte on write, giving
  // 3-byte RGB.
  if (format == kFormatOpaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < surface->GetHeight(); ++y) {
    png_bytep row = surface->GetRow(y);
    if (!row) return true;
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return false;
}

// Walks the chunk headers: every chunk must fit in the file and IEND must
// come. libpng allocates a chunk's whole length before reading it, so a
// damaged length is refused here instead of costing gigabytes.
bool ChunksFit(CFile& file) {
  // The walk starts after the 8-byte signature. Each chunk takes 4 length bytes, 4 type bytes, its
  // data and a 4-byte CRC, so a 13-byte IHDR at 8 puts the next chunk at 33.
  std::int64_t size = file.GetSize();
  std::int64_t position = 8;
  while (position + 12 <= size) {
    std::uint8_t header[8];
    if (file.SeekTo(position, SEEK_SET) != 0 || file.ReadBytes(header, 8) != 8) return false;
    std::uint32_t length = static_cast<std::uint32_t>(header[0]) << 24 |
                           static_cast<std::uint32_t>(header[1]) << 16 |
                           static_cast<std::uint32_t>(header[2]) << 8 | header[3];
    // A length above 2^31-1 fails, and so does a chunk whose data and CRC would run past the end
    // of the file.
    if (length > PNG_UINT_31_MAX || position + 12 + length > size) return false;
    if (std::memcmp(header + 4, "IEND", 4) == 0) return true;
    position += 12 + static_cast<std::int64_t>(length);
  }
  // The file ended without an IEND chunk.
  return false;
}

}  // namespace

bool CPng::LoadWithText(ISurface* surface, CFile& file, TextMap* texts) {
  if (texts) texts->clear();
  if (file.SeekTo(0, SEEK_SET) != 0) return true;
  std::uint8_t head[16];
  // The first 16 bytes hold the signature, the first chunk's length and, at offset 12, its type,
  // which must be IHDR.
  if (file.ReadBytes(head, sizeof head) != sizeof head) return true;
  if (std::memcmp(head, "\x89PNG", 4) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
  // Rewinds the file, because ChunksFit left the position at a later chunk.
  if (!ChunksFit(file) || file.SeekTo(0, SEEK_SET) != 0) return true;

  std::string whole;
  MemorySource memory{};
  ReadJob job;
  job.file = &file;
  job.surface = surface;
  job.texts = texts;
  // With readWholeFileFirst_ set, the rest of the file (rewound to 0 just above) is read into
  // `whole`, and libpng then reads from that memory. Both `whole` and `memory` live until return.
  if (readWholeFileFirst_) {
    if (!ReadRemaining(file, whole)) return true;
    memory = {reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size(), 0};
    job.memory = &memory;
  }
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorHandler, WarningHandler);
  if (!png) return true;
  // A damaged length must not make libpng allocate gigabytes for one chunk
  // before it finds the data missing.
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Also limits how many ancillary chunks libpng keeps.
  png_set_chunk_cache_max(png, kMaxAncillaryChunks);
  png_infop info = png_create_info_struct(png);
  bool failed = !info || DecodePng(png, info, &job);
  // Unlocking happens here because DecodePng may have left through a longjmp while the surface was
  // locked.
  if (job.locked) surface->Unlock();
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  // On failure the caller gets no partial texts.
  if (failed && texts) texts->clear();
  return failed;
}

// Returns true on failure, leaving `out` empty.
bool CPng::SaveWithText(ISurface& surface, std::string& out, const TextMap& texts) {
  out.clear();
  // Refuses empty surfaces and formats with no known bytes per pixel.
  if (surface.GetWidth() <= 0 || surface.GetHeight() <= 0 ||
      BytesPerPixel(surface.GetFormat()) == 0) {
    return true;
  }
  // The entries point into the strings of `texts`, which stay in place for the whole call.
  std::vector<png_text> entries;
  for (const auto& [key, text] : texts) {
    png_text entry{};
    entry.compression = PNG_TEXT_COMPRESSION_NONE;
    entry.key = const_cast<char*>(key.c_str());
    entry.text = const_cast<char*>(text.c_str());
    entry.text_length = text.size();
    entries.push_back(entry);
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorHandler, WarningHandler);
  if (!png) return true;
  png_infop info = png_create_info_struct(png);
  // If the lock fails, the libpng structs are freed before returning.
  if (surface.Lock()) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return true;
  }
  WriteJob job;
  job.surface = &surface;
  job.out = &out;
  job.texts = entries.empty() ? nullptr : entries.data();
  job.textCount = static_cast<int>(entries.size());
  bool failed = !info || EncodePng(png, info, &job);
  // The unlock runs whether or not EncodePng longjmped out.
  surface.Unlock();
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (failed) out.clear();
  return failed;
}

}  // namespace velmora

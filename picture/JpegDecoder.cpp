// JPEG through libjpeg's IJG interface, from memory, one row at a time, into bgr24 rows.
//
// libjpeg reports an error by calling an exit routine that must not return; the default one ends
// the process, so ours jumps back to the setjmp in decodeGuarded. That frame holds nothing with a
// destructor and no local that changes after setjmp: the work happens in decodeRows, called from
// it, and everything libjpeg touches lives in the caller's JpegSession (plain C structs), where
// jpeg_destroy_decompress runs once, whichever way decodeGuarded returned.
//
// What one JPEG may cost is bounded twice over. libjpeg's own working memory, the whole-image
// coefficient buffer of a progressive or multi-scan file above all, is held with the pixels within
// the picture's cost through max_memory_to_use, set once the pixels are had: past it, libjpeg
// (without backing store) fails at once. And a file may not make libjpeg go over its blocks more
// often than real encoders' scan scripts do: a progress monitor counts the scans and the blocks
// that each one covers, and leaves through the error exit too once either passes its bound.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "picture/Decoders.h"

namespace {

struct JumpingErrors {
  jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf escape;
};

// libjpeg's simple progression, which cjpeg -progressive, jpegtran -progressive and ImageMagick's
// -interlace write, has 10 scans for YCbCr, 2 + 4n for n other components (6 for grey, 18 for CMYK)
// and 6n past four components (60 at libjpeg's most, ten); optimised scan scripts write a few dozen.
constexpr int maxScans = 100;
// Each scan costs libjpeg a pass over the blocks that it covers, whatever it holds: an empty one
// (a single EOB run) about 10 ns a block natively and 15 ns under Wine. The simple progression goes
// over each block at most 6 times (CMYK, grey; 4.7 for YCbCr 4:4:4, 5.3 for 4:2:0), so the scans
// may cover the image's blocks 8 times over: a 12000 x 12000 4:2:0 file of 2,000 empty scans is
// refused at its 28th, after about a second. Unbounded, 2,000 empty scans of 6000 x 6000 grey held
// a drop on the window for 17 s.
constexpr uint64_t passesOverEachBlock = 8;
// Whatever the frame's size, its scans may cover this many blocks, about 40 ms: a small picture is
// bounded by its count of scans alone.
constexpr uint64_t blocksAlwaysScanned = uint64_t{1} << 22;
// Our own message code past libjpeg's, for the error exit that the monitor takes.
constexpr int tooManyScans = JMSG_LASTMSGCODE;

struct ScanBudget {
  jpeg_progress_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
  int countedScan = 0;
  uint64_t blocksScanned = 0;
  uint64_t mostBlocksScanned = 0;  // set at the first scan, from the frame's components
};

// Blocks of all components of the frame, as libjpeg lays them out for a scan of each alone.
uint64_t blocksInFrame(const jpeg_decompress_struct& decoder) {
  uint64_t blocks = 0;
  for (int c = 0; c < decoder.num_components; ++c)
    blocks += uint64_t{decoder.comp_info[c].width_in_blocks} * decoder.comp_info[c].height_in_blocks;
  return blocks;
}

struct JpegSession {
  jpeg_decompress_struct decoder;
  JumpingErrors errors;
  ScanBudget budget;
};

struct JpegSize {
  JDIMENSION width, height;
  size_t stride;
};

[[noreturn]] void jumpBack(j_common_ptr decoder) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(decoder->err)->escape, 1);
}
// Warnings (a truncated file raises one) and messages are shown nowhere.
void showNoMessage(j_common_ptr) {}
void showNoWarning(j_common_ptr, int) {}

// libjpeg calls this before each row or scan that it reads, once a scan's header is in: the scan
// is refused before its blocks are gone over.
void spendScanBudget(j_common_ptr common) {
  auto& decoder = *reinterpret_cast<j_decompress_ptr>(common);
  auto& budget = *reinterpret_cast<ScanBudget*>(decoder.progress);
  if (decoder.input_scan_number == budget.countedScan) return;
  budget.countedScan = decoder.input_scan_number;
  if (budget.mostBlocksScanned == 0)
    budget.mostBlocksScanned = std::max(passesOverEachBlock * blocksInFrame(decoder), blocksAlwaysScanned);
  budget.blocksScanned += uint64_t{decoder.MCUs_per_row} * decoder.MCU_rows_in_scan * decoder.blocks_in_MCU;
  if (budget.countedScan > maxScans || budget.blocksScanned > budget.mostBlocksScanned) {
    decoder.err->msg_code = tooManyScans;
    (*decoder.err->error_exit)(common);
  }
}

DecodeStatus statusOfLibjpegError(int code) {
  switch (code) {
    case JERR_OUT_OF_MEMORY: return DecodeStatus::outOfMemory;
    case JERR_NO_BACKING_STORE:  // libjpeg's buffers beside the pixels would pass the cost
    case tooManyScans: return DecodeStatus::tooLarge;
    default: return DecodeStatus::malformed;
  }
}

// CMYK and YCCK (which libjpeg hands over as CMYK) are taken as the inverted ink values that
// Adobe's programs write, and shown as libjpeg-turbo's own cmyk_to_rgb shows them: red =
// C × K / 255, rounded; likewise green from M and blue from Y.
unsigned char invertedInkTimesBlack(unsigned ink, unsigned black) {
  return static_cast<unsigned char>((ink * black + 127) / 255);
}

// One row of libjpeg's output, `components` samples a pixel, made blue-green-red. Runs backwards
// because the source may be the start of the target row itself (up to three components fit there).
// A component count other than 1, 3 and 4 (a JPEG of unknown colour space) shows its first
// component as grey.
void makeRowBgr(const JSAMPLE* source, int components, unsigned char* target, JDIMENSION width) {
  for (JDIMENSION x = width; x-- > 0;) {
    const JSAMPLE* sample = source + static_cast<size_t>(x) * components;
    unsigned char red = sample[0], green = sample[0], blue = sample[0];
    if (components == 3) {
      green = sample[1];
      blue = sample[2];
    } else if (components == 4) {
      red = invertedInkTimesBlack(sample[0], sample[3]);
      green = invertedInkTimesBlack(sample[1], sample[3]);
      blue = invertedInkTimesBlack(sample[2], sample[3]);
    }
    unsigned char* pixel = target + static_cast<size_t>(x) * 3;
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
  }
}

// Any libjpeg error inside leaves through jumpBack; nothing here has a destructor.
DecodeStatus decodeRows(jpeg_decompress_struct& decoder, ScanBudget& budget, BytesRef bytes, PixelBuffer& pixels,
                        JpegSize& size) {
  jpeg_create_decompress(&decoder);  // which clears all but the error manager
  budget.manager.progress_monitor = spendScanBudget;
  decoder.progress = &budget.manager;
  // libjpeg's memory source hands the decoder an end-of-image marker when the bytes run out, so a
  // truncated file is shown as far as it goes; with no image before that marker,
  // jpeg_read_header fails.
  jpeg_mem_src(&decoder, bytes.data, static_cast<unsigned long>(bytes.length));
  jpeg_read_header(&decoder, TRUE);
  // Same pixels as JCS_RGB, written in the order the box draws them.
  const bool bgrFromLibjpeg = decoder.out_color_space == JCS_RGB;
  if (bgrFromLibjpeg) decoder.out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&decoder);

  size.width = decoder.output_width;
  size.height = decoder.output_height;
  size.stride = static_cast<size_t>(paddedRowBytes(size.width, 24, 4));
  const size_t byteCount = gatedByteCount(size.stride, size.height);
  if (byteCount == 0) return DecodeStatus::tooLarge;
  if (!pixels.allocate(byteCount)) return DecodeStatus::outOfMemory;
  // libjpeg counts all it has had since its start against this, the coefficients it asks for in
  // jpeg_start_decompress among them; nothing is held beside but the pixels.
  decoder.mem->max_memory_to_use = static_cast<long>(costLeftBeside(byteCount));

  jpeg_start_decompress(&decoder);
  const int components = decoder.output_components;
  // A row of more than three components does not fit in its own place in the output.
  JSAMPROW wideRow = nullptr;
  if (components > 3)
    wideRow = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                           size.width * static_cast<JDIMENSION>(components), 1)[0];
  while (decoder.output_scanline < decoder.output_height) {
    unsigned char* target = pixels.data() + decoder.output_scanline * size.stride;
    JSAMPROW row = wideRow ? wideRow : target;
    if (jpeg_read_scanlines(&decoder, &row, 1) != 1) return DecodeStatus::malformed;
    if (!bgrFromLibjpeg) makeRowBgr(row, components, target, size.width);
  }
  jpeg_finish_decompress(&decoder);
  return DecodeStatus::decoded;
}

DecodeStatus decodeGuarded(JpegSession& session, BytesRef bytes, PixelBuffer& pixels, JpegSize& size) {
  if (setjmp(session.errors.escape)) return statusOfLibjpegError(session.errors.manager.msg_code);
  return decodeRows(session.decoder, session.budget, bytes, pixels, size);
}

}  // namespace

DecodeStatus decodeJpeg(BytesRef bytes, StillPicture& picture) {
  JpegSession session{};
  session.decoder.err = jpeg_std_error(&session.errors.manager);
  session.errors.manager.error_exit = jumpBack;
  session.errors.manager.output_message = showNoMessage;
  session.errors.manager.emit_message = showNoWarning;

  PixelBuffer pixels;
  JpegSize size{};
  const DecodeStatus status = decodeGuarded(session, bytes, pixels, size);
  jpeg_destroy_decompress(&session.decoder);
  if (status != DecodeStatus::decoded) return status;

  StillPicture decoded;
  decoded.kind = PictureKind::jpeg;
  decoded.width = static_cast<int32_t>(size.width);
  decoded.height = static_cast<int32_t>(size.height);
  decoded.layout = PixelLayout::bgr24;
  decoded.stride = static_cast<int32_t>(size.stride);
  decoded.pixels = std::move(pixels);
  picture = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}

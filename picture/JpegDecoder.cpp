// JPEG through libjpeg's IJG interface, from memory, one row at a time, into bgr24 rows.
//
// libjpeg reports an error by calling an exit routine that must not return; the default one ends
// the process, so ours jumps back to the setjmp in decodeGuarded. That frame holds nothing with a
// destructor and no local that changes after setjmp: the work happens in decodeRows, called from
// it, and everything libjpeg touches lives in the caller's JpegSession (plain C structs), where
// jpeg_destroy_decompress runs once, whichever way decodeGuarded returned.
#include <csetjmp>
#include <cstddef>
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

struct JpegSession {
  jpeg_decompress_struct decoder;
  JumpingErrors errors;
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

DecodeStatus statusOfLibjpegError(int code) {
  return code == JERR_OUT_OF_MEMORY ? DecodeStatus::outOfMemory : DecodeStatus::malformed;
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
DecodeStatus decodeRows(jpeg_decompress_struct& decoder, BytesRef bytes, PixelBuffer& pixels, JpegSize& size) {
  jpeg_create_decompress(&decoder);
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
  return decodeRows(session.decoder, bytes, pixels, size);
}

}  // namespace

DecodeStatus decodeJpeg(BytesRef bytes, DecodedPicture& picture) {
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

  DecodedPicture decoded;
  decoded.kind = PictureKind::jpeg;
  decoded.width = static_cast<int32_t>(size.width);
  decoded.height = static_cast<int32_t>(size.height);
  decoded.layout = PixelLayout::bgr24;
  decoded.stride = static_cast<int32_t>(size.stride);
  decoded.pixels = std::move(pixels);
  picture = std::move(decoded);  // replaced as a whole
  return DecodeStatus::decoded;
}

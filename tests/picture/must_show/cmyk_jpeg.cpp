// cmyk-jpeg WIDTH HEIGHT QUALITY < SAMPLES > FILE.jpg
//
// libjpeg's own encoder for what cjpeg cannot read: raw CMYK samples, four bytes a pixel, rows top
// first, written as a progressive CMYK JPEG in libjpeg's simple progression, with the Adobe marker
// that libjpeg writes for CMYK, as ImageMagick's -colorspace CMYK -interlace JPEG writes one. A row
// at a time, so that a picture of hundreds of megabytes passes through a pipe.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/picture/LibjpegEncoder.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: cmyk-jpeg WIDTH HEIGHT QUALITY < SAMPLES > FILE.jpg\n", stderr);
    return 2;
  }
  const long width = std::atol(argv[1]), height = std::atol(argv[2]);
  const int quality = std::atoi(argv[3]);
  if (width <= 0 || width > JPEG_MAX_DIMENSION || height <= 0 || height > JPEG_MAX_DIMENSION || quality < 1 ||
      quality > 100) {
    std::fputs("cmyk-jpeg: a size of 1 to 65500 each way and a quality of 1 to 100\n", stderr);
    return 2;
  }
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  prepareJpegEncoder(encoder, errors, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), 4, JCS_CMYK,
                     quality);
  jpeg_stdio_dest(&encoder, stdout);
  jpeg_simple_progression(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 4);
  while (encoder.next_scanline < encoder.image_height) {
    if (std::fread(row.data(), 1, row.size(), stdin) != row.size()) {
      std::fprintf(stderr, "cmyk-jpeg: the samples end at row %u of %ld\n", encoder.next_scanline, height);
      return 1;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  return std::fclose(stdout) == 0 ? 0 : 1;
}

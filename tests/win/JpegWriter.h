// JPEG files made in memory by libjpeg, for the window tests and the timings.
#pragma once
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

// `fillRow(y, rgb)` writes row y as red-green-blue triples.
template <class RowFiller>
std::vector<unsigned char> encodeJpeg(int width, int height, int quality, RowFiller fillRow) {
  jpeg_compress_struct encoder = {};
  jpeg_error_mgr errors = {};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  jpeg_mem_dest(&encoder, &encoded, &encodedSize);
  encoder.image_width = width;
  encoder.image_height = height;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, quality, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (encoder.next_scanline < encoder.image_height) {
    fillRow(static_cast<int>(encoder.next_scanline), row.data());
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  std::vector<unsigned char> bytes(encoded, encoded + encodedSize);
  jpeg_destroy_compress(&encoder);
  std::free(encoded);
  return bytes;
}

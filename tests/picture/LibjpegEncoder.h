// libjpeg's encoder made ready for a picture, for the tests and benchmarks that write JPEGs of
// their own: an error ends the program with libjpeg's message. The caller names the destination,
// and whatever it wants beyond libjpeg's defaults (sampling, progression), before
// jpeg_start_compress.
#pragma once
#include <cstdio>  // jpeglib.h uses FILE without including it

#include <jpeglib.h>

inline void prepareJpegEncoder(jpeg_compress_struct& encoder, jpeg_error_mgr& errors, JDIMENSION width,
                               JDIMENSION height, int components, J_COLOR_SPACE space, int quality) {
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  encoder.image_width = width;
  encoder.image_height = height;
  encoder.input_components = components;
  encoder.in_color_space = space;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, quality, TRUE);
}

// The decoders on large pictures made here, each against a reference decoder in the same run:
// stb_image for BMP and GIF, giflib for GIF, and the plain libjpeg and libpng loops that any
// decoder built on those libraries must run. Every side allocates a fresh output buffer on each
// decode, as the box does. Prints each ratio (ours ÷ reference, medians of the repetitions) and
// the PCX decoder's speed beside the BMP decoder's after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "picture/Decoders.h"
#include "tests/picture/LibjpegEncoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A camera's picture; the GIF is the size of a large web graphic.
constexpr int32_t photoWidth = 6000, photoHeight = 4000;
constexpr int32_t gifSide = 1000;
constexpr int jpegQuality = 90;

// A xorshift generator: a fresh instance starts from the same state, so the pictures come out
// identical on every run. The state must not be zero, because shifts and exclusive-ors of zero
// give zero for ever.
struct Noise {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // The shift leaves 24 bits, so the cast to int stays non-negative and the remainder does too.
  // Amplitude 10 takes the remainder by 21, 0 to 20, and shifts it to -10 to 10; amplitude 0
  // yields 0.
  int around(int amplitude) { return static_cast<int>(next() >> 40) % (2 * amplitude + 1) - amplitude; }
};

// The field plus its noise can leave the range of a byte on both sides; without the clamp a bright
// 260 would wrap to a dark 4.
unsigned char clampSample(int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); }

// Smooth shading, hard-edged shapes and sensor noise, one value a pixel and channel: it
// compresses as a photograph does, where flat colour or pure noise would flatter one decoder.
class PhotoField {
 public:
  // The waves are tabulated once per column and per row, so value() multiplies two table entries
  // instead of computing a sine and a cosine for 72 million samples.
  PhotoField(int32_t width, int32_t height) : width_(width), height_(height) {
    for (int c = 0; c < 3; ++c) {
      across_[c].resize(static_cast<size_t>(width));
      down_[c].resize(static_cast<size_t>(height));
      // Period and phase differ by channel: channel 0 follows sin(x / 90), channel 2 follows sin(x
      // / 140 + 2), so the three channels are not copies of one another.
      for (int32_t x = 0; x < width; ++x) across_[c][x] = static_cast<float>(std::sin(x / (90.0 + 25 * c) + c));
      for (int32_t y = 0; y < height; ++y) down_[c][y] = static_cast<float>(std::cos(y / (130.0 - 20 * c)));
    }
  }
  // Needs x and y inside the size given to the constructor and a channel from 0 to 2, since the
  // tables are indexed unchecked. The result runs from about -30 to 368, so callers clamp it.
  int value(int32_t x, int32_t y, int channel) const {
    const int shading = (x * 160 / width_ + y * 60 / height_) + static_cast<int>(50 * across_[channel][x] * down_[channel][y]);
    // Cells of 370 × 290 pixels whose column and row numbers add up to a multiple of three are
    // raised, which puts hard edges along diagonal bands. The product is taken before the
    // remainder: 40, 80 and 120 % 90 = 30 for the three channels.
    const int shape = ((x / 370 + y / 290) % 3 == 0) ? 40 * (channel + 1) % 90 : 0;
    return 20 + shading + shape;
  }

 private:
  int32_t width_, height_;
  std::vector<float> across_[3], down_[3];
};

// Red-green-blue rows, no padding.
Bytes photoRgb(int32_t width, int32_t height, int noiseAmplitude) {
  const PhotoField field(width, height);
  Noise noise;
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  // The pointer moves through the buffer in step with the loops, row by row and channel by
  // channel, so the noise is also drawn in that fixed order.
  unsigned char* sample = rgb.data();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) *sample++ = clampSample(field.value(x, y, c) + noise.around(noiseAmplitude));
  return rgb;
}

// Palette indices: the field's first channel with a little noise, so strings repeat but briefly,
// as in a photograph reduced to 256 colours.
Bytes photoIndices(int32_t width, int32_t height, int noiseAmplitude, int noisyOneIn) {
  const PhotoField field(width, height);
  Noise noise;
  Bytes indices(static_cast<size_t>(width) * height);
  unsigned char* index = indices.data();
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // With noisyOneIn 4, about a quarter of the pixels draw a second number for their noise; the
      // others keep the smooth value, which leaves runs and repeated strings to compress. It must
      // not be 0, as it divides.
      const bool noisy = noise.next() % static_cast<uint64_t>(noisyOneIn) == 0;
      *index++ = clampSample(field.value(x, y, 0) + (noisy ? noise.around(noiseAmplitude) : 0));
    }
  return indices;
}

// Low byte first, whatever the byte order of the machine: 54 in four bytes becomes 36 00 00 00 in
// hexadecimal. At most 4 bytes may be asked for, since a shift by 32 is undefined for this type.
void putLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// 24 bits a pixel, bottom row first, as almost every bitmap is stored.
Bytes makeBmp(const Bytes& rgb, int32_t width, int32_t height) {
  // Bitmap rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes and takes 16;
  // the photo's 6000 pixels need 18000 and take no padding.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  // The file header and the info header; with no palette between them, the pixels start at byte
  // 54.
  const uint32_t pixelOffset = 14 + 40;
  Bytes out;
  out.reserve(pixelOffset + size_t{rowBytes} * height);
  out.push_back('B');
  out.push_back('M');
  putLe(out, pixelOffset + rowBytes * static_cast<uint32_t>(height), 4);
  putLe(out, 0, 4);
  putLe(out, pixelOffset, 4);
  putLe(out, 40, 4);
  putLe(out, static_cast<uint32_t>(width), 4);
  // A positive height declares the bottom row first, which the loop over the rows below must
  // match.
  putLe(out, static_cast<uint32_t>(height), 4);
  putLe(out, 1, 2);   // planes
  putLe(out, 24, 2);  // bits a pixel
  putLe(out, 0, 4);   // uncompressed
  putLe(out, rowBytes * static_cast<uint32_t>(height), 4);
  putLe(out, 2835, 4);
  putLe(out, 2835, 4);
  putLe(out, 0, 4);
  putLe(out, 0, 4);
  // Counts from height - 1 down to 0: the test comes before the decrement, so the body sees the
  // lowered value, and a height of 0 writes no row.
  for (int32_t y = height; y-- > 0;) {
    const unsigned char* row = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3]);
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

// 8 bits a pixel in one plane: the 128-byte header, each row run-length encoded on its own, then
// the marker 12 and the 768-byte palette.
Bytes makePcx256(const Bytes& indices, int32_t width, int32_t height) {
  // A byte with both top bits set is a count, held in its low six bits; hence the longest run of
  // 63.
  constexpr unsigned char runMarks = 0xC0;
  constexpr int longestRun = 63;
  Bytes out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoded
  out[3] = 8;   // bits a pixel
  const auto put16 = [&out](size_t at, uint32_t value) {
    out[at] = static_cast<unsigned char>(value);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  // The header holds the last column and row, not the size: 5999 and 3999. The first column and
  // row stay 0 from the zeroed header.
  put16(8, static_cast<uint32_t>(width) - 1);
  put16(10, static_cast<uint32_t>(height) - 1);
  put16(12, 300);
  put16(14, 300);
  out[65] = 1;  // planes
  // The rows below are written without a pad byte, so this holds for an even width such as 6000.
  put16(66, static_cast<uint32_t>(width));  // bytes a line: even, as the format wants
  put16(68, 1);  // colour palette
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* row = indices.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width;) {
      int run = 1;
      while (x + run < width && run < longestRun && row[x + run] == row[x]) ++run;
      // A single value of 0xC0 or more would be read as a count, so it gets a count of one: 0xC8
      // alone becomes C1 C8. A lone 0x32 is written as it is, and five of them become C5 32.
      if (run > 1 || row[x] >= runMarks) out.push_back(static_cast<unsigned char>(runMarks | run));
      out.push_back(row[x]);
      x += run;
    }
  }
  out.push_back(12);
  // The same colours as in makeGif. The casts keep the low byte, so entry 40 is 40, 215 and 280 -
  // 256 = 24.
  for (int i = 0; i < 256; ++i) {
    out.push_back(static_cast<unsigned char>(i));
    out.push_back(static_cast<unsigned char>(255 - i));
    out.push_back(static_cast<unsigned char>(i * 7));
  }
  return out;
}

// The output callback of giflib: UserData is the pointer given to EGifOpen, and returning the full
// length reports that everything was written.
int appendToBytes(GifFileType* gif, const GifByteType* data, int length) {
  Bytes& out = *static_cast<Bytes*>(gif->UserData);
  out.insert(out.end(), data, data + length);
  return length;
}

// One image of 256 colours filling the screen, encoded by giflib.
Bytes makeGif(const Bytes& indices, int32_t side) {
  Bytes out;
  int error = 0;
  // giflib keeps the address of the vector and writes through it until EGifCloseFile, so the
  // vector must stay in place until then.
  GifFileType* gif = EGifOpen(&out, appendToBytes, &error);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                              static_cast<GifByteType>(i * 7)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  // The chain stops at the first failure, and the line loop then does not start. The image passes
  // no colour map of its own, so it uses the screen's.
  bool ok = gif && map && EGifPutScreenDesc(gif, side, side, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < side; ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + static_cast<size_t>(y) * side), side) == GIF_OK;
  // Closing comes even after a failure, because it releases the encoder. It also writes the end of
  // the file, so an error here spoils the result as well.
  if (gif && EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  // An empty result stands for failure, in place of a truncated file; main stops on it.
  if (!ok) out.clear();
  return out;
}

// Four luma samples to each chroma pair (4:2:0), as cameras write.
Bytes makeJpeg(const Bytes& rgb, int32_t width, int32_t height) {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  prepareJpegEncoder(encoder, errors, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), 3, JCS_RGB,
                     jpegQuality);
  unsigned char* memory = nullptr;
  unsigned long memoryBytes = 0;
  // Given a null buffer, libjpeg allocates one itself and leaves it to the caller, which is why it
  // is released with free below.
  jpeg_mem_dest(&encoder, &memory, &memoryBytes);
  // Sampling factors have to be set before jpeg_start_compress. Two by two for luma against one by
  // one for chroma gives 6000 × 4000 luma samples and 3000 × 2000 for each chroma component.
  encoder.comp_info[0].h_samp_factor = 2;
  encoder.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) encoder.comp_info[c].h_samp_factor = encoder.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&encoder, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(encoder.next_scanline) * width * 3);
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  // The pointer and size are final once jpeg_finish_compress has flushed the last bytes, so the
  // copy comes after it and before the free.
  Bytes out(memory, memory + memoryBytes);
  jpeg_destroy_compress(&encoder);
  std::free(memory);
  return out;
}

// libpng's simplified writer at its default compression, into a buffer of the largest size the
// picture could take, so the picture is compressed once.
Bytes makePng(const Bytes& rgb, int32_t width, int32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  Bytes out(PNG_IMAGE_PNG_SIZE_MAX(image));
  // On the way in this is the capacity, on the way out the bytes used. A failure sets it to 0, so
  // the caller gets an empty vector.
  png_alloc_size_t written = out.size();
  if (!png_image_write_to_memory(&image, out.data(), &written, 0, rgb.data(), 0, nullptr)) written = 0;
  out.resize(written);
  return out;
}

// The BMP, JPEG and PNG hold the same photo, so their speeds describe the same content. The PCX
// and GIF need palette indices and get their own field, the GIF with noise on half its pixels
// instead of a quarter.
struct Pictures {
  Bytes bmp, pcx, gif, jpeg, png;
  Pictures() {
    const Bytes rgb = photoRgb(photoWidth, photoHeight, 10);
    bmp = makeBmp(rgb, photoWidth, photoHeight);
    jpeg = makeJpeg(rgb, photoWidth, photoHeight);
    png = makePng(rgb, photoWidth, photoHeight);
    pcx = makePcx256(photoIndices(photoWidth, photoHeight, 3, 4), photoWidth, photoHeight);
    gif = makeGif(photoIndices(gifSide, gifSide, 3, 2), gifSide);
  }
};

// Built on the first call and kept until the program ends. A benchmark that made that first call
// would have the encoding inside its run, so main calls it beforehand.
const Pictures& pictures() {
  static const Pictures p;
  return p;
}

BytesRef ref(const Bytes& bytes) { return BytesRef(bytes.data(), static_cast<int32_t>(bytes.size())); }

// The library multiplies the value by the iterations and divides by the time, so the column reads
// megapixels per second; the count passed in is that of one decode.
void countMegapixels(benchmark::State& state, int64_t pixels) {
  state.counters["MP"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Called after the timing loop, so the check costs the measurement nothing. It catches a decoder
// that reports success on a picture of another size.
void expectSize(benchmark::State& state, int32_t width, int32_t height, int32_t wantedWidth, int32_t wantedHeight) {
  if (width != wantedWidth || height != wantedHeight) state.SkipWithError("wrong size");
}

// The picture is declared inside the loop, so its allocation and release are timed, as they are
// for the references. SkipWithError does not leave the loop by itself, hence the break.
template <typename Decoder>
void runOurs(benchmark::State& state, const Bytes& file, int32_t width, int32_t height, Decoder decoder) {
  int32_t w = 0, h = 0;
  for (auto _ : state) {
    StillPicture picture;
    if (decoder(ref(file), picture) != DecodeStatus::decoded) {
      state.SkipWithError("not decoded");
      break;
    }
    // Together these two make the compiler treat the pixels as read, so it cannot drop the writes
    // that are being measured.
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
    w = picture.width;
    h = picture.height;
  }
  expectSize(state, w, h, width, height);
  countMegapixels(state, int64_t{width} * height);
}

void stbImage(benchmark::State& state, const Bytes& file, int32_t width, int32_t height) {
  int w = 0, h = 0, channels = 0;
  for (auto _ : state) {
    // The final 0 asks for the channels stb_image finds in the file, with no conversion to another
    // count.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 0);
    if (!pixels) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
    stbi_image_free(pixels);
  }
  expectSize(state, w, h, width, height);
  countMegapixels(state, int64_t{width} * height);
}

void bmpDecoder(benchmark::State& state) {
  runOurs(state, pictures().bmp, photoWidth, photoHeight, decodeBmp);
}
void bmpStbImage(benchmark::State& state) { stbImage(state, pictures().bmp, photoWidth, photoHeight); }

void pcx256Decoder(benchmark::State& state) {
  runOurs(state, pictures().pcx, photoWidth, photoHeight, decodePcx256);
}

void gifDecoder(benchmark::State& state) {
  runOurs(state, pictures().gif, gifSide, gifSide,
          [](BytesRef bytes, StillPicture& picture) {
            DecodedPicture decoded;
            const DecodeStatus status = decodeGif(bytes, false, decoded);
            // Moving hands over the pixels without a copy that would count against the decoder.
            // std::get throws if the variant holds something other than a still picture, so it is
            // reached only on success.
            if (status == DecodeStatus::decoded) picture = std::move(std::get<StillPicture>(decoded));
            return status;
          });
}
void gifStbImage(benchmark::State& state) { stbImage(state, pictures().gif, gifSide, gifSide); }

struct MemoryInput {
  const Bytes* bytes;
  size_t position;
};

// Hands over what is left when more is wanted: with 100 bytes remaining, a request for 256 yields
// 100 and the next yields 0, which tells giflib the input has ended. The position thus never
// passes the size.
int readFromMemory(GifFileType* gif, GifByteType* to, int wanted) {
  MemoryInput& input = *static_cast<MemoryInput*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(wanted), input.bytes->size() - input.position);
  std::memcpy(to, input.bytes->data() + input.position, count);
  input.position += count;
  return static_cast<int>(count);
}

void gifGiflib(benchmark::State& state) {
  int w = 0, h = 0;
  for (auto _ : state) {
    // A new cursor for each decode, since the last one was left where reading stopped; it must
    // live until the file is closed.
    MemoryInput input{&pictures().gif, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readFromMemory, &error);
    // DGifSlurp reads the whole file into SavedImages as palette indices, so this reference does
    // no conversion to colours. On failure an opened file still has to be closed.
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
      if (gif) DGifCloseFile(gif, &error);
      state.SkipWithError("giflib failed");
      break;
    }
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
    benchmark::ClobberMemory();
    // The size is read before DGifCloseFile, which frees SavedImages.
    w = gif->SavedImages[0].ImageDesc.Width;
    h = gif->SavedImages[0].ImageDesc.Height;
    DGifCloseFile(gif, &error);
  }
  expectSize(state, w, h, gifSide, gifSide);
  countMegapixels(state, int64_t{gifSide} * gifSide);
}

void jpegDecoder(benchmark::State& state) {
  runOurs(state, pictures().jpeg, photoWidth, photoHeight, decodeJpeg);
}

// Asks for the decoder's own output, blue-green-red, one scanline at a time into one buffer.
void jpegLibjpeg(benchmark::State& state) {
  const Bytes& file = pictures().jpeg;
  JDIMENSION w = 0, h = 0;
  for (auto _ : state) {
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    // The standard error handler ends the process on a fatal error, so there is no failure branch
    // below.
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&decoder, TRUE);
    // jpeg_read_header sets a default colour space, so the choice must follow it and precede
    // jpeg_start_decompress. The output size is valid only after that start.
    decoder.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&decoder);
    w = decoder.output_width;
    h = decoder.output_height;
    // Rows rounded up to four bytes, as in makeBmp: 18000 bytes for 6000 pixels.
    const size_t stride = (size_t{w} * 3 + 3) & ~size_t{3};
    auto* pixels = static_cast<unsigned char*>(std::malloc(stride * h));
    while (decoder.output_scanline < decoder.output_height) {
      JSAMPROW row = pixels + decoder.output_scanline * stride;
      jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
    std::free(pixels);
  }
  expectSize(state, static_cast<int32_t>(w), static_cast<int32_t>(h), photoWidth, photoHeight);
  countMegapixels(state, int64_t{photoWidth} * photoHeight);
}

void pngDecoder(benchmark::State& state) {
  runOurs(state, pictures().png, photoWidth, photoHeight, decodePng);
}

void pngLibpng(benchmark::State& state) {
  const Bytes& file = pictures().png;
  png_uint_32 w = 0, h = 0;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError("libpng failed");
      break;
    }
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: four bytes a pixel make 96 million bytes here.
    image.format = PNG_FORMAT_BGRA;
    auto* pixels = static_cast<unsigned char*>(std::malloc(PNG_IMAGE_SIZE(image)));
    // This call also releases what libpng holds for the image, whether it succeeds or not. The
    // stride of 0 means rows without padding.
    const bool read = png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
    w = image.width;
    h = image.height;
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
    std::free(pixels);
    // Tested after the buffer is freed, so that a failed read does not leak it.
    if (!read) {
      state.SkipWithError("libpng failed");
      break;
    }
  }
  expectSize(state, static_cast<int32_t>(w), static_cast<int32_t>(h), photoWidth, photoHeight);
  countMegapixels(state, int64_t{photoWidth} * photoHeight);
}

// The function's name becomes the benchmark's name, by which the comparisons look it up. The unit
// matters too: main converts the medians to megapixels a second on the assumption of milliseconds.
#define DECODER_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)
DECODER_BENCHMARK(bmpDecoder);
DECODER_BENCHMARK(bmpStbImage);
DECODER_BENCHMARK(pcx256Decoder);
DECODER_BENCHMARK(gifDecoder);
DECODER_BENCHMARK(gifStbImage);
DECODER_BENCHMARK(gifGiflib);
DECODER_BENCHMARK(jpegDecoder);
DECODER_BENCHMARK(jpegLibjpeg);
DECODER_BENCHMARK(pngDecoder);
DECODER_BENCHMARK(pngLibpng);

// Keeps each benchmark's median repetition, which one disturbed repetition does not move.
class MedianRunReporter : public benchmark::ConsoleReporter {
 public:
  MedianRunReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, fit for logs
  // Medians exist only when a benchmark is repeated; with a single repetition the map stays empty
  // and no ratio is printed. The call to the base class still prints the usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
        median[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> median;  // milliseconds
};

// The two names must match registered functions exactly, or the pair is silently left out. The
// target is printed beside the ratio and does not affect the exit status.
struct Comparison {
  const char *ours, *reference, *label;
  double target;
};

constexpr Comparison comparisons[] = {
    {"bmpDecoder", "bmpStbImage", "bmp/stb_image", 1.0},  {"gifDecoder", "gifStbImage", "gif/stb_image", 1.0},
    {"gifDecoder", "gifGiflib", "gif/giflib", 1.0},       {"jpegDecoder", "jpegLibjpeg", "jpeg/libjpeg", 1.1},
    {"pngDecoder", "pngLibpng", "png/libpng", 1.1},
};

}  // namespace

int main(int argc, char** argv) {
  // Defaults, which flags given on the command line override. The repetitions of all benchmarks
  // run in a random order, so a slow spell of the machine falls on both sides of a ratio alike.
  char repeated[] = "--benchmark_repetitions=7", interleaved[] = "--benchmark_enable_random_interleaving=true",
       mediansShown[] = "--benchmark_display_aggregates_only=true";
  std::vector<char*> arguments(argv, argv + argc);
  // Placed after the program's name and before the user's flags: of two equal flags the later one
  // wins, so the command line overrides these.
  arguments.insert(arguments.begin() + 1, {repeated, interleaved, mediansShown});
  int count = static_cast<int>(arguments.size());
  // Removes the flags it knows and lowers the count; whatever remains is unknown and ends the
  // program.
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  const Pictures& made = pictures();  // made once, before anything is timed
  std::printf("pictures: bmp %.1f MB, pcx %.1f MB, gif %.2f MB, jpeg %.1f MB, png %.1f MB\n", made.bmp.size() / 1e6,
              made.pcx.size() / 1e6, made.gif.size() / 1e6, made.jpeg.size() / 1e6, made.png.size() / 1e6);
  // makeGif and makePng report failure as an empty vector; without this stop their benchmarks
  // would run on no data.
  if (made.gif.empty() || made.png.empty()) return 1;
  MedianRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& median = reporter.median;
  for (const Comparison& c : comparisons) {
    const auto ours = median.find(c.ours), reference = median.find(c.reference);
    // A filter on the command line or a failed benchmark can leave either side without a median,
    // and then the line is skipped. Otherwise 30 ms against 40 ms prints 0.75, below 1 meaning
    // ours is faster.
    if (ours != median.end() && reference != median.end() && reference->second > 0)
      std::printf("%s ratio %.2f (target <= %.1f)\n", c.label, ours->second / reference->second, c.target);
  }
  const auto pcx = median.find("pcx256Decoder"), bmp = median.find("bmpDecoder");
  if (pcx != median.end() && bmp != median.end() && pcx->second > 0 && bmp->second > 0) {
    const double megapixels = double{photoWidth} * photoHeight / 1e6;
    // Milliseconds become seconds first: 24 megapixels in 30 ms are 24 / 0.03 = 800 MP/s.
    std::printf("pcx256 %.0f MP/s, bmp %.0f MP/s\n", megapixels / (pcx->second / 1e3), megapixels / (bmp->second / 1e3));
  }
  return 0;
}

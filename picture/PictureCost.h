// What one picture may cost, in one place: every buffer held at once while it is decoded and
// drawn, ours, libjpeg's, libpng's and the platform's, counted together.
//
// - The pixel gate: no one buffer of pixels holds more than maxPixelBufferBytes, 512 MiB: 134
//   megapixels at four bytes a pixel, 178 at three, 536 at one. Products are worked out in 64 bits.
// - The picture's cost: everything that it holds at once stays within maxPictureCost, 1600 MiB.
//   That is what real encoders' largest forms need at the pixel gate. A progressive or multi-scan
//   JPEG keeps all its coefficients, two bytes a sample, beside its three bytes of pixels: 4:4:4
//   takes 9 bytes a pixel (at the pixel gate, 13377 x 13377, 1.61 GB with libjpeg's small
//   buffers), 4:2:2 7, 4:2:0 6, grey 5 (the pixel gate in 0.9 GB), CMYK 11 (152 MP; at the pixel
//   gate it would need 2 GB). A PNG holds
//   4 bytes a pixel and, drawn without averaging, a 3-byte copy composed onto the background
//   (0.9 GiB at the gate); a playing GIF its 3-byte canvas, an area saved under disposal and the
//   indices of the image being decoded, at most 7 bytes a pixel of its screen (178 MP). An icon is
//   the platform's: it keeps a colour bitmap in the display's format (counted at 4 bytes a pixel),
//   a 1-bit mask and, of a 32-bit colour, a premultiplied copy for its alpha blending, and while it
//   makes them, what it makes them of is held beside: a bitmap entry's bytes as we copied them (and
//   for a 32-bit one without a mask, the mask that the platform makes of its alpha), or for a PNG
//   entry our 32-bit colour bitmap and mask of its decoded pixels, which are let go once copied. A
//   PNG entry at the gate thus holds 3 x 512 MiB and two masks of 16 MiB at once (1568 MiB).
// - A small file never costs more than a real picture of the size it declares: what its data
//   cannot decode to is refused before anything is allocated (a GIF's or PCX's image data backs its
//   size), and libjpeg may go over its blocks no more often than encoders' scan scripts make it.
// - Against the address space: the window is a large-address-aware 32-bit program, with 4 GiB on
//   64-bit Windows and under Wine. The picture's 1600 MiB, the held bytes twice over (the box's and
//   a drop's or the identification's copy) for files up to 1 GiB, and the program's own few MiB fit
//   in it. On 32-bit Windows, with 2 GiB, the largest buffers may not be had: that is no picture,
//   the held bytes kept, as for any other allocation that fails.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint64_t maxPixelBufferBytes = uint64_t{512} << 20;
inline constexpr uint64_t maxPictureCost = uint64_t{1600} << 20;
static_assert(maxPictureCost <= INT32_MAX, "libjpeg's memory limit is a 32-bit long in the Windows build");
// Four-byte pixels at the gate and their three-byte copy composed onto the background, held at once
// by a paint without averaging.
static_assert(maxPixelBufferBytes + maxPixelBufferBytes / 4 * 3 <= maxPictureCost, "a PNG drawn whole fits the cost");

// Bytes in one row of `width` pixels of `bitsPerPixel`, padded to a multiple of `alignment`
// bytes; 0 when it is beyond the pixel gate.
uint64_t paddedRowBytes(uint64_t width, uint64_t bitsPerPixel, uint64_t alignment);
// rowBytes × rows when that passes the pixel gate, else 0.
size_t gatedByteCount(uint64_t rowBytes, uint64_t rows);
// The same for a buffer that a picture holds beside others, of `heldBeside` bytes in all: the
// buffer passes the pixel gate, and with what is held beside it, the picture's cost.
size_t gatedByteCountBeside(uint64_t rowBytes, uint64_t rows, uint64_t heldBeside);
// What is left of the picture's cost beside `held` bytes; 0 when nothing is.
uint64_t costLeftBeside(uint64_t held);

// The program file's resources: version record, icon, placeholder, and the libraries that read them.
#include <gtest/gtest.h>

#include <windows.h>
#include <png.h>
#include <jpeglib.h>

#include <string>
#include <vector>

#include "JpegWriter.h"
#include "Version.h"
#include "app/Placeholder.h"
#include "picture/win32/Owned.h"

namespace {

// Reads back the resources of the running test executable through the Windows API, then puts
// libpng and libjpeg through one decode each. The version test copies the program's own version
// record into a vector, and the queries that follow return pointers into that vector, so it has to
// outlive them. The manifest, icon and placeholder tests start from the module handle of the
// process instead. The JPEG test needs no resource: it encodes a small picture in memory and
// decodes it again. The tests share no state and can run in any order.
std::vector<unsigned char> ownVersionRecord() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  std::vector<unsigned char> record(GetFileVersionInfoSizeW(path, &ignored));
  // A size of 0 means there is no record, so the vector is empty and the read is skipped. A failed
  // read empties it as well, which leaves callers one condition to check.
  if (!record.empty() && !GetFileVersionInfoW(path, 0, static_cast<DWORD>(record.size()), record.data()))
    record.clear();
  return record;
}

std::wstring versionString(std::vector<unsigned char>& record, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  // The block name is the language and code page in hexadecimal: 0804, then 04B0, which is 1200 in
  // decimal. It has to match the pair under Translation that the version test checks at its end.
  std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
  // On success the pointer leads into the record itself, and the return below copies the text out.
  // The marker text makes a comparison fail with a readable message.
  if (!VerQueryValueW(record.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return L"<missing>";
  return value;
}

TEST(VersionRecord, HasEveryField) {
  std::vector<unsigned char> record = ownVersionRecord();
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(versionString(record, L"FileDescription"), L"鉴定图片是否被PS");
  EXPECT_EQ(versionString(record, L"ProductName"), L"Retuscan");
  // The project's version, given once in the build: 1.0.0.0 in the record for version 1.0.0.
  const std::wstring text = L"" RETUSCAN_VERSION_RECORD_TEXT;
  EXPECT_EQ(versionString(record, L"FileVersion"), text);
  EXPECT_EQ(versionString(record, L"ProductVersion"), text);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each DWORD packs two 16-bit numbers, the first in the high word. Version 1.2.3 would give
  // 0x00010002 and 0x00030000; the low word of the second stays 0, the fourth number of the
  // record.
  const DWORD majorMinor = RETUSCAN_VERSION_MAJOR << 16 | RETUSCAN_VERSION_MINOR, patch = RETUSCAN_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, majorMinor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch);
  EXPECT_EQ(fixed->dwProductVersionMS, majorMinor);
  EXPECT_EQ(fixed->dwProductVersionLS, patch);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                             &length));
  // The language comes first, the code page second; 1200 is UTF-16.
  EXPECT_EQ(translation[0], 0x0804);
  EXPECT_EQ(translation[1], 1200);
}

TEST(Manifest, AsksForCommonControlsSixAndNoDpiAwareness) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(resource, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(self, resource)));
  // Resource data has no terminating zero, so the length must come from the resource's size.
  const std::string manifest(text, SizeofResource(self, resource));
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("supportedOS"), std::string::npos);
  // The layout is in pixels: Windows is to scale it on high-DPI screens.
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

TEST(ProgramIcon, LoadsAtBothSizes) {
  for (int size : {32, 16}) {
    const OwnedIcon icon(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"DEFAULT_ICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    ASSERT_NE(icon.get(), nullptr) << size;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    // GetIconInfo creates new copies of both bitmaps, which the caller has to delete apart from
    // the icon.
    const OwnedBitmap colourBitmap(info.hbmColor), mask(info.hbmMask);
    BITMAP colour = {};
    GetObjectW(info.hbmColor, sizeof colour, &colour);
    EXPECT_EQ(colour.bmWidth, size);
  }
}

TEST(Placeholder, IsCarriedWholeAndDecodesWithLibpng) {
  BytesRef placeholder = placeholderPicture(GetModuleHandleW(nullptr));
  // The exact byte count catches a resource that was cut short or replaced, before any decoding.
  ASSERT_EQ(placeholder.length, 76258);

  png_image image = {};
  // libpng refuses the image structure unless its version is set before the first call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, placeholder.data, placeholder.length)) << image.message;
  EXPECT_EQ(image.width, 160u);
  EXPECT_EQ(image.height, 220u);
  // The format is chosen between the two read calls: the first reports the file's own, the second
  // converts to this one. It also sets the buffer size, here 160 × 220 × 4 = 140800 bytes.
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  // The last pixel of the first row starts at byte 159 × 4 = 636; its first byte is blue in BGRA
  // order.
  const unsigned char* topRight = &pixels[(160 - 1) * 4];
  EXPECT_GT(topRight[0], 240);  // near white
}

TEST(Libjpeg, RoundTripsASmallPictureThroughMemory) {
  const int width = 16, height = 8;
  // Every row gets the same colour, whatever its number, so the lossy compression has no edges to
  // blur.
  const std::vector<unsigned char> encoded = encodeJpeg(width, height, 75, [](int, unsigned char* row) {
    for (int x = 0; x < width; ++x) row[x * 3] = 200, row[x * 3 + 1] = row[x * 3 + 2] = 0;  // red
  });
  ASSERT_GT(encoded.size(), 100u);
  jpeg_error_mgr errors;

  jpeg_decompress_struct decoder;
  // The error manager must be in place before the decoder is created, since creating it can
  // already report an error.
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  // The decoder reads straight from this vector without copying it, so the vector has to stay
  // unchanged until decoding ends.
  jpeg_mem_src(&decoder, encoded.data(), static_cast<unsigned long>(encoded.size()));
  ASSERT_EQ(jpeg_read_header(&decoder, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&decoder);
  EXPECT_EQ(decoder.output_width, static_cast<unsigned>(width));
  EXPECT_EQ(decoder.output_components, 3);
  std::vector<unsigned char> row(width * 3);
  JSAMPROW rowPointer = row.data();
  jpeg_read_scanlines(&decoder, &rowPointer, 1);
  // JPEG does not keep exact values, so red may come back as anything from 192 to 208.
  EXPECT_NEAR(row[0], 200, 8);
  EXPECT_NEAR(row[1], 0, 8);
  // One row of eight has been read. Finishing normally with rows left over is an error in libjpeg,
  // so the decode is aborted before the decoder is destroyed.
  jpeg_abort_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
}

}  // namespace

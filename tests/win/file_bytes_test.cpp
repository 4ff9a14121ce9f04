// The whole-file read under Wine, on real files: what it gives, and every way it gives nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "AddressSpaceTaken.h"
#include "TempFolder.h"
#include "picture/win32/FileBytes.h"
#include "picture/win32/Owned.h"
#include "tests/unit/values_test_blocks.h"

namespace {

// Sparse: the size is set, no data is written.
std::wstring fileOfSize(const TempFolder& folder, const std::wstring& name, LONGLONG size) {
  const std::wstring path = folder / name;
  // The handle shares nothing, so it must be closed before a test reads the file; it belongs to
  // this scope and goes at the return.
  const OwnedFile file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = size;
  // SetEndOfFile sets the size at the file pointer, so the pointer has to move first.
  SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
  SetEndOfFile(file.get());
  return path;
}

class ReadFileBytesTest : public testing::Test {
 protected:
  TempFolder folder;
  // The 1000 zero bytes stand before the text, so a read that stopped at the first zero would lose
  // the end. The whole is 4 + 1000 + 17 = 1021 bytes.
  const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(1000, '\0') + "softwareAgent=\"x\"";
};

TEST_F(ReadFileBytesTest, GivesEveryByteOfAFileByEitherFormOfItsName) {
  // The three contents differ in length, 1021, 1022 and 1023 bytes, so reading the wrong file
  // would show.
  const std::wstring plain = folder.write(L"a.jpg", picture);
  const std::wstring chinese = folder.write(L"\x6D4B\x8BD5\x56FE\x7247.jpg", picture + "1");  // 测试图片.jpg
  const std::wstring korean = folder.write(L"\xD55C\xAE00.jpg", picture + "22");               // 한글.jpg
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(plain).c_str())), picture);
  // This needs an ANSI code page that holds the Chinese characters but not the Korean ones, as the
  // expectations on the Korean name show.
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(chinese).c_str())), picture + "1");
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(chinese).c_str(), chinese.c_str())), picture + "1");
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(korean).c_str(), korean.c_str())), picture + "22");
  // The ANSI name alone has '?' where the characters were, and names no file.
  EXPECT_NE(ansiOf(korean).find('?'), std::string::npos);
  EXPECT_TRUE(readFileBytes(ansiOf(korean).c_str()).isEmpty());
}

TEST_F(ReadFileBytesTest, GivesNothingForWhatCannotBeReadWhole) {
  const std::wstring missing = folder / L"missing.jpg";
  CreateDirectoryW((folder / L"folder.jpg").c_str(), nullptr);
  const std::wstring empty = folder.write(L"empty.jpg", "");
  // One byte more than a signed 32-bit size can hold.
  const std::wstring twoGiB = fileOfSize(folder, L"two-gib.jpg", 0x80000000LL);
  // The low 32 bits are 1, so a size cut to 32 bits would look like a readable file of one byte.
  const std::wstring fourGiB = fileOfSize(folder, L"four-gib.jpg", 0x100000001LL);
  // The first of the two paths exists once a.jpg is written below, so a reader that took only the
  // first line would give bytes and fail the case.
  const std::string list = ansiOf(folder / L"a.jpg") + "\r\n" + ansiOf(folder / L"b.jpg") + "\r\n";
  folder.write(L"a.jpg", picture);
  // The narrow path is held by value, while widePath borrows from the strings above, which must
  // outlive the table.
  const struct {
    const char* name;
    std::string path;
    const wchar_t* widePath;
  } cases[] = {
      {"an empty path", "", nullptr},
      {"an empty path beside a wide one", "", empty.c_str()},
      {"no such file", ansiOf(missing), nullptr},
      {"no such file, by its wide name", ansiOf(missing), missing.c_str()},
      {"a folder", ansiOf(folder / L"folder.jpg"), nullptr},
      {"an empty file", ansiOf(empty), empty.c_str()},
      {"2 GiB", ansiOf(twoGiB), twoGiB.c_str()},
      {"over 4 GiB", ansiOf(fourGiB), fourGiB.c_str()},
      {"the text of two dropped files", list, nullptr},
  };
  for (const auto& c : cases) EXPECT_TRUE(readFileBytes(c.path.c_str(), c.widePath).isEmpty()) << c.name;
}

TEST_F(ReadFileBytesTest, AFileHeldOpenForWritingGivesNothingAndOneHeldForReadingIsRead) {
  const std::wstring path = folder.write(L"busy.jpg", picture);
  // The writer lets others read and write, so the empty result has to come from the reading side,
  // which does not put up with an open writer.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(readFileBytes(ansiOf(path).c_str(), path.c_str()).isEmpty());
  CloseHandle(writer);

  // This handle shares reading only, so the read succeeds only if it asks for no write access.
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(path).c_str(), path.c_str())), picture);
  CloseHandle(reader);
}

// A read buffer that cannot be had gives nothing; the program goes on.
TEST_F(ReadFileBytesTest, NoRoomForTheReadBufferGivesNothing) {
  const std::wstring large = fileOfSize(folder, L"large.jpg", LONGLONG{256} << 20);
  const std::wstring small = folder.write(L"small.jpg", picture);
  // Taken after both files are made and held to the end of the test, so the small file is read
  // under the same shortage that stops the 256 MiB one.
  AddressSpaceTaken taken(size_t{64} << 20);
  EXPECT_TRUE(readFileBytes(ansiOf(large).c_str(), large.c_str()).isEmpty());
  EXPECT_EQ(contentOf(readFileBytes(ansiOf(small).c_str(), small.c_str())), picture);
}

}  // namespace

// A path as the table and TSV show it must read back as the one path it is, on either system.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "scanner/output/Output.h"

namespace {

// bytes holds the raw path, not checked text, so a row may carry control characters and invalid
// UTF-8.
struct ShownCase {
  const char* what;
  std::string bytes;
  PathStyle style;
  std::string shown;
};
void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.what; }

class ShownPath : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownPath, IsTheOnePathItIs) { EXPECT_EQ(shownPath(GetParam().bytes, GetParam().style), GetParam().shown); }

// These are C++ literals, so each shown backslash is written twice. In posix style a backslash
// belongs to a name and is doubled: a\x01 shows as a\\x01. In windows style it is a separator and
// stays single until a control character or invalid byte needs an escape; then the whole path is
// quoted and its separators doubled. The quotes thus tell a folder called x01 from the byte 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownPath,
    testing::Values(
        ShownCase{"posix separators", "/tmp/a b/图片.png", PathStyle::posix, "/tmp/a b/图片.png"},
        ShownCase{"posix backslash in a name", "/tmp/a\\x01", PathStyle::posix, "/tmp/a\\\\x01"},
        ShownCase{"posix control and invalid bytes", "/tmp/a\tb\xFF", PathStyle::posix, "/tmp/a\\tb\\xFF"},
        ShownCase{"windows separators", "Z:\\tmp\\new\\图片.png", PathStyle::windows, "Z:\\tmp\\new\\图片.png"},
        ShownCase{"windows name that reads like an escape", "C:\\x01\\t", PathStyle::windows, "C:\\x01\\t"},
        ShownCase{"windows UNC and long-path prefixes", "\\\\?\\UNC\\host\\share", PathStyle::windows,
                  "\\\\?\\UNC\\host\\share"},
        ShownCase{"windows control character", "C:\\a\x01" "b", PathStyle::windows, "\"C:\\\\a\\x01b\""},
        ShownCase{"windows tab", "C:\\a\tb", PathStyle::windows, "\"C:\\\\a\\tb\""},
        ShownCase{"windows C1 control", "C:\\a\xC2\x85", PathStyle::windows, "\"C:\\\\a\\xC2\\x85\""},
        ShownCase{"windows lone surrogate", "C:\\a\xED\xA0\x80", PathStyle::windows, "\"C:\\\\a\\xED\\xA0\\x80\""},
        ShownCase{"windows typed double quote", "C:\\\"a\"", PathStyle::windows, "\"C:\\\\\"a\"\""}),
    [](const testing::TestParamInfo<ShownCase>& info) {
      std::string name;
      // The cast matters because std::isalnum is undefined for negative char values. GoogleTest
      // takes only letters, digits and underscores here.
      for (const char* c = info.param.what; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

}  // namespace

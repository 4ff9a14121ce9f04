/*
 * Checks the byte-set operations against exact results: searching, cutting a range, converting to
 * and from text, joining parts, and the layout of a value's storage block. Table rows become
 * separate GoogleTest cases; each body builds byte sets from its row, calls one operation and
 * compares the outcome. Positions count from 1, and a search without a match gives -1. A seeded
 * random run against std::string::find adds haystacks longer than those in the table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "values/ByteSet.h"
#include "values_test_blocks.h"

using namespace std::string_literals;

namespace {

// start and expected are positions counted from 1. The strings are std::string so that rows with
// the s suffix can hold zero bytes.
struct FindBytesCase {
  const char* name;
  std::string haystack, needle;
  int32_t start;
  int32_t expected;
};
void PrintTo(const FindBytesCase& c, std::ostream* os) { *os << c.name; }

// A start below 1 acts as 1. In abcabc a search for bc from 3 passes over the match at 2 and gives
// 5. A start beyond the last byte gives -1, and so does an empty needle, unlike std::string::find,
// which would report a match.
const FindBytesCase findBytesCases[] = {
    {"empty haystack", "", "a", 0, -1},
    {"empty needle", "abc", "", 0, -1},
    {"start 0 means the first byte", "abcabc", "bc", 0, 2},
    {"start 1 means the first byte", "abcabc", "bc", 1, 2},
    {"negative start means the first byte", "abcabc", "bc", -7, 2},
    {"most negative start", "abcabc", "bc", INT32_MIN, 2},
    {"start inside skips the earlier match", "abcabc", "bc", 3, 5},
    {"needle only before start", "abcabc", "bc", 6, -1},
    {"start just past the end", "abcabc", "c", 7, -1},
    {"largest start", "abcabc", "c", INT32_MAX, -1},
    {"needle is the whole haystack", "abc", "abc", 0, 1},
    {"needle longer than haystack", "ab", "abc", 0, -1},
    {"needle ends at the last byte", "xxab", "ab", 0, 3},
    {"needle would run past the end", "xxa", "ab", 0, -1},
    {"needle fits only from start to the end", "abcab", "ab", 2, 4},
    {"retries the candidate after a near match", "aaab", "aab", 0, 2},
    {"zero bytes are ordinary", "a\0b\0c"s, "\0c"s, 0, 4},
    {"no character stepping", "\xB0\x41", "A", 0, 2},
    {"case-sensitive", "ABC", "abc", 0, -1},
};

class FindBytesTest : public testing::TestWithParam<FindBytesCase> {};

TEST_P(FindBytesTest, GivesFirstPositionAtOrAfterStart) {
  const FindBytesCase& c = GetParam();
  const ByteSet haystack = bytesOf(c.haystack), needle = bytesOf(c.needle);
  EXPECT_EQ(findBytes(haystack, needle, c.start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindBytesTest, testing::ValuesIn(findBytesCases),
                         CaseName());

// Long haystacks of few letters, so that candidates whose first and last bytes fit but whose middle
// does not come often, at every alignment and up to the haystack's last byte: each needle's first
// match is the one a plain search finds.
TEST(FindBytesTest, LongHaystacksAgreeWithAPlainSearch) {
  // The fixed seed makes every run check the same 400 rounds, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 0 to 199 and needles from 1 to 16 bytes, so empty haystacks and needles
    // longer than the haystack come up too.
    const size_t length = random() % 200;
    std::string haystack, needle;
    for (size_t i = 0; i < length; ++i) haystack += "ab="[random() % 3];
    for (size_t i = 1 + random() % 16; i > 0; --i) needle += "ab="[random() % 3];
    // Reaches from 0, which means the first byte, to length + 1, one position past the end.
    const int32_t start = static_cast<int32_t>(random() % (length + 2));
    // std::string::find counts from 0: start 3 becomes offset 2, while starts 0 and 1 both become
    // offset 0.
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    const size_t plain = from > haystack.size() ? std::string::npos : haystack.find(needle, from);
    // npos needs its own branch: cast to 32 bits and raised by one it would come out as 0 instead
    // of -1. A match at offset 4 is expected as position 5.
    const int32_t expected = plain == std::string::npos ? -1 : static_cast<int32_t>(plain) + 1;
    ASSERT_EQ(findBytes(bytesOf(haystack), bytesOf(needle), start), expected)
        << "haystack " << haystack << ", needle " << needle << ", start " << start;
  }
}

// start counts from 1 and length is in bytes; both are signed, so rows can go below zero.
struct BytesMidCase {
  const char* name;
  std::string bytes;
  int32_t start, length;
  std::string expected;
};
void PrintTo(const BytesMidCase& c, std::ostream* os) { *os << c.name; }

// Moving a start up to 1 does not shorten the range: start -3 with length 2 still gives ab. A
// range is cut at the end, so start 4 with length 10 gives the three bytes def. The INT32_MAX rows
// guard the end computation, since start + length would overflow a signed 32-bit sum; from 5 the
// result must be ef.
const BytesMidCase bytesMidCases[] = {
    {"empty source", "", 1, 5, ""},
    {"start 0 is moved to 1", "abcdef", 0, 2, "ab"},
    {"start 1", "abcdef", 1, 2, "ab"},
    {"negative start is moved to 1", "abcdef", -3, 2, "ab"},
    {"most negative start", "abcdef", INT32_MIN, 2, "ab"},
    {"start at the last byte", "abcdef", 6, 1, "f"},
    {"start just past the end", "abcdef", 7, 1, ""},
    {"largest start", "abcdef", INT32_MAX, 1, ""},
    {"length 0", "abcdef", 2, 0, ""},
    {"negative length", "abcdef", 2, -1, ""},
    {"most negative length", "abcdef", 2, INT32_MIN, ""},
    {"range cut off at the end", "abcdef", 4, 10, "def"},
    {"largest length from 5 takes the rest", "abcdef", 5, INT32_MAX, "ef"},
    {"largest length from the largest start", "abcdef", INT32_MAX, INT32_MAX, ""},
    {"zero bytes kept", "a\0b\0"s, 2, 3, "\0b\0"s},
};

class BytesMidTest : public testing::TestWithParam<BytesMidCase> {};

TEST_P(BytesMidTest, TakesRangeCutOffAtTheEnd) {
  const BytesMidCase& c = GetParam();
  const ByteSet source = bytesOf(c.bytes);
  const ByteSet mid = bytesMid(source, c.start, c.length);
  EXPECT_EQ(contentOf(mid), c.expected);
  // An empty range must also report itself as empty, not merely have no content to compare.
  EXPECT_EQ(mid.isEmpty(), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesMidTest, testing::ValuesIn(bytesMidCases),
                         CaseName());

struct BytesToTextCase {
  const char* name;
  std::string bytes;
  std::string expected;
};
void PrintTo(const BytesToTextCase& c, std::ostream* os) { *os << c.name; }

// The s suffix keeps the bytes behind an embedded zero in the source, so the first row really
// passes four bytes and expects two. A zero in first place leaves nothing and must give the empty
// text.
const BytesToTextCase bytesToTextCases[] = {
    {"ends before the first zero byte", "AB\0C"s, "AB"},
    {"leading zero byte gives the empty text", "\0AB"s, ""},
    {"empty bytes", "", ""},
    {"no zero byte takes all", "ABC", "ABC"},
    {"high bytes kept as they are", "\xB0\x41\xFF", "\xB0\x41\xFF"},
};

class BytesToTextTest : public testing::TestWithParam<BytesToTextCase> {};

TEST_P(BytesToTextTest, StopsAtTheFirstZeroByte) {
  const BytesToTextCase& c = GetParam();
  const ByteSet bytes = bytesOf(c.bytes);
  const Text text = bytesToText(bytes);
  EXPECT_EQ(contentOf(text), c.expected);
  EXPECT_EQ(text.isEmpty(), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesToTextTest, testing::ValuesIn(bytesToTextCases),
                         CaseName());

// The first join has 3 + 0 + 3 + 3 = 9 bytes. Zero bytes inside parts are copied like others, and
// the same part may occur twice.
TEST(ConcatBytes, JoinsPartsInOrderAndSkipsEmptyOnes) {
  const ByteSet a = bytesOf("ab\0"s), empty;
  const unsigned char tail[] = {'c', 0, 'd'};
  EXPECT_EQ(contentOf(concatBytes({a, empty, BytesRef(tail, 3), a})), "ab\0c\0dab\0"s);
  EXPECT_EQ(contentOf(concatBytes({empty, a})), contentOf(a));
  // A part counts as empty when its pointer is null, even with length 5, or when its length is 0.
  // If no part has bytes, the result is the empty value.
  EXPECT_TRUE(concatBytes({empty, emptyByteSet, BytesRef(nullptr, 5), BytesRef(tail, 0)}).isEmpty());
}

// The 14 characters of the marker become 14 bytes, so the result can be searched for in the middle
// of a file. A null pointer is treated like an empty text.
TEST(TextToBytes, DropsTheTerminator) {
  const ByteSet marker = textToBytes("softwareAgent=");
  EXPECT_EQ(bytesLength(marker), 14);
  EXPECT_EQ(contentOf(marker), "softwareAgent=");
  EXPECT_TRUE(textToBytes("").isEmpty());
  EXPECT_TRUE(textToBytes(nullptr).isEmpty());
}

// The watch is declared before the value, so the value is destroyed, and its block released, while
// the watch is still active.
TEST(ByteSetBlock, HoldsHeaderOneThenLengthThenBytes) {
  BlockWatch watch;
  const ByteSet bytes = bytesFromAddress("xyz", 3);
  ASSERT_EQ(watch.requestedSizes, std::vector<size_t>{8 + 3});
  const unsigned char* data = bytesData(bytes);
  int32_t header, length;
  // bytesData points behind the two 4-byte fields, so the header lies 8 bytes before it and the
  // length 4 bytes before it. memcpy reads them without relying on alignment or on the type stored
  // there.
  std::memcpy(&header, data - 8, 4);
  std::memcpy(&length, data - 4, 4);
  EXPECT_EQ(header, 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(data, "xyz", 3), 0);
}

// Emptiness is represented by a null data pointer, and a count of zero or below gives that value
// even when the address is valid.
TEST(ByteSetBlock, EmptyValueHasNoStorage) {
  EXPECT_EQ(bytesLength(emptyByteSet), 0);
  EXPECT_EQ(bytesData(emptyByteSet), nullptr);
  EXPECT_TRUE(bytesFromAddress("xyz", 0).isEmpty());
  EXPECT_TRUE(bytesFromAddress("xyz", -1).isEmpty());
}

}  // namespace

/*
 * Checks the text functions that take a part of a text, find, replace and cut out between markers,
 * all on plain bytes with positions counted from 1. In searching, a byte of 0x80 or above is
 * stepped over together with the byte after it, so many cases turn on where the stepping begins.
 * Each function has a table of cases and one parameterised test, which builds texts from the
 * case's strings, calls the function and compares the outcome. Functions that return a text are
 * checked twice, by content and by isEmpty.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "values/Text.h"
#include "values_test_blocks.h"

namespace {

TEST(TextValue, EmptyTextsHaveNoStorageAndStillGiveCharacters) {
  EXPECT_TRUE(textFromAddress(nullptr).isEmpty());
  EXPECT_TRUE(textFromAddress("").isEmpty());
  EXPECT_STREQ(textChars(Text()), "");
  EXPECT_STREQ(textChars(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(textLength(static_cast<const char*>(nullptr)), 0);
  // The text is read from an address without a length, so the zero byte inside the literal ends it
  // and "cd" is never reached.
  const Text copy = textFromAddress("ab\0cd");
  EXPECT_EQ(contentOf(copy), "ab");
}

struct TextMidCase {
  const char* name;
  std::string text;
  int32_t start, length;
  std::string expected;
};
// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. It makes a failure show the case's name.
void PrintTo(const TextMidCase& c, std::ostream* os) { *os << c.name; }

// Only bytes from start on count: start 6 with length 5 in "abcdef" leaves one byte, "f". The
// INT32_MAX rows matter because start + length would not fit in int32_t: start 2 with the largest
// length must still give the 5 bytes that are left.
const TextMidCase textMidCases[] = {
    {"start 0 is not moved to 1", "abcdef", 0, 2, ""},
    {"negative start", "abcdef", -1, 3, ""},
    {"start 1", "abcdef", 1, 2, "ab"},
    {"start at the last byte", "abcdef", 6, 1, "f"},
    {"start just past the end", "abcdef", 7, 1, ""},
    {"length cut off at the end", "abcdef", 6, 5, "f"},
    {"largest length takes the rest", "abcdef", 2, INT32_MAX, "bcdef"},
    {"largest start and length", "abcdef", INT32_MAX, INT32_MAX, ""},
    {"length 0", "abcdef", 3, 0, ""},
    {"negative length", "abcdef", 3, -2, ""},
    {"may cut a two-byte character", "\xB0\x41\xB1\x42", 2, 2, "\x41\xB1"},
    {"empty text", "", 1, 1, ""},
};

class TextMidTest : public testing::TestWithParam<TextMidCase> {};

TEST_P(TextMidTest, TakesBytesFromStartCutOffAtTheEnd) {
  const TextMidCase& c = GetParam();
  const Text text = textOf(c.text);
  const Text mid = textMid(text, c.start, c.length);
  EXPECT_EQ(contentOf(mid), c.expected);
  EXPECT_EQ(mid.isEmpty(), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextMidTest, testing::ValuesIn(textMidCases), CaseName());

struct FindTextCase {
  const char* name;
  std::string text, sought;
  // A start below 1 searches from the first byte, unlike in textMid, where it gives the empty
  // text.
  int32_t start;
  bool ignoreCase;
  int32_t expected;
};
void PrintTo(const FindTextCase& c, std::ostream* os) { *os << c.name; }

// In the odd-run row the search looks at bytes 1, 3, 5 and 6: E7 takes 94 with it, BB takes the
// first quote, then come x and the second quote, so the answer is 6. Not found is -1. Letters
// after a high byte are written as \x41 because a hex escape would swallow a plain A as another
// digit.
const FindTextCase findTextCases[] = {
    {"second byte of a character is skipped", "\xB0\x41", "A", 1, false, -1},
    {"start 0 steps like start 1", "\xB0\x41", "A", 0, false, -1},
    {"stepping begins where the search begins", "\xB0\x41", "A", 2, false, 2},
    {"found after a two-byte character", "\xB0\x41\x41", "A", 1, false, 3},
    {"quote after an odd run of high bytes is skipped", "\xE7\x94\xBB\"x\"", "\"", 1, false, 6},
    {"quote after an even run of high bytes is found", "\xC3\xC0\xCD\xBC\"", "\"", 1, false, 5},
    {"last byte 0x80 or above ends the search", "ab\xB0", "c", 1, false, -1},
    {"last byte 0x80 or above is still compared", "ab\xB0", "\xB0", 1, false, 3},
    {"ignoring case", "xabc", "ABC", 1, true, 2},
    {"case-sensitive", "xabc", "ABC", 1, false, -1},
    {"folding reaches second bytes", "\xB0\x41", "\xB0\x61", 1, true, 1},
    {"only ASCII letters fold", "\xC1\xE1", "\xE1\xE1", 1, true, -1},
    {"negative start searches from the first byte", "abab", "ab", INT32_MIN, false, 1},
    {"start skips an earlier match", "abab", "ab", 2, false, 3},
    {"start past the end", "abab", "b", 5, false, -1},
    {"largest start", "abab", "b", INT32_MAX, false, -1},
    {"sought longer than the rest", "abab", "bab", 3, false, -1},
    {"sought ends at the last byte", "abab", "bab", 2, false, 2},
};

class FindTextTest : public testing::TestWithParam<FindTextCase> {};

TEST_P(FindTextTest, MatchesOnlyAtCharacterBoundaries) {
  const FindTextCase& c = GetParam();
  const Text text = textOf(c.text), sought = textOf(c.sought);
  EXPECT_EQ(findText(text, sought, c.start, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTextTest, testing::ValuesIn(findTextCases), CaseName());

struct ReplaceTextCase {
  const char* name;
  std::string text, sought, replacement;
  std::string expected;
};
void PrintTo(const ReplaceTextCase& c, std::ostream* os) { *os << c.name; }

// In "aaaaa" the matches are at bytes 1 and 3, and the single a left over is kept, giving "bba".
// In the row with B0 the first # belongs to the high byte before it, so only the # at byte 4 is
// replaced.
const ReplaceTextCase replaceTextCases[] = {
    {"every occurrence", "a#b#c", "#", "--", "a--b--c"},
    {"occurrences do not overlap", "aaaaa", "aa", "b", "bba"},
    {"replacement is not searched again", "ab", "a", "aa", "aab"},
    {"second byte of a character is not an occurrence", "\xB0#x#", "#", "-", "\xB0#x-"},
    {"empty replacement removes", "a#b", "#", "", "ab"},
    {"everything removed gives the empty text", "##", "#", "", ""},
    {"no occurrence gives a copy", "abc", "x", "y", "abc"},
    {"empty sought gives a copy", "abc", "", "y", "abc"},
    {"empty text", "", "#", "y", ""},
    {"case-sensitive", "aAa", "A", "-", "a-a"},
    {"lone lead byte at the end is kept", "ab\xB0", "#", "-", "ab\xB0"},
    {"quote token becomes a quote", "when=#\xD2\xFD\xBA\xC5", quoteToken, "\"", "when=\""},
};

class ReplaceTextTest : public testing::TestWithParam<ReplaceTextCase> {};

TEST_P(ReplaceTextTest, ReplacesLeftToRight) {
  const ReplaceTextCase& c = GetParam();
  const Text text = textOf(c.text), sought = textOf(c.sought), replacement = textOf(c.replacement);
  const Text replaced = replaceText(text, sought, replacement);
  EXPECT_EQ(contentOf(replaced), c.expected);
  EXPECT_EQ(replaced.isEmpty(), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTextTest, testing::ValuesIn(replaceTextCases), CaseName());

struct TextBetweenCase {
  const char* name;
  std::string text, startMarker, endMarker;
  int32_t start;
  bool ignoreCase;
  std::string expected;
};
void PrintTo(const TextBetweenCase& c, std::ostream* os) { *os << c.name; }

// Must stay above textBetweenCases, which copies it while the globals of this file are set up in
// the order they are defined.
const std::string quotedWhen = std::string("when=") + quoteToken;

// A missing marker and an empty value both give the empty text. In the odd-run row the value
// begins at byte 7; BB at byte 9 takes the quote at byte 10 with it, so the end marker is found at
// byte 14 and bytes 7 to 13 are the result.
const TextBetweenCase textBetweenCases[] = {
    {"value between the markers", "a when=\"T\" b", "when=\"", "\"", 0, false, "T"},
    {"end marker right after the start marker", "when=\"\"x\"", "when=\"", "\"", 0, false, ""},
    {"no end marker", "when=\"T", "when=\"", "\"", 0, false, ""},
    {"no start marker", "at=\"T\"", "when=\"", "\"", 0, false, ""},
    {"start beyond the first occurrence takes the next", "when=\"A\" when=\"B\"", "when=\"", "\"", 2, false, "B"},
    {"quote token in the start marker", "a when=\"T\" b", quotedWhen, "\"", 0, false, "T"},
    {"quote token as the end marker", "a when=\"T\" b", "when=\"", quoteToken, 0, false, "T"},
    {"ignoring case", "WHEN=\"T\"", "when=\"", "\"", 0, true, "T"},
    {"case-sensitive", "WHEN=\"T\"", "when=\"", "\"", 0, false, ""},
    {"GBK value taken whole", "when=\"\xC3\xC0\xCD\xBC\" x", "when=\"", "\"", 0, false, "\xC3\xC0\xCD\xBC"},
    {"odd run of high bytes runs on to the next quote", "when=\"\xE7\x94\xBB\" x=\"y\"", "when=\"", "\"", 0, false,
     "\xE7\x94\xBB\" x="},
    {"start marker ending the text", "x when=\"", "when=\"", "\"", 0, false, ""},
};

class TextBetweenTest : public testing::TestWithParam<TextBetweenCase> {};

TEST_P(TextBetweenTest, TakesTheTextBetweenTheMarkers) {
  const TextBetweenCase& c = GetParam();
  const Text text = textOf(c.text), startMarker = textOf(c.startMarker), endMarker = textOf(c.endMarker);
  const Text between = textBetween(text, startMarker, endMarker, c.start, c.ignoreCase);
  EXPECT_EQ(contentOf(between), c.expected);
  EXPECT_EQ(between.isEmpty(), c.expected.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTest, testing::ValuesIn(textBetweenCases), CaseName());

}  // namespace

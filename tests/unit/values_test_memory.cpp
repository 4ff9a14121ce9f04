/*
 * Checks how byte sets and texts use memory: the blocks an operation requests, their release, the
 * handover on a move, and the behaviour when allocation fails. While a BlockWatch lives it stands
 * in for the allocator, the releaser and the out-of-memory handler, and its handler throws, so a
 * test can look at the target after a failed operation. Inputs and targets that should not be
 * counted or made to fail are therefore built before the watch. The death tests run without one,
 * because there the process itself must end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "values/ByteSet.h"
#include "values/Memory.h"
#include "values/Text.h"
#include "values_test_blocks.h"

namespace {

// What a case produced, kept after the value itself has gone.
struct Produced {
  bool empty;
  int32_t length;
  size_t blockOverhead;  // header of a byte set, terminator of a text
};

// A byte set's block has 8 bytes before its data, the 4-byte header and the 4-byte length; a
// text's block has one terminating zero after its characters.
Produced producedBy(const ByteSet& b) { return {b.isEmpty(), bytesLength(b), 8}; }
Produced producedBy(const Text& t) { return {t.isEmpty(), textLength(t), 1}; }

// produce returns only the summary, so the value it measured is destroyed before it returns. The
// check for no live blocks depends on that.
struct BlockCase {
  const char* name;
  std::function<Produced()> produce;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

// Zeros stand at positions 2 and 5, so the operations meet them both at the front and in the
// middle.
const unsigned char someBytes[] = {'a', 0, 'b', 'c', 0, 'd'};
// A view of static storage that owns no block, so cases reading from it are charged only for their
// result.
const BytesRef constantBytes(someBytes, sizeof someBytes);

// For example, replacing both # in a#b#c with ### gives 5 - 2 + 6 = 9 characters and one block of
// 10 bytes. bytesMid from 3 with the largest length keeps 4 bytes and takes 12. The rows with an
// empty result must request no block at all.
const BlockCase blockCases[] = {
    {"bytesFromAddress", [] { return producedBy(bytesFromAddress(someBytes, 4)); }},
    {"bytesFromAddress of nothing", [] { return producedBy(bytesFromAddress(someBytes, 0)); }},
    {"textToBytes", [] { return producedBy(textToBytes("softwareAgent=")); }},
    {"bytesMid cut off", [] { return producedBy(bytesMid(constantBytes, 3, INT32_MAX)); }},
    {"bytesMid past the end", [] { return producedBy(bytesMid(constantBytes, 7, 1)); }},
    {"concatBytes", [] { return producedBy(concatBytes({constantBytes, constantBytes, emptyByteSet})); }},
    {"concatBytes of empty parts", [] { return producedBy(concatBytes({emptyByteSet, emptyByteSet})); }},
    {"bytesToText", [] { return producedBy(bytesToText(BytesRef(someBytes + 2, 4))); }},
    {"bytesToText of a leading zero", [] { return producedBy(bytesToText(BytesRef(someBytes + 1, 3))); }},
    {"textFromAddress", [] { return producedBy(textFromAddress("abc")); }},
    {"textMid", [] { return producedBy(textMid("abcdef", 2, 3)); }},
    {"textMid out of range", [] { return producedBy(textMid("abcdef", 0, 3)); }},
    {"replaceText growing", [] { return producedBy(replaceText("a#b#c", "#", "###")); }},
    {"replaceText shrinking", [] { return producedBy(replaceText("a##b##c", "##", "")); }},
    {"replaceText to nothing", [] { return producedBy(replaceText("##", "#", "")); }},
    {"textBetween", [] { return producedBy(textBetween("x when=\"T1\"", "when=\"", "\"", 0, false)); }},
    {"textBetween not found", [] { return producedBy(textBetween("x when=\"T1", "when=\"", "\"", 0, false)); }},
};

class BlockCountTest : public testing::TestWithParam<BlockCase> {};

// A value grown piece by piece or padded as it goes would show here as extra or mis-sized blocks.
TEST_P(BlockCountTest, NonEmptyResultTakesOneBlockSizedFromTheStart) {
  BlockWatch watch;
  const Produced p = GetParam().produce();
  if (p.empty) {
    EXPECT_TRUE(watch.requestedSizes.empty());
  } else {
    // Comparing the whole list checks the number of blocks and the size at once: a second block
    // fails the test even if the last one has the right size.
    EXPECT_EQ(watch.requestedSizes, std::vector<size_t>{static_cast<size_t>(p.length) + p.blockOverhead});
  }
  EXPECT_EQ(watch.liveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockCountTest, testing::ValuesIn(blockCases), CaseName());

// The haystack is built before the watch, so that its own block does not count. Results are
// positions from 1: b is the third byte. The true passed to findText lets ABC match abc.
TEST(Searches, AllocateNothing) {
  const ByteSet haystack = bytesFromAddress(someBytes, sizeof someBytes);
  BlockWatch watch;
  EXPECT_EQ(findBytes(haystack, BytesRef("b", 1), 0), 3);
  EXPECT_EQ(findText("xabc", "ABC", 0, true), 2);
  EXPECT_TRUE(watch.requestedSizes.empty());
}

// In a marker quoteToken stands for a double quote, so this one finds when=". The first call finds
// the closing quote and the second does not; on both ways out every block obtained must have been
// released. The std::string marker does not go through the watched allocator.
TEST(Searches, QuoteTokenMarkersLeaveNoTemporaryBehind) {
  BlockWatch watch;
  const std::string marker = std::string("when=") + quoteToken;
  EXPECT_EQ(contentOf(textBetween("when=\"T\"", marker.c_str(), quoteToken, 0, false)), "T");
  EXPECT_EQ(contentOf(textBetween("when=\"T", marker.c_str(), quoteToken, 0, false)), "");
  EXPECT_EQ(watch.liveBlocks(), 0);
}

TEST(Ownership, AssigningReleasesTheOldValueAndEmptiesTheSource) {
  BlockWatch watch;
  ByteSet bytes = bytesFromAddress("ab", 2), otherBytes = bytesFromAddress("cd", 2);
  Text text = textFromAddress("ab"), otherText = textFromAddress("cd");
  bytes = std::move(otherBytes);
  text = std::move(otherText);
  // Four blocks were obtained and each assignment released the target's old one, which leaves two.
  EXPECT_EQ(watch.liveBlocks(), 2);
  EXPECT_EQ(contentOf(bytes), "cd");
  EXPECT_EQ(contentOf(text), "cd");
  EXPECT_TRUE(otherBytes.isEmpty());
  EXPECT_TRUE(otherText.isEmpty());

  bytes.release();
  // A second release finds the value already empty and must do nothing, rather than free the block
  // again.
  bytes.release();
  text.release();
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_EQ(watch.liveBlocks(), 0);
}

struct ExhaustionCase {
  const char* name;
  std::function<void(Text&)> assign;  // assigns the result of one operation to its argument
  size_t requestedBytes;
};
void PrintTo(const ExhaustionCase& c, std::ostream* os) { *os << c.name; }

// The counts are the result's length plus the terminator: a#b becomes a--b, so 4 + 1 = 5, and the
// text between the quotes is T1, so 2 + 1 = 3.
const ExhaustionCase exhaustionCases[] = {
    {"textFromAddress", [](Text& t) { t = textFromAddress("abcd"); }, 5},
    {"textMid", [](Text& t) { t = textMid("abcdef", 2, 3); }, 4},
    {"replaceText", [](Text& t) { t = replaceText("a#b", "#", "--"); }, 5},
    {"textBetween", [](Text& t) { t = textBetween("when=\"T1\"", "when=\"", "\"", 0, false); }, 3},
    {"bytesToText", [](Text& t) { t = bytesToText(BytesRef("abc\0d", 5)); }, 4},
};

class ExhaustionTest : public testing::TestWithParam<ExhaustionCase> {};

TEST_P(ExhaustionTest, ReachesTheHandlerWithTheByteCountAndLeavesNoPartialValue) {
  // Built before the watch, which refuses every allocation once failAllocations is called.
  Text target = textFromAddress("earlier");
  BlockWatch watch;
  watch.failAllocations();
  try {
    GetParam().assign(target);
    ADD_FAILURE() << "the handler was not called";
  } catch (const OutOfMemory& e) {
    EXPECT_EQ(e.requestedBytes, GetParam().requestedBytes);
  }
  // The exception leaves the operation before the assignment takes place, so the target must still
  // hold its earlier value.
  EXPECT_EQ(contentOf(target), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExhaustionTest, testing::ValuesIn(exhaustionCases), CaseName());

TEST(Exhaustion, ByteSetResultsAskForHeaderAndBytes) {
  ByteSet target = bytesFromAddress("earlier", 7);
  BlockWatch watch;
  watch.failAllocations();
  const std::pair<std::function<ByteSet()>, size_t> cases[] = {
      {[] { return bytesFromAddress(someBytes, 6); }, 8 + 6},
      {[] { return concatBytes({constantBytes, BytesRef("xyz", 3)}); }, 8 + 9},
      {[] { return bytesMid(constantBytes, 2, 2); }, 8 + 2},
      {[] { return textToBytes("abc"); }, 8 + 3},
  };
  // One target serves all the operations, so each failure must leave it intact for the next. The
  // concatenation asks for 8 + 6 + 3 = 17 bytes.
  for (const auto& [operation, requestedBytes] : cases) {
    try {
      target = operation();
      ADD_FAILURE() << "the handler was not called";
    } catch (const OutOfMemory& e) {
      EXPECT_EQ(e.requestedBytes, requestedBytes);
    }
    EXPECT_EQ(contentOf(target), "earlier");
  }
}

// Lengths that add up past a signed 32-bit count must not wrap into a small block that the
// copy would then overrun. The parts are never read, so they need not be that long.
TEST(Exhaustion, ConcatenationTooLongToCountIsReportedBeforeAnyCopy) {
  // Twice INT32_MAX is 4294967294, which as a signed 32-bit count would be -2. This watch is not
  // told to fail, so the empty list of requests shows that the length was reported without
  // obtaining a block.
  BlockWatch watch;
  const BytesRef huge(someBytes, INT32_MAX);
  try {
    (void)concatBytes({huge, huge});
    ADD_FAILURE() << "the handler was not called";
  } catch (const OutOfMemory& e) {
    EXPECT_GT(e.requestedBytes, static_cast<size_t>(INT32_MAX));
  }
  EXPECT_TRUE(watch.requestedSizes.empty());
}

#if GTEST_HAS_DEATH_TEST
// Runs in the child process of a death test, so the replaced allocator does not reach other tests.
// The request is 8 + 6 = 14 bytes, the number expected in the message.
void failAllocation() {
  setBlockAllocator([](size_t) -> void* { return nullptr; });
  (void)bytesFromAddress(someBytes, 6);
}

bool exitedWithMinusOne(int status) {
  // -1 reads back as 255 where exit statuses are eight bits wide.
  return testing::ExitedWithCode(-1)(status) || testing::ExitedWithCode(255)(status);
}

TEST(ExhaustionDeathTest, DefaultHandlerReportsTheByteCountAndExitsWithMinusOne) {
  EXPECT_EXIT(failAllocation(), exitedWithMinusOne, "14 bytes");
}

TEST(ExhaustionDeathTest, HandlerThatReturnsDoesNotComeBack) {
  // If reportOutOfMemory returned, std::exit(0) would end the child with success, which
  // EXPECT_DEATH counts as a failure. The empty pattern accepts whatever is written to stderr.
  EXPECT_DEATH(
      {
        setOutOfMemoryHandler([](size_t) {});
        reportOutOfMemory(14);
        std::exit(0);
      },
      "");
}
#endif

}  // namespace

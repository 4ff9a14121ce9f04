/*
 * Checks that a picture box returns the bytes last assigned to it, whether or not they form a
 * picture, and returns none after an empty assignment.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/PictureBox.h"

namespace {

bool sameBytes(const ByteSet& bytes, const void* expected, int32_t length) {
  // The length is compared first, so memcmp does not read past the end of a shorter set.
  return bytesLength(bytes) == length && std::memcmp(bytesData(bytes), expected, length) == 0;
}

TEST(PictureBoxHolding, GivesBackExactlyTheBytesAssignedAsAFreshCopyEachTime) {
  PictureBox box;
  const char notAPicture[] = "plain text, with a zero \0 byte inside";
  // sizeof counts past the embedded zero, where strlen would stop; the 1 taken off is the closing
  // terminator.
  const int32_t length = sizeof notAPicture - 1;
  char assigned[sizeof notAPicture];
  std::memcpy(assigned, notAPicture, sizeof notAPicture);
  box.setPicture(BytesRef(assigned, length));
  std::memset(assigned, 'x', sizeof assigned);  // the box holds its own copy

  ByteSet first = box.getPicture();
  ByteSet second = box.getPicture();
  EXPECT_TRUE(sameBytes(first, notAPicture, length));
  EXPECT_TRUE(sameBytes(second, notAPicture, length));
  // Both copies are still alive here, so different addresses mean separate buffers.
  EXPECT_NE(bytesData(first), bytesData(second));
}

TEST(PictureBoxHolding, EmptyInEmptyOut) {
  PictureBox box;
  EXPECT_TRUE(box.getPicture().isEmpty());
  box.setPicture(BytesRef("abc", 3));
  box.setPicture(emptyByteSet);
  EXPECT_TRUE(box.getPicture().isEmpty());
}

TEST(PictureBoxHolding, ANewAssignmentReplacesTheOld) {
  PictureBox box;
  box.setPicture(BytesRef("a longer first picture", 22));
  box.setPicture(BytesRef("short", 5));
  EXPECT_TRUE(sameBytes(box.getPicture(), "short", 5));
}

}  // namespace

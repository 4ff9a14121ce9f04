#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/walk/Shards.h"

namespace {

// The published FNV-1a 64 values (Fowler, Noll and Vo's test suite): a part is the same whichever
// build of the scanner tells it.
TEST(Shards, HashIsFnv1a64) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325u);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8u);
}

// Texts hashed side by side give each text's own hash, whatever their lengths and their count.
TEST(Shards, HashesSideBySideAreEachTextsOwn) {
  std::vector<std::string> texts;
  for (size_t length = 0; length < 41; ++length) texts.push_back(std::string(length, static_cast<char>('a' + length % 26)) + "\xff");
  for (size_t count = 0; count <= 9; ++count) {
    for (size_t from = 0; from + count <= texts.size(); from += 3) {
      std::vector<std::string_view> views(texts.begin() + from, texts.begin() + from + count);
      std::vector<uint64_t> hashes(count);
      fnv1a64Each(views.data(), count, hashes.data());
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(hashes[i], fnv1a64(views[i])) << "text " << from + i << " of " << count;
    }
  }
}

}  // namespace

/*
 * Checks how a drop effect is chosen from the keys held and the effects allowed, and how dropped
 * paths are joined into one text. The choice runs through a table of cases, each reported by its
 * name on failure. The joining goes through eventText, which makes a Text of each C string, joins
 * them and returns a std::string to compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/DropRules.h"

namespace {

constexpr std::uint32_t none = dropEffects::none, copy = dropEffects::copy, move = dropEffects::move,
                        linkEffect = dropEffects::link;
constexpr std::uint32_t leftButton = 0x0001, rightButton = 0x0002, alt = 0x0020;
constexpr std::uint32_t shift = dropKeys::shift, control = dropKeys::control;

struct EffectCase {
  const char* name;
  bool accepted;
  std::uint32_t keys;
  std::uint32_t allowed;
  std::uint32_t expected;
};

// A held key whose effect is not allowed gives none instead of falling back: control with move |
// linkEffect yields none. With no key, the first allowed of copy, move and link wins.
const EffectCase effectCases[] = {
    {"not accepted, whatever is allowed", false, 0, copy | move | linkEffect, none},
    {"not accepted, keys held", false, control, copy, none},
    {"control and shift never choose a link", true, control | shift, copy | move | linkEffect, none},
    {"control copies", true, control, copy | move | linkEffect, copy},
    {"control where only moving is allowed", true, control, move | linkEffect, none},
    {"shift moves", true, shift, copy | move, move},
    {"shift where only copying is allowed", true, shift, copy, none},
    {"no key: copy first", true, 0, copy | move | linkEffect, copy},
    {"no key: move before link", true, 0, move | linkEffect, move},
    {"no key: a link where only linking is allowed", true, 0, linkEffect, linkEffect},
    {"no key, nothing allowed", true, 0, none, none},
    {"mouse buttons and alt play no part", true, leftButton | rightButton | alt, linkEffect, linkEffect},
    {"alt beside control", true, control | alt | leftButton, copy, copy},
    {"bits beyond the three effects are not effects", true, 0, 0x80000000u | 0x8u, none},
};

TEST(ChooseDropEffect, FollowsTheTable) {
  for (const EffectCase& c : effectCases)
    EXPECT_EQ(chooseDropEffect(c.accepted, c.keys, c.allowed), c.expected) << c.name;
}

Text text(const char* chars) { return textFromAddress(chars); }

std::string eventText(const std::vector<const char*>& paths) {
  std::vector<Text> texts;
  for (const char* path : paths) texts.push_back(text(path));
  Text joined = filesDroppedText(texts.data(), static_cast<std::int32_t>(texts.size()));
  // Built from the reported length, not up to a terminator, so a wrong length fails the comparison
  // too.
  return std::string(textChars(joined), static_cast<std::size_t>(textLength(joined)));
}

// A single path gets no line end; from two paths on, each has one, the last included.
TEST(FilesDroppedText, NamesOneFileAsItIsAndSeveralEachWithALineEnd) {
  EXPECT_EQ(eventText({}), "");
  EXPECT_EQ(eventText({"C:\\pictures\\\xB2\xE2\xCA\xD4.jpg"}), "C:\\pictures\\\xB2\xE2\xCA\xD4.jpg");
  EXPECT_EQ(eventText({"C:\\a.jpg", "D:\\b.png"}), "C:\\a.jpg\r\nD:\\b.png\r\n");
  EXPECT_EQ(eventText({"C:\\a", "C:\\b", "C:\\c"}), "C:\\a\r\nC:\\b\r\nC:\\c\r\n");
  EXPECT_EQ(eventText({"", "C:\\b"}), "\r\nC:\\b\r\n");  // an empty path keeps its place in the list
}

TEST(FilesDroppedText, AThousandPathsInOrder) {
  std::vector<std::string> names;
  std::vector<const char*> paths;
  std::string expected;
  for (int i = 0; i < 1000; ++i) names.push_back("C:\\drop\\" + std::to_string(i) + ".jpg");
  for (const std::string& name : names) {
    // Pointers are taken only once names is full, as a push_back that reallocates could leave
    // earlier c_str() results dangling.
    paths.push_back(name.c_str());
    expected += name + "\r\n";
  }
  EXPECT_EQ(eventText(paths), expected);
}

}  // namespace

// What a drag over the picture box may do, and the text that a drop of files raises. Plain rules,
// free of the platform, so that they are built and tested on any system.
#pragma once
#include <cstdint>

#include "values/Text.h"

// The platform's DROPEFFECT_ and MK_ values, which drag sources and targets exchange.
namespace dropEffects {
inline constexpr std::uint32_t none = 0, copy = 1, move = 2, link = 4;
}
namespace dropKeys {
inline constexpr std::uint32_t shift = 0x0004, control = 0x0008;
}

// Which kinds of dragged data the drop component takes; fixed by the window's layout.
struct DropSwitches {
  bool acceptText;   // plain text
  bool acceptHtml;   // HTML fragments
  bool acceptUrl;    // links
  bool acceptFiles;  // file lists
};
inline constexpr DropSwitches filesOnly = {false, false, false, true};

// The drop component's events, numbered within its kind; each carries one text.
namespace dropEvents {
inline constexpr int textDropped = 0, htmlDropped = 1, linkDropped = 2, filesDropped = 3;
}

// Keys choose copy or move; a link is chosen only when nothing else is allowed and no key is held.
std::uint32_t chooseDropEffect(bool accepted, std::uint32_t keys, std::uint32_t allowed);

// One path as it is; two or more each followed by CR LF, a text that names no file; none, empty.
Text filesDroppedText(const Text* paths, std::int32_t count);

/*
 * Two independent rules without shared state: one picks a drag's effect from the held keys and the
 * allowed effects, the other joins dropped paths into one text.
 */
#include "picture/DropRules.h"

#include <cstring>

#include "values/ByteSet.h"
#include "values/Memory.h"

std::uint32_t chooseDropEffect(bool accepted, std::uint32_t keys, std::uint32_t allowed) {
  if (!accepted) return dropEffects::none;
  const bool control = keys & dropKeys::control, shift = keys & dropKeys::shift;
  if (control && shift) return dropEffects::none;
  // A held key has no fallback: control with only move allowed (2) gives none.
  if (control) return allowed & dropEffects::copy ? dropEffects::copy : dropEffects::none;
  if (shift) return allowed & dropEffects::move ? dropEffects::move : dropEffects::none;
  // The order is the preference: allowed 6, move and link, gives move.
  for (std::uint32_t effect : {dropEffects::copy, dropEffects::move, dropEffects::link})
    if (allowed & effect) return effect;
  return dropEffects::none;
}

Text filesDroppedText(const Text* paths, std::int32_t count) {
  if (count <= 0) return Text();
  if (count == 1) return textFromAddress(textChars(paths[0]));
  static constexpr char lineEnd[] = "\r\n";
  std::size_t total = 0;
  // Two more bytes per path for its CR LF: lengths 3 and 5 give 12, and the block adds one for the
  // terminator.
  for (std::int32_t i = 0; i < count; ++i) total += static_cast<std::size_t>(textLength(paths[i])) + 2;
  // Assembled in one block, then copied once: a drop of thousands of files stays linear.
  char* list = static_cast<char*>(obtainBlock(total + 1));
  char* end = list;
  for (std::int32_t i = 0; i < count; ++i) {
    std::memcpy(end, textChars(paths[i]), static_cast<std::size_t>(textLength(paths[i])));
    end += textLength(paths[i]);
    std::memcpy(end, lineEnd, 2);
    end += 2;
  }
  *end = '\0';
  Text text = textFromAddress(list);
  releaseBlock(list);
  return text;
}

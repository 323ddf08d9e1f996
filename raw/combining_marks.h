#pragma once
// isCombiningMark: whether a character is a combining mark, one that is drawn onto the character
// before it (an accent, a vowel sign, an enclosing circle) and so never stands alone. Pure; safe
// on any thread.

#include <cstdint>

namespace raw {

// True for the characters of the Unicode general categories Mn (non-spacing marks) and Me
// (enclosing marks), as of Unicode 14.
bool isCombiningMark(std::uint32_t c);

} // namespace raw

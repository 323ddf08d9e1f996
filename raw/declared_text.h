#pragma once
// declaredText: a text that a file declares (its make, model, a tag's value) made safe to quote
// in a one-line message or a key=value line. The file may hold anything there: line breaks,
// terminal escape sequences, bytes that are no UTF-8, or a text of many kilobytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace raw {

// The most characters of a declared text that a message quotes, escapes included; a longer one
// is cut and ends in "…".
constexpr std::size_t kDeclaredTextLimit = 40;

// text as valid UTF-8 on one line: control characters become escapes ("\n", "\r", "\t", "\x1b";
// the C1 controls, the Unicode line and paragraph separators and every mark or control of
// writing direction "\u0085", "\u2028", "\u061c", "\u200e", "\u202e", "\u2066"...), the
// backslash becomes "\\" (so that a text holding a backslash and an n differs from one holding a
// line break) and each byte that is not part of valid UTF-8 becomes "\xNN". When that comes to
// more than limit characters (0: no limit), it is cut before the character or escape that would
// pass the limit and "…" marks the cut; an escape is never cut in two, and a combining mark
// (an accent drawn onto the letter before it) is never parted from its letter: the cut then goes
// before the letter.
std::string declaredText(std::string_view text, std::size_t limit = kDeclaredTextLimit);

} // namespace raw
